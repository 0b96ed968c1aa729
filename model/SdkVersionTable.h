#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The runtime (SDK) versions that builds can target and the configuration
// (KCF) and cue-sheet (KCB) binary format versions that each of them reads.
namespace Qivx::Zel2::TomToBinary {

// A four-part version. A part of -1 makes the version unset, which stands for
// the newest one.
struct BinaryVersion {
    std::int16_t major = -1;
    std::int16_t minor = -1;
    std::int16_t patch = -1;
    std::int16_t build = -1;

    bool IsUnset() const { return major == -1 || minor == -1 || patch == -1 || build == -1; }
};

// -1, 0 or 1, part by part; an unset version orders after every set one.
int CompareVersions(const BinaryVersion& a, const BinaryVersion& b);
// One byte per part, high to low; an unset version packs to 0xFFFFFFFF.
std::uint32_t PackVersionBytes(const BinaryVersion& version);
BinaryVersion UnpackVersionBytes(std::uint32_t packed);

struct SdkVersionEntry {
    BinaryVersion sdkVersion;
    BinaryVersion kcfFormatVersion;
    BinaryVersion kcbFormatVersion;
};

// Entries in ascending SDK version; the last one's SDK version is unset.
class SdkVersionTable {
public:
    explicit SdkVersionTable(std::vector<SdkVersionEntry> entries) : entries_(std::move(entries)) {}

    const std::vector<SdkVersionEntry>& GetEntries() const { return entries_; }

    // The last entry's versions, packed; the fallbacks when the table is empty.
    static std::uint32_t LatestSdkVersion(const SdkVersionTable& table);
    static std::uint32_t LatestKcfFormatVersion(const SdkVersionTable& table);
    static std::uint32_t LatestKcbFormatVersion(const SdkVersionTable& table);

private:
    std::vector<SdkVersionEntry> entries_;
};

// The process-wide table, built once and never changed.
const SdkVersionTable& GetSdkVersionTable();

struct SdkFormatVersions {
    std::uint32_t kcb = 0;
    std::uint32_t kcf = 0;
};

// The packed format versions of the first entry whose SDK version is not
// below `version`; both 0 when no entry qualifies.
SdkFormatVersions FindSdkVersionEntry(const SdkVersionTable& table, const BinaryVersion& version);

} // namespace Qivx::Zel2::TomToBinary
