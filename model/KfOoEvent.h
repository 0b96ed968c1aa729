#pragma once

#include <string>

#include "model/KfOoBase.h"

// Events: the markers of a cue's sequence timeline.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoEventBase : public KfOoBase, public IKfOoColor, public IKfOoOwnerBlock {
    QIV_SELKA_OBJECT(KfOoEventBase, "Qivx.QivKestoForge.KfCore.KfOoEventBase")
};

class KfOoEventLoop : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventLoop, "Qivx.QivKestoForge.KfCore.KfOoEventLoop")
};

class KfOoEventOn : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventOn, "Qivx.QivKestoForge.KfCore.KfOoEventOn")
};

class KfOoEventOff : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventOff, "Qivx.QivKestoForge.KfCore.KfOoEventOff")
};

class KfOoEventCallback : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventCallback, "Qivx.QivKestoForge.KfCore.KfOoEventCallback")
};

class KfOoEventSequenceEndForKavun : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventSequenceEndForKavun, "Qivx.QivKestoForge.KfCore.KfOoEventSequenceEndForKavun")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
