#include "build/convert/KfMakeKcfDspFx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "build/convert/KfIrReverbItems.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomDspSetting.h"
#include "build/tom/KfTomEffects.h"
#include "build/tom/KfTomTaven.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFxBuiltin.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

using namespace KfCore;
using namespace KfTomObjects;
using Selka::Selka2Object;

namespace {

constexpr int kPcTarget = static_cast<int>(DspFxTargetTypes::PC);
constexpr std::uint8_t kKsrPluginType = 3;

std::uint8_t LowByte(DspFxBypassType value) { return static_cast<std::uint8_t>(static_cast<int>(value) & 0xFF); }

template <class Enum>
std::int32_t AsInt(Enum value)
{
    return static_cast<std::int32_t>(value);
}

// The side-chain index as the effect lists carry it: no bus counts as 0.
std::int32_t SideChainIndex(const KfOoDspFxBase& effect)
{
    const auto* input = dynamic_cast<const KfOoDspFxSideChainInput*>(&effect);
    const int index = GetDspBusIndex(input != nullptr ? input->GetSideChainInputBus() : nullptr);
    return index < 0 ? 0 : index;
}

// The bus the effect sits on, as its index among its siblings; 0 when the
// effect's parent is not a bus.
std::int32_t ParentBusIndex(const KfOoDspFxBase& effect)
{
    const auto* bus = dynamic_cast<const KfOoDspBus*>(effect.GetParent());
    return bus != nullptr ? bus->GetIndexAmongSiblings() : 0;
}

// The three-band and 32-band EQs know low shelf, high shelf and peaking.
std::int32_t EqFilterType(int projectType) { return projectType == 0 || projectType == 1 ? projectType : 2; }

std::string WithModuleVersion(const char* name, int version)
{
    return version > 1 ? std::string(name) + std::to_string(version) : std::string(name);
}

template <class T>
T* NearestAncestor(const Selka2Object* object)
{
    for (Selka2Object* node = object != nullptr ? object->GetParent() : nullptr; node != nullptr;
         node = node->GetParent()) {
        if (auto* match = dynamic_cast<T*>(node)) {
            return match;
        }
    }
    return nullptr;
}

// Objects of class T below `object`, depth first, in tree order.
template <class T>
void CollectBelow(Selka2Object* object, std::vector<T*>& found)
{
    for (Selka2Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* match = dynamic_cast<T*>(child)) {
            found.push_back(match);
        }
        if (child->HasChildren()) {
            CollectBelow(child, found);
        }
    }
}

int CountUsedFilters(const KfOoDspFx32BandEQ& eq)
{
    int count = 0;
    for (Selka2Object* child = eq.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const auto* filter = dynamic_cast<const KfOoDspFx32BandEQFilter*>(child);
        if (filter != nullptr && filter->GetUseFilter()) {
            ++count;
        }
    }
    return count;
}

KfTomSurrounder::BandList ToBandList(const FloatFieldValues& values)
{
    KfTomSurrounder::BandList band;
    band.reserve(values.size());
    for (const auto& entry : values) {
        band.emplace_back(entry.key, entry.value);
    }
    return band;
}

} // namespace

KfMakeKcfTomDspFx::KfMakeKcfTomDspFx(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}

bool KfMakeKcfTomDspFx::IsBuiltInRuntimePreview() const
{
    const auto& properties = GetProperties();
    return GetConfig() != nullptr && GetConfig()->GetCodeGenType() == KfTomConfig::CodeGenPreview &&
           properties != nullptr && properties->UsesExternalRuntime == 0;
}

void KfMakeKcfTomDspFx::ConvertBusEffects(const std::vector<KfOoDspFxBase*>& effects, KfTomBus& bus)
{
    mBusEffects = bus.GetEffects();
    mConfigEffects = GetConfig() != nullptr ? GetConfig()->GetEffects() : KfTomFx::List{};
    for (KfOoDspFxBase* effect : effects) {
        if (effect != nullptr && (AsInt(effect->GetTargetType()) & kPcTarget) != 0) {
            ConvertEffect(effect);
        }
    }
    bus.SetEffects(std::move(mBusEffects));
    if (GetConfig() != nullptr) {
        GetConfig()->SetEffects(std::move(mConfigEffects));
    }
    mBusEffects.clear();
    mConfigEffects.clear();
}

