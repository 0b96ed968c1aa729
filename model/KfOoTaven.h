#pragma once

#include <string>
#include <vector>

#include "model/KfOoBase.h"

// TAVEN control curves, game variables, selectors, KAVUN and parameter objects.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCategory;
class KfOoDspBus;
class KfOoDspBusLink;
class KfOoDspFxBase;
class KfOoGameVariable;
class KfOoSelectorLabel;
class KfOoTavenControl;

// The playback parameter that a TAVEN graph, a playback-parameter action or a
// parameter-action condition addresses.
enum class TavenControlGraphType : int {
    non = 0,
    Volume = 1,
    Pitch = 2,
    Priority = 3,
    PreDelayTime = 4,
    PlaybackRatio = 5,
    BandPassHi = 6,
    BandPassLow = 7,
    BiquadFreq = 8,
    BiquadQ = 9,
    BiquadGain = 10,
    Pan3DAngle = 11,
    PanElevationAngle = 12,
    Pan3DVolume = 13,
    Pan3DInteriorDistance = 14,
    PanWideness = 15,
    PanSpread = 16,
    Pan3DCenter = 17,
    Pan3DLFE = 18,
    EgAttackTimeMs = 19,
    EgReleaseTimeMs = 20,
    // The eight bus sends of the bus map.
    BusSend0 = 21,
    BusSend1 = 22,
    BusSend2 = 23,
    BusSend3 = 24,
    BusSend4 = 25,
    BusSend5 = 26,
    BusSend6 = 27,
    BusSend7 = 28,
    BusSendArbitrary = 29,
    // TAVEN controls 0 to 14; control 15 came later and sits at 46.
    TAVEN0 = 30,
    TAVEN1 = 31,
    TAVEN2 = 32,
    TAVEN3 = 33,
    TAVEN4 = 34,
    TAVEN5 = 35,
    TAVEN6 = 36,
    TAVEN7 = 37,
    TAVEN8 = 38,
    TAVEN9 = 39,
    TAVEN10 = 40,
    TAVEN11 = 41,
    TAVEN12 = 42,
    TAVEN13 = 43,
    TAVEN14 = 44,
    TavenControlArbitrary = 45,
    TAVEN15 = 46,
    DrySendL = 47,
    DrySendR = 48,
    DrySendsL = 49,
    DrySendsR = 50,
    DrySendCenter = 51,
    DrySendLFE = 52,
    DrySendEx1 = 53,
    DrySendEx2 = 54,
    InstrumentPluginParameter = 55,
    Pan3DSpread = 56,
};

// Kind of curve set.
enum class TavenType : int {
    Taven = 1,
    Automation = 2,
    InstrumentPluginAutomation = 4,
};

// Where the control value comes from besides a linked control.
enum class TavenActionType : int {
    Manual = 0,
    AutoModulation = 1,
    Random = 2,
};

// Where a TAVEN is defined, decided by its topmost matching ancestor.
enum class TavenReferenceType : int {
    CueLocal = 0,
    Global = 1,
    Reference = 2,
    Category = 3,
};

enum class ModulationType : int {
    Loop = 0,
    OneShot = 1,
};

enum class ModulationTriggerType : int {
    Play = 0,
    Key = 1,
};

// The bus parameter that a mixer TAVEN graph drives.
enum class MixerTavenGraphType : int {
    None = 0,
    Volume = 1,
    PanAngle = 2,
    SendLevel = 3,
    PanWideness = 4,
    PanSpread = 5,
    EffectParameter = 6,
};

enum class KavunType : int {
    Dacker = 0,
    Trigger = 1,
};

enum class KavunHoldType : int {
    WhilePlaying = 0,
    FixedTime = 1,
};

