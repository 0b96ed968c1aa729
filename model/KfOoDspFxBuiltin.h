#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/KfOoBase.h"
#include "model/KfOoDspFx.h"

// The built-in effects, the surrounder, the band equalizers with their bands and the matrix mixers.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoDspFxI3DL2Reverb : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxI3DL2Reverb, "Qivx.QivKestoForge.KfCore.KfOoDspFxI3DL2Reverb")
public:
    enum class REVERB_PRESET : int {
        GENERIC = 0,
        PADDED_CELL = 1,
        ROOM = 2,
        BATHROOM = 3,
        LIVING_ROOM = 4,
        STONE_ROOM = 5,
        AUDITORIUM = 6,
        CONCERT_HALL = 7,
        CAVE = 8,
        ARENA = 9,
        HANGAR = 10,
        CARPETED_HALLWAY = 11,
        HALLWAY = 12,
        STONE_CORRIDOR = 13,
        ALLEY = 14,
        FOREST = 15,
        CITY = 16,
        MOUNTAINS = 17,
        QUARRY = 18,
        PLAIN = 19,
        PARKING_LOT = 20,
        SEWER_PIPE = 21,
        UNDERWATER = 22,
        SMALL_ROOM = 23,
        MEDIUM_ROOM = 24,
        LARGE_ROOM = 25,
        MEDIUM_HALL = 26,
        LARGE_HALL = 27,
        PLATE = 28,
    };
    // The runtime module to use.
    enum class MODULE_VERSION : int {
        Version1 = 1,
        Version2 = 2,
    };

    KfOoDspFxI3DL2Reverb();
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    // Levels in millibel, times in seconds. Setting a preset changes that
    // field only.
    QIV_KF_FX_FIELD(MODULE_VERSION, ModuleVersion, MODULE_VERSION::Version1)
    QIV_KF_FX_FIELD(REVERB_PRESET, PresetType, REVERB_PRESET::GENERIC)
    QIV_KF_FX_FIELD(float, Room, -1000.0f)
    QIV_KF_FX_FIELD(float, RoomHF, -100.0f)
    QIV_KF_FX_FIELD(float, DecayTime, 1.49f)
    QIV_KF_FX_FIELD(float, DecayHFRatio, 0.83f)
    QIV_KF_FX_FIELD(float, Reflections, -2602.0f)
    QIV_KF_FX_FIELD(float, ReflectionsDelay, 0.007f)
    QIV_KF_FX_FIELD(float, Reverb, 200.0f)
    QIV_KF_FX_FIELD(float, ReverbDelay, 0.011f)
    QIV_KF_FX_FIELD(float, Diffusion, 100.0f)
    QIV_KF_FX_FIELD(float, Density, 100.0f)
    QIV_KF_FX_FIELD(float, HFReference, 5000.0f)
    QIV_KF_FX_FIELD(float, FrontInput, 0.0f)
    QIV_KF_FX_FIELD(float, RearInput, 0.0f)
    QIV_KF_FX_FIELD(float, CenterInput, -10000.0f)
    QIV_KF_FX_FIELD(float, FrontOutput, 0.0f)
    QIV_KF_FX_FIELD(float, RearOutput, 0.0f)
    QIV_KF_FX_FIELD(float, CenterOutput, -10000.0f)
};

