#include "model/KfFieldChanges.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// Enumerations travel as their int value, as reading the field gives them.
template <class Enum>
Core::UpdateObjectData MakeEnumFieldChange(Selka::Selka2Object* object, const std::string& key, Enum newValue,
                                           Enum oldValue)
{
    const TypeInfo& type = TypeInfoOf<Enum>();
    return Core::UpdateObjectData(object, key, type, Selka::Selka2Variant(type, &newValue),
                                  Selka::Selka2Variant(type, &oldValue));
}

} // namespace

StringFieldChange::StringFieldChange(Selka::Selka2Object* object, const std::string& key, std::string newText,
                                     std::string oldText)
    : Core::UpdateObjectData(object, key, TypeInfoOf<std::string>(), Selka::Selka2Variant(std::move(newText)),
                             Selka::Selka2Variant(std::move(oldText)))
{
}

Core::UpdateObjectData MakeUIntFieldChange(Selka::Selka2Object* object, const std::string& key, unsigned int newValue,
                                           unsigned int oldValue)
{
    return Core::UpdateObjectData(object, key, TypeInfoOfUInt(), newValue, oldValue);
}

Core::UpdateObjectData MakeUInt64FieldChange(Selka::Selka2Object* object, const std::string& key,
                                             unsigned long long newValue, unsigned long long oldValue)
{
    return Core::UpdateObjectData(object, key, TypeInfoOfUInt64(), newValue, oldValue);
}

Core::UpdateObjectData MakeLoopMarkerTypesFieldChange(Selka::Selka2Object* object, const std::string& key,
                                                      KfOoWaveformEncodeParam::LoopMarkerTypes newValue,
                                                      KfOoWaveformEncodeParam::LoopMarkerTypes oldValue)
{
    return MakeEnumFieldChange(object, key, newValue, oldValue);
}

Core::UpdateObjectData MakeLoopTypeFieldChange(Selka::Selka2Object* object, const std::string& key,
                                               KfOoWaveformEncodeParam::LoopType newValue,
                                               KfOoWaveformEncodeParam::LoopType oldValue)
{
    return MakeEnumFieldChange(object, key, newValue, oldValue);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
