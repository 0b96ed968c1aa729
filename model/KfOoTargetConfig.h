#pragma once

#include <array>
#include <string>

#include "framework/reflection/QivTime.h"
#include "model/KfOoBase.h"

// Encode parameters, the per-platform target configurations and the
// channel-layout functions of the encode settings.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoProjectV2;
class KfOoSpeakerSetting;
class KfOoWaveform;

// In the encode enumerations the value 0 ("Default") takes the enclosing
// folder's setting, and at the top the target configuration's.
enum class StreamType : int {
    Default = 0,
    Memory = 1,
    Stream = 2,
    ZeroLatencyStream = 3,
};

enum class EncodeType : int {
    Default = 0,
    ZEL = 1,
    XPA = 2,
    XPA_MX = 3,
    WAV16 = 4,
    WAV24 = 5,
    WAV32f = 6,
    WAVE_16PCM = 7,
    WAVE_24PCM = 8,
    LPCM16 = 9,
    LPCM32 = 10,
    RAW32_LITTLE = 11,
    RAW32_BIG = 12,
    RAW16_LITTLE = 13,
    SwLPCM = 14,
    DsADPCM = 15,
    WiiADPCM = 16,
    WiiUADPCM = 17,
    PspVAG = 18,
    PspAtrac = 19,
    PspAtrac3 = 20,
    _3DSADPCM = 21,
    SwitchOpus = 22,
    Psp2HEVAG = 23,
    Psp2Atrac9 = 24,
    Ps4Atrac9 = 25,
    XBox360Xma = 26,
    AAC_M4A = 27,
    TargetUniqueEncodeType1 = 28,
    TargetUniqueEncodeType2 = 29,
    TargetUniqueEncodeType3 = 30,
    TargetUniqueEncodeType4 = 31,
    TargetUniqueEncodeType5 = 32,
    TargetUniqueEncodeType6 = 33,
    TargetUniqueEncodeType7 = 34,
    TargetUniqueEncodeType8 = 35,
};

enum class XpaQuality : int {
    Default = 0,
    LowQuality = 1,
    MidiumLowQuality = 2,
    MidiumQuality = 3,
    MidiumHiQuality = 4,
    HiQuality = 5,
    TargetUniqueEncodeQuality1 = 6,
    TargetUniqueEncodeQuality2 = 7,
    TargetUniqueEncodeQuality3 = 8,
    TargetUniqueEncodeQuality4 = 9,
    TargetUniqueEncodeQuality5 = 10,
    TargetUniqueEncodeQuality6 = 11,
    TargetUniqueEncodeQuality7 = 12,
    TargetUniqueEncodeQuality8 = 13,
};

enum class InputChannelType : int {
    Default = 0,
    AllChannels = 1,
    Channel0 = 2,
};

enum class LoopInterpretation : int {
    Default = 0,
    UseAllMarkers = 1,
    UseLoopMarkers = 2,
    IgnoreAllMarkers = 3,
};

enum class HrtfType : int {
    Default = 0,
    None = 1,
    PCN = 2,
    TC4 = 3,
    TC4A = 4,
};

// Whether the data hash is combined with the encryption key.
enum class EncryptionKeyType : int {
    Default = 0,
    StandardKey = 1,
    CompositeKey = 2,
    Project = 3,
    CueSheet = 4,
};

