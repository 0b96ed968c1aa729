#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the category classes' texts.
class MetaKfOoCategory {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCategory")
};
class MetaKfOoCategoryFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCategoryFolder")
};
class MetaKfOoCategoryGroup {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCategoryGroup")
};

// A category: id, volume, cue limit, multiple-playback prohibition and colour.
void MetaKfOoCategory_Register();
// The folder and the group: no fields of their own.
void MetaKfOoCategoryFolder_Register();
void MetaKfOoCategoryGroup_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