void KfMakeKcfTomDspFx::ConvertEffect(KfOoDspFxBase* effect)
{
    // Sound-renderer effects are custom plug-ins too; the first converter
    // passes them on to their own.
    using Converter = bool (KfMakeKcfTomDspFx::*)(KfOoDspFxBase*);
    static constexpr Converter kConverters[] = {
        &KfMakeKcfTomDspFx::ConvertCustomPlugin,     &KfMakeKcfTomDspFx::ConvertReverb,
        &KfMakeKcfTomDspFx::ConvertI3DL2Reverb,      &KfMakeKcfTomDspFx::ConvertEcho,
        &KfMakeKcfTomDspFx::ConvertBiquad,           &KfMakeKcfTomDspFx::ConvertBandpass,
        &KfMakeKcfTomDspFx::ConvertDelay,            &KfMakeKcfTomDspFx::ConvertPitchShifter,
        &KfMakeKcfTomDspFx::ConvertEQ,               &KfMakeKcfTomDspFx::ConvertComp,
        &KfMakeKcfTomDspFx::ConvertChorus,           &KfMakeKcfTomDspFx::ConvertFlanger,
        &KfMakeKcfTomDspFx::ConvertDistortion,       &KfMakeKcfTomDspFx::ConvertAmplitudeAnalyzer,
        &KfMakeKcfTomDspFx::ConvertSurrounder,       &KfMakeKcfTomDspFx::ConvertMultiTapDelay,
        &KfMakeKcfTomDspFx::ConvertLimiter,          &KfMakeKcfTomDspFx::ConvertMatrix,
        &KfMakeKcfTomDspFx::ConvertMatrix16,         &KfMakeKcfTomDspFx::Convert32BandEQ,
        &KfMakeKcfTomDspFx::ConvertBitCrusher,       &KfMakeKcfTomDspFx::ConvertPhaser,
        &KfMakeKcfTomDspFx::ConvertHeadphoneVirtualSurround, &KfMakeKcfTomDspFx::ConvertBusBufferPool,
        &KfMakeKcfTomDspFx::ConvertMidSide,          &KfMakeKcfTomDspFx::ConvertChannelSplitEQ,
        &KfMakeKcfTomDspFx::ConvertIRReverb,
    };
    for (Converter converter : kConverters) {
        if ((this->*converter)(effect)) {
            return;
        }
    }
}

KfTomFx* KfMakeKcfTomDspFx::AddEffect(KfTomFx* effect)
{
    mBusEffects.push_back(effect);
    mConfigEffects.push_back(effect);
    return effect;
}

