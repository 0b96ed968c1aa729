#include "build/orchestration/CueSheetBuildWorker.h"

#include <QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "build/encode/SourceDigestMemo.h"
#include "build/messages/KfBuildMessageList.h"
#include "build/orchestration/BuildManager.h"
#include "build/orchestration/KfBuildRecordText.h"
#include "build/orchestration/KfBuildWorkerShared.h"
#include "build/orchestration/KfCueSheetBuildRecord.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/descriptions/KfBuildItemSideFiles.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectTreeSearch.h"
#include "platform/file/AppendFile.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

using KfCore::LogType;
using KfMakeBinary::KfMakeKestoFile;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

using namespace BuildWorkerShared;

namespace {

QString NameOf(const Selka::Selka2Object* object) { return FromUtf8(object->GetName()); }

// The files that wait to take their names together at most, each holding a
// descriptor until then.
constexpr std::size_t kWaitingFilesAtMost = 256;

} // namespace

// The state of one run of BuildAll.
struct CueSheetBuildWorker::Run {
    int kcfSteps = 0;
    int kcbSteps = 0;
    int total = 0;
    int stepIndex = 0;
    double fraction = 0.0;
    double progress = 0.0;
    bool canceled = false;
    int kcfFailures = 0;
    int kcbFailures = 0;
    QString stepText;
    std::vector<BuildMessage> detailLog;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> sendLog;
};

CueSheetBuildWorker::CueSheetBuildWorker(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                                         QList<KfCore::KfOoCueSheet*> cueSheets,
                                         QList<KfCore::KfOoTargetConfigBase*> targets,
                                         QList<KfCore::KfOoLanguageSetting*> languages,
                                         KfCore::KfOoUserSettings* userSettings)
    : QObject(nullptr), core_(core), projectRoot_(projectRoot), cueSheets_(std::move(cueSheets)),
      targets_(std::move(targets)), languages_(std::move(languages)), userSettings_(userSettings)
{
}

CueSheetBuildWorker::~CueSheetBuildWorker() = default;

