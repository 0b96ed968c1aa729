#include "project/operations/KfIdUtility.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/NumberedName.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;

std::string Text(const std::vector<unsigned int>& ids)
{
    std::string text;
    for (unsigned int id : ids)
        text.append(text.empty() ? "" : ",").append(std::to_string(id));
    return text;
}

// A project of two work units whose cue sheets hold cues with the ids given.
class IdTree {
public:
    IdTree()
    {
        project = AddNode<KfOoProjectV2>(root.get(), "Game");
        auto* units = AddNode<KfOoWorkUnitFolder>(root.get(), "WorkUnits");
        auto* first = AddNode<KfOoWorkUnit>(units, "Music");
        auto* second = AddNode<KfOoWorkUnit>(units, "Voice");
        sheetA = AddNode<KfOoCueSheet>(AddNode<KfOoCueSheetFolder>(first, "CueSheetFolder"), "A");
        sheetB = AddNode<KfOoCueSheet>(AddNode<KfOoCueSheetFolder>(second, "CueSheetFolder"), "B");
        // Placeholder sheets in a reference folder are not project cue sheets.
        auto* reference = AddNode<KfOoCueSheet>(AddNode<KfOoReferenceFolder>(second, "References"), "Ref");
        Cue(reference, 500);
    }

    KfOoCueSynthCue* Cue(KfOoCueSheet* sheet, unsigned int id, const std::string& name = "Cue")
    {
        auto* cue = AddNode<KfOoCueSynthCue>(AddNode<KfOoCueFolder>(sheet, "Folder"), name);
        cue->SetCueID(id);
        return cue;
    }
    void ProjectScope(bool on)
    {
        project->SetCueIdUniqType(on ? KfOoProjectV2::CueIdUniqType::Global : KfOoProjectV2::CueIdUniqType::CheSheet);
    }

