#pragma once

#include <string>
#include <vector>

#include "model/KfOoBase.h"
#include "model/KfOoVoiceParam.h"

// Cue synths, cues, blocks, block destinations and track transition patterns.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSynthTrack;
class KfOoMIDI;
class KfOoSelector;

// Whether an action or setting reaches the sound object only or everything.
enum class ScopeType : int {
    SoundObject = 0,
    All = 1,
};

// How playback moves from one track to another.
enum class TrackTransitionType : int {
    Legato = 0,
    Dacapo = 1,
    None = 2,
};

// Everything placed in a cue's hierarchy: the cue itself, its tracks,
// sub-synths, regions, links and action tracks. The cue fields are read and
// written through the virtual accessors, which subclasses override.
class KfOoCueSynth : public KfOoVoiceParam,
                     public IKfOoTom,
                     public IKfOoColor,
                     public IKfOoOmitable,
                     public IKfOoLinkObjectState,
                     public IKfOoTimelineParam {
    QIV_SELKA_OBJECT(KfOoCueSynth, "Qivx.QivKestoForge.KfCore.KfOoCueSynth")
public:
    // The kind of a cue-synth object; 17 and 18 (the selector and mixer
    // action tracks) have no name.
    enum class SynthType : int {
        SynthPolyphonic = 0,
        SynthSequential = 1,
        SynthShuffle = 2,
        SynthRandom = 3,
        SynthRandomNoRepeat = 4,
        SynthSwitch = 5,
        ComboSequential = 6,
        TrackTransition = 7,
        MIDI = 8,
        _SynthSymbol = 9,
        Waveform = 10,
        SoundGenerator = 11,
        SynthLink = 12,
        ExternalSynthLink = 13,
        Track = 14,
        ActionTrack = 15,
        PlayerActionTrack = 16,
        MusicTransition = 19,
        HapticActionTrack = 20,
        InstrumentPluginTrack = 21,
        MIDITrack = 22,
        None = 23,
    };
    enum class PlaybackMode : int {
        Normal = 0,
        PlayList = 1,
    };
    // Which of several competing playbacks wins (cues and cue sheets).
    enum class PriorityType : int {
        LastPriority = 0,
        FirstPriority = 1,
    };
    // What happens to a voice that becomes silent.
    enum class VoiceBehaviorMode : int {
        Off = 0,
        VoiceStop = 1,
        VoiceVirtual = 2,
        VoiceVirtualResume = 3,
        VoiceVirtualRetrigger = 4,
    };
    enum class TrackType : int {
        Always = 0,
        Transition = 1,
        FirstAfterTransition = 2,
    };

    KfOoCueSynth();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    virtual const unsigned int& GetCueID() const { return mCueID; }
    virtual void SetCueID(unsigned int id) { mCueID = id; }
    // Read-only.
    virtual const double& GetSequenceDuration() const { return mSequenceDuration; }
    virtual const SynthType& GetSynthType() const { return mSynthType; }
    virtual void SetSynthType(SynthType type) { mSynthType = type; }
    virtual const std::string& GetLanguageName() const { return mLanguageName; }
    virtual void SetLanguageName(std::string name) { mLanguageName = std::move(name); }
    virtual const PlaybackMode& GetPlaybackMode() const { return mPlaybackMode; }
    virtual void SetPlaybackMode(PlaybackMode mode) { mPlaybackMode = mode; }
    virtual const bool& GetIgnoreKestoExPlayer() const { return mIgnoreKestoExPlayer; }
    virtual void SetIgnoreKestoExPlayer(bool ignore) { mIgnoreKestoExPlayer = ignore; }
    virtual const std::string& GetUserData() const { return mUserData; }
    virtual void SetUserData(std::string data) { mUserData = std::move(data); }
    virtual const double& GetDelayTimeMS() const { return mDelayTimeMS; }
    virtual void SetDelayTimeMS(double milliseconds) { mDelayTimeMS = milliseconds; }
    // Read-only field; the build records the size here.
    virtual const unsigned int& GetRegisterdEncodedFileSize() const { return mRegisterdEncodedFileSize; }
    virtual void SetRegisterdEncodedFileSize(unsigned int size) { mRegisterdEncodedFileSize = size; }
    virtual const bool& GetPlaybackLimitEnableFlag() const { return mPlaybackLimitEnableFlag; }
    virtual void SetPlaybackLimitEnableFlag(bool enable) { mPlaybackLimitEnableFlag = enable; }
    virtual const unsigned int& GetPlaybackLimits() const { return mPlaybackLimits; }
    virtual void SetPlaybackLimits(unsigned int limits) { mPlaybackLimits = limits; }
    virtual const PriorityType& GetCuePriorityType() const { return mCuePriorityType; }
    virtual void SetCuePriorityType(PriorityType type) { mCuePriorityType = type; }
    virtual const unsigned int& GetCuePriority() const { return mCuePriority; }
    virtual void SetCuePriority(unsigned int priority) { mCuePriority = priority; }
    virtual const PriorityType& GetCategoryPriorityType() const { return mCategoryPriorityType; }
    virtual void SetCategoryPriorityType(PriorityType type) { mCategoryPriorityType = type; }
    virtual const VoiceBehaviorMode& GetSilentMode() const { return mSilentMode; }
    virtual void SetSilentMode(VoiceBehaviorMode mode) { mSilentMode = mode; }
    virtual const double& GetPlaybackRatio() const { return mPlaybackRatio; }
    virtual void SetPlaybackRatio(double ratio) { mPlaybackRatio = ratio; }
    virtual const float& GetComboInterval() const { return mComboInterval; }
    virtual void SetComboInterval(float interval) { mComboInterval = interval; }
    virtual const int& GetComboLoopBack() const { return mComboLoopBack; }
    virtual void SetComboLoopBack(int loopBack) { mComboLoopBack = loopBack; }
    virtual const TrackType& GetTrackType() const { return mTrackType; }
    virtual void SetTrackType(TrackType type) { mTrackType = type; }
    // Read-only.
    virtual const bool& GetIsSelectorLabelEnabled() const { return mIsSelectorLabelEnabled; }
    // Read-only.
    virtual const std::string& GetPreviewCueName() const { return mPreviewCueName; }
    virtual const ScopeType& GetScopeType() const { return mScopeType; }
    virtual void SetScopeType(ScopeType type) { mScopeType = type; }

    // Read-only field: whether a block lies directly below the object.
    const bool& GetIsBlockUseCue() const;
    // How the cue-sheet build reads the switch source: 0 none, 2 a game
    // variable switching, 3 a selector switching, 4 a selector over a
    // polyphonic synth, 5 a selector driving a track transition.
    int GetSwitchVariableKind() const;

    const bool& GetSynthEndEnableFlag() const { return mSynthEndEnableFlag; }
    void SetSynthEndEnableFlag(bool enable) { mSynthEndEnableFlag = enable; }
    const double& GetSynthEndTime() const { return mSynthEndTime; }
    void SetSynthEndTime(double time) { mSynthEndTime = time; }
    // Timeline view state.
    const double& GetTimeLineHScrollPosition() const { return mTimeLineHScrollPosition; }
    void SetTimeLineHScrollPosition(double position) { mTimeLineHScrollPosition = position; }
    const int& GetTimeLineVScrollValue() const { return mTimeLineVScrollValue; }
    void SetTimeLineVScrollValue(int value) { mTimeLineVScrollValue = value; }
    const double& GetExpansion() const { return mExpansion; }
    void SetExpansion(double zoom) { mExpansion = zoom; }
    const double& GetTrackHeightId() const { return mTrackHeightId; }
    void SetTrackHeightId(double heightId) { mTrackHeightId = heightId; }
    const unsigned short& GetRandomNoRepeatingCount() const { return mRandomNoRepeatingCount; }
    void SetRandomNoRepeatingCount(unsigned short count) { mRandomNoRepeatingCount = count; }

private:
    unsigned int mCueID = 0;
    bool mSynthEndEnableFlag = false;
    double mSynthEndTime = 0.0;
    double mSequenceDuration = 0.0;
    SynthType mSynthType = SynthType::SynthPolyphonic;
    std::string mLanguageName;
    PlaybackMode mPlaybackMode = PlaybackMode::Normal;
    bool mIgnoreKestoExPlayer = false;
    std::string mUserData;
    double mDelayTimeMS = 0.0;
    unsigned int mRegisterdEncodedFileSize = 0;
    bool mPlaybackLimitEnableFlag = false;
    unsigned int mPlaybackLimits = 1;
    PriorityType mCuePriorityType = PriorityType::LastPriority;
    unsigned int mCuePriority = 0;
    PriorityType mCategoryPriorityType = PriorityType::LastPriority;
    VoiceBehaviorMode mSilentMode = VoiceBehaviorMode::Off;
    double mPlaybackRatio = 1.0;
    float mComboInterval = 0.0f;
    int mComboLoopBack = 0;
    mutable bool mIsBlockUseCue = false;
    double mTimeLineHScrollPosition = 0.0;
    int mTimeLineVScrollValue = 0;
    double mExpansion = 0.0;
    double mTrackHeightId = 2.0;
    TrackType mTrackType = TrackType::Always;
    bool mIsSelectorLabelEnabled = false;
    std::string mPreviewCueName;
    ScopeType mScopeType = ScopeType::All;
    unsigned short mRandomNoRepeatingCount = 1;
};

