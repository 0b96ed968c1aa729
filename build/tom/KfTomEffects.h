#pragma once

#include <array>
#include <utility>

#include "build/tom/KfTomFx.h"

// The effect build objects, one class per runtime effect. Members without a
// stated unit are the project's values; the lists convert where the runtime
// wants linear gains, Hz or pitch ratios.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

class KfTomAmplitudeAnalyzer : public KfTomFx {
public:
    KfTomAmplitudeAnalyzer();
    FxValues& GetConfigParameters() override;

    QIV_TOM_FIELD(std::int32_t, DetectionMode, 0)
};

// Frequencies are normalised (0 to 1 on a logarithmic scale).
class KfTomBandpass : public KfTomFx {
public:
    KfTomBandpass();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, HighFrequency, 24000.0f)
    QIV_TOM_FIELD(float, LowFrequency, 0.0f)
};

class KfTomBiquad : public KfTomFx {
public:
    KfTomBiquad();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(std::int32_t, BiquadType, 0)
    QIV_TOM_FIELD(float, Frequency, 1.0f)
    QIV_TOM_FIELD(float, Q, 0.0f)
    QIV_TOM_FIELD(float, Gain, 0.0f)
};

class KfTomChorus : public KfTomFx {
public:
    KfTomChorus();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, ConfigMaxDelayTime, 0.0f)
    QIV_TOM_FIELD(float, DelayTime, 0.0f)
    QIV_TOM_FIELD(float, Rate, 0.0f)
    QIV_TOM_FIELD(float, ChorusDepth, 0.0f)
    QIV_TOM_FIELD(float, Feedback, 0.0f)
    QIV_TOM_FIELD(float, DryMix, 0.0f)
    QIV_TOM_FIELD(float, WetMix1, 0.0f)
    QIV_TOM_FIELD(float, WetMix2, 0.7f)
    QIV_TOM_FIELD(float, WetMix3, 0.7f)
};

// Threshold and gain in dB.
class KfTomComp : public KfTomFx {
public:
    KfTomComp();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, ConfigValue, 0.0f)
    QIV_TOM_FIELD(float, Threshold, 0.0f)
    QIV_TOM_FIELD(float, Ratio, 0.0f)
    QIV_TOM_FIELD(float, AttackTime, 0.0f)
    QIV_TOM_FIELD(float, ReleaseTime, 0.0f)
    QIV_TOM_FIELD(float, Gain, 0.0f)
    QIV_TOM_FIELD(float, SurroundLink, 0.0f)
    QIV_TOM_FIELD(std::int32_t, SideChainIndex, 0)
    QIV_TOM_FIELD(std::int32_t, EqType, 0)
    QIV_TOM_FIELD(float, Frequency, 0.0f)
    QIV_TOM_FIELD(float, Q, 0.0f)
};

class KfTomDelay : public KfTomFx {
public:
    KfTomDelay();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, ConfigMaxDelayTime, 10000.0f)
    QIV_TOM_FIELD(float, DelayTime, 50.0f)
};

class KfTomDistortion : public KfTomFx {
public:
    KfTomDistortion();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, Drive, 0.0f)
    QIV_TOM_FIELD(float, DryMix, 0.0f)
    QIV_TOM_FIELD(float, WetMix, 0.0f)
    QIV_TOM_FIELD(float, Gain, 0.0f)
};

class KfTomEcho : public KfTomFx {
public:
    KfTomEcho();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, ConfigMaxDelayTime, 1000.0f)
    QIV_TOM_FIELD(float, DelayTime, 50.0f)
    QIV_TOM_FIELD(float, FeedbackGain, 0.3f)
};

// One band of an equalizer; gain in dB.
class KfTomEqBand : public KfTomBase {
public:
    using List = std::vector<KfTomEqBand*>;

    QIV_TOM_FIELD(std::int32_t, FilterType, 0)
    QIV_TOM_FIELD(float, Frequency, 0.0f)
    QIV_TOM_FIELD(float, Q, 0.7f)
    QIV_TOM_FIELD(float, Gain, 0.0f)
};

// The 3-band equalizer; the 32-band one uses it under its own name.
class KfTomEQ : public KfTomFx {
public:
    KfTomEQ();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(KfTomEqBand::List, Bands, {})
};

class KfTomFlanger : public KfTomFx {
public:
    KfTomFlanger();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, ConfigValue, 0.0f)
    QIV_TOM_FIELD(float, DelayTime, 0.0f)
    QIV_TOM_FIELD(float, Rate, 0.0f)
    QIV_TOM_FIELD(float, FlangerDepth, 0.0f)
    QIV_TOM_FIELD(float, Feedback, 0.0f)
    QIV_TOM_FIELD(float, DryMix, 0.0f)
    QIV_TOM_FIELD(float, WetMix, 0.0f)
};

