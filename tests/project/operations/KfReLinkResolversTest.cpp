#include "project/operations/KfReLinkResolvers.h"

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "project/operations/KfReLinkSupport.h"
#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::MakePlaceholder;
using QivTest::OwnedTree;
using Lines = std::vector<std::string>;

TEST(ReLinkPathNamesTest, NamesWorkUnitsAndMaterialOwnersOfStoredPaths)
{
    struct Case {
        std::string path;
        std::string workUnit;
        std::string owner;
    };
    const Case cases[] = {
        {"P/WorkUnits/WU/CueSheetFolder/Sheet/Cue", "WU", ""},
        {"P/WorkUnits/WU/References/TAVENs/Fade", "WU", ""},
        {"P/WorkUnits/WU/CueSheetFolder", "WU", ""},
        {"P/WorkUnits/WU/References", "WU", ""},
        {"P/MaterialInfoFolder/Game/MaterialRootFolder/SE/a.wav", "", "Game"},
        {"P/WorkUnits/Voices_MaterialInfo/MaterialRootFolder", "", "Voices_MaterialInfo"},
        {"P/GlobalSettings/Categories/BGM", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkUnitNameOfStoredPath(c.path), c.workUnit) << c.path;
        EXPECT_EQ(OwnerNameBeforeMaterialRoot(c.path), c.owner) << c.path;
    }
}

// Globals with categories, target configurations, selectors and a work
// unit WU (cue sheet Sheet with a cue) beside a second one, Other.
class ReLinkResolversTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkResolversTest()
    {
        categoryFolder = tree.GlobalFolder<KfOoCategoryFolder>();
        bgm = tree.Add<KfOoCategory>(tree.Add<KfOoCategoryGroup>(categoryFolder, "Sound"), "BGM");
        targets = tree.GlobalFolder<KfOoTargetConfigFolder>();
        pc = tree.Add<KfOoTargetConfigPc>(targets, "PC");
        selectors = tree.GlobalFolder<KfOoSelectorFolder>();
        surface = tree.Add<KfOoSelector>(selectors, "Surface");
        grass = tree.Add<KfOoSelectorLabel>(surface, "Grass");
        workUnit = tree.AddWorkUnit("WU");
        sheetFolder = QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit);
        cue = tree.Add<KfOoCueSynthCue>(tree.Add<KfOoCueSheet>(sheetFolder, "Sheet"), "Cue");
        otherUnit = tree.AddWorkUnit("Other");
    }

    KfOoCategoryFolder* categoryFolder = nullptr;
    KfOoCategory* bgm = nullptr;
    KfOoTargetConfigFolder* targets = nullptr;
    KfOoTargetConfigPc* pc = nullptr;
    KfOoSelectorFolder* selectors = nullptr;
    KfOoSelector* surface = nullptr;
    KfOoSelectorLabel* grass = nullptr;
    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSheetFolder* sheetFolder = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoWorkUnit* otherUnit = nullptr;
};

TEST_F(ReLinkResolversTest, CategoriesResolveByTheirPathBelowTheFolder)
{
    const std::string folderPath = categoryFolder->GetPath();
    const std::map<std::string, KfOoCategory*> categories{{"Sound/BGM", bgm}};
    OwnedTree inside(MakePlaceholder<KfOoCategory>(folderPath + "/Sound/BGM"));
    OwnedTree outside(MakePlaceholder<KfOoCategory>("/QivKestoForgeV2Root/GlobalSettings/OtherFolder/Sound/BGM"));
    EXPECT_EQ(ResolveCategoryReference(relink, folderPath, categories, cue, inside.get()), bgm);
    EXPECT_EQ(ResolveCategoryReference(relink, folderPath, categories, cue, outside.get()), nullptr);
    EXPECT_EQ(ResolveCategoryReference(relink, folderPath, categories, cue, bgm), nullptr);
    EXPECT_EQ(ResolveCategoryReference(relink, folderPath, categories, cue, nullptr), nullptr);
    // The key is cut by the folder path's length, whatever the stored path says.
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Category \"/Sound/BGM\" \"" + cue->GetPath() + "\""}));
}

