#pragma once

#include <string>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace QivTest {

// A project tree as a load leaves it, held by a core manager that records
// its log lines: the root "QivKestoForgeV2Root" with the global folder
// "GlobalSettings" and the work-unit folder "WorkUnits". Tests add objects by
// class and name and put placeholders (MakePlaceholder) into reference
// fields; the tree, and every placeholder still in a field, is freed with
// the builder.
class ProjectTreeBuilder {
public:
    using Object = Qivx::Selka::Selka2Object;

    ProjectTreeBuilder();
    ProjectTreeBuilder(const ProjectTreeBuilder&) = delete;
    ProjectTreeBuilder& operator=(const ProjectTreeBuilder&) = delete;

    Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager& Core() { return context_.Core(); }
    ProjectTestContext& Context() { return context_; }
    const ProjectTestContext& Context() const { return context_; }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* Root() const { return root_; }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoGlobalFolder* Global() const { return global_; }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoWorkUnitFolder* WorkUnits() const { return workUnits_; }

    // A new object of class T named `name`, appended under the parent.
    template <class T>
    T* Add(Object* parent, const std::string& name)
    {
        return AddChild<T>(parent, name);
    }
    // The global folder's child of exactly class T, made under the class's
    // default name when it is missing.
    template <class T>
    T* GlobalFolder()
    {
        if (T* folder = Qivx::Selka::FindChildOf<T>(global_))
            return folder;
        return Add<T>(global_, T::GetDefaultName());
    }
    // A work unit in the work-unit folder, with its cue-sheet folder.
    Qivx::Zel2::QivKestoForge::KfCore::KfOoWorkUnit* AddWorkUnit(const std::string& name);
    static Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheetFolder* CueSheetFolderOf(const Object* workUnit);

    // The error lines (level 4) that reached the core manager, in order.
    std::vector<std::string> Errors() const { return context_.LinesOfLevel(4); }

private:
    ProjectTestContext context_;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* root_;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoGlobalFolder* global_;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoWorkUnitFolder* workUnits_;
};

} // namespace QivTest