class KfOoDspFxMultiTapDelay : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxMultiTapDelay, "Qivx.QivKestoForge.KfCore.KfOoDspFxMultiTapDelay")
public:
    enum class MODULE_VERSION : int {
        Version1 = 1,
        Version2 = 2,
    };

    KfOoDspFxMultiTapDelay();
    // The elevation angles apply from module version 2 on.
    bool IsEditable(const std::string& fieldName) const override;
    bool IsFieldVisible(const std::string& fieldName) const override;
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    // Delays in ms, angles in degrees.
    QIV_KF_FX_FIELD(MODULE_VERSION, ModuleVersion, MODULE_VERSION::Version1)
    QIV_KF_FX_FIELD(float, Tap1PanElevationAngle, 0.0f)
    QIV_KF_FX_FIELD(float, Tap2PanElevationAngle, 0.0f)
    QIV_KF_FX_FIELD(float, Tap3PanElevationAngle, 0.0f)
    QIV_KF_FX_FIELD(float, Tap4PanElevationAngle, 0.0f)
    QIV_KF_FX_FIELD(float, ConfigMaxDelayTime, 200.0f)
    QIV_KF_FX_FIELD(float, Tap1DelayTime, 20.0f)
    QIV_KF_FX_FIELD(float, Tap1Level, 1.0f)
    QIV_KF_FX_FIELD(float, Tap1PanAngle, -30.0f)
    QIV_KF_FX_FIELD(float, Tap1FeedbackGain, 0.0f)
    QIV_KF_FX_FIELD(float, Tap2DelayTime, 40.0f)
    QIV_KF_FX_FIELD(float, Tap2Level, 1.0f)
    QIV_KF_FX_FIELD(float, Tap2PanAngle, 30.0f)
    QIV_KF_FX_FIELD(float, Tap2FeedbackGain, 0.0f)
    QIV_KF_FX_FIELD(float, Tap3DelayTime, 60.0f)
    QIV_KF_FX_FIELD(float, Tap3Level, 1.0f)
    QIV_KF_FX_FIELD(float, Tap3PanAngle, -120.0f)
    QIV_KF_FX_FIELD(float, Tap3FeedbackGain, 0.0f)
    QIV_KF_FX_FIELD(float, Tap4DelayTime, 80.0f)
    QIV_KF_FX_FIELD(float, Tap4Level, 1.0f)
    QIV_KF_FX_FIELD(float, Tap4PanAngle, 120.0f)
    QIV_KF_FX_FIELD(float, Tap4FeedbackGain, 0.0f)
};

class KfOoDspFxAmplitudeAnalyzer : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxAmplitudeAnalyzer, "Qivx.QivKestoForge.KfCore.KfOoDspFxAmplitudeAnalyzer")
public:
    // How the amplitude is measured.
    enum class ConfigDetectionMode : int {
        Max = 0,
        Sum = 1,
    };

    KfOoDspFxAmplitudeAnalyzer();

    QIV_KF_FX_FIELD(ConfigDetectionMode, ConfigDetectionMode, ConfigDetectionMode::Max)
};

// What the echo, the delay and the chorus share: a delay time in ms bounded
// by a configuration maximum that all snapshots hold alike.
class KfDspFxBoundedDelayBase : public KfOoDspFxBase {
public:
    // DelayTime may not exceed ConfigMaxDelayTime.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    const float& GetConfigMaxDelayTime() const { return mConfigMaxDelayTime; }
    void SetConfigMaxDelayTime(float time) { mConfigMaxDelayTime = time; }
    const float& GetDelayTime() const { return mDelayTime; }
    void SetDelayTime(float time) { mDelayTime = time; }

protected:
    KfDspFxBoundedDelayBase(const char* effectName, float maxDelayTime, float delayTime);

private:
    float mConfigMaxDelayTime;
    float mDelayTime;
};

class KfOoDspFxEcho : public KfDspFxBoundedDelayBase {
    QIV_SELKA_OBJECT(KfOoDspFxEcho, "Qivx.QivKestoForge.KfCore.KfOoDspFxEcho")
public:
    KfOoDspFxEcho() : KfDspFxBoundedDelayBase("Echo", 1000.0f, 50.0f) {}

    QIV_KF_FX_FIELD(float, FeedbackGain, 0.3f)
};

class KfOoDspFxPitchShifter : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxPitchShifter, "Qivx.QivKestoForge.KfCore.KfOoDspFxPitchShifter")
public:
    enum class PitchShiftMode : int {
        Music = 0,
        Vocal = 1,
        SE = 2,
        Speech = 3,
    };
    // FFT window of 128 to 2048 samples.
    enum class WindowWidthType : int {
        WindowWidthType_128 = 0,
        WindowWidthType_256 = 1,
        WindowWidthType_512 = 2,
        WindowWidthType_1024 = 3,
        WindowWidthType_2048 = 4,
    };
    // Overlap-add factor 1 to 8.
    enum class OverlapType : int {
        EnumOverlapType_1 = 0,
        EnumOverlapType_2 = 1,
        EnumOverlapType_4 = 2,
        EnumOverlapType_8 = 3,
    };

    KfOoDspFxPitchShifter();
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    // Shifts in cent.
    QIV_KF_FX_FIELD(float, PitchShift, 700.0f)
    QIV_KF_FX_FIELD(PitchShiftMode, PitchShiftMode, PitchShiftMode::Music)
    QIV_KF_FX_FIELD(float, FormantShift, 0.0f)
    QIV_KF_FX_FIELD(WindowWidthType, WindowWidth, WindowWidthType::WindowWidthType_1024)
    QIV_KF_FX_FIELD(OverlapType, Overlap, OverlapType::EnumOverlapType_4)
};

