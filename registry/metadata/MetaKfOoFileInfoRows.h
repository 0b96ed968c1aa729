#pragma once

#include "model/KfOoBase.h"
#include "registry/KfClassRegistration.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The version stamps of an object saved in a file of its own, in the order
// its registration lists them: the older stamp is read but never written
// again.
template <class C>
void AddFileVersionRows(KfClassRegistration<C>& meta)
{
    using KfCore::IKfOoFileInfo;
    meta.Field("VersionInfo", &IKfOoFileInfo::GetVersionInfo, &IKfOoFileInfo::SetVersionInfo, SavedOmitDefault);
    meta.Field("OldVersionInfo", &IKfOoFileInfo::GetOldVersionInfo, &IKfOoFileInfo::SetOldVersionInfo, NotSaved);
    meta.Field("VersionInfoV3", &IKfOoFileInfo::GetVersionInfoV3, &IKfOoFileInfo::SetVersionInfoV3,
               SavedOmitDefault);
    meta.Field("FormatVersion", &IKfOoFileInfo::GetFormatVersion, &IKfOoFileInfo::SetFormatVersion,
               SavedOmitDefault);
}

// Whether the file has unsaved edits: kept while the program runs only.
template <class C>
void AddIsEditedRow(KfClassRegistration<C>& meta)
{
    meta.Field("IsEdited", &KfCore::IKfOoFileInfo::GetIsEdited, &KfCore::IKfOoFileInfo::SetIsEdited, OmitDefault);
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
