#pragma once

#include <string>

#include "model/KfOoBase.h"

// The per-user state of a project: build output, current selections,
// description files, post-processing and preview behaviour.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoDspSetting;
class KfOoDspSettingSnapshot;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
class KfOoWorkUnit;

// Purpose of a preview connection.
enum class ConnectionMode : int {
    connectionMode_Preview = 0,
    connectionMode_InGamePreview = 1,
    connectionMode_Profiler = 2,
    connectionMode_LogPlayback = 3,
};

class KfOoUserSettings : public KfOoBase, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoUserSettings, "Qivx.QivKestoForge.KfCore.KfOoUserSettings")
public:
    // What selecting a cue does to the preview.
    enum class SelectPreviewType : int {
        None = 0,
        Play = 1,
        StopAndPlay = 2,
    };

    KfOoUserSettings();
    static const char* GetDefaultName() { return "UserSettings"; }

    // The bus map given to newly created work units; it cannot be deleted.
    virtual KfOoBusMap* const& GetCurrentBusMap() const { return mCurrentBusMap; }
    virtual void SetCurrentBusMap(KfOoBusMap* busMap) { mCurrentBusMap = busMap; }

    // "None", or the current DSP setting's name followed by "/" and the
    // current snapshot's name when one is set. Recomputed on every call.
    const std::string& GetCurrentDspSettingString() const;

    KfOoDspSettingSnapshot* const& GetCurrentPassThroughSnapshot() const { return mCurrentPassThroughSnapshot; }
    void SetCurrentPassThroughSnapshot(KfOoDspSettingSnapshot* snapshot) { mCurrentPassThroughSnapshot = snapshot; }
    // Previewing a cue also plays its link destinations and actions.
    const bool& GetIncludeRelatedCuesInCuePreview() const { return mIncludeRelatedCuesInCuePreview; }
    void SetIncludeRelatedCuesInCuePreview(bool include) { mIncludeRelatedCuesInCuePreview = include; }
    // Read-only fields; the project operations set them.
    const std::string& GetUserSettingsFilePath() const { return mUserSettingsFilePath; }
    void SetUserSettingsFilePath(std::string path) { mUserSettingsFilePath = std::move(path); }
    const std::string& GetBounceOutputPath() const { return mBounceOutputPath; }
    void SetBounceOutputPath(std::string path) { mBounceOutputPath = std::move(path); }
    const std::string& GetBuildRootPath() const { return mBuildRootPath; }
    void SetBuildRootPath(std::string path) { mBuildRootPath = std::move(path); }
    const std::string& GetBuildRootAbsolutePath() const { return mBuildRootAbsolutePath; }
    void SetBuildRootAbsolutePath(std::string path) { mBuildRootAbsolutePath = std::move(path); }
    const std::string& GetCacheDirectory() const { return mCacheDirectory; }
    void SetCacheDirectory(std::string path) { mCacheDirectory = std::move(path); }
    const std::string& GetRecentProjectPaths() const { return mRecentProjectPaths; }
    void SetRecentProjectPaths(std::string paths) { mRecentProjectPaths = std::move(paths); }
    KfOoDspSetting* const& GetCurrentDspSetting() const { return mCurrentDspSetting; }
    void SetCurrentDspSetting(KfOoDspSetting* setting) { mCurrentDspSetting = setting; }
    KfOoDspSettingSnapshot* const& GetCurrentDspSettingSnapshot() const { return mCurrentDspSettingSnapshot; }
    void SetCurrentDspSettingSnapshot(KfOoDspSettingSnapshot* snapshot) { mCurrentDspSettingSnapshot = snapshot; }
    KfOoTargetConfigBase* const& GetCurrentTargetConfig() const { return mCurrentTargetConfig; }
    void SetCurrentTargetConfig(KfOoTargetConfigBase* config) { mCurrentTargetConfig = config; }
    KfOoTargetConfigBase* const& GetCurrentPreviewTargetConfig() const { return mCurrentPreviewTargetConfig; }
    void SetCurrentPreviewTargetConfig(KfOoTargetConfigBase* config) { mCurrentPreviewTargetConfig = config; }
    KfOoWorkUnit* const& GetCurrentWorkUnit() const { return mCurrentWorkUnit; }
    void SetCurrentWorkUnit(KfOoWorkUnit* workUnit) { mCurrentWorkUnit = workUnit; }
    const std::string& GetLastOpenedWorkUnitName() const { return mLastOpenedWorkUnitName; }
    void SetLastOpenedWorkUnitName(std::string name) { mLastOpenedWorkUnitName = std::move(name); }
    KfOoLanguageSetting* const& GetCurrentLanguageSetting() const { return mCurrentLanguageSetting; }
    void SetCurrentLanguageSetting(KfOoLanguageSetting* language) { mCurrentLanguageSetting = language; }
    const bool& GetUnityInfoOutputFlag() const { return mUnityInfoOutputFlag; }
    void SetUnityInfoOutputFlag(bool output) { mUnityInfoOutputFlag = output; }
    const bool& GetJsonOutputFlag() const { return mJsonOutputFlag; }
    void SetJsonOutputFlag(bool output) { mJsonOutputFlag = output; }
    const bool& GetCueSheetHierarchyOutputFlag() const { return mCueSheetHierarchyOutputFlag; }
    void SetCueSheetHierarchyOutputFlag(bool output) { mCueSheetHierarchyOutputFlag = output; }
    const bool& GetCsHeaderOutputFlag() const { return mCsHeaderOutputFlag; }
    void SetCsHeaderOutputFlag(bool output) { mCsHeaderOutputFlag = output; }
    const bool& GetHeaderOutputFlag() const { return mHeaderOutputFlag; }
    void SetHeaderOutputFlag(bool output) { mHeaderOutputFlag = output; }
    const ConnectionMode& GetCurrentConnectionMode() const { return mCurrentConnectionMode; }
    void SetCurrentConnectionMode(ConnectionMode mode) { mCurrentConnectionMode = mode; }
    const bool& GetMakeInGameKcbFlag() const { return mMakeInGameKcbFlag; }
    void SetMakeInGameKcbFlag(bool make) { mMakeInGameKcbFlag = make; }
    const bool& GetBuildListShowAll() const { return mBuildListShowAll; }
    void SetBuildListShowAll(bool showAll) { mBuildListShowAll = showAll; }
    const bool& GetKcbInfoFileOutputFlag() const { return mKcbInfoFileOutputFlag; }
    void SetKcbInfoFileOutputFlag(bool output) { mKcbInfoFileOutputFlag = output; }
    const bool& GetKcfOutputFlag() const { return mKcfOutputFlag; }
    void SetKcfOutputFlag(bool output) { mKcfOutputFlag = output; }
    const bool& GetKcfHeaderWithDatetimeFlag() const { return mKcfHeaderWithDatetimeFlag; }
    void SetKcfHeaderWithDatetimeFlag(bool with) { mKcfHeaderWithDatetimeFlag = with; }
    const bool& GetKcfHeaderWithFullPathFlag() const { return mKcfHeaderWithFullPathFlag; }
    void SetKcfHeaderWithFullPathFlag(bool with) { mKcfHeaderWithFullPathFlag = with; }
    const bool& GetVersionControlIncludeChildItem() const { return mVersionControlIncludeChildItem; }
    void SetVersionControlIncludeChildItem(bool include) { mVersionControlIncludeChildItem = include; }
    const bool& GetVersionControlIncludeAllItemsOfWu() const { return mVersionControlIncludeAllItemsOfWu; }
    void SetVersionControlIncludeAllItemsOfWu(bool include) { mVersionControlIncludeAllItemsOfWu = include; }
    const bool& GetVersionControlLockWhenSaved() const { return mVersionControlLockWhenSaved; }
    void SetVersionControlLockWhenSaved(bool lock) { mVersionControlLockWhenSaved = lock; }
    const bool& GetVersionControlCommitWhenClose() const { return mVersionControlCommitWhenClose; }
    void SetVersionControlCommitWhenClose(bool commit) { mVersionControlCommitWhenClose = commit; }
    const bool& GetPostProcessUse() const { return mPostProcessUse; }
    void SetPostProcessUse(bool use) { mPostProcessUse = use; }
    // Argument line of the post-processing program, with the placeholders
    // "%KCBPATH%" and "%OUTPUT%".
    const std::string& GetPostProcessOption() const { return mPostProcessOption; }
    void SetPostProcessOption(std::string option) { mPostProcessOption = std::move(option); }
    const bool& GetPostProcessShowToolWindow() const { return mPostProcessShowToolWindow; }
    void SetPostProcessShowToolWindow(bool show) { mPostProcessShowToolWindow = show; }
    const std::string& GetPostProcessExecutePath() const { return mPostProcessExecutePath; }
    void SetPostProcessExecutePath(std::string path) { mPostProcessExecutePath = std::move(path); }
    const std::string& GetPostProcessOutputKcbPath() const { return mPostProcessOutputKcbPath; }
    void SetPostProcessOutputKcbPath(std::string path) { mPostProcessOutputKcbPath = std::move(path); }
    const std::string& GetPostProcessOutputFilePath() const { return mPostProcessOutputFilePath; }
    void SetPostProcessOutputFilePath(std::string path) { mPostProcessOutputFilePath = std::move(path); }
    const bool& GetSingleCueBuildPreviewFlag() const { return mSingleCueBuildPreviewFlag; }
    void SetSingleCueBuildPreviewFlag(bool single) { mSingleCueBuildPreviewFlag = single; }
    const bool& GetSinglePlayerPreviewFlag() const { return mSinglePlayerPreviewFlag; }
    void SetSinglePlayerPreviewFlag(bool single) { mSinglePlayerPreviewFlag = single; }
    const SelectPreviewType& GetSelectPreviewType() const { return mSelectPreviewType; }
    void SetSelectPreviewType(SelectPreviewType type) { mSelectPreviewType = type; }
    const bool& GetAutoRepreviewFlag() const { return mAutoRepreviewFlag; }
    void SetAutoRepreviewFlag(bool repreview) { mAutoRepreviewFlag = repreview; }
    const std::string& GetCurrentDefaultValuePresetName() const { return mCurrentDefaultValuePresetName; }
    void SetCurrentDefaultValuePresetName(std::string name) { mCurrentDefaultValuePresetName = std::move(name); }

