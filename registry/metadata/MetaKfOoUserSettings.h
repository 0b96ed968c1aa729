#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation context of the user settings' texts.
class MetaKfOoUserSettings {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoUserSettings")
};

// One user's settings of a project: build outputs, current selections,
// version control, post-processing and preview behaviour.
void MetaKfOoUserSettings_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
