#include "editing/ProjectUtility.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <utility>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTime>

#include "editing/KfEditingUtility.h"
#include "editing/KfProjectFileRemoval.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectVersions.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfObjectQueryUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

enum CommonCode : int {
    kCreationBegins = 1,
    kCreated = 2,
    kLoadingBegins = 3,
    kLoadingEnded = 4,
    kSavingBegins = 5,
    kSavingEnded = 6,
    kBeforeDiscard = 7,
    kAfterDiscard = 8,
    kExcluding = 24,
    kIncluded = 25,
};

constexpr const char* kTooOldVersion = "Ver.2.27.01";
constexpr const char* kBoxTitle = "QIV Kesto Forge";

void Log(KfCoreManager* coreManager, Core::ComponentBase* sender, int level, const std::string& text)
{
    coreManager->SendLogs(sender, level, text);
}

std::string Arg(std::string text, const std::string& value)
{
    const std::size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

std::string ElapsedText(qint64 milliseconds)
{
    return QTime(0, 0).addMSecs(static_cast<int>(milliseconds)).toString("hh:mm:ss.zzz").toStdString();
}

void FinishTreeChange(KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    coreManager->NotifyRefleshRoot(sender);
    coreManager->ClearUndoHistory(false, false);
    coreManager->RefreshComponents();
}

// The progress of one read or write of project files: the files done
// against a total that grows when more files come than expected, and the
// objects of the current file, updated at most once per 200 ms. Nothing is
// shown while no sink is set.
class ProgressReport {
public:
    explicit ProgressReport(std::string fileLabel) : fileLabel_(std::move(fileLabel)) { throttle_.start(); }

    void SetSink(IKfProgressSink* sink) { sink_ = sink; }
    bool HasSink() const { return sink_ != nullptr; }
    void SetTotal(int total) { total_ = total; }
    int Count() const { return count_; }
    int Total() const { return total_; }

    void FileDone(const std::string& path)
    {
        ++count_;
        if (total_ < count_)
            total_ = count_;
        if (!sink_)
            return;
        sink_->SetOverallMaximum(total_);
        sink_->SetOverallValue(count_);
        sink_->SetOverallLabelText(Arg(fileLabel_, path));
    }
    void Step(int done, int total)
    {
        if (!sink_ || throttle_.elapsed() <= 200)
            return;
        sink_->SetMaximum(total);
        sink_->SetValue(done);
        throttle_.restart();
    }
    Selka::Selka2ProgressHandler Handler()
    {
        return [this](const int& done, const int& total, bool&) { Step(done, total); };
    }

private:
    std::string fileLabel_;
    IKfProgressSink* sink_ = nullptr;
    int count_ = 0;
    int total_ = 0;
    QElapsedTimer throttle_;
};

// With a parent window (outside command-line mode) the step runs behind the
// prompt's progress dialog, which reports it; otherwise on this thread, as
// before.
bool IsWindowed(KfCoreManager* coreManager, QWidget* parentWindow)
{
    return parentWindow && !coreManager->IsCommandLineMode();
}

void RunReported(KfCoreManager* coreManager, QWidget* parentWindow, const std::string& title, ProgressReport& report,
                 const std::function<void()>& step)
{
    if (!IsWindowed(coreManager, parentWindow)) {
        step();
        return;
    }
    coreManager->GetPrompt().RunWithProgress(parentWindow, title, [&](IKfProgressSink& sink) {
        sink.SetOverallLabelText(title);
        report.SetSink(&sink);
        step();
        report.SetSink(nullptr);
    });
}

using Collect = bool (*)(KfCoreManager*, SaveList&, KfOoWorkUnit*);

// The twin saves of one work unit's files: the write happens only when the
// files were collected and the read-only question was answered.
bool SaveWorkUnitFiles(KfOoWorkUnit* workUnit, KfCoreManager* coreManager, Core::ComponentBase* sender,
                       QWidget* parentWindow, Collect collect, const char* title, const char* failure)
{
    if (!coreManager)
        return false;
    SaveList list;
    bool ok = workUnit && collect(coreManager, list, workUnit);
    if (ok)
        ok = ProjectUtility::ConfirmReadOnlyFiles(list, coreManager);
    if (ok) {
        ProgressReport report("Save %1");
        report.SetTotal(static_cast<int>(list.size()));
        KfProjectWriter writer(coreManager, report.Handler(),
                               [&report](const std::string& path) { report.FileDone(path); });
        RunReported(coreManager, parentWindow, title, report, [&] { ok = writer.SaveFiles(list); });
    }
    if (!ok)
        Log(coreManager, sender, KfLogError, failure);
    return ok;
}

bool CollectMaterialInfo(KfCoreManager* coreManager, SaveList& list, KfOoWorkUnit* workUnit)
{
    return AddMaterialInfoEntry(coreManager, list, workUnit);
}

// The folders a new project has on disk: its work units, its encode cache
// and its backups.
bool CreateProjectFolders(KfCoreManager* coreManager, Core::ComponentBase* sender, KfOoProjectV2* project)
{
    const std::string path = project->GetProjectFilePath();
    auto* workUnits = FindChildObject<KfOoWorkUnitFolder>(project->GetParent(), false, false);
    for (const std::string& folder : {workUnits ? workUnits->GetFolderAbsolutePath() : std::string(),
                                      project->GetCacheDirectory(), project->GetBackupDirectory()}) {
        if (folder.empty() || QDir().mkpath(QString::fromStdString(folder)))
            continue;
        Log(coreManager, sender, KfLogError, "Failed to create the project directory. \"" + folder + "\"");
        return false;
    }
    return true;
}

} // namespace

