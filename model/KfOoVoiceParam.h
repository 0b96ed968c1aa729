#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/KfOoBase.h"

// Voice parameters, categories, voice pools and voice limits.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCategory;
class KfOoSelectorLabel;
class KfOoSwitchVariable;
class KfOoTavenControl;
class KfOoVoiceLimitGroup;

using CategoryList = std::vector<KfOoCategory*>;

// An object that belongs to up to 16 categories.
class KfOoCategoryHolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoCategoryHolder, "Qivx.QivKestoForge.KfCore.KfOoCategoryHolder")
public:
    static constexpr int kCategoryCount = 16;

    // The set categories in slot order; rebuilt only after a slot changed.
    virtual const CategoryList& GetCategoryObjects() const;
    // Fills the slots from the list in order; entries past the last slot are
    // dropped and the remaining slots cleared.
    virtual void SetCategoryObjects(CategoryList categories);

    // Null, and no change, for an index outside 0 to 15.
    KfOoCategory* GetCategoryAt(int index) const;
    void SetCategoryAt(int index, KfOoCategory* category);

#define QIV_KF_CATEGORY_SLOT(N)                                                                   \
    KfOoCategory* const& GetCategory##N() const { return mCategories[N]; }                        \
    void SetCategory##N(KfOoCategory* category) { SetCategoryAt(N, category); }
    QIV_KF_CATEGORY_SLOT(0)
    QIV_KF_CATEGORY_SLOT(1)
    QIV_KF_CATEGORY_SLOT(2)
    QIV_KF_CATEGORY_SLOT(3)
    QIV_KF_CATEGORY_SLOT(4)
    QIV_KF_CATEGORY_SLOT(5)
    QIV_KF_CATEGORY_SLOT(6)
    QIV_KF_CATEGORY_SLOT(7)
    QIV_KF_CATEGORY_SLOT(8)
    QIV_KF_CATEGORY_SLOT(9)
    QIV_KF_CATEGORY_SLOT(10)
    QIV_KF_CATEGORY_SLOT(11)
    QIV_KF_CATEGORY_SLOT(12)
    QIV_KF_CATEGORY_SLOT(13)
    QIV_KF_CATEGORY_SLOT(14)
    QIV_KF_CATEGORY_SLOT(15)
#undef QIV_KF_CATEGORY_SLOT

    const bool& GetEnableDependedParent() const { return mEnableDependedParent; }
    void SetEnableDependedParent(bool enable) { mEnableDependedParent = enable; }
    const bool& GetDependingParent() const { return mDependingParent; }
    void SetDependingParent(bool depending) { mDependingParent = depending; }

private:
    mutable CategoryList mCategoryObjects;
    std::array<KfOoCategory*, kCategoryCount> mCategories{};
    bool mEnableDependedParent = false;
    bool mDependingParent = false;
};