// Speaker-layout codes: bit sets of the channels, or 0x7F in the top byte
// and the order in the low bits for ambisonics (0x10 added for ACN/SN3D).
enum class ChannelConfiguration : int {
    None = 0,
    Stereo = 3,
    Mono = 4,
    Ch3_LRC = 7,
    Ch3_LRS = 259,
    Quadro = 3075,
    Ch5 = 3079,
    Ch4_1 = 3083,
    Ch5_1 = 3087,
    Ch7_1 = 3135,
    Ch6_1 = 3343,
    Ch7_1_4 = 212031,
    Ch5_1_2 = 789519,
    Ch7_1_2 = 789567,
    Ch7_1_LRCLfeLbRbLsRs = 16780351,
    Ch7_1_4_LRCLfeLbRbLsRsLtfRtfLtbRtb = 16989247,
    Ch7_1_2_LRCLfeLbRbLsRsLtRt = 17566783,
    Ambisonics1P = 0x7F000001,
    Ambisonics2P = 0x7F000002,
    Ambisonics3P = 0x7F000003,
    Ambisonics1P_ACN_SN3D = 0x7F000011,
    Ambisonics2P_ACN_SN3D = 0x7F000012,
    Ambisonics3P_ACN_SN3D = 0x7F000013,
    Default = 0x7FFFFFFF,
};

bool IsAmbisonicsChannelLayout(ChannelConfiguration code);
// The two 7.1.4 layouts.
bool IsTwelveChannelLayout(ChannelConfiguration code);
// The channels of a layout; 0 for a code that is no known layout.
int GetChannelLayoutChannelCount(ChannelConfiguration code);
// The waveform's own layout, or the project's layout for its channel count
// when it has none ("Default" or 0); 0 without a waveform.
ChannelConfiguration GetEffectiveChannelLayout(const KfOoWaveform* waveform, const KfOoProjectV2* project);

// Encode settings of target configurations, material folders and materials.
class KfOoWaveformEncodeParamCommon : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoWaveformEncodeParamCommon, "Qivx.QivKestoForge.KfCore.KfOoWaveformEncodeParamCommon")
public:
    // Output port class of a material; "Ambisonics" and "7_1_4" follow from a
    // waveform's layout and are never set by hand.
    enum class MaterialOutputPortType : int {
        Default = 0,
        Unset = 1,
        Ambisonics = 2,
        _7_1_4 = 3,
        OBA = 4,
        PassThrough = 5,
        Quellor = 6,
    };
    enum class DownMixMode : int {
        None = 0,
        DownMix = 1,
        StereoDownMix = 2,
        MonauralDownMix = 3,
    };

    virtual const StreamType& GetStreamType() const { return mStreamType; }
    virtual void SetStreamType(StreamType type) { mStreamType = type; }
    virtual const EncodeType& GetEncodeType() const { return mEncodeType; }
    virtual void SetEncodeType(EncodeType type) { mEncodeType = type; }
    virtual const EncodeType& GetEncodeTypeStm() const { return mEncodeTypeStm; }
    virtual void SetEncodeTypeStm(EncodeType type) { mEncodeTypeStm = type; }
    virtual const XpaQuality& GetXpaQuality() const { return mXpaQuality; }
    virtual void SetXpaQuality(XpaQuality quality) { mXpaQuality = quality; }
    virtual const InputChannelType& GetInputChannelType() const { return mInputChannelType; }
    virtual void SetInputChannelType(InputChannelType type) { mInputChannelType = type; }
    virtual const bool& GetBatchConvertEnableFlag() const { return mBatchConvertEnableFlag; }
    virtual void SetBatchConvertEnableFlag(bool enable) { mBatchConvertEnableFlag = enable; }
    virtual const std::string& GetBatchConvertFile() const { return mBatchConvertFile; }
    virtual void SetBatchConvertFile(std::string file) { mBatchConvertFile = std::move(file); }
    virtual const bool& GetPrefetchTimeEnableFlag() const { return mPrefetchTimeEnableFlag; }
    virtual void SetPrefetchTimeEnableFlag(bool enable) { mPrefetchTimeEnableFlag = enable; }
    virtual const unsigned int& GetPrefetchTime() const { return mPrefetchTime; }
    virtual void SetPrefetchTime(unsigned int milliseconds) { mPrefetchTime = milliseconds; }
    virtual const LoopInterpretation& GetLoopInterpretation() const { return mLoopInterpretation; }
    virtual void SetLoopInterpretation(LoopInterpretation interpretation) { mLoopInterpretation = interpretation; }

    const MaterialOutputPortType& GetOutputPort() const { return mOutputPort; }
    void SetOutputPort(MaterialOutputPortType port) { mOutputPort = port; }
    const HrtfType& GetHrtfType() const { return mHrtfType; }
    void SetHrtfType(HrtfType type) { mHrtfType = type; }

    // The output port that applies: a waveform's ambisonics or 7.1.4 layout,
    // else the first non-"Default" port up the chain of encode settings,
    // else "Unset". Recomputed on every call.
    const MaterialOutputPortType& GetOutputPortTypeActual() const;
    // The HRTF that applies while the project renders binaurally with
    // Sound xR; "None" otherwise. Recomputed on every call.
    const HrtfType& GetHrtfTypeActual() const;
    // The HRTF forced by the actual output port ("None" for pass-through, the
    // nearest own HRTF for object-based audio); 0 when the port forces none.
    HrtfType GetOutputPortBoundValueActual() const;
    // The first non-"Default" interpretation up the encode settings, then the
    // project's; "UseAllMarkers" when none is set.
    LoopInterpretation GetLoopInterpretationActual() const;

    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    bool IsEditable(const std::string& fieldName) const override;