bool ProjectUtility::CreateProject(const std::string& path, KfCoreManager* coreManager, Core::ComponentBase* sender,
                                   QWidget* parentWindow)
{
    if (!coreManager)
        return false;
    Log(coreManager, sender, KfLogDetail, "CreateProject \"" + path + "\"");
    coreManager->NotifyCommon(nullptr, kCreationBegins);

    const QFileInfo file(QString::fromStdString(path));
    const QString directory = file.absolutePath();
    if (!QDir(directory).exists() && !QDir().mkpath(directory)) {
        if (parentWindow) {
            KfPromptQuestion question{"Error", "Failed to create the project directory.", {"OK"}, 0, {}, false};
            coreManager->GetPrompt().Ask(question);
        }
        Log(coreManager, sender, KfLogError,
            "Failed to create the project directory. \"" + directory.toStdString() + "\"");
        return false;
    }

    if (coreManager->GetRootObject()) {
        coreManager->NotifyCommon(nullptr, kBeforeDiscard);
        coreManager->ClearAndDeleteRoot();
        if (EffectPluginManager* plugins = coreManager->GetEffectPluginManager())
            plugins->ReleaseAllPluginInstances();
        coreManager->NotifyCommon(nullptr, kAfterDiscard);
    }
    // What the materials and files of another project did is nothing to
    // this one, also where it stood at the same place.
    coreManager->GetMaterialMoves().Clear();
    coreManager->GetFileMarks().Clear();

    coreManager->SuspendNotifyEvent();
    coreManager->SuspendUndo();
    KfOoProjectV2* project = nullptr;
    // Two steps: the project with its files, then its default-value preset.
    ProgressReport report("Create %1");
    report.SetTotal(2);
    RunReported(coreManager, parentWindow, "Create Project", report, [&] {
        KfProjectGenerator generator(coreManager);
        KfOoKestoForgeV2Root* root = KfProjectGenerator::CreateRoot();
        coreManager->SetRoot(root);
        project = generator.CreateProject(root, file.completeBaseName().toStdString(), directory.toStdString());
        report.FileDone(path);
        if (project) {
            generator.CreateDefaultValuePresetFile(project);
            KfProjectReader reader(coreManager);
            reader.LoadCurrentDefaultValuePreset(root, KfSearchObjectUtility::GetUserSettings(root));
        }
        report.FileDone(path);
    });
    coreManager->ResumeUndo();
    coreManager->ResumeNotifyEvent();
    if (!project || !CreateProjectFolders(coreManager, sender, project))
        return false;

    coreManager->NotifyCommon(nullptr, kCreated);
    FinishTreeChange(coreManager, sender);
    return true;
}

