#include "framework/objects/Selka2Converter.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "framework/objects/Selka2FieldValue.h"
#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"
#include "framework/utilities/SplitString.h"

namespace Qivx::Selka::Selka2Converter {

namespace {

template <class T, class Write>
std::string Join(const std::vector<T>& values, Write&& write)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += write(values[i]);
    }
    return text;
}

template <class T, class Read>
bool Split(const std::string& text, std::vector<T>* values, Read&& read)
{
    if (!values)
        return false;
    std::vector<std::string> pieces;
    SplitString(text, ",", pieces, true);
    std::vector<T> result;
    for (const std::string& piece : pieces) {
        if (!piece.empty())
            result.push_back(read(piece));
    }
    *values = std::move(result);
    return true;
}

template <class T>
T OrZero(T (*read)(const std::string&), const std::string& text)
{
    try {
        return read(text);
    } catch (const std::logic_error&) {
        return T();
    }
}

const void* ReadPointerWord(const void* location)
{
    const void* pointer = nullptr;
    std::memcpy(&pointer, location, sizeof pointer);
    return pointer;
}

void ReportFailure(const char* message, const std::string& text)
{
    std::cerr << message << text << std::endl;
}

// A text that is exactly a decimal int: enum values that have no name are
// written this way.
bool ReadEnumNumber(const std::string& text, int& value)
{
    std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    try {
        value = StringToInt(text);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

// A value without a name is written as its number, which reading accepts
// whether or not the enumeration's table is registered.
std::string EnumToString(const TypeInfo& type, int value)
{
    const EnumTypeInfo* record = EnumTypeInfo::FindEnumTypeInfo(type);
    if (!record)
        return std::to_string(value);
    const EnumEntries& entries = record->GetEntries();
    auto entry = entries.find(value);
    return entry != entries.end() ? entry->second.name : std::to_string(value);
}

template <class T, class ReadValue>
std::vector<Selka2FieldValue<T>> ReadFieldValues(const std::string& text, ReadValue&& readValue)
{
    std::vector<std::string> items;
    SplitFieldValueList(text, items);
    std::vector<Selka2FieldValue<T>> values;
    std::string key;
    std::string valueText;
    for (const std::string& item : items) {
        if (item.empty())
            continue;
        ParseFieldValue(item, key, valueText);
        values.emplace_back(key, valueText.empty() ? T() : readValue(valueText));
    }
    return values;
}

bool IsTrueText(std::string_view text)
{
    return text == "True" || text == "true" || text == "TRUE";
}

unsigned short ReadUShortValue(const std::string& text)
{
    return static_cast<unsigned short>(StringToULong(text));
}

} // namespace

std::string JoinInts(const std::vector<int>& values)
{
    return Join(values, [](int value) { return std::to_string(value); });
}

std::string JoinFloats(const std::vector<float>& values)
{
    return Join(values, [](float value) { return FloatToString(value, 7); });
}

std::string JoinStrings(const std::vector<std::string>& values)
{
    return Join(values, [](const std::string& value) { return value; });
}

bool SplitInts(const std::string& text, std::vector<int>* values)
{
    return Split(text, values, [](const std::string& piece) { return StringToInt(piece); });
}

bool SplitFloats(const std::string& text, std::vector<float>* values)
{
    return Split(text, values, [](const std::string& piece) { return StringToFloat(piece); });
}

bool SplitStrings(const std::string& text, std::vector<std::string>* values)
{
    return Split(text, values, [](const std::string& piece) { return piece; });
}

bool ParseBool(const std::string& text)
{
    return IsTrueText(text);
}

int ParseInt(const std::string& text)
{
    return OrZero(&StringToInt, text);
}

long ParseLong(const std::string& text)
{
    return OrZero(&StringToLong, text);
}

unsigned int ParseUInt(const std::string& text)
{
    return OrZero(&StringToULong, text);
}

unsigned char ParseUChar(const std::string& text)
{
    return static_cast<unsigned char>(ParseUInt(text));
}

long long ParseInt64(const std::string& text)
{
    return OrZero(&StringToInt64, text);
}

unsigned long long ParseUInt64(const std::string& text)
{
    return OrZero(&StringToUInt64, text);
}

float ParseFloat(const std::string& text)
{
    return OrZero(&StringToFloat, text);
}

double ParseDouble(const std::string& text)
{
    return OrZero(&StringToDouble, text);
}

bool Convert(Selka2Object* object, const Reflection::Field& field, const std::string& text)
{
    if (!field.HasSetter())
        return true;
    const TypeInfo& type = field.GetTypeInfo();
    auto store = [&](const auto& value) {
        field.SetTypedValue(object, &value, type);
        return true;
    };
    // An empty text is what an empty list writes; a text without a single
    // readable item changes nothing.
    auto storeFieldValues = [&](const auto& values) { return (values.empty() && !text.empty()) || store(values); };

    switch (GetValueType(type)) {
    case ValueType::String: return store(text);
    case ValueType::Bool: return store(ParseBool(text));
    case ValueType::Short: return store(static_cast<short>(ParseInt(text)));
    case ValueType::Int: return store(ParseInt(text));
    case ValueType::Long: return store(ParseLong(text));
    case ValueType::UChar: return store(ParseUChar(text));
    case ValueType::UShort: return store(static_cast<unsigned short>(ParseUInt(text)));
    case ValueType::UInt: return store(ParseUInt(text));
    case ValueType::ULong: return store(static_cast<unsigned long>(ParseUInt(text)));
    case ValueType::Int64: return store(ParseInt64(text));
    case ValueType::UInt64: return store(ParseUInt64(text));
    case ValueType::Float: return store(ParseFloat(text));
    case ValueType::Double: return store(ParseDouble(text));
    case ValueType::LongDouble: return store(static_cast<long double>(ParseDouble(text)));
    case ValueType::IntList: {
        std::vector<int> values;
        SplitInts(text, &values);
        return store(values);
    }
    case ValueType::FloatList: {
        std::vector<float> values;
        SplitFloats(text, &values);
        return store(values);
    }
    case ValueType::StringList: {
        std::vector<std::string> values;
        SplitStrings(text, &values);
        return store(values);
    }
    case ValueType::FloatPairs: return storeFieldValues(ReadFieldValues<float>(text, &StringToFloat));
    case ValueType::DoublePairs: return storeFieldValues(ReadFieldValues<double>(text, &StringToDouble));
    case ValueType::UShortPairs: return storeFieldValues(ReadFieldValues<unsigned short>(text, &ReadUShortValue));
    case ValueType::BoolPairs: return storeFieldValues(ReadFieldValues<bool>(text, &ParseBool));
    case ValueType::Color: return store(Graphics::QivColor::FromString(text));
    case ValueType::Uuid: {
        if (text.size() != 36) {
            ReportFailure("Selka2Converter::Convert: uuid text size different", text);
            return false;
        }
        qiv_uuid value;
        if (qiv_uuid::FromString(text, value) != 0) {
            ReportFailure("Selka2Converter::Convert: Failed uuid conversion. ", text);
            return false;
        }
        return store(value);
    }
    case ValueType::Time: {
        // An unset time is written as an empty text.
        qiv_time value;
        if (!text.empty() && !qiv_time::FromString(text, value)) {
            ReportFailure("Selka2Converter::Convert: Failed time conversion. ", text);
            return false;
        }
        return store(value);
    }
    case ValueType::Enum: {
        int value = 0;
        if (!EnumTypeInfo::TryGetValue(type, text, value) && !ReadEnumNumber(text, value)) {
            ReportFailure("Selka2Converter::Convert: Failed enum conversion. ", text);
            return false;
        }
        return store(value);
    }
    case ValueType::ObjectPointer: {
        // The text names the referenced object by its path; the readers
        // relink the placeholder once the whole tree is known.
        const std::type_info& pointee = type.GetPointeeType();
        if (text.empty())
            return store(static_cast<void*>(nullptr));
        std::string className = GetClassName(type.RemovePointer());
        if (className.empty() || !IsObjectCreatable(className.c_str()))
            return true;
        Selka2Object* placeholder = CreateObjectByTypeName(className);
        void* reference = FromSelka2Object(pointee, placeholder);
        if (!reference) {
            DeleteTree(placeholder);
            return true;
        }
        placeholder->SetName(text);
        try {
            store(reference);
        } catch (...) {
            DeleteTree(placeholder);
            throw;
        }
        // A field whose getter answers something else than what it was given
        // does not keep the placeholder; nobody would ever free it.
        if (field.HasGetter() && GetReferencedObject(object, field) != placeholder)
            DeleteTree(placeholder);
        return true;
    }
    case ValueType::Other:
        return false;
    }
    return false;
}

namespace {

// Reads a text of one to nine decimal digits, after a "-" when `allowSign`;
// false for any other text, which the general readers take.
bool ReadPlainDecimal(std::string_view text, bool allowSign, long long& value)
{
    const bool negative = allowSign && !text.empty() && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 9)
        return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    return true;
}

// The number readers' out-of-range error for a number that does not fit the
// field's type, where Convert would store 0 without a word; any other text is
// left to Convert.
void ThrowIfOutOfRange(ValueType type, std::string_view text, std::string& scratch)
{
    scratch.assign(text);
    try {
        switch (type) {
        case ValueType::Short:
        case ValueType::Int: StringToInt(scratch); return;
        case ValueType::Long: StringToLong(scratch); return;
        case ValueType::Int64: StringToInt64(scratch); return;
        case ValueType::UInt64: StringToUInt64(scratch); return;
        case ValueType::Float: StringToFloat(scratch); return;
        case ValueType::Double:
        case ValueType::LongDouble: StringToDouble(scratch); return;
        default: StringToULong(scratch); return;
        }
    } catch (const std::invalid_argument&) {
    }
}

} // namespace