protected:
    StreamType mStreamType = StreamType::Default;
    EncodeType mEncodeType = EncodeType::Default;
    EncodeType mEncodeTypeStm = EncodeType::Default;
    XpaQuality mXpaQuality = XpaQuality::Default;
    InputChannelType mInputChannelType = InputChannelType::AllChannels;
    bool mBatchConvertEnableFlag = true;
    std::string mBatchConvertFile;
    bool mPrefetchTimeEnableFlag = false;
    unsigned int mPrefetchTime = 100;
    LoopInterpretation mLoopInterpretation = LoopInterpretation::Default;
    MaterialOutputPortType mOutputPort = MaterialOutputPortType::Unset;

private:
    mutable MaterialOutputPortType mOutputPortActual = MaterialOutputPortType::Unset;
    HrtfType mHrtfType = HrtfType::Default;
    mutable HrtfType mHrtfTypeActual = HrtfType::Default;
};

// The build settings of one target platform.
class KfOoTargetConfigBase : public KfOoWaveformEncodeParamCommon, public IKfOoDefaultDspSetting {
    QIV_SELKA_OBJECT(KfOoTargetConfigBase, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigBase")
public:
    // Lower bit-rate limit of the XPA codec.
    enum class XpaQualityLimitType : int {
        On = 0,
        Off = 1,
    };
    enum class ForceResamplingRateApplicableConditionsType : int {
        All = 0,
        HigherThanForceResamplingRate = 1,
    };
    enum class DspSettingTypes : int {
        KSR = 0,
    };

    KfOoTargetConfigBase();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // The platform codec and quality that the values "TargetUniqueEncodeType<n>"
    // and "TargetUniqueEncodeQuality<n>" stand for.
#define QIV_KF_TARGET_UNIQUE_PAIRS(N)                                                                   \
    virtual const EncodeType& GetTargetUniqueEncodeType##N() const { return mTargetUniqueEncodeTypes[N - 1]; } \
    virtual void SetTargetUniqueEncodeType##N(EncodeType type) { mTargetUniqueEncodeTypes[N - 1] = type; }    \
    const XpaQuality& GetTargetUniqueEncodeQuality##N() const { return mTargetUniqueEncodeQualities[N - 1]; } \
    void SetTargetUniqueEncodeQuality##N(XpaQuality quality) { mTargetUniqueEncodeQualities[N - 1] = quality; }
    QIV_KF_TARGET_UNIQUE_PAIRS(1)
    QIV_KF_TARGET_UNIQUE_PAIRS(2)
    QIV_KF_TARGET_UNIQUE_PAIRS(3)
    QIV_KF_TARGET_UNIQUE_PAIRS(4)
    QIV_KF_TARGET_UNIQUE_PAIRS(5)
    QIV_KF_TARGET_UNIQUE_PAIRS(6)
    QIV_KF_TARGET_UNIQUE_PAIRS(7)
    QIV_KF_TARGET_UNIQUE_PAIRS(8)
#undef QIV_KF_TARGET_UNIQUE_PAIRS

    virtual const int& GetXpamxPlaybackRate() const { return mXpamxPlaybackRate; }
    virtual void SetXpamxPlaybackRate(int rate) { mXpamxPlaybackRate = rate; }
    virtual const bool& GetForceResamplingRateEnableFlag() const { return mForceResamplingRateEnableFlag; }
    virtual void SetForceResamplingRateEnableFlag(bool enable) { mForceResamplingRateEnableFlag = enable; }
    virtual const unsigned int& GetForceResamplingRate() const { return mForceResamplingRate; }
    virtual void SetForceResamplingRate(unsigned int rate) { mForceResamplingRate = rate; }
    virtual const bool& GetForeceResamplingRateTargetComfortableEnableFlag() const
    {
        return mForeceResamplingRateTargetComfortableEnableFlag;
    }
    virtual void SetForeceResamplingRateTargetComfortableEnableFlag(bool enable)
    {
        mForeceResamplingRateTargetComfortableEnableFlag = enable;
    }
    virtual const EncryptionKeyType& GetEncryptionKeyType() const { return mEncryptionKeyType; }
    virtual void SetEncryptionKeyType(EncryptionKeyType type) { mEncryptionKeyType = type; }
    // The user's encryption key, 0 for the key of the higher setting. It is
    // stored as the project file needs and never written to a log, a message
    // or a build description.
    virtual const unsigned long long& GetKeyCode() const { return mKeyCode; }
    virtual void SetKeyCode(unsigned long long keyCode) { mKeyCode = keyCode; }
    virtual const DownMixMode& GetDownMixMode() const { return mDownMixMode; }
    virtual void SetDownMixMode(DownMixMode mode) { mDownMixMode = mode; }
    virtual const DspSettingTypes& GetDspSettingType() const { return mDspSettingType; }
    virtual const bool& GetEnableVibrel() const { return mEnableVibrel; }
    virtual void SetEnableVibrel(bool enable) { mEnableVibrel = enable; }
    // True for configurations that own a speaker setting of their own.
    virtual bool HasSpeakerSetting() const { return false; }

    const bool& GetCanDisplay() const { return mCanDisplay; }
    const unsigned int& GetMaximumCpuUsageTarget() const { return mMaximumCpuUsageTarget; }
    void SetMaximumCpuUsageTarget(unsigned int percent) { mMaximumCpuUsageTarget = percent; }
    const XpaQualityLimitType& GetXpaQualityLimit() const { return mXpaQualityLimit; }
    void SetXpaQualityLimit(XpaQualityLimitType limit) { mXpaQualityLimit = limit; }
    const bool& GetXpamxLoopAdjustFlag() const { return mXpamxLoopAdjustFlag; }
    void SetXpamxLoopAdjustFlag(bool adjust) { mXpamxLoopAdjustFlag = adjust; }
    const ForceResamplingRateApplicableConditionsType& GetForceResamplingRateApplicableConditions() const
    {
        return mForceResamplingRateApplicableConditions;
    }
    void SetForceResamplingRateApplicableConditions(ForceResamplingRateApplicableConditionsType conditions)
    {
        mForceResamplingRateApplicableConditions = conditions;
    }
    const std::string& GetBuildOptionFilePath() const { return mBuildOptionFilePath; }
    void SetBuildOptionFilePath(std::string path) { mBuildOptionFilePath = std::move(path); }
    const qiv_time& GetLastBuildTime() const { return mLastBuildTime; }
    void SetLastBuildTime(qiv_time time) { mLastBuildTime = time; }
    const bool& GetDefaultBuildFlag() const { return mDefaultBuildFlag; }
    void SetDefaultBuildFlag(bool build) { mDefaultBuildFlag = build; }
    KfOoSpeakerSetting* const& GetSpeakerSetting() const { return mSpeakerSetting; }
    void SetSpeakerSetting(KfOoSpeakerSetting* setting) { mSpeakerSetting = setting; }

    // Whether the forced resampling applies to a material of that rate.
    bool IsForceResamplingApplicable(unsigned int samplingRate) const;

protected:
    // The memory, stream and all eight platform-specific codecs.
    void SetAllEncodeTypes(EncodeType type);
    // The console platforms: XPA everywhere and a forced rate of 48 kHz.
    void ApplyConsoleDefaults();

    std::array<EncodeType, 8> mTargetUniqueEncodeTypes;
    std::array<XpaQuality, 8> mTargetUniqueEncodeQualities;
    int mXpamxPlaybackRate = 48000;
    bool mForceResamplingRateEnableFlag = false;
    unsigned int mForceResamplingRate = 22050;
    EncryptionKeyType mEncryptionKeyType = EncryptionKeyType::Default;
    unsigned long long mKeyCode = 0;
    DownMixMode mDownMixMode = DownMixMode::None;

private:
    bool mCanDisplay = true;
    unsigned int mMaximumCpuUsageTarget = 100;
    XpaQualityLimitType mXpaQualityLimit = XpaQualityLimitType::On;
    bool mXpamxLoopAdjustFlag = false;
    ForceResamplingRateApplicableConditionsType mForceResamplingRateApplicableConditions =
        ForceResamplingRateApplicableConditionsType::All;
    bool mForeceResamplingRateTargetComfortableEnableFlag = true;
    std::string mBuildOptionFilePath;
    qiv_time mLastBuildTime;
    bool mDefaultBuildFlag = false;
    DspSettingTypes mDspSettingType = DspSettingTypes::KSR;
    bool mEnableVibrel = true;
    KfOoSpeakerSetting* mSpeakerSetting = nullptr;
};

class KfOoTargetConfigPublic : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigPublic, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigPublic")
public:
    KfOoTargetConfigPublic();
    static const char* GetDefaultName() { return "Public"; }
    bool HasSpeakerSetting() const override { return true; }
};

