#pragma once

#include "model/KfOoBase.h"
#include "registry/KfClassRegistration.h"

// The fields of mix-in interfaces that classes register again among their
// own, so that a lookup on the class finds them first.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The editable colour, and whether the class lets it be edited.
template <class C>
void AddColorFields(KfClassRegistration<C>& meta)
{
    meta.Field("ObjectColor", &KfCore::IKfOoColor::GetObjectColor, &KfCore::IKfOoColor::SetObjectColor,
               SavedOmitDefault);
    meta.Getter("CanEditColor", &KfCore::IKfOoColor::GetCanEditColor);
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
