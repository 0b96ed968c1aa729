#pragma once

#include <string>
#include <vector>

#include <QTemporaryDir>

#include "framework/objects/Selka2Object.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/project/ProjectTestSupport.h"

namespace QivTest {

// A new project "Game" made by the generator in a temporary folder, as the
// editing layer makes one: the root in the object manager, the skeleton,
// then the default-value preset.
class NewProjectFixture {
public:
    NewProjectFixture()
    {
        using namespace Qivx::Zel2::QivKestoForge::KfCore;
        directory_ = folder_.path().toStdString();
        Core().RegisterComponent(&events_);
        root_ = KfProjectGenerator::CreateRoot();
        Core().SetRoot(root_);
        KfProjectGenerator generator(&Core());
        Core().SuspendNotifyEvent();
        Core().SuspendUndo();
        project_ = generator.CreateProject(root_, "Game", directory_);
        generator.CreateDefaultValuePresetFile(project_);
        Core().ResumeUndo();
        Core().ResumeNotifyEvent();
        Core().ClearUndoHistory(false, false);
    }
    ~NewProjectFixture() { Core().UnregisterComponent(&events_); }

    Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager& Core() { return context_.Core(); }
    ProjectTestContext& Context() { return context_; }
    ObjectEventRecorder& Events() { return events_; }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* Root() const { return root_; }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoProjectV2* Project() const { return project_; }
    const std::string& Directory() const { return directory_; }
    std::string ProjectPath() const { return directory_ + "/Game.ksfgproject"; }
    template <class T>
    T* Child(Qivx::Selka::Selka2Object* parent) const
    {
        return Qivx::Zel2::QivKestoForge::KfCore::FindChildObject<T>(parent, false, false);
    }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoGlobalFolder* Globals() const
    {
        return Child<Qivx::Zel2::QivKestoForge::KfCore::KfOoGlobalFolder>(root_);
    }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoUserSettings* Settings() const
    {
        return Child<Qivx::Zel2::QivKestoForge::KfCore::KfOoUserSettings>(root_);
    }

private:
    QTemporaryDir folder_;
    ProjectTestContext context_;
    ObjectEventRecorder events_;
    std::string directory_;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* root_ = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoProjectV2* project_ = nullptr;
};

// The class names (after the namespace) of the object's children, in order.
inline std::vector<std::string> ChildClassNames(Qivx::Selka::Selka2Object* parent)
{
    std::vector<std::string> names;
    for (auto* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        const std::string type = child->GetTypeName();
        names.push_back(type.substr(type.rfind('.') + 1));
    }
    return names;
}

} // namespace QivTest