class KfOoTargetConfigPc : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigPc, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigPc")
public:
    KfOoTargetConfigPc();
    static const char* GetDefaultName() { return "PC"; }
    bool HasSpeakerSetting() const override { return true; }
};

class KfOoTargetConfigAndroid : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigAndroid, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigAndroid")
public:
    KfOoTargetConfigAndroid();
    static const char* GetDefaultName() { return "Android"; }
};

class KfOoTargetConfigiPhone : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigiPhone, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigiPhone")
public:
    KfOoTargetConfigiPhone();
    static const char* GetDefaultName() { return "iPhone"; }
};

class KfOoTargetConfigXboxOne : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigXboxOne, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigXboxOne")
public:
    KfOoTargetConfigXboxOne();
    static const char* GetDefaultName() { return "Xbox_One_Series"; }
    // Its own flag, shown in place of the base's.
    const bool& GetCanDisplay() const { return mCanDisplay; }

private:
    bool mCanDisplay = false;
};

class KfOoTargetConfigPs4 : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigPs4, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigPs4")
public:
    KfOoTargetConfigPs4();
    static const char* GetDefaultName() { return "PS4_PS5"; }
};

class KfOoTargetConfigSwitch : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigSwitch, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigSwitch")
public:
    KfOoTargetConfigSwitch();
    static const char* GetDefaultName() { return "Switch"; }
};

class KfOoTargetConfigWebGl : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigWebGl, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigWebGl")
public:
    KfOoTargetConfigWebGl();
    static const char* GetDefaultName() { return "WebGL"; }
};

class KfOoTargetConfigMacOSX : public KfOoTargetConfigBase {
    QIV_SELKA_OBJECT(KfOoTargetConfigMacOSX, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigMacOSX")
};

class KfOoTargetConfigFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoTargetConfigFolder, "Qivx.QivKestoForge.KfCore.KfOoTargetConfigFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "TargetConfigs"; }
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
