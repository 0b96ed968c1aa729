#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoTaven.h"

// The DSP effect base, plug-in effects, the IR reverb, plug-in automation graphs and the limiter and
// compressor.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoDspFxBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspFxBase, "Qivx.QivKestoForge.KfCore.KfOoDspFxBase")
};

class KfOoDspFxSideChainInput : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxSideChainInput, "Qivx.QivKestoForge.KfCore.KfOoDspFxSideChainInput")
};

class KfOoDspFxCustomPlugin : public KfOoDspFxSideChainInput {
    QIV_SELKA_OBJECT(KfOoDspFxCustomPlugin, "Qivx.QivKestoForge.KfCore.KfOoDspFxCustomPlugin")
};

class KfOoDspFxCustomPluginKsr : public KfOoDspFxCustomPlugin {
    QIV_SELKA_OBJECT(KfOoDspFxCustomPluginKsr, "Qivx.QivKestoForge.KfCore.KfOoDspFxCustomPluginKsr")
};

class KfOoDspFxIRReverb : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxIRReverb, "Qivx.QivKestoForge.KfCore.KfOoDspFxIRReverb")
};

class KfOoDspFxParamBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspFxParamBase, "Qivx.QivKestoForge.KfCore.KfOoDspFxParamBase")
};

class KfOoDspFxTgtBase : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxTgtBase, "Qivx.QivKestoForge.KfCore.KfOoDspFxTgtBase")
};

class KfOoDspFxBusBufferPool : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBusBufferPool, "Qivx.QivKestoForge.KfCore.KfOoDspFxBusBufferPool")
};

class KfOoIRReverbItemFolder : public KfOoBase, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoIRReverbItemFolder, "Qivx.QivKestoForge.KfCore.KfOoIRReverbItemFolder")
};

class KfOoIRReverbItem : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoIRReverbItem, "Qivx.QivKestoForge.KfCore.KfOoIRReverbItem")
};

class KfOoPluginAutomationGraph : public KfOoTavenGraph {
    QIV_SELKA_OBJECT(KfOoPluginAutomationGraph, "Qivx.QivKestoForge.KfCore.KfOoPluginAutomationGraph")
};

class KfOoDspFxLimiter : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxLimiter, "Qivx.QivKestoForge.KfCore.KfOoDspFxLimiter")
};

class KfOoDspFxComp : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxComp, "Qivx.QivKestoForge.KfCore.KfOoDspFxComp")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