// The voice and playback parameters of every cue-synth object. The fields
// with virtual accessors are read and written through them, so a subclass
// that overrides one changes what the field holds.
class KfOoVoiceParam : public KfOoCategoryHolder, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoVoiceParam, "Qivx.QivKestoForge.KfCore.KfOoVoiceParam")
public:
    enum class PanType : int {
        Default = 0,
        Pan3D = 1,
        Position3d = 2,
        Auto = 3,
    };
    enum class VoicePriorityType : int {
        LastPriority = 0,
        FirstPriority = 1,
    };
    enum class BiquadType : int {
        Off = 0,
        LowPass = 1,
        HiPass = 2,
        Notch = 3,
        LowShelf = 4,
        HiSelf = 5,
        PeaqingEQ = 6,
    };
    static constexpr int kBusSendCount = 8;

    KfOoVoiceParam();

    virtual const bool& GetMuteFlag() const { return mMuteFlag; }
    virtual void SetMuteFlag(bool mute) { mMuteFlag = mute; }
    virtual const float& GetVolume() const { return mVolume; }
    virtual void SetVolume(float volume) { mVolume = volume; }
    virtual const float& GetVolumeRnd() const { return mVolumeRnd; }
    virtual void SetVolumeRnd(float range) { mVolumeRnd = range; }
    virtual const bool& GetTrackMonoFlag() const { return mTrackMonoFlag; }
    virtual void SetTrackMonoFlag(bool mono) { mTrackMonoFlag = mono; }
    // Milliseconds.
    virtual const unsigned short& GetMultiplePlaybackProhibitionTime() const
    {
        return mMultiplePlaybackProhibitionTime;
    }
    virtual void SetMultiplePlaybackProhibitionTime(unsigned short milliseconds)
    {
        mMultiplePlaybackProhibitionTime = milliseconds;
    }
    virtual const float& GetRandomWeight() const { return mRandomWeight; }
    virtual void SetRandomWeight(float weight) { mRandomWeight = weight; }
    virtual KfOoSwitchVariable* const& GetSwitchVariable() const { return mSwitchVariable; }
    virtual void SetSwitchVariable(KfOoSwitchVariable* variable) { mSwitchVariable = variable; }
    virtual const float& GetSwitchRange() const { return mSwitchRange; }
    virtual void SetSwitchRange(float range) { mSwitchRange = range; }
    virtual KfOoSelectorLabel* const& GetDefaultSelectorLabel() const { return mDefaultSelectorLabel; }
    virtual void SetDefaultSelectorLabel(KfOoSelectorLabel* label) { mDefaultSelectorLabel = label; }
    virtual KfOoSelectorLabel* const& GetSelectorLabel() const { return mSelectorLabel; }
    virtual void SetSelectorLabel(KfOoSelectorLabel* label) { mSelectorLabel = label; }
    // Percent.
    virtual const float& GetPlaybackProbability() const { return mPlaybackProbability; }
    virtual void SetPlaybackProbability(float percent) { mPlaybackProbability = percent; }
    virtual const float& GetPlaybackTimingRnd() const { return mPlaybackTimingRnd; }
    virtual void SetPlaybackTimingRnd(float range) { mPlaybackTimingRnd = range; }
    // 0 does not repeat.
    virtual const float& GetAutoRepeatInterval() const { return mAutoRepeatInterval; }
    virtual void SetAutoRepeatInterval(float interval) { mAutoRepeatInterval = interval; }
    // -1 repeats endlessly, 0 plays once.
    virtual const int& GetAutoRepeatNum() const { return mAutoRepeatNum; }
    virtual void SetAutoRepeatNum(int count) { mAutoRepeatNum = count; }
    virtual const float& GetPreDelayTime() const { return mPreDelayTime; }
    virtual void SetPreDelayTime(float time) { mPreDelayTime = time; }
    virtual const float& GetPreDelayTimeRnd() const { return mPreDelayTimeRnd; }
    virtual void SetPreDelayTimeRnd(float range) { mPreDelayTimeRnd = range; }
    virtual const PanType& GetPanType() const { return mPanType; }
    virtual void SetPanType(PanType type) { mPanType = type; }
    virtual const float& GetPanAngle() const { return mPanAngle; }
    virtual void SetPanAngle(float angle) { mPanAngle = angle; }
    virtual const float& GetPanAngleRnd() const { return mPanAngleRnd; }
    virtual void SetPanAngleRnd(float range) { mPanAngleRnd = range; }
    virtual const float& GetPanDistance() const { return mPanDistance; }
    virtual void SetPanDistance(float distance) { mPanDistance = distance; }
    virtual const float& GetPanDistanceRnd() const { return mPanDistanceRnd; }
    virtual void SetPanDistanceRnd(float range) { mPanDistanceRnd = range; }
    virtual const float& GetPanVolume() const { return mPanVolume; }
    virtual void SetPanVolume(float volume) { mPanVolume = volume; }
    virtual const float& GetCenterVolume() const { return mCenterVolume; }
    virtual void SetCenterVolume(float volume) { mCenterVolume = volume; }
    virtual const float& GetLFEVolume() const { return mLFEVolume; }
    virtual void SetLFEVolume(float volume) { mLFEVolume = volume; }
    virtual const float& GetPos3dVolume() const { return mPos3dVolume; }
    virtual void SetPos3dVolume(float volume) { mPos3dVolume = volume; }
    virtual const float& GetPos3dInsideAngle() const { return mPos3dInsideAngle; }
    virtual void SetPos3dInsideAngle(float angle) { mPos3dInsideAngle = angle; }
    virtual const float& GetPos3dOutsideAngle() const { return mPos3dOutsideAngle; }
    virtual void SetPos3dOutsideAngle(float angle) { mPos3dOutsideAngle = angle; }
    virtual const float& GetPos3dDistanceMin() const { return mPos3dDistanceMin; }
    virtual void SetPos3dDistanceMin(float distance) { mPos3dDistanceMin = distance; }
    virtual const float& GetPos3dDistanceMax() const { return mPos3dDistanceMax; }
    virtual void SetPos3dDistanceMax(float distance) { mPos3dDistanceMax = distance; }
    virtual const float& GetPos3dDopplerCoefficient() const { return mPos3dDopplerCoefficient; }
    virtual void SetPos3dDopplerCoefficient(float coefficient) { mPos3dDopplerCoefficient = coefficient; }
    virtual KfOoTavenControl* const& GetPos3dTavenControl() const { return mPos3dTavenControl; }
    virtual void SetPos3dTavenControl(KfOoTavenControl* control) { mPos3dTavenControl = control; }
    virtual KfOoTavenControl* const& GetPos3dTavenControlAngle() const { return mPos3dTavenControlAngle; }
    virtual void SetPos3dTavenControlAngle(KfOoTavenControl* control) { mPos3dTavenControlAngle = control; }
    virtual KfOoTavenControl* const& GetPos3dSoundSourceBasedAngleTavenControl() const
    {
        return mPos3dSoundSourceBasedAngleTavenControl;
    }
    virtual void SetPos3dSoundSourceBasedAngleTavenControl(KfOoTavenControl* control)
    {
        mPos3dSoundSourceBasedAngleTavenControl = control;
    }
    virtual const bool& GetFixedAngleZeroWithinMinDistance() const { return mFixedAngleZeroWithinMinDistance; }
    virtual void SetFixedAngleZeroWithinMinDistance(bool fixed) { mFixedAngleZeroWithinMinDistance = fixed; }
    // Cents.
    virtual const float& GetPitch() const { return mPitch; }
    virtual void SetPitch(float cents) { mPitch = cents; }
    virtual const float& GetPitchRnd() const { return mPitchRnd; }
    virtual void SetPitchRnd(float range) { mPitchRnd = range; }
    virtual const float& GetVoicePriority() const { return mVoicePriority; }
    virtual void SetVoicePriority(float priority) { mVoicePriority = priority; }
    virtual const VoicePriorityType& GetVoicePriorityType() const { return mVoicePriorityType; }
    virtual void SetVoicePriorityType(VoicePriorityType type) { mVoicePriorityType = type; }
    virtual KfOoVoiceLimitGroup* const& GetVoiceLimitGroup() const { return mVoiceLimitGroup; }
    virtual void SetVoiceLimitGroup(KfOoVoiceLimitGroup* group) { mVoiceLimitGroup = group; }

    // The eight bus sends. A send's name is looked up in the bus map that
    // applies to the object on every read; the member only keeps the last
    // answer. Only send 0 has a name setter.