class KfOoDspFxFlanger : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxFlanger, "Qivx.QivKestoForge.KfCore.KfOoDspFxFlanger")
public:
    KfOoDspFxFlanger();

    QIV_KF_FX_FIELD(float, DelayTime, 5.0f)
    QIV_KF_FX_FIELD(float, Rate, 1.0f)
    QIV_KF_FX_FIELD(float, FlangerDepth, 0.1f)
    QIV_KF_FX_FIELD(float, Feedback, 0.0f)
    QIV_KF_FX_FIELD(float, DryMix, 0.71f)
    QIV_KF_FX_FIELD(float, WetMix, 0.71f)
};

class KfOoDspFxHeadphoneVirtualSurround : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxHeadphoneVirtualSurround, "Qivx.QivKestoForge.KfCore.KfOoDspFxHeadphoneVirtualSurround")
public:
    KfOoDspFxHeadphoneVirtualSurround();
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    // Gain and front/rear balance in dB.
    QIV_KF_FX_FIELD(float, Gain, 0.0f)
    QIV_KF_FX_FIELD(float, Balance, 0.0f)
    QIV_KF_FX_FIELD(DspFxBypassType, CenterBypass, DspFxBypassType::Off)
    QIV_KF_FX_FIELD(DspFxBypassType, OutputLFE, DspFxBypassType::Off)
};

class KfOoDspFxReverb : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxReverb, "Qivx.QivKestoForge.KfCore.KfOoDspFxReverb")
public:
    enum class ConfigMode : int {
        Surround = 0,
        Stereo = 1,
        RearOnly = 2,
        CenterOnly = 3,
    };

    KfOoDspFxReverb();
    // Room size and pre-delay may not exceed their configuration maxima, and
    // CofLow may not exceed CofHi.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    // Sizes in m, times in ms, cut-offs in Hz.
    QIV_KF_FX_FIELD(float, ConfigMaxRoomSize, 50.0f)
    QIV_KF_FX_FIELD(float, RoomSize, 10.0f)
    QIV_KF_FX_FIELD(float, ConfigMaxPreDelay, 1000.0f)
    QIV_KF_FX_FIELD(float, PreDelay, 20.0f)
    QIV_KF_FX_FIELD(float, ReverbTime, 2000.0f)
    QIV_KF_FX_FIELD(float, CofLow, 0.0f)
    QIV_KF_FX_FIELD(float, CofHi, 8000.0f)
    QIV_KF_FX_FIELD(ConfigMode, ConfigMode, ConfigMode::Surround)
};

class KfOoDspFxDelay : public KfDspFxBoundedDelayBase {
    QIV_SELKA_OBJECT(KfOoDspFxDelay, "Qivx.QivKestoForge.KfCore.KfOoDspFxDelay")
public:
    KfOoDspFxDelay() : KfDspFxBoundedDelayBase("Delay", 1000.0f, 50.0f) {}
};

class KfOoDspFxPhaser : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxPhaser, "Qivx.QivKestoForge.KfCore.KfOoDspFxPhaser")
public:
    // The value is the number of stages.
    enum class Stages : int {
        Stages2 = 2,
        Stages4 = 4,
        Stages6 = 6,
        Stages8 = 8,
        Stages10 = 10,
        Stages12 = 12,
    };

    KfOoDspFxPhaser();

    const Stages& GetStages() const { return mStages; }
    // Fewer than four stages are raised to four; more are kept, listed or not.
    void SetStages(Stages stages);

private:
    Stages mStages = Stages::Stages8;