bool ProjectUtility::LoadProject(const std::string& path, KfCoreManager* coreManager, Core::ComponentBase* sender,
                                 std::string& message, QWidget* parentWindow)
{
    if (path.empty()) {
        message = "Project file is not found.";
        return false;
    }
    if (!coreManager)
        return false;
    coreManager->NotifyCommon(nullptr, kLoadingBegins);
    coreManager->SuspendUndo();
    ProgressReport report("Load %1");
    KfProjectReader reader(coreManager, report.Handler(), [&report](const std::string& file) { report.FileDone(file); });
    KfOoKestoForgeV2Root* root = nullptr;
    RunReported(coreManager, parentWindow, "Load Project", report, [&] { root = reader.LoadProject(path); });
    if (!root) {
        coreManager->ResumeUndo();
        coreManager->NotifyCommon(nullptr, kLoadingEnded);
        message = "Failed to load Project.";
        Log(coreManager, sender, KfLogError, message);
        return false;
    }

    const int flags = reader.GetLoadFlags();
    const bool tooOld = (flags & KfLoadFlagUnsupported) != 0;
    const bool older = (flags & KfLoadFlagOlderFormat) != 0;
    const bool newer = (flags & KfLoadFlagNewerFormat) != 0;
    std::string built;
    bool result = true;
    if (tooOld || older || newer)
        built = "A file incompatible with the format version was detected.";
    if (newer) {
        built += "\nPlease open the latest tool.";
        result = false;
    }
    if (tooOld) {
        built += "\n" + Arg("Projects under %1 are unsupported. \nIf continue work, Please download \"QIV Kesto Forge "
                            "Project Updater\" from the support site and convert it.",
                            kTooOldVersion);
        result = false;
    } else if (older) {
        const std::string version = std::string(KfProjectGenerator::kToolVersion).substr(4);
        built += "\n" + Arg("Loaded a project created with tools prior to QIV Kesto Forge Ver.%1.\nOnce saved it can "
                            "not be read with the old KestoForge.\nRefer to the log for details.",
                            version);
    }
    if (tooOld || older || newer)
        Log(coreManager, sender, result ? KfLogWarning : KfLogError, built);
    for (const auto& [note, details] : reader.GetConversionReports()) {
        Log(coreManager, sender, KfLogWarning, note + "\n" + details);
        if (!built.empty())
            built += "\n";
        built += note + "\n" + details;
    }
    message = built;

    if (!result)
        coreManager->ClearAndDeleteRoot();
    coreManager->ResumeUndo();
    FinishTreeChange(coreManager, sender);
    KfEventTextRecord record(path, std::string());
    record.flag = result ? 1 : 0;
    coreManager->NotifyCommonWithRecord(nullptr, kLoadingEnded, nullptr, record);
    return result;
}

std::string ProjectUtility::FormatSaveProgress(int count, int total)
{
    std::string bar = "\r[";
    const int filled = total > 0 ? count * 20 / total : 0;
    for (int i = 0; i < 20; ++i)
        bar += i <= filled ? '#' : ' ';
    return bar + "] " + std::to_string(count) + "/" + std::to_string(total);
}