#define QIV_KF_BUS_SEND_USE_AND_NAME(N)                                                          \
    virtual const bool& GetBusSendExUseFlag##N() const { return mBusSends[N].useFlag; }           \
    virtual void SetBusSendExUseFlag##N(bool use) { mBusSends[N].useFlag = use; }                 \
    virtual const std::string& GetBusSendExName##N() const { return ResolveBusSendExName(N); }
#define QIV_KF_BUS_SEND_LEVEL(N)                                                                  \
    virtual const float& GetBusSendEx##N() const { return mBusSends[N].level; }                   \
    virtual void SetBusSendEx##N(float level) { mBusSends[N].level = level; }
    QIV_KF_BUS_SEND_USE_AND_NAME(0)
    virtual void SetBusSendExName0(std::string name) { mBusSends[0].name = std::move(name); }
    QIV_KF_BUS_SEND_LEVEL(0)
    QIV_KF_BUS_SEND_USE_AND_NAME(1)
    QIV_KF_BUS_SEND_LEVEL(1)
    QIV_KF_BUS_SEND_USE_AND_NAME(2)
    QIV_KF_BUS_SEND_LEVEL(2)
    QIV_KF_BUS_SEND_USE_AND_NAME(3)
    QIV_KF_BUS_SEND_LEVEL(3)
    QIV_KF_BUS_SEND_USE_AND_NAME(4)
    QIV_KF_BUS_SEND_LEVEL(4)
    QIV_KF_BUS_SEND_USE_AND_NAME(5)
    QIV_KF_BUS_SEND_LEVEL(5)
    QIV_KF_BUS_SEND_USE_AND_NAME(6)
    QIV_KF_BUS_SEND_LEVEL(6)
    QIV_KF_BUS_SEND_USE_AND_NAME(7)
    QIV_KF_BUS_SEND_LEVEL(7)
