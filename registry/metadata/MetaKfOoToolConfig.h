#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation context of the tool configuration's texts.
class MetaKfOoToolConfig {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoToolConfig")
};

// The tool's own preferences, kept in its settings file rather than in a
// project; its keys are the attribute names of that file's node.
void MetaKfOoToolConfig_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