class KfTomI3DL2Reverb : public KfTomFx {
public:
    KfTomI3DL2Reverb();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, Room, 0.0f)
    QIV_TOM_FIELD(float, RoomHF, 0.0f)
    QIV_TOM_FIELD(float, DecayTime, 0.0f)
    QIV_TOM_FIELD(float, DecayHFRatio, 0.0f)
    QIV_TOM_FIELD(float, Reflections, 0.0f)
    QIV_TOM_FIELD(float, ReflectionsDelay, 0.0f)
    QIV_TOM_FIELD(float, Reverb, 0.0f)
    QIV_TOM_FIELD(float, ReverbDelay, 0.0f)
    QIV_TOM_FIELD(float, Diffusion, 0.0f)
    QIV_TOM_FIELD(float, Density, 0.0f)
    QIV_TOM_FIELD(float, HFReference, 0.0f)
    QIV_TOM_FIELD(float, FrontInput, 0.0f)
    QIV_TOM_FIELD(float, RearInput, 0.0f)
    QIV_TOM_FIELD(float, CenterInput, 0.0f)
    QIV_TOM_FIELD(float, FrontOutput, 0.0f)
    QIV_TOM_FIELD(float, RearOutput, 0.0f)
    QIV_TOM_FIELD(float, CenterOutput, 0.0f)
};

// Threshold and gain in dB.
class KfTomLimiter : public KfTomFx {
public:
    KfTomLimiter();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, ConfigValue, 0.0f)
    QIV_TOM_FIELD(std::int32_t, LimiterType, 0)
    QIV_TOM_FIELD(float, Threshold, 0.0f)
    QIV_TOM_FIELD(float, AttackTime, 0.0f)
    QIV_TOM_FIELD(float, ReleaseTime, 0.0f)
    QIV_TOM_FIELD(float, Gain, 0.0f)
    QIV_TOM_FIELD(float, SurroundLink, 0.0f)
    QIV_TOM_FIELD(std::int32_t, SideChainIndex, 0)
};

// Gains of 8 input channels (rows) to 8 output channels (columns).
class KfTomMatrix : public KfTomFx {
public:
    static constexpr int kChannels = 8;
    using Gains = std::array<float, kChannels * kChannels>;

    KfTomMatrix();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(Gains, Gains, IdentityGains())

private:
    static Gains IdentityGains();
};

class KfTomMatrix16 : public KfTomFx {
public:
    KfTomMatrix16();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, NumInputChannels, 16.0f)
    QIV_TOM_FIELD(float, NumOutputChannels, 16.0f)
    QIV_TOM_FIELD(FxValues, Routing, {})
};

class KfTomMultiTapDelay : public KfTomFx {
public:
    struct Tap {
        float DelayTime = 0.0f;
        float Level = 1.0f;
        float PanAngle = 0.0f;
        float PanElevationAngle = 0.0f;
        float FeedbackGain = 0.0f;
    };
    static constexpr int kTaps = 4;
    using Taps = std::array<Tap, kTaps>;

    KfTomMultiTapDelay();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    // Version 2 and later carry the taps' elevation angles.
    QIV_TOM_FIELD(std::int32_t, ModuleVersion, 1)
    QIV_TOM_FIELD(float, ConfigMaxDelayTime, 200.0f)
    QIV_TOM_FIELD(Taps, Taps, DefaultTaps())

private:
    static Taps DefaultTaps();
};

// Shifts in cents; window width and overlap are indexes into fixed sizes.
class KfTomPitchShifter : public KfTomFx {
public:
    KfTomPitchShifter();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, PitchShift, 0.0f)
    QIV_TOM_FIELD(std::uint8_t, PitchShiftMode, 0)
    QIV_TOM_FIELD(float, FormantShift, 0.0f)
    QIV_TOM_FIELD(std::uint8_t, WindowWidth, 3)
    QIV_TOM_FIELD(std::uint8_t, Overlap, 2)
};

class KfTomReverb : public KfTomFx {
public:
    KfTomReverb();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, ConfigMaxPreDelay, 10000.0f)
    QIV_TOM_FIELD(float, ConfigMaxRoomSize, 1000.0f)
    QIV_TOM_FIELD(std::uint8_t, ConfigMode, 0)
    QIV_TOM_FIELD(float, ReverbTime, 2000.0f)
    QIV_TOM_FIELD(float, RoomSize, 10.0f)
    QIV_TOM_FIELD(float, PreDelay, 20.0f)
    QIV_TOM_FIELD(float, CofLow, 0.0f)
    QIV_TOM_FIELD(float, CofHi, 8000.0f)
};

// Gains in dB. A band list holds the project's (name, value) entries in
// order; the list reads the 2nd to 4th values and the 5th as a dB gain.
class KfTomSurrounder : public KfTomFx {
public:
    using BandEntry = std::pair<std::string, float>;
    using BandList = std::vector<BandEntry>;

