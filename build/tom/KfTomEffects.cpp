#include "build/tom/KfTomEffects.h"

#include <algorithm>
#include <initializer_list>

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

using FxUnits::CentsToRatio;
using FxUnits::DbToLinear;
using FxUnits::NormalizedToHz;

namespace {

FxValues& Rebuild(FxValues& list, std::initializer_list<float> values)
{
    list.clear();
    list.assign(values);
    return list;
}

float AsFloat(std::int64_t value) { return static_cast<float>(value); }

// The value of a surrounder band entry; a band shorter than the runtime
// expects reads as 0 rather than past its end.
float BandValue(const KfTomSurrounder::BandList& band, std::size_t position)
{
    return position < band.size() ? band[position].second : 0.0f;
}

} // namespace

KfTomAmplitudeAnalyzer::KfTomAmplitudeAnalyzer() { Identify("QIVTONE/AmplitudeAnalyzer", 12); }

FxValues& KfTomAmplitudeAnalyzer::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {AsFloat(GetDetectionMode())});
}

KfTomBandpass::KfTomBandpass() { Identify("QIVTONE/Bandpass", 4); }

FxValues& KfTomBandpass::GetParameters()
{
    return Rebuild(mParameters, {NormalizedToHz(GetLowFrequency()), NormalizedToHz(GetHighFrequency())});
}

KfTomBiquad::KfTomBiquad() { Identify("QIVTONE/Biquad", 3); }

FxValues& KfTomBiquad::GetParameters()
{
    return Rebuild(mParameters, {AsFloat(GetBiquadType()), NormalizedToHz(GetFrequency()), GetQ(), GetGain()});
}

KfTomChorus::KfTomChorus() { Identify("QIVTONE/Chorus", 0); }

FxValues& KfTomChorus::GetConfigParameters() { return Rebuild(mConfigParameters, {GetConfigMaxDelayTime()}); }

FxValues& KfTomChorus::GetParameters()
{
    return Rebuild(mParameters, {GetDelayTime(), GetChorusDepth(), GetRate(), GetFeedback(), GetDryMix(),
                                 GetWetMix1(), GetWetMix2(), GetWetMix3()});
}

KfTomComp::KfTomComp() { Identify("QIVTONE/Compressor", 5); }

FxValues& KfTomComp::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {GetConfigValue(), AsFloat(GetSideChainIndex())});
}

FxValues& KfTomComp::GetParameters()
{
    return Rebuild(mParameters, {DbToLinear(GetThreshold()), GetRatio(), GetAttackTime(), GetReleaseTime(),
                                 DbToLinear(GetGain()), GetSurroundLink(), AsFloat(GetEqType()), GetFrequency(),
                                 GetQ()});
}

KfTomDelay::KfTomDelay() { Identify("QIVTONE/Delay", 6); }

FxValues& KfTomDelay::GetConfigParameters() { return Rebuild(mConfigParameters, {GetConfigMaxDelayTime()}); }

FxValues& KfTomDelay::GetParameters() { return Rebuild(mParameters, {GetDelayTime()}); }

KfTomDistortion::KfTomDistortion() { Identify("QIVTONE/Distortion", 11); }

FxValues& KfTomDistortion::GetParameters()
{
    return Rebuild(mParameters, {GetDrive(), GetDryMix(), GetWetMix(), DbToLinear(GetGain())});
}

KfTomEcho::KfTomEcho() { Identify("QIVTONE/Echo", 2); }

FxValues& KfTomEcho::GetConfigParameters() { return Rebuild(mConfigParameters, {GetConfigMaxDelayTime()}); }

FxValues& KfTomEcho::GetParameters() { return Rebuild(mParameters, {GetDelayTime(), GetFeedbackGain()}); }

KfTomEQ::KfTomEQ() { Identify("QIVTONE/3BandsEQ", 18); }

FxValues& KfTomEQ::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {static_cast<float>(GetBands().size())});
}

FxValues& KfTomEQ::GetParameters()
{
    mParameters.clear();
    mParameters.reserve(GetBands().size() * 4);
    for (const KfTomEqBand* band : GetBands()) {
        mParameters.insert(mParameters.end(), {AsFloat(band->GetFilterType()), band->GetFrequency(), band->GetQ(),
                                               DbToLinear(band->GetGain())});
    }
    return mParameters;
}

KfTomFlanger::KfTomFlanger() { Identify("QIVTONE/Flanger", 10); }

FxValues& KfTomFlanger::GetConfigParameters() { return Rebuild(mConfigParameters, {GetConfigValue()}); }

