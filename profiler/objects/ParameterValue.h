#pragma once

#include "profiler/objects/CommandRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The field kinds of command classes and how each takes a decoded entry. An
// entry whose type code does not suit the field leaves it as it was.
namespace Qivx::Zel2::Profiler::Objects {

// A position or direction: three 32-bit floats.
struct Vector3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    bool operator==(const Vector3&) const = default;
};

using Block16 = std::array<std::uint8_t, 16>;
using Array32 = std::vector<std::uint32_t>;
using Vector3Array = std::vector<Vector3>;

// Numbers, from types 0 to 4 and 6 by the conversion table: integers narrow
// to their low bits, floats are truncated toward zero; a float out of the
// target's range, or NaN, gives the lowest value of the signed width the
// truncation goes through (as the x86 conversion does).
void GetParameterValue(const ParameterEntry& entry, std::uint8_t& field);
void GetParameterValue(const ParameterEntry& entry, std::int16_t& field);
void GetParameterValue(const ParameterEntry& entry, std::uint16_t& field);
void GetParameterValue(const ParameterEntry& entry, std::int32_t& field);
void GetParameterValue(const ParameterEntry& entry, std::uint32_t& field);
void GetParameterValue(const ParameterEntry& entry, std::uint64_t& field);
void GetParameterValue(const ParameterEntry& entry, float& field);
void GetParameterValue(const ParameterEntry& entry, bool& field);
// Types 7 and 8.
void GetParameterValue(const ParameterEntry& entry, Block16& field);
// Type 9.
void GetParameterValue(const ParameterEntry& entry, Vector3& field);
// Type 5: the bytes up to the first NUL, at most the entry's length; the view
// points into the record the entry was decoded from.
void GetParameterValue(const ParameterEntry& entry, std::string_view& field);
void GetParameterValue(const ParameterEntry& entry, std::string& field);
// Types 10 and 12: resized to the count, items copied as sent.
void GetParameterValue(const ParameterEntry& entry, Array32& field);
// Type 11.
void GetParameterValue(const ParameterEntry& entry, Vector3Array& field);

// Type 12 only, into an array field.
void TakeParameterArray(const ParameterEntry& entry, Array32& field);
// Integer types only (0 to 3): 1- and 2-byte values zero-extended, 4-byte
// values as they are, 8-byte values by their low 32 bits.
void TakeIntegerValue(const ParameterEntry& entry, std::int32_t& field);

// The text of a type-5 entry, or empty for another type.
std::string_view TextOf(const ParameterEntry& entry);

} // namespace Qivx::Zel2::Profiler::Objects
