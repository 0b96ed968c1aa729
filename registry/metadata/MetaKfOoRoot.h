#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the user file, the project root and the presets.
class MetaKfOoKsfgUserFile {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoKsfgUserFile")
};
class MetaKfOoKsfgUserSelka {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoKsfgUserSelka")
};
class MetaKfOoKsfgUserSelkaGroup {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoKsfgUserSelkaGroup")
};
class MetaKfOoKestoForgeV2Root {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoKestoForgeV2Root")
};
class MetaKfOoBasePreset {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBasePreset")
};
class MetaKfOoBasePresetFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBasePresetFolder")
};

// The fields of these classes are stored and read by key only: none of them
// is shown or has a value type to edit it with.
void MetaKfOoKsfgUserFile_Register();
// The per-user view state of one object; its ExpandMulti is saved.
void MetaKfOoKsfgUserSelka_Register();
void MetaKfOoKsfgUserSelkaGroup_Register();
void MetaKfOoKestoForgeV2Root_Register();
void MetaKfOoBasePreset_Register();
void MetaKfOoBasePresetFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
