#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the work units' texts.
class MetaKfOoWorkUnit {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWorkUnit")
};
class MetaKfOoWorkUnitFile {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWorkUnitFile")
};
class MetaKfOoWorkUnitFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWorkUnitFolder")
};
class MetaKfOoWorkUnitSubFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWorkUnitSubFolder")
};

// A work unit, saved in a file of its own with its version stamps.
void MetaKfOoWorkUnit_Register();
// The project's record of a work unit's file.
void MetaKfOoWorkUnitFile_Register();
void MetaKfOoWorkUnitFolder_Register();
// Registers no field: every key is the work-unit folder's.
void MetaKfOoWorkUnitSubFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