public:
    QIV_KF_FX_FIELD(float, LfoDepth, 0.5f)
    QIV_KF_FX_FIELD(float, Rate, 1.0f)
    QIV_KF_FX_FIELD(float, Feedback, 0.0f)
    QIV_KF_FX_FIELD(float, DryMix, 0.71f)
    QIV_KF_FX_FIELD(float, WetMix, 0.71f)
};

// The cut-offs are kept as positions 0..1 on a logarithmic scale from 24 Hz to
// 24000 Hz; the Hz fields are computed from them on every read.
class KfOoDspFxBandpass : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBandpass, "Qivx.QivKestoForge.KfCore.KfOoDspFxBandpass")
public:
    KfOoDspFxBandpass();
    // The upper cut-off may not fall below the lower one.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;

    const float& GetBandPassHi() const { return mBandPassHi; }
    void SetBandPassHi(float position) { mBandPassHi = position; }
    // Whole Hz.
    const float& GetBandPassHiFreq() const;
    // Sets the position; the Hz value follows on the next read.
    void SetBandPassHiFreq(float frequency);
    const float& GetBandPassLow() const { return mBandPassLow; }
    void SetBandPassLow(float position) { mBandPassLow = position; }
    const float& GetBandPassLowFreq() const;
    void SetBandPassLowFreq(float frequency);

private:
    float mBandPassHi = 1.0f;
    mutable float mBandPassHiFreq = 24000.0f;
    float mBandPassLow = 0.0f;
    mutable float mBandPassLowFreq = 24.0f;
};

class KfOoDspFxBitCrusher : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBitCrusher, "Qivx.QivKestoForge.KfCore.KfOoDspFxBitCrusher")
public:
    KfOoDspFxBitCrusher();

    // Drive and gain in dB.
    QIV_KF_FX_FIELD(float, Drive, 3.0f)
    QIV_KF_FX_FIELD(int, Bits, 8)
    QIV_KF_FX_FIELD(float, DownSampling, 1.0f)
    QIV_KF_FX_FIELD(float, DryMix, 0.71f)
    QIV_KF_FX_FIELD(float, WetMix, 0.71f)
    QIV_KF_FX_FIELD(float, Gain, 0.0f)
};

class KfOoDspFxMidSide : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxMidSide, "Qivx.QivKestoForge.KfCore.KfOoDspFxMidSide")
public:
    KfOoDspFxMidSide();

    // Gains in dB.
    QIV_KF_FX_FIELD(float, MiddleGain, 0.0f)
    QIV_KF_FX_FIELD(float, SideGain, 0.0f)
    QIV_KF_FX_FIELD(float, OutputGain, 0.0f)
};

class KfOoDspFxDistortion : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxDistortion, "Qivx.QivKestoForge.KfCore.KfOoDspFxDistortion")
public:
    KfOoDspFxDistortion();

    // Drive and gain in dB.
    QIV_KF_FX_FIELD(float, Drive, 24.0f)
    QIV_KF_FX_FIELD(float, DryMix, 0.0f)
    QIV_KF_FX_FIELD(float, WetMix, 1.0f)
    QIV_KF_FX_FIELD(float, Gain, 0.0f)
};

// The cut-off is kept as a position 0..1 on a logarithmic scale from 24 Hz to
// 24000 Hz; BiquadFreq is computed from it on every read.
class KfOoDspFxBiquad : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBiquad, "Qivx.QivKestoForge.KfCore.KfOoDspFxBiquad")
public:
    enum class BiquadType : int {
        LowPass = 0,
        HiPass = 1,
        Notch = 2,
        LowShelf = 3,
        HiSelf = 4,
        PeaqingEQ = 5,
    };

    KfOoDspFxBiquad();

    const BiquadType& GetBiquadType() const { return mBiquadType; }
    void SetBiquadType(BiquadType type) { mBiquadType = type; }
    const float& GetBiquadCof() const { return mBiquadCof; }
    void SetBiquadCof(float position) { mBiquadCof = position; }
    // Whole Hz.
    const float& GetBiquadFreq() const;
    // Sets the position; the Hz value follows on the next read.
    void SetBiquadFreq(float frequency);
    const float& GetBiquadQ() const { return mBiquadQ; }
    void SetBiquadQ(float q) { mBiquadQ = q; }
    // For the shelf and peaking types.
    const float& GetBiquadGain() const { return mBiquadGain; }
    void SetBiquadGain(float gain) { mBiquadGain = gain; }