    OwnedTree root{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = nullptr;
    KfOoCueSheet* sheetA = nullptr;
    KfOoCueSheet* sheetB = nullptr;
};

TEST(KfIdUtility, HandsOutFreeIds)
{
    OwnedTree root{AddNode<KfOoBase>(nullptr, "Globals")};
    auto* emptyControls = AddNode<KfOoTavenControlFolder>(root.get(), "Empty");
    auto* controls = AddNode<KfOoTavenControlFolder>(root.get(), "Controls");
    for (unsigned int id : {3u, 0u, 1u})
        AddNode<KfOoTavenControl>(controls, QivTest::Numbered("C", id))->SetControlId(id);
    auto* categories = AddNode<KfOoCategoryFolder>(root.get(), "Categories");
    for (unsigned int id : {3u, 1u, 0u})
        AddNode<KfOoCategory>(AddNode<KfOoCategoryGroup>(categories, "G"), "K")->SetCategoryId(id);
    auto* variables = AddNode<KfOoGameVariableFolder>(root.get(), "Variables");
    for (int id : {0, 2})
        AddNode<KfOoGameVariable>(variables, "V")->SetVariableId(id);
    auto* instruments = AddNode<KfOoSoundInstrumentFolder>(root.get(), "Instruments");
    for (int index : {0, 5})
        AddNode<KfOoSoundProgramBank>(instruments, "Bank")->SetBankIndex(index);
    auto* fullInstruments = AddNode<KfOoSoundInstrumentFolder>(root.get(), "Full");
    for (int index : {1, 2147483646})
        AddNode<KfOoSoundProgramBank>(fullInstruments, "Bank")->SetBankIndex(index);
    auto* bank = AddNode<KfOoSoundProgramBank>(root.get(), "Programs");
    for (int index : {-1, 2, 0})
        AddNode<KfOoSoundProgram>(bank, "P")->SetProgramIndex(index);

    IdTree project;
    project.Cue(project.sheetA, 3);
    project.Cue(project.sheetA, 7);
    project.Cue(project.sheetB, 150);
    project.Cue(project.sheetB, 3);
    OwnedTree lone{AddNode<KfOoCueSheet>(nullptr, "Lone")};
    project.Cue(static_cast<KfOoCueSheet*>(lone.get()), 2147483646);
    project.Cue(static_cast<KfOoCueSheet*>(lone.get()), 100);
    project.ProjectScope(false);

    const struct {
        const char* what;
        std::function<std::string()> run;
        std::string expected;
    } cases[] = {
        {"control, empty folder", [&] { return std::to_string(KfIdUtility::GetUniqueTavenControlId(emptyControls, 0)); },
         "0"},
        {"control, gap", [&] { return std::to_string(KfIdUtility::GetUniqueTavenControlId(controls, 0)); }, "2"},
        {"control, from 5", [&] { return std::to_string(KfIdUtility::GetUniqueTavenControlId(controls, 5)); }, "5"},
        {"control, null folder", [&] { return std::to_string(KfIdUtility::GetUniqueTavenControlId(nullptr, 4)); },
         "4"},
        {"categories from 0", [&] { return Text(KfIdUtility::GetUniqueCategoryIds(categories, 3, 0)); }, "2,4,5"},
        {"categories from 2", [&] { return Text(KfIdUtility::GetUniqueCategoryIds(categories, 3, 2)); }, "2,4,5"},
        {"categories from 10", [&] { return Text(KfIdUtility::GetUniqueCategoryIds(categories, 3, 10)); },
         "10,11,12"},
        {"category", [&] { return std::to_string(KfIdUtility::GetUniqueCategoryId(categories, 1)); }, "2"},
        {"game variable", [&] { return std::to_string(KfIdUtility::GetUniqueGameVariableId(variables, 0)); }, "1"},
        {"bank, gap not reused", [&] { return std::to_string(KfIdUtility::GetUniqueBankIndex(instruments)); }, "6"},
        {"bank, past the limit", [&] { return std::to_string(KfIdUtility::GetUniqueBankIndex(fullInstruments)); },
         "0"},
        {"program, unset index ignored",
         [&] { return std::to_string(KfIdUtility::GetUniqueSoundProgramIndex(bank)); }, "3"},
        {"program, empty bank", [&] { return std::to_string(KfIdUtility::GetUniqueSoundProgramIndex(nullptr)); },
         "0"},
        {"cue, start above ids", [&] { return std::to_string(KfIdUtility::GetUniqueCueId(project.sheetA, 100)); },
         "100"},
        {"cue, sheet scope", [&] { return std::to_string(KfIdUtility::GetUniqueCueId(project.sheetB, 100)); },
         "151"},
        {"cue, project scope",
         [&] {
             project.ProjectScope(true);
             const unsigned int id = KfIdUtility::GetUniqueCueId(project.sheetA, 100);
             project.ProjectScope(false);
             return std::to_string(id);
         },
         "151"},
        {"cue, past the limit", [&] { return std::to_string(KfIdUtility::GetUniqueCueId(
                                         static_cast<KfOoCueSheet*>(lone.get()), 100)); },
         "101"},
        {"start id of a sheet", [&] { return std::to_string(KfIdUtility::GetStartCueId(project.sheetA)); }, "0"},
        {"start id of anything else", [&] { return std::to_string(KfIdUtility::GetStartCueId(bank)); }, "0"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.run(), row.expected) << row.what;

    project.sheetA->SetStartCueId(40);
    EXPECT_EQ(KfIdUtility::GetStartCueId(project.sheetA), 40u);
}

TEST(KfIdUtility, UniquenessTestsHonourScopeAndExclusions)
{
    IdTree project;
    KfOoCueSynthCue* own = project.Cue(project.sheetA, 3);
    project.Cue(project.sheetB, 9);

    project.ProjectScope(false);
    EXPECT_TRUE(KfIdUtility::IsUniqueCueId(project.sheetA, 9, {}));
    EXPECT_FALSE(KfIdUtility::IsUniqueCueId(project.sheetA, 3, {}));
    EXPECT_TRUE(KfIdUtility::IsUniqueCueId(project.sheetA, 3, {own}));
    EXPECT_TRUE(KfIdUtility::IsUniqueCueId(project.sheetA, 500, {}));
    project.ProjectScope(true);
    EXPECT_FALSE(KfIdUtility::IsUniqueCueId(project.sheetA, 9, {}));
    EXPECT_TRUE(KfIdUtility::IsUniqueCueId(project.sheetA, 500, {}));

    OwnedTree root{AddNode<KfOoBase>(nullptr, "Globals")};
    auto* categories = AddNode<KfOoCategoryFolder>(root.get(), "Categories");
    auto* category = AddNode<KfOoCategory>(AddNode<KfOoCategoryGroup>(categories, "G"), "K");
    category->SetCategoryId(4);
    EXPECT_FALSE(KfIdUtility::IsUniqueCategoryId(categories, 4, {}));
    EXPECT_TRUE(KfIdUtility::IsUniqueCategoryId(categories, 4, {category}));
    auto* variables = AddNode<KfOoGameVariableFolder>(root.get(), "Variables");
    auto* variable = AddNode<KfOoGameVariable>(variables, "V");
    variable->SetVariableId(7);
    EXPECT_FALSE(KfIdUtility::IsUniqueGameVariableId(variables, 7, {}));
    EXPECT_TRUE(KfIdUtility::IsUniqueGameVariableId(variables, 7, {variable}));

    auto* instruments = AddNode<KfOoSoundInstrumentFolder>(root.get(), "Instruments");
    auto* first = AddNode<KfOoSoundProgramBank>(instruments, "First");
    auto* second = AddNode<KfOoSoundProgramBank>(instruments, "Second");
    first->SetBankIndex(1);
    second->SetBankIndex(2);
    EXPECT_FALSE(KfIdUtility::IsUniqueBankIndex(instruments, first, 2));
    EXPECT_TRUE(KfIdUtility::IsUniqueBankIndex(instruments, second, 2));
    auto* program = AddNode<KfOoSoundProgram>(first, "P0");
    auto* other = AddNode<KfOoSoundProgram>(first, "P1");
    program->SetProgramIndex(0);
    other->SetProgramIndex(0);
    EXPECT_TRUE(KfIdUtility::IsUniqueSoundProgramIndex(first, program, 0));
    EXPECT_FALSE(KfIdUtility::IsUniqueSoundProgramIndex(first, other, 0));
    EXPECT_TRUE(KfIdUtility::IsUniqueSoundProgramIndex(first, other, 5));
}

TEST(KfIdUtility, DuplicatedCueIdsAcrossSheets)
{
    IdTree project;
    KfOoCueSynthCue* a = project.Cue(project.sheetA, 4, "A");
    project.Cue(project.sheetA, 9, "C");
    KfOoCueSynthCue* b = project.Cue(project.sheetB, 4, "B");

    const KfIdUtility::CueIdMap duplicates = KfIdUtility::GetDuplicatedCueIds({project.sheetB, nullptr, project.sheetA});
    ASSERT_EQ(duplicates.size(), 1u);
    EXPECT_EQ(duplicates.begin()->first, 4u);
    EXPECT_EQ(duplicates.begin()->second, (std::vector<KfOoCueSynthCue*>{b, a}));
    EXPECT_EQ(KfIdUtility::FindDuplicateCueIds({project.sheetA, project.sheetB}).at(4),
              (std::vector<KfOoCueSynthCue*>{a, b}));
    EXPECT_TRUE(KfIdUtility::GetDuplicatedCueIds({project.sheetA}).empty());
}

} // namespace