bool ConvertText(Selka2Object* object, const Reflection::Field& field, ValueType type, std::string_view text,
                 std::string& scratch)
{
    if (field.HasSetter()) {
        const TypeInfo& typeInfo = field.GetTypeInfo();
        auto store = [&](const auto& value) {
            field.SetTypedValue(object, &value, typeInfo);
            return true;
        };
        const bool isSigned = type == ValueType::Short || type == ValueType::Int || type == ValueType::Long ||
                              type == ValueType::Int64;
        const bool isUnsigned = type == ValueType::UChar || type == ValueType::UShort || type == ValueType::UInt ||
                                type == ValueType::ULong || type == ValueType::UInt64;
        long long number = 0;
        const bool plain = (isSigned || isUnsigned) && ReadPlainDecimal(text, isSigned, number);
        if (plain) {
            switch (type) {
            case ValueType::Short: return store(static_cast<short>(static_cast<int>(number)));
            case ValueType::Int: return store(static_cast<int>(number));
            case ValueType::Long: return store(static_cast<long>(number));
            case ValueType::Int64: return store(number);
            case ValueType::UChar: return store(static_cast<unsigned char>(number));
            case ValueType::UShort: return store(static_cast<unsigned short>(number));
            case ValueType::UInt: return store(static_cast<unsigned int>(number));
            case ValueType::ULong: return store(static_cast<unsigned long>(number));
            case ValueType::UInt64: return store(static_cast<unsigned long long>(number));
            default: break;
            }
        }
        if ((isSigned || isUnsigned) && !plain)
            ThrowIfOutOfRange(type, text, scratch);
        switch (type) {
        case ValueType::String:
            scratch.assign(text);
            return store(scratch);
        case ValueType::Bool: return store(IsTrueText(text));
        case ValueType::Color:
            scratch.assign(text);
            return store(Graphics::QivColor::FromString(scratch));
        case ValueType::Enum: {
            // A name or number that reads; any other text goes to Convert,
            // which reports it.
            int value = 0;
            scratch.assign(text);
            if (EnumTypeInfo::TryGetValue(typeInfo, scratch, value) || ReadEnumNumber(scratch, value))
                return store(value);
            break;
        }
        case ValueType::Float:
        case ValueType::Double:
        case ValueType::LongDouble: {
            // What the general reader gives for a text that begins with the
            // number: no blank or "+" first, and in range.
            double value = 0;
            float single = 0;
            const char* end = text.data() + text.size();
            const std::errc error = type == ValueType::Float
                                        ? std::from_chars(text.data(), end, single, std::chars_format::general).ec
                                        : std::from_chars(text.data(), end, value, std::chars_format::general).ec;
            if (error != std::errc()) {
                ThrowIfOutOfRange(type, text, scratch);
                break;
            }
            if (type == ValueType::Float)
                return store(single);
            if (type == ValueType::Double)
                return store(value);
            return store(static_cast<long double>(value));
        }
        default: break;
        }
    }
    scratch.assign(text);
    return Convert(object, field, scratch);
}