private:
    BiquadType mBiquadType = BiquadType::LowPass;
    float mBiquadCof = 1.0f;
    mutable float mBiquadFreq = 24000.0f;
    float mBiquadQ = 1.0f;
    float mBiquadGain = 1.0f;
};

// The delay times are the input delay.
class KfOoDspFxChorus : public KfDspFxBoundedDelayBase {
    QIV_SELKA_OBJECT(KfOoDspFxChorus, "Qivx.QivKestoForge.KfCore.KfOoDspFxChorus")
public:
    KfOoDspFxChorus() : KfDspFxBoundedDelayBase("Chorus", 30.0f, 20.0f) {}

    QIV_KF_FX_FIELD(float, Rate, 1.0f)
    QIV_KF_FX_FIELD(float, ChorusDepth, 0.1f)
    QIV_KF_FX_FIELD(float, Feedback, 0.0f)
    QIV_KF_FX_FIELD(float, DryMix, 0.71f)
    QIV_KF_FX_FIELD(float, WetMix1, 0.71f)
    QIV_KF_FX_FIELD(float, WetMix2, 0.71f)
    QIV_KF_FX_FIELD(float, WetMix3, 0.71f)
};

// The three-band EQ; its identifier is "3-BandsEQ".
class KfOoDspFxEQ : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxEQ, "Qivx.QivKestoForge.KfCore.KfOoDspFxEQ")
public:
    enum class EqType : int {
        LowShelf = 0,
        HiSelf = 1,
        PeaqingEQ = 2,
    };

    KfOoDspFxEQ();

    // Frequencies in Hz, gains in dB.
    QIV_KF_FX_FIELD(EqType, EqType1, EqType::LowShelf)
    QIV_KF_FX_FIELD(float, Frequency1, 52.0f)
    QIV_KF_FX_FIELD(float, Q1, 0.71f)
    QIV_KF_FX_FIELD(float, Gain1, 0.0f)
    QIV_KF_FX_FIELD(EqType, EqType2, EqType::PeaqingEQ)
    QIV_KF_FX_FIELD(float, Frequency2, 940.0f)
    QIV_KF_FX_FIELD(float, Q2, 0.71f)
    QIV_KF_FX_FIELD(float, Gain2, 0.0f)
    QIV_KF_FX_FIELD(EqType, EqType3, EqType::HiSelf)
    QIV_KF_FX_FIELD(float, Frequency3, 9800.0f)
    QIV_KF_FX_FIELD(float, Q3, 0.71f)
    QIV_KF_FX_FIELD(float, Gain3, 0.0f)
};

// Derives surround channels from a signal. Its parameter names differ from
// its member names, and ConfigMaxDelayTime bounds DelayTime.
class KfOoDspFxSurrounder : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxSurrounder, "Qivx.QivKestoForge.KfCore.KfOoDspFxSurrounder")
public:
    enum class Mode : int {
        EnumMode_Straight = 0,
        EnumMode_Cross = 1,
        EnumMode_Matrix = 2,
    };
    // The meaning of each position of a band list.
    enum class SurrounderBandElement : int {
        Enabled = 0,
        Type = 1,
        Frequency = 2,
        Quality = 3,
        Gain = 4,
    };

    KfOoDspFxSurrounder();

    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    // The configuration fields and "Bypass"; the side-chain bus is not common.
    bool IsSnapshotCommonField(const std::string& fieldName) const override;
    // False, with nothing changed, when a damaged band list leaves the list
    // incomplete.
    bool BuildParameters() override;
    bool ApplyParameters() override;
    const std::vector<std::string>& GetConfigParameterList() const override;
    std::string GetParameterBoundByConfig(const std::string& fieldName) const override;

    QIV_KF_FX_FIELD(float, ConfigMaxDelayTime, 100.0f)
    QIV_KF_FX_FIELD(float, DelayTime, 50.0f)
    // Saved and copied; not a plug-in parameter.
    QIV_KF_FX_FIELD(float, Gain, -6.0f)
    // Travels as the flag "Mute Front": any value away from 0 mutes.
    QIV_KF_FX_FIELD(float, FrontGain, 0.0f)
    QIV_KF_FX_FIELD(float, SurroundGain, -6.0f)
    QIV_KF_FX_FIELD(Mode, Mode, Mode::EnumMode_Cross)

