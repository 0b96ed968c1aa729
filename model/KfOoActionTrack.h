#pragma once

#include <array>
#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Action tracks and cue links.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBeatSyncLabel;
class KfOoCueSheet;
class KfOoDspSetting;
class KfOoSelector;

// The kind of object that an action track's actions affect.
enum class TargetObjectType : int {
    None = 0,
    Cue = 1,
    Track = 2,
    Category = 3,
};

// How an action track's identification text is matched with cue names.
enum class ConditionType : int {
    Matches = 0,
    StartsWith = 1,
    EndsWith = 2,
};

// A cue-synth class whose kind is fixed by its class.
#define QIV_KF_FIXED_SYNTH_TYPE(Value)                                                 \
public:                                                                                \
    const SynthType& GetSynthType() const override { return mFixedSynthType; }         \
                                                                                       \
private:                                                                               \
    SynthType mFixedSynthType = Value;

// Carries actions that act at their time position. An action track never
// resolves bus names: its bus-send names and filter frequency are its own.
class KfOoCueSynthActionTrackBase : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthActionTrackBase, "Qivx.QivKestoForge.KfCore.KfOoCueSynthActionTrackBase")
public:
    KfOoCueSynthActionTrackBase();

#define QIV_KF_OWN_BUS_SEND_NAME(N) \
    const std::string& GetBusSendExName##N() const override { return mBusSendExNames[N]; }
    QIV_KF_OWN_BUS_SEND_NAME(0)
    QIV_KF_OWN_BUS_SEND_NAME(1)
    QIV_KF_OWN_BUS_SEND_NAME(2)
    QIV_KF_OWN_BUS_SEND_NAME(3)
    QIV_KF_OWN_BUS_SEND_NAME(4)
    QIV_KF_OWN_BUS_SEND_NAME(5)
    QIV_KF_OWN_BUS_SEND_NAME(6)
    QIV_KF_OWN_BUS_SEND_NAME(7)
#undef QIV_KF_OWN_BUS_SEND_NAME
    const float& GetBiquadFreq() const override { return mBiquadFreq; }
    std::string GetBusNameFromBusMap(const std::string&) const override { return std::string(); }

private:
    float mBiquadFreq = 0.0f;
    std::array<std::string, kBusSendCount> mBusSendExNames;
};

// Acts on a cue, a track or a category. A cue can also be named by a pattern
// that the cue's name must start or end with. The target data are caches of
// TargetObject: each getter refreshes its own, and a placeholder target
// leaves the stored (loaded) values alone until it is resolved.
class KfOoCueSynthActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthActionTrack")
    QIV_KF_FIXED_SYNTH_TYPE(SynthType::ActionTrack)
public:
    // The id of no target.
    static constexpr unsigned int kNoTargetId = 2147483647u;

    static const char* GetDefaultName() { return "ActionTrack"; }
    // The number of siblings before `object` whose class is exactly the
    // track class and that are not omitted; -1 without a parent.
    static int GetIndexAmongSameTypeSiblings(const Selka::Selka2Object* object);

    // A "TargetName" pattern must be a prefix (or suffix) of the target's name.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    // The pattern fields only apply to a cue target matched by a pattern.
    bool IsEditable(const std::string& fieldName) const override;

    KfOoBeatSyncLabel* const& GetTargetBeatSyncLabel() const { return mTargetBeatSyncLabel; }
    void SetTargetBeatSyncLabel(KfOoBeatSyncLabel* label) { mTargetBeatSyncLabel = label; }
    const std::string& GetTargetIdentificationText() const { return mTargetIdentificationText; }
    void SetTargetIdentificationText(std::string text) { mTargetIdentificationText = std::move(text); }
    const bool& GetIncludingCueSheetName() const { return mIncludingCueSheetName; }
    void SetIncludingCueSheetName(bool include) { mIncludingCueSheetName = include; }

    KfOoBase* const& GetTargetObject() const { return mTargetObject; }
    // Empties an identification text that a new target's name does not
    // match, then refreshes the target data.
    void SetTargetObject(KfOoBase* target);
    void RefreshTargetInfo();

    const TargetObjectType& GetTargetObjectType() const;
    void SetTargetObjectType(TargetObjectType type) { mTargetObjectType = type; }
    // The identification text while it names a cue by pattern, otherwise the
    // target's short name.
    const std::string& GetTargetName() const;
    // Sets the identification text; ignored under the "Matches" condition.
    void SetTargetName(std::string name);
    const ConditionType& GetTargetIdentificationCondition() const { return mTargetIdentificationCondition; }
    // Empties an identification text that the target's name no longer matches.
    void SetTargetIdentificationCondition(ConditionType condition);
    // A cue's CueID or a category's id.
    const unsigned int& GetTargetId() const;
    void SetTargetId(unsigned int id) { mTargetId = id; }
    // The name of the cue sheet that holds a cue-synth target.
    const std::string& GetCueSeetNameOfTargetObject() const;
    void SetCueSeetNameOfTargetObject(std::string name) { mCueSeetNameOfTargetObject = std::move(name); }
    // Read-only.
    const unsigned int& GetCueIdOfTargetObject() const;
    const int& GetTargetTrackIndex() const;
    void SetTargetTrackIndex(int index) { mTargetTrackIndex = index; }
    // Read-only: the target's cue-sheet name unless a pattern that leaves it
    // out is in use.
    const std::string& GetCueSheetName() const;

