#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the DSP settings' (mixers'), their folders' and the
// snapshots' texts.
class MetaKfOoDspSetting {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspSetting")
};
class MetaKfOoDspSettingFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspSettingFolder")
};
class MetaKfOoDspSettingSnapshot {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspSettingSnapshot")
};

// A mixer: no fields of its own; what may be created under it, what refers
// to it and how previews follow its changes.
void MetaKfOoDspSetting_Register();
void MetaKfOoDspSettingFolder_Register();
// A snapshot of bus values with its colour.
void MetaKfOoDspSettingSnapshot_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