void CueSheetBuildWorker::BuildAll()
{
    // The encode cache's memo is written once, when the run ends however it
    // ends, instead of after every cue sheet.
    const KfMakeBinary::SourceDigestMemo::SaveBatch memoWrites;
    KfMakeKestoFile maker(core_);
    maker.ReuseConfigurations();
    Run run;
    const int cueSheetCount = static_cast<int>(cueSheets_.size());
    const int targetCount = static_cast<int>(targets_.size());
    const int languageCount = static_cast<int>(languages_.size());
    const bool kcfWanted = userSettings_ != nullptr && userSettings_->GetKcfOutputFlag();
    run.kcfSteps = kcfWanted ? targetCount : 0;
    run.kcbSteps = targetCount * (languageCount + 1) * cueSheetCount;
    run.total = run.kcfSteps + run.kcbSteps;
    if (run.total == 0) {
        emit NotifyError(tr("No Items to build."));
        emit NotifyResult(2);
        return;
    }
    run.fraction = 1.0 / run.total;
    InstallCallbacks(maker, run);

    emit NotifyProgressMainLog(tr("Check Build Validation..."));
    emit NotifyProgressCount(0.0);
    const std::vector<KfCore::KfOoCueSheet*> sheets(cueSheets_.begin(), cueSheets_.end());
    if (!maker.CheckBuildValidation(sheets, false)) {
        Collect(maker, run);
        emit NotifySendLog(ToLines(run.sendLog));
        emit NotifyBuildDetailLog(DetailLines(run));
        WriteErrorLog(run);
        emit NotifyResult(2);
        return;
    }
    const std::string canceledText = tr("Build canceled.").toStdString();
    if (run.canceled) {
        run.detailLog.push_back({LogType::Information, canceledText, {}});
        run.sendLog.push_back(canceledText);
        emit NotifyBuildDetailLog(DetailLines(run));
        emit NotifySendLog(ToLines(run.sendLog));
        emit NotifyResult(0);
        return;
    }

    emit NotifyProgressMainLog(tr("Complete"));
    emit NotifyProgressCount(0.0);
    // What the record costs the build (its digests, checks and writing),
    // said with the whole project's record's at the run's end.
    const auto timed = [](const auto& work) {
        const KfMakeBinary::RecordTimer timer;
        work();
    };
    // A cue sheet none of whose inputs changed since its last good build is
    // not converted again.
    std::unique_ptr<KfMakeBinary::CueSheetBuildRecord> record;
    timed([&] { record =
        std::make_unique<KfMakeBinary::CueSheetBuildRecord>(projectRoot_ != nullptr ? projectRoot_
                                                            : core_ != nullptr      ? core_->GetRootObject()
                                                                                    : nullptr,
                                                            userSettings_, maker.GetCacheFolderPath());
        record->SetLanguages(std::vector<KfCore::KfOoLanguageSetting*>(languages_.begin(), languages_.end())); });
    // Each folder the steps put files into is synced once, at the end, all
    // of those of one file system by one flush of it, however many cue
    // sheets the build made.
    Platform::FolderSyncBatch durable;
    const auto notDurable = [this, &run](const std::string& unsynced) {
        const std::string text = "The outputs are not on the disk for good: " + unsynced;
        emit NotifyError(FromUtf8(text));
        run.errors.push_back(text);
    };
    // The files the steps write and nothing reads by name before the build
    // ends (each step's banks, their information files, its encode log and
    // its side files) wait to take their names with those of later steps,
    // after one flush for all of them; each KCB takes its name with the
    // stream banks it plays from, in its step. The records say a step is
    // current only once every file waiting has its name.
    std::optional<Platform::DeferredCommits> waiting;
    // The steps whose files wait: a step built again in the run (a sheet
    // listed twice) finds them by their names.
    std::set<std::tuple<KfCore::KfOoCueSheet*, KfCore::KfOoTargetConfigBase*, KfCore::KfOoLanguageSetting*>> waitingSteps;
    bool allNamed = true;
    const auto nameWaiting = [&] {
        if (waiting) {
            std::string unwritten;
            if (!maker.FinishWaitingFiles(*waiting, unwritten)) {
                allNamed = false;
                ++run.kcbFailures;
            }
            if (!unwritten.empty())
                notDurable(unwritten);
            Collect(maker, run);
            maker.KeepBanksWaitingIn(nullptr);
            waiting.reset();
            waitingSteps.clear();
        }
    };
    const auto startWaiting = [&] {
        waiting.emplace();
        maker.KeepBanksWaitingIn(&*waiting);
    };
    startWaiting();
    // The real path of each KCB a step of the run builds or keeps, with the
    // sheet and language it is of.
    std::map<std::string, std::pair<KfCore::KfOoCueSheet*, KfCore::KfOoLanguageSetting*>> kcbsOfRun;
    KfMakeBinary::BuildRecordText::FolderRealPaths realPaths;
    for (int i = 0; i < run.total; ++i) {
        run.stepIndex = i;
        const bool kcfStep = i < run.kcfSteps;
        KfCore::KfOoCueSheet* cueSheet = nullptr;
        KfCore::KfOoTargetConfigBase* target = nullptr;
        KfCore::KfOoLanguageSetting* language = nullptr;
        KfMakeBinary::CueSheetBuildRecord::Step step;
        KfMakeBinary::CueSheetBuildRecord::Taken taken;
        // The step's KCB of each kind: its key names them, and a current
        // step's result lines report them.
        std::vector<std::string> kcbPaths;
        bool current = false;
        // Whether the sheet holds language data: asked once a step, as it
        // walks the whole sheet.
        bool languageData = false;
        // The settings are read for every step: a step may change them.
        KfCore::KfOoUserSettings* settings = userSettings_;
        const std::string outputFolder = settings != nullptr ? settings->GetBuildRootAbsolutePath() : std::string();
        const bool inGame = settings != nullptr && settings->GetMakeInGameKcbFlag();
        const bool hierarchy = settings != nullptr && settings->GetCueSheetHierarchyOutputFlag();
        if (kcfStep) {
            target = targets_[i];
            run.stepText = tr("Building KCF");
            if (target != nullptr)
                timed([&] {
                    step = record->MakeConfigurationStep(
                        target, inGame, maker.StepOutputPaths(nullptr, target, nullptr, outputFolder, inGame, false));
                });
        } else {
            // Targets outside, cue sheets in the middle, and per cue sheet the
            // languages in order followed by one pass without a language.
            const int j = i - run.kcfSteps;
            const int languageIndex = j % (languageCount + 1);
            cueSheet = cueSheets_[(j / (languageCount + 1)) % cueSheetCount];
            target = targets_[(j / (languageCount + 1) / cueSheetCount) % targetCount];
            language = languageIndex < languageCount ? languages_[languageIndex] : nullptr;
            if (cueSheet == nullptr || target == nullptr) {
                FailMissing(run, false, target == nullptr);
                continue;
            }
            timed([&] {
                kcbPaths = maker.StepOutputPaths(cueSheet, target, language, outputFolder, inGame, hierarchy);
                step = record->MakeStep(cueSheet, target, language, inGame, kcbPaths);
                current = record->TakeIfCurrent(step, &taken);
            });
            // A current step was built, as only a step whose language suits
            // the sheet's language data is, or was skipped for it, and
            // nothing the answer reads changed since: the sheet is walked
            // only when not current.
            using Skip = KfMakeBinary::CueSheetBuildRecord::Skip;
            languageData = !current                     ? KfCore::ContainsLanguageData(cueSheet)
                           : taken.skip == Skip::None   ? language != nullptr
                                                        : language == nullptr;
            // The sheet (and language) of the step, then what becomes of it.
            const QString what = language != nullptr
                                     ? tr("[%1] %2 (%3)").arg(NameOf(target), NameOf(cueSheet), NameOf(language))
                                     : tr("[%1] %2").arg(NameOf(target), NameOf(cueSheet));
            run.stepText = current ? tr("[%1 / %2] %3 is current: nothing it reads changed since its last build.")
                                         .arg(j + 1)
                                         .arg(run.kcbSteps)
                                         .arg(what)
                                   : tr("[%1 / %2] Building %3").arg(j + 1).arg(run.kcbSteps).arg(what);
        }
        run.progress = i * run.fraction;
        // A current step's lines wait for the next step that builds (or a
        // tenth of a second): it only reports what its last build made.
        Announce(run, run.stepText, current);
        // Ctrl+C or SIGTERM held back by the program ends the build here,
        // between two binaries, as a cancel does.
        if (QThread::currentThread()->isInterruptionRequested() || Platform::PendingInterrupt() != 0) {
            run.canceled = true;
            Collect(maker, run);
            break;
        }
        if (target == nullptr) {
            FailMissing(run, true, true);
            continue;
        }
        if (!kcfStep) {
            using Skip = KfMakeBinary::CueSheetBuildRecord::Skip;
            // Recorded, so that the next build need not walk the sheet again.
            const auto skipped = [&](Skip why) {
                if (!current)
                    timed([&] { record->RecordSkip(step, why); });
            };
            if (languageData && language == nullptr) {
                Announce(run, tr("This CueSheet contains language-data, but the language is not specified, the "
                                 "build is skipped. language = \"None\""),
                         current);
                skipped(Skip::LanguageMissing);
                continue;
            }
            if (!languageData && language != nullptr) {
                Announce(run, tr("This CueSheet does not contain language-data. the build is skipped. language = "
                                 "\"%1\"")
                                  .arg(NameOf(language)),
                         current);
                skipped(Skip::NoLanguageData);
                continue;
            }
        }
        // Another step of the run built or kept one of the step's KCBs: a
        // language's where two add no folder, prefix or suffix of their own,
        // or a sheet's of the same name in another folder or work unit. The
        // later would replace the earlier with nothing to tell it.
        if (!kcfStep) {
            const std::pair<KfCore::KfOoCueSheet*, KfCore::KfOoLanguageSetting*> owner(cueSheet, language);
            const std::pair<KfCore::KfOoCueSheet*, KfCore::KfOoLanguageSetting*>* earlier = nullptr;
            std::string shared;
            std::vector<std::string> real;
            for (const std::string& kcbPath : kcbPaths) {
                real.push_back(realPaths.Of(kcbPath));
                const auto found = kcbsOfRun.find(real.back());
                if (shared.empty() && found != kcbsOfRun.end() && found->second != owner) {
                    earlier = &found->second;
                    shared = kcbPath;
                }
            }
            // Two sheets of one name in two hierarchy folders copy to one
            // name in the game folder; a current step's banks are copies
            // there too, which a sheet built later would replace.
            std::string sharedCopy;
            const KfCore::KfOoCueSheet* copiedBy = nullptr;
            if (shared.empty() && settings != nullptr && settings->GetUnityInfoOutputFlag()) {
                std::string root = outputFolder;
                std::replace(root.begin(), root.end(), '\\', '/');
                std::vector<std::string> copies;
                for (std::size_t k = 0; k < kcbPaths.size(); ++k) {
                    const std::string folder = KfMakeBinary::GameAssetsFolder(root, target, k == 1);
                    copies.push_back(folder + FileUtility::GetFileName(kcbPaths[k]));
                    if (current)
                        for (const std::string& bank : taken.banks)
                            if (FileUtility::GetDirectoryPath(bank) == FileUtility::GetDirectoryPath(kcbPaths[k]))
                                copies.push_back(folder + FileUtility::GetFileName(bank));
                }
                sharedCopy = maker.ClaimGameCopiesOfRun(cueSheet, copies, copiedBy);
            }
            if (!shared.empty() || !sharedCopy.empty()) {
                const auto nameOf = [](const KfCore::KfOoLanguageSetting* setting) {
                    return setting != nullptr ? NameOf(setting) : QStringLiteral("None");
                };
                const QString text =
                    !sharedCopy.empty()
                        ? tr("The copy \"%1\" in the game folder of the cue sheet \"%2\" is the copy of the cue "
                             "sheet \"%3\" too: the step is not built. Rename one of the two cue sheets.")
                              .arg(FromUtf8(sharedCopy), FromUtf8(cueSheet->GetToolObjectPath()),
                                   FromUtf8(copiedBy->GetToolObjectPath()))
                    : earlier->first == cueSheet
                        ? tr("The KCB \"%1\" of the language \"%2\" is the KCB of the language \"%3\" "
                             "too: the step is not built. Give each language an output folder, prefix or "
                             "suffix of its own.")
                              .arg(FromUtf8(shared), nameOf(language), nameOf(earlier->second))
                        : tr("The KCB \"%1\" of the cue sheet \"%2\" is the KCB of the cue sheet \"%3\" too: "
                             "the step is not built. Rename one of the two cue sheets.")
                              .arg(FromUtf8(shared), FromUtf8(cueSheet->GetToolObjectPath()),
                                   FromUtf8(earlier->first->GetToolObjectPath()));
                run.detailLog.push_back({LogType::Error, text.toStdString(), {}});
                run.errors.push_back(text.toStdString());
                emit NotifyError(text);
                ++run.kcbFailures;
                continue;
            }
            for (std::string& path : real)
                kcbsOfRun.emplace(std::move(path), owner);
        }
        if (current) {
            if (!maker.ReportCurrentItem(cueSheet, language, outputFolder, kcbPaths, taken.banks, taken.stamps,
                                         settings != nullptr && settings->GetKcbInfoFileOutputFlag()))
                ++run.kcbFailures;
            Collect(maker, run);
            continue;
        }
        if (!waitingSteps.insert({cueSheet, target, language}).second) {
            nameWaiting();
            startWaiting();
            waitingSteps.insert({cueSheet, target, language});
        }
        timed([&] { record->BeginStep(step); });
        bool built =
            settings != nullptr
                ? maker.BuildItem(cueSheet, target, language, settings->GetBuildRootAbsolutePath(),
                                  settings->GetMakeInGameKcbFlag(), settings->GetUnityInfoOutputFlag(), kcfStep,
                                  settings->GetCueSheetHierarchyOutputFlag(), settings->GetKcbInfoFileOutputFlag(),
                                  settings->GetCsHeaderOutputFlag(), settings->GetHeaderOutputFlag())
                : maker.BuildItem(cueSheet, target, language, std::string(), false, false, kcfStep, false, false,
                                  false, false);
        timed([&] { record->EndStep(step, built); });
        // Each waiting file holds a descriptor: a few hundred at most.
        if (waiting->Count() >= kWaitingFilesAtMost) {
            nameWaiting();
            startWaiting();
        }
        if (built) {
            emit NotifyProgressMainLog(tr("Complete"));
            emit NotifyProgressCount(run.progress);
        } else if (kcfStep) {
            ++run.kcfFailures;
        } else {
            ++run.kcbFailures;
        }
        Collect(maker, run);
    }
    nameWaiting();
    std::string unsynced;
    if (!durable.Finish(unsynced)) {
        notDurable(unsynced);
        ++run.kcbFailures;
    } else if (allNamed) {
        std::string why;
        bool finished = false;
        timed([&] { finished = KfMakeBinary::CueSheetBuildRecord::Finish(std::move(record), why); });
        if (!finished)
            emit NotifyWarning(FromUtf8(KfMakeBinary::CueSheetBuildRecord::NotWrittenText(why)));
    }
    emit NotifyProgressMainLog(tr("Complete"));
    emit NotifyProgressCount(1.0);

    const Outcome outcome = Conclude(run.canceled, run.kcfFailures + run.kcbFailures);
    run.detailLog.push_back({LogType::Information, outcome.summary.toStdString(), {}});
    emit NotifySendLog(QStringList{SeparatorLine(outcome.summary)});
    WriteErrorLog(run);
    for (const std::string& line : ClosingLines(outcome.result, run.kcfFailures, run.kcbFailures, canceledText)) {
        run.detailLog.push_back({LogType::Information, line, {}});
        run.sendLog.push_back(line);
    }
    emit NotifyBuildDetailLog(DetailLines(run));
    emit NotifySendLog(ToLines(run.sendLog));
    emit NotifyResult(outcome.result);
}