std::string GetReferencePathText(Selka2Object* target)
{
    std::string path;
    AppendReferencePathText(target, path);
    return path;
}

void AppendReferencePathText(Selka2Object* target, std::string& out)
{
    if (!target)
        return;
    const std::size_t start = out.size();
    target->AppendUniquePath(out);
    // Every extra leading slash goes, as a placeholder's name may hold several.
    std::size_t extra = 0;
    while (start + extra + 1 < out.size() && out[start + extra] == '/' && out[start + extra + 1] == '/')
        ++extra;
    out.erase(start, extra);
}

std::string ToString(const Selka2Object* object, const Reflection::Field& field)
{
    const TypeInfo& type = field.GetTypeInfo();
    const void* value = field.GetTypedValue(object, type);
    switch (GetValueType(type)) {
    case ValueType::Enum: {
        int number = 0;
        std::memcpy(&number, value, sizeof number);
        return EnumToString(type, number);
    }
    case ValueType::ObjectPointer: {
        if (!type.RemovePointer().IsClassRegistered())
            return std::string();
        Selka2Object* referenced = AsSelka2Object(type.GetPointeeType(), ReadPointerWord(value));
        return GetReferencePathText(referenced);
    }
    case ValueType::Other:
        return std::string();
    default:
        // Every other text is the value's text as a variant shows it.
        return Selka2Variant(type, value).ToString();
    }
}

