#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the action tracks' texts.
class MetaKfOoCueSynthActionTrackBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthActionTrackBase")
};
class MetaKfOoCueSynthActionTrack {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthActionTrack")
};
class MetaKfOoCueSynthVibrelActionTrack {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthVibrelActionTrack")
};
class MetaKfOoCueSynthPlayerActionTrack {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthPlayerActionTrack")
};
class MetaKfOoCueSynthSelectorActionTrack {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthSelectorActionTrack")
};
class MetaKfOoCueSynthMixerActionTrack {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthMixerActionTrack")
};

// The common base of action tracks: every inherited value is kept but not
// saved, except the colour.
void MetaKfOoCueSynthActionTrackBase_Register();
// The action track with its target and the enumeration of target kinds.
void MetaKfOoCueSynthActionTrack_Register();
void MetaKfOoCueSynthVibrelActionTrack_Register();
void MetaKfOoCueSynthPlayerActionTrack_Register();
void MetaKfOoCueSynthSelectorActionTrack_Register();
void MetaKfOoCueSynthMixerActionTrack_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
