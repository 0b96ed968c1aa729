#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the MIDI settings tree's texts.
class MetaKfOoMidiAssignSettings {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMidiAssignSettings")
};
class MetaKfOoMidiObject {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMidiObject")
};
class MetaKfOoMidiSettings {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoMidiSettings")
};

// The node that holds the MIDI assignments as its children.
void MetaKfOoMidiAssignSettings_Register();
// One MIDI assignment, with the seven enumerations of its vocabulary and the
// default assignment of every control target.
void MetaKfOoMidiObject_Register();
// The root of the MIDI settings file.
void MetaKfOoMidiSettings_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
