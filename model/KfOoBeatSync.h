#pragma once

#include <string>
#include <vector>

#include "model/KfOoBase.h"

// Beat sync: sync parameters, beat-sync labels and their folders.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBeatSyncLabel;

enum class SyncParamTypes : int {
    Beat = 0,
};

// How many waits for a start action are allowed.
enum class WaitStartAction : int {
    Unlimit = -1,
    One = 1,
};

// Lets playback follow the beat grid of the parameters below it; matched
// with action tracks through its label.
class KfOoBeatSync : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBeatSync, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncTrack")
public:
    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    KfOoBeatSyncLabel* const& GetTargetLabel() const { return mTargetLabel; }
    void SetTargetLabel(KfOoBeatSyncLabel* label) { mTargetLabel = label; }

private:
    KfOoBeatSyncLabel* mTargetLabel = nullptr;
};

class KfOoSyncParam : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSyncParam, "Qivx.QivKestoForge.KfCore.KfOoSyncParam")
public:
    virtual const SyncParamTypes& GetSyncType() const { return mSyncType; }
    virtual void SetSyncType(SyncParamTypes type) { mSyncType = type; }

private:
    SyncParamTypes mSyncType = SyncParamTypes::Beat;
};

// Tempo, time signature and active beat positions from a start time on.
class KfOoBeatSyncParam : public KfOoSyncParam, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoBeatSyncParam, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncParam")
public:
    static constexpr int kDefaultBeatCount = 32;

    KfOoBeatSyncParam();
    static const char* GetDefaultName() { return "BeatSyncParam"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    const WaitStartAction& GetNumWaitStartAction() const { return mNumWaitStartAction; }
    void SetNumWaitStartAction(WaitStartAction count) { mNumWaitStartAction = count; }
    const bool& GetEnableCallback() const { return mEnableCallback; }
    void SetEnableCallback(bool enable) { mEnableCallback = enable; }
    // Milliseconds from which these parameters apply.
    const double& GetDelayTimeMS() const { return mDelayTimeMS; }
    void SetDelayTimeMS(double milliseconds) { mDelayTimeMS = milliseconds; }
    const double& GetBpm() const { return mBpm; }
    void SetBpm(double bpm) { mBpm = bpm; }
    const int& GetBeatNumerator() const { return mBeatNumerator; }
    void SetBeatNumerator(int numerator) { mBeatNumerator = numerator; }
    const int& GetBeatDenominator() const { return mBeatDenominator; }
    void SetBeatDenominator(int denominator) { mBeatDenominator = denominator; }
    // One entry per beat position; 1 marks an active one.
    const std::vector<int>& GetBeatList() const { return mBeatList; }
    void SetBeatList(std::vector<int> beats) { mBeatList = std::move(beats); }
    // The list as text: "1" for an active position, "0" for any other.
    const std::string& GetBeatListStr() const;
    // Each decimal digit of the text becomes one entry; any other character
    // is not a beat position and is skipped.
    void SetBeatListStr(std::string text);

private:
    WaitStartAction mNumWaitStartAction = WaitStartAction::One;
    bool mEnableCallback = true;
    double mDelayTimeMS = 0.0;
    double mBpm = 120.0;
    int mBeatNumerator = 4;
    int mBeatDenominator = 4;
    std::vector<int> mBeatList = std::vector<int>(kDefaultBeatCount, 1);
    mutable std::string mBeatListStr;
};

// A label is its object name.
class KfOoBeatSyncLabel : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBeatSyncLabel, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncLabel")
public:
    static const char* GetDefaultName() { return "BeatSyncLabel"; }

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

class KfOoBeatSyncLabelFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoBeatSyncLabelFolder, "Qivx.QivKestoForge.KfCore.KfOoBeatSyncLabelFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "BeatSyncLabelFolder"; }
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
