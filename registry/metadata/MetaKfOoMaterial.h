#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the materials', material information's and
// oscillators' texts.
class MetaKfOoMaterial {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMaterial")
};
class MetaKfOoMaterialInfoFile {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMaterialInfoFile")
};
class MetaKfOoMaterialInfoFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMaterialInfoFolder")
};
class MetaKfOoMaterialSoundGenerator {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMaterialSoundGenerator")
};
class MetaKfOoOscillator {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoOscillator")
};

// A material: every key comes from its encode settings.
void MetaKfOoMaterial_Register();
// The material-information file with its paths and file version texts.
void MetaKfOoMaterialInfoFile_Register();
void MetaKfOoMaterialInfoFolder_Register();
// The sound-generator material: its wave and frequency are its oscillator
// child's, and it writes none of the encode settings it inherits.
void MetaKfOoMaterialSoundGenerator_Register();
void MetaKfOoOscillator_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
