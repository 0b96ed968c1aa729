#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation context of the default-value presets' texts.
class MetaKfOoDefaultValuePreset {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDefaultValuePreset")
};

// A preset of default values saved in a file of its own, with that file's
// version texts.
void MetaKfOoDefaultValuePreset_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