// The control curves that drive the parameters of the object above it. Its
// children are its graphs and, optionally, a bus map that names the buses of
// its send-level graphs.
class KfOoTaven : public KfOoBase, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoTaven, "Qivx.QivKestoForge.KfCore.KfOoTaven")
public:
    static constexpr unsigned int kNoControlId = 0xFFFFFFFFu;

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // The first bus-map child in child order; null without one.
    KfOoBusMap* const& GetBusMap() const override;
    // The reference is the bus-map child: a stored pointer would never be
    // read, so nothing is kept.
    void SetBusMap(KfOoBusMap*) override {}
    // The project's TAVEN bus map: below the tree's top object, in its
    // bus-map root folder.
    KfOoBusMap* GetInheritedBusMap() const override;
    // The name of that bus-send index in GetBusMap; empty without a bus-map
    // child or for an index outside 0 to 7.
    std::string GetBusMapBusName(int index) const;

    // 0 while the TAVEN control is the source, 1 while the game variable is.
    const int& GetControlLinkKind() const { return mControlLinkKind; }
    void SetControlLinkKind(int kind) { mControlLinkKind = kind; }
    KfOoGameVariable* const& GetGlobalTavenControl() const { return mGlobalTavenControl; }
    // Also makes the game variable the control source.
    void SetGlobalTavenControl(KfOoGameVariable* variable);
    KfOoTavenControl* const& GetTavenControl() const { return mTavenControl; }
    // Also makes the TAVEN control the control source.
    void SetTavenControl(KfOoTavenControl* control);
    // Answered as the control name while no source is linked.
    const std::string& GetStoredControlName() const { return mStoredControlName; }
    void SetStoredControlName(std::string name) { mStoredControlName = std::move(name); }

    // Read-only: the id and name of the linked source; kNoControlId and the
    // stored name without one.
    const unsigned int& GetTavenControlId() const;
    const std::string& GetTavenControlName() const;
    // Read-only.
    const TavenReferenceType& GetTavenReferenceType() const;

    const TavenType& GetTavenType() const { return mTavenType; }
    void SetTavenType(TavenType type) { mTavenType = type; }
    const TavenActionType& GetTavenActionType() const { return mTavenActionType; }
    void SetTavenActionType(TavenActionType type) { mTavenActionType = type; }
    // 0 to 2, in "Random" mode.
    const float& GetRandomRange() const { return mRandomRange; }
    void SetRandomRange(float range) { mRandomRange = range; }
    const ModulationType& GetModulationType() const { return mModulationType; }
    void SetModulationType(ModulationType type) { mModulationType = type; }
    // Milliseconds, 0 to 600000.
    const float& GetModulationStepTimeMS() const { return mModulationStepTimeMS; }
    void SetModulationStepTimeMS(float milliseconds) { mModulationStepTimeMS = milliseconds; }
    const ModulationTriggerType& GetModulationTriggerType() const { return mModulationTriggerType; }
    void SetModulationTriggerType(ModulationTriggerType type) { mModulationTriggerType = type; }
    const int& GetModulationTriggerKey() const { return mModulationTriggerKey; }
    void SetModulationTriggerKey(int key) { mModulationTriggerKey = key; }
    const bool& GetDefaultControlValueFlag() const { return mDefaultControlValueFlag; }
    void SetDefaultControlValueFlag(bool use) { mDefaultControlValueFlag = use; }
    // Applied while the action type is "Manual"; 0 to 1.
    const double& GetDefaultControlValue() const { return mDefaultControlValue; }
    void SetDefaultControlValue(double value) { mDefaultControlValue = value; }

private:
    int mControlLinkKind = 0;
    KfOoGameVariable* mGlobalTavenControl = nullptr;
    TavenType mTavenType = TavenType::Taven;
    TavenActionType mTavenActionType = TavenActionType::Manual;
    KfOoTavenControl* mTavenControl = nullptr;
    std::string mStoredControlName;
    mutable unsigned int mTavenControlId = kNoControlId;
    float mRandomRange = 2.0f;
    mutable TavenReferenceType mTavenReferenceType = TavenReferenceType::Reference;
    ModulationType mModulationType = ModulationType::Loop;
    float mModulationStepTimeMS = 1000.0f;
    ModulationTriggerType mModulationTriggerType = ModulationTriggerType::Play;
    int mModulationTriggerKey = 0;
    bool mDefaultControlValueFlag = false;
    double mDefaultControlValue = 0.0;
    mutable KfOoBusMap* mBusMapChildCache = nullptr;
};

// One destination parameter of a TAVEN; its children are the curve's points.
class KfOoTavenGraph : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTavenGraph, "Qivx.QivKestoForge.KfCore.KfOoTavenGraph")
public:
    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }

    const TavenControlGraphType& GetControlDestinationType() const { return mControlDestinationType; }
    void SetControlDestinationType(TavenControlGraphType type) { mControlDestinationType = type; }

