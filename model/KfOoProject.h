#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/KfOoBase.h"

// The top of a project's object trees: the root, the project with its
// project-wide settings, the global and work-unit folders, work units,
// language settings and the per-user view state.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoWaveMarkerTagSetting;
enum class ChannelConfiguration : int;
enum class EncryptionKeyType : int;
enum class HrtfType : int;
enum class LoopInterpretation : int;

// Software binauralizer of the project and of speaker settings.
enum class SpatializerType : int {
    None = 0,
    QivBinauralizer = 1,
    Sound_xR = 3,
};

// The fixed places of a project tree.
enum class KfObjectLocation : int {
    ProjectRoot = 0,
    Project = 1,
    UserSettings = 2,
    Globals = 3,
    TargetConfigs = 4,
    Languages = 5,
    DspBusSettings = 6,
    BusMap = 7,
    Categories = 8,
    Kavuns = 9,
    VoiceLimitGroup = 10,
    TavenControls = 11,
    GlobalTavens = 12,
    GameVariables = 13,
    Selectors = 14,
    MaterialInfo = 15,
    WorkUnits = 16,
    MaterialRootFolder = 17,
    CueSheetRootFolder = 18,
};

class KfOoProjectV2;

// The first direct child of exactly the project class below the top object of
// the tree that holds `object` (the object itself when it has no parent).
KfOoProjectV2* FindProjectOfTree(const Selka::Selka2Object* object);
// The first direct child of `parent` of exactly the project class.
KfOoProjectV2* FindProjectChild(const Selka::Selka2Object* parent);

// The top object of a project tree.
class KfOoKestoForgeV2Root : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoKestoForgeV2Root, "Qivx.QivKestoForge.KfCore.KfOoKestoForgeV2Root")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    KfOoKestoForgeV2Root();
    static const char* GetDefaultName() { return "QivKestoForgeV2Root"; }
};

class KfOoReferenceFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoReferenceFolder, "Qivx.QivKestoForge.KfCore.KfOoReferenceFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "References"; }
};

class KfOoLanguageSettingFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoLanguageSettingFolder, "Qivx.QivKestoForge.KfCore.KfOoLanguageSettingFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    static const char* GetDefaultName() { return "LanguageSettings"; }
    bool CanDuplicate() const override { return true; }
};

