#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the switch variables', selectors', labels', game
// variables' and action bases' texts.
class MetaKfOoSwitchVariable {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoSwitchVariable")
};
class MetaKfOoSyncParam {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoSyncParam")
};
class MetaKfOoSelector {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoSelector")
};
class MetaKfOoSelectorLabel {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoSelectorLabel")
};
class MetaKfOoSelectorFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoSelectorFolder")
};
class MetaKfOoActionSelectorBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionSelectorBase")
};
class MetaKfOoActionMixerBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionMixerBase")
};
class MetaKfOoPlayerActionBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoPlayerActionBase")
};
class MetaKfOoGameVariable {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoGameVariable")
};
class MetaKfOoGameVariableFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoGameVariableFolder")
};

void MetaKfOoSwitchVariable_Register();
void MetaKfOoSyncParam_Register();
// A selector shows its default label under a second key that is never saved.
void MetaKfOoSelector_Register();
void MetaKfOoSelectorLabel_Register();
void MetaKfOoSelectorFolder_Register();
// Bases of other actions: no fields and no attributes of their own.
void MetaKfOoActionSelectorBase_Register();
void MetaKfOoActionMixerBase_Register();
void MetaKfOoPlayerActionBase_Register();
void MetaKfOoGameVariable_Register();
void MetaKfOoGameVariableFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
