#pragma once

#include <string>
#include <vector>

#include "framework/objects/Selka2FieldValue.h"
#include "model/KfOoBase.h"
#include "model/KfOoTaven.h"

// The DSP effect base, plug-in effects, the IR reverb, plug-in automation graphs and the limiter and
// compressor.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoDspBus;

// Named float values: plug-in parameter lists and band lists.
using FloatFieldValues = std::vector<Selka::Selka2FieldValue<float>>;

// Platforms an effect is meant for, as a set of flags.
enum class DspFxTargetTypes : int {
    PC = 1,
    PSP2 = 2,
    _3DS = 4,
    PS4 = 8,
    XboxOne = 16,
    Switch = 32,
    iOS = 64,
    Android = 128,
    Public = 256,
    Xbox360 = 512,
    PS3 = 1024,
    Wii = 2048,
    PSP = 4096,
    WiiU = 8192,
};

// The bus that feeds an effect's side-chain input; there is no bus 0.
enum class SideChainInput : int {
    None = 0,
    Bus1 = 1, Bus2 = 2, Bus3 = 3, Bus4 = 4, Bus5 = 5, Bus6 = 6, Bus7 = 7, Bus8 = 8,
    Bus9 = 9, Bus10 = 10, Bus11 = 11, Bus12 = 12, Bus13 = 13, Bus14 = 14, Bus15 = 15, Bus16 = 16,
    Bus17 = 17, Bus18 = 18, Bus19 = 19, Bus20 = 20, Bus21 = 21, Bus22 = 22, Bus23 = 23, Bus24 = 24,
    Bus25 = 25, Bus26 = 26, Bus27 = 27, Bus28 = 28, Bus29 = 29, Bus30 = 30, Bus31 = 31, Bus32 = 32,
    Bus33 = 33, Bus34 = 34, Bus35 = 35, Bus36 = 36, Bus37 = 37, Bus38 = 38, Bus39 = 39, Bus40 = 40,
    Bus41 = 41, Bus42 = 42, Bus43 = 43, Bus44 = 44, Bus45 = 45, Bus46 = 46, Bus47 = 47, Bus48 = 48,
    Bus49 = 49, Bus50 = 50, Bus51 = 51, Bus52 = 52, Bus53 = 53, Bus54 = 54, Bus55 = 55, Bus56 = 56,
    Bus57 = 57, Bus58 = 58, Bus59 = 59, Bus60 = 60, Bus61 = 61, Bus62 = 62, Bus63 = 63,
};

// Bypass and the other on/off switches of effects.
enum class DspFxBypassType : int {
    Off = 0,
    On = 1,
};

enum class DspFxPluginType : int {
    Unknown = 0,
    UDSP = 1,
    VST = 2,
    VST3 = 3,
    QivKFXPlugin = 4,
};

// What a plug-in automation curve drives.
enum class PluginGraphType : int {
    MIDICC = 0,
    PluginParameter = 1,
};

// How one typed value travels in a plug-in parameter list: unchanged, or
// normalised on a linear or logarithmic scale between max and min and mapped
// back with `digits` decimals.
struct DspFxParameterScale {
    enum class Curve {
        Unchanged,
        Linear,
        Log,
    };

    static constexpr DspFxParameterScale Linear(float max, float min, int digits = 2)
    {
        return {Curve::Linear, max, min, digits};
    }
    static constexpr DspFxParameterScale Log(float max, float min, int digits = 2)
    {
        return {Curve::Log, max, min, digits};
    }

    // NormalizeLinear or NormalizeLog.
    float Normalize(float value) const;
    // MapNormalizedLinear or MapNormalizedPower.
    float Map(float t) const;

    Curve curve = Curve::Unchanged;
    float max = 0.0f;
    float min = 0.0f;
    int digits = 2;
};

// A plain value field of an effect: its member with the default, a getter
// and a setter named after it. The access after it is private.
#define QIV_KF_FX_FIELD(Type, Name, Default)                         \
public:                                                              \
    const Type& Get##Name() const { return m##Name; }                \
    void Set##Name(Type value) { m##Name = value; }                  \
                                                                     \
private:                                                             \
    Type m##Name = Default;

class KfOoDspFxBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspFxBase, "Qivx.QivKestoForge.KfCore.KfOoDspFxBase")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }

    virtual const DspFxTargetTypes& GetTargetType() const { return mTargetType; }
    virtual const std::string& GetEffectName() const { return mEffectName; }
    virtual void SetEffectName(std::string name) { mEffectName = std::move(name); }
    virtual const std::string& GetVendorName() const { return mVendorName; }
    virtual void SetVendorName(std::string name) { mVendorName = std::move(name); }
    // Fields that hold one value across every snapshot of the DSP setting;
    // names compare case-sensitively.
    virtual bool IsSnapshotCommonField(const std::string& fieldName) const;

    // The effect's position among the effects of its bus, other children not
    // counted; -1 without a parent.
    int GetIndexAmongSiblings() const;

    const int& GetDisplayIndex() const { return mDisplayIndex; }
    void SetDisplayIndex(int index) { mDisplayIndex = index; }
    // Kept apart from the tree node's name.
    const std::string& GetSelkaName() const { return mSelkaName; }
    void SetSelkaName(std::string name) { mSelkaName = std::move(name); }
    const std::string& GetPluginFileHash() const { return mPluginFileHash; }
    void SetPluginFileHash(std::string hash) { mPluginFileHash = std::move(hash); }
    const DspFxBypassType& GetBypass() const { return mBypass; }
    void SetBypass(DspFxBypassType bypass) { mBypass = bypass; }
    const bool& GetPin() const { return mPin; }
    void SetPin(bool pin) { mPin = pin; }
    const bool& GetDisplay() const { return mDisplay; }
    void SetDisplay(bool display) { mDisplay = display; }

private:
    int mDisplayIndex = -1;
    std::string mSelkaName;
    // PC, PS4, XboxOne, Switch, iOS, Android and Public.
    DspFxTargetTypes mTargetType = static_cast<DspFxTargetTypes>(505);
    std::string mPluginFileHash;
    std::string mEffectName;
    std::string mVendorName;
    DspFxBypassType mBypass = DspFxBypassType::Off;
    bool mPin = true;
    bool mDisplay = false;
};

class KfOoDspFxSideChainInput : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxSideChainInput, "Qivx.QivKestoForge.KfCore.KfOoDspFxSideChainInput")
public:
    bool IsSnapshotCommonField(const std::string& fieldName) const override;

    // The side chain works only when that bus carries an amplitude analyzer.
    virtual KfOoDspBus* const& GetSideChainInputBus() const { return mSideChainInputBus; }
    virtual void SetSideChainInputBus(KfOoDspBus* bus) { mSideChainInputBus = bus; }

private:
    KfOoDspBus* mSideChainInputBus = nullptr;
};

class KfOoDspFxCustomPlugin : public KfOoDspFxSideChainInput {
    QIV_SELKA_OBJECT(KfOoDspFxCustomPlugin, "Qivx.QivKestoForge.KfCore.KfOoDspFxCustomPlugin")
public:
    // The plug-in's parameter values by name, in the plug-in's order.
    const FloatFieldValues& GetParameters() const { return mParameters; }
    virtual void SetParameters(FloatFieldValues parameters) { mParameters = std::move(parameters); }

    const FloatFieldValues& GetConfigParameters() const { return mConfigParameters; }
    void SetConfigParameters(FloatFieldValues parameters) { mConfigParameters = std::move(parameters); }
    const std::string& GetPresetName() const { return mPresetName; }
    void SetPresetName(std::string name) { mPresetName = std::move(name); }
    // -1 for none.
    const int& GetProgramIndex() const { return mProgramIndex; }
    void SetProgramIndex(int index) { mProgramIndex = index; }
    const DspFxPluginType& GetDspFxPluginType() const { return mDspFxPluginType; }
    void SetDspFxPluginType(DspFxPluginType type) { mDspFxPluginType = type; }
    const int& GetFxInstanceID() const { return mFxInstanceID; }
    void SetFxInstanceID(int id) { mFxInstanceID = id; }

private:
    FloatFieldValues mConfigParameters;
    FloatFieldValues mParameters;
    std::string mPresetName;
    int mProgramIndex = -1;
    DspFxPluginType mDspFxPluginType = DspFxPluginType::UDSP;
    int mFxInstanceID = 0;
};