// The project object with the settings of the whole project.
class KfOoProjectV2 : public KfOoBase, public IKfOoVersionControl, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoProjectV2, "Qivx.QivKestoForge.KfCore.KfOoProjectV2")
public:
    // Scope in which names must be unique.
    enum class UniqueScope : int {
        CueSheet = 0,
        Global = 1,
    };
    // How a cue of another cue sheet is referred to.
    enum class ExternalCueSynthLinkType : int {
        Id = 0,
        Name = 1,
    };
    // Scope of the duplicate cue-id check at cue-sheet build.
    enum class CueIdUniqType : int {
        Global = 0,
        CheSheet = 1,
    };
    enum class CharacterCodeTypes : int {
        Utf8 = 0,
        ShiftJis = 1,
    };
    enum class PreviewPreEncodeScriptType : int {
        ProjectSetting = 0,
        On = 1,
        Off = 2,
    };
    enum class LipSyncFormatType : int {
        WidthHeight = 0,
        JapaneseBlendAmount = 1,
    };
    enum class LipSyncFormatOption : int {
        None = 0,
        UseVolume = 1,
    };

    // The versions of the SDK version table's latest entry.
    KfOoProjectV2();

    const std::string& GetFileManagedByVersionControl() const override { return mProjectFilePath; }
    // Channel-configuration fields accept only layouts of their channel count;
    // "HrtfType" refuses "Default" and "None".
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    // "HrtfType" is editable only while the binauralizer is Sound xR.
    bool IsEditable(const std::string& fieldName) const override;

    const bool& GetEmbedKcfInfoInKcb() const { return mEmbedKcfInfoInKcb; }
    void SetEmbedKcfInfoInKcb(bool embed) { mEmbedKcfInfoInKcb = embed; }
    // Packed versions, one byte per part from high to low.
    const unsigned int& GetVersionSDKToExport() const { return mVersionSDKToExport; }
    // Sets the SDK version to export and derives the two format versions from
    // the SDK version table.
    void SetProjectVersionCode(unsigned int version);
    const unsigned int& GetExportKcbVersion() const { return mExportKcbVersion; }
    const unsigned int& GetExportKcfVersion() const { return mExportKcfVersion; }
    const UniqueScope& GetUniqueScope() const { return mUniqueScope; }
    void SetUniqueScope(UniqueScope scope) { mUniqueScope = scope; }
    const std::string& GetProjectFilePath() const { return mProjectFilePath; }
    void SetProjectFilePath(std::string path) { mProjectFilePath = std::move(path); }
    const std::string& GetBounceOutputPath() const { return mBounceOutputPath; }
    void SetBounceOutputPath(std::string path) { mBounceOutputPath = std::move(path); }
    const bool& GetBounceUseCueLength() const { return mBounceUseCueLength; }
    void SetBounceUseCueLength(bool use) { mBounceUseCueLength = use; }
    const int& GetBounceChannels() const { return mBounceChannels; }
    void SetBounceChannels(int channels) { mBounceChannels = channels; }
    const int& GetBounceMaxTime() const { return mBounceMaxTime; }
    void SetBounceMaxTime(int milliseconds) { mBounceMaxTime = milliseconds; }
    const int& GetBounceBlankLength() const { return mBounceBlankLength; }
    void SetBounceBlankLength(int length) { mBounceBlankLength = length; }
    const bool& GetBounceOverrideFile() const { return mBounceOverrideFile; }
    void SetBounceOverrideFile(bool overrideFile) { mBounceOverrideFile = overrideFile; }
    const bool& GetBounceOpenLastBounceFile() const { return mBounceOpenLastBounceFile; }
    void SetBounceOpenLastBounceFile(bool open) { mBounceOpenLastBounceFile = open; }
    const bool& GetBounceNewTrackLastBounceFile() const { return mBounceNewTrackLastBounceFile; }
    void SetBounceNewTrackLastBounceFile(bool newTrack) { mBounceNewTrackLastBounceFile = newTrack; }
    // Read-only fields; the project operations set them from the file's path.
    const std::string& GetCacheDirectory() const { return mCacheDirectory; }
    void SetCacheDirectory(std::string path) { mCacheDirectory = std::move(path); }
    const std::string& GetBackupDirectory() const { return mBackupDirectory; }
    void SetBackupDirectory(std::string path) { mBackupDirectory = std::move(path); }
    const std::string& GetProjectKey() const { return mProjectKey; }
    void SetProjectKey(std::string key) { mProjectKey = std::move(key); }
    const bool& GetFileUpdateWarningUse() const { return mFileUpdateWarningUse; }
    void SetFileUpdateWarningUse(bool warn) { mFileUpdateWarningUse = warn; }
    const std::string& GetKcfFileName() const { return mKcfFileName; }
    void SetKcfFileName(std::string name) { mKcfFileName = std::move(name); }
    const ExternalCueSynthLinkType& GetExternalCueSynthLinkType() const { return mExternalCueSynthLinkType; }
    void SetExternalCueSynthLinkType(ExternalCueSynthLinkType type) { mExternalCueSynthLinkType = type; }
    const CueIdUniqType& GetCueIdUniqType() const { return mCueIdUniqType; }
    void SetCueIdUniqType(CueIdUniqType type) { mCueIdUniqType = type; }
    // The encryption key of the built data, 0 when not encrypted. It is stored
    // as the project file needs and never written to a log, a message or a
    // build description.
    const unsigned long long& GetKeyCode() const { return mKeyCode; }
    void SetKeyCode(unsigned long long keyCode) { mKeyCode = keyCode; }
    const EncryptionKeyType& GetEncryptionKeyType() const { return mEncryptionKeyType; }
    void SetEncryptionKeyType(EncryptionKeyType type) { mEncryptionKeyType = type; }
    const CharacterCodeTypes& GetCharacterCodeType() const { return mCharacterCodeType; }
    void SetCharacterCodeType(CharacterCodeTypes type) { mCharacterCodeType = type; }
    const bool& GetUseBom() const { return mUseBom; }
    void SetUseBom(bool use) { mUseBom = use; }
    const bool& GetCategoryQueLimitApplyFlagOfQuelink() const { return mCategoryQueLimitApplyFlagOfQuelink; }
    void SetCategoryQueLimitApplyFlagOfQuelink(bool apply) { mCategoryQueLimitApplyFlagOfQuelink = apply; }
    const LoopInterpretation& GetLoopInterpretation() const { return mLoopInterpretation; }
    void SetLoopInterpretation(LoopInterpretation interpretation) { mLoopInterpretation = interpretation; }
    const bool& GetBuildOfCuesheetWithMuteObject() const { return mBuildOfCuesheetWithMuteObject; }
    void SetBuildOfCuesheetWithMuteObject(bool build) { mBuildOfCuesheetWithMuteObject = build; }
    const PreviewPreEncodeScriptType& GetPreviewPreEncodeScriptEnableFlag() const
    {
        return mPreviewPreEncodeScriptEnableFlag;
    }
    void SetPreviewPreEncodeScriptEnableFlag(PreviewPreEncodeScriptType type)
    {
        mPreviewPreEncodeScriptEnableFlag = type;
    }
    const std::string& GetSelectedPluginClassName() const { return mSelectedPluginClassName; }
    void SetSelectedPluginClassName(std::string name) { mSelectedPluginClassName = std::move(name); }
    const std::string& GetSelectedPluginDllPath() const { return mSelectedPluginDllPath; }
    void SetSelectedPluginDllPath(std::string path) { mSelectedPluginDllPath = std::move(path); }
    const bool& GetUseDrySendLevel() const { return mUseDrySendLevel; }
    void SetUseDrySendLevel(bool use) { mUseDrySendLevel = use; }
    // Read-only field; set when the project is linked up after loading.
    KfOoWaveMarkerTagSetting* const& GetWaveFileMarkerTagSetting() const { return mWaveFileMarkerTagSetting; }
    void SetWaveFileMarkerTagSetting(KfOoWaveMarkerTagSetting* setting) { mWaveFileMarkerTagSetting = setting; }
    const LipSyncFormatType& GetLipSyncFormatType() const { return mLipSyncFormatType; }
    void SetLipSyncFormatType(LipSyncFormatType type) { mLipSyncFormatType = type; }
    const int& GetLipSyncFrameRate() const { return mLipSyncFrameRate; }
    void SetLipSyncFrameRate(int framesPerSecond) { mLipSyncFrameRate = framesPerSecond; }
    const LipSyncFormatOption& GetLipSyncFormatOption() const { return mLipSyncFormatOption; }
    void SetLipSyncFormatOption(LipSyncFormatOption option) { mLipSyncFormatOption = option; }

    // The input layout of material of each channel count; the layouts of 1,
    // 2, 6 and 7 channels are fixed.
