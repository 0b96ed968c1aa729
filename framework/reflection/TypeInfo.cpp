#include "framework/reflection/TypeInfo.h"

#include <string>
#include <vector>

namespace Qivx {

TypeInfo::TypeInfo(const std::type_info& type)
    : type_(&type), pointeeType_(&type)
{
}

TypeInfo::TypeInfo(const std::type_info& type, bool isClass, bool isPointer)
    : type_(&type), isClass_(isClass), isPointer_(isPointer), pointeeType_(&type)
{
}

TypeInfo::TypeInfo(const std::type_info& type, bool isClass, bool isPointer, bool isEnum)
    : type_(&type), isClass_(isClass), isPointer_(isPointer), isEnum_(isEnum), pointeeType_(&type)
{
}

TypeInfo::TypeInfo(const std::type_info& type, bool isClass, bool isPointer, const std::type_info& pointeeType)
    : type_(&type), isClass_(isClass), isPointer_(isPointer), pointeeType_(&pointeeType)
{
}

TypeInfo TypeInfo::RemovePointer() const
{
    if (isPointer_)
        return TypeInfo(*pointeeType_);
    TypeInfo copy(*this);
    copy.isPointer_ = false;
    return copy;
}

const TypeInfo& TypeInfoOfBool() { return TypeInfoOf<bool>(); }
const TypeInfo& TypeInfoOfShort() { return TypeInfoOf<short>(); }
const TypeInfo& TypeInfoOfUShort() { return TypeInfoOf<unsigned short>(); }
const TypeInfo& TypeInfoOfInt() { return TypeInfoOf<int>(); }
const TypeInfo& TypeInfoOfUInt() { return TypeInfoOf<unsigned int>(); }
const TypeInfo& TypeInfoOfLong() { return TypeInfoOf<long>(); }
const TypeInfo& TypeInfoOfULong() { return TypeInfoOf<unsigned long>(); }
const TypeInfo& TypeInfoOfInt64() { return TypeInfoOf<long long>(); }
const TypeInfo& TypeInfoOfUInt64() { return TypeInfoOf<unsigned long long>(); }
const TypeInfo& TypeInfoOfUChar() { return TypeInfoOf<unsigned char>(); }
const TypeInfo& TypeInfoOfFloat() { return TypeInfoOf<float>(); }
const TypeInfo& TypeInfoOfDouble() { return TypeInfoOf<double>(); }
const TypeInfo& TypeInfoOfLongDouble() { return TypeInfoOf<long double>(); }
const TypeInfo& TypeInfoOfVoid() { return TypeInfoOf<void>(); }
const TypeInfo& TypeInfoOfStdString() { return TypeInfoOf<std::string>(); }
const TypeInfo& TypeInfoOfIntVector() { return TypeInfoOf<std::vector<int>>(); }
const TypeInfo& TypeInfoOfFloatVector() { return TypeInfoOf<std::vector<float>>(); }
const TypeInfo& TypeInfoOfStringVector() { return TypeInfoOf<std::vector<std::string>>(); }

} // namespace Qivx