public:
    // Five entries each, by position: enabled, type, frequency, quality, gain.
    const FloatFieldValues& GetFrontBand1() const { return mBands[0]; }
    void SetFrontBand1(FloatFieldValues band) { mBands[0] = std::move(band); }
    const FloatFieldValues& GetFrontBand2() const { return mBands[1]; }
    void SetFrontBand2(FloatFieldValues band) { mBands[1] = std::move(band); }
    const FloatFieldValues& GetFrontBand3() const { return mBands[2]; }
    void SetFrontBand3(FloatFieldValues band) { mBands[2] = std::move(band); }
    const FloatFieldValues& GetSurroundBand1() const { return mBands[3]; }
    void SetSurroundBand1(FloatFieldValues band) { mBands[3] = std::move(band); }
    const FloatFieldValues& GetSurroundBand2() const { return mBands[4]; }
    void SetSurroundBand2(FloatFieldValues band) { mBands[4] = std::move(band); }
    const FloatFieldValues& GetSurroundBand3() const { return mBands[5]; }
    void SetSurroundBand3(FloatFieldValues band) { mBands[5] = std::move(band); }

private:
    // Front bands 1 to 3, then surround bands 1 to 3.
    std::array<FloatFieldValues, 6> mBands;
};

// What the bands of both band equalizers share.
class KfDspFxEqBandBase : public KfOoDspFxParamBase {
public:
    enum class FilterType : int {
        LowShelf = 0,
        HiShelf = 1,
        Peaking = 2,
    };

    // True for "UseFilter" only.
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    // Names the band's parameters.
    QIV_KF_FX_FIELD(int, FilterNumber, 1)
    QIV_KF_FX_FIELD(bool, UseFilter, false)
    QIV_KF_FX_FIELD(FilterType, FilterType, FilterType::Peaking)
    // Whole Hz, 24 to 24000.
    QIV_KF_FX_FIELD(int, Frequency, 24000)
    QIV_KF_FX_FIELD(float, Gain, 0.0f)
    QIV_KF_FX_FIELD(float, Q, 1.0f)

public:
    // Not a field: the band's "Enabled" parameter of the channel-split
    // equalizer.
    const bool& GetPluginEnabled() const { return mPluginEnabled; }
    void SetPluginEnabled(bool enabled) { mPluginEnabled = enabled; }

protected:
    KfDspFxEqBandBase() = default;

private:
    bool mPluginEnabled = false;
};

class KfOoDspFx32BandEQFilter : public KfDspFxEqBandBase {
    QIV_SELKA_OBJECT(KfOoDspFx32BandEQFilter, "Qivx.QivKestoForge.KfCore.KfOoDspFx32BandEQFilter")
    QIV_KF_OWN_DISPLAY_NAME()
};

// Output channels of the channel-split equalizer, in parameter order.
enum class SplitEqChannel : int {
    L = 0,
    R,
    C,
    LFE,
    Ls,
    Rs,
    Lb,
    Rb,
    Ltf,
    Rtf,
    Ltb,
    Rtb,
    Ex1,
    Ex2,
    Ex3,
    Ex4,
    Count,
};

#define QIV_KF_SPLIT_EQ_CHANNEL(Name)                                                                  \
    const bool& GetApply##Name() const { return GetApply(SplitEqChannel::Name); }                      \
    void SetApply##Name(bool apply) { SetApply(SplitEqChannel::Name, apply); }

// A band that can be limited to some of up to 16 output channels.
class KfOoDspFxChannelSplitEQFilter : public KfDspFxEqBandBase {
    QIV_SELKA_OBJECT(KfOoDspFxChannelSplitEQFilter, "Qivx.QivKestoForge.KfCore.KfOoDspFxChannelSplitEQFilter")
public:
    KfOoDspFxChannelSplitEQFilter() { mApply.fill(true); }

