#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Actions: timed commands on the action tracks of a cue.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoDspSettingSnapshot;
class KfOoSelectorLabel;

// Defined with the TAVEN family; 1 is "Volume", 29 "BusSendArbitrary".
enum class TavenControlGraphType : int;

// The kind of an action; one value per concrete class.
enum class Actions : int {
    Non = 0,
    Start = 1,
    Stop = 2,
    Pause = 3,
    Resume = 4,
    Mute = 5,
    PlaybackParam = 6,
    SetSelectorLabel = 7,
    AutomationStart = 8,
    PlayerFader = 9,
    PlayerPause = 10,
    PlayerResume = 11,
    HapticUhlEffect = 12,
    VibrelEffect = 13,
    VibrelTsEffect = 14,
    VibrelStop = 15,
    MIDIProgramChange = 16,
    MIDIPitchBend = 17,
    MIDIControlChange = 18,
    BlockTransition = 19,
    SetGlobalReferenceLabel = 20,
    ApplyDspBusSnapshot = 21,
};

enum class MuteState : int {
    Mute = 0,
    UnMute = 1,
};

// A command placed on an action track, performed at DelayTimeMS
// milliseconds. Its colour is fixed by its class.
class KfOoActionBase : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoActionBase, "Qivx.QivKestoForge.KfCore.KfOoActionBase")
public:
    KfOoActionBase();

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // Read-only field; set once by the concrete class.
    virtual const Actions& GetActionType() const { return mActionType; }
    virtual void SetActionType(Actions type) { mActionType = type; }
    // Read-only field.
    virtual const std::string& GetActionParameters() const { return mActionParameters; }
    virtual void SetActionParameters(std::string parameters) { mActionParameters = std::move(parameters); }
    virtual const double& GetDelayTimeMS() const { return mDelayTimeMS; }
    virtual void SetDelayTimeMS(double milliseconds) { mDelayTimeMS = milliseconds; }

protected:
    // The concrete classes set their kind and colour through the virtual
    // setter and the colour interface.
    void InitAction(Actions type, const QivColor& color);
    void InitAction(Actions type) { SetActionType(type); }

private:
    Actions mActionType = Actions::Non;
    std::string mActionParameters;
    double mDelayTimeMS = 0.0;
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

// The base of the haptic actions.
class KfOoActionVibrelBase : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelBase, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelBase")
public:
    KfOoActionVibrelBase();
};

class KfOoActionVibrelEffectBase : public KfOoActionVibrelBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelEffectBase, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffectBase")
public:
    virtual const double& GetDuration() const { return mDuration; }
    virtual void SetDuration(double milliseconds) { mDuration = milliseconds; }
    virtual const float& GetVoicePriority() const { return mVoicePriority; }
    virtual void SetVoicePriority(float priority) { mVoicePriority = priority; }
    virtual const KfOoCueSynth::PriorityType& GetVoicePriorityType() const { return mVoicePriorityType; }
    virtual void SetVoicePriorityType(KfOoCueSynth::PriorityType type) { mVoicePriorityType = type; }

    // Read-only: the chosen effect's name, empty when none ("None") is chosen.
    const std::string& GetEffectName() const;
    const std::string& GetDisplayEffectName() const { return mDisplayEffectName; }
    void SetDisplayEffectName(std::string name) { mDisplayEffectName = std::move(name); }
    const std::string& GetVibrelTypeName() const { return mVibrelTypeName; }
    void SetVibrelTypeName(std::string name) { mVibrelTypeName = std::move(name); }

private:
    mutable std::string mEffectName;
    std::string mDisplayEffectName = "None";
    std::string mVibrelTypeName;
    double mDuration = 0.0;
    float mVoicePriority = 0.0f;
    KfOoCueSynth::PriorityType mVoicePriorityType = KfOoCueSynth::PriorityType::LastPriority;
};

