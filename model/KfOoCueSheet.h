#pragma once

#include <string>
#include <vector>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Cue sheets, cue folders, bookmarks and build-cue information.
namespace Qivx::Zel2::QivKestoForge::KfCore {

enum class EncryptionKeyType : int;
class KfOoSoundProgram;

// The unit that the build turns into one KCB file and its wave banks.
class KfOoCueSheet : public KfOoBase, public IKfOoFolder, public IKfOoColor, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoCueSheet, "Qivx.QivKestoForge.KfCore.KfOoCueSheet")
public:
    using PriorityType = KfOoCueSynth::PriorityType;
    // How the in-game preview reserves room for updates of the sheet.
    enum class InGamePreviewMaxSizeReservationType : int {
        AutomaticAdjustment = 0,
        ManualSetting = 1,
    };

    KfOoCueSheet();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
    KfOoBusMap* GetInheritedBusMap() const override;

    // The sheet-wide playback limit.
    virtual const bool& GetPlaybackLimitEnableFlag() const { return mPlaybackLimitEnableFlag; }
    virtual void SetPlaybackLimitEnableFlag(bool enable) { mPlaybackLimitEnableFlag = enable; }
    virtual const unsigned int& GetPlaybackLimits() const { return mPlaybackLimits; }
    virtual void SetPlaybackLimits(unsigned int limits) { mPlaybackLimits = limits; }
    virtual const PriorityType& GetCuePriorityType() const { return mCuePriorityType; }
    virtual void SetCuePriorityType(PriorityType type) { mCuePriorityType = type; }

    const float& GetVolume() const { return mVolume; }
    void SetVolume(float volume) { mVolume = volume; }
    // The first cue ID of the sheet.
    const unsigned int& GetStartCueId() const { return mStartCueId; }
    void SetStartCueId(unsigned int id) { mStartCueId = id; }
    // Output folder of the sheet's KCB.
    const std::string& GetKcbOutputDirectory() const { return mKcbOutputDirectory; }
    void SetKcbOutputDirectory(std::string directory) { mKcbOutputDirectory = std::move(directory); }
    const std::string& GetKwbOutputPath() const { return mKwbOutputPath; }
    void SetKwbOutputPath(std::string path) { mKwbOutputPath = std::move(path); }
    const std::string& GetKwbStreamFilePath() const { return mKwbStreamFilePath; }
    void SetKwbStreamFilePath(std::string path) { mKwbStreamFilePath = std::move(path); }
    const unsigned short& GetKwbHash() const { return mKwbHash; }
    void SetKwbHash(unsigned short hash) { mKwbHash = hash; }
    const bool& GetSkipKwbBuild() const { return mSkipKwbBuild; }
    void SetSkipKwbBuild(bool skip) { mSkipKwbBuild = skip; }
    const EncryptionKeyType& GetEncryptionKeyType() const { return mEncryptionKeyType; }
    void SetEncryptionKeyType(EncryptionKeyType type) { mEncryptionKeyType = type; }
    // The user's encryption key of the built data. It is stored as the
    // project file needs and never written to a log, a message or a
    // description.
    const unsigned long long& GetKeyCode() const { return mKeyCode; }
    void SetKeyCode(unsigned long long keyCode) { mKeyCode = keyCode; }
    const bool& GetIncludesCueNameToKcb() const { return mIncludesCueNameToKcb; }
    void SetIncludesCueNameToKcb(bool include) { mIncludesCueNameToKcb = include; }
    // Size of the last written KCB.
    const unsigned int& GetLastOutputCueSheetSize() const { return mLastOutputCueSheetSize; }
    void SetLastOutputCueSheetSize(unsigned int size) { mLastOutputCueSheetSize = size; }
    const bool& GetIngamePreviewUpdateFlag() const { return mIngamePreviewUpdateFlag; }
    void SetIngamePreviewUpdateFlag(bool update) { mIngamePreviewUpdateFlag = update; }
    const bool& GetEmbedLinkCue() const { return mEmbedLinkCue; }
    void SetEmbedLinkCue(bool embed) { mEmbedLinkCue = embed; }
    // Bytes.
    const unsigned int& GetCueSheetLimitSize() const { return mCueSheetLimitSize; }
    void SetCueSheetLimitSize(unsigned int bytes) { mCueSheetLimitSize = bytes; }
    const bool& GetCueSheetPaddingSizeEnableFlag() const { return mCueSheetPaddingSizeEnableFlag; }
    void SetCueSheetPaddingSizeEnableFlag(bool enable) { mCueSheetPaddingSizeEnableFlag = enable; }
    const unsigned int& GetCueSheetPaddingSize() const { return mCueSheetPaddingSize; }
    void SetCueSheetPaddingSize(unsigned int bytes) { mCueSheetPaddingSize = bytes; }
    const SortType& GetSortType() const { return mSortType; }
    void SetSortType(SortType type) { mSortType = type; }
    const InGamePreviewMaxSizeReservationType& GetInGamePreviewMaxSizeReservationType() const
    {
        return mInGamePreviewMaxSizeReservationType;
    }
    void SetInGamePreviewMaxSizeReservationType(InGamePreviewMaxSizeReservationType type)
    {
        mInGamePreviewMaxSizeReservationType = type;
    }
    const unsigned int& GetDivisor4RoundUpSetting() const { return mDivisor4RoundUpSetting; }
    void SetDivisor4RoundUpSetting(unsigned int divisor) { mDivisor4RoundUpSetting = divisor; }
    const unsigned int& GetMaxSize4ManualSetting() const { return mMaxSize4ManualSetting; }
    void SetMaxSize4ManualSetting(unsigned int bytes) { mMaxSize4ManualSetting = bytes; }
    // The sound programs a generated sound-program cue sheet was last made
    // for (borrowed, not saved): its cues stand for them in the build.
    const std::vector<KfOoSoundProgram*>& GetSoundPrograms() const { return mSoundPrograms; }
    void SetSoundPrograms(std::vector<KfOoSoundProgram*> programs) { mSoundPrograms = std::move(programs); }