private:
    TavenControlGraphType mControlDestinationType = TavenControlGraphType::non;
};

class KfOoTavenPoint : public KfOoBase, public IKfOoOwnerBlock {
    QIV_SELKA_OBJECT(KfOoTavenPoint, "Qivx.QivKestoForge.KfCore.KfOoTavenPoint")
public:
    static const char* GetDefaultName() { return "Point"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }

    // The control value (x of the point).
    const float& GetControlValue() const { return mControlValue; }
    void SetControlValue(float value) { mControlValue = value; }
    // The parameter value (y of the point).
    const float& GetDestinationValue() const { return mDestinationValue; }
    void SetDestinationValue(float value) { mDestinationValue = value; }
    // Read-only: the type of the TAVEN that holds the point's graph; "Taven"
    // for a point of any other graph, such as a plug-in automation graph.
    const TavenType& GetTavenType() const;
    // Shape of the curve from this point to the next.
    const CurveType& GetCurveType() const { return mCurveType; }
    void SetCurveType(CurveType type) { mCurveType = type; }
    // 0 to 2.
    const float& GetCurveStrength() const { return mCurveStrength; }
    void SetCurveStrength(float strength) { mCurveStrength = strength; }

private:
    float mControlValue = 0.0f;
    float mDestinationValue = 0.0f;
    mutable TavenType mTavenType = TavenType::Taven;
    CurveType mCurveType = CurveType::Linear;
    float mCurveStrength = 1.0f;
};

// A link to a TAVEN defined elsewhere.
class KfOoTavenLink : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTavenLink, "Qivx.QivKestoForge.KfCore.KfOoTavenLink")
public:
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    KfOoTaven* const& GetLinkTaven() const { return mLinkTaven; }
    void SetLinkTaven(KfOoTaven* taven) { mLinkTaven = taven; }

private:
    KfOoTaven* mLinkTaven = nullptr;
};

// A named control id.
class KfOoTavenControl : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTavenControl, "Qivx.QivKestoForge.KfCore.KfOoTavenControl")
public:
    // Ids 0 to 15 are the project's fixed controls.
    static constexpr unsigned int kLastFixedControlId = 15;

    bool CanDelete() const override { return mControlId > kLastFixedControlId; }
    bool CanRename() const override { return true; }

    const unsigned int& GetControlId() const { return mControlId; }
    void SetControlId(unsigned int id) { mControlId = id; }
    const float& GetControlValue() const { return mControlValue; }
    void SetControlValue(float value) { mControlValue = value; }

private:
    unsigned int mControlId = 0;
    float mControlValue = 0.0f;
};

class KfOoTavenControlFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoTavenControlFolder, "Qivx.QivKestoForge.KfCore.KfOoTavenControlFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "TAVEN-Controls"; }
};

// Drives bus parameters of a DSP setting.
class KfOoMixerTaven : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoMixerTaven, "Qivx.QivKestoForge.KfCore.KfOoMixerTaven")
public:
    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    KfOoTavenControl* const& GetTavenControl() const { return mTavenControl; }
    void SetTavenControl(KfOoTavenControl* control) { mTavenControl = control; }
    const double& GetDefaultControlValue() const { return mDefaultControlValue; }
    void SetDefaultControlValue(double value) { mDefaultControlValue = value; }

private:
    KfOoTavenControl* mTavenControl = nullptr;
    double mDefaultControlValue = 0.0;
};

class KfOoMixerTavenGraph : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoMixerTavenGraph, "Qivx.QivKestoForge.KfCore.KfOoMixerTavenGraph")
public:
    bool CanDelete() const override { return true; }

    KfOoDspBus* const& GetBus() const { return mBus; }
    void SetBus(KfOoDspBus* bus) { mBus = bus; }
    const MixerTavenGraphType& GetMixerTavenGraphType() const { return mMixerTavenGraphType; }
    void SetMixerTavenGraphType(MixerTavenGraphType type) { mMixerTavenGraphType = type; }
    KfOoDspBusLink* const& GetBusLink() const { return mBusLink; }
    // Also caches the send's destination bus as DstBus.
    void SetBusLink(KfOoDspBusLink* link);
    // Read-only.
    KfOoDspBus* const& GetDstBus() const { return mDstBus; }
    KfOoDspFxBase* const& GetEffect() const { return mEffect; }
    void SetEffect(KfOoDspFxBase* effect) { mEffect = effect; }

