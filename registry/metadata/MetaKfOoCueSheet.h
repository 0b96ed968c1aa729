#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the cue sheets', cue folders' and cue-sheet
// folders' texts.
class MetaKfOoCueSheet {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSheet")
};
class MetaKfOoCueFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueFolder")
};
class MetaKfOoCueFolderPrivate {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueFolderPrivate")
};
class MetaKfOoCueSheetFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSheetFolder")
};
class MetaKfOoCueSheetSubFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSheetSubFolder")
};

// The unit of build output with its two enumerations, and the cues' create
// menu that it shares with the cue folders.
void MetaKfOoCueSheet_Register();
void MetaKfOoCueFolder_Register();
// A cue folder variant without fields of its own.
void MetaKfOoCueFolderPrivate_Register();
// Holds the encryption settings that the cue sheets below it refer to.
void MetaKfOoCueSheetFolder_Register();
void MetaKfOoCueSheetSubFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