#undef QIV_KF_BUS_SEND_LEVEL
#undef QIV_KF_BUS_SEND_USE_AND_NAME

    virtual const bool& GetEnableTrackFilterSetting() const { return mEnableTrackFilterSetting; }
    virtual void SetEnableTrackFilterSetting(bool enable) { mEnableTrackFilterSetting = enable; }
    // Read-only; classes with a filter switch of their own answer it.
    virtual const bool& GetBiquadEnableFlag() const { return mBiquadEnableFlag; }
    virtual const BiquadType& GetBiquadType() const { return mBiquadType; }
    virtual void SetBiquadType(BiquadType type) { mBiquadType = type; }
    // Normalized cut-off, 0 to 1.
    virtual const float& GetBiquadCof() const { return mBiquadCof; }
    virtual void SetBiquadCof(float cutoff) { mBiquadCof = cutoff; }
    // The cut-off in Hz, 24 to 24000 on a logarithmic scale, from BiquadCof.
    virtual const float& GetBiquadFreq() const;
    virtual const float& GetBiquadCofRnd() const { return mBiquadCofRnd; }
    virtual void SetBiquadCofRnd(float range) { mBiquadCofRnd = range; }
    virtual const float& GetBiquadQ() const { return mBiquadQ; }
    virtual void SetBiquadQ(float q) { mBiquadQ = q; }
    virtual const float& GetBiquadQRnd() const { return mBiquadQRnd; }
    virtual void SetBiquadQRnd(float range) { mBiquadQRnd = range; }
    virtual const float& GetBiquadGain() const { return mBiquadGain; }
    virtual void SetBiquadGain(float gain) { mBiquadGain = gain; }
    // Read-only.
    virtual const bool& GetBandPassEnableFlag() const { return mBandPassEnableFlag; }
    // Normalized, 0 to 1.
    virtual const float& GetBandPassHi() const { return mBandPassHi; }
    virtual void SetBandPassHi(float high) { mBandPassHi = high; }
    virtual const float& GetBandPassLow() const { return mBandPassLow; }
    virtual void SetBandPassLow(float low) { mBandPassLow = low; }
    // Read-only.
    virtual const bool& GetEgEnableFlag() const { return mEgEnableFlag; }
    virtual const float& GetEgAttackTimeMs() const { return mEgAttackTimeMs; }
    virtual void SetEgAttackTimeMs(float milliseconds) { mEgAttackTimeMs = milliseconds; }
    virtual const float& GetEgHoldTimeMs() const { return mEgHoldTimeMs; }
    virtual void SetEgHoldTimeMs(float milliseconds) { mEgHoldTimeMs = milliseconds; }
    virtual const float& GetEgDecayTimeMs() const { return mEgDecayTimeMs; }
    virtual void SetEgDecayTimeMs(float milliseconds) { mEgDecayTimeMs = milliseconds; }
    virtual const float& GetEgSustainLevel() const { return mEgSustainLevel; }
    virtual void SetEgSustainLevel(float level) { mEgSustainLevel = level; }
    virtual const float& GetEgReleaseTimeMs() const { return mEgReleaseTimeMs; }
    virtual void SetEgReleaseTimeMs(float milliseconds) { mEgReleaseTimeMs = milliseconds; }
    virtual const CurveType& GetEgAttackCurveType() const { return mEgAttackCurveType; }
    virtual void SetEgAttackCurveType(CurveType type) { mEgAttackCurveType = type; }
    virtual const float& GetEgAttackCurveStrength() const { return mEgAttackCurveStrength; }
    virtual void SetEgAttackCurveStrength(float strength) { mEgAttackCurveStrength = strength; }
    virtual const CurveType& GetEgDecayCurveType() const { return mEgDecayCurveType; }
    virtual void SetEgDecayCurveType(CurveType type) { mEgDecayCurveType = type; }
    virtual const float& GetEgDecayCurveStrength() const { return mEgDecayCurveStrength; }
    virtual void SetEgDecayCurveStrength(float strength) { mEgDecayCurveStrength = strength; }
    virtual const CurveType& GetEgReleaseCurveType() const { return mEgReleaseCurveType; }
    virtual void SetEgReleaseCurveType(CurveType type) { mEgReleaseCurveType = type; }
    virtual const float& GetEgReleaseCurveStrength() const { return mEgReleaseCurveStrength; }
    virtual void SetEgReleaseCurveStrength(float strength) { mEgReleaseCurveStrength = strength; }
    // The name that the effective bus map gives the key "DspBusName0" to
    // "DspBusName7"; empty without a bus map in the tree or for another key.
    virtual std::string GetBusNameFromBusMap(const std::string& key) const;

    // The bus maps set on ancestors, nearest first; the object's own is not
    // consulted.
    KfOoBusMap* GetInheritedBusMap() const override;
    // Inside a cue, the cue's own bus map wins over any closer one; otherwise
    // the inherited one.
    KfOoBusMap* GetEffectiveBusMap() const;

    const float& GetPanElevationAngle() const { return mPanElevationAngle; }
    void SetPanElevationAngle(float angle) { mPanElevationAngle = angle; }
    const float& GetPanElevationAngleRnd() const { return mPanElevationAngleRnd; }
    void SetPanElevationAngleRnd(float range) { mPanElevationAngleRnd = range; }
    const bool& GetVolumeEnableFlag() const { return mVolumeEnableFlag; }
    void SetVolumeEnableFlag(bool enable) { mVolumeEnableFlag = enable; }
    // Read-only field.
    const std::string& GetSelectorLabelPath() const { return mSelectorLabelPath; }
    void SetSelectorLabelPath(std::string path) { mSelectorLabelPath = std::move(path); }
    const bool& GetPanEnableFlag() const { return mPanEnableFlag; }
    void SetPanEnableFlag(bool enable) { mPanEnableFlag = enable; }
    const bool& GetPitchEnableFlag() const { return mPitchEnableFlag; }
    void SetPitchEnableFlag(bool enable) { mPitchEnableFlag = enable; }
    const bool& GetVoicePriorityEnableFlag() const { return mVoicePriorityEnableFlag; }
    void SetVoicePriorityEnableFlag(bool enable) { mVoicePriorityEnableFlag = enable; }
    const bool& GetBusSendEnableFlag() const { return mBusSendEnableFlag; }
    void SetBusSendEnableFlag(bool enable) { mBusSendEnableFlag = enable; }

