#include "framework/objects/Selka2Variant.h"

#include <cstdint>
#include <cstring>
#include <iostream>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"

namespace Qivx::Selka {

Selka2Variant& Selka2Variant::operator=(Selka2Variant&& other) noexcept
{
    // The standard lists empty themselves when moved into themselves.
    if (this == &other)
        return *this;
    std::memcpy(word_, other.word_, sizeof word_);
    kind_ = other.kind_;
    text_ = std::move(other.text_);
    color_ = other.color_;
    uuid_ = other.uuid_;
    time_ = other.time_;
    intList_ = std::move(other.intList_);
    floatList_ = std::move(other.floatList_);
    textList_ = std::move(other.textList_);
    floatPairs_ = std::move(other.floatPairs_);
    doublePairs_ = std::move(other.doublePairs_);
    ushortPairs_ = std::move(other.ushortPairs_);
    boolPairs_ = std::move(other.boolPairs_);
    return *this;
}

namespace {

template <class T>
T Read(const void* value)
{
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

bool IsRegisteredClass(const std::type_info& type)
{
    return type == typeid(Selka2Object) || TypeInfo(type).IsClassRegistered();
}

} // namespace

template <class T>
void Selka2Variant::Store(Kind kind, T value)
{
    static_assert(sizeof(T) <= sizeof(word_), "a scalar fits the value word");
    std::memset(word_, 0, sizeof word_);
    std::memcpy(word_, &value, sizeof value);
    kind_ = kind;
}

template <class T>
T Selka2Variant::Load() const
{
    return Read<T>(word_);
}

Selka2Variant::Selka2Variant(bool value) { Store(KindBool, value); }
Selka2Variant::Selka2Variant(int value) { Store(KindInt, value); }
Selka2Variant::Selka2Variant(unsigned int value) { Store(KindUInt, value); }
Selka2Variant::Selka2Variant(long value) { Store(KindLong, static_cast<long>(static_cast<std::int32_t>(value))); }
Selka2Variant::Selka2Variant(unsigned long value)
{
    Store(KindULong, static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
}
Selka2Variant::Selka2Variant(long long value) { Store(KindInt64, value); }
Selka2Variant::Selka2Variant(unsigned long long value) { Store(KindUInt64, value); }
Selka2Variant::Selka2Variant(float value) { Store(KindFloat, value); }
Selka2Variant::Selka2Variant(double value) { Store(KindDouble, value); }
Selka2Variant::Selka2Variant(std::string value) : kind_(KindString), text_(std::move(value)) {}
Selka2Variant::Selka2Variant(std::vector<int> value) : kind_(KindIntList), intList_(std::move(value)) {}
Selka2Variant::Selka2Variant(std::vector<Selka2FieldValue<float>> value)
    : kind_(KindFloatPairs), floatPairs_(std::move(value))
{
}
Selka2Variant::Selka2Variant(const qiv_time& value) : kind_(KindTime), time_(value) {}
Selka2Variant::Selka2Variant(const Graphics::QivColor& value) : kind_(KindColor), color_(value) {}
Selka2Variant::Selka2Variant(Selka2Object* value) { Store(KindObject, value); }

Selka2Variant::Selka2Variant(const TypeInfo& type, const void* value)
{
    ValueType valueType = GetValueType(type);
    if (!value) {
        if (valueType == ValueType::ObjectPointer)
            Store(KindObject, static_cast<Selka2Object*>(nullptr));
        return;
    }
    switch (valueType) {
    case ValueType::String:
        text_ = *static_cast<const std::string*>(value);
        kind_ = KindString;
        break;
    case ValueType::StringList:
        textList_ = *static_cast<const std::vector<std::string>*>(value);
        kind_ = KindStringList;
        break;
    case ValueType::Bool: Store(KindBool, Read<bool>(value)); break;
    case ValueType::Short: Store(KindShort, Read<short>(value)); break;
    case ValueType::Int: Store(KindInt, Read<int>(value)); break;
    case ValueType::IntList:
        intList_ = *static_cast<const std::vector<int>*>(value);
        kind_ = KindIntList;
        break;
    case ValueType::Long: *this = Selka2Variant(Read<long>(value)); break;
    case ValueType::UChar: Store(KindUChar, Read<unsigned char>(value)); break;
    case ValueType::UShort: Store(KindUShort, Read<unsigned short>(value)); break;
    case ValueType::UInt: Store(KindUInt, Read<unsigned int>(value)); break;
    case ValueType::ULong: *this = Selka2Variant(Read<unsigned long>(value)); break;
    case ValueType::Int64: Store(KindInt64, Read<long long>(value)); break;
    case ValueType::UInt64: Store(KindUInt64, Read<unsigned long long>(value)); break;
    case ValueType::Float: Store(KindFloat, Read<float>(value)); break;
    case ValueType::FloatList:
        floatList_ = *static_cast<const std::vector<float>*>(value);
        kind_ = KindFloatList;
        break;
    case ValueType::FloatPairs:
        floatPairs_ = *static_cast<const std::vector<Selka2FieldValue<float>>*>(value);
        kind_ = KindFloatPairs;
        break;
    case ValueType::DoublePairs:
        doublePairs_ = *static_cast<const std::vector<Selka2FieldValue<double>>*>(value);
        kind_ = KindDoublePairs;
        break;
    case ValueType::UShortPairs:
        ushortPairs_ = *static_cast<const std::vector<Selka2FieldValue<unsigned short>>*>(value);
        kind_ = KindUShortPairs;
        break;
    case ValueType::BoolPairs:
        boolPairs_ = *static_cast<const std::vector<Selka2FieldValue<bool>>*>(value);
        kind_ = KindBoolPairs;
        break;
    case ValueType::Double: Store(KindDouble, Read<double>(value)); break;
    case ValueType::LongDouble: Store(KindLongDouble, static_cast<double>(Read<long double>(value))); break;
    case ValueType::Color:
        color_ = *static_cast<const Graphics::QivColor*>(value);
        kind_ = KindColor;
        break;
    case ValueType::Uuid:
        uuid_ = *static_cast<const qiv_uuid*>(value);
        kind_ = KindUuid;
        break;
    case ValueType::Time:
        time_ = *static_cast<const qiv_time*>(value);
        kind_ = KindTime;
        break;
    case ValueType::Enum: Store(KindInt, Read<int>(value)); break;
    case ValueType::ObjectPointer:
        if (IsRegisteredClass(type.GetPointeeType()))
            Store(KindObject, AsSelka2Object(type.GetPointeeType(), Read<const void*>(value)));
        else
            Store(KindInt, 0);
        break;
    case ValueType::Other:
        // An object held by value stands for itself: its own first word is
        // not an object pointer.
        if (type.IsClass() && IsRegisteredClass(type.GetType()))
            Store(KindObject, AsSelka2Object(type.GetType(), value));
        else
            Store(KindInt, 0);
        break;
    }
}

void* Selka2Variant::ValuePtr()
{
    if (IsIntegerKind() || IsFloatingKind() || kind_ == KindObject)
        return word_;
    switch (kind_) {
    case KindIntList: return &intList_;
    case KindFloatList: return &floatList_;
    case KindFloatPairs: return &floatPairs_;
    case KindUShortPairs: return &ushortPairs_;
    case KindBoolPairs: return &boolPairs_;
    case KindDoublePairs: return &doublePairs_;
    case KindString: return &text_;
    case KindStringList: return &textList_;
    case KindTime: return &time_;
    case KindColor: return &color_;
    case KindUuid:
        std::cerr << "Selka2Variant::ValuePtr() Uuid is not implemented." << std::endl;
        return &uuid_;
    default:
        return nullptr;
    }
}

const void* Selka2Variant::ValuePtr() const
{
    return const_cast<Selka2Variant*>(this)->ValuePtr();
}

bool Selka2Variant::operator==(const Selka2Variant& other) const
{
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case KindBool: return Load<bool>() == other.Load<bool>();
    case KindUChar: return Load<unsigned char>() == other.Load<unsigned char>();
    case KindInt: return Load<int>() == other.Load<int>();
    case KindUInt: return Load<unsigned int>() == other.Load<unsigned int>();
    case KindLong: return Load<long>() == other.Load<long>();
    case KindULong: return Load<unsigned long>() == other.Load<unsigned long>();
    case KindShort: return Load<short>() == other.Load<short>();
    case KindUShort: return Load<unsigned short>() == other.Load<unsigned short>();
    case KindInt64: return Load<long long>() == other.Load<long long>();
    case KindUInt64: return Load<unsigned long long>() == other.Load<unsigned long long>();
    case KindObject: return Load<Selka2Object*>() == other.Load<Selka2Object*>();
    case KindFloat: return Load<float>() == other.Load<float>();
    case KindDouble:
    case KindLongDouble:
        return Load<double>() == other.Load<double>();
    case KindIntList: return intList_ == other.intList_;
    case KindFloatList: return floatList_ == other.floatList_;
    case KindFloatPairs: return floatPairs_ == other.floatPairs_;
    case KindDoublePairs: return doublePairs_ == other.doublePairs_;
    case KindUShortPairs: return ushortPairs_ == other.ushortPairs_;
    case KindBoolPairs: return boolPairs_ == other.boolPairs_;
    case KindString: return text_ == other.text_;
    case KindStringList: return textList_ == other.textList_;
    case KindTime: return time_.DiffTime(other.time_) == 0;
    case KindColor: return color_ == other.color_;
    default:
        // Empty, uuid and the reserved numbers equal nothing.
        return false;
    }
}

std::string Selka2Variant::ToString() const
{
    switch (kind_) {
    case KindBool: return Load<bool>() ? "True" : "False";
    case KindInt: return std::to_string(Load<int>());
    case KindUInt: return std::to_string(Load<unsigned int>());
    case KindUChar: return std::to_string(static_cast<unsigned>(Load<unsigned char>()));
    case KindShort: return std::to_string(Load<short>());
    case KindUShort: return std::to_string(Load<unsigned short>());
    case KindLong: return std::to_string(Load<long>());
    case KindULong: return std::to_string(Load<unsigned long>());
    case KindInt64: return std::to_string(Load<long long>());
    case KindUInt64: return std::to_string(Load<unsigned long long>());
    case KindFloat: return FloatToString(Load<float>(), 7);
    case KindDouble:
    case KindLongDouble:
        return DoubleToString(Load<double>(), 15);
    case KindIntList: return Selka2Converter::JoinInts(intList_);
    case KindFloatList: return Selka2Converter::JoinFloats(floatList_);
    case KindStringList: return Selka2Converter::JoinStrings(textList_);
    case KindFloatPairs: return FieldValueListToString(floatPairs_);
    case KindDoublePairs: return FieldValueListToString(doublePairs_);
    case KindUShortPairs: return FieldValueListToString(ushortPairs_);
    case KindBoolPairs: return FieldValueListToString(boolPairs_);
    case KindString: return text_;
    case KindTime: {
        std::string text;
        qiv_time::ToString(time_, text);
        return text;
    }
    case KindColor: return Graphics::QivColor::ToString(color_);
    case KindUuid: {
        std::string text;
        qiv_uuid::ToString(uuid_, text);
        return text;
    }
    case KindObject: {
        Selka2Object* object = Load<Selka2Object*>();
        return object ? object->GetPath() : std::string();
    }
    default:
        return std::string();
    }
}

bool Selka2Variant::IsIntegerKind() const
{
    switch (kind_) {
    case KindBool:
    case KindInt:
    case KindUInt:
    case KindUChar:
    case KindShort:
    case KindUShort:
    case KindLong:
    case KindULong:
    case KindInt64:
    case KindUInt64:
        return true;
    default:
        return false;
    }
}

// The value in two's complement, sign- or zero-extended to 64 bits.
unsigned long long Selka2Variant::IntegerBits() const
{
    switch (kind_) {
    case KindBool: return Load<bool>() ? 1 : 0;
    case KindInt: return static_cast<unsigned long long>(static_cast<long long>(Load<int>()));
    case KindUInt: return Load<unsigned int>();
    case KindUChar: return Load<unsigned char>();
    case KindShort: return static_cast<unsigned long long>(static_cast<long long>(Load<short>()));
    case KindUShort: return Load<unsigned short>();
    case KindLong: return static_cast<unsigned long long>(static_cast<long long>(Load<long>()));
    case KindULong: return Load<unsigned long>();
    case KindInt64: return static_cast<unsigned long long>(Load<long long>());
    case KindUInt64: return Load<unsigned long long>();
    default: return 0;
    }
}

bool Selka2Variant::IsFloatingKind() const
{
    return kind_ == KindFloat || kind_ == KindDouble || kind_ == KindLongDouble;
}

double Selka2Variant::FloatingValue() const
{
    return kind_ == KindFloat ? static_cast<double>(Load<float>()) : Load<double>();
}

bool Selka2Variant::SetFieldValueFromVariant(Selka2Object* object, const Reflection::Field& field,
                                             const Selka2Variant& variant)
{
    if (!object || !field.HasSetter() || variant.kind_ == KindEmpty)
        return false;
    const TypeInfo& type = field.GetTypeInfo();
    auto store = [&](const void* value) {
        field.SetTypedValue(object, value, type);
        return true;
    };
    auto storeOwnKind = [&](Kind kind, const void* value) { return variant.kind_ == kind && store(value); };
    auto storeInteger = [&](auto converted) {
        if (!variant.IsIntegerKind())
            return false;
        converted = static_cast<decltype(converted)>(variant.IntegerBits());
        return store(&converted);
    };
    auto storeFloating = [&](auto converted) {
        if (!variant.IsFloatingKind())
            return false;
        converted = static_cast<decltype(converted)>(variant.FloatingValue());
        return store(&converted);
    };

    try {
        switch (GetValueType(type)) {
        case ValueType::String: return storeOwnKind(KindString, &variant.text_);
        case ValueType::StringList: return storeOwnKind(KindStringList, &variant.textList_);
        case ValueType::IntList: return storeOwnKind(KindIntList, &variant.intList_);
        case ValueType::FloatList: return storeOwnKind(KindFloatList, &variant.floatList_);
        case ValueType::FloatPairs: return storeOwnKind(KindFloatPairs, &variant.floatPairs_);
        case ValueType::DoublePairs: return storeOwnKind(KindDoublePairs, &variant.doublePairs_);
        case ValueType::UShortPairs: return storeOwnKind(KindUShortPairs, &variant.ushortPairs_);
        case ValueType::BoolPairs: return storeOwnKind(KindBoolPairs, &variant.boolPairs_);
        case ValueType::Color: return storeOwnKind(KindColor, &variant.color_);
        case ValueType::Uuid: return storeOwnKind(KindUuid, &variant.uuid_);
        case ValueType::Time: return storeOwnKind(KindTime, &variant.time_);
        case ValueType::Bool: return storeInteger(false);
        case ValueType::Short: return storeInteger(short());
        case ValueType::UShort: return storeInteger(static_cast<unsigned short>(0));
        case ValueType::UChar: return storeInteger(static_cast<unsigned char>(0));
        case ValueType::Int:
        case ValueType::Enum:
            return storeInteger(0);
        case ValueType::UInt: return storeInteger(0u);
        // `long` fields carry 32-bit values, as everywhere else.
        case ValueType::Long: {
            if (!variant.IsIntegerKind())
                return false;
            long value = static_cast<std::int32_t>(variant.IntegerBits());
            return store(&value);
        }
        case ValueType::ULong: {
            if (!variant.IsIntegerKind())
                return false;
            unsigned long value = static_cast<std::uint32_t>(variant.IntegerBits());
            return store(&value);
        }
        case ValueType::Int64: return storeInteger(0ll);
        case ValueType::UInt64: return storeInteger(0ull);
        case ValueType::Float: return storeFloating(0.0f);
        case ValueType::Double: return storeFloating(0.0);
        case ValueType::LongDouble: return storeFloating(0.0L);
        case ValueType::ObjectPointer: {
            if (variant.kind_ != KindObject)
                return false;
            Selka2Object* held = variant.Load<Selka2Object*>();
            void* pointee = FromSelka2Object(type.GetPointeeType(), held);
            if (held && !pointee)
                return false;
            return store(&pointee);
        }
        case ValueType::Other:
            return false;
        }
    } catch (const FrameworkError&) {
        // The object is not of the field's class.
        return false;
    }
    return false;
}

} // namespace Qivx::Selka