private:
    float mVolume = 1.0f;
    bool mPlaybackLimitEnableFlag = false;
    unsigned int mPlaybackLimits = 1;
    PriorityType mCuePriorityType = PriorityType::LastPriority;
    unsigned int mStartCueId = 0;
    std::string mKcbOutputDirectory;
    std::string mKwbOutputPath;
    std::string mKwbStreamFilePath;
    // Kept and copied; nothing reads them.
    std::vector<std::string> mFirstUnregisteredList;
    unsigned short mKwbHash = 0;
    bool mSkipKwbBuild = false;
    std::vector<std::string> mSecondUnregisteredList;
    EncryptionKeyType mEncryptionKeyType;
    unsigned long long mKeyCode = 0;
    bool mIncludesCueNameToKcb = true;
    unsigned int mLastOutputCueSheetSize = 0;
    bool mIngamePreviewUpdateFlag = true;
    bool mEmbedLinkCue = false;
    unsigned int mCueSheetLimitSize = 8388608;
    bool mCueSheetPaddingSizeEnableFlag = true;
    unsigned int mCueSheetPaddingSize = 2048;
    SortType mSortType = SortType::SelkaIndex;
    std::vector<unsigned long long> mThirdUnregisteredList;
    InGamePreviewMaxSizeReservationType mInGamePreviewMaxSizeReservationType =
        InGamePreviewMaxSizeReservationType::AutomaticAdjustment;
    unsigned int mDivisor4RoundUpSetting = 2048;
    unsigned int mMaxSize4ManualSetting = 8388608;
    std::vector<KfOoSoundProgram*> mSoundPrograms;
};

// The cues of a cue sheet in tree order, looking into cue folders only.
std::vector<KfOoCueSynthCue*> CollectChildObjects(const KfOoCueSheet* cueSheet);
// Whether a field is the 64-bit unsigned encryption key of cue sheets,
// cue-sheet folders and the project.
bool IsKeyCodeFieldName(const std::string& fieldName);

