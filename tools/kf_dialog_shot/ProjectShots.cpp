// The build dialogs (alone, or with the build that their owner runs), the
// project creation dialog with the creation, and the dialog a script shows.
#include <string>
#include <vector>

#include <QJsonArray>
#include <QWidget>

#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tools/kf_dialog_shot/DialogShotSession.h"
#include "tools/kf_dialog_shot/ShotCatalogue.h"
#include "views/DialogBuildCueSheet.h"
#include "views/DialogBuildSoundProgram.h"
#include "views/DialogCreateProject.h"
#include "views/ScriptUserDialog.h"

namespace QivDialogShot {

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;

template <class T>
QJsonArray Names(const std::vector<T*>& objects)
{
    QJsonArray names;
    for (const T* object : objects)
        names.append(QString::fromStdString(object->GetName()));
    return names;
}

void ReportUserSettings(DialogShotSession& session)
{
    auto* settings = KfCore::FindChildObject<KfCore::KfOoUserSettings>(session.Root(), false, false);
    if (!settings)
        return;
    session.SetOutput("buildRootPath", QString::fromStdString(settings->GetBuildRootPath()));
    session.SetOutput("buildRootAbsolutePath", QString::fromStdString(settings->GetBuildRootAbsolutePath()));
}

int ShowBuildCueSheet(DialogShotSession& session)
{
    KfView::DialogBuildCueSheet dialog(&session.Core(), nullptr);
    const int result = session.RunModal(dialog);
    session.SetOutput("targets", Names(dialog.GetCheckedTargets()));
    session.SetOutput("languages", Names(dialog.GetCheckedLanguages()));
    session.SetOutput("cueSheets", Names(dialog.GetCheckedCueSheets()));
    session.SetOutput("estimateMinutes", KfView::DialogBuildCueSheet::EstimateReencodeMinutes(
                                             KfCore::FindChildObjects<KfCore::KfOoWaveform>(session.Root(), true, false)));
    ReportUserSettings(session);
    return result;
}

int BuildCueSheetWithDialog(DialogShotSession& session)
{
    QWidget window;
    window.setObjectName(QStringLiteral("MainWindow"));
    window.resize(800, 600);
    window.show();
    const bool built = KfView::BuildCueSheetsWithDialog(&session.Core(), nullptr, &window);
    session.SetOutput("built", built);
    ReportUserSettings(session);
    return built ? 1 : 0;
}

int ShowBuildSoundProgram(DialogShotSession& session)
{
    KfView::DialogBuildSoundProgram dialog(&session.Core(), nullptr);
    const int result = session.RunModal(dialog);
    session.SetOutput("targets", Names(dialog.GetCheckedTargets()));
    session.SetOutput("soundPrograms", Names(dialog.GetCheckedSoundPrograms()));
    session.SetOutput("soundProgramBanks", Names(dialog.GetCheckedSoundProgramBanks()));
    ReportUserSettings(session);
    return result;
}

// With "create=0" the accepted dialog creates nothing.
int ShowCreateProject(DialogShotSession& session)
{
    if (session.Argument("create", "1") == "0") {
        KfView::DialogCreateProject dialog(&session.Core());
        const int result = session.RunModal(dialog);
        session.SetOutput("projectFile", dialog.GetProjectFilePath());
        return result;
    }
    const bool created = KfView::CreateProjectWithDialog(&session.Core(), nullptr, nullptr);
    session.SetOutput("created", created);
    auto* project = session.Root() ? KfCore::FindChildObject<KfCore::KfOoProjectV2>(session.Root(), false, false) : nullptr;
    session.SetOutput("projectFile", project ? QString::fromStdString(project->GetProjectFilePath()) : QString());
    return created ? 1 : 0;
}

// As the script's command shows it: "count" buttons (the number of
// captions when not given) with the "captions", then the text.
int ShowScriptUserDialog(DialogShotSession& session)
{
    const std::vector<std::string> captions = SplitList(session.Argument("captions"));
    Qivx::Zel2::QivKestoForge::KfScriptView::ScriptUserDialog dialog;
    dialog.setText(QString::fromStdString(session.Argument("message", "Continue?")));
    dialog.setButtonCount(std::stoi(session.Argument("count", std::to_string(captions.size()))));
    for (std::size_t index = 0; index < captions.size(); ++index)
        dialog.setButtonText(static_cast<int>(index), QString::fromStdString(captions[index]));
    const int result = session.RunModal(dialog);
    session.SetOutput("pressedButton", dialog.pressedButton());
    return result;
}

} // namespace

void RegisterProjectShots(ShotCatalogue& catalogue)
{
    catalogue.Add({"DialogBuildCueSheet", "the cue-sheet build dialog", true, ShowBuildCueSheet});
    catalogue.Add({"BuildCueSheet", "the cue-sheet build dialog, then the build it was accepted with", true,
                   BuildCueSheetWithDialog});
    catalogue.Add({"DialogBuildSoundProgram", "the sound-program build dialog", true, ShowBuildSoundProgram});
    catalogue.Add({"DialogCreateProject", "the project creation dialog and the creation (args: create=0)", false,
                   ShowCreateProject});
    catalogue.Add({"ScriptUserDialog", "the dialog a script shows (args: message, captions, count)", false,
                   ShowScriptUserDialog});
}

} // namespace QivDialogShot