void CueSheetBuildWorker::InstallCallbacks(KfMakeKestoFile& maker, Run& run)
{
    maker.SetProgressCallback(MakeProgressCallback([this](double progress) { emit NotifyProgressCount(progress); },
                                                   run.fraction, run.stepIndex, run.progress, run.canceled));
    const auto report = [this](LogType level, const std::string& text, bool sub) {
        const QString message = FromUtf8(text);
        if (level == LogType::Error)
            emit NotifyError(message);
        else if (level == LogType::Warning)
            emit NotifyWarning(message);
        if (sub)
            emit NotifyProgressSubLog(message);
        else
            emit NotifyProgressMainLog(message);
    };
    maker.SetCallback([report](LogType level, const std::string& text) { report(level, text, false); });
    maker.SetSubCallback([report](LogType level, const std::string& text) { report(level, text, true); });
}

void CueSheetBuildWorker::Announce(Run& run, const QString& text, bool quick)
{
    run.detailLog.push_back({LogType::Information, text.toStdString(), {}});
    emit NotifyProgressMainLog(text);
    const KfBuildMessageList::QuickReports reports(quick);
    emit NotifyProgressCount(run.progress);
}

void CueSheetBuildWorker::Collect(KfMakeKestoFile& maker, Run& run)
{
    std::vector<std::string> mainTexts;
    TakeMessages(maker, mainTexts, run.errors, run.warnings, run.sendLog);
    for (const std::string& text : mainTexts)
        run.detailLog.push_back({LogType::Information, text, {}});
}