// A folder of cue sheets at the top of a work unit. Its display name is its
// own; a bus map set on it applies below it but it inherits none.
class KfOoCueSheetFolder : public KfOoBaseFolder, public IKfOoFolder, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoCueSheetFolder, "Qivx.QivKestoForge.KfCore.KfOoCueSheetFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    KfOoCueSheetFolder();
    static const char* GetDefaultName() { return "CueSheetFolder"; }

    KfOoBusMap* GetInheritedBusMap() const override { return nullptr; }

    const EncryptionKeyType& GetEncryptionKeyType() const { return mEncryptionKeyType; }
    void SetEncryptionKeyType(EncryptionKeyType type) { mEncryptionKeyType = type; }
    // The user's encryption key: stored as the project file needs, never
    // written to a log, a message or a description.
    const unsigned long long& GetKeyCode() const { return mKeyCode; }
    void SetKeyCode(unsigned long long keyCode) { mKeyCode = keyCode; }

private:
    EncryptionKeyType mEncryptionKeyType;
    unsigned long long mKeyCode = 0;
};

// A sub-folder of cue sheets: named by its object name, and inheriting the
// bus map from above.
class KfOoCueSheetSubFolder : public KfOoCueSheetFolder {
    QIV_SELKA_OBJECT(KfOoCueSheetSubFolder, "Qivx.QivKestoForge.KfCore.KfOoCueSheetSubFolder")
public:
    KfOoCueSheetSubFolder();
    static const char* GetDefaultName() { return "CueSheetSubFolder"; }

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanRename() const override { return true; }
    const std::string& GetDisplayName() const override { return KfOoBase::GetDisplayName(); }
    void SetDisplayName(std::string name) override { KfOoBase::SetDisplayName(std::move(name)); }
    KfOoBusMap* GetInheritedBusMap() const override;

private:
    // Kept and copied; nothing reads it.
    std::string mUnregistered;
};

class KfOoCueFolder : public KfOoBase, public IKfOoFolder, public IKfOoColor, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoCueFolder, "Qivx.QivKestoForge.KfCore.KfOoCueFolder")
public:
    KfOoCueFolder();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
    KfOoBusMap* GetInheritedBusMap() const override;

    const unsigned int& GetStartCueId() const { return mStartCueId; }
    void SetStartCueId(unsigned int id) { mStartCueId = id; }

private:
    unsigned int mStartCueId = 0;
};

class KfOoCueFolderPrivate : public KfOoCueFolder {
    QIV_SELKA_OBJECT(KfOoCueFolderPrivate, "Qivx.QivKestoForge.KfCore.KfOoCueFolderPrivate")
};

// A reference to any project object.
class KfOoBookMark : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBookMark, "Qivx.QivKestoForge.KfCore.KfOoBookMark")
public:
    bool CanDelete() const override { return true; }

    KfOoBase* const& GetBookMarkObject() const { return mBookMarkObject; }
    void SetBookMarkObject(KfOoBase* object) { mBookMarkObject = object; }

private:
    KfOoBase* mBookMarkObject = nullptr;
};

// The bookmarks, stored in a file of their own.
class KfOoBookMarkFolder : public KfOoBase, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoBookMarkFolder, "Qivx.QivKestoForge.KfCore.KfOoBookMarkFolder")
public:
    KfOoBookMarkFolder();
    static const char* GetDefaultName() { return "Bookmarks"; }
};

// How a cue's waveforms are placed in the build.
class KfOoBuildCueInfo : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBuildCueInfo, "Qivx.QivKestoForge.KfCore.KfOoBuildCueInfo")
public:
    enum class BuildCueStreamTypes : int {
        Memory = 0,
        Stream = 1,
        Mixed = 2,
        None = 3,
    };

    static const char* GetDefaultName() { return "BuildCueInfo"; }

    const BuildCueStreamTypes& GetBuildCueStreamType() const { return mBuildCueStreamType; }
    void SetBuildCueStreamType(BuildCueStreamTypes type) { mBuildCueStreamType = type; }

private:
    BuildCueStreamTypes mBuildCueStreamType = BuildCueStreamTypes::None;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
