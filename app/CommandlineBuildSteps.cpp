#include "app/CommandlineBuildManager.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/KfObjectTreeQuery.h"
#include "build/encode/MaterialEncoder.h"
#include "build/orchestration/KfCueSheetBuildRecord.h"
#include "build/orchestration/KfLastBuildRecord.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/RunCueSheetBuild.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/SdkVersionTable.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "platform/file/CleanFolder.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"
#include "script/KfScriptPluginHost.h"
#include "script/commands/ApiProjectHold.h"

namespace Qivx::Zel2::QivKestoForge {

using namespace KfCore;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

bool IsProjectObject(Selka::Selka2Object* object) { return dynamic_cast<KfOoProjectV2*>(object) != nullptr; }

void CommandlineBuildManager::Run()
{
    const QStringList arguments = QCoreApplication::arguments();
    std::vector<std::string> rest;
    for (const QString& argument : arguments)
        rest.push_back(argument.toStdString());
    if (!rest.empty()) {
        programPath_ = rest.front();
        rest.erase(rest.begin());
    }
    Run(rest);
}

void CommandlineBuildManager::Run(const std::vector<std::string>& arguments)
{
    PrintBanner();
    bool ok = ParseArguments(arguments);
    // Ctrl+C and SIGTERM are taken by the run itself: the script server at
    // its next turn, the steps at the next point between two of them (a
    // build after the cue sheet it is at), where nothing is half written,
    // and a script as its request ends, the script then interrupted.
    const Platform::InterruptDeferral holdInterrupts;
    // The script server's run ends on a signal as on -serverexit, with
    // success; the other runs fail with the signal's line.
    const auto interrupted = [this, serverRun = scriptServerMode_] {
        if (serverRun || interruptedBy_ != 0)
            return interruptedBy_ != 0;
        interruptedBy_ = Platform::TakePendingInterrupt();
        if (interruptedBy_ != 0)
            LogInfo(std::string("Interrupted (") + Platform::InterruptName(interruptedBy_) + ")");
        return interruptedBy_ != 0;
    };
    // A script request that builds or cleans holds the project as a build of
    // the command line does, for as long as it runs.
    struct HolderInstalled {
        explicit HolderInstalled(CommandlineBuildManager* run)
            : before(KfApi::SetProjectHolder([run](KfCoreManager&, std::string& refusal) {
                  return run->HoldProjectForRequest(refusal);
              }))
        {
        }
        ~HolderInstalled() { KfApi::SetProjectHolder(std::move(before)); }
        KfApi::ProjectHolder before;
    } holderInstalled(this);
    // The robot server may run without a project; given one, it serves it.
    const bool serveWithoutProject = ok && scriptServerMode_ && projectPath_.empty() && !helpRequested_;
    // An exception a step lets through fails the run with a line; the run
    // still ends below, where the lock is released, instead of aborting.
    const auto guarded = [this](const std::function<bool()>& steps) {
        try {
            return steps();
        } catch (const std::exception& error) {
            Log(4, std::string("The run stopped on an unexpected error: ") + error.what());
            return false;
        }
    };
    if (!serveWithoutProject)
        ok = ok && guarded([&] {
            const bool ready =
                LockProject() && !interrupted() && LoadProject() && !interrupted() && PrepareWorkUnits();
            // Any run that holds the project, a build or a clean too, may
            // remove what killed saves and cleans left; the next save need
            // not wait.
            if (ready && projectLock_.IsHeld()) {
                KfProjectWriter(manager_, {}, {}).RemoveLeftoversOfEndedSaves();
                RemoveFoldersOfEndedCleans();
            }
            return ready;
        });
    if (scriptFileFound_) {
        // The script runs instead of the steps, on the loaded project.
        KfScript::KfScriptPluginHost* host = manager_->GetScriptPluginHost();
        ok = ok && host && host->RunCommandLineScript(scriptPath_, scriptPluginType_, scriptArgument_);
    } else if (ok && !serveWithoutProject) {
        ok = guarded([&] {
            if (interrupted() || !ImportMaterialCsv() || interrupted() || !ImportCueSheetCsv() || interrupted())
                return false;
            {
                // The files of the cache a clean removes go once the build
                // made its new ones, before the save, whose record describes
                // the cache as the build left it.
                Platform::CleanedFolders cleaned;
                const bool built = Clean() && !interrupted() && Build();
                if (interruptedBy_ != 0 || Platform::PendingInterrupt() != 0)
                    cleaned.LeaveFolders();
                if (!built)
                    return false;
            }
            return !interrupted() && SaveProject();
        });
        // The steps ran for what was loaded; what was not still fails the run.
        ok = ReportUnloadedWorkUnits() && ok;
        ok = ReportFilesThatFailedToLoad() && ok;
    }
    if (helpRequested_) {
        PrintUsage();
        ok = true;
    }
    // A run whose steps failed serves nothing: its caller would drive a
    // project that is not what it asked for.
    if (scriptServerMode_ && !helpRequested_ && ok) {
        // Served, the project is held only by each request that builds or
        // cleans: a run of the command line may build between them.
        projectLock_.Release();
        ok = RunRobotServer();
    }
    // A file the preview wrote is finished first: a write or a header that
    // failed fails the run.
    if (runEnd_)
        ok = runEnd_() && ok;
    // The tree goes before the components that watched it; references it
    // could not resolve are freed with it. A process that ends now leaves it
    // to the exit: a stopped build's end waits on nothing but its records.
    if (projectRoot_) {
        if (processEndsAfterRun_)
            manager_->ClearAndLeaveRootToExit();
        else
            manager_->ClearAndDeleteRoot();
        projectRoot_ = nullptr;
    }
    projectLock_.Release();
    // A signal that came after the last step still ends the run as failed;
    // one after the exit line changes nothing.
    ok = !interrupted() && ok;
    exitCode_ = ok ? 0 : 1;
    if (ok)
        LogInfo("ExitCode = EXIT_SUCCESS (0)");
    else
        Log(4, "ExitCode = EXIT_FAILURE (1)");
}

std::string CommandlineBuildManager::LockHolderLine(const std::string& projectPath, const std::string& lockPath,
                                                    long long holder)
{
    // The id the file names is only what the run that took the lock wrote:
    // a copy of it that outlived it holds the lock under another id.
    const std::vector<Platform::OpenedBy> holders = Platform::ProcessesWithFileOpen(lockPath);
    const bool named = std::any_of(holders.begin(), holders.end(),
                                   [holder](const Platform::OpenedBy& by) { return by.process == holder; });
    if (holders.empty() && holder > 0 && !Platform::ProcessExists(holder))
        return "The project \"" + projectPath + "\" is locked by a process the system does not show to this user, "
               "not by the run that took the lock \"" + lockPath + "\" (process " + std::to_string(holder) +
               "), which has ended. End that process and try again.";
    if (named || holders.empty())
        return "The project \"" + projectPath + "\" is in use by another run (process " +
               (holder > 0 ? std::to_string(holder) : std::string("unknown")) + ", lock \"" + lockPath +
               "\"). Try again when that run has ended.";
    std::string processes;
    for (const Platform::OpenedBy& by : holders)
        processes += (processes.empty() ? "" : ", ") + std::string("process ") + std::to_string(by.process) +
                     (by.command.empty() ? std::string() : " \"" + by.command + "\"");
    return "The project \"" + projectPath + "\" is locked by " + processes + ", which holds the lock \"" + lockPath +
           "\" though the run that took it (process " +
           (holder > 0 ? std::to_string(holder) : std::string("unknown")) +
           ") no longer does. End that process and try again.";
}

bool CommandlineBuildManager::TakeProjectLock(Platform::FileLock& lock, const std::string& projectPath,
                                              int waitMilliseconds, std::string& refusal,
                                              const std::function<bool()>& stopWaiting)
{
    const std::string lockPath = GetProjectLockPath(projectPath);
    long long holder = 0;
    std::string error;
    // Waited for in slices, each ending with one look for who holds it.
    constexpr int kSliceMs = 250;
    Platform::FileLock::Result result = Platform::FileLock::Result::Held;
    for (int left = waitMilliseconds; result == Platform::FileLock::Result::Held; left -= kSliceMs) {
        result = lock.Acquire(lockPath, std::clamp(left, 0, kSliceMs), holder, error);
        if (left <= kSliceMs || (stopWaiting && stopWaiting()))
            break;
    }
    switch (result) {
    case Platform::FileLock::Result::Taken:
        return true;
    case Platform::FileLock::Result::Held:
        refusal = LockHolderLine(projectPath, lockPath, holder);
        return false;
    case Platform::FileLock::Result::Refused:
        refusal = "The lock \"" + lockPath + "\" of the project \"" + projectPath + "\" is refused: " + error +
                  ", and the program writes only files of its own there. Remove it and run again.";
        return false;
    case Platform::FileLock::Result::Failed:
        break;
    }
    refusal = "Cannot lock the project \"" + projectPath + "\" with \"" + lockPath + "\": " + error;
    return false;
}

bool CommandlineBuildManager::LockProject()
{
    // A run that builds or cleans holds the lock too: then the run that
    // holds it knows that no other build is encoding into the cache.
    // A script runs no step of its own; its requests that build or clean
    // hold the lock while each runs.
    const bool builds = !scriptFileFound_ && (clean_ || (!noBuild_ && !(noKcf_ && noKcb_)));
    if (!(saveProject_ || builds) || projectPath_.empty())
        return true;
    std::string refusal;
    if (!TakeProjectLock(projectLock_, projectPath_, projectLockWaitMs_, refusal)) {
        Log(4, refusal);
        return false;
    }
    projectLockPath_ = GetProjectLockPath(projectPath_);
    return true;
}

namespace {

// A request's wait for the project's lock beside the server's loop.
struct ProjectLockWait final : KfApi::ProjectHoldWait {
    std::shared_ptr<Platform::FileLock> lock;
    std::string lockPath;
    std::chrono::steady_clock::time_point deadline;
    bool done = false;
    bool taken = false;