// The cue: the playable unit of a cue sheet.
class KfOoCueSynthCue : public KfOoCueSynth, public IKfOoTimebaseParam {
    QIV_SELKA_OBJECT(KfOoCueSynthCue, "Qivx.QivKestoForge.KfCore.KfOoCueSynthCue")
public:
    enum class Random3dShape : int {
        None = 0,
        Rectangle = 1,
        Cuboid = 2,
        Circle = 3,
        Cylinder = 4,
        Sphere = 5,
        Free = 6,
        List = 7,
    };

    KfOoCueSynthCue();

    // The 3D distance bounds may not cross; equal bounds are accepted.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    // A cue keeps a filter frequency of its own instead of the computed one.
    const float& GetBiquadFreq() const override { return mCueFilterFrequency; }

    KfOoSelector* const& GetStartMarkerSelector() const { return mStartMarkerSelector; }
    void SetStartMarkerSelector(KfOoSelector* selector) { mStartMarkerSelector = selector; }
    const bool& GetExpandBeatSyncSubTrack() const { return mExpandBeatSyncSubTrack; }
    void SetExpandBeatSyncSubTrack(bool expand) { mExpandBeatSyncSubTrack = expand; }
    KfOoTavenControl* const& GetPos3dDistanceTavenControl() const { return mPos3dDistanceTavenControl; }
    void SetPos3dDistanceTavenControl(KfOoTavenControl* control) { mPos3dDistanceTavenControl = control; }
    KfOoTavenControl* const& GetPos3dListenerBasedAzimuthAngleTavenControl() const
    {
        return mPos3dListenerBasedAzimuthAngleTavenControl;
    }
    void SetPos3dListenerBasedAzimuthAngleTavenControl(KfOoTavenControl* control)
    {
        mPos3dListenerBasedAzimuthAngleTavenControl = control;
    }
    KfOoTavenControl* const& GetPos3dSoundSourceBasedAzimuthAngleTavenControl() const
    {
        return mPos3dSoundSourceBasedAzimuthAngleTavenControl;
    }
    void SetPos3dSoundSourceBasedAzimuthAngleTavenControl(KfOoTavenControl* control)
    {
        mPos3dSoundSourceBasedAzimuthAngleTavenControl = control;
    }
    KfOoTavenControl* const& GetPos3dListenerBasedElevationAngleTavenControl() const
    {
        return mPos3dListenerBasedElevationAngleTavenControl;
    }
    void SetPos3dListenerBasedElevationAngleTavenControl(KfOoTavenControl* control)
    {
        mPos3dListenerBasedElevationAngleTavenControl = control;
    }
    KfOoTavenControl* const& GetPos3dSoundSourceBasedElevationAngleTavenControl() const
    {
        return mPos3dSoundSourceBasedElevationAngleTavenControl;
    }
    void SetPos3dSoundSourceBasedElevationAngleTavenControl(KfOoTavenControl* control)
    {
        mPos3dSoundSourceBasedElevationAngleTavenControl = control;
    }
    const TrackTransitionType& GetTrackTransitionType() const { return mTrackTransitionType; }
    void SetTrackTransitionType(TrackTransitionType type) { mTrackTransitionType = type; }
    const CurveType& GetMusicTransitionCurveType() const { return mMusicTransitionCurveType; }
    void SetMusicTransitionCurveType(CurveType type) { mMusicTransitionCurveType = type; }
    const double& GetMusicTransitionFadeinTime() const { return mMusicTransitionFadeinTime; }
    void SetMusicTransitionFadeinTime(double time) { mMusicTransitionFadeinTime = time; }
    const double& GetMusicTransitionFadeoutTime() const { return mMusicTransitionFadeoutTime; }
    void SetMusicTransitionFadeoutTime(double time) { mMusicTransitionFadeoutTime = time; }
    const double& GetMusicTransitionFadeinOffset() const { return mMusicTransitionFadeinOffset; }
    void SetMusicTransitionFadeinOffset(double offset) { mMusicTransitionFadeinOffset = offset; }
    const double& GetMusicTransitionFadeoutOffset() const { return mMusicTransitionFadeoutOffset; }
    void SetMusicTransitionFadeoutOffset(double offset) { mMusicTransitionFadeoutOffset = offset; }
    const std::string& GetMovieFilePath() const { return mMovieFilePath; }
    void SetMovieFilePath(std::string path) { mMovieFilePath = std::move(path); }
    // Field "LinkMIDI".
    KfOoMIDI* const& GetLinkMidi() const { return mLinkMidi; }
    void SetLinkMidi(KfOoMIDI* midi) { mLinkMidi = midi; }
    const Random3dShape& GetRandom3dShape() const { return mRandom3dShape; }
    void SetRandom3dShape(Random3dShape shape) { mRandom3dShape = shape; }
    const float& GetRandom3dRectangleLeftRight() const { return mRandom3dRectangleLeftRight; }
    void SetRandom3dRectangleLeftRight(float width) { mRandom3dRectangleLeftRight = width; }
    const float& GetRandom3dRectangleFrontBack() const { return mRandom3dRectangleFrontBack; }
    void SetRandom3dRectangleFrontBack(float depth) { mRandom3dRectangleFrontBack = depth; }
    const float& GetRandom3dCuboidLeftRight() const { return mRandom3dCuboidLeftRight; }
    void SetRandom3dCuboidLeftRight(float width) { mRandom3dCuboidLeftRight = width; }
    const float& GetRandom3dCuboidFrontBack() const { return mRandom3dCuboidFrontBack; }
    void SetRandom3dCuboidFrontBack(float depth) { mRandom3dCuboidFrontBack = depth; }
    const float& GetRandom3dCuboidTopBottom() const { return mRandom3dCuboidTopBottom; }
    void SetRandom3dCuboidTopBottom(float height) { mRandom3dCuboidTopBottom = height; }
    const float& GetRandom3dCircleRadius() const { return mRandom3dCircleRadius; }
    void SetRandom3dCircleRadius(float radius) { mRandom3dCircleRadius = radius; }
    const float& GetRandom3dCylinderRadius() const { return mRandom3dCylinderRadius; }
    void SetRandom3dCylinderRadius(float radius) { mRandom3dCylinderRadius = radius; }
    const float& GetRandom3dCylinderTopBottom() const { return mRandom3dCylinderTopBottom; }
    void SetRandom3dCylinderTopBottom(float height) { mRandom3dCylinderTopBottom = height; }
    const float& GetRandom3dSphereRadius() const { return mRandom3dSphereRadius; }
    void SetRandom3dSphereRadius(float radius) { mRandom3dSphereRadius = radius; }
    const bool& GetRandom3dFollowPosition() const { return mRandom3dFollowPosition; }
    void SetRandom3dFollowPosition(bool follow) { mRandom3dFollowPosition = follow; }

private:
    KfOoSelector* mStartMarkerSelector = nullptr;
    bool mExpandBeatSyncSubTrack = true;
    KfOoTavenControl* mPos3dDistanceTavenControl = nullptr;
    KfOoTavenControl* mPos3dListenerBasedAzimuthAngleTavenControl = nullptr;
    KfOoTavenControl* mPos3dSoundSourceBasedAzimuthAngleTavenControl = nullptr;
    KfOoTavenControl* mPos3dListenerBasedElevationAngleTavenControl = nullptr;
    KfOoTavenControl* mPos3dSoundSourceBasedElevationAngleTavenControl = nullptr;
    TrackTransitionType mTrackTransitionType = TrackTransitionType::Legato;
    CurveType mMusicTransitionCurveType = CurveType::Linear;
    double mMusicTransitionFadeinTime = 0.0;
    double mMusicTransitionFadeoutTime = 0.0;
    double mMusicTransitionFadeinOffset = 0.0;
    double mMusicTransitionFadeoutOffset = 0.0;
    std::string mMovieFilePath;
    float mCueFilterFrequency = 0.0f;
    KfOoMIDI* mLinkMidi = nullptr;
    qiv_uuid mLinkId;
    Random3dShape mRandom3dShape = Random3dShape::None;
    float mRandom3dRectangleLeftRight = 10.0f;
    float mRandom3dRectangleFrontBack = 10.0f;
    float mRandom3dCuboidLeftRight = 10.0f;
    float mRandom3dCuboidFrontBack = 10.0f;
    float mRandom3dCuboidTopBottom = 10.0f;
    float mRandom3dCircleRadius = 5.0f;
    float mRandom3dCylinderRadius = 5.0f;
    float mRandom3dCylinderTopBottom = 10.0f;
    float mRandom3dSphereRadius = 5.0f;
    bool mRandom3dFollowPosition = false;
};

// A section of a cue's timeline with its transition rules.
class KfOoBlock : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoBlock, "Qivx.QivKestoForge.KfCore.KfOoBlock")
public:
    enum class BlockTransitionDestinationType : int {
        None = 0,
        NextBlock = 1,
        BlockDestination = 2,
    };
    enum class BlockTransitionMode : int {
        Normal = 0,
        Relative = 1,
    };
    enum class BlockTransitionTiming : int {
        BlockEnd = 0,
        Division = 1,
        Immediate = 2,
    };
    enum class BlockTransitionBehavior : int {
        Stop = 0,
        None = 1,
    };
    // Registered with the block's other enumerations; no field holds it.
    enum class BlockSynchronizedType : int {
        BlockStart = 0,
    };

    KfOoBlock();
    static const char* GetDefaultName() { return "Block"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
    // A block is never shorter than its number of divisions.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;

    // Blocks to which no transition is allowed.
    const std::vector<int>& GetNoTransitionAllowedBlock() const { return mNoTransitionAllowedBlock; }
    void SetNoTransitionAllowedBlock(std::vector<int> blocks) { mNoTransitionAllowedBlock = std::move(blocks); }
    // Read-only: the durations of the block siblings before this one, and
    // that plus its own duration. Other children of the parent add nothing.
    const double& GetStartTime() const;
    const double& GetEndTime() const;
    // Milliseconds; field "BlockEndPositionMs".
    const double& GetBlockDuration() const { return mBlockDuration; }
    void SetBlockDuration(double milliseconds) { mBlockDuration = milliseconds; }
    const BlockTransitionDestinationType& GetBlockTransitionDestinationType() const
    {
        return mBlockTransitionDestinationType;
    }
    void SetBlockTransitionDestinationType(BlockTransitionDestinationType type)
    {
        mBlockTransitionDestinationType = type;
    }
    const int& GetBlockPlaybackLoopNum() const { return mBlockPlaybackLoopNum; }
    void SetBlockPlaybackLoopNum(int loops) { mBlockPlaybackLoopNum = loops; }
    const int& GetBlockDivisionNum() const { return mBlockDivisionNum; }
    void SetBlockDivisionNum(int divisions) { mBlockDivisionNum = divisions; }
    const BlockTransitionMode& GetBlockTransitionMode() const { return mBlockTransitionMode; }
    void SetBlockTransitionMode(BlockTransitionMode mode) { mBlockTransitionMode = mode; }
    const BlockTransitionTiming& GetBlockTransitionTiming() const { return mBlockTransitionTiming; }
    void SetBlockTransitionTiming(BlockTransitionTiming timing) { mBlockTransitionTiming = timing; }
    const BlockTransitionBehavior& GetBlockTransitionBehavior() const { return mBlockTransitionBehavior; }
    void SetBlockTransitionBehavior(BlockTransitionBehavior behavior) { mBlockTransitionBehavior = behavior; }

private:
    std::vector<int> mNoTransitionAllowedBlock;
    mutable double mStartTime = 0.0;
    mutable double mEndTime = 0.0;
    double mBlockDuration = 10000.0;
    BlockTransitionDestinationType mBlockTransitionDestinationType = BlockTransitionDestinationType::None;
    int mBlockPlaybackLoopNum = 0;
    int mBlockDivisionNum = 2;
    BlockTransitionMode mBlockTransitionMode = BlockTransitionMode::Normal;
    BlockTransitionTiming mBlockTransitionTiming = BlockTransitionTiming::BlockEnd;
    BlockTransitionBehavior mBlockTransitionBehavior = BlockTransitionBehavior::Stop;
};