bool ProjectUtility::SaveProject(KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parentWindow)
{
    if (!coreManager)
        return false;
    coreManager->NotifyCommon(nullptr, kSavingBegins);
    const bool windowed = IsWindowed(coreManager, parentWindow);
    if (!windowed)
        Log(coreManager, sender, KfLogInfo, "Save Project");

    ProgressReport report("Save %1");
    const auto fileWritten = [&report](const std::string& path) {
        report.FileDone(path);
        if (!report.HasSink())
            std::cout << FormatSaveProgress(report.Count(), report.Total()) << std::flush;
    };
    KfProjectWriter writer(coreManager, report.Handler(), fileWritten);
    bool collected = true;
    SaveList list = CollectSaveEntries(coreManager, collected);
    if (!collected || !ConfirmReadOnlyFiles(list, coreManager)) {
        Log(coreManager, sender, KfLogError, "Failed to save Project.");
        return false;
    }
    RefreshCustomPluginParameters(coreManager);
    report.SetTotal(static_cast<int>(list.size()));

    bool saved = false;
    qint64 elapsed = 0;
    RunReported(coreManager, parentWindow, "Save Project", report, [&] {
        QElapsedTimer writeTimer;
        writeTimer.start();
        saved = writer.SaveFiles(list);
        elapsed = writeTimer.elapsed();
    });
    if (!windowed)
        std::cout << std::endl;
    coreManager->NotifyCommon(nullptr, kSavingEnded);

    if (!saved) {
        Log(coreManager, sender, KfLogError, "Failed to save Project.");
        return false;
    }
    Log(coreManager, sender, KfLogInfo, "Saving Time. \"" + ElapsedText(elapsed) + "\"");
    for (const SaveEntry& entry : list)
        Log(coreManager, sender, KfLogInfo,
            "Saved. \"" + (entry.object ? entry.object->GetName() : std::string()) + "\" \"" + entry.path + "\"");
    return true;
}

bool ProjectUtility::SaveWorkUnit(KfOoWorkUnit* workUnit, KfCoreManager* coreManager, Core::ComponentBase* sender,
                                  QWidget* parentWindow)
{
    const bool saved = SaveWorkUnitFiles(workUnit, coreManager, sender, parentWindow, &AddWorkUnitEntries,
                                         "Save WorkUnit", "Failed to save WorkUnit.");
    if (saved)
        workUnit->SetIsEdited(false);
    return saved;
}

bool ProjectUtility::SaveMaterialInfoFile(KfOoWorkUnit* workUnit, KfCoreManager* coreManager,
                                          Core::ComponentBase* sender, QWidget* parentWindow)
{
    return SaveWorkUnitFiles(workUnit, coreManager, sender, parentWindow, &CollectMaterialInfo, "Save MaterialInfo",
                             "Failed to save MaterialInfo.");
}

bool ProjectUtility::ConfirmReadOnlyFiles(SaveList& list, KfCoreManager* coreManager)
{
    std::vector<std::string> readOnly;
    for (const SaveEntry& entry : list)
        if (KfFileAccess::IsReadOnly(entry.path))
            readOnly.push_back(entry.path);
    if (readOnly.empty())
        return true;
    if (!coreManager)
        return false;

    IKfQuestionPrompt& prompt = coreManager->GetPrompt();
    KfPromptQuestion question;
    question.title = kBoxTitle;
    question.text = "These files are read-only files. Select the files you want to overwrite.";
    for (const std::string& path : readOnly)
        question.text += "\n" + path;
    question.buttons = {"OK", "Cancel"};
    question.safeButton = 1;
    question.checkBoxText = "Select All";
    question.checkBoxChecked = true;
    const KfPromptAnswer answer = prompt.Ask(question);
    if (answer.button != 0)
        return false;
    if (answer.checkBoxChecked)
        return true;

    // Not all of them: one check box per file, as the list shows them.
    std::vector<std::string> skipped;
    for (const std::string& path : readOnly) {
        KfPromptQuestion file{kBoxTitle, "These files are read-only files. Select the files you want to overwrite.",
                              {"OK"}, 0, path, true};
        if (!prompt.Ask(file).checkBoxChecked)
            skipped.push_back(path);
    }
    for (const std::string& path : skipped) {
        auto first = std::find_if(list.begin(), list.end(), [&](const SaveEntry& entry) { return entry.path == path; });
        if (first != list.end())
            list.erase(first);
    }
    return true;
}