    // Once more without waiting: done when taken, refused or out of time
    // (the server's end, a signal's too, gives it up). Held by another
    // request of this process, which ends before this one runs again, it is
    // never out of time.
    bool Finished() override
    {
        if (done)
            return true;
        long long holder = 0;
        std::string error;
        const Platform::FileLock::Result result = lock->Acquire(lockPath, 0, holder, error);
        taken = result == Platform::FileLock::Result::Taken;
        // By the lock itself: the id its file names may be another PID
        // namespace's, this process's id there.
        const bool ours = result == Platform::FileLock::Result::Held && Platform::LockHeldHere(lockPath);
        done = result != Platform::FileLock::Result::Held || (std::chrono::steady_clock::now() >= deadline && !ours);
        return done;
    }
    void GiveUp() override { done = true; }
};

} // namespace

KfApi::ProjectHold CommandlineBuildManager::HoldProjectForRequest(std::string& refusal)
{
    auto* project = FindChildOfType<KfOoProjectV2>(manager_->GetRootObject(), false, false);
    // The wait of a request that runs again is taken whatever it finds now.
    const std::shared_ptr<ProjectLockWait> resumed =
        std::dynamic_pointer_cast<ProjectLockWait>(KfApi::TakeResumedProjectHold());
    if (!project || project->GetProjectFilePath().empty())
        return {};
    const std::string projectPath = project->GetProjectFilePath();
    const std::string lockPath = GetProjectLockPath(projectPath);
    const auto sameFile = [&lockPath](const std::string& other) {
        std::error_code error;
        return !other.empty() && std::filesystem::equivalent(lockPath, other, error);
    };
    // A flock of a second open of the file would wait for this very
    // process: a lock the run or a request still running holds serves.
    if (projectLock_.IsHeld() && sameFile(projectLockPath_))
        return KfApi::ProjectHold(&projectLock_, [](void*) {});
    if (std::shared_ptr<Platform::FileLock> held = requestLock_.lock(); held && sameFile(requestLockPath_))
        return held;
    auto lock = std::make_shared<Platform::FileLock>();
    int waitMilliseconds = projectLockWaitMs_;
    // A request that waited beside the loop runs again: it takes what its
    // wait ended with.
    if (resumed) {
        if (resumed->taken && sameFile(resumed->lockPath))
            lock = resumed->lock;
        waitMilliseconds = 0;
    } else if (waitMilliseconds > 0 && KfApi::GetProjectHoldWaiter()) {
        long long holder = 0;
        std::string error;
        const Platform::FileLock::Result result = lock->Acquire(lockPath, 0, holder, error);
        if (result == Platform::FileLock::Result::Held) {
            // Another run holds it: the request waits beside the loop, and
            // the server's other clients are served meanwhile.
            auto wait = std::make_shared<ProjectLockWait>();
            wait->lock = lock;
            wait->lockPath = lockPath;
            wait->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
            if (KfApi::GetProjectHoldWaiter()(wait)) {
                KfApi::SetRequestDeferred(true);
                refusal = "The request waits for the project's lock.";
                return {};
            }
        } else if (result != Platform::FileLock::Result::Taken) {
            waitMilliseconds = 0;
        }
    }
    // A signal ends the wait within moments: the run ends as it would at
    // any other point.
    if (!lock->IsHeld() && !TakeProjectLock(*lock, projectPath, waitMilliseconds, refusal,
                                            [] { return Platform::PendingInterrupt() != 0; })) {
        if (const int signal = Platform::PendingInterrupt())
            refusal = std::string("The wait for the project's lock was interrupted (") +
                      Platform::InterruptName(signal) + ").";
        return {};
    }
    requestLock_ = lock;
    requestLockPath_ = lockPath;
    RemoveTemporariesOfKilledBuilds();
    RemoveFoldersOfEndedCleans();
    KfProjectWriter(manager_, {}, {}).RemoveLeftoversOfEndedSaves();
    return lock;
}

void CommandlineBuildManager::RemoveTemporariesOfKilledBuilds()
{
    const std::string cache = KfMakeBinary::KfMakeKestoFile(manager_).GetCacheFolderPath();
    for (const std::string& path : KfMakeBinary::RemoveEncodeTemporaries(cache))
        Log(2, "Removed the temporary file \"" + path + "\" of an earlier build.");
}

void CommandlineBuildManager::RemoveFoldersOfEndedCleans()
{
    const std::string cache = KfMakeBinary::KfMakeKestoFile(manager_).GetCacheFolderPath();
    if (!cache.empty())
        for (const std::string& path : Platform::RemoveFoldersLeftByCleans(cache))
            Log(2, "Removed the folder \"" + path + "\" that the clean of an earlier run left.");
}

bool CommandlineBuildManager::LoadProject()
{
    KfProjectReader reader(manager_);
    manager_->NotifyCommon(nullptr, KfCommonBeforeProjectLoad);
    projectRoot_ = reader.LoadProject(projectPath_);
    skippedWorkUnitFolders_ = reader.GetSkippedWorkUnitFolders();
    manager_->NotifyCommon(nullptr, KfCommonAfterProjectLoad);
    if (!projectRoot_) {
        Log(4, "Not found project path : \"" + projectPath_ + "\"");
        return false;
    }
    return true;
}

bool CommandlineBuildManager::PrepareWorkUnits()
{
    bool ok = true;
    if (allWorkUnits_) {
        KfWorkUnitUtility utility(manager_, {}, {});
        ok = utility.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(projectRoot_));
        // The entries left are the work units that failed to load; the run
        // goes on with the others and fails at its end.
        for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(projectRoot_))
            unloadedWorkUnits_.push_back(entry->GetName());
        unloadedWorkUnits_.insert(unloadedWorkUnits_.end(), skippedWorkUnitFolders_.begin(),
                                  skippedWorkUnitFolders_.end());
    } else if (workUnits_.empty()) {
        manager_->NotifyCommon(nullptr, KfCommonWorkUnitsIncluded);
        return true;
    } else {
        // Every name is tried, so that each missing one is reported.
        for (const std::string& name : workUnits_)
            ok = IncludeWorkUnits(name) && ok;
    }
    if (ok)
        manager_->NotifyCommon(nullptr, KfCommonWorkUnitsIncluded);
    return ok;
}