// An effect run as a plug-in of the sound renderer. It keeps typed fields and
// the plug-in's parameter list in step: BuildParameters writes the list from
// the fields, and every stored list is read back into the fields.
class KfOoDspFxCustomPluginKsr : public KfOoDspFxCustomPlugin {
    QIV_SELKA_OBJECT(KfOoDspFxCustomPluginKsr, "Qivx.QivKestoForge.KfCore.KfOoDspFxCustomPluginKsr")
public:
    KfOoDspFxCustomPluginKsr();

    // Stores the list, then reads the typed fields back from it.
    void SetParameters(FloatFieldValues parameters) override;
    // True when a complete list was built and stored; this class builds none.
    virtual bool BuildParameters() { return false; }
    // Sets the typed fields from the entries of Parameters, by name; unknown
    // names are skipped and the later of two equal names wins.
    virtual bool ApplyParameters() { return true; }
    // Fields that are configuration values.
    virtual const std::vector<std::string>& GetConfigParameterList() const;
    // For a configuration field, the field whose upper bound it is; empty
    // otherwise.
    virtual std::string GetParameterBoundByConfig(const std::string& fieldName) const;

protected:
    // Every list ends with "Bypass", 1 or 0, which is never read back.
    void AppendBypassParameter(FloatFieldValues& parameters) const;
    // Whole values of mapped parameters: truncation toward zero, held inside
    // the type's range (a value that is not a number gives 0).
    static int TruncateToInt(float value);
    static unsigned int TruncateToUInt(float value);
};

// The impulse-response reverb. Levels are in dB.
class KfOoDspFxIRReverb : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxIRReverb, "Qivx.QivKestoForge.KfCore.KfOoDspFxIRReverb")
public:
    KfOoDspFxIRReverb();

    bool BuildParameters() override;
    bool ApplyParameters() override;

    QIV_KF_FX_FIELD(float, Dry, 1.0f)
    QIV_KF_FX_FIELD(float, Wet, 0.1f)
    QIV_KF_FX_FIELD(float, ReverbGain, 1.0f)
    QIV_KF_FX_FIELD(float, InputSeparationRatio, 0.0f)
    QIV_KF_FX_FIELD(float, FrontInput, 1.0f)
    QIV_KF_FX_FIELD(float, CenterInput, 0.1f)
    QIV_KF_FX_FIELD(float, SurroundInput, 0.0f)
    QIV_KF_FX_FIELD(float, SurroundBackInput, 0.0f)
    QIV_KF_FX_FIELD(float, FrontOutput, 0.0f)
    QIV_KF_FX_FIELD(float, CenterOutput, 0.0f)
    QIV_KF_FX_FIELD(float, SurroundOutput, 0.0f)
    QIV_KF_FX_FIELD(float, SurroundBackOutput, 0.0f)
    // The impulse response in use, held as a float.
    QIV_KF_FX_FIELD(float, IrIndex, 0.0f)
    // FFT block size.
    QIV_KF_FX_FIELD(unsigned int, BlockSize, 512)
    QIV_KF_FX_FIELD(unsigned int, NumMaxIRBlocks, 0)

public:
    // Whether the project's IR list has been pushed into the live instance;
    // it belongs to the running instance and is never saved.
    bool IsPluginStateRestored() const { return mPluginStateRestored; }
    void SetPluginStateRestored(bool restored) { mPluginStateRestored = restored; }

private:
    bool mPluginStateRestored = false;
};

// The base of effect sub-objects (the bands of the band equalizers).
class KfOoDspFxParamBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspFxParamBase, "Qivx.QivKestoForge.KfCore.KfOoDspFxParamBase")
public:
    virtual bool IsSnapshotCommonField(const std::string& fieldName) const;
};

// The base of platform-specific effects.
class KfOoDspFxTgtBase : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxTgtBase, "Qivx.QivKestoForge.KfCore.KfOoDspFxTgtBase")
public:
    // Every field of a platform effect is common to all snapshots.
    bool IsSnapshotCommonField(const std::string&) const override { return true; }
    const std::string& GetTargetName() const { return mTargetName; }

private:
    std::string mTargetName;
};

// Stands for the bus buffer pool in an effect chain.
class KfOoDspFxBusBufferPool : public KfOoDspFxBase {
    QIV_SELKA_OBJECT(KfOoDspFxBusBufferPool, "Qivx.QivKestoForge.KfCore.KfOoDspFxBusBufferPool")
public:
    KfOoDspFxBusBufferPool();
};