std::string FieldToString(const Selka2Object* object, const ClassTypeInfo& classRecord, const std::string& key)
{
    return ToString(object, classRecord.GetField(key));
}

bool IsDefaultValue(const Selka2Object* object, const ClassTypeInfo& classRecord, const Reflection::Field& field)
{
    const Selka2Object* prototype = classRecord.GetPrototype(classRecord.GetTypeInfo());
    const TypeInfo& type = field.GetTypeInfo();
    switch (GetValueType(type)) {
    case ValueType::Uuid:
    case ValueType::Other:
        return false;
    case ValueType::Time:
        return static_cast<const qiv_time*>(field.GetTypedValue(object, type))->IsEmpty();
    case ValueType::ObjectPointer:
        return ReadPointerWord(field.GetTypedValue(object, type)) ==
               ReadPointerWord(field.GetTypedValue(prototype, type));
    case ValueType::Float:
        return IsSameNumber(*static_cast<const float*>(field.GetTypedValue(object, type)),
                            *static_cast<const float*>(field.GetTypedValue(prototype, type)));
    case ValueType::Double:
        return IsSameNumber(*static_cast<const double*>(field.GetTypedValue(object, type)),
                            *static_cast<const double*>(field.GetTypedValue(prototype, type)));
    case ValueType::LongDouble:
        return IsSameNumber(*static_cast<const long double*>(field.GetTypedValue(object, type)),
                            *static_cast<const long double*>(field.GetTypedValue(prototype, type)));
    default:
        // Equal as variants: NaN equals nothing, named values within epsilon.
        return Selka2Variant(type, field.GetTypedValue(object, type)) ==
               Selka2Variant(type, field.GetTypedValue(prototype, type));
    }
}

} // namespace Qivx::Selka::Selka2Converter