private:
    struct BusSend {
        bool useFlag = false;
        // Cache of the last looked-up name.
        std::string name;
        float level = 1.0f;
    };

    const std::string& ResolveBusSendExName(int index) const;

    float mPanElevationAngle = 0.0f;
    float mPanElevationAngleRnd = 0.0f;
    bool mMuteFlag = false;
    bool mVolumeEnableFlag = true;
    float mVolume = 1.0f;
    float mVolumeRnd = 0.0f;
    bool mTrackMonoFlag = false;
    unsigned short mMultiplePlaybackProhibitionTime = 0;
    float mRandomWeight = 100.0f;
    KfOoSwitchVariable* mSwitchVariable = nullptr;
    float mSwitchRange = 0.5f;
    KfOoSelectorLabel* mDefaultSelectorLabel = nullptr;
    KfOoSelectorLabel* mSelectorLabel = nullptr;
    std::string mSelectorLabelPath;
    float mPlaybackProbability = 100.0f;
    float mPlaybackTimingRnd = 0.0f;
    float mAutoRepeatInterval = 0.0f;
    int mAutoRepeatNum = -1;
    float mPreDelayTime = 0.0f;
    float mPreDelayTimeRnd = 0.0f;
    PanType mPanType = PanType::Default;
    bool mPanEnableFlag = true;
    float mPanAngle = 0.0f;
    float mPanAngleRnd = 0.0f;
    float mPanDistance = 1.0f;
    float mPanDistanceRnd = 0.0f;
    float mPanVolume = 1.0f;
    float mCenterVolume = 1.0f;
    float mLFEVolume = 1.0f;
    float mPos3dVolume = 1.0f;
    float mPos3dInsideAngle = 1.0f;
    float mPos3dOutsideAngle = 1.0f;
    float mPos3dDistanceMin = 0.0f;
    float mPos3dDistanceMax = 0.0f;
    float mPos3dDopplerCoefficient = 0.0f;
    KfOoTavenControl* mPos3dTavenControl = nullptr;
    KfOoTavenControl* mPos3dTavenControlAngle = nullptr;
    KfOoTavenControl* mPos3dSoundSourceBasedAngleTavenControl = nullptr;
    bool mFixedAngleZeroWithinMinDistance = false;
    bool mPitchEnableFlag = true;
    float mPitch = 0.0f;
    float mPitchRnd = 0.0f;
    bool mVoicePriorityEnableFlag = true;
    float mVoicePriority = 0.0f;
    VoicePriorityType mVoicePriorityType = VoicePriorityType::LastPriority;
    KfOoVoiceLimitGroup* mVoiceLimitGroup = nullptr;
    bool mBusSendEnableFlag = true;
    mutable std::array<BusSend, kBusSendCount> mBusSends;
    bool mEnableTrackFilterSetting = true;
    bool mBiquadEnableFlag = false;
    BiquadType mBiquadType = BiquadType::Off;
    float mBiquadCof = 1.0f;
    mutable float mBiquadFreq = 24000.0f;
    float mBiquadCofRnd = 0.0f;
    float mBiquadQ = 1.0f;
    float mBiquadQRnd = 0.0f;
    float mBiquadGain = 1.0f;
    bool mBandPassEnableFlag = false;
    float mBandPassHi = 1.0f;
    float mBandPassLow = 0.0f;
    bool mEgEnableFlag = false;
    float mEgAttackTimeMs = 0.0f;
    float mEgHoldTimeMs = 0.0f;
    float mEgDecayTimeMs = 0.0f;
    float mEgSustainLevel = 1.0f;
    float mEgReleaseTimeMs = 0.0f;
    CurveType mEgAttackCurveType = CurveType::Linear;
    float mEgAttackCurveStrength = 1.0f;
    CurveType mEgDecayCurveType = CurveType::Linear;
    float mEgDecayCurveStrength = 1.0f;
    CurveType mEgReleaseCurveType = CurveType::Linear;
    float mEgReleaseCurveStrength = 1.0f;
};