// A fade time in milliseconds, of start, stop, pause and resume actions.
#define QIV_KF_ACTION_FADE_TIME()                                                 \
public:                                                                           \
    const int& GetFadeTime() const { return mFadeTime; }                          \
    void SetFadeTime(int milliseconds) { mFadeTime = milliseconds; }              \
                                                                                  \
private:                                                                          \
    int mFadeTime = 0;

// Starts the action track's target cue, at a block when one is given.
class KfOoActionStart : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionStart, "Qivx.QivKestoForge.KfCore.KfOoActionStart")
    QIV_KF_ACTION_FADE_TIME()
public:
    // No block index.
    static constexpr unsigned int kNoBlockIndex = 4294967295u;

    KfOoActionStart();
    static const char* GetDefaultName() { return "Start"; }

    KfOoBlock* const& GetStartBlock() const { return mStartBlock; }
    void SetStartBlock(KfOoBlock* block) { mStartBlock = block; }
    // Read-only: StartBlock's index among its parent's blocks, when the
    // action track targets a cue.
    const unsigned int& GetStartBlockIndex() const;

private:
    KfOoBlock* mStartBlock = nullptr;
    mutable unsigned int mStartBlockIndex = kNoBlockIndex;
};

class KfOoActionStop : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionStop, "Qivx.QivKestoForge.KfCore.KfOoActionStop")
    QIV_KF_ACTION_FADE_TIME()
public:
    KfOoActionStop();
    static const char* GetDefaultName() { return "Stop"; }
};

class KfOoActionPause : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionPause, "Qivx.QivKestoForge.KfCore.KfOoActionPause")
    QIV_KF_ACTION_FADE_TIME()
public:
    KfOoActionPause();
    static const char* GetDefaultName() { return "Pause"; }
};

class KfOoActionResume : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionResume, "Qivx.QivKestoForge.KfCore.KfOoActionResume")
    QIV_KF_ACTION_FADE_TIME()
public:
    KfOoActionResume();
    static const char* GetDefaultName() { return "Resume"; }
};

#undef QIV_KF_ACTION_FADE_TIME

// Mutes or unmutes one track of the action track's target.
class KfOoActionMute : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionMute, "Qivx.QivKestoForge.KfCore.KfOoActionMute")
public:
    KfOoActionMute();

    // Counts only the target's children of exactly the track class.
    const int& GetTrackIndex() const { return mTrackIndex; }
    void SetTrackIndex(int index) { mTrackIndex = index; }
    // Read-only: the name of the track that TrackIndex names; empty when
    // there is no such track.
    const std::string& GetTrackName() const;
    const MuteState& GetMuteEventType() const { return mMuteEventType; }
    void SetMuteEventType(MuteState state) { mMuteEventType = state; }
    // Milliseconds.
    const float& GetFadeTime() const { return mFadeTime; }
    void SetFadeTime(float milliseconds) { mFadeTime = milliseconds; }

private:
    int mTrackIndex = 0;
    mutable std::string mTrackName;
    MuteState mMuteEventType = MuteState::Mute;
    float mFadeTime = 0.0f;
};

