#include "build/schema/FormatVersion.h"

namespace Qivx::Zel2::TomToBinary {

std::uint32_t BinaryVersionToDecimalDigits(const BinaryVersion& version)
{
    auto digits = [](std::int16_t part) { return static_cast<std::uint32_t>((part / 10) * 16 + part % 10) & 0xFFu; };
    return digits(version.major) << 24 | digits(version.minor) << 16 | digits(version.patch) << 8 |
           digits(version.build);
}

BinaryVersion BinaryVersionFromDecimalDigits(std::uint32_t digits)
{
    auto part = [digits](int shift) {
        const std::uint32_t byte = (digits >> shift) & 0xFFu;
        return static_cast<std::int16_t>((byte >> 4) * 10 + (byte & 0x0Fu));
    };
    return BinaryVersion{part(24), part(16), part(8), part(0)};
}

std::string FormatVersionText(std::string_view formatTag, std::string_view targetName, const BinaryVersion& version)
{
    std::string text(formatTag);
    text += targetName;
    text += " Ver." + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
            std::to_string(version.patch) + " Build:\n";
    return text;
}

} // namespace Qivx::Zel2::TomToBinary
