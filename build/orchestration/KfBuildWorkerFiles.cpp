#include "build/orchestration/KfBuildWorkerFiles.h"

#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerFiles {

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

} // namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerFiles
