#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the blocks', block destinations' and bookmarks' texts.
class MetaKfOoBlock {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBlock")
};
class MetaKfOoBlockDest {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBlockDest")
};
class MetaKfOoBlockDestFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBlockDestFolder")
};
class MetaKfOoBookMark {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBookMark")
};

// A block of a cue's timeline with its five enumerations.
void MetaKfOoBlock_Register();
void MetaKfOoBlockDest_Register();
// The destinations' folder, which owns the choice of a destination.
void MetaKfOoBlockDestFolder_Register();
void MetaKfOoBookMark_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
