#pragma once

#include <cstdint>
#include <vector>

#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomFx.h"
#include "model/KfOoDspFx.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoDspBus;
class KfOoDspFx32BandEQFilter;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBus;
class KfTomBusBufferPool;
class KfTomCue;
class KfTomCueName;
class KfTomDspFxCustomPlugin;
class KfTomEQ;
class KfTomEqBand;
class KfTomPoints;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

// Turns the effects of one DSP bus into build effects, appended both to the
// bus's list and to the configuration's list (whose position is the global
// effect index). Made on the stack from the bus item for one bus.
class KfMakeKcfTomDspFx : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomDspFx(const KfMakeKcfItemBase& parent);

    // Effects not meant for "PC" are left out whatever the target: the
    // runtime's effect set is the same on every platform.
    void ConvertBusEffects(const std::vector<KfCore::KfOoDspFxBase*>& effects, KfTomObjects::KfTomBus& bus);
    // Tries the converters in their fixed order; an effect none accepts is
    // left out without a message.
    void ConvertEffect(KfCore::KfOoDspFxBase* effect);

    KfTomObjects::KfTomFx* AddEffect(KfTomObjects::KfTomFx* effect);
    // A sound-renderer plug-in effect as a custom plug-in of plug-in type 3.
    bool ConvertAsKsrPlugin(KfCore::KfOoDspFxBase* effect);
    // Null (and nothing appended) when the item has no root.
    KfTomObjects::KfTomDspFxCustomPlugin* MakeCustomPluginFx(KfCore::KfOoDspFxBase* effect);
    // A preview that plays on the runtime linked into the tool, where the
    // sound-renderer effects run as plug-ins.
    bool IsBuiltInRuntimePreview() const;

    const KfTomObjects::KfTomFx::List& GetBusEffects() const { return mBusEffects; }
    const KfTomObjects::KfTomFx::List& GetConfigEffects() const { return mConfigEffects; }

    // The converters: false when the effect is not of the converter's class.
    bool ConvertCustomPlugin(KfCore::KfOoDspFxBase* effect);
    bool ConvertReverb(KfCore::KfOoDspFxBase* effect);
    bool ConvertI3DL2Reverb(KfCore::KfOoDspFxBase* effect);
    bool ConvertEcho(KfCore::KfOoDspFxBase* effect);
    bool ConvertBiquad(KfCore::KfOoDspFxBase* effect);
    bool ConvertBandpass(KfCore::KfOoDspFxBase* effect);
    bool ConvertDelay(KfCore::KfOoDspFxBase* effect);
    bool ConvertPitchShifter(KfCore::KfOoDspFxBase* effect);
    bool ConvertEQ(KfCore::KfOoDspFxBase* effect);
    bool ConvertComp(KfCore::KfOoDspFxBase* effect);
    bool ConvertChorus(KfCore::KfOoDspFxBase* effect);
    bool ConvertFlanger(KfCore::KfOoDspFxBase* effect);
    bool ConvertDistortion(KfCore::KfOoDspFxBase* effect);
    bool ConvertAmplitudeAnalyzer(KfCore::KfOoDspFxBase* effect);
    bool ConvertSurrounder(KfCore::KfOoDspFxBase* effect);
    bool ConvertMultiTapDelay(KfCore::KfOoDspFxBase* effect);
    bool ConvertLimiter(KfCore::KfOoDspFxBase* effect);
    bool ConvertMatrix(KfCore::KfOoDspFxBase* effect);
    bool ConvertMatrix16(KfCore::KfOoDspFxBase* effect);
    bool Convert32BandEQ(KfCore::KfOoDspFxBase* effect);
    bool ConvertBitCrusher(KfCore::KfOoDspFxBase* effect);
    bool ConvertPhaser(KfCore::KfOoDspFxBase* effect);
    bool ConvertHeadphoneVirtualSurround(KfCore::KfOoDspFxBase* effect);
    bool ConvertBusBufferPool(KfCore::KfOoDspFxBase* effect);
    bool ConvertMidSide(KfCore::KfOoDspFxBase* effect);
    bool ConvertChannelSplitEQ(KfCore::KfOoDspFxBase* effect);
    bool ConvertIRReverb(KfCore::KfOoDspFxBase* effect);

    // The band count a 32-band EQ is padded to: the most used filters among
    // the 32-band EQs of the same-named buses of its DSP setting, snapshots
    // included, so that a snapshot switch never changes the band layout.
    static int GetMax32BandEqFilterCount(const KfCore::KfOoDspFxBase* effect);

private:
    // Sets the bypass and appends; false only for a null effect.
    bool Finish(KfTomObjects::KfTomFx* fx, const KfCore::KfOoDspFxBase& effect);
    // The bus buffer pool of the effect's parent bus.
    bool AddBusBufferPool(KfCore::KfOoDspFxBase* effect);

    KfTomObjects::KfTomFx::List mBusEffects;
    KfTomObjects::KfTomFx::List mConfigEffects;
};

// The position of the bus among the DSP buses of its parent; -1 for none or
// a bus its parent does not hold.
int GetDspBusIndex(const KfCore::KfOoDspBus* bus);
// The values of a named-parameter list, in order.
KfTomObjects::FxValues GetParameterValues(const KfCore::FloatFieldValues& parameters);
// The nearest multiple of 0.00001, halves away from zero; for values in [0, 1].
float RoundToFiveDecimals(float value);
// A frequency in Hz as a position 0..1 on the effects' logarithmic scale from
// 24 Hz to 24,000 Hz; the inverse of the scale the parameter lists apply.
float NormalizeFrequency(float hertz);
// The 32-band EQ filters among the object's children, in child order; with
// `recursive`, those of every descendant as well (depth first).
std::vector<KfCore::KfOoDspFx32BandEQFilter*> Find32BandEqFilters(Selka::Selka2Object* object, bool recursive);

// New build objects under the item's root (cue sheet first); null without one.
KfTomObjects::KfTomBusBufferPool* NewTomBusBufferPool(const ConfigItem::KfMakeBinaryItemBase& item);
KfTomObjects::KfTomEQ* NewTomEQ(const ConfigItem::KfMakeBinaryItemBase& item);
KfTomObjects::KfTomEqBand* NewTomEqBand(const ConfigItem::KfMakeBinaryItemBase& item);
KfTomObjects::KfTomPoints* NewTomPoints(const ConfigItem::KfMakeBinaryItemBase& item);
KfTomObjects::KfTomCue* NewTomCue(const ConfigItem::KfMakeBinaryItemBase& item);
KfTomObjects::KfTomCueName* NewTomCueName(const ConfigItem::KfMakeBinaryItemBase& item);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