// Glides a playback parameter to a value. Its bus map, when it has one, is a
// child object of the action.
class KfOoActionPlaybackParam : public KfOoActionBase, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoActionPlaybackParam, "Qivx.QivKestoForge.KfCore.KfOoActionPlaybackParam")
public:
    // The shapes a parameter glide can take: the first five of the shared
    // curve shapes, and no other.
    enum class CurveType : int {
        Linear = 0,
        SlowStartRapidEnd = 1,
        RapidStartSlowEnd = 2,
        SCurve = 3,
        InverseSCurve = 4,
    };

    KfOoActionPlaybackParam();

    // SendBusName only matters to an arbitrary bus send.
    bool IsEditable(const std::string& fieldName) const override;
    bool IsFieldVisible(const std::string& fieldName) const override;

    // The first bus map among the action's children.
    KfOoBusMap* const& GetBusMap() const override;
    // The reference is the bus-map child: a stored pointer would never be
    // read, so nothing is kept.
    void SetBusMap(KfOoBusMap*) override {}
    // The graph bus map of the tree's bus-map root folder.
    KfOoBusMap* GetInheritedBusMap() const override;

    const TavenControlGraphType& GetParameterType() const { return mParameterType; }
    void SetParameterType(TavenControlGraphType type) { mParameterType = type; }
    const float& GetParameter() const { return mParameter; }
    void SetParameter(float value) { mParameter = value; }
    // Change per second.
    const float& GetRatio() const { return mRatio; }
    void SetRatio(float ratio) { mRatio = ratio; }
    const CurveType& GetCurveType() const { return mCurveType; }
    void SetCurveType(CurveType type) { mCurveType = type; }
    const float& GetCurveStrength() const { return mCurveStrength; }
    void SetCurveStrength(float strength) { mCurveStrength = strength; }
    // Reading and writing both hand the name to bus-send 0 of the child bus
    // map, so the two never disagree.
    const std::string& GetSendBusName() const;
    void SetSendBusName(std::string name);

private:
    void PassSendBusNameToBusMap() const;

    // "Volume".
    TavenControlGraphType mParameterType = static_cast<TavenControlGraphType>(1);
    float mParameter = 0.0f;
    float mRatio = 1.0f;
    CurveType mCurveType = CurveType::Linear;
    float mCurveStrength = 1.0f;
    mutable KfOoBusMap* mChildBusMap = nullptr;
    std::string mSendBusName = "MasterOut";
};

class KfOoActionSetSelectorLabel : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionSetSelectorLabel, "Qivx.QivKestoForge.KfCore.KfOoActionSetSelectorLabel")
public:
    KfOoActionSetSelectorLabel();

    KfOoSelectorLabel* const& GetSelectorLabel() const { return mSelectorLabel; }
    void SetSelectorLabel(KfOoSelectorLabel* label) { mSelectorLabel = label; }

private:
    KfOoSelectorLabel* mSelectorLabel = nullptr;
};

class KfOoActionAutomationStart : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionAutomationStart, "Qivx.QivKestoForge.KfCore.KfOoActionAutomationStart")
public:
    KfOoActionAutomationStart();
};

class KfOoActionPlayerFader : public KfOoPlayerActionBase {
    QIV_SELKA_OBJECT(KfOoActionPlayerFader, "Qivx.QivKestoForge.KfCore.KfOoActionPlayerFader")
public:
    KfOoActionPlayerFader();
    static const char* GetDefaultName() { return "PlayerFader"; }

    const CurveType& GetCurveType() const { return mCurveType; }
    void SetCurveType(CurveType type) { mCurveType = type; }
    // Milliseconds. The music-transition fade-in is another name for it.
    const double& GetFadeinTime() const { return mFadeinTime; }
    void SetFadeinTime(double milliseconds) { mFadeinTime = milliseconds; }
    const double& GetMusicTransitionFadeinTime() const { return GetFadeinTime(); }
    void SetMusicTransitionFadeinTime(double milliseconds) { SetFadeinTime(milliseconds); }
    const double& GetFadeoutTime() const { return mFadeoutTime; }
    void SetFadeoutTime(double milliseconds) { mFadeoutTime = milliseconds; }

private:
    CurveType mCurveType = CurveType::Linear;
    double mFadeinTime = 0.0;
    double mFadeoutTime = 0.0;
};

class KfOoActionVibrelEffect : public KfOoActionVibrelEffectBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelEffect, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffect")
public:
    KfOoActionVibrelEffect();
};

class KfOoActionHapticTsEffect : public KfOoActionVibrelEffectBase {
    QIV_SELKA_OBJECT(KfOoActionHapticTsEffect, "Qivx.QivKestoForge.KfCore.KfOoActionHapticTsEffect")
public:
    KfOoActionHapticTsEffect();
};

