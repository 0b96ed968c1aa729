#pragma once

#include <string>

#include "model/KfOoBase.h"

// Actions: timed commands on the action tracks of a cue.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoActionBase : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoActionBase, "Qivx.QivKestoForge.KfCore.KfOoActionBase")
};

class KfOoActionMixerBase : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionMixerBase, "Qivx.QivKestoForge.KfCore.KfOoActionMixerBase")
};

class KfOoActionSelectorBase : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionSelectorBase, "Qivx.QivKestoForge.KfCore.KfOoActionSelectorBase")
};

class KfOoPlayerActionBase : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoPlayerActionBase, "Qivx.QivKestoForge.KfCore.KfOoPlayerActionBase")
};

class KfOoActionVibrelBase : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelBase, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelBase")
};

class KfOoActionVibrelEffectBase : public KfOoActionVibrelBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelEffectBase, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffectBase")
};

class KfOoActionStart : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionStart, "Qivx.QivKestoForge.KfCore.KfOoActionStart")
};

class KfOoActionStop : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionStop, "Qivx.QivKestoForge.KfCore.KfOoActionStop")
};

class KfOoActionPause : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionPause, "Qivx.QivKestoForge.KfCore.KfOoActionPause")
};

class KfOoActionResume : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionResume, "Qivx.QivKestoForge.KfCore.KfOoActionResume")
};

class KfOoActionMute : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionMute, "Qivx.QivKestoForge.KfCore.KfOoActionMute")
};

class KfOoActionPlaybackParam : public KfOoActionBase, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoActionPlaybackParam, "Qivx.QivKestoForge.KfCore.KfOoActionPlaybackParam")
public:
    KfOoBusMap* GetInheritedBusMap() const override;
};

class KfOoActionSetSelectorLabel : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionSetSelectorLabel, "Qivx.QivKestoForge.KfCore.KfOoActionSetSelectorLabel")
};

class KfOoActionAutomationStart : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionAutomationStart, "Qivx.QivKestoForge.KfCore.KfOoActionAutomationStart")
};

class KfOoActionPlayerFader : public KfOoPlayerActionBase {
    QIV_SELKA_OBJECT(KfOoActionPlayerFader, "Qivx.QivKestoForge.KfCore.KfOoActionPlayerFader")
};

class KfOoActionVibrelEffect : public KfOoActionVibrelEffectBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelEffect, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffect")
};

class KfOoActionHapticTsEffect : public KfOoActionVibrelEffectBase {
    QIV_SELKA_OBJECT(KfOoActionHapticTsEffect, "Qivx.QivKestoForge.KfCore.KfOoActionHapticTsEffect")
};

class KfOoActionVibrelStop : public KfOoActionVibrelBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelStop, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelStop")
};

class KfOoActionMIDIProgramChange : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionMIDIProgramChange, "Qivx.QivKestoForge.KfCore.KfOoActionMIDIProgramChange")
};

class KfOoActionMIDICC : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionMIDICC, "Qivx.QivKestoForge.KfCore.KfOoActionMIDICC")
};

class KfOoActionNextDestinationBlock : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionNextDestinationBlock, "Qivx.QivKestoForge.KfCore.KfOoNextDestinationBlock")
};

class KfOoActionSetGlobalReferenceLabel : public KfOoActionSelectorBase {
    QIV_SELKA_OBJECT(KfOoActionSetGlobalReferenceLabel, "Qivx.QivKestoForge.KfCore.KfOoActionSetGlobalLabel")
};

class KfOoActionApplyDspBusSnapshot : public KfOoActionMixerBase {
    QIV_SELKA_OBJECT(KfOoActionApplyDspBusSnapshot, "Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
