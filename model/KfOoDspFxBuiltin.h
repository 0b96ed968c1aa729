#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoDspFx.h"

// The built-in effects, the surrounder, the band equalizers with their bands and the matrix mixers.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoDspFxI3DL2Reverb : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxI3DL2Reverb, "Qivx.QivKestoForge.KfCore.KfOoDspFxI3DL2Reverb")
};

class KfOoDspFxMultiTapDelay : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxMultiTapDelay, "Qivx.QivKestoForge.KfCore.KfOoDspFxMultiTapDelay")
};

class KfOoDspFxAmplitudeAnalyzer : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxAmplitudeAnalyzer, "Qivx.QivKestoForge.KfCore.KfOoDspFxAmplitudeAnalyzer")
};

class KfOoDspFxEcho : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxEcho, "Qivx.QivKestoForge.KfCore.KfOoDspFxEcho")
};

class KfOoDspFxPitchShifter : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxPitchShifter, "Qivx.QivKestoForge.KfCore.KfOoDspFxPitchShifter")
};

class KfOoDspFxFlanger : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxFlanger, "Qivx.QivKestoForge.KfCore.KfOoDspFxFlanger")
};

class KfOoDspFxHeadphoneVirtualSurround : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxHeadphoneVirtualSurround, "Qivx.QivKestoForge.KfCore.KfOoDspFxHeadphoneVirtualSurround")
};

class KfOoDspFxReverb : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxReverb, "Qivx.QivKestoForge.KfCore.KfOoDspFxReverb")
};

class KfOoDspFxDelay : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxDelay, "Qivx.QivKestoForge.KfCore.KfOoDspFxDelay")
};

class KfOoDspFxPhaser : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxPhaser, "Qivx.QivKestoForge.KfCore.KfOoDspFxPhaser")
};

class KfOoDspFxBandpass : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBandpass, "Qivx.QivKestoForge.KfCore.KfOoDspFxBandpass")
};

class KfOoDspFxBitCrusher : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBitCrusher, "Qivx.QivKestoForge.KfCore.KfOoDspFxBitCrusher")
};

class KfOoDspFxMidSide : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxMidSide, "Qivx.QivKestoForge.KfCore.KfOoDspFxMidSide")
};

class KfOoDspFxDistortion : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxDistortion, "Qivx.QivKestoForge.KfCore.KfOoDspFxDistortion")
};

class KfOoDspFxBiquad : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBiquad, "Qivx.QivKestoForge.KfCore.KfOoDspFxBiquad")
};

class KfOoDspFxChorus : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxChorus, "Qivx.QivKestoForge.KfCore.KfOoDspFxChorus")
};

class KfOoDspFxEQ : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxEQ, "Qivx.QivKestoForge.KfCore.KfOoDspFxEQ")
};

class KfOoDspFxSurrounder : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxSurrounder, "Qivx.QivKestoForge.KfCore.KfOoDspFxSurrounder")
};

class KfOoDspFx32BandEQ : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFx32BandEQ, "Qivx.QivKestoForge.KfCore.KfOoDspFx32BandEQ")
};

class KfOoDspFx32BandEQFilter : public KfOoDspFxParamBase {
    QIV_SELKA_OBJECT(KfOoDspFx32BandEQFilter, "Qivx.QivKestoForge.KfCore.KfOoDspFx32BandEQFilter")
};

class KfOoDspFxChannelSplitEQ : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxChannelSplitEQ, "Qivx.QivKestoForge.KfCore.KfOoDspFxChannelSplitEQ")
};

class KfOoDspFxChannelSplitEQFilter : public KfOoDspFxParamBase {
    QIV_SELKA_OBJECT(KfOoDspFxChannelSplitEQFilter, "Qivx.QivKestoForge.KfCore.KfOoDspFxChannelSplitEQFilter")
};

class KfOoDspFxMatrix : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxMatrix, "Qivx.QivKestoForge.KfCore.KfOoDspFxMatrix")
};

class KfOoDspFxMatrix16 : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxMatrix16, "Qivx.QivKestoForge.KfCore.KfOoDspFxMatrix16")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