private:
    KfOoBeatSyncLabel* mTargetBeatSyncLabel = nullptr;
    std::string mTargetIdentificationText;
    bool mIncludingCueSheetName = true;
    KfOoBase* mTargetObject = nullptr;
    mutable TargetObjectType mTargetObjectType = TargetObjectType::None;
    mutable std::string mTargetName;
    ConditionType mTargetIdentificationCondition = ConditionType::Matches;
    mutable unsigned int mTargetId = kNoTargetId;
    mutable std::string mCueSeetNameOfTargetObject;
    mutable unsigned int mCueIdOfTargetObject = kNoTargetId;
    mutable int mTargetTrackIndex = -1;
    mutable std::string mCueSheetName;
};

// Acts on a selector.
class KfOoCueSynthSelectorActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthSelectorActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthSelectorActionTrack")
    QIV_KF_FIXED_SYNTH_TYPE(static_cast<SynthType>(17))
public:
    static const char* GetDefaultName() { return "SelectorActionTrack"; }

    KfOoSelector* const& GetTargetObject() const { return mTargetObject; }
    void SetTargetObject(KfOoSelector* selector) { mTargetObject = selector; }
    // The target's short name; empty without one.
    const std::string& GetTargetObjectName() const;

private:
    KfOoSelector* mTargetObject = nullptr;
    mutable std::string mTargetObjectName;
};

// Acts on a DSP setting.
class KfOoCueSynthMixerActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthMixerActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthMixerActionTrack")
    QIV_KF_FIXED_SYNTH_TYPE(static_cast<SynthType>(18))
public:
    static const char* GetDefaultName() { return "MixerActionTrack"; }

    KfOoDspSetting* const& GetTargetObject() const { return mTargetObject; }
    void SetTargetObject(KfOoDspSetting* setting) { mTargetObject = setting; }
    // The target's short name; empty without one.
    const std::string& GetTargetObjectName() const;

private:
    KfOoDspSetting* mTargetObject = nullptr;
    mutable std::string mTargetObjectName;
};

// Carries player-fader actions; no target of its own.
class KfOoCueSynthPlayerActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthPlayerActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthPlayerActionTrack")
    QIV_KF_FIXED_SYNTH_TYPE(SynthType::PlayerActionTrack)
public:
    static const char* GetDefaultName() { return "PlayerActionTrack"; }
};

// Carries haptic actions; no target of its own.
class KfOoCueSynthVibrelActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthVibrelActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthVibrelActionTrack")
    QIV_KF_FIXED_SYNTH_TYPE(SynthType::HapticActionTrack)
};

// Places another cue inside a cue.
class KfOoCueSynthLinkBase : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthLinkBase, "Qivx.QivKestoForge.KfCore.KfOoCueSynthLinkBase")
public:
    KfOoCueSynthLinkBase();

    const float& GetBiquadFreq() const override { return mBiquadFreq; }

private:
    float mBiquadFreq = 0.0f;
};

// Plays a cue of the same project.
class KfOoCueSynthLink : public KfOoCueSynthLinkBase {
    QIV_SELKA_OBJECT(KfOoCueSynthLink, "Qivx.QivKestoForge.KfCore.KfOoCueSynthLink")
    QIV_KF_FIXED_SYNTH_TYPE(SynthType::SynthLink)
public:
    static const char* GetDefaultName() { return "CueLink"; }

    KfOoCueSynthCue* const& GetLinkCueSynth() const { return mLinkCueSynth; }
    void SetLinkCueSynth(KfOoCueSynthCue* cue) { mLinkCueSynth = cue; }

private:
    KfOoCueSynthCue* mLinkCueSynth = nullptr;
};

// Plays a cue of another cue sheet, named by the cue sheet, the cue's id and
// the cue's name (the link's own name).
class KfOoCueSynthExternalSynthLink : public KfOoCueSynthLinkBase {
    QIV_SELKA_OBJECT(KfOoCueSynthExternalSynthLink, "Qivx.QivKestoForge.KfCore.KfOoCueSynthExternalSynthLink")
    QIV_KF_FIXED_SYNTH_TYPE(SynthType::ExternalSynthLink)
public:
    const std::string& GetExternalLinkCueName() const { return GetDisplayName(); }
    // Renames the link.
    void SetExternalLinkCueName(std::string name);
    const unsigned int& GetExternalLinkCueId() const { return mExternalLinkCueId; }
    void SetExternalLinkCueId(unsigned int id) { mExternalLinkCueId = id; }
    // May be a placeholder until the other cue sheet is loaded.
    KfOoCueSheet* const& GetLinkCueSheet() const { return mLinkCueSheet; }
    void SetLinkCueSheet(KfOoCueSheet* cueSheet) { mLinkCueSheet = cueSheet; }
    // Read-only: a real cue sheet, not a placeholder, is linked.
    const bool& GetIsLinkCueSheetRestored() const;
    // The linked cue sheet's short name, empty without one.
    const std::string& RefreshLinkedCueSheetName();
    // Milliseconds, for display only.
    const double& GetExternalLinkCueLengthMS() const { return mExternalLinkCueLengthMS; }
    void SetExternalLinkCueLengthMS(double milliseconds) { mExternalLinkCueLengthMS = milliseconds; }

private:
    std::string mExternalCueName;
    unsigned int mExternalLinkCueId = 0;
    KfOoCueSheet* mLinkCueSheet = nullptr;
    std::string mLinkedCueSheetName;
    mutable bool mIsLinkCueSheetRestored = false;
    double mExternalLinkCueLengthMS = 1000.0;
};

#undef QIV_KF_FIXED_SYNTH_TYPE

} // namespace Qivx::Zel2::QivKestoForge::KfCore