    // Whether the band acts on that output channel.
    const bool& GetApply(SplitEqChannel channel) const { return mApply[static_cast<int>(channel)]; }
    void SetApply(SplitEqChannel channel, bool apply) { mApply[static_cast<int>(channel)] = apply; }
    QIV_KF_SPLIT_EQ_CHANNEL(L)
    QIV_KF_SPLIT_EQ_CHANNEL(R)
    QIV_KF_SPLIT_EQ_CHANNEL(C)
    QIV_KF_SPLIT_EQ_CHANNEL(LFE)
    QIV_KF_SPLIT_EQ_CHANNEL(Ls)
    QIV_KF_SPLIT_EQ_CHANNEL(Rs)
    QIV_KF_SPLIT_EQ_CHANNEL(Lb)
    QIV_KF_SPLIT_EQ_CHANNEL(Rb)
    QIV_KF_SPLIT_EQ_CHANNEL(Ltf)
    QIV_KF_SPLIT_EQ_CHANNEL(Rtf)
    QIV_KF_SPLIT_EQ_CHANNEL(Ltb)
    QIV_KF_SPLIT_EQ_CHANNEL(Rtb)
    QIV_KF_SPLIT_EQ_CHANNEL(Ex1)
    QIV_KF_SPLIT_EQ_CHANNEL(Ex2)
    QIV_KF_SPLIT_EQ_CHANNEL(Ex3)
    QIV_KF_SPLIT_EQ_CHANNEL(Ex4)

private:
    std::array<bool, static_cast<int>(SplitEqChannel::Count)> mApply;
    QIV_KF_OWN_DISPLAY_NAME()
};

#undef QIV_KF_SPLIT_EQ_CHANNEL

// What both band equalizers share: their bands are child objects of exactly
// one band class, and each band's parameters are named after its number.
class KfDspFxBandEqualizerBase : public KfOoDspFxCustomPluginKsr {
public:
    bool BuildParameters() override;
    bool ApplyParameters() override;

    // Recounts the bands in use.
    const int& GetActiveFilterCount() const;

protected:
    KfDspFxBandEqualizerBase() = default;
    // The child as a band of this equalizer's band class; null otherwise.
    virtual KfDspFxEqBandBase* AsBand(Selka::Selka2Object* child) const = 0;
    // The channel-split equalizer adds the channel flags and keeps "Enabled"
    // apart from "Used".
    virtual bool SplitsChannels() const = 0;

private:
    mutable int mActiveFilterCount = 0;
};

class KfOoDspFx32BandEQ : public KfDspFxBandEqualizerBase {
    QIV_SELKA_OBJECT(KfOoDspFx32BandEQ, "Qivx.QivKestoForge.KfCore.KfOoDspFx32BandEQ")
public:
    KfOoDspFx32BandEQ();

protected:
    KfDspFxEqBandBase* AsBand(Selka::Selka2Object* child) const override;
    bool SplitsChannels() const override { return false; }
};

class KfOoDspFxChannelSplitEQ : public KfDspFxBandEqualizerBase {
    QIV_SELKA_OBJECT(KfOoDspFxChannelSplitEQ, "Qivx.QivKestoForge.KfCore.KfOoDspFxChannelSplitEQ")
public:
    KfOoDspFxChannelSplitEQ();

protected:
    KfDspFxEqBandBase* AsBand(Selka::Selka2Object* child) const override;
    bool SplitsChannels() const override { return true; }
};

// Routing parameter names: "IO", then the row and the column, each with at
// least two digits (row 3, column 12 gives "IO0312").
std::string MakeRoutingParameterName(int row, int column);
// Reads "IO" followed by one digit each for row and column, or two digits
// each; false for any other name.
bool ParseRoutingParameterName(const std::string& name, int& row, int& column);

#define QIV_KF_MATRIX_LEVEL(r, c)                                            \
    const float& GetIo##r##c() const { return mIo[r][c]; }                   \
    void SetIo##r##c(float level) { mIo[r][c] = level; }
#define QIV_KF_MATRIX_ROW(r)                                                                          \
    QIV_KF_MATRIX_LEVEL(r, 0) QIV_KF_MATRIX_LEVEL(r, 1) QIV_KF_MATRIX_LEVEL(r, 2)                     \
    QIV_KF_MATRIX_LEVEL(r, 3) QIV_KF_MATRIX_LEVEL(r, 4) QIV_KF_MATRIX_LEVEL(r, 5)                     \
    QIV_KF_MATRIX_LEVEL(r, 6) QIV_KF_MATRIX_LEVEL(r, 7)

