#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file/FileLock.h"
#include "script/commands/ApiProjectHold.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge {

namespace KfCore {
class KfCoreManager;
}

// A decimal number as the C library reads it: leading white space and a
// sign, then digits up to the first other character. False without a digit
// or outside the signed 32-bit range.
bool ReadDecimal(const std::string& text, int& value);

// One entry of the option table. Names are stored lower-cased, each with a
// leading "-"; blank lines and headings of the usage text have no names.
struct CommandlineOption {
    using Handler = std::function<bool(const std::vector<std::string>& arguments, std::size_t& index)>;

    CommandlineOption(std::vector<std::string> names, std::string helpText, Handler handler, bool shownInUsage);
    CommandlineOption(CommandlineOption&&) = default;
    CommandlineOption& operator=(CommandlineOption&&) = default;
    CommandlineOption(const CommandlineOption&) = delete;
    CommandlineOption& operator=(const CommandlineOption&) = delete;

    std::vector<std::string> names;
    std::string helpText;
    Handler handler;
    bool shownInUsage = true;
};

// Owner of the one request of a command-line run: the option table, the
// parsed request, and the run with its steps (load, work units, CSV
// imports, clean, build, save) and its exit code. Every message goes to the
// core manager's log without a sender.
class CommandlineBuildManager {
public:
    using Object = Selka::Selka2Object;

    // `startDirectory` is the working directory the process was started in;
    // relative paths of the command line are taken from there.
    CommandlineBuildManager(KfCore::KfCoreManager* manager, std::string startDirectory);
    ~CommandlineBuildManager();

    // The whole request, with the process arguments.
    void Run();
    // The same with the arguments after the program path.
    void Run(const std::vector<std::string>& arguments);
    // 0 success, 1 failure.
    int GetExitCode() const { return exitCode_; }
    const std::string& GetStartDirectory() const { return startDirectory_; }
    // Ends what the run left running (the preview's output) before the exit
    // code is decided, while the project is still loaded; false fails the
    // run, having said why.
    void SetRunEnd(std::function<bool()> end) { runEnd_ = std::move(end); }
    // The process ends after this run: the project's tree is left to the
    // exit instead of being taken apart at the run's end.
    void SetProcessEndsAfterRun() { processEndsAfterRun_ = true; }

    // Parsing.
    bool ParseArguments(const std::vector<std::string>& arguments);
    bool ParseOptions(const std::vector<std::string>& arguments, bool& unknownOptionFound);
    void PrintBanner();
    void PrintUsage();
    void Log(int level, const std::string& text);
    void LogInfo(const std::string& text);

    // Steps; each answers whether the run goes on.
    // A run that will save, build or clean holds the project's lock from
    // before the load to its end, so that two runs never save over each
    // other's imports and a build may remove what killed builds left.
    bool LockProject();
    // The line of a project's lock that another process holds; `holder` is
    // the id the lock file names.
    static std::string LockHolderLine(const std::string& projectPath, const std::string& lockPath, long long holder);
    // Takes the project's lock, waiting as long as given or until
    // `stopWaiting` says so; false with the line that says why not.
    static bool TakeProjectLock(Platform::FileLock& lock, const std::string& projectPath, int waitMilliseconds,
                                std::string& refusal, const std::function<bool()>& stopWaiting = {});
    // The hold of the loaded project for one script request that builds,
    // cleans or saves: the run's own lock when it holds that project's, else the lock
    // taken for as long as the request (or a request inside it) runs. Empty
    // with no project file, and with the refusal when another run holds it.
    KfApi::ProjectHold HoldProjectForRequest(std::string& refusal);
    // Removes what encodes of killed builds left in the cache; only for a
    // run that holds the project.
    void RemoveTemporariesOfKilledBuilds();
    // Removes what cleans of ended runs left beside the cache folder; only
    // for a run that holds the project.
    void RemoveFoldersOfEndedCleans();
    bool LoadProject();
    bool PrepareWorkUnits();
    bool IncludeWorkUnits(const std::string& name);
    bool ImportMaterialCsv();
    bool ImportCueSheetCsv();
    bool Clean();
    bool Build();
    bool SaveProject();
    // The console loop of the script server: serves requests until
    // -serverexit, SIGINT or SIGTERM. False when the server cannot listen.
    bool RunRobotServer();

    // How long a run that will save waits for another run's lock on the
    // project before it gives up.
    void SetProjectLockWait(int milliseconds) { projectLockWaitMs_ = milliseconds; }
    // The lock file of a project: the project file's path with ".lock".
    static std::string GetProjectLockPath(const std::string& projectPath) { return projectPath + ".lock"; }