class KfOoActionVibrelStop : public KfOoActionVibrelBase {
    QIV_SELKA_OBJECT(KfOoActionVibrelStop, "Qivx.QivKestoForge.KfCore.KfOoActionVibrelStop")
public:
    KfOoActionVibrelStop();
};

class KfOoActionMIDIProgramChange : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionMIDIProgramChange, "Qivx.QivKestoForge.KfCore.KfOoActionMIDIProgramChange")
public:
    KfOoActionMIDIProgramChange();

    // Field "TargetMIDIChannel".
    const int& GetChannel() const { return mChannel; }
    void SetChannel(int channel) { mChannel = channel; }
    // The program number.
    const int& GetValue() const { return mValue; }
    void SetValue(int program) { mValue = program; }

private:
    int mChannel = 0;
    int mValue = 100;
};

class KfOoActionMIDICC : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionMIDICC, "Qivx.QivKestoForge.KfCore.KfOoActionMIDICC")
public:
    KfOoActionMIDICC();

    // Field "TargetMIDIChannel".
    const int& GetChannel() const { return mChannel; }
    void SetChannel(int channel) { mChannel = channel; }
    const int& GetMIDICC() const { return mMIDICC; }
    void SetMIDICC(int controller) { mMIDICC = controller; }
    const int& GetValue() const { return mValue; }
    void SetValue(int value) { mValue = value; }

private:
    int mChannel = 0;
    int mMIDICC = 0;
    int mValue = 100;
};

// Moves playback to another block next.
class KfOoActionNextDestinationBlock : public KfOoActionBase {
    QIV_SELKA_OBJECT(KfOoActionNextDestinationBlock, "Qivx.QivKestoForge.KfCore.KfOoNextDestinationBlock")
public:
    KfOoActionNextDestinationBlock();

    bool CanRename() const override { return false; }

    KfOoBlock* const& GetTargetBlock() const { return mTargetBlock; }
    void SetTargetBlock(KfOoBlock* block) { mTargetBlock = block; }
    // TargetBlock's index among its parent's blocks, -1 without one; a
    // stored value lasts only until the next read.
    const int& GetBlockIndex() const;
    void SetBlockIndex(int index) { mBlockIndex = index; }

private:
    KfOoBlock* mTargetBlock = nullptr;
    mutable int mBlockIndex = -1;
};

class KfOoActionSetGlobalReferenceLabel : public KfOoActionSelectorBase {
    QIV_SELKA_OBJECT(KfOoActionSetGlobalReferenceLabel, "Qivx.QivKestoForge.KfCore.KfOoActionSetGlobalLabel")
public:
    KfOoActionSetGlobalReferenceLabel();
    static const char* GetDefaultName() { return "SetGlobalLabel"; }

    // Field "GlobalLabel".
    KfOoSelectorLabel* const& GetGlobalReferenceLabel() const { return mGlobalReferenceLabel; }
    void SetGlobalReferenceLabel(KfOoSelectorLabel* label) { mGlobalReferenceLabel = label; }

private:
    KfOoSelectorLabel* mGlobalReferenceLabel = nullptr;
};

class KfOoActionApplyDspBusSnapshot : public KfOoActionMixerBase {
    QIV_SELKA_OBJECT(KfOoActionApplyDspBusSnapshot, "Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot")
public:
    KfOoActionApplyDspBusSnapshot();
    static const char* GetDefaultName() { return "ApplySnapshot"; }

    // Field "Snapshot".
    KfOoDspSettingSnapshot* const& GetDspBusSnapshot() const { return mDspBusSnapshot; }
    void SetDspBusSnapshot(KfOoDspSettingSnapshot* snapshot) { mDspBusSnapshot = snapshot; }
    // Milliseconds.
    const float& GetSnapshotTransitionTime() const { return mSnapshotTransitionTime; }
    void SetSnapshotTransitionTime(float milliseconds) { mSnapshotTransitionTime = milliseconds; }

private:
    KfOoDspSettingSnapshot* mDspBusSnapshot = nullptr;
    float mSnapshotTransitionTime = 1000.0f;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