#define QIV_KF_CHANNEL_CONFIGURATION_GETTER(N)                                                    \
    const ChannelConfiguration& GetChannelConfiguration##N() const                                \
    {                                                                                             \
        return mChannelConfigurations[ChannelConfigurationSlot(N)];                               \
    }
#define QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(N)                                                 \
    QIV_KF_CHANNEL_CONFIGURATION_GETTER(N)                                                        \
    void SetChannelConfiguration##N(ChannelConfiguration layout)                                  \
    {                                                                                             \
        mChannelConfigurations[ChannelConfigurationSlot(N)] = layout;                             \
    }
    QIV_KF_CHANNEL_CONFIGURATION_GETTER(1)
    QIV_KF_CHANNEL_CONFIGURATION_GETTER(2)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(3)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(4)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(5)
    QIV_KF_CHANNEL_CONFIGURATION_GETTER(6)
    QIV_KF_CHANNEL_CONFIGURATION_GETTER(7)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(8)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(9)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(10)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(12)
    QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS(16)
#undef QIV_KF_CHANNEL_CONFIGURATION_ACCESSORS
#undef QIV_KF_CHANNEL_CONFIGURATION_GETTER

    // The layout of that channel count; 0 for a count without one.
    ChannelConfiguration GetChannelConfiguration(int channelCount) const;
    // The ambisonics layout in use (third order first), else 0.
    ChannelConfiguration GetSpecialChannelConfigurationCode() const;

    const bool& GetUseSpecialCharactersInCueName() const { return mUseSpecialCharactersInCueName; }
    void SetUseSpecialCharactersInCueName(bool use) { mUseSpecialCharactersInCueName = use; }
    const bool& GetApplyCueLimitOfLinkedCue() const { return mApplyCueLimitOfLinkedCue; }
    void SetApplyCueLimitOfLinkedCue(bool apply) { mApplyCueLimitOfLinkedCue = apply; }
    const SpatializerType& GetSoftwareBinauralizerType() const { return mSoftwareBinauralizerType; }
    void SetSoftwareBinauralizerType(SpatializerType type) { mSoftwareBinauralizerType = type; }
    const HrtfType& GetHrtfType() const { return mHrtfType; }
    void SetHrtfType(HrtfType type) { mHrtfType = type; }
    const bool& GetEnablePlatformAssistedFeatures() const { return mEnablePlatformAssistedFeatures; }
    void SetEnablePlatformAssistedFeatures(bool enable) { mEnablePlatformAssistedFeatures = enable; }
    // Set when the globals were read from a format at or below Ver.1.08.01;
    // never saved, read by the configuration build.
    bool GetLegacyGlobals() const { return mLegacyGlobals; }
    void SetLegacyGlobals(bool legacy) { mLegacyGlobals = legacy; }

