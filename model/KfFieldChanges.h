#pragma once

#include <string>

#include "framework/components/UpdateObjectData.h"
#include "model/KfOoMaterial.h"

// Change records of one field built from plain values, for the value types
// whose records the analysis and the build fill without reading the field.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// A change of a text field (a name, say) from plain texts, in the order of
// the other change records: the new text, then the old one.
class StringFieldChange : public Core::UpdateObjectData {
public:
    StringFieldChange(Selka::Selka2Object* object, const std::string& key, std::string newText, std::string oldText);
};

Core::UpdateObjectData MakeUIntFieldChange(Selka::Selka2Object* object, const std::string& key, unsigned int newValue,
                                           unsigned int oldValue);
Core::UpdateObjectData MakeUInt64FieldChange(Selka::Selka2Object* object, const std::string& key,
                                             unsigned long long newValue, unsigned long long oldValue);
Core::UpdateObjectData MakeLoopMarkerTypesFieldChange(Selka::Selka2Object* object, const std::string& key,
                                                      KfOoWaveformEncodeParam::LoopMarkerTypes newValue,
                                                      KfOoWaveformEncodeParam::LoopMarkerTypes oldValue);
Core::UpdateObjectData MakeLoopTypeFieldChange(Selka::Selka2Object* object, const std::string& key,
                                               KfOoWaveformEncodeParam::LoopType newValue,
                                               KfOoWaveformEncodeParam::LoopType oldValue);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
