#pragma once

#include "model/KfOoBase.h"
#include "registry/KfClassRegistration.h"

// Rows of the classes saved in files of their own, which register the fields
// of their file-information and version-control parts under their own name.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The version texts of the file: the three current ones are written when they
// differ from the prototype's, the old one never.
template <class C>
void AddFileVersionRows(KfClassRegistration<C>& meta)
{
    using Info = KfCore::IKfOoFileInfo;
    meta.Field("VersionInfo", &Info::GetVersionInfo, &Info::SetVersionInfo, SavedOmitDefault);
    meta.Field("OldVersionInfo", &Info::GetOldVersionInfo, &Info::SetOldVersionInfo, NotSaved);
    meta.Field("VersionInfoV3", &Info::GetVersionInfoV3, &Info::SetVersionInfoV3, SavedOmitDefault);
    meta.Field("FormatVersion", &Info::GetFormatVersion, &Info::SetFormatVersion, SavedOmitDefault);
}

// Whether the file has unsaved edits and which file version control tracks:
// state of the running program, never written.
template <class C>
void AddFileStateRows(KfClassRegistration<C>& meta)
{
    meta.Field("IsEdited", &KfCore::IKfOoFileInfo::GetIsEdited, &KfCore::IKfOoFileInfo::SetIsEdited, NotSaved);
    meta.Getter("FileManagedByVersionControl", &KfCore::IKfOoVersionControl::GetFileManagedByVersionControl);
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
