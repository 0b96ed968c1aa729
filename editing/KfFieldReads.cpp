#include "editing/KfFieldReads.h"

#include "editing/FieldValueUtility.h"
#include "framework/objects/Selka2Object.h"
#include "model/KfOoBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::FieldReads {

namespace {

using Selka::Selka2Variant;

Selka2Variant Read(const Selka::Selka2Object* object, const std::string& key)
{
    if (!object)
        return {};
    bool found = false;
    const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo(), found);
    if (!found)
        return {};
    return FieldValueUtility::GetFieldValue(const_cast<Selka::Selka2Object*>(object), classRecord, key);
}

} // namespace

long long Integer(const Selka::Selka2Object* object, const std::string& key)
{
    long long value = 0;
    ReadProposedInteger(Read(object, key), value);
    return value;
}

bool Flag(const Selka::Selka2Object* object, const std::string& key) { return Integer(object, key) != 0; }

double Number(const Selka::Selka2Object* object, const std::string& key)
{
    Selka2Variant value = Read(object, key);
    if (const float* single = ReadProposedValue<float>(value))
        return *single;
    if (const double* number = ReadProposedValue<double>(value))
        return *number;
    long long integer = 0;
    return ReadProposedInteger(value, integer) ? static_cast<double>(integer) : 0.0;
}

Selka::Selka2Object* Reference(const Selka::Selka2Object* object, const std::string& key)
{
    Selka2Variant value = Read(object, key);
    const auto* target = ReadProposedValue<Selka::Selka2Object*>(value);
    return target ? *target : nullptr;
}

std::string Text(const Selka::Selka2Object* object, const std::string& key)
{
    Selka2Variant value = Read(object, key);
    const auto* text = ReadProposedValue<std::string>(value);
    return text ? *text : std::string();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::FieldReads