FxValues& KfTomFlanger::GetParameters()
{
    return Rebuild(mParameters,
                   {GetDelayTime(), GetFlangerDepth(), GetRate(), GetFeedback(), GetDryMix(), GetWetMix()});
}

KfTomI3DL2Reverb::KfTomI3DL2Reverb() { Identify("QIVTONE/I3DL2Reverb", 14); }

FxValues& KfTomI3DL2Reverb::GetParameters()
{
    return Rebuild(mParameters, {GetRoom(), GetRoomHF(), GetDecayTime(), GetDecayHFRatio(), GetReflections(),
                                 GetReflectionsDelay(), GetReverb(), GetReverbDelay(), GetDiffusion(), GetDensity(),
                                 GetHFReference(), GetFrontInput(), GetRearInput(), GetCenterInput(),
                                 GetFrontOutput(), GetRearOutput(), GetCenterOutput()});
}

KfTomLimiter::KfTomLimiter() { Identify("QIVTONE/Limiter", 16); }

FxValues& KfTomLimiter::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {GetConfigValue(), AsFloat(GetSideChainIndex())});
}

FxValues& KfTomLimiter::GetParameters()
{
    return Rebuild(mParameters, {DbToLinear(GetThreshold()), GetAttackTime(), GetReleaseTime(),
                                 DbToLinear(GetGain()), GetSurroundLink(), AsFloat(GetLimiterType())});
}

KfTomMatrix::KfTomMatrix() { Identify("QIVTONE/Matrix", 17); }

KfTomMatrix::Gains KfTomMatrix::IdentityGains()
{
    Gains gains{};
    for (int channel = 0; channel < kChannels; ++channel) {
        gains[channel * kChannels + channel] = 1.0f;
    }
    return gains;
}

FxValues& KfTomMatrix::GetParameters()
{
    mParameters.assign(GetGains().begin(), GetGains().end());
    return mParameters;
}

KfTomMatrix16::KfTomMatrix16() { Identify("QIVTONE/Matrix16", 23); }

FxValues& KfTomMatrix16::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {GetNumInputChannels(), GetNumOutputChannels()});
}

FxValues& KfTomMatrix16::GetParameters()
{
    mParameters = GetRouting();
    return mParameters;
}

KfTomMultiTapDelay::KfTomMultiTapDelay() { Identify("QIVTONE/MultiTapDelay", 15); }

KfTomMultiTapDelay::Taps KfTomMultiTapDelay::DefaultTaps()
{
    return {{{20.0f, 1.0f, -30.0f, 0.0f, 0.0f},
             {40.0f, 1.0f, 30.0f, 0.0f, 0.0f},
             {60.0f, 1.0f, -120.0f, 0.0f, 0.0f},
             {80.0f, 1.0f, 120.0f, 0.0f, 0.0f}}};
}

FxValues& KfTomMultiTapDelay::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {GetConfigMaxDelayTime()});
}

FxValues& KfTomMultiTapDelay::GetParameters()
{
    const bool withElevation = GetModuleVersion() >= 2;
    mParameters.clear();
    mParameters.reserve(withElevation ? 20 : 16);
    for (const Tap& tap : GetTaps()) {
        mParameters.insert(mParameters.end(), {tap.DelayTime, tap.Level, tap.PanAngle, tap.FeedbackGain});
    }
    if (withElevation) {
        for (const Tap& tap : GetTaps()) {
            mParameters.push_back(tap.PanElevationAngle);
        }
    }
    return mParameters;
}

KfTomPitchShifter::KfTomPitchShifter() { Identify("QIVTONE/PitchShifter", 7); }

FxValues& KfTomPitchShifter::GetConfigParameters()
{
    // An index beyond the sizes the runtime knows takes the largest size
    // rather than a value from outside the table.
    static constexpr float kWindowSizes[] = {128.0f, 256.0f, 512.0f, 1024.0f, 2048.0f};
    static constexpr float kOverlaps[] = {1.0f, 2.0f, 4.0f, 8.0f};
    const std::size_t window = std::min<std::size_t>(GetWindowWidth(), std::size(kWindowSizes) - 1);
    const std::size_t overlap = std::min<std::size_t>(GetOverlap(), std::size(kOverlaps) - 1);
    return Rebuild(mConfigParameters, {AsFloat(GetPitchShiftMode()), kWindowSizes[window], kOverlaps[overlap]});
}

FxValues& KfTomPitchShifter::GetParameters()
{
    return Rebuild(mParameters, {CentsToRatio(GetPitchShift()), CentsToRatio(GetFormantShift())});
}

KfTomReverb::KfTomReverb() { Identify("QIVTONE/Reverb", 1); }

