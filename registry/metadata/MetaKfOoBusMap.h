#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the bookmark folder's, the build-cue information's
// and the bus maps' texts.
class MetaKfOoBookMarkFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBookMarkFolder")
};
class MetaKfOoBuildCueInfo {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBuildCueInfo")
};
class MetaKfOoBusMap {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBusMap")
};
class MetaKfOoBusMapTavenGraph {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBusMapTavenGraph")
};
class MetaKfOoBusMapCustom {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBusMapCustom")
};
class MetaKfOoBusMapOld {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBusMapOld")
};
class MetaKfOoBusMapFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBusMapFolder")
};
class MetaKfOoBusMapRootFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBusMapRootFolder")
};

// The bookmarks' file: its version texts.
void MetaKfOoBookMarkFolder_Register();
// How a cue's waveforms are placed in the build.
void MetaKfOoBuildCueInfo_Register();
// The eight DSP bus names that bus-send indexes address.
void MetaKfOoBusMap_Register();
void MetaKfOoBusMapTavenGraph_Register();
void MetaKfOoBusMapCustom_Register();
// The bus map of older projects, whose names are fixed and never saved.
void MetaKfOoBusMapOld_Register();
void MetaKfOoBusMapFolder_Register();
void MetaKfOoBusMapRootFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