// Mixes 8 input channels (L, R, C, LFE, Ls, Rs, Ex1, Ex2) into 8 outputs:
// Io<r><c> is the level from input r to output c, 0 to 1.
class KfOoDspFxMatrix : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxMatrix, "Qivx.QivKestoForge.KfCore.KfOoDspFxMatrix")
public:
    static constexpr int kChannels = 8;

    KfOoDspFxMatrix();

    bool BuildParameters() override;
    bool ApplyParameters() override;
    // The 64 levels row by row, named "IO00" to "IO77", values unchanged.
    FloatFieldValues MakeParameterList() const;

    QIV_KF_MATRIX_ROW(0)
    QIV_KF_MATRIX_ROW(1)
    QIV_KF_MATRIX_ROW(2)
    QIV_KF_MATRIX_ROW(3)
    QIV_KF_MATRIX_ROW(4)
    QIV_KF_MATRIX_ROW(5)
    QIV_KF_MATRIX_ROW(6)
    QIV_KF_MATRIX_ROW(7)

private:
    float mIo[kChannels][kChannels];
};

#undef QIV_KF_MATRIX_ROW
#undef QIV_KF_MATRIX_LEVEL

#define QIV_KF_ROUTING_ROW(i)                                                        \
    const FloatFieldValues& GetRouting##i() const { return mRouting[i]; }            \
    void SetRouting##i(FloatFieldValues row) { mRouting[i] = std::move(row); }

// Mixes 16 input channels into 16 outputs. Routing<i> is row i: its entry j
// is the level from input i to output j.
class KfOoDspFxMatrix16 : public KfOoDspFxCustomPluginKsr {
public:
    static constexpr int kChannels = 16;
    using RoutingRows = std::array<const FloatFieldValues*, kChannels>;

    // The class identity is written out: copying also takes the levels of an
    // 8-by-8 matrix.
    static constexpr const char* kTypeName = "Qivx.QivKestoForge.KfCore.KfOoDspFxMatrix16";
    const char* GetTypeName() const override { return kTypeName; }
    Selka::Selka2Object* Clone() const override { return new KfOoDspFxMatrix16(*this); }
    // From another 16-channel matrix every value; from exactly an 8-by-8
    // matrix its levels into rows and columns 0 to 7 and its bypass.
    bool CopyValues(const Selka::Selka2Object* source) override;
    const TypeInfo& GetTypeInfo() const override { return TypeInfoOf<KfOoDspFxMatrix16>(); }
    static TypeInfo GetStaticTypeInfo() { return TypeInfoOf<KfOoDspFxMatrix16>(); }
    static Selka::Selka2Object* Create() { return new KfOoDspFxMatrix16(); }

    KfOoDspFxMatrix16();

    bool BuildParameters() override;
    bool ApplyParameters() override;
    // Sets the level of each entry that names a row and column inside the
    // lists; the entry names in the lists stay.
    void ApplyRoutingParameters(const FloatFieldValues& parameters);
    // The object's own rows in order.
    RoutingRows GetRoutingRows() const;
    float GetChannelCount() const { return 16.0f; }

    QIV_KF_ROUTING_ROW(0)
    QIV_KF_ROUTING_ROW(1)
    QIV_KF_ROUTING_ROW(2)
    QIV_KF_ROUTING_ROW(3)
    QIV_KF_ROUTING_ROW(4)
    QIV_KF_ROUTING_ROW(5)
    QIV_KF_ROUTING_ROW(6)
    QIV_KF_ROUTING_ROW(7)
    QIV_KF_ROUTING_ROW(8)
    QIV_KF_ROUTING_ROW(9)
    QIV_KF_ROUTING_ROW(10)
    QIV_KF_ROUTING_ROW(11)
    QIV_KF_ROUTING_ROW(12)
    QIV_KF_ROUTING_ROW(13)
    QIV_KF_ROUTING_ROW(14)
    QIV_KF_ROUTING_ROW(15)

private:
    std::array<FloatFieldValues, kChannels> mRouting;
};

#undef QIV_KF_ROUTING_ROW

} // namespace Qivx::Zel2::QivKestoForge::KfCore
