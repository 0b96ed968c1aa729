#pragma once

#include <string>

#include "model/KfOoBase.h"

// Beat sync: sync parameters, beat-sync labels and their folders.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBeatSync : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBeatSync, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncTrack")
};

class KfOoSyncParam : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSyncParam, "Qivx.QivKestoForge.KfCore.KfOoSyncParam")
};

class KfOoBeatSyncParam : public KfOoSyncParam, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoBeatSyncParam, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncParam")
};

class KfOoBeatSyncLabel : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBeatSyncLabel, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncLabel")
};

class KfOoBeatSyncLabelFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoBeatSyncLabelFolder, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncLabelFolder")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
