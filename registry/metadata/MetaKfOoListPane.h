#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the list-pane settings' texts.
class MetaKfOoListPaneDisplayItemSettings {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoListPaneDisplayItemSettings")
};
class MetaKfOoListPaneDisplayItemSettingsFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoListPaneDisplayItemSettingsFolder")
};
class MetaKfOoListPaneSettings {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoListPaneSettings")
};

// What one list pane shows: its kind, hierarchy and object filter.
void MetaKfOoListPaneDisplayItemSettings_Register();
void MetaKfOoListPaneDisplayItemSettingsFolder_Register();
// The root of the list-pane settings file.
void MetaKfOoListPaneSettings_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