private:
    KfOoDspSettingSnapshot* mCurrentPassThroughSnapshot = nullptr;
    bool mIncludeRelatedCuesInCuePreview = true;
    std::string mUserSettingsFilePath;
    std::string mBounceOutputPath;
    std::string mBuildRootPath;
    std::string mBuildRootAbsolutePath;
    std::string mCacheDirectory;
    std::string mRecentProjectPaths;
    // Kept and copied for the file's sake; nothing reads it.
    std::string mUnregisteredText;
    KfOoDspSetting* mCurrentDspSetting = nullptr;
    KfOoDspSettingSnapshot* mCurrentDspSettingSnapshot = nullptr;
    KfOoTargetConfigBase* mCurrentTargetConfig = nullptr;
    KfOoTargetConfigBase* mCurrentPreviewTargetConfig = nullptr;
    KfOoWorkUnit* mCurrentWorkUnit = nullptr;
    std::string mLastOpenedWorkUnitName;
    KfOoLanguageSetting* mCurrentLanguageSetting = nullptr;
    bool mUnityInfoOutputFlag = false;
    bool mJsonOutputFlag = false;
    bool mCueSheetHierarchyOutputFlag = true;
    bool mCsHeaderOutputFlag = false;
    bool mHeaderOutputFlag = true;
    ConnectionMode mCurrentConnectionMode = ConnectionMode::connectionMode_Preview;
    bool mMakeInGameKcbFlag = false;
    bool mBuildListShowAll = true;
    bool mKcbInfoFileOutputFlag = false;
    bool mKcfOutputFlag = true;
    bool mKcfHeaderWithDatetimeFlag = false;
    bool mKcfHeaderWithFullPathFlag = false;
    bool mVersionControlIncludeChildItem = true;
    bool mVersionControlIncludeAllItemsOfWu = false;
    bool mVersionControlLockWhenSaved = false;
    bool mVersionControlCommitWhenClose = false;
    bool mPostProcessUse = false;
    std::string mPostProcessOption = "\"%KCBPATH%\" \"%OUTPUT%\"";
    bool mPostProcessShowToolWindow = true;
    std::string mPostProcessExecutePath;
    std::string mPostProcessOutputKcbPath;
    std::string mPostProcessOutputFilePath;
    bool mSingleCueBuildPreviewFlag = true;
    bool mSinglePlayerPreviewFlag = false;
    SelectPreviewType mSelectPreviewType = SelectPreviewType::None;
    bool mAutoRepreviewFlag = false;
    KfOoBusMap* mCurrentBusMap = nullptr;
    std::string mCurrentDefaultValuePresetName = "Default";
    mutable std::string mCurrentDspSettingString;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
