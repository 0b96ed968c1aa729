#pragma once

#include <string>

#include "model/KfOoBase.h"

// Parameter-triggered actions with their conditions, and stop actions.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoParameterAction : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParameterAction, "Qivx.QivKestoForge.KfCore.KfOoParameterAction")
};

class KfOoParameterActionCondition : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParameterActionCondition, "Qivx.QivKestoForge.KfCore.KfOoParameterActionCondition")
};

class KfOoStopAction : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoStopAction, "Qivx.QivKestoForge.KfCore.KfOoStopAction")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
