#pragma once

#include <cstddef>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {

// The value types that fields hold, as the variant and the value text
// converter tell them apart: exact types first, then enumerations, then
// pointers to objects.
enum class ValueType {
    Other,
    String,
    Bool,
    Short,
    Int,
    Long,
    UChar,
    UShort,
    UInt,
    ULong,
    Int64,
    UInt64,
    Float,
    Double,
    LongDouble,
    IntList,
    FloatList,
    StringList,
    FloatPairs,
    DoublePairs,
    UShortPairs,
    BoolPairs,
    Color,
    Uuid,
    Time,
    Enum,
    ObjectPointer,
};

ValueType GetValueType(const TypeInfo& type);
// The size of a value held as plain bytes (numbers, flags, references); 0
// for any other.
std::size_t PlainSize(ValueType type);

} // namespace Qivx::Selka
