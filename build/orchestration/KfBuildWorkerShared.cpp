#include "build/orchestration/KfBuildWorkerShared.h"

#include <QCoreApplication>
#include <QThread>

#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "platform/signal/Interrupts.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerShared {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("BuildWorker", text); }

void Append(std::vector<std::string>& to, std::vector<std::string>& from)
{
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

} // namespace

QStringList ToLines(const std::vector<std::string>& texts)
{
    QStringList lines;
    for (const std::string& text : texts)
        lines.append(FromUtf8(text));
    return lines;
}

QString ProjectFolderFile(const Selka::Selka2Object* root, const char* fileName)
{
    const auto* project = KfCore::FindChildObject<KfCore::KfOoProjectV2>(root, false, false);
    if (project == nullptr)
        return {};
    return FromUtf8(SprockQt::FileUtility::GetDirectoryPath(project->GetProjectFilePath()) + "/" + fileName);
}

void TakeMessages(KfBuildMessageList& maker, std::vector<std::string>& mainTexts, std::vector<std::string>& errors,
                  std::vector<std::string>& warnings, std::vector<std::string>& sendLog)
{
    Append(mainTexts, maker.MainTexts);
    Append(errors, maker.Errors);
    Append(warnings, maker.Warnings);
    Append(sendLog, maker.DetailLines);
}

KfBuildMessageList::ProgressFunction MakeProgressCallback(std::function<void(double)> report, double fraction,
                                                          const int& index, double& progress, bool& canceled)
{
    return [report = std::move(report), fraction, &index, &progress, &canceled](std::uint64_t done,
                                                                              std::uint64_t total, bool& cancel) {
        const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
        progress = part * fraction + index * fraction;
        report(progress);
        // Ctrl+C or SIGTERM held back by the program cancels as the user's
        // cancel does: no further encode starts.
        if (QThread::currentThread()->isInterruptionRequested() || Platform::PendingInterrupt() != 0)
            canceled = true;
        cancel = canceled;
    };
}

Outcome Conclude(bool canceled, int failures)
{
    if (canceled)
        return {0, Tr("Build was canceled.")};
    if (failures > 0)
        return {2, Tr("A build error occurred.")};
    return {1, Tr("All builds are completed.")};
}

QString SeparatorLine(const QString& summary)
{
    return QStringLiteral("===================== %1 =====================").arg(summary);
}

std::vector<std::string> ClosingLines(int result, int kcfFailures, int kcbFailures, const std::string& canceledText)
{
    if (result == 0)
        return {canceledText};
    std::vector<std::string> lines;
    if (kcfFailures > 0)
        lines.push_back(Tr("KCF ERROR COUNT = %1").arg(kcfFailures).toStdString());
    if (kcbFailures > 0)
        lines.push_back(Tr("KCB ERROR COUNT = %1").arg(kcbFailures).toStdString());
    return lines;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerShared
