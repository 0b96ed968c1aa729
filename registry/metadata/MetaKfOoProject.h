#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the project's and the global folders' texts.
class MetaKfOoProjectV2 {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoProjectV2")
};
class MetaKfOoGlobalFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoGlobalFolder")
};
class MetaKfOoGlobalTavenFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoGlobalTavenFolder")
};

// The project object, the root element's attributes of every project file:
// its identity and state, build, encryption, character-code, lip-sync and
// spatial-audio settings and the layout of each channel count, with the seven
// enumerations of the class and the lower-case keys of older files.
void MetaKfOoProjectV2_Register();
// The global settings folder: preview size limit, category limit, default mixer.
void MetaKfOoGlobalFolder_Register();
void MetaKfOoGlobalTavenFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
