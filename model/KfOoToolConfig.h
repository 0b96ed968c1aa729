#pragma once

#include <string>

#include "model/KfOoBase.h"

// Tool configuration, list-pane settings and MIDI settings: settings of the tool itself, nodes of
// their own files rather than project data.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoToolConfig : public Selka::Selka2Object, public IKfOoTimebaseParam {
    QIV_SELKA_OBJECT(KfOoToolConfig, "Qivx.QivKestoForge.KfCore.KfOoToolConfig")
};

class KfOoListPaneSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoListPaneSettings, "Qivx.QivKestoForge.KfCore.KfOoListPaneSettings")
};

class KfOoListPaneDisplayItemSettingsFolder : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoListPaneDisplayItemSettingsFolder, "Qivx.QivKestoForge.KfCore.KfOoListPaneDisplayItemSettingsFolder")
};

class KfOoListPaneDisplayItemSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoListPaneDisplayItemSettings, "Qivx.QivKestoForge.KfCore.KfOoListPaneDisplayItemSettings")
};

class KfOoMidiSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoMidiSettings, "Qivx.QivKestoForge.KfCore.KfOoMidiSettings")
};

class KfOoMidiAssignSettings : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoMidiAssignSettings, "Qivx.QivKestoForge.KfCore.KfOoMidiAssignSettings")
};

class KfOoMidiObject : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoMidiObject, "Qivx.QivKestoForge.KfCore.KfOoMidiObject")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