void CueSheetBuildWorker::FailMissing(Run& run, bool kcfStep, bool targetMissing)
{
    const QString text = targetMissing
                             ? tr("No target to build for: the build step has no target configuration. Choose the "
                                  "target to build (the current target of the user settings or a target by name).")
                             : tr("No cue sheet to build: the build step's cue sheet is missing.");
    run.detailLog.push_back({LogType::Error, text.toStdString(), {}});
    run.errors.push_back(text.toStdString());
    emit NotifyError(text);
    emit NotifyProgressMainLog(text);
    if (kcfStep)
        ++run.kcfFailures;
    else
        ++run.kcbFailures;
}

void CueSheetBuildWorker::WriteErrorLog(const Run& run)
{
    if (run.errors.empty())
        return;
    Selka::Selka2Object* root = projectRoot_ != nullptr ? projectRoot_
                                : core_ != nullptr      ? core_->GetRootObject()
                                                        : nullptr;
    const QString path = ProjectFolderFile(root, kErrorLogFileName);
    if (path.isEmpty())
        return;
    // Appended: the file keeps every failing run under its own dated header.
    std::string text = "======================== " + StringUtility::GetDateTimeStamp() + " ========================\n";
    for (const std::string& error : run.errors)
        text += error + "\n";
    std::string why;
    if (!Platform::AppendToFile(path.toStdString(), text.data(), text.size(), false, &why))
        emit NotifyWarning(FromUtf8("The build error log \"" + path.toStdString() + "\" was not written: " + why));
}

QStringList CueSheetBuildWorker::DetailLines(const Run& run)
{
    QStringList lines;
    for (const BuildMessage& record : run.detailLog) {
        if (!record.MainText.empty())
            lines.append(FromUtf8(record.MainText));
    }
    return lines;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
