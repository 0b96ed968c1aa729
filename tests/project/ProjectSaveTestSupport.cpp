#include "tests/project/ProjectSaveTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreEventArgs.h"

namespace QivTest {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::SprockQt::FileUtility;
using Qivx::SprockQt::StringUtility;

std::map<std::string, FileState> SnapshotFiles(const std::string& folder, const std::string& skip)
{
    std::map<std::string, FileState> files;
    for (const std::string& path : FileUtility::GetFiles(folder, true)) {
        const std::string relative = path.substr(folder.size() + 1);
        if (!skip.empty() && StringUtility::StartsWith(relative, skip))
            continue;
        files[relative] = {FileUtility::GetFileMd5Hash(path),
                           QFileInfo(QString::fromStdString(path)).lastModified().toMSecsSinceEpoch()};
    }
    return files;
}

std::vector<std::string> ChangedFiles(const std::map<std::string, FileState>& before,
                                      const std::map<std::string, FileState>& after)
{
    std::vector<std::string> changed;
    for (const auto& [path, state] : after) {
        auto found = before.find(path);
        if (found == before.end() || !(found->second == state))
            changed.push_back(path);
    }
    for (const auto& [path, state] : before)
        if (!after.count(path))
            changed.push_back(path);
    return changed;
}

LoadedSampleProject::LoadedSampleProject()
{
    EXPECT_TRUE(folder_.isValid());
    projectPath_ = CopySampleProject(folder_);
    directory_ = FileUtility::GetDirectoryPath(projectPath_);
    KfProjectReader reader(&context_.Core());
    root_ = reader.LoadProject(projectPath_);
    EXPECT_NE(root_, nullptr) << context_.Problems();
    if (!root_)
        return;
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    EXPECT_TRUE(units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root_)));
    EXPECT_EQ(context_.Problems(), "");
    context_.ClearLines();
}

Qivx::Selka::Selka2Object* LoadedSampleProject::At(const std::string& path) const
{
    Qivx::Selka::Selka2Object* found = Qivx::Selka::FindObjectByPath(root_, path);
    EXPECT_NE(found, nullptr) << path;
    return found;
}

Qivx::Selka::Selka2Object* LoadedSampleProject::Named(const std::string& name) const
{
    Qivx::Selka::Selka2Object* found = Qivx::Selka::FindChildIf(
        root_, Qivx::Selka::NodePredicate([&](Qivx::Selka::Selka2Object* object) { return object->GetName() == name; }),
        true);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

KfOoWorkUnit* LoadedSampleProject::WorkUnit(const std::string& name) const
{
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root_))
        if (unit->GetName() == name)
            return unit;
    ADD_FAILURE() << name;
    return nullptr;
}

const Qivx::TypeInfo& CommonEventRecorder::GetTypeInfo() const
{
    static const Qivx::TypeInfo type = Qivx::TypeInfoOf<CommonEventRecorder>();
    return type;
}

void CommonEventRecorder::OnCommonEvent(Qivx::Core::ComponentBase*, KfCommonEventArgs* event)
{
    events.emplace_back(event->GetCode(), event->GetPayload());
}

} // namespace QivTest
