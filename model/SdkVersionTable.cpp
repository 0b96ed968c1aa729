#include "model/SdkVersionTable.h"

#include <algorithm>

namespace Qivx::Zel2::TomToBinary {

int CompareVersions(const BinaryVersion& a, const BinaryVersion& b)
{
    if (a.IsUnset() || b.IsUnset())
        return a.IsUnset() == b.IsUnset() ? 0 : (a.IsUnset() ? 1 : -1);
    const std::int16_t left[] = {a.major, a.minor, a.patch, a.build};
    const std::int16_t right[] = {b.major, b.minor, b.patch, b.build};
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

std::uint32_t PackVersionBytes(const BinaryVersion& version)
{
    if (version.IsUnset())
        return 0xFFFFFFFFu;
    auto byte = [](std::int16_t part) { return static_cast<std::uint32_t>(part) & 0xFFu; };
    return byte(version.major) << 24 | byte(version.minor) << 16 | byte(version.patch) << 8 | byte(version.build);
}

BinaryVersion UnpackVersionBytes(std::uint32_t packed)
{
    auto part = [packed](int shift) { return static_cast<std::int16_t>((packed >> shift) & 0xFFu); };
    return BinaryVersion{part(24), part(16), part(8), part(0)};
}

std::uint32_t SdkVersionTable::LatestSdkVersion(const SdkVersionTable& table)
{
    return table.entries_.empty() ? 0xFFFFFFFFu : PackVersionBytes(table.entries_.back().sdkVersion);
}

std::uint32_t SdkVersionTable::LatestKcfFormatVersion(const SdkVersionTable& table)
{
    return table.entries_.empty() ? 0x01330000u : PackVersionBytes(table.entries_.back().kcfFormatVersion);
}

std::uint32_t SdkVersionTable::LatestKcbFormatVersion(const SdkVersionTable& table)
{
    return table.entries_.empty() ? 0x01440100u : PackVersionBytes(table.entries_.back().kcbFormatVersion);
}

const SdkVersionTable& GetSdkVersionTable()
{
    static const SdkVersionTable table({
        {{2, 24, 2, 0}, {1, 28, 0, 0}, {1, 40, 1, 0}},
        {{2, 25, 0, 0}, {1, 31, 3, 0}, {1, 42, 0, 0}},
        {{2, 27, 0, 0}, {1, 31, 4, 0}, {1, 42, 1, 0}},
        {BinaryVersion{}, {1, 33, 0, 0}, {1, 44, 1, 0}},
    });
    return table;
}

SdkFormatVersions FindSdkVersionEntry(const SdkVersionTable& table, const BinaryVersion& version)
{
    const auto& entries = table.GetEntries();
    auto found = std::lower_bound(entries.begin(), entries.end(), version,
                                  [](const SdkVersionEntry& entry, const BinaryVersion& wanted) {
                                      return CompareVersions(entry.sdkVersion, wanted) < 0;
                                  });
    if (found == entries.end())
        return {};
    return {PackVersionBytes(found->kcbFormatVersion), PackVersionBytes(found->kcfFormatVersion)};
}

} // namespace Qivx::Zel2::TomToBinary
