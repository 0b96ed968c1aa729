#include "registry/metadata/MetaKfOoRoot.h"

#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoKsfgUserFile_Register()
{
    KfClassRegistration<KfOoKsfgUserFile> meta(MetaKfOoKsfgUserFile::kTranslationContext);
    meta.Field("FileFormatVersionInfo", &KfOoKsfgUserFile::GetFileFormatVersionInfo,
               &KfOoKsfgUserFile::SetFileFormatVersionInfo, Saved);
    meta.Bases<KfOoBase>();
    meta.Register();
}

void MetaKfOoKsfgUserSelka_Register()
{
    KfClassRegistration<KfOoKsfgUserSelka> meta(MetaKfOoKsfgUserSelka::kTranslationContext);
    meta.Field("selkaPath", &KfOoKsfgUserSelka::GetselkaPath, &KfOoKsfgUserSelka::SetselkaPath, Saved);
    meta.Field("Expand_", &KfOoKsfgUserSelka::GetExpand_, &KfOoKsfgUserSelka::SetExpand_, SavedOmitDefault);
    meta.Field("ExpandSubAutomation", &KfOoKsfgUserSelka::GetExpandSubAutomation,
               &KfOoKsfgUserSelka::SetExpandSubAutomation, SavedOmitDefault);
    meta.Field("ParameterShownState", &KfOoKsfgUserSelka::GetParameterShownState,
               &KfOoKsfgUserSelka::SetParameterShownState, SavedOmitDefault);
    // The base object's key with the same accessors, saved for the user file.
    meta.Field("ExpandMulti", &KfOoBase::GetExpandMulti, &KfOoBase::SetExpandMulti, SavedOmitDefault);
    meta.Field("TreeSortTypeMulti", &KfOoKsfgUserSelka::GetTreeSortTypeMulti,
               &KfOoKsfgUserSelka::SetTreeSortTypeMulti, SavedOmitDefault);
    meta.Field("TreeSortOrderMulti", &KfOoKsfgUserSelka::GetTreeSortOrderMulti,
               &KfOoKsfgUserSelka::SetTreeSortOrderMulti, SavedOmitDefault);
    meta.Field("TreeScale", &KfOoKsfgUserSelka::GetTreeScale, &KfOoKsfgUserSelka::SetTreeScale, SavedOmitDefault);
    meta.Bases<KfOoBase>();
    meta.Register();
}

void MetaKfOoKsfgUserSelkaGroup_Register()
{
    KfClassRegistration<KfOoKsfgUserSelkaGroup> meta(MetaKfOoKsfgUserSelkaGroup::kTranslationContext);
    meta.Bases<KfOoBase>();
    meta.Register();
}

void MetaKfOoKestoForgeV2Root_Register()
{
    KfClassRegistration<KfOoKestoForgeV2Root> meta(MetaKfOoKestoForgeV2Root::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("QivKestoForgeRoot")),
                         ObjectDisplay(0, 100, "QivKestoForgeRoot", ""),
                         new KfDragDropAttribute(37));
    meta.Register();
}

void MetaKfOoBasePreset_Register()
{
    KfClassRegistration<KfOoBasePreset> meta(MetaKfOoBasePreset::kTranslationContext);
    meta.Enum<KfOoBasePreset::PresetTypes>({{0, "DefaultValue"}});
    meta.Field("PresetType", &KfOoBasePreset::GetPresetType, &KfOoBasePreset::SetPresetType, SavedOmitDefault);
    meta.Field("FileName", &KfOoBasePreset::GetFileName, &KfOoBasePreset::SetFileName, NotSaved);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Preset"));
    meta.Register();
}

void MetaKfOoBasePresetFolder_Register()
{
    KfClassRegistration<KfOoBasePresetFolder> meta(MetaKfOoBasePresetFolder::kTranslationContext);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("PresetFolder"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