bool CommandlineBuildManager::IncludeWorkUnits(const std::string& name)
{
    KfWorkUnitUtility utility(manager_, {}, {});
    KfOoWorkUnitFile* entry = nullptr;
    for (KfOoWorkUnitFile* candidate : KfSearchObjectUtility::GetAllWorkUnitFiles(projectRoot_)) {
        if (candidate->GetName() == name) {
            entry = candidate;
            break;
        }
    }
    if (!entry) {
        Log(4, "Not found to include workunit : \"" + name + "\"");
        return false;
    }
    const std::string path = entry->GetPath();
    if (!utility.IncludeWorkUnits({entry}).empty()) {
        Log(0, "include workunit : \"" + path + "\"");
        return true;
    }
    // The file could not be read: the run goes on with the other work units
    // and fails at its end.
    Log(4, "Failed to include workunit : \"" + path + "\"");
    unloadedWorkUnits_.push_back(name);
    return true;
}

bool CommandlineBuildManager::ReportUnloadedWorkUnits()
{
    if (unloadedWorkUnits_.empty())
        return true;
    std::string names;
    for (const std::string& name : unloadedWorkUnits_)
        names += (names.empty() ? "\"" : ", \"") + PrintableText(name) + "\"";
    Log(4, "Not every work unit could be loaded; nothing was saved over these: " + names);
    return false;
}

