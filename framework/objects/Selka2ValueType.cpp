#include "framework/objects/Selka2ValueType.h"

#include <unordered_map>

#include "framework/objects/Selka2FieldValue.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"

namespace Qivx::Selka {

ValueType GetValueType(const TypeInfo& type)
{
    static const std::unordered_map<TypeInfo, ValueType, TypeInfoHash> exact = {
        {TypeInfoOfStdString(), ValueType::String},
        {TypeInfoOfBool(), ValueType::Bool},
        {TypeInfoOfShort(), ValueType::Short},
        {TypeInfoOfInt(), ValueType::Int},
        {TypeInfoOfLong(), ValueType::Long},
        {TypeInfoOfUChar(), ValueType::UChar},
        {TypeInfoOfUShort(), ValueType::UShort},
        {TypeInfoOfUInt(), ValueType::UInt},
        {TypeInfoOfULong(), ValueType::ULong},
        {TypeInfoOfInt64(), ValueType::Int64},
        {TypeInfoOfUInt64(), ValueType::UInt64},
        {TypeInfoOfFloat(), ValueType::Float},
        {TypeInfoOfDouble(), ValueType::Double},
        {TypeInfoOfLongDouble(), ValueType::LongDouble},
        {TypeInfoOfIntVector(), ValueType::IntList},
        {TypeInfoOfFloatVector(), ValueType::FloatList},
        {TypeInfoOfStringVector(), ValueType::StringList},
        {TypeInfoOf<std::vector<Selka2FieldValue<float>>>(), ValueType::FloatPairs},
        {TypeInfoOf<std::vector<Selka2FieldValue<double>>>(), ValueType::DoublePairs},
        {TypeInfoOf<std::vector<Selka2FieldValue<unsigned short>>>(), ValueType::UShortPairs},
        {TypeInfoOf<std::vector<Selka2FieldValue<bool>>>(), ValueType::BoolPairs},
        {TypeInfoOfColor(), ValueType::Color},
        {TypeInfoOfUuid(), ValueType::Uuid},
        {TypeInfoOfTime(), ValueType::Time},
    };
    auto it = exact.find(type);
    if (it != exact.end())
        return it->second;
    if (type.IsEnum())
        return ValueType::Enum;
    if (type.IsPointer())
        return ValueType::ObjectPointer;
    return ValueType::Other;
}

std::size_t PlainSize(ValueType type)
{
    switch (type) {
    case ValueType::Bool: return sizeof(bool);
    case ValueType::Short: return sizeof(short);
    case ValueType::Int:
    case ValueType::Enum: return sizeof(int);
    case ValueType::Long: return sizeof(long);
    case ValueType::UChar: return sizeof(unsigned char);
    case ValueType::UShort: return sizeof(unsigned short);
    case ValueType::UInt: return sizeof(unsigned int);
    case ValueType::ULong: return sizeof(unsigned long);
    case ValueType::Int64: return sizeof(long long);
    case ValueType::UInt64: return sizeof(unsigned long long);
    case ValueType::Float: return sizeof(float);
    case ValueType::Double: return sizeof(double);
    case ValueType::ObjectPointer: return sizeof(const void*);
    default: return 0;
    }
}

} // namespace Qivx::Selka
