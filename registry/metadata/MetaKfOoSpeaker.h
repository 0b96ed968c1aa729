#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the speaker settings' texts.
class MetaKfOoSpeakerSetting {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoSpeakerSetting")
};
class MetaKfOoSpeakerSettingFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoSpeakerSettingFolder")
};

// A speaker setting saves its angle list as text, never as the list itself.
void MetaKfOoSpeakerSetting_Register();
void MetaKfOoSpeakerSettingFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