bool CommandlineBuildManager::ReportFilesThatFailedToLoad()
{
    if (!saveProject_)
        return true;
    std::string names;
    for (const auto& [path, mark] : manager_->GetFileMarks().GetMarks())
        if (mark == KfProjectFileMarks::kLoadFailed)
            names += (names.empty() ? "\"" : ", \"") + path + "\"";
    if (names.empty())
        return true;
    Log(4, "Not every project file could be loaded; nothing was saved over these: " + names);
    return false;
}

bool CommandlineBuildManager::Clean()
{
    if (!clean_)
        return true;
    // The build's own rule for its cache folder, so that both name one folder.
    const std::string cache = KfMakeBinary::KfMakeKestoFile(manager_).GetCacheFolderPath();
    if (cache.empty() || !FileUtility::Exists(cache))
        return true;
    // The outputs earlier builds made stay known, so that the clean build
    // removes those no step names any more.
    const std::string kept = KfMakeBinary::CueSheetBuildRecord::KeptForCleanBuild(cache);
    // A cache folder that is a link to a folder of the user's loses only
    // what builds made in it.
    std::string why;
    if (Platform::EmptyForClean(cache, KfMakeBinary::KfMakeKestoFile(manager_).CacheEntriesOfBuilds(), why)) {
        if (!KfMakeBinary::CueSheetBuildRecord::WriteKept(cache, kept, why))
            Log(3, KfMakeBinary::CueSheetBuildRecord::NotWrittenText(why));
        LogInfo("Clean End");
        return true;
    }
    Log(4, "The cache folder could not be emptied: " + why);
    Log(4, "Clean Error");
    return false;
}

