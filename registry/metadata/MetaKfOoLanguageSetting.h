#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the language settings' texts.
class MetaKfOoLanguageSetting {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoLanguageSetting")
};
class MetaKfOoLanguageSettingFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoLanguageSettingFolder")
};

void MetaKfOoLanguageSetting_Register();
void MetaKfOoLanguageSettingFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