    // The parsed request, for the steps and for tests.
    const std::vector<CommandlineOption>& GetOptions() const { return options_; }
    const std::string& GetProjectPath() const { return projectPath_; }
    const std::string& GetOutputFolder() const { return outputFolder_; }
    const std::vector<std::string>& GetTargets() const { return targets_; }
    const std::vector<std::string>& GetCueSheets() const { return cueSheets_; }
    const std::vector<std::string>& GetLanguages() const { return languages_; }
    const std::vector<std::string>& GetWorkUnits() const { return workUnits_; }
    const std::vector<std::string>& GetCueSheetCsvList() const { return cueSheetCsvList_; }
    const std::vector<std::string>& GetMaterialCsvList() const { return materialCsvList_; }
    const std::vector<std::string>& GetTargetSdkVersionParts() const { return targetSdkVersionParts_; }
    std::uint32_t GetTargetSdkVersionCode() const { return targetSdkVersionCode_; }
    int GetScriptPluginType() const { return scriptPluginType_; }
    const std::string& GetScriptPath() const { return scriptPath_; }
    const std::string& GetScriptArgument() const { return scriptArgument_; }
    const std::string& GetScriptServerAddress() const { return scriptServerAddress_; }
    int GetScriptServerPort() const { return scriptServerPort_; }
    Object* GetProjectRoot() const { return projectRoot_; }

    bool IsHelpRequested() const { return helpRequested_; }
    bool IsClean() const { return clean_; }
    bool IsMerge() const { return merge_; }
    bool IsNoBuild() const { return noBuild_; }
    bool IsSaveProject() const { return saveProject_; }
    bool IsAllWorkUnits() const { return allWorkUnits_; }
    bool IsScriptServerMode() const { return scriptServerMode_; }
    bool IsScriptFileFound() const { return scriptFileFound_; }
    bool IsUnknownOptionFound() const { return unknownOptionFound_; }
    bool IsDefaultOutputFolder() const { return defaultOutputFolder_; }
    bool IsNoKcf() const { return noKcf_; }
    bool IsNoKcb() const { return noKcb_; }
    bool IsIgnoreSdkVersionErrors() const { return ignoreSdkVersionErrors_; }

private:
    void InitializeSupportedArgments();
    // The entry whose names hold the argument, as ParseOptions matches it;
    // null for none.
    const CommandlineOption* FindOption(const std::string& argument) const;
    // A path of the command line: quotes already removed; relative to the
    // start directory; "." and ".." resolved, "/" separators.
    std::string ResolvePath(const std::string& path) const;
    bool HandleList(const std::vector<std::string>& arguments, std::size_t& index, std::vector<std::string>& list,
                    const char* emptyMessage);
    bool HandleCsv(const std::vector<std::string>& arguments, std::size_t& index, std::vector<std::string>& list,
                   const std::string& hint);
    // Work units the CSV steps import into, found or made. One on disk that
    // is not loaded is refused: the import would replace its files.
    Object* FindOrCreateCsvWorkUnit(const std::string& name, const char* failurePrefix);
    // Reports the work units that could not be loaded; false when there are.
    bool ReportUnloadedWorkUnits();
    // False, with a line naming them, when a save run met project files that
    // could not be loaded (and were kept as they are).
    bool ReportFilesThatFailedToLoad();

    KfCore::KfCoreManager* manager_;
    Object* projectRoot_ = nullptr;
    bool processEndsAfterRun_ = false;
    std::string examplePrefix_ = "C:/";
    std::string programPath_;
    std::string projectPath_;
    std::string outputFolder_;
    std::vector<std::string> targets_;
    std::vector<std::string> cueSheets_;
    std::vector<std::string> languages_;
    std::vector<std::string> workUnits_;
    std::vector<std::string> cueSheetCsvList_;
    std::vector<std::string> materialCsvList_;
    std::vector<CommandlineOption> options_;
    std::vector<std::string> targetSdkVersionParts_;
    std::uint32_t targetSdkVersionCode_ = 0xFFFFFFFFu;
    int scriptPluginType_ = 0;
    bool inGameBuild_ = false;
    bool clean_ = false;
    bool merge_ = false;
    bool defaultOutputFolder_ = false;
    bool allWorkUnits_ = false;
    bool noKcf_ = false;
    bool noKcb_ = false;
    bool unityAssets_ = false;
    bool kcbInfoXml_ = false;
    bool hierarchy_ = false;
    bool csHeader_ = false;
    bool header_ = false;
    bool json_ = false;
    bool headerWithDateTime_ = false;
    bool headerWithFullPath_ = false;
    bool saveProject_ = false;
    // After a good build of a tree the run changed (an import), the save
    // that puts the tree on the disk records the build for the next run.
    std::function<void()> recordAfterSave_;
    bool noBuild_ = false;
    bool helpRequested_ = false;
    bool scriptFileFound_ = false;
    bool unknownOptionFound_ = false;
    bool scriptServerMode_ = false;
    bool blankLinePending_ = false;
    bool ignoreSdkVersionErrors_ = false;
    std::string startDirectory_;
    std::string scriptPath_;
    std::string scriptArgument_;
    std::string scriptServerAddress_ = "127.0.0.1";
    int scriptServerPort_ = 9000;
    int exitCode_ = 0;
    // The signal that ended the run's steps; 0 for none.
    int interruptedBy_ = 0;
    std::function<bool()> runEnd_;
    Platform::FileLock projectLock_;
    std::string projectLockPath_;
    // The lock a script request that builds or cleans holds, while it runs.
    std::weak_ptr<Platform::FileLock> requestLock_;
    std::string requestLockPath_;
    int projectLockWaitMs_ = 5000;
    // Work units asked for that could not be loaded, by name, and work-unit
    // folders the load left out, by path.
    std::vector<std::string> unloadedWorkUnits_;
    std::vector<std::string> skippedWorkUnitFolders_;
};

} // namespace Qivx::Zel2::QivKestoForge