private:
    // Slots of the channel counts 1 to 10, 12 and 16 in that order; -1 for
    // any other count.
    static constexpr int ChannelConfigurationSlot(int channelCount)
    {
        return channelCount >= 1 && channelCount <= 10 ? channelCount - 1
               : channelCount == 12                    ? 10
               : channelCount == 16                    ? 11
                                                       : -1;
    }

    bool mEmbedKcfInfoInKcb = true;
    unsigned int mVersionSDKToExport = 0;
    unsigned int mExportKcbVersion = 0;
    unsigned int mExportKcfVersion = 0;
    UniqueScope mUniqueScope = UniqueScope::CueSheet;
    std::string mProjectFilePath;
    std::string mBounceOutputPath;
    bool mBounceUseCueLength = true;
    int mBounceChannels = 2;
    int mBounceMaxTime = 120000;
    int mBounceBlankLength = 0;
    bool mBounceOverrideFile = false;
    bool mBounceOpenLastBounceFile = true;
    bool mBounceNewTrackLastBounceFile = false;
    std::string mCacheDirectory;
    std::string mBackupDirectory;
    std::string mProjectKey;
    bool mFileUpdateWarningUse = true;
    std::string mKcfFileName;
    ExternalCueSynthLinkType mExternalCueSynthLinkType = ExternalCueSynthLinkType::Id;
    CueIdUniqType mCueIdUniqType = CueIdUniqType::CheSheet;
    unsigned long long mKeyCode = 0;
    EncryptionKeyType mEncryptionKeyType;
    CharacterCodeTypes mCharacterCodeType = CharacterCodeTypes::Utf8;
    bool mUseBom = true;
    bool mCategoryQueLimitApplyFlagOfQuelink = false;
    LoopInterpretation mLoopInterpretation;
    bool mBuildOfCuesheetWithMuteObject = true;
    PreviewPreEncodeScriptType mPreviewPreEncodeScriptEnableFlag = PreviewPreEncodeScriptType::ProjectSetting;
    std::string mSelectedPluginClassName;
    std::string mSelectedPluginDllPath;
    bool mUseDrySendLevel = false;
    KfOoWaveMarkerTagSetting* mWaveFileMarkerTagSetting = nullptr;
    LipSyncFormatType mLipSyncFormatType = LipSyncFormatType::WidthHeight;
    int mLipSyncFrameRate = 30;
    LipSyncFormatOption mLipSyncFormatOption = LipSyncFormatOption::None;
    std::array<ChannelConfiguration, 12> mChannelConfigurations;
    bool mUseSpecialCharactersInCueName = false;
    bool mApplyCueLimitOfLinkedCue = false;
    SpatializerType mSoftwareBinauralizerType = SpatializerType::None;
    HrtfType mHrtfType;
    bool mEnablePlatformAssistedFeatures = false;
    bool mLegacyGlobals = false;
};

