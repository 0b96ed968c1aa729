#include "framework/reflection/Field.h"

#include "framework/reflection/FrameworkError.h"

#include <cstring>

namespace Qivx::Reflection {

std::ptrdiff_t ReturnedMemberOffset(const unsigned char* code)
{
    constexpr std::ptrdiff_t none = DirectGetter::kNoFixedPlace;
    std::size_t at = 0;
    // An indirect-branch target mark may come first.
    static constexpr unsigned char kEndBranch[] = {0xf3, 0x0f, 0x1e, 0xfa};
    if (code[0] == kEndBranch[0]) {
        for (unsigned char byte : kEndBranch) {
            if (code[at] != byte)
                return none;
            ++at;
        }
    }
    // REX.W, then lea with an 8- or 32-bit displacement from %rdi into %rax,
    // or mov %rdi,%rax in either encoding.
    if (code[at] != 0x48)
        return none;
    ++at;
    std::ptrdiff_t offset = 0;
    if (code[at] == 0x8d) {
        ++at;
        if (code[at] == 0x47) {
            offset = static_cast<signed char>(code[at + 1]);
            at += 2;
        } else if (code[at] == 0x87) {
            std::int32_t displacement = 0;
            for (int i = 0; i < 4; ++i)
                displacement |= static_cast<std::int32_t>(static_cast<std::uint32_t>(code[at + 1 + i]) << (8 * i));
            offset = displacement;
            at += 5;
        } else {
            return none;
        }
    } else if (code[at] == 0x89) {
        if (code[at + 1] != 0xf8)
            return none;
        at += 2;
    } else if (code[at] == 0x8b) {
        if (code[at + 1] != 0xc7)
            return none;
        at += 2;
    } else {
        return none;
    }
    if (code[at] == 0xf3)
        ++at;
    return code[at] == 0xc3 ? offset : none;
}

std::ptrdiff_t DirectGetter::FixedPlace(const void* part) const
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER)
    // A member function pointer as this ABI lays it out: the function's
    // address, or one plus its slot's offset in the virtual table, and the
    // adjustment of `this`.
    std::ptrdiff_t function = 0;
    std::ptrdiff_t adjustment = 0;
    if (!part || !toMemberClass_ || storageSize_ != sizeof function + sizeof adjustment)
        return kNoFixedPlace;
    std::memcpy(&function, storage_, sizeof function);
    std::memcpy(&adjustment, storage_ + sizeof function, sizeof adjustment);
    // As the call does: the part as the getter's class, then adjusted.
    const char* member = static_cast<const char*>(toMemberClass_(part));
    const std::ptrdiff_t distance = member - static_cast<const char*>(part);
    const char* self = member + adjustment;
    const void* code = nullptr;
    if (function & 1) {
        const char* table = nullptr;
        std::memcpy(&table, self, sizeof table);
        std::memcpy(&code, table + (function - 1), sizeof code);
    } else {
        code = reinterpret_cast<const void*>(function);
    }
    if (!code)
        return kNoFixedPlace;
    const std::ptrdiff_t offset = ReturnedMemberOffset(static_cast<const unsigned char*>(code));
    return offset == kNoFixedPlace ? kNoFixedPlace : distance + adjustment + offset;
#else
    (void)part;
    return kNoFixedPlace;
#endif
}

Field::Field() : valueType_(TypeInfoOfVoid()) {}

Field::Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key,
             bool serialized, bool omitIfDefault, std::vector<Attribute*> attributes)
    : valueType_(valueType), getter_(std::move(getter)), setter_(std::move(setter)), key_(std::move(key)),
      serialized_(serialized), omitIfDefault_(omitIfDefault), attributes_(std::move(attributes))
{
}

Field::Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key,
             bool serialized, std::vector<Attribute*> attributes)
    : Field(valueType, std::move(getter), std::move(setter), std::move(key), serialized, false, std::move(attributes))
{
}

Field::Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key, bool serialized)
    : Field(valueType, std::move(getter), std::move(setter), std::move(key), serialized, false, {})
{
}

Attribute* Field::GetAttribute(const TypeInfo& attributeType) const
{
    for (Attribute* attribute : attributes_) {
        if (attribute->GetTypeInfo() == attributeType)
            return attribute;
    }
    return nullptr;
}

void Field::GetAttributes(std::vector<Attribute*>& out) const
{
    out.insert(out.end(), attributes_.begin(), attributes_.end());
}

const void* Field::GetTypedValue(const Selka::Selka2Object* object, const TypeInfo& expectedType) const
{
    if (!getter_)
        throw FrameworkError("ERROR! Filed getter is undefined");
    if (expectedType != valueType_)
        throw FrameworkError("type error");
    return getter_(object);
}

void Field::SetTypedValue(Selka::Selka2Object* object, const void* value, const TypeInfo& expectedType) const
{
    if (!setter_)
        throw FrameworkError("ERROR! Filed setter is undefined");
    if (expectedType != valueType_)
        throw FrameworkError("type error");
    setter_(object, value);
}

const Field& EmptyField()
{
    static const Field empty;
    return empty;
}

} // namespace Qivx::Reflection
