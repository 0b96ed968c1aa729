// The build's windows: the log dialog, the progress dialog, the windowed
// build run and the post-process panel.
#include <QDir>
#include <QSplitter>
#include <QStringList>
#include <QWidget>

#include <sstream>
#include <vector>

#include "build/orchestration/RunCueSheetBuild.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tools/kf_dialog_shot/DialogShotSession.h"
#include "tools/kf_dialog_shot/ShotCatalogue.h"
#include "views/DialogBuildProgress.h"
#include "views/DialogLog.h"
#include "views/PostProcess.h"

namespace QivDialogShot {

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;

std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::stringstream stream(text);
    for (std::string name; std::getline(stream, name, ',');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

// The objects of class T below the root whose names the list holds, in the
// list's order; all of them for an empty list.
template <class T>
std::vector<T*> Choose(Qivx::Selka::Selka2Object* root, const std::string& names)
{
    const auto all = KfCore::FindChildObjects<T>(root, true, true);
    const std::vector<std::string> wanted = SplitNames(names);
    if (wanted.empty())
        return all;
    std::vector<T*> chosen;
    for (const std::string& name : wanted)
        for (T* object : all)
            if (object->GetName() == name)
                chosen.push_back(object);
    return chosen;
}

int ShowLog(DialogShotSession& session)
{
    KfView::DialogLog dialog;
    dialog.setWindowTitle(QString::fromStdString(session.Argument("title", "Build Log")));
    dialog.SetPrompt(&session.Core().GetPrompt());
    dialog.AddLog(QString::fromStdString(session.Argument(
        "text", "WARN#A warning line\n\nERR#An error line\nLOG#A log line\nA plain line\nDEBUG#A debug line")));
    dialog.SetDetailedLog(QString::fromStdString(session.Argument("detailed", "Build Start\nComplete")).split('\n'),
                          true);
    const QString folder = QString::fromStdString(session.Argument("folder", session.OutputFolder()));
    dialog.SetLogFilePath(
        QDir(folder).filePath(QString::fromStdString(session.Argument("logFile", "BuildLog-2024-01-31-12-00.txt"))));
    dialog.SetOutputPath(folder);
    session.SetOutput("detailedLogProposal", dialog.DetailedLogProposal());
    return session.RunModal(dialog);
}

int ShowBuildProgress(DialogShotSession& session)
{
    KfView::DialogBuildProgress dialog;
    int cancels = 0;
    QObject::connect(&dialog, &KfView::DialogBuildProgress::CallCancel, [&cancels] { ++cancels; });
    dialog.progressReceivedRate(std::stod(session.Argument("rate", "0.4567")));
    dialog.progressReceivedMainMessage(QString::fromStdString(session.Argument("main", "[1 / 3] Building [PC] Jingle")));
    dialog.progressReceivedSubMessage(QString::fromStdString(session.Argument("sub", "Encode se_jingle_01.wav")));
    const int result = session.RunModal(dialog);
    session.SetOutput("cancelCalls", cancels);
    session.SetOutput("pendingDetail", dialog.PendingDetail());
    return result;
}

// The build of the chosen targets ("target", names; else the current
// target), cue sheets ("cuesheets"; else all) and languages ("languages";
// else none) with its dialogs, over a window.
int BuildWithDialog(DialogShotSession& session)
{
    Qivx::Selka::Selka2Object* root = session.Root();
    auto* settings = KfCore::FindChildObject<KfCore::KfOoUserSettings>(root, false, false);
    std::vector<KfCore::KfOoTargetConfigBase*> targets = Choose<KfCore::KfOoTargetConfigBase>(root, session.Argument("target"));
    if (session.Argument("target").empty())
        targets = {settings ? settings->GetCurrentTargetConfig() : nullptr};
    const auto cueSheets = Choose<KfCore::KfOoCueSheet>(root, session.Argument("cuesheets"));
    std::vector<KfCore::KfOoLanguageSetting*> languages;
    if (!session.Argument("languages").empty())
        languages = Choose<KfCore::KfOoLanguageSetting>(root, session.Argument("languages"));
    QWidget window;
    window.setObjectName(QStringLiteral("MainWindow"));
    window.resize(800, 600);
    window.show();
    const bool built = Qivx::Zel2::QivKestoForge::Utils::RunCueSheetBuild(&session.Core(), root, cueSheets, targets,
                                                                          languages, settings, true, &window);
    session.SetOutput("built", built);
    return built ? 1 : 0;
}

int ShowPostProcess(DialogShotSession& session)
{
    KfView::PostProcess panel(&session.Core());
    const int result = session.ShowWidget(panel, QSize(640, 200));
    session.SetOutput("modified", panel.IsModified());
    return result;
}

} // namespace

void RegisterBuildShots(ShotCatalogue& catalogue)
{
    catalogue.Add({"DialogLog", "the build log dialog with lines of every level (args: title, text, detailed, logFile)",
                   false, ShowLog});
    catalogue.Add({"DialogBuildProgress", "the build progress dialog (args: rate, main, sub)", false,
                   ShowBuildProgress});
    catalogue.Add({"BuildWithDialog", "a build with its progress and log dialogs (args: target, cuesheets, languages)",
                   true, BuildWithDialog});
    catalogue.Add({"PostProcess", "the post-process settings panel over the project's user settings", true,
                   ShowPostProcess});
}

} // namespace QivDialogShot