class KfOoCategory : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoCategory, "Qivx.QivKestoForge.KfCore.KfOoCategory")
public:
    KfOoCategory();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    const unsigned int& GetCategoryId() const { return mCategoryId; }
    void SetCategoryId(unsigned int id) { mCategoryId = id; }
    const float& GetVolume() const { return mVolume; }
    void SetVolume(float volume) { mVolume = volume; }
    const bool& GetCueLimitEnableFlag() const { return mCueLimitEnableFlag; }
    void SetCueLimitEnableFlag(bool enable) { mCueLimitEnableFlag = enable; }
    const unsigned int& GetCueLimits() const { return mCueLimits; }
    void SetCueLimits(unsigned int limits) { mCueLimits = limits; }
    const bool& GetCueLimitShortDistancePriorityFlag() const { return mCueLimitShortDistancePriorityFlag; }
    void SetCueLimitShortDistancePriorityFlag(bool flag) { mCueLimitShortDistancePriorityFlag = flag; }
    // Milliseconds.
    const unsigned short& GetMultiplePlaybackProhibitionTime() const { return mMultiplePlaybackProhibitionTime; }
    void SetMultiplePlaybackProhibitionTime(unsigned short milliseconds)
    {
        mMultiplePlaybackProhibitionTime = milliseconds;
    }