// The folder of global settings; tool paths inside it begin at it.
class KfOoGlobalFolder : public KfOoBaseFolder,
                         public IKfOoVersionControl,
                         public IKfOoFileInfo,
                         public IKfOoDefaultDspSetting {
    QIV_SELKA_OBJECT(KfOoGlobalFolder, "Qivx.QivKestoForge.KfCore.KfOoGlobalFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    KfOoGlobalFolder();
    static const char* GetDefaultName() { return "GlobalSettings"; }

    bool IsToolPathRoot() const override { return mToolPathRoot; }
    const std::string& GetFileManagedByVersionControl() const override { return mGlobalAbsolutePath; }

    // Size limit of the configuration binary for in-game preview.
    const unsigned int& GetKcfLimitSize() const { return mKcfLimitSize; }
    void SetKcfLimitSize(unsigned int size) { mKcfLimitSize = size; }
    // Most categories one cue may belong to (4 to 16; the setter stores any value).
    const int& GetNumMaxCategories() const { return mNumMaxCategories; }
    void SetNumMaxCategories(int count) { mNumMaxCategories = count; }
    // Read-only field; the project operations set it from the project's path.
    const std::string& GetGlobalAbsolutePath() const { return mGlobalAbsolutePath; }
    void SetGlobalAbsolutePath(std::string path) { mGlobalAbsolutePath = std::move(path); }

private:
    unsigned int mKcfLimitSize = 65536;
    int mNumMaxCategories = 4;
    bool mToolPathRoot = true;
    std::string mGlobalAbsolutePath;
};

// The folder of work units; tool paths inside it begin at it.
class KfOoWorkUnitFolder : public KfOoBaseFolder, public IKfOoFolder, public IKfOoVersionControl {
    QIV_SELKA_OBJECT(KfOoWorkUnitFolder, "Qivx.QivKestoForge.KfCore.KfOoWorkUnitFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    KfOoWorkUnitFolder();
    static const char* GetDefaultName() { return "WorkUnits"; }

    bool IsToolPathRoot() const override { return mToolPathRoot; }
    // The project folder's "WorkUnits" directory; "WorkUnits" without a project.
    const std::string& GetFileManagedByVersionControl() const override;
    // The folder's directory on disk: the project file's directory and the
    // folder's name.
    virtual std::string GetFolderAbsolutePath() const;

    const UShortFieldValues& GetTreeSortTypeMulti() const { return mTreeSortTypeMulti; }
    void SetTreeSortTypeMulti(UShortFieldValues values) { mTreeSortTypeMulti = std::move(values); }
    const UShortFieldValues& GetTreeSortOrderMulti() const { return mTreeSortOrderMulti; }
    void SetTreeSortOrderMulti(UShortFieldValues values) { mTreeSortOrderMulti = std::move(values); }

protected:
    mutable std::string mVersionControlPathCache;

private:
    bool mToolPathRoot = true;
    UShortFieldValues mTreeSortTypeMulti;
    UShortFieldValues mTreeSortOrderMulti;
};

class KfOoWorkUnitSubFolder : public KfOoWorkUnitFolder {
    QIV_SELKA_OBJECT(KfOoWorkUnitSubFolder, "Qivx.QivKestoForge.KfCore.KfOoWorkUnitSubFolder")
public:
    static const char* GetDefaultName() { return "WorkUnitFolder"; }

    // Only while no work unit lies below it.
    bool CanDelete() const override;
    bool CanRename() const override;
    bool IsToolPathRoot() const override { return mSubFolderToolPathRoot; }
    // The parent folder's path and its own name.
    const std::string& GetFileManagedByVersionControl() const override;
    std::string GetFolderAbsolutePath() const override;

private:
    bool HoldsWorkUnit() const;

    bool mSubFolderToolPathRoot = false;
};

// An entry naming a work-unit file.
class KfOoWorkUnitFile : public KfOoBase, public IKfOoVersionControl {
    QIV_SELKA_OBJECT(KfOoWorkUnitFile, "Qivx.QivKestoForge.KfCore.KfOoWorkUnitFile")
public:
    KfOoWorkUnitFile();

    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }
    const std::string& GetFileManagedByVersionControl() const override { return mWorkUnitAbsolutePath; }

    const std::string& GetWorkUnitPath() const { return mWorkUnitPath; }
    void SetWorkUnitPath(std::string path) { mWorkUnitPath = std::move(path); }
    // Read-only field; the work-unit operations set it.
    const std::string& GetWorkUnitAbsolutePath() const { return mWorkUnitAbsolutePath; }
    void SetWorkUnitAbsolutePath(std::string path) { mWorkUnitAbsolutePath = std::move(path); }

private:
    std::string mWorkUnitPath;
    std::string mWorkUnitAbsolutePath;
};

// The top object of a work unit's own file.
class KfOoWorkUnit : public KfOoBase, public IKfOoVersionControl, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoWorkUnit, "Qivx.QivKestoForge.KfCore.KfOoWorkUnit")
public:
    const std::string& GetFileManagedByVersionControl() const override { return mWorkUnitAbsolutePath; }

    const std::string& GetWorkUnitPath() const { return mWorkUnitPath; }
    void SetWorkUnitPath(std::string path) { mWorkUnitPath = std::move(path); }
    // Read-only fields; the work-unit operations set them.
    const std::string& GetWorkUnitAbsolutePath() const { return mWorkUnitAbsolutePath; }
    void SetWorkUnitAbsolutePath(std::string path) { mWorkUnitAbsolutePath = std::move(path); }
    const std::string& GetMaterialAbsolutePath() const { return mMaterialAbsolutePath; }
    void SetMaterialAbsolutePath(std::string path) { mMaterialAbsolutePath = std::move(path); }
    // The work unit uses material folders of its own.
    const bool& GetUsedMaterialFlag() const { return mUsedMaterialFlag; }
    void SetUsedMaterialFlag(bool used) { mUsedMaterialFlag = used; }
    const bool& GetBusSendConvertFlag() const { return mBusSendConvertFlag; }
    void SetBusSendConvertFlag(bool converted) { mBusSendConvertFlag = converted; }

private:
    std::string mWorkUnitPath;
    std::string mWorkUnitAbsolutePath;
    bool mUsedMaterialFlag = false;
    std::string mMaterialAbsolutePath;
    bool mBusSendConvertFlag = false;
};

// How one language replaces materials and names its build output.
class KfOoLanguageSetting : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoLanguageSetting, "Qivx.QivKestoForge.KfCore.KfOoLanguageSetting")
public:
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
    // A suffix and an ignored suffix cannot both be set.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;

    // Field "ReplaceFolderName".
    const std::string& GetReferenceFolderName() const { return mReferenceFolderName; }
    void SetReferenceFolderName(std::string name) { mReferenceFolderName = std::move(name); }
    const std::string& GetOutputFolderName() const { return mOutputFolderName; }
    void SetOutputFolderName(std::string name) { mOutputFolderName = std::move(name); }
    KfOoLanguageSetting* const& GetReplaceLanguage() const { return mReplaceLanguage; }
    void SetReplaceLanguage(KfOoLanguageSetting* language) { mReplaceLanguage = language; }
    const std::string& GetPrefix() const { return mPrefix; }
    void SetPrefix(std::string prefix) { mPrefix = std::move(prefix); }
    const std::string& GetSuffix() const { return mSuffix; }
    void SetSuffix(std::string suffix) { mSuffix = std::move(suffix); }
    const std::string& GetIgnoredSuffix() const { return mIgnoredSuffix; }
    void SetIgnoredSuffix(std::string suffix) { mIgnoredSuffix = std::move(suffix); }
    const std::string& GetOutputPrefix() const { return mOutputPrefix; }
    void SetOutputPrefix(std::string prefix) { mOutputPrefix = std::move(prefix); }
    const std::string& GetOutputSuffix() const { return mOutputSuffix; }
    void SetOutputSuffix(std::string suffix) { mOutputSuffix = std::move(suffix); }
    const bool& GetDefaultBuildFlag() const { return mDefaultBuildFlag; }
    void SetDefaultBuildFlag(bool build) { mDefaultBuildFlag = build; }
    // BCP 47 tag of the language.
    const std::string& GetLocaleBCP47() const { return mLocaleBCP47; }
    void SetLocaleBCP47(std::string tag) { mLocaleBCP47 = std::move(tag); }