void ProjectUtility::RefreshCustomPluginParameters(KfCoreManager* coreManager)
{
    Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    EffectPluginManager* plugins = coreManager ? coreManager->GetEffectPluginManager() : nullptr;
    if (!plugins || !IsExactly<KfOoKestoForgeV2Root>(root))
        return;
    for (KfOoDspFxCustomPlugin* effect :
         KfSearchObjectUtility::CollectCustomPluginEffects(KfSearchObjectUtility::GetUserSettings(root))) {
        // An id that names no instance (released, or read from a file) has
        // no parameters: its empty list must not replace the stored one.
        const std::uint64_t id = KfCore::LiveInstanceOf(*plugins, effect);
        if (id == 0)
            continue;
        FloatFieldValues parameters;
        const std::uint32_t countOf = plugins->GetParameterCount(id);
        for (std::uint32_t i = 0; i < countOf; ++i) {
            const auto index = static_cast<std::int32_t>(i);
            parameters.emplace_back(plugins->GetParameterName(id, index), plugins->GetParameterValue(id, index));
        }
        effect->SetParameters(std::move(parameters));
    }
}

namespace Utils {

std::vector<KfOoWorkUnit*> IncludeWorkUnit(KfCoreManager* coreManager, std::vector<KfOoWorkUnitFile*> files,
                                           Core::ComponentBase* sender, QWidget*)
{
    if (!coreManager || files.empty())
        return {};
    std::stable_sort(files.begin(), files.end(),
                     [](KfOoWorkUnitFile* a, KfOoWorkUnitFile* b) { return a->GetIndex() < b->GetIndex(); });
    struct Place {
        Selka2Object* parent;
        int index;
    };
    std::vector<Place> places;
    for (KfOoWorkUnitFile* file : files)
        places.push_back({file->GetParent(), file->GetIndex()});

    KfWorkUnitUtility utility(coreManager, {}, {});
    std::vector<KfOoWorkUnit*> units = utility.IncludeWorkUnits(files);
    if (units.size() == files.size()) {
        // The framework's move refuses work units, and these moves are no
        // edit of the user's: recorded nowhere.
        coreManager->SuspendUndo();
        for (std::size_t i = 0; i < units.size(); ++i) {
            KfOoWorkUnit* unit = units[i];
            Selka2Object* parent = places[i].parent;
            Selka2Object* before = parent ? parent->GetChildAt(places[i].index) : nullptr;
            if (!parent || before == unit || (unit->GetParent() == parent && unit->GetNextSibling() == before))
                continue;
            const bool edited = unit->GetIsEdited();
            if (before)
                coreManager->InsertMoveObject(before, unit, sender);
            else
                coreManager->MoveObject(parent, unit, sender);
            unit->SetIsEdited(edited);
        }
        coreManager->ResumeUndo();
        coreManager->NotifyCommon(sender, kIncluded);
    }
    coreManager->NotifyRefleshRoot(nullptr);
    return units;
}

std::vector<KfOoWorkUnitFile*> ExcludeWorkUnit(KfCoreManager* coreManager, std::vector<KfOoWorkUnit*> workUnits,
                                               Core::ComponentBase* sender)
{
    if (!coreManager)
        return {};
    coreManager->NotifyCommon(sender, kExcluding);
    if (workUnits.empty())
        return {};
    std::stable_sort(workUnits.begin(), workUnits.end(),
                     [](KfOoWorkUnit* a, KfOoWorkUnit* b) { return a->GetIndex() < b->GetIndex(); });
    KfWorkUnitUtility utility(coreManager, {}, {});
    std::vector<KfOoWorkUnitFile*> files = utility.ExcludeWorkUnits(std::move(workUnits));
    coreManager->NotifyRefleshRoot(nullptr);
    return files;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
