#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the DSP buses', the master bus's and the bus sends' texts.
class MetaKfOoDspBus {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspBus")
};
class MetaKfOoDspBusMaster {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspBusMaster")
};
class MetaKfOoDspBusLink {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspBusLink")
};

// A bus with its volume, pan, colour and applied snapshot; sends and every
// effect can be created under it.
void MetaKfOoDspBus_Register();
// The same effects, but no send, can be created under the master bus.
void MetaKfOoDspBusMaster_Register();
// A send to another bus, with its send point and level.
void MetaKfOoDspBusLink_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
