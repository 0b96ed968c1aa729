#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the haptic actions' texts.
class MetaKfOoActionVibrelBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionVibrelBase")
};
class MetaKfOoActionVibrelEffectBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionVibrelEffectBase")
};
class MetaKfOoActionVibrelEffect {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionVibrelEffect")
};
class MetaKfOoActionHapticTsEffect {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionHapticTsEffect")
};
class MetaKfOoActionVibrelStop {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionVibrelStop")
};

void MetaKfOoActionVibrelBase_Register();
// The effect's name, device type, duration and voice priority, which both
// effect actions share.
void MetaKfOoActionVibrelEffectBase_Register();
void MetaKfOoActionVibrelEffect_Register();
void MetaKfOoActionHapticTsEffect_Register();
void MetaKfOoActionVibrelStop_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
