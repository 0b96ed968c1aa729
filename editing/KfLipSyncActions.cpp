#include "editing/KfLipSyncActions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfAction {

bool LipSyncCreateProject::CreateLipSyncFiles(const std::vector<KfCore::KfOoBase*>&,
                                              KfCore::KfCoreManager* coreManager, Core::ComponentBase*, QWidget*)
{
    const QString text =
        QCoreApplication::translate("LipSyncCreateProject", "LipSync Function is not available.") + "\n";
    if (coreManager)
        coreManager->GetPrompt().Warning("", text.toStdString(), {"OK"});
    return false;
}

void DeleteLipSyncJsonFile(KfCore::KfOoWaveform* waveform)
{
    if (!waveform)
        return;
    const std::string path = waveform->GetLipSyncJsonFilePath();
    if (path.empty())
        return;
    const QFileInfo entry(QString::fromStdString(path));
    if (entry.isSymLink() || entry.isFile())
        QFile::remove(entry.filePath());
}

} // namespace Qivx::Zel2::QivKestoForge::KfAction