// A block that a block may jump to.
class KfOoBlockDest : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBlockDest, "Qivx.QivKestoForge.KfCore.KfOoBlockDest")
public:
    static const char* GetDefaultName() { return "BlockDest"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    KfOoBlock* const& GetDestinationBlock() const { return mDestinationBlock; }
    void SetDestinationBlock(KfOoBlock* block) { mDestinationBlock = block; }
    // Read-only: the destination block's name, "NULL" without one.
    const std::string& GetDestinationBlockName() const;
    const float& GetRandomWeight() const { return mRandomWeight; }
    void SetRandomWeight(float weight) { mRandomWeight = weight; }

private:
    KfOoBlock* mDestinationBlock = nullptr;
    mutable std::string mDestinationBlockName;
    float mRandomWeight = 100.0f;
};

class KfOoBlockDestFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBlockDestFolder, "Qivx.QivKestoForge.KfCore.KfOoBlockDestFolder")
public:
    // How the next destination is chosen.
    enum class BlockDestType : int {
        Sequential = 0,
        Shuffle = 1,
        Random = 2,
        RandomNoRepeat = 3,
    };

    static const char* GetDefaultName() { return "BlockDestFolder"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    virtual const BlockDestType& GetBlockDestType() const { return mBlockDestType; }
    virtual void SetBlockDestType(BlockDestType type) { mBlockDestType = type; }

private:
    BlockDestType mBlockDestType = BlockDestType::Sequential;
};

// A transition between two tracks.
class KfOoTrackTransitionPattern : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTrackTransitionPattern, "Qivx.QivKestoForge.KfCore.KfOoTrackTransitionPattern")
public:
    bool CanDelete() const override { return true; }

    KfOoCueSynthTrack* const& GetSourceTrack() const { return mSourceTrack; }
    void SetSourceTrack(KfOoCueSynthTrack* track) { mSourceTrack = track; }
    KfOoCueSynthTrack* const& GetDestinationTrack() const { return mDestinationTrack; }
    void SetDestinationTrack(KfOoCueSynthTrack* track) { mDestinationTrack = track; }
    const TrackTransitionType& GetTrackTransitionType() const { return mTrackTransitionType; }
    void SetTrackTransitionType(TrackTransitionType type) { mTrackTransitionType = type; }

private:
    KfOoCueSynthTrack* mSourceTrack = nullptr;
    KfOoCueSynthTrack* mDestinationTrack = nullptr;
    TrackTransitionType mTrackTransitionType = TrackTransitionType::None;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