TEST_F(ReLinkResolversTest, TargetConfigurationsResolveByNameInTheCurrentFolder)
{
    auto* placeholder = MakePlaceholder<Object>("/Old/Platforms/PC");
    EXPECT_EQ(ResolveTargetConfigReference(targets, tree.Root(), relink, placeholder), pc);
    OwnedTree lost(MakePlaceholder<Object>("/Old/Platforms/Console"));
    EXPECT_EQ(ResolveTargetConfigReference(targets, tree.Root(), relink, lost.get()), nullptr);
    EXPECT_EQ(ResolveTargetConfigReference(targets, tree.Root(), relink, pc), pc);
    OwnedTree noFolder(MakePlaceholder<Object>("/Old/Platforms/PC"));
    EXPECT_EQ(ResolveTargetConfigReference(nullptr, tree.Root(), relink, noFolder.get()), nullptr);
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found TagetConfig \"Old/Platforms/Console\"",
                               "[ReLink] Not found TagetConfig \"Old/Platforms/PC\""}));
}

TEST_F(ReLinkResolversTest, SelectorLabelsResolveFromTheTableByTheirPathBelowTheFolder)
{
    relink.selectorLabelsByPath = {{"Surface/Grass", grass}};
    const std::string folderPath = selectors->GetPath();
    bool result = true;
    OwnedTree found(MakePlaceholder<KfOoSelectorLabel>(folderPath + "/Surface/Grass"));
    EXPECT_EQ(ResolveSelectorLabelReference(relink, result, folderPath, found.get(), "/holder"), grass);
    EXPECT_TRUE(result);
    EXPECT_EQ(ResolveSelectorLabelReference(relink, result, folderPath, grass, "/holder"), nullptr);
    EXPECT_TRUE(result);
    // A folder part of another length cuts the key in the wrong place.
    OwnedTree moved(MakePlaceholder<KfOoSelectorLabel>("/P/G/SelectorFolder/Surface/Grass"));
    EXPECT_EQ(ResolveSelectorLabelReference(relink, result, folderPath, moved.get(), "/holder"), nullptr);
    EXPECT_FALSE(result);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("[ReLink] Not found SelectorLabel \"", 0), 0u);
    EXPECT_NE(Errors()[0].find("\" \"/holder\""), std::string::npos);
}

TEST_F(ReLinkResolversTest, SelectorLabelHoldersAreCuesWithDefaultsAndTracksWithLabels)
{
    cue->SetDefaultSelectorLabel(grass);
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    auto* labelled = tree.Add<KfOoCueSynthTrack>(cue, "Labelled");
    labelled->SetSelectorLabel(grass);
    auto* taven = tree.Add<KfOoTaven>(track, "Taven");
    tree.Add<KfOoCueSynthTrack>(taven, "Hidden")->SetSelectorLabel(grass);

    Qivx::Selka::NodeList holders;
    Qivx::Selka::CollectDescendantsIf(workUnit, holders, IsSelectorLabelHolder, true);
    EXPECT_EQ(holders, (Qivx::Selka::NodeList{cue, labelled}));
}

TEST_F(ReLinkResolversTest, SelectorReferencesTellStoredPathsFromObjects)
{
    OwnedTree placeholder(MakePlaceholder<Object>(surface->GetPath()));
    const SelectorReference byPath = ResolveSelectorReference(tree.Root(), placeholder.get());
    EXPECT_EQ(byPath.selector, surface);
    EXPECT_EQ(byPath.path, surface->GetPath().substr(1));
    EXPECT_TRUE(byPath.fromPath);
    const SelectorReference direct = ResolveSelectorReference(tree.Root(), grass);
    EXPECT_EQ(direct.selector, nullptr);
    EXPECT_EQ(direct.path, grass->GetPath());
    EXPECT_FALSE(direct.fromPath);
    EXPECT_EQ(ResolveSelectorReference(nullptr, grass).path, "");
}

TEST_F(ReLinkResolversTest, ParameterActionTargetsResolveBelowTheCueSheetFolderWithTheMarker)
{
    const std::string marker = "/WU/CueSheetFolder/";
    EXPECT_EQ(FindParameterActionTarget(marker, sheetFolder, tree.Root(), "Old/Moved/WU/CueSheetFolder/Sheet/Cue"),
              cue);
    EXPECT_EQ(FindParameterActionTarget(marker, sheetFolder, tree.Root(), cue->GetPath().substr(1)), cue);
    EXPECT_EQ(FindParameterActionTarget(marker, sheetFolder, tree.Root(), "QivKestoForgeV2Root/GlobalSettings"),
              tree.Global());
    EXPECT_EQ(FindParameterActionTarget(marker, sheetFolder, tree.Root(), "Old/WU/CueSheetFolder/Sheet/Gone"), nullptr);
}

