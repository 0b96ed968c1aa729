#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the effect base's, the plug-in bases' and the
// effect sub-parameter base's texts.
class MetaKfOoDspFxBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxBase")
};
class MetaKfOoDspFxSideChainInput {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxSideChainInput")
};
class MetaKfOoDspFxCustomPlugin {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxCustomPlugin")
};
class MetaKfOoDspFxCustomPluginKsr {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxCustomPluginKsr")
};
class MetaKfOoDspFxParamBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxParamBase")
};

// The fields every effect has, with its target and bypass enumerations.
void MetaKfOoDspFxBase_Register();
// The bus that feeds an effect's side chain.
void MetaKfOoDspFxSideChainInput_Register();
// An effect a plug-in runs: its kind, program, preset and parameter lists.
void MetaKfOoDspFxCustomPlugin_Register();
// The base of the sound renderer's own plug-in effects, whose typed fields
// stand for the parameter list.
void MetaKfOoDspFxCustomPluginKsr_Register();
// The base of an effect's parameter children, such as equalizer bands.
void MetaKfOoDspFxParamBase_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