FxValues& KfTomReverb::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {GetConfigMaxPreDelay(), GetConfigMaxRoomSize(), AsFloat(GetConfigMode())});
}

FxValues& KfTomReverb::GetParameters()
{
    return Rebuild(mParameters, {GetReverbTime(), GetRoomSize(), GetPreDelay(), GetCofLow(), GetCofHi()});
}

KfTomSurrounder::KfTomSurrounder() { Identify("QIVTONE/SurrounderWithEqualizer", 13); }

float KfTomSurrounder::ClampSecondParameter(float delayTime)
{
    SetDelayTime(std::min(delayTime, GetConfigMaxDelayTime()));
    return GetConfigMaxDelayTime();
}

FxValues& KfTomSurrounder::GetConfigParameters() { return Rebuild(mConfigParameters, {GetConfigMaxDelayTime()}); }

FxValues& KfTomSurrounder::GetParameters()
{
    Rebuild(mParameters, {AsFloat(GetMode()), GetDelayTime(), DbToLinear(GetSurroundGain()), DbToLinear(GetFrontGain())});
    for (const BandList* band : {&GetFrontBand1(), &GetFrontBand2(), &GetFrontBand3(), &GetSurroundBand1(),
                                 &GetSurroundBand2(), &GetSurroundBand3()}) {
        mParameters.insert(mParameters.end(), {BandValue(*band, 1), BandValue(*band, 2), BandValue(*band, 3),
                                               DbToLinear(BandValue(*band, 4))});
    }
    return mParameters;
}

KfTomBitCrusher::KfTomBitCrusher() : KfTomFx("QIVTONE/BitCrusher") {}

FxValues& KfTomBitCrusher::GetParameters()
{
    return Rebuild(mParameters, {GetDrive(), AsFloat(GetBits()), GetDownSampling(), GetDryMix(), GetWetMix(), GetGain()});
}

KfTomPhaser::KfTomPhaser() : KfTomFx("QIVTONE/Phaser") {}

FxValues& KfTomPhaser::GetParameters()
{
    return Rebuild(mParameters, {GetStages(), GetLfoDepth(), GetRate(), GetFeedback(), GetDryMix(), GetWetMix()});
}

KfTomHeadphoneVirtualSurround::KfTomHeadphoneVirtualSurround() : KfTomFx("QIVTONE/HeadphoneVirtualSurround") {}

FxValues& KfTomHeadphoneVirtualSurround::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {AsFloat(GetCenterBypass()), AsFloat(GetOutputLFE())});
}

FxValues& KfTomHeadphoneVirtualSurround::GetParameters() { return Rebuild(mParameters, {GetGain(), GetBalance()}); }

KfTomBusBufferPool::KfTomBusBufferPool() { Identify("QIVTONE/BusBufferPool", 12); }

FxValues& KfTomBusBufferPool::GetConfigParameters() { return Rebuild(mParameters, {AsFloat(GetBusIndex())}); }

KfTomMidSide::KfTomMidSide() { Identify("QIVTONE/MidSide", 19); }

FxValues& KfTomMidSide::GetParameters()
{
    return Rebuild(mParameters, {GetMiddleGain(), GetSideGain(), GetOutputGain()});
}

KfTomChannelSplitEQ::KfTomChannelSplitEQ() { Identify("QIVTONE/ChannelSplitEqualizer", 18); }

FxValues& KfTomChannelSplitEQ::GetConfigParameters()
{
    return Rebuild(mConfigParameters, {static_cast<float>(GetBands().size())});
}

FxValues& KfTomChannelSplitEQ::GetParameters()
{
    mParameters.clear();
    mParameters.reserve(GetBands().size() * 13);
    for (const KfTomChannelSplitEqBand* band : GetBands()) {
        mParameters.insert(mParameters.end(),
                           {AsFloat(band->GetUseFilter()), AsFloat(band->GetFilterType()), band->GetFrequency(),
                            band->GetQ(), DbToLinear(band->GetGain()), AsFloat(band->GetApplyL()),
                            AsFloat(band->GetApplyR()), AsFloat(band->GetApplyC()), AsFloat(band->GetApplyLFE()),
                            AsFloat(band->GetApplyLs()), AsFloat(band->GetApplyRs()), AsFloat(band->GetApplyEx1()),
                            AsFloat(band->GetApplyEx2())});
    }
    return mParameters;
}

FxValues& KfTomDspFxCustomPlugin::GetConfigParameters()
{
    mConfigParameters = GetPluginConfigParameters();
    return mConfigParameters;
}

FxValues& KfTomDspFxCustomPlugin::GetParameters()
{
    mParameters = GetPluginParameters();
    return mParameters;
}

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