TEST_F(ReLinkResolversTest, ReferencesIntoAWorkUnitAreFoundFromOutsideOnly)
{
    auto* outside = tree.Add<KfOoCueSynthActionTrack>(
        tree.Add<KfOoCueSynthCue>(tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(otherUnit),
                                                         "Sheet"),
                                  "Cue"),
        "Track");
    outside->SetTargetObject(cue);
    auto* inside = tree.Add<KfOoCueSynthActionTrack>(cue, "Track");
    inside->SetTargetObject(cue);
    bool descend = true;
    EXPECT_TRUE(IsReferenceIntoWorkUnit(workUnit, outside, descend));
    EXPECT_FALSE(IsReferenceIntoWorkUnit(workUnit, inside, descend));
    EXPECT_TRUE(descend);
    auto* start = tree.Add<KfOoActionStart>(outside, "Start");
    EXPECT_FALSE(IsReferenceIntoWorkUnit(workUnit, start, descend));
    EXPECT_FALSE(descend);
    descend = true;
    EXPECT_FALSE(IsReferenceIntoWorkUnit(workUnit, tree.Add<KfOoReferenceFolder>(otherUnit, "References"), descend));
    EXPECT_FALSE(descend);
}

TEST_F(ReLinkResolversTest, BusMapsAreFoundByNameAmongTheBasesChildren)
{
    auto* busMap = tree.Add<KfOoBusMap>(cue, "Custom");
    EXPECT_EQ(FindBusMapByStoredName(cue, "Anything/Else/Custom"), busMap);
    EXPECT_EQ(FindBusMapByStoredName(cue, "Anything/Else/Missing"), nullptr);
    EXPECT_EQ(FindBusMapByStoredName(nullptr, "Custom"), nullptr);
}

// The walk that keeps each class's cast answer finds what the framework's
// search finds, in its order: a match's own subtree comes before its next
// sibling, nested matches and mix-in classes included, and without recursion
// only the children.
TEST_F(ReLinkResolversTest, FindBelowMatchesTheFrameworkSearch)
{
    auto* second = tree.Add<KfOoCueSheet>(sheetFolder, "Second");
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    tree.Add<KfOoCueSynthWaveform>(track, "a.wav");
    auto* sub = tree.Add<KfOoCueSynthSubSynth>(cue, "Sub");
    auto* inner = tree.Add<KfOoCueSynthSubSynth>(sub, "Inner");
    tree.Add<KfOoCueSynthTrack>(inner, "Deep");
    tree.Add<KfOoCueSynthCue>(second, "Later");
    tree.Add<KfOoCueSheet>(tree.Add<KfOoCueSheetFolder>(sheetFolder, "Nested"), "Third");

    for (const bool recursive : {true, false}) {
        for (Qivx::Selka::Selka2Object* from : {static_cast<Qivx::Selka::Selka2Object*>(tree.Root()),
                                                static_cast<Qivx::Selka::Selka2Object*>(sheetFolder),
                                                static_cast<Qivx::Selka::Selka2Object*>(cue)}) {
            EXPECT_EQ(ReLink::FindBelow<KfOoCueSynth>(from, recursive), FindChildObjects<KfOoCueSynth>(from, recursive))
                << from->GetPath() << recursive;
            EXPECT_EQ(ReLink::FindBelow<KfOoCueSynthTrack>(from, recursive),
                      FindChildObjects<KfOoCueSynthTrack>(from, recursive));
            EXPECT_EQ(ReLink::FindBelow<IKfOoBusMapReferenceObject>(from, recursive),
                      FindChildObjects<IKfOoBusMapReferenceObject>(from, recursive));
        }
    }
    EXPECT_EQ(ReLink::FindBelow<KfOoCueSynthSubSynth>(tree.Root(), true), (std::vector<KfOoCueSynthSubSynth*>{sub, inner}));
    EXPECT_TRUE(ReLink::FindBelow<KfOoCueSynth>(nullptr, true).empty());
}

}  // namespace
