#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Qivx::SprockQt {

// The 16 bytes that name a class of a VST 3 module.
using VST3ClassId = std::array<std::uint8_t, 16>;

struct ConvertedClassId {
    VST3ClassId id{};
    bool valid = false;
};

// A text of exactly 32 hexadecimal digits, read in COM order (a 32-bit and
// two 16-bit numbers stored little-endian, then eight bytes) or as sixteen
// bytes in order. Any other length is not valid. Each group is read up to
// its first character that is no hexadecimal digit.
ConvertedClassId ConvertClassIdText(std::string_view text, bool comCompatible);
// 32 upper-case hexadecimal digits, in the same two orders.
std::string ClassIdToText(const VST3ClassId& id, bool comCompatible);

} // namespace Qivx::SprockQt
