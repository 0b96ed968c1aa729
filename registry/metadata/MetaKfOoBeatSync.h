#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The beat-sync parameters' texts; those of the beat-sync track are
// translated in the generic "QObject" context.
class MetaKfOoBeatSyncParam {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoBeatSyncParam")
};

// The beat-sync track, stored under "Qivx.QivKestoForge.KfCore.KfOoBeatSyncTrack".
void MetaKfOoBeatSync_Register();
// Tempo, time signature, start-action waits, callback switch, beat list and colour.
void MetaKfOoBeatSyncParam_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