private:
    unsigned int mCategoryId = 0;
    float mVolume = 1.0f;
    bool mCueLimitEnableFlag = false;
    unsigned int mCueLimits = 1;
    bool mCueLimitShortDistancePriorityFlag = false;
    unsigned short mMultiplePlaybackProhibitionTime = 0;
};

class KfOoCategoryGroup : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoCategoryGroup, "Qivx.QivKestoForge.KfCore.KfOoCategoryGroup")
public:
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

class KfOoVoiceLimitGroup : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoVoiceLimitGroup, "Qivx.QivKestoForge.KfCore.KfOoVoiceLimitGroup")
public:
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    const int& GetVoiceLimitNum() const { return mVoiceLimitNum; }
    void SetVoiceLimitNum(int limit) { mVoiceLimitNum = limit; }

private:
    int mVoiceLimitNum = 1;
};

class KfOoVoicePool : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoVoicePool, "Qivx.QivKestoForge.KfCore.KfOoVoicePool")
public:
    enum class VoicePoolCodecType : int {
        Standard = 0,
        ZEL = 1,
        XPA = 2,
        Wave = 3,
    };
    enum class VoicePoolStreamType : int {
        Memory = 0,
        MemoryAndStream = 1,
        Stream = 2,
    };

    static const char* GetDefaultName() { return "VoicePool"; }

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
    // The channel bounds may not cross, and only the XPA codec is accepted.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;

    const VoicePoolCodecType& GetVoicePoolCodecType() const { return mVoicePoolCodecType; }
    void SetVoicePoolCodecType(VoicePoolCodecType type) { mVoicePoolCodecType = type; }
    const VoicePoolStreamType& GetVoicePoolStreamType() const { return mVoicePoolStreamType; }
    void SetVoicePoolStreamType(VoicePoolStreamType type) { mVoicePoolStreamType = type; }
    const int& GetNumVoices() const { return mNumVoices; }
    void SetNumVoices(int voices) { mNumVoices = voices; }
    const int& GetMinChannels() const { return mMinChannels; }
    void SetMinChannels(int channels) { mMinChannels = channels; }
    const int& GetMaxChannels() const { return mMaxChannels; }
    void SetMaxChannels(int channels) { mMaxChannels = channels; }
    const int& GetMaxSamplingRate() const { return mMaxSamplingRate; }
    void SetMaxSamplingRate(int rate) { mMaxSamplingRate = rate; }

private:
    VoicePoolCodecType mVoicePoolCodecType = VoicePoolCodecType::XPA;
    VoicePoolStreamType mVoicePoolStreamType = VoicePoolStreamType::Memory;
    int mNumVoices = 1;
    int mMinChannels = 9;
    int mMaxChannels = 9;
    int mMaxSamplingRate = 48000;
};

class KfOoCategoryFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoCategoryFolder, "Qivx.QivKestoForge.KfCore.KfOoCategoryFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "Categories"; }
};

class KfOoVoicePoolFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoVoicePoolFolder, "Qivx.QivKestoForge.KfCore.KfOoVoicePoolFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "VoicePoolFolder"; }
};

class KfOoVoiceLimitGroupFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoVoiceLimitGroupFolder, "Qivx.QivKestoForge.KfCore.KfOoVoiceLimitGroupFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "VoiceLimitGroups"; }
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