private:
    KfOoDspBus* mBus = nullptr;
    MixerTavenGraphType mMixerTavenGraphType = MixerTavenGraphType::Volume;
    KfOoDspBusLink* mBusLink = nullptr;
    KfOoDspBus* mDstBus = nullptr;
    KfOoDspFxBase* mEffect = nullptr;
};

class KfOoGlobalTavenFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoGlobalTavenFolder, "Qivx.QivKestoForge.KfCore.KfOoGlobalTavenFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "GlobalTAVENs"; }
};

// Keeps a display name of its own apart from the global folder's.
class KfOoReferenceTavenFolder : public KfOoGlobalTavenFolder {
    QIV_SELKA_OBJECT(KfOoReferenceTavenFolder, "Qivx.QivKestoForge.KfCore.KfOoReferenceTavenFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "TAVEN"; }
};

// Kind of a switch variable: what its value selects by.
enum class SwitchTypes : int {
    None = 0,
    SwitchNone = 1,
    Range = 2,
    Label = 3,
    TrackSelector = 4,
    SingleTrackSelector = 5,
};

// A value that the game sets at run time and cues switch on.
class KfOoSwitchVariable : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSwitchVariable, "Qivx.QivKestoForge.KfCore.KfOoSwitchVariable")
public:
    // Read-only; each kind of variable answers its own.
    virtual const SwitchTypes& GetSwitchType() const { return mSwitchType; }
    // 0 to 65535.
    virtual const int& GetVariableId() const { return mVariableId; }
    virtual void SetVariableId(int id) { mVariableId = id; }

private:
    SwitchTypes mSwitchType = SwitchTypes::None;
    int mVariableId = 0;
};

class KfOoGameVariable : public KfOoSwitchVariable {
    QIV_SELKA_OBJECT(KfOoGameVariable, "Qivx.QivKestoForge.KfCore.KfOoGameVariable")
public:
    static const char* GetDefaultName() { return "GameVariable"; }

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    const SwitchTypes& GetSwitchType() const override { return mSwitchType; }
    // 0 to 1.
    const float& GetInitValue() const { return mInitValue; }
    void SetInitValue(float value) { mInitValue = value; }
    const float& GetPreviewWriteValue() const { return mPreviewWriteValue; }
    void SetPreviewWriteValue(float value) { mPreviewWriteValue = value; }

private:
    float mInitValue = 0.0f;
    SwitchTypes mSwitchType = SwitchTypes::Range;
    float mPreviewWriteValue = 0.0f;
};

class KfOoGameVariableFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoGameVariableFolder, "Qivx.QivKestoForge.KfCore.KfOoGameVariableFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "GameVariables"; }
};

// A switch variable whose values are its label children.
class KfOoSelector : public KfOoSwitchVariable {
    QIV_SELKA_OBJECT(KfOoSelector, "Qivx.QivKestoForge.KfCore.KfOoSelector")
public:
    KfOoSelector();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    const SwitchTypes& GetSwitchType() const override { return mSwitchType; }
    // The label applied by default.
    KfOoSelectorLabel* const& GetDefaultSelectorLabel() const { return mDefaultSelectorLabel; }
    void SetDefaultSelectorLabel(KfOoSelectorLabel* label) { mDefaultSelectorLabel = label; }
    // Stored and copied only.
    const std::vector<Selka::Selka2Object*>& GetSelectorLabelList() const { return mSelectorLabelList; }
    void SetSelectorLabelList(std::vector<Selka::Selka2Object*> labels) { mSelectorLabelList = std::move(labels); }

private:
    SwitchTypes mSwitchType = SwitchTypes::Label;
    KfOoSelectorLabel* mDefaultSelectorLabel = nullptr;
    std::vector<Selka::Selka2Object*> mSelectorLabelList;
};

// A value of a selector, identified by its name.
class KfOoSelectorLabel : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSelectorLabel, "Qivx.QivKestoForge.KfCore.KfOoSelectorLabel")
public:
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

class KfOoSelectorFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSelectorFolder, "Qivx.QivKestoForge.KfCore.KfOoSelectorFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "SelectorFolder"; }
};