private:
    std::string mReferenceFolderName;
    std::string mOutputFolderName;
    KfOoLanguageSetting* mReplaceLanguage = nullptr;
    std::string mPrefix;
    std::string mSuffix;
    std::string mIgnoredSuffix;
    std::string mOutputPrefix;
    std::string mOutputSuffix;
    bool mDefaultBuildFlag = false;
    std::string mLocaleBCP47;
};

// Top object of a per-user state file.
class KfOoKsfgUserFile : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoKsfgUserFile, "Qivx.QivKestoForge.KfCore.KfOoKsfgUserFile")
public:
    const std::string& GetFileFormatVersionInfo() const { return mFileFormatVersionInfo; }
    void SetFileFormatVersionInfo(std::string version) { mFileFormatVersionInfo = std::move(version); }

private:
    std::string mFileFormatVersionInfo;
};

// Groups per-user records.
class KfOoKsfgUserSelkaGroup : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoKsfgUserSelkaGroup, "Qivx.QivKestoForge.KfCore.KfOoKsfgUserSelkaGroup")
public:
    bool CanDelete() const override { return true; }
};

// The per-user view state of the project object that it names by path.
class KfOoKsfgUserSelka : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoKsfgUserSelka, "Qivx.QivKestoForge.KfCore.KfOoKsfgUserSelka")
public:
    const DoubleFieldValues& GetTreeScale() const { return mTreeScale; }
    void SetTreeScale(DoubleFieldValues scales) { mTreeScale = std::move(scales); }
    const std::string& GetselkaPath() const { return mSelkaPath; }
    void SetselkaPath(std::string path) { mSelkaPath = std::move(path); }
    // Field "Expand_": the expand flag of the named object.
    const bool& GetExpand_() const { return mSelkaExpand; }
    void SetExpand_(bool expand) { mSelkaExpand = expand; }
    const bool& GetExpandSubAutomation() const { return mExpandSubAutomation; }
    void SetExpandSubAutomation(bool expand) { mExpandSubAutomation = expand; }
    const std::vector<int>& GetParameterShownState() const { return mParameterShownState; }
    void SetParameterShownState(std::vector<int> shown) { mParameterShownState = std::move(shown); }
    const UShortFieldValues& GetTreeSortTypeMulti() const { return mTreeSortTypeMulti; }
    void SetTreeSortTypeMulti(UShortFieldValues values) { mTreeSortTypeMulti = std::move(values); }
    const UShortFieldValues& GetTreeSortOrderMulti() const { return mTreeSortOrderMulti; }
    void SetTreeSortOrderMulti(UShortFieldValues values) { mTreeSortOrderMulti = std::move(values); }

private:
    DoubleFieldValues mTreeScale;
    std::string mSelkaPath;
    bool mSelkaExpand = true;
    bool mExpandSubAutomation = false;
    std::vector<int> mParameterShownState;
    UShortFieldValues mTreeSortTypeMulti;
    UShortFieldValues mTreeSortOrderMulti;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
