#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the timeline markers' and note events' texts.
class MetaKfOoEventBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEventBase")
};
class MetaKfOoEventCallback {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEventCallback")
};
class MetaKfOoEventLoop {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEventLoop")
};
class MetaKfOoEventOff {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEventOff")
};
class MetaKfOoEventOn {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEventOn")
};
class MetaKfOoEventSequenceEndForKavun {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEventSequenceEndForKavun")
};
class MetaKfOoInstrumentNoteEvent {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoInstrumentNoteEvent")
};

// The event base, with its fields without attributes, and the markers, each
// of which shows the start time its own way and keeps its colour fixed.
void MetaKfOoEventBase_Register();
void MetaKfOoEventCallback_Register();
void MetaKfOoEventLoop_Register();
void MetaKfOoEventOff_Register();
void MetaKfOoEventOn_Register();
void MetaKfOoEventSequenceEndForKavun_Register();
// One note of an instrument.
void MetaKfOoInstrumentNoteEvent_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