// Ducks one category while another plays, or triggers a TAVEN modulation.
class KfOoKavun : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoKavun, "Qivx.QivKestoForge.KfCore.KfOoKavun")
public:
    // Whether a cue of the trigger category also triggers while paused.
    enum class UsePauseFlag : int {
        Off = 0,
        On = 1,
    };

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
    // The ducking fields show for a ducker only, the modulation-key fields
    // for a trigger only.
    bool IsFieldVisible(const std::string& fieldName) const override;

    const KavunType& GetKavunType() const { return mKavunType; }
    void SetKavunType(KavunType type) { mKavunType = type; }
    // The category changed.
    KfOoCategory* const& GetDestCategory() const { return mDestCategory; }
    void SetDestCategory(KfOoCategory* category) { mDestCategory = category; }
    // The category whose playback triggers the change.
    KfOoCategory* const& GetSourceCategory() const { return mSourceCategory; }
    void SetSourceCategory(KfOoCategory* category) { mSourceCategory = category; }
    // Milliseconds, 0 to 32767.
    const int& GetDecrementTime() const { return mDecrementTime; }
    void SetDecrementTime(int milliseconds) { mDecrementTime = milliseconds; }
    const CurveType& GetDecrementCurveType() const { return mDecrementCurveType; }
    void SetDecrementCurveType(CurveType type) { mDecrementCurveType = type; }
    const float& GetDecrementCurveStrength() const { return mDecrementCurveStrength; }
    void SetDecrementCurveStrength(float strength) { mDecrementCurveStrength = strength; }
    const KavunHoldType& GetHoldType() const { return mHoldType; }
    void SetHoldType(KavunHoldType type) { mHoldType = type; }
    // Milliseconds, 0 to 32767.
    const short& GetHoldTime() const { return mHoldTime; }
    void SetHoldTime(short milliseconds) { mHoldTime = milliseconds; }
    // Return time in milliseconds, 0 to 32767.
    const int& GetIncrementTime() const { return mIncrementTime; }
    void SetIncrementTime(int milliseconds) { mIncrementTime = milliseconds; }
    const CurveType& GetIncrementCurveType() const { return mIncrementCurveType; }
    void SetIncrementCurveType(CurveType type) { mIncrementCurveType = type; }
    const float& GetIncrementCurveStrength() const { return mIncrementCurveStrength; }
    void SetIncrementCurveStrength(float strength) { mIncrementCurveStrength = strength; }
    // The TAVEN control changed; null changes the volume.
    KfOoTavenControl* const& GetChangeParameter() const { return mChangeParameter; }
    void SetChangeParameter(KfOoTavenControl* control) { mChangeParameter = control; }
    // The level moved to, from 1.
    const float& GetLevel() const { return mLevel; }
    void SetLevel(float level) { mLevel = level; }
    const bool& GetDecrementTavenModKeyFlag() const { return mDecrementTavenModKeyFlag; }
    void SetDecrementTavenModKeyFlag(bool use) { mDecrementTavenModKeyFlag = use; }
    const int& GetDecrementTavenModKey() const { return mDecrementTavenModKey; }
    void SetDecrementTavenModKey(int key) { mDecrementTavenModKey = key; }
    const bool& GetIncrementTavenModKeyFlag() const { return mIncrementTavenModKeyFlag; }
    void SetIncrementTavenModKeyFlag(bool use) { mIncrementTavenModKeyFlag = use; }
    const int& GetIncrementTavenModKey() const { return mIncrementTavenModKey; }
    void SetIncrementTavenModKey(int key) { mIncrementTavenModKey = key; }
    const UsePauseFlag& GetUsePauseFlag() const { return mUsePauseFlag; }
    void SetUsePauseFlag(UsePauseFlag flag) { mUsePauseFlag = flag; }

private:
    KavunType mKavunType = KavunType::Dacker;
    KfOoCategory* mDestCategory = nullptr;
    KfOoCategory* mSourceCategory = nullptr;
    int mDecrementTime = 0;
    CurveType mDecrementCurveType = CurveType::Linear;
    float mDecrementCurveStrength = 1.0f;
    KavunHoldType mHoldType = KavunHoldType::WhilePlaying;
    short mHoldTime = 0;
    int mIncrementTime = 0;
    CurveType mIncrementCurveType = CurveType::Linear;
    float mIncrementCurveStrength = 1.0f;
    KfOoTavenControl* mChangeParameter = nullptr;
    float mLevel = 1.0f;
    bool mDecrementTavenModKeyFlag = true;
    int mDecrementTavenModKey = 0;
    bool mIncrementTavenModKeyFlag = true;
    int mIncrementTavenModKey = 0;
    UsePauseFlag mUsePauseFlag = UsePauseFlag::Off;
};

class KfOoKavunFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoKavunFolder, "Qivx.QivKestoForge.KfCore.KfOoKavunFolder")
public:
    static const char* GetDefaultName() { return "KAVUN"; }
};

// Holds parameter objects.
class KfOoParamPallet : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParamPallet, "Qivx.QivKestoForge.KfCore.KfOoParamPallet")
public:
    static const char* GetDefaultName() { return "ParamPallet"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

// One typed parameter of a sound renderer, player fader or output rack.
class KfOoParamBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParamBase, "Qivx.QivKestoForge.KfCore.KfOoParamBase")
public:
    enum class ParamType : int {
        None = 0,
        DeviceSend0 = 1,
        DeviceSend1 = 2,
        DeviceSend2 = 3,
        PlayerFader = 4,
        FrontBypass = 5,
        OutputKsrRackId = 6,
        ObjectBasedAudioSoundRendererType = 7,
        NativeSoundRendererType = 8,
    };

    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    virtual const ParamType& GetParamType() const { return mParamType; }
    virtual void SetParamType(ParamType type) { mParamType = type; }
    virtual const bool& GetParamEnableFlag() const { return mParamEnableFlag; }
    virtual void SetParamEnableFlag(bool enable) { mParamEnableFlag = enable; }

private:
    ParamType mParamType = ParamType::None;
    bool mParamEnableFlag = false;
};

class KfOoParam : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParam, "Qivx.QivKestoForge.KfCore.KfOoParam")
public:
    bool CanRename() const override { return false; }

    const float& GetParamValue() const { return mParamValue; }
    void SetParamValue(float value) { mParamValue = value; }

private:
    float mParamValue = 1.0f;
};

class KfOoParamOutputKsrRackNum : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParamOutputKsrRackNum, "Qivx.QivKestoForge.KfCore.KfOoParamOutputKsrRackNum")
public:
    KfOoParamOutputKsrRackNum();

    const int& GetRackId() const { return mRackId; }
    void SetRackId(int id) { mRackId = id; }

private:
    int mRackId = 0;
};

class KfOoParamPlayerFader : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParamPlayerFader, "Qivx.QivKestoForge.KfCore.KfOoParamPlayerFader")
public:
    KfOoParamPlayerFader();

    const bool& GetFaderStatue() const { return mFaderStatue; }
    void SetFaderStatue(bool on) { mFaderStatue = on; }

private:
    bool mFaderStatue = true;
};

class KfOoParamSoundRendererBase : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParamSoundRendererBase, "Qivx.QivKestoForge.KfCore.KfOoParamSoundRendererBase")
public:
    enum class RendererType : int {
        None = 0,
        KSR = 1,
        ObjectBasedAudio = 2,
        Native = 3,
    };

    virtual const RendererType& GetSoundRenderType() const { return mSoundRenderType; }
    virtual void SetSoundRenderType(RendererType type) { mSoundRenderType = type; }

private:
    RendererType mSoundRenderType = RendererType::KSR;
};

class KfOoParamSoundRenderer : public KfOoParamSoundRendererBase {
    QIV_SELKA_OBJECT(KfOoParamSoundRenderer, "Qivx.QivKestoForge.KfCore.KfOoParamSoundRenderer")
public:
    KfOoParamSoundRenderer();
};

class KfOoParamNativeSoundRenderer : public KfOoParamSoundRendererBase {
    QIV_SELKA_OBJECT(KfOoParamNativeSoundRenderer, "Qivx.QivKestoForge.KfCore.KfOoParamNativeSoundRenderer")
public:
    KfOoParamNativeSoundRenderer();
};

// For display: the name of the bus send or TAVEN control that a graph type
// addresses, looked up in `owner`'s bus-map root folder and TAVEN-control
// folder (the global folder holds both). "-" for a send or control that has
// no name or no object; empty for every other type and when the folder, map
// or controls are missing.
std::string GetTavenGraphTargetName(TavenControlGraphType type, const Selka::Selka2Object* owner);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
