#pragma once

#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTreeBuilder.h"

namespace QivTest {

// A project tree with the work unit "Unit" whose cue-sheet folder holds the
// cue sheet "Sheet" with the cue "Cue".
struct CueSheetTree {
    CueSheetTree()
    {
        auto* unit = tree.AddWorkUnit("Unit");
        sheet = tree.Add<Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheet>(ProjectTreeBuilder::CueSheetFolderOf(unit),
                                                                          "Sheet");
        cue = tree.Add<Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSynthCue>(sheet, "Cue");
    }

    ProjectTreeBuilder tree;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheet* sheet = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSynthCue* cue = nullptr;
};

} // namespace QivTest