bool CommandlineBuildManager::Build()
{
    if (noBuild_ || (noKcf_ && noKcb_))
        return true;
    // What encodes of a build that was killed left in the cache: this run
    // holds the project, so no other build is writing them.
    if (projectLock_.IsHeld())
        RemoveTemporariesOfKilledBuilds();
    if (!targetSdkVersionParts_.empty()) {
        if (targetSdkVersionParts_.size() >= 2) {
            int major = 0;
            int minor = 0;
            int patch = 0;
            const bool read = ReadDecimal(targetSdkVersionParts_[0], major) &&
                              ReadDecimal(targetSdkVersionParts_[1], minor) &&
                              (targetSdkVersionParts_.size() < 3 || ReadDecimal(targetSdkVersionParts_[2], patch));
            if (read) {
                const auto part = [](int value) {
                    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(value));
                };
                targetSdkVersionCode_ = ((part(major) << 8 | part(minor)) << 8 | part(patch)) << 8;
            } else if (!ignoreSdkVersionErrors_) {
                Log(4, "Invalid SDK Version!");
                return false;
            } else {
                Log(3, "Invalid SDK Version!");
                Log(3, "Export with the latest version.");
                targetSdkVersionCode_ =
                    TomToBinary::SdkVersionTable::LatestSdkVersion(TomToBinary::GetSdkVersionTable());
            }
        }
        if (auto* project = FindChildOfType<KfOoProjectV2>(projectRoot_, false, false)) {
            project->SetProjectVersionCode(targetSdkVersionCode_);
            const auto version = [](std::uint32_t packed) {
                return std::to_string(packed >> 24 & 0xFF) + "." + std::to_string(packed >> 16 & 0xFF) + "." +
                       std::to_string(packed >> 8 & 0xFF);
            };
            LogInfo("KCF Format Version : " + version(project->GetExportKcfVersion()));
            LogInfo("KCB Format Version : " + version(project->GetExportKcbVersion()));
        }
    }
    auto* settings = FindChildOfType<KfOoUserSettings>(projectRoot_, false, false);
    if (!settings) {
        LogInfo("Not found UserSettings");
        return false;
    }
    if (noKcf_)
        settings->SetKcfOutputFlag(false);
    if (defaultOutputFolder_) {
        std::string folder = StringUtility::ReplaceAll(projectPath_, "\\", "/");
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        settings->SetBuildRootPath(folder.substr(0, folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/')));
    }
    if (!outputFolder_.empty())
        settings->SetBuildRootPath(outputFolder_);
    UpdateBuildRootAbsolutePath(FindChildOfType<KfOoProjectV2>(projectRoot_, false, false), settings);
    settings->SetUnityInfoOutputFlag(unityAssets_);
    settings->SetKcbInfoFileOutputFlag(kcbInfoXml_);
    settings->SetCueSheetHierarchyOutputFlag(hierarchy_);
    settings->SetCsHeaderOutputFlag(csHeader_);
    settings->SetHeaderOutputFlag(header_);
    settings->SetJsonOutputFlag(json_);
    settings->SetMakeInGameKcbFlag(inGameBuild_);
    settings->SetKcfHeaderWithDatetimeFlag(headerWithDateTime_);
    settings->SetKcfHeaderWithFullPathFlag(headerWithFullPath_);

    auto* global = FindChildOfType<KfOoGlobalFolder>(projectRoot_, false, false);
    bool failed = false;
    std::vector<KfOoTargetConfigBase*> targets;
    if (targets_.empty()) {
        // May be none: the build then reports the missing target.
        targets.push_back(settings->GetCurrentTargetConfig());
    } else {
        auto* folder = FindChildOfType<KfOoTargetConfigFolder>(global, true, false);
        const auto candidates = CollectChildrenOfType<KfOoTargetConfigBase>(folder, true, true);
        for (const std::string& name : targets_) {
            const auto found = std::find_if(candidates.begin(), candidates.end(),
                                            [&name](KfOoTargetConfigBase* target) { return target->GetName() == name; });
            if (found == candidates.end()) {
                Log(4, "Not found target name : \"" + name + "\"");
                failed = true;
            } else {
                targets.push_back(*found);
            }
        }
    }
    std::vector<KfOoCueSheet*> cueSheets;
    std::vector<KfOoLanguageSetting*> languages;
    if (!noKcb_) {
        const auto allCueSheets = CollectChildrenOfType<KfOoCueSheet>(projectRoot_, true, false);
        if (cueSheets_.empty())
            cueSheets = allCueSheets;
        for (const std::string& name : cueSheets_) {
            const auto found = std::find_if(allCueSheets.begin(), allCueSheets.end(),
                                            [&name](KfOoCueSheet* sheet) { return sheet->GetName() == name; });
            if (found == allCueSheets.end()) {
                Log(4, "Not found cueSheet name : \"" + name + "\"");
                failed = true;
            } else {
                cueSheets.push_back(*found);
            }
        }
        auto* languageFolder = FindChildOfType<KfOoLanguageSettingFolder>(global, false, false);
        const auto allLanguages = CollectChildrenOfType<KfOoLanguageSetting>(languageFolder, true, false);
        if (languages_.empty())
            languages = allLanguages;
        for (const std::string& name : languages_) {
            const auto found =
                std::find_if(allLanguages.begin(), allLanguages.end(),
                             [&name](KfOoLanguageSetting* language) { return language->GetName() == name; });
            if (found == allLanguages.end()) {
                Log(4, "Not found language name : \"" + name + "\"");
                failed = true;
            } else {
                languages.push_back(*found);
            }
        }
    }
    if (failed) {
        Log(4, "Build Error");
        return false;
    }
    LogInfo("Build Start \"" + StringUtility::GetCurrentTimeText() + "\"");
    // Without an import the tree is the project as loaded.
    const bool loadedAsIs = materialCsvList_.empty() && cueSheetCsvList_.empty();
    if (!Utils::RunCueSheetBuild(manager_, projectRoot_, cueSheets, targets, languages, settings, false, nullptr,
                                 loadedAsIs)) {
        Log(4, "Build Error");
        return false;
    }
    LogInfo("Build End \"" + StringUtility::GetCurrentTimeText() + "\"");
    if (!loadedAsIs && saveProject_) {
        recordAfterSave_ = [this, cueSheets, targets, languages, settings] {
            KfMakeBinary::LastBuildRecord record(manager_, projectRoot_, cueSheets, targets, languages, settings);
            std::string why;
            if (!record.Write(why))
                Log(3, "The record of this build was not written (the next build converts again): " + why);
        };
    }
    return true;
}

bool CommandlineBuildManager::SaveProject()
{
    if (!saveProject_)
        return true;
    // A file of a newer format or from an unsupported tool is refused here,
    // before anything is written, so the project is never half saved. Files
    // left out of the load, or with values it left out, are kept by the
    // writer and fail the run later.
    bool refused = false;
    const KfProjectFileMarks& marks = manager_->GetFileMarks();
    for (const auto& [path, mark] : marks.GetMarks()) {
        if (mark != KfProjectFileMarks::kNotLoaded && mark != KfProjectFileMarks::kLoadFailed &&
            mark != KfProjectFileMarks::kValueUnread) {
            Log(4, marks.GetSaveRefusal(path));
            refused = true;
        }
    }
    // An interrupt waits until the file being replaced is whole again; then
    // nothing more is written and the run ends.
    Platform::InterruptDeferral deferral;
    KfProjectWriter writer(manager_, {}, {});
    bool saved = !refused && writer.SaveProject();
    if (const int signal = Platform::TakePendingInterrupt()) {
        Log(4, std::string("The run was interrupted (") + Platform::InterruptName(signal) +
                   ") while saving: every file written is whole, the others keep their previous content.");
        LogInfo(std::string("Interrupted (") + Platform::InterruptName(signal) + ")");
        interruptedBy_ = signal;
        saved = false;
    }
    if (!saved) {
        Log(4, "Failed to save project");
        return false;
    }
    LogInfo("Saved project");
    // The tree the build read is now the project on the disk.
    if (recordAfterSave_)
        std::exchange(recordAfterSave_, nullptr)();
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge
