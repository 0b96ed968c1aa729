#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The translation context of the base object's and the plain folder's texts.
class MetaKfOoBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBase")
};

// The fields every project object has: name, identity, comment, display
// name, expansion state and tool paths.
void MetaKfOoBase_Register();
// The plain folder: its own type, every key through KfOoBase.
void MetaKfOoBaseFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
