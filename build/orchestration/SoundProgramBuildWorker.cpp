#include "build/orchestration/SoundProgramBuildWorker.h"

#include <QThread>

#include "build/messages/KfBuildMessageList.h"
#include "build/orchestration/KfBuildWorkerShared.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

using KfCore::LogType;
using KfMakeBinary::KfMakeKestoFile;
using namespace BuildWorkerShared;

// The state of one run of BuildAll.
struct SoundProgramBuildWorker::Run {
    int total = 0;
    int itemCounter = 0;
    double fraction = 0.0;
    double progress = 0.0;
    bool canceled = false;
    int configFailures = 0;
    int itemFailures = 0;
    std::vector<std::string> detailLog;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> sendLog;
};

SoundProgramBuildWorker::SoundProgramBuildWorker(KfCore::KfCoreManager* core,
                                                 QList<KfCore::KfOoSoundProgramBank*> banks,
                                                 QList<KfCore::KfOoSoundProgram*> programs,
                                                 QList<KfCore::KfOoTargetConfigBase*> targets)
    : QObject(nullptr), core_(core), banks_(std::move(banks)), programs_(std::move(programs)),
      targets_(std::move(targets))
{
}

SoundProgramBuildWorker::~SoundProgramBuildWorker() = default;

void SoundProgramBuildWorker::BuildAll()
{
    KfMakeKestoFile maker(core_);
    Run run;
    run.total = static_cast<int>((banks_.size() + programs_.size()) * targets_.size());
    if (run.total == 0) {
        emit NotifyError(tr("No Items to build."));
        emit NotifyResult(2);
        return;
    }
    run.fraction = 1.0 / run.total;
    InstallCallbacks(maker, run);

    const int bankCount = static_cast<int>(banks_.size());
    const int programCount = static_cast<int>(programs_.size());
    for (KfCore::KfOoTargetConfigBase* target : targets_) {
        if (run.canceled)
            break;
        if (target == nullptr)
            continue;
        const QString targetName = FromUtf8(target->GetName());
        const auto config = maker.MakeKcf(target, std::string(), TomToBinary::kBinaryNormal, false);
        if (!config) {
            ++run.configFailures;
            // The configuration's errors belong in the error log too.
            Collect(maker, run);
            continue;
        }
        const auto buildItem = [&](std::vector<KfCore::KfOoSoundProgram*> programs, const std::string& name) {
            const bool built = maker.BuildSoundProgramBanks(std::move(programs), config, target,
                                                            TomToBinary::kBinaryNormal, name);
            emit NotifyProgressMainLog(tr("Complete"));
            if (built)
                emit NotifyProgressCount(run.progress);
            else
                ++run.itemFailures;
            Collect(maker, run);
            ++run.itemCounter;
        };
        for (int k = 0; k < bankCount; ++k) {
            KfCore::KfOoSoundProgramBank* bank = banks_[k];
            if (bank == nullptr) {
                ++run.itemCounter;
                continue;
            }
            if (Announce(maker, run, k + 1, bankCount, "Building SoundProgramBank", targetName,
                         FromUtf8(bank->GetName())))
                break;
            buildItem(KfCore::FindChildObjects<KfCore::KfOoSoundProgram>(bank, true), "__bcs_spb_" + bank->GetName());
        }
        for (int k = 0; k < programCount; ++k) {
            KfCore::KfOoSoundProgram* program = programs_[k];
            if (program == nullptr) {
                ++run.itemCounter;
                continue;
            }
            if (Announce(maker, run, k + 1, programCount, "Building SoundProgram", targetName,
                         FromUtf8(program->GetName())))
                break;
            buildItem({program}, std::string());
        }
    }
    emit NotifyProgressMainLog(tr("Complete"));
    emit NotifyProgressCount(1.0);

    const Outcome outcome = Conclude(run.canceled, run.configFailures + run.itemFailures);
    run.detailLog.push_back(outcome.summary.toStdString());
    emit NotifySendLog(QStringList{SeparatorLine(outcome.summary)});
    WriteErrorLog(run);
    for (const std::string& line :
         ClosingLines(outcome.result, run.configFailures, run.itemFailures, "Build canceled.")) {
        run.detailLog.push_back(line);
        run.sendLog.push_back(line);
    }
    emit NotifyBuildDetailLog(ToLines(run.detailLog));
    emit NotifySendLog(ToLines(run.sendLog));
    emit NotifyResult(outcome.result);
}

void SoundProgramBuildWorker::InstallCallbacks(KfMakeKestoFile& maker, Run& run)
{
    maker.SetProgressCallback(MakeProgressCallback([this](double progress) { emit NotifyProgressCount(progress); },
                                                   run.fraction, run.itemCounter, run.progress, run.canceled));
    // Errors and warnings go out once, not again as the current line.
    const auto report = [this](LogType level, const std::string& text, bool sub) {
        const QString message = FromUtf8(text);
        if (level == LogType::Error)
            emit NotifyError(message);
        else if (level == LogType::Warning)
            emit NotifyWarning(message);
        else if (sub)
            emit NotifyProgressSubLog(message);
        else
            emit NotifyProgressMainLog(message);
    };
    maker.SetCallback([report](LogType level, const std::string& text) { report(level, text, false); });
    maker.SetSubCallback([report](LogType level, const std::string& text) { report(level, text, true); });
}

bool SoundProgramBuildWorker::Announce(KfMakeKestoFile& maker, Run& run, int index, int count, const char* kind,
                                       const QString& targetName, const QString& itemName)
{
    const QString text = tr("[%1 / %2] %3 [%4] %5")
                             .arg(index)
                             .arg(count)
                             .arg(QLatin1String(kind), targetName, itemName);
    run.detailLog.push_back(text.toStdString());
    run.progress = run.itemCounter * run.fraction;
    emit NotifyProgressMainLog(text);
    emit NotifyProgressCount(run.progress);
    if (!QThread::currentThread()->isInterruptionRequested())
        return false;
    run.canceled = true;
    Collect(maker, run);
    return true;
}

void SoundProgramBuildWorker::Collect(KfMakeKestoFile& maker, Run& run)
{
    TakeMessages(maker, run.detailLog, run.errors, run.warnings, run.sendLog);
}

void SoundProgramBuildWorker::WriteErrorLog(const Run& run) const
{
    const QString path = ProjectFolderFile(core_ ? core_->GetRootObject() : nullptr, kErrorLogFileName);
    if (path.isEmpty())
        return;
    std::string text;
    for (const std::string& error : run.errors)
        text += error + "\n";
    if (run.errors.empty())
        text = "No Error.";
    // Replaced whole: a link at the name is replaced, not written through.
    SprockQt::FileUtility::WriteAllBytes(path.toStdString(), std::vector<unsigned char>(text.begin(), text.end()));
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
