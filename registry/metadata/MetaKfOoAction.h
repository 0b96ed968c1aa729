#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the common and transition actions' texts. The next
// destination block action has none of its own: its texts are in "QObject".
class MetaKfOoActionBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionBase")
};
class MetaKfOoActionApplyDspBusSnapshot {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionApplyDspBusSnapshot")
};
class MetaKfOoActionAutomationStart {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionAutomationStart")
};

// The fields every action inherits: type, parameter text, start time, colour.
void MetaKfOoActionBase_Register();
// Applies a DSP bus snapshot. Files name the class
// "Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot".
void MetaKfOoActionApplyDspBusSnapshot_Register();
void MetaKfOoActionAutomationStart_Register();
// Names the block that plays next. Files name the class
// "Qivx.QivKestoForge.KfCore.KfOoNextDestinationBlock".
void MetaKfOoActionNextDestinationBlock_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
