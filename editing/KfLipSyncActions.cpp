#include "editing/KfLipSyncActions.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "framework/utilities/FileUtility.h"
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

void DeleteLipSyncJsonFile(KfCore::KfOoWaveform* waveform, const std::vector<Selka::Selka2Object*>& goingToo)
{
    if (!waveform)
        return;
    const std::string path = waveform->GetLipSyncJsonFilePath();
    if (path.empty())
        return;
    Selka::Selka2Object* parent = waveform->GetParent();
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling()) {
        auto* other = dynamic_cast<KfCore::KfOoWaveform*>(child);
        if (!other || other == waveform || std::find(goingToo.begin(), goingToo.end(), child) != goingToo.end())
            continue;
        const std::string theirs = other->GetLipSyncJsonFilePath();
        if (!theirs.empty() && SprockQt::FileUtility::IsSameEntry(theirs, path))
            return;
    }
    const QFileInfo entry(QString::fromStdString(path));
    if (entry.isSymLink() || entry.isFile())
        QFile::remove(entry.filePath());
}

} // namespace Qivx::Zel2::QivKestoForge::KfAction