    KfTomSurrounder();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    // Keeps the delay within the configured maximum; returns the maximum.
    float ClampSecondParameter(float delayTime);
    // Front bands 1 to 3, then surround bands 1 to 3.
    void SetBandList1(const BandList& entries) { SetFrontBand1(entries); }
    void SetBandList2(const BandList& entries) { SetFrontBand2(entries); }
    void SetBandList3(const BandList& entries) { SetFrontBand3(entries); }
    void SetBandList4(const BandList& entries) { SetSurroundBand1(entries); }
    void SetBandList5(const BandList& entries) { SetSurroundBand2(entries); }
    void SetBandList6(const BandList& entries) { SetSurroundBand3(entries); }

    QIV_TOM_FIELD(float, ConfigMaxDelayTime, 0.0f)
    QIV_TOM_FIELD(float, DelayTime, 0.0f)
    QIV_TOM_FIELD(float, FrontGain, 0.0f)
    QIV_TOM_FIELD(float, SurroundGain, -6.0f)
    QIV_TOM_FIELD(std::int32_t, Mode, 0)
    QIV_TOM_FIELD(BandList, FrontBand1, {})
    QIV_TOM_FIELD(BandList, FrontBand2, {})
    QIV_TOM_FIELD(BandList, FrontBand3, {})
    QIV_TOM_FIELD(BandList, SurroundBand1, {})
    QIV_TOM_FIELD(BandList, SurroundBand2, {})
    QIV_TOM_FIELD(BandList, SurroundBand3, {})
};

class KfTomBitCrusher : public KfTomFx {
public:
    KfTomBitCrusher();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, Drive, 3.0f)
    QIV_TOM_FIELD(std::int32_t, Bits, 8)
    QIV_TOM_FIELD(float, DownSampling, 1.0f)
    QIV_TOM_FIELD(float, DryMix, 0.71f)
    QIV_TOM_FIELD(float, WetMix, 0.71f)
    QIV_TOM_FIELD(float, Gain, 0.0f)
};

class KfTomPhaser : public KfTomFx {
public:
    KfTomPhaser();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, Stages, 8.0f)
    QIV_TOM_FIELD(float, LfoDepth, 0.5f)
    QIV_TOM_FIELD(float, Rate, 1.0f)
    QIV_TOM_FIELD(float, Feedback, 0.0f)
    QIV_TOM_FIELD(float, DryMix, 0.71f)
    QIV_TOM_FIELD(float, WetMix, 0.71f)
};

class KfTomHeadphoneVirtualSurround : public KfTomFx {
public:
    KfTomHeadphoneVirtualSurround();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, Gain, 0.0f)
    QIV_TOM_FIELD(float, Balance, 0.0f)
    QIV_TOM_FIELD(std::uint8_t, CenterBypass, 0)
    QIV_TOM_FIELD(std::uint8_t, OutputLFE, 0)
};

class KfTomBusBufferPool : public KfTomFx {
public:
    KfTomBusBufferPool();
    // Fills the parameter list (not the configuration list) with the bus
    // index and returns it, so that both columns of the row carry the index
    // once the configuration list has been asked for first.
    FxValues& GetConfigParameters() override;

    QIV_TOM_FIELD(std::int32_t, BusIndex, 0)
};

class KfTomMidSide : public KfTomFx {
public:
    KfTomMidSide();
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(float, MiddleGain, 0.0f)
    QIV_TOM_FIELD(float, SideGain, 0.0f)
    QIV_TOM_FIELD(float, OutputGain, 0.0f)
};

// A band of the channel-split equalizer, with the channels it applies to.
class KfTomChannelSplitEqBand : public KfTomBase {
public:
    using List = std::vector<KfTomChannelSplitEqBand*>;

    QIV_TOM_FIELD(std::uint8_t, UseFilter, 0)
    QIV_TOM_FIELD(std::int32_t, FilterType, 0)
    QIV_TOM_FIELD(float, Frequency, 0.0f)
    QIV_TOM_FIELD(float, Q, 0.7f)
    QIV_TOM_FIELD(float, Gain, 0.0f)
    QIV_TOM_FIELD(std::uint8_t, ApplyL, 1)
    QIV_TOM_FIELD(std::uint8_t, ApplyR, 1)
    QIV_TOM_FIELD(std::uint8_t, ApplyC, 1)
    QIV_TOM_FIELD(std::uint8_t, ApplyLFE, 1)
    QIV_TOM_FIELD(std::uint8_t, ApplyLs, 1)
    QIV_TOM_FIELD(std::uint8_t, ApplyRs, 1)
    QIV_TOM_FIELD(std::uint8_t, ApplyEx1, 1)
    QIV_TOM_FIELD(std::uint8_t, ApplyEx2, 1)
};

class KfTomChannelSplitEQ : public KfTomFx {
public:
    KfTomChannelSplitEQ();
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(KfTomChannelSplitEqBand::List, Bands, {})
};

// An effect that runs as a plug-in; its lists are the plug-in's own.
class KfTomDspFxCustomPlugin : public KfTomFx {
public:
    FxValues& GetConfigParameters() override;
    FxValues& GetParameters() override;

    QIV_TOM_FIELD(FxValues, PluginParameters, {})
    QIV_TOM_FIELD(FxValues, PluginConfigParameters, {})
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