// The project's impulse-response waves.
class KfOoIRReverbItemFolder : public KfOoBase, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoIRReverbItemFolder, "Qivx.QivKestoForge.KfCore.KfOoIRReverbItemFolder")
public:
    // FFT block size of the impulse-response processing.
    const int& GetBlockSize() const { return mBlockSize; }
    void SetBlockSize(int size) { mBlockSize = size; }
    const std::string& GetIRFolderAbsolutePath() const { return mIRFolderAbsolutePath; }
    void SetIRFolderAbsolutePath(std::string path) { mIRFolderAbsolutePath = std::move(path); }

private:
    int mBlockSize = 512;
    std::string mIRFolderAbsolutePath;
};

class KfOoIRReverbItem : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoIRReverbItem, "Qivx.QivKestoForge.KfCore.KfOoIRReverbItem")
public:
    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }

    const std::string& GetIRWaveName() const { return mIRWaveName; }
    void SetIRWaveName(std::string name) { mIRWaveName = std::move(name); }

private:
    std::string mIRWaveName;
};

// A control curve that drives one plug-in parameter or a MIDI control change.
class KfOoPluginAutomationGraph : public KfOoTavenGraph {
    QIV_SELKA_OBJECT(KfOoPluginAutomationGraph, "Qivx.QivKestoForge.KfCore.KfOoPluginAutomationGraph")
public:
    // The curve drives an instrument plug-in's parameter.
    KfOoPluginAutomationGraph() { SetControlDestinationType(TavenControlGraphType::InstrumentPluginParameter); }

    // Unlike other control curves it cannot be copied.
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return false; }
    bool CanCopy() const override { return false; }
    bool CanRename() const override { return false; }

    const PluginGraphType& GetPluginGraphType() const { return mPluginGraphType; }
    void SetPluginGraphType(PluginGraphType type) { mPluginGraphType = type; }
    const unsigned int& GetParameterIndex() const { return mParameterIndex; }
    void SetParameterIndex(unsigned int index) { mParameterIndex = index; }

private:
    PluginGraphType mPluginGraphType = PluginGraphType::MIDICC;
    unsigned int mParameterIndex = 0;
};

class KfOoDspFxLimiter : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxLimiter, "Qivx.QivKestoForge.KfCore.KfOoDspFxLimiter")
public:
    // Level detection.
    enum class LimiterType : int {
        Peak = 0,
        RMS = 1,
    };

    KfOoDspFxLimiter();

    bool BuildParameters() override;
    bool ApplyParameters() override;

    QIV_KF_FX_FIELD(LimiterType, LimiterType, LimiterType::Peak)
    QIV_KF_FX_FIELD(float, Threshold, -6.0f)
    QIV_KF_FX_FIELD(float, AttackTime, 10.0f)
    QIV_KF_FX_FIELD(float, ReleaseTime, 48.0f)
    QIV_KF_FX_FIELD(float, Gain, 0.0f)
    QIV_KF_FX_FIELD(float, SurroundLink, 1.0f)
};

class KfOoDspFxComp : public KfOoDspFxCustomPluginKsr {
    QIV_SELKA_OBJECT(KfOoDspFxComp, "Qivx.QivKestoForge.KfCore.KfOoDspFxComp")
public:
    // Filter of the compressor.
    enum class EqType : int {
        Off = 0,
        LowPass = 1,
        HiPass = 2,
        BandPass = 3,
        Notch = 4,
    };

    KfOoDspFxComp();

    bool BuildParameters() override;
    bool ApplyParameters() override;

    QIV_KF_FX_FIELD(float, Threshold, -12.5f)
    QIV_KF_FX_FIELD(float, Ratio, 1.5f)
    QIV_KF_FX_FIELD(float, AttackTime, 10.0f)
    QIV_KF_FX_FIELD(float, ReleaseTime, 48.0f)
    QIV_KF_FX_FIELD(float, Gain, 4.0f)
    QIV_KF_FX_FIELD(float, SurroundLink, 1.0f)
    QIV_KF_FX_FIELD(EqType, EqType, EqType::Off)
    QIV_KF_FX_FIELD(float, Frequency, 8000.0f)
    QIV_KF_FX_FIELD(float, Q, 0.6f)
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
