#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the mixer TAVEN's, its graphs' and the plug-in
// automation graphs' texts.
class MetaKfOoMixerTaven {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMixerTaven")
};
class MetaKfOoMixerTavenGraph {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMixerTavenGraph")
};
class MetaKfOoPluginAutomationGraph {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoPluginAutomationGraph")
};

void MetaKfOoMixerTaven_Register();
// A mixer TAVEN graph with its graph types and their point ranges.
void MetaKfOoMixerTavenGraph_Register();
void MetaKfOoPluginAutomationGraph_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
