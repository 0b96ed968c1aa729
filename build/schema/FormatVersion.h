#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/SdkVersionTable.h"

// Format versions of the configuration (KCF) and cue-sheet (KCB) binaries:
// the version value, its ordering, byte packing and the runtime version table
// come from the model; the binary writer adds the decimal-digit packing of
// the header tables, the compile-time version constants of the column
// conditions, and the version text.
namespace Qivx::Zel2::TomToBinary {

// One fixed KCF or KCB format version, named at compile time. The two kinds
// are distinct types so that a KCF condition never takes a KCB constant.
template <int Major, int Minor, int Patch, int Build>
struct KcfVersion {
    static constexpr BinaryVersion value{Major, Minor, Patch, Build};
};

template <int Major, int Minor, int Patch, int Build>
struct KcbVersion {
    static constexpr BinaryVersion value{Major, Minor, Patch, Build};
};

// Each part as two decimal digits in one byte (1.33.0.0 gives 0x01330000);
// meant for set versions whose parts lie between 0 and 99.
std::uint32_t BinaryVersionToDecimalDigits(const BinaryVersion& version);
// The inverse: 0x01420100 gives 1.42.1.0.
BinaryVersion BinaryVersionFromDecimalDigits(std::uint32_t digits);

inline constexpr std::string_view kKcfFormatTag = "\nKCF Format/";
inline constexpr std::string_view kKcbFormatTag = "\nKCB Format/";

// The header tables' version text: the format tag, the target name and
// " Ver.<major>.<minor>.<patch> Build:" and a line feed; the build part is not
// shown.
std::string FormatVersionText(std::string_view formatTag, std::string_view targetName, const BinaryVersion& version);

} // namespace Qivx::Zel2::TomToBinary
