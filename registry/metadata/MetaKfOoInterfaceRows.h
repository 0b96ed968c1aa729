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

// The version texts of an object saved in a file of its own; the older text
// and the edited flag are never saved.
template <class C>
void AddFileInfoFields(KfClassRegistration<C>& meta)
{
    using Info = KfCore::IKfOoFileInfo;
    meta.Field("VersionInfo", &Info::GetVersionInfo, &Info::SetVersionInfo, SavedOmitDefault);
    meta.Field("OldVersionInfo", &Info::GetOldVersionInfo, &Info::SetOldVersionInfo, NotSaved);
    meta.Field("VersionInfoV3", &Info::GetVersionInfoV3, &Info::SetVersionInfoV3, SavedOmitDefault);
    meta.Field("FormatVersion", &Info::GetFormatVersion, &Info::SetFormatVersion, SavedOmitDefault);
    meta.Field("IsEdited", &Info::GetIsEdited, &Info::SetIsEdited, OmitDefault);
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