bool KfMakeKcfTomDspFx::Finish(KfTomFx* fx, const KfOoDspFxBase& effect)
{
    if (fx == nullptr) {
        return false;
    }
    fx->SetBypass(LowByte(effect.GetBypass()));
    AddEffect(fx);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertAsKsrPlugin(KfOoDspFxBase* effect)
{
    if (dynamic_cast<KfOoDspFxCustomPluginKsr*>(effect) == nullptr) {
        return false;
    }
    if (KfTomDspFxCustomPlugin* fx = MakeCustomPluginFx(effect)) {
        fx->SetPluginType(kKsrPluginType);
    }
    return true;
}

KfTomDspFxCustomPlugin* KfMakeKcfTomDspFx::MakeCustomPluginFx(KfOoDspFxBase* effect)
{
    auto* plugin = dynamic_cast<KfOoDspFxCustomPlugin*>(effect);
    if (plugin == nullptr) {
        return nullptr;
    }
    const int sideChain = GetDspBusIndex(plugin->GetSideChainInputBus());
    auto* fx = NewBuildObject<KfTomDspFxCustomPlugin>();
    if (fx == nullptr) {
        return nullptr;
    }
    fx->SetPluginParameters(GetParameterValues(plugin->GetParameters()));
    FxValues config = GetParameterValues(plugin->GetConfigParameters());
    config.push_back(sideChain == -1 ? 0.0f : static_cast<float>(sideChain));
    fx->SetPluginConfigParameters(std::move(config));
    fx->SetEffectType(19);
    switch (plugin->GetDspFxPluginType()) {
    case DspFxPluginType::VST:
        fx->SetPluginType(2);
        break;
    case DspFxPluginType::VST3:
        fx->SetPluginType(3);
        break;
    case DspFxPluginType::QivKFXPlugin:
        fx->SetPluginType(1);
        break;
    default:
        fx->SetPluginType(0);
        break;
    }
    fx->SetDspName(plugin->GetVendorName() + "/" + plugin->GetEffectName());
    fx->SetBypass(LowByte(plugin->GetBypass()));
    if (plugin->GetVendorName() == "QIVTONE" && plugin->GetEffectName() == "IRReverb") {
        KfMakeKcfTomIRReverbItem(*this).Convert(*plugin, *fx);
    }
    AddEffect(fx);
    return fx;
}

bool KfMakeKcfTomDspFx::ConvertCustomPlugin(KfOoDspFxBase* effect)
{
    if (dynamic_cast<KfOoDspFxCustomPlugin*>(effect) == nullptr ||
        dynamic_cast<KfOoDspFxCustomPluginKsr*>(effect) != nullptr) {
        return false;
    }
    MakeCustomPluginFx(effect);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertReverb(KfOoDspFxBase* effect)
{
    const auto* reverb = dynamic_cast<const KfOoDspFxReverb*>(effect);
    if (reverb == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomReverb>();
    if (fx != nullptr) {
        fx->SetConfigMaxPreDelay(reverb->GetConfigMaxPreDelay());
        fx->SetConfigMaxRoomSize(reverb->GetConfigMaxRoomSize());
        fx->SetConfigMode(static_cast<std::uint8_t>(reverb->GetConfigMode()));
        fx->SetReverbTime(reverb->GetReverbTime());
        fx->SetRoomSize(reverb->GetRoomSize());
        fx->SetPreDelay(reverb->GetPreDelay());
        fx->SetCofLow(reverb->GetCofLow());
        fx->SetCofHi(reverb->GetCofHi());
    }
    Finish(fx, *reverb);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertI3DL2Reverb(KfOoDspFxBase* effect)
{
    const auto* reverb = dynamic_cast<const KfOoDspFxI3DL2Reverb*>(effect);
    if (reverb == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomI3DL2Reverb>();
    if (fx != nullptr) {
        fx->SetDspName(WithModuleVersion("QIVTONE/I3DL2Reverb", AsInt(reverb->GetModuleVersion())));
        fx->SetRoom(reverb->GetRoom());
        fx->SetRoomHF(reverb->GetRoomHF());
        fx->SetDecayTime(reverb->GetDecayTime());
        fx->SetDecayHFRatio(reverb->GetDecayHFRatio());
        fx->SetReflections(reverb->GetReflections());
        fx->SetReflectionsDelay(reverb->GetReflectionsDelay());
        fx->SetReverb(reverb->GetReverb());
        fx->SetReverbDelay(reverb->GetReverbDelay());
        fx->SetDiffusion(reverb->GetDiffusion());
        fx->SetDensity(reverb->GetDensity());
        fx->SetHFReference(reverb->GetHFReference());
        fx->SetFrontInput(reverb->GetFrontInput());
        fx->SetRearInput(reverb->GetRearInput());
        fx->SetCenterInput(reverb->GetCenterInput());
        fx->SetFrontOutput(reverb->GetFrontOutput());
        fx->SetRearOutput(reverb->GetRearOutput());
        fx->SetCenterOutput(reverb->GetCenterOutput());
    }
    Finish(fx, *reverb);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertEcho(KfOoDspFxBase* effect)
{
    const auto* echo = dynamic_cast<const KfOoDspFxEcho*>(effect);
    if (echo == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomEcho>();
    if (fx != nullptr) {
        fx->SetConfigMaxDelayTime(echo->GetConfigMaxDelayTime());
        fx->SetDelayTime(echo->GetDelayTime());
        fx->SetFeedbackGain(echo->GetFeedbackGain());
    }
    Finish(fx, *echo);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertBiquad(KfOoDspFxBase* effect)
{
    const auto* biquad = dynamic_cast<const KfOoDspFxBiquad*>(effect);
    if (biquad == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomBiquad>();
    if (fx != nullptr) {
        fx->SetBiquadType(AsInt(biquad->GetBiquadType()));
        fx->SetFrequency(NormalizeFrequency(biquad->GetBiquadFreq()));
        fx->SetQ(biquad->GetBiquadQ());
        fx->SetGain(biquad->GetBiquadGain());
    }
    Finish(fx, *biquad);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertBandpass(KfOoDspFxBase* effect)
{
    const auto* bandpass = dynamic_cast<const KfOoDspFxBandpass*>(effect);
    if (bandpass == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomBandpass>();
    if (fx != nullptr) {
        fx->SetLowFrequency(RoundToFiveDecimals(NormalizeFrequency(bandpass->GetBandPassLowFreq())));
        fx->SetHighFrequency(RoundToFiveDecimals(NormalizeFrequency(bandpass->GetBandPassHiFreq())));
    }
    Finish(fx, *bandpass);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertDelay(KfOoDspFxBase* effect)
{
    const auto* delay = dynamic_cast<const KfOoDspFxDelay*>(effect);
    if (delay == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomDelay>();
    if (fx != nullptr) {
        fx->SetConfigMaxDelayTime(delay->GetConfigMaxDelayTime());
        fx->SetDelayTime(delay->GetDelayTime());
    }
    Finish(fx, *delay);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertPitchShifter(KfOoDspFxBase* effect)
{
    const auto* shifter = dynamic_cast<const KfOoDspFxPitchShifter*>(effect);
    if (shifter == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomPitchShifter>();
    if (fx != nullptr) {
        fx->SetPitchShift(shifter->GetPitchShift());
        fx->SetPitchShiftMode(static_cast<std::uint8_t>(shifter->GetPitchShiftMode()));
        fx->SetFormantShift(shifter->GetFormantShift());
        fx->SetWindowWidth(static_cast<std::uint8_t>(shifter->GetWindowWidth()));
        fx->SetOverlap(static_cast<std::uint8_t>(shifter->GetOverlap()));
    }
    Finish(fx, *shifter);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertEQ(KfOoDspFxBase* effect)
{
    const auto* eq = dynamic_cast<const KfOoDspFxEQ*>(effect);
    if (eq == nullptr) {
        return false;
    }
    KfTomEQ* fx = NewTomEQ(*this);
    if (fx != nullptr) {
        fx->SetDspName("QIVTONE/3BandsEQ");
        fx->SetEffectType(8);
        struct Band {
            KfOoDspFxEQ::EqType type;
            float frequency, q, gain;
        };
        const Band bands[] = {{eq->GetEqType1(), eq->GetFrequency1(), eq->GetQ1(), eq->GetGain1()},
                              {eq->GetEqType2(), eq->GetFrequency2(), eq->GetQ2(), eq->GetGain2()},
                              {eq->GetEqType3(), eq->GetFrequency3(), eq->GetQ3(), eq->GetGain3()}};
        KfTomEqBand::List list;
        for (const Band& source : bands) {
            KfTomEqBand* band = NewTomEqBand(*this);
            band->SetFilterType(EqFilterType(AsInt(source.type)));
            band->SetFrequency(source.frequency);
            band->SetQ(source.q);
            band->SetGain(source.gain);
            list.push_back(band);
        }
        fx->SetBands(std::move(list));
    }
    Finish(fx, *eq);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertComp(KfOoDspFxBase* effect)
{
    const auto* comp = dynamic_cast<const KfOoDspFxComp*>(effect);
    if (comp == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return ConvertAsKsrPlugin(effect);
    }
    auto* fx = NewBuildObject<KfTomComp>();
    if (fx != nullptr) {
        fx->SetEffectType(5);
        fx->SetThreshold(comp->GetThreshold());
        fx->SetRatio(comp->GetRatio());
        fx->SetAttackTime(comp->GetAttackTime());
        fx->SetReleaseTime(comp->GetReleaseTime());
        fx->SetGain(comp->GetGain());
        fx->SetSurroundLink(comp->GetSurroundLink());
        fx->SetSideChainIndex(SideChainIndex(*comp));
        fx->SetEqType(AsInt(comp->GetEqType()));
        fx->SetFrequency(comp->GetFrequency());
        fx->SetQ(comp->GetQ());
    }
    Finish(fx, *comp);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertChorus(KfOoDspFxBase* effect)
{
    const auto* chorus = dynamic_cast<const KfOoDspFxChorus*>(effect);
    if (chorus == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomChorus>();
    if (fx != nullptr) {
        fx->SetEffectType(9);
        fx->SetConfigMaxDelayTime(chorus->GetConfigMaxDelayTime());
        fx->SetDelayTime(chorus->GetDelayTime());
        fx->SetRate(chorus->GetRate());
        fx->SetChorusDepth(chorus->GetChorusDepth());
        fx->SetFeedback(chorus->GetFeedback());
        fx->SetDryMix(chorus->GetDryMix());
        fx->SetWetMix1(chorus->GetWetMix1());
        fx->SetWetMix2(chorus->GetWetMix2());
        fx->SetWetMix3(chorus->GetWetMix3());
    }
    Finish(fx, *chorus);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertFlanger(KfOoDspFxBase* effect)
{
    const auto* flanger = dynamic_cast<const KfOoDspFxFlanger*>(effect);
    if (flanger == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomFlanger>();
    if (fx != nullptr) {
        fx->SetEffectType(10);
        fx->SetDelayTime(flanger->GetDelayTime());
        fx->SetRate(flanger->GetRate());
        fx->SetFlangerDepth(flanger->GetFlangerDepth());
        fx->SetFeedback(flanger->GetFeedback());
        fx->SetDryMix(flanger->GetDryMix());
        fx->SetWetMix(flanger->GetWetMix());
    }
    Finish(fx, *flanger);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertDistortion(KfOoDspFxBase* effect)
{
    const auto* distortion = dynamic_cast<const KfOoDspFxDistortion*>(effect);
    if (distortion == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomDistortion>();
    if (fx != nullptr) {
        fx->SetEffectType(11);
        fx->SetDrive(distortion->GetDrive());
        fx->SetDryMix(distortion->GetDryMix());
        fx->SetWetMix(distortion->GetWetMix());
        fx->SetGain(distortion->GetGain());
    }
    Finish(fx, *distortion);
    return true;
}

bool KfMakeKcfTomDspFx::AddBusBufferPool(KfOoDspFxBase* effect)
{
    KfTomBusBufferPool* fx = NewTomBusBufferPool(*this);
    if (fx != nullptr) {
        fx->SetEffectType(20);
        fx->SetBusIndex(ParentBusIndex(*effect));
    }
    Finish(fx, *effect);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertAmplitudeAnalyzer(KfOoDspFxBase* effect)
{
    const auto* analyzer = dynamic_cast<const KfOoDspFxAmplitudeAnalyzer*>(effect);
    if (analyzer == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return AddBusBufferPool(effect);
    }
    auto* fx = NewBuildObject<KfTomAmplitudeAnalyzer>();
    if (fx != nullptr) {
        fx->SetEffectType(12);
        fx->SetDetectionMode(AsInt(analyzer->GetConfigDetectionMode()));
    }
    Finish(fx, *analyzer);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertSurrounder(KfOoDspFxBase* effect)
{
    const auto* surrounder = dynamic_cast<const KfOoDspFxSurrounder*>(effect);
    if (surrounder == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return ConvertAsKsrPlugin(effect);
    }
    auto* fx = NewBuildObject<KfTomSurrounder>();
    if (fx != nullptr) {
        fx->SetConfigMaxDelayTime(surrounder->GetConfigMaxDelayTime());
        fx->ClampSecondParameter(surrounder->GetDelayTime());
        fx->SetSurroundGain(surrounder->GetSurroundGain());
        fx->SetFrontGain(surrounder->GetFrontGain());
        fx->SetMode(AsInt(surrounder->GetMode()));
        fx->SetBandList1(ToBandList(surrounder->GetFrontBand1()));
        fx->SetBandList2(ToBandList(surrounder->GetFrontBand2()));
        fx->SetBandList3(ToBandList(surrounder->GetFrontBand3()));
        fx->SetBandList4(ToBandList(surrounder->GetSurroundBand1()));
        fx->SetBandList5(ToBandList(surrounder->GetSurroundBand2()));
        fx->SetBandList6(ToBandList(surrounder->GetSurroundBand3()));
    }
    Finish(fx, *surrounder);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertMultiTapDelay(KfOoDspFxBase* effect)
{
    const auto* delay = dynamic_cast<const KfOoDspFxMultiTapDelay*>(effect);
    if (delay == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomMultiTapDelay>();
    if (fx != nullptr) {
        const int version = AsInt(delay->GetModuleVersion());
        fx->SetModuleVersion(version);
        fx->SetDspName(WithModuleVersion("QIVTONE/MultiTapDelay", version));
        fx->SetConfigMaxDelayTime(delay->GetConfigMaxDelayTime());
        fx->SetTaps({{{delay->GetTap1DelayTime(), delay->GetTap1Level(), delay->GetTap1PanAngle(),
                       delay->GetTap1PanElevationAngle(), delay->GetTap1FeedbackGain()},
                      {delay->GetTap2DelayTime(), delay->GetTap2Level(), delay->GetTap2PanAngle(),
                       delay->GetTap2PanElevationAngle(), delay->GetTap2FeedbackGain()},
                      {delay->GetTap3DelayTime(), delay->GetTap3Level(), delay->GetTap3PanAngle(),
                       delay->GetTap3PanElevationAngle(), delay->GetTap3FeedbackGain()},
                      {delay->GetTap4DelayTime(), delay->GetTap4Level(), delay->GetTap4PanAngle(),
                       delay->GetTap4PanElevationAngle(), delay->GetTap4FeedbackGain()}}});
    }
    Finish(fx, *delay);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertLimiter(KfOoDspFxBase* effect)
{
    const auto* limiter = dynamic_cast<const KfOoDspFxLimiter*>(effect);
    if (limiter == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview() && dynamic_cast<KfOoDspFxCustomPluginKsr*>(effect) != nullptr) {
        return ConvertAsKsrPlugin(effect);
    }
    auto* fx = NewBuildObject<KfTomLimiter>();
    if (fx != nullptr) {
        fx->SetLimiterType(AsInt(limiter->GetLimiterType()));
        fx->SetThreshold(limiter->GetThreshold());
        fx->SetAttackTime(limiter->GetAttackTime());
        fx->SetReleaseTime(limiter->GetReleaseTime());
        fx->SetGain(limiter->GetGain());
        fx->SetSurroundLink(limiter->GetSurroundLink());
        fx->SetSideChainIndex(SideChainIndex(*limiter));
    }
    Finish(fx, *limiter);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertMatrix(KfOoDspFxBase* effect)
{
    const auto* matrix = dynamic_cast<const KfOoDspFxMatrix*>(effect);
    if (matrix == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return ConvertAsKsrPlugin(effect);
    }
    auto* fx = NewBuildObject<KfTomMatrix>();
    if (fx != nullptr) {
        // Row by row: input channel first, then output channel.
        const FloatFieldValues levels = matrix->MakeParameterList();
        KfTomMatrix::Gains gains{};
        for (std::size_t i = 0; i < gains.size() && i < levels.size(); ++i) {
            gains[i] = levels[i].value;
        }
        fx->SetGains(gains);
    }
    Finish(fx, *matrix);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertMatrix16(KfOoDspFxBase* effect)
{
    const auto* matrix = dynamic_cast<const KfOoDspFxMatrix16*>(effect);
    if (matrix == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return ConvertAsKsrPlugin(effect);
    }
    auto* fx = NewBuildObject<KfTomMatrix16>();
    if (fx != nullptr) {
        FxValues routing;
        for (const FloatFieldValues* row : matrix->GetRoutingRows()) {
            for (const auto& entry : *row) {
                routing.push_back(entry.value);
            }
        }
        fx->SetRouting(std::move(routing));
    }
    Finish(fx, *matrix);
    return true;
}

bool KfMakeKcfTomDspFx::Convert32BandEQ(KfOoDspFxBase* effect)
{
    auto* eq = dynamic_cast<KfOoDspFx32BandEQ*>(effect);
    if (eq == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return ConvertAsKsrPlugin(effect);
    }
    KfTomEQ* fx = NewTomEQ(*this);
    if (fx != nullptr) {
        fx->SetDspName("QIVTONE/32BandsEQ");
        fx->SetEffectType(18);
        KfTomEqBand::List bands;
        for (KfOoDspFx32BandEQFilter* filter : Find32BandEqFilters(eq, false)) {
            if (!filter->GetUseFilter()) {
                continue;
            }
            KfTomEqBand* band = NewTomEqBand(*this);
            band->SetFilterType(EqFilterType(AsInt(filter->GetFilterType())));
            band->SetFrequency(static_cast<float>(filter->GetFrequency()));
            band->SetQ(filter->GetQ());
            band->SetGain(filter->GetGain());
            bands.push_back(band);
        }
        const auto padded = static_cast<std::size_t>(GetMax32BandEqFilterCount(eq));
        while (bands.size() < padded) {
            bands.push_back(NewTomEqBand(*this));
        }
        fx->SetBands(std::move(bands));
    }
    Finish(fx, *eq);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertBitCrusher(KfOoDspFxBase* effect)
{
    const auto* crusher = dynamic_cast<const KfOoDspFxBitCrusher*>(effect);
    if (crusher == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomBitCrusher>();
    if (fx != nullptr) {
        fx->SetDrive(crusher->GetDrive());
        fx->SetBits(crusher->GetBits());
        fx->SetDownSampling(crusher->GetDownSampling());
        fx->SetDryMix(crusher->GetDryMix());
        fx->SetWetMix(crusher->GetWetMix());
        fx->SetGain(crusher->GetGain());
    }
    Finish(fx, *crusher);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertPhaser(KfOoDspFxBase* effect)
{
    const auto* phaser = dynamic_cast<const KfOoDspFxPhaser*>(effect);
    if (phaser == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomPhaser>();
    if (fx != nullptr) {
        fx->SetStages(static_cast<float>(AsInt(phaser->GetStages())));
        fx->SetLfoDepth(phaser->GetLfoDepth());
        fx->SetRate(phaser->GetRate());
        fx->SetFeedback(phaser->GetFeedback());
        fx->SetDryMix(phaser->GetDryMix());
        fx->SetWetMix(phaser->GetWetMix());
    }
    Finish(fx, *phaser);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertHeadphoneVirtualSurround(KfOoDspFxBase* effect)
{
    const auto* surround = dynamic_cast<const KfOoDspFxHeadphoneVirtualSurround*>(effect);
    if (surround == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomHeadphoneVirtualSurround>();
    if (fx != nullptr) {
        fx->SetGain(surround->GetGain());
        fx->SetBalance(surround->GetBalance());
        fx->SetCenterBypass(LowByte(surround->GetCenterBypass()));
        fx->SetOutputLFE(LowByte(surround->GetOutputLFE()));
    }
    Finish(fx, *surround);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertBusBufferPool(KfOoDspFxBase* effect)
{
    if (dynamic_cast<const KfOoDspFxBusBufferPool*>(effect) == nullptr) {
        return false;
    }
    return AddBusBufferPool(effect);
}

bool KfMakeKcfTomDspFx::ConvertMidSide(KfOoDspFxBase* effect)
{
    const auto* midSide = dynamic_cast<const KfOoDspFxMidSide*>(effect);
    if (midSide == nullptr) {
        return false;
    }
    auto* fx = NewBuildObject<KfTomMidSide>();
    if (fx != nullptr) {
        fx->SetMiddleGain(midSide->GetMiddleGain());
        fx->SetSideGain(midSide->GetSideGain());
        fx->SetOutputGain(midSide->GetOutputGain());
    }
    Finish(fx, *midSide);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertChannelSplitEQ(KfOoDspFxBase* effect)
{
    auto* eq = dynamic_cast<KfOoDspFxChannelSplitEQ*>(effect);
    if (eq == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return ConvertAsKsrPlugin(effect);
    }
    auto* fx = NewBuildObject<KfTomChannelSplitEQ>();
    if (fx != nullptr) {
        fx->SetDspName("QIVTONE/ChannelSplitEQ");
        fx->SetEffectType(22);
        KfTomChannelSplitEqBand::List bands;
        for (Selka2Object* child = eq->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            const auto* filter = dynamic_cast<const KfOoDspFxChannelSplitEQFilter*>(child);
            if (filter == nullptr || !filter->GetUseFilter()) {
                continue;
            }
            auto* band = NewBuildObject<KfTomChannelSplitEqBand>();
            band->SetUseFilter(1);
            band->SetFilterType(EqFilterType(AsInt(filter->GetFilterType())));
            band->SetFrequency(static_cast<float>(filter->GetFrequency()));
            band->SetQ(filter->GetQ());
            band->SetGain(filter->GetGain());
            band->SetApplyL(filter->GetApplyL() ? 1 : 0);
            band->SetApplyR(filter->GetApplyR() ? 1 : 0);
            band->SetApplyC(filter->GetApplyC() ? 1 : 0);
            band->SetApplyLFE(filter->GetApplyLFE() ? 1 : 0);
            band->SetApplyLs(filter->GetApplyLs() ? 1 : 0);
            band->SetApplyRs(filter->GetApplyRs() ? 1 : 0);
            band->SetApplyEx1(filter->GetApplyEx1() ? 1 : 0);
            band->SetApplyEx2(filter->GetApplyEx2() ? 1 : 0);
            bands.push_back(band);
        }
        fx->SetBands(std::move(bands));
    }
    Finish(fx, *eq);
    return true;
}

bool KfMakeKcfTomDspFx::ConvertIRReverb(KfOoDspFxBase* effect)
{
    if (dynamic_cast<const KfOoDspFxIRReverb*>(effect) == nullptr) {
        return false;
    }
    if (IsBuiltInRuntimePreview()) {
        return ConvertAsKsrPlugin(effect);
    }
    MakeCustomPluginFx(effect);
    return true;
}

int KfMakeKcfTomDspFx::GetMax32BandEqFilterCount(const KfOoDspFxBase* effect)
{
    const auto* bus = NearestAncestor<KfOoDspBus>(effect);
    auto* setting = NearestAncestor<KfOoDspSetting>(bus);
    if (bus == nullptr || setting == nullptr) {
        return 0;
    }
    std::vector<KfOoDspBus*> buses;
    CollectBelow(setting, buses);
    int largest = 0;
    for (KfOoDspBus* counterpart : buses) {
        if (counterpart->GetName() != bus->GetName()) {
            continue;
        }
        std::vector<KfOoDspFx32BandEQ*> eqs;
        CollectBelow(counterpart, eqs);
        for (const KfOoDspFx32BandEQ* eq : eqs) {
            if (eq->GetVendorName() != "QIVTONE" || eq->GetEffectName() != "32BandsEqualizer") {
                continue;
            }
            const int count = CountUsedFilters(*eq);
            if (count > largest) {
                largest = count;
                break;
            }
        }
    }
    return largest;
}

int GetDspBusIndex(const KfOoDspBus* bus) { return bus != nullptr ? bus->GetIndexAmongSiblings() : -1; }

FxValues GetParameterValues(const FloatFieldValues& parameters)
{
    FxValues values;
    values.reserve(parameters.size());
    for (const auto& entry : parameters) {
        values.push_back(entry.value);
    }
    return values;
}

float RoundToFiveDecimals(float value)
{
    const double scaled = std::round(static_cast<double>(value) * 100000.0);
    // The inputs are normalized positions; a negative or non-finite one has
    // no place on the scale and counts as 0.
    if (!(scaled >= 0.0)) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(static_cast<std::uint64_t>(scaled)) / 100000.0);
}

float NormalizeFrequency(float hertz)
{
    if (hertz >= 24000.0f) {
        return 1.0f;
    }
    if (!(hertz > 24.0f)) {
        return 0.0f;
    }
    const double position =
        (std::log(static_cast<double>(hertz)) / std::log(24.0) - 1.0) / (std::log(24000.0) / std::log(24.0) - 1.0);
    if (position <= 1.0 / 65536.0) {
        return 0.0f;
    }
    if (position >= 0.9999847412109375) {
        return 1.0f;
    }
    return static_cast<float>(position);
}

std::vector<KfOoDspFx32BandEQFilter*> Find32BandEqFilters(Selka2Object* object, bool recursive)
{
    std::vector<KfOoDspFx32BandEQFilter*> filters;
    if (object == nullptr) {
        return filters;
    }
    if (recursive) {
        CollectBelow(object, filters);
        return filters;
    }
    for (Selka2Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* filter = dynamic_cast<KfOoDspFx32BandEQFilter*>(child)) {
            filters.push_back(filter);
        }
    }
    return filters;
}

KfTomBusBufferPool* NewTomBusBufferPool(const ConfigItem::KfMakeBinaryItemBase& item)
{
    return item.NewBuildObject<KfTomBusBufferPool>();
}

KfTomEQ* NewTomEQ(const ConfigItem::KfMakeBinaryItemBase& item) { return item.NewBuildObject<KfTomEQ>(); }

KfTomEqBand* NewTomEqBand(const ConfigItem::KfMakeBinaryItemBase& item) { return item.NewBuildObject<KfTomEqBand>(); }

KfTomPoints* NewTomPoints(const ConfigItem::KfMakeBinaryItemBase& item) { return item.NewBuildObject<KfTomPoints>(); }

KfTomCue* NewTomCue(const ConfigItem::KfMakeBinaryItemBase& item) { return item.NewBuildObject<KfTomCue>(); }

KfTomCueName* NewTomCueName(const ConfigItem::KfMakeBinaryItemBase& item)
{
    return item.NewBuildObject<KfTomCueName>();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
