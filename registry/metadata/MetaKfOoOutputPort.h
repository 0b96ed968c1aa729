#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the output ports' texts.
class MetaKfOoOutputPort {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoOutputPort")
};
class MetaKfOoOutputPortFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoOutputPortFolder")
};

// An output port with its three enumerations; its dedicated-mixer flag is also
// read under the key older files use.
void MetaKfOoOutputPort_Register();
void MetaKfOoOutputPortFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
