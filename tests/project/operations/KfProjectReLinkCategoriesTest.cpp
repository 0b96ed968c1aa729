#include <gtest/gtest.h>

#include "model/KfOoEncodeJob.h"
#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

const std::string kRoot = "/QivKestoForgeV2Root";
const std::string kCategories = kRoot + "/GlobalSettings/Categories";

// Category folder with Group_0/Category_3; a cue in WU_A's Sheet; a bank in
// the sound-instrument folder.
class ReLinkCategoriesTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkCategoriesTest()
    {
        auto* folder = tree.GlobalFolder<KfOoCategoryFolder>();
        category = tree.Add<KfOoCategory>(tree.Add<KfOoCategoryGroup>(folder, "Group_0"), "Category_3");
        workUnit = tree.AddWorkUnit("WU_A");
        cue = tree.Add<KfOoCueSynthCue>(
            tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet"), "Cue");
        bank = tree.Add<KfOoSoundProgramBank>(tree.Add<KfOoSoundInstrumentFolder>(tree.Root(), "SoundInstruments"),
                                              "Piano");
    }

    KfOoCategory* category = nullptr;
    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoSoundProgramBank* bank = nullptr;
};

TEST_F(ReLinkCategoriesTest, SlotsResolveByThePathBelowTheFolderCutByLength)
{
    cue->SetCategory3(MakePlaceholder<KfOoCategory>(kCategories + "/Group_0/Category_3"));
    // Another root name shifts the cut: the key no longer matches.
    const std::string shifted = "/OtherRoot/GlobalSettings/Categories/Group_0/Category_3";
    cue->SetCategory5(MakePlaceholder<KfOoCategory>(shifted));
    bank->SetCategory0(MakePlaceholder<KfOoCategory>(kCategories + "/Group_0/Category_3"));
    auto* gone = MakePlaceholder<KfOoCategory>(kCategories + "/Group_0/Gone");
    bank->SetCategory1(gone);
    relink.cueSynths = {cue};

    EXPECT_TRUE(relink.ReLinkCategory(workUnit));
    EXPECT_EQ(cue->GetCategory3(), category);
    EXPECT_EQ(bank->GetCategory0(), category);
    EXPECT_EQ(bank->GetCategory1(), gone);
    EXPECT_EQ(gone->GetName(), kCategories + "/Group_0/Gone");
    EXPECT_EQ(cue->GetCategory5()->GetName(), shifted);
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Category \"" + shifted.substr(kCategories.size() + 1) + "\" \"" +
                                   cue->GetPath() + "\"",
                               "[ReLink] Not found Category \"Group_0/Gone\" \"" + bank->GetPath() + "\""}));
}

TEST_F(ReLinkCategoriesTest, ANullEntryDoesNotStopTheWalk)
{
    cue->SetCategory3(MakePlaceholder<KfOoCategory>(kCategories + "/Group_0/Category_3"));
    bank->SetCategory0(MakePlaceholder<KfOoCategory>(kCategories + "/Group_0/Category_3"));
    relink.cueSynths = {nullptr, cue};

    EXPECT_TRUE(relink.ReLinkCategory(nullptr));
    EXPECT_EQ(cue->GetCategory3(), category);
    EXPECT_EQ(bank->GetCategory0(), category);
}

TEST(ReLinkCategoryFolderTest, AMissingFolderFailsThePass)
{
    QivTest::ProjectTreeBuilder tree;
    KfProjectReLink relink(&tree.Core());
    EXPECT_FALSE(relink.ReLinkCategory(nullptr));
    EXPECT_EQ(relink.GetErrorTexts(), Lines{"[ReLink] Not found CategoryFolder"});
}

TEST_F(ReLinkCategoriesTest, BookmarksResolveFromTheRootThenByWorkUnitThenByMaterialInformation)
{
    auto* marks = tree.Add<KfOoBookMarkFolder>(tree.Root(), KfOoBookMarkFolder::GetDefaultName());
    auto* voice = tree.Add<KfOoMaterialInfoFile>(tree.WorkUnits(), "Voice");
    auto* hello = tree.Add<KfOoWaveform>(
        tree.Add<KfOoWaveformSubFolder>(tree.Add<KfOoWaveformFolder>(voice, "MaterialRootFolder"), "se"), "a.wav");
    auto addMark = [&](const std::string& name, const std::string& stored) {
        auto* mark = tree.Add<KfOoBookMark>(marks, name);
        mark->SetBookMarkObject(MakePlaceholder<KfOoBase>(stored));
        return mark;
    };
    auto* direct = addMark("Direct", cue->GetPath());
    auto* moved = addMark("Moved", "/OldRoot/WorkUnits/WU_A/CueSheetFolder/Sheet/Cue");
    auto* material = addMark("Material", "/OldRoot/Elsewhere/Voice/MaterialRootFolder/se/a.wav");
    const std::string deadPath = kRoot + "/WorkUnits/WU_A/CueSheetFolder/Sheet/Gone";
    auto* dead = addMark("Dead", deadPath);
    const KfOoBase* deadPlaceholder = dead->GetBookMarkObject();

    EXPECT_TRUE(relink.ReLinkBookMark());
    EXPECT_EQ(direct->GetBookMarkObject(), cue);
    EXPECT_EQ(moved->GetBookMarkObject(), cue);
    EXPECT_EQ(material->GetBookMarkObject(), hello);
    ExpectKept(dead, "BookMarkObject", dead->GetBookMarkObject(), deadPlaceholder, deadPath);
    EXPECT_TRUE(relink.GetPendingLogs().empty());
}

TEST_F(ReLinkCategoriesTest, EncodeJobsMatchFromTheMaterialRootFolderOn)
{
    auto* file = tree.Add<KfOoMaterialInfoFile>(tree.WorkUnits(), "WU_A_MaterialInfo");
    auto* job = tree.Add<KfOoEncodeJob>(
        tree.Add<KfOoWaveformSubFolder>(tree.Add<KfOoWaveformFolder>(file, "MaterialRootFolder"), "se"), "Job");
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    auto addRegion = [&](const std::string& name, const std::string& stored) {
        auto* region = tree.Add<KfOoCueSynthWaveform>(track, name);
        region->SetEncodeJob(MakePlaceholder<KfOoEncodeJob>(stored));
        return region;
    };
    auto* moved = addRegion("Moved", "/Old/WorkUnits/Renamed_MaterialInfo/MaterialRootFolder/se/Job");
    auto* lost = addRegion("Lost", "/Old/WorkUnits/WU_A_MaterialInfo/MaterialRootFolder/se/Gone");

    EXPECT_FALSE(relink.ReLinkEncodeJob({nullptr, moved, lost}, file));
    EXPECT_EQ(moved->GetEncodeJob(), job);
    EXPECT_EQ(FileValue(lost, "EncodeJob"), "/Old/WorkUnits/WU_A_MaterialInfo/MaterialRootFolder/se/Gone");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Reffered encode job \"MaterialRootFolder/se/Gone\" from \"" +
                               lost->GetToolObjectPath() + "\""}));

    EXPECT_FALSE(relink.ReLinkEncodeJob({moved}, nullptr));
    EXPECT_EQ(Errors().back(), "[ReLink] Not found MaterialInfo. Cannot Search encode job.");
}

TEST_F(ReLinkCategoriesTest, ReplacementLanguagesResolveAndAMissingOneOnlyLogs)
{
    auto* folder = tree.GlobalFolder<KfOoLanguageSettingFolder>();
    auto* ja = tree.Add<KfOoLanguageSetting>(folder, "ja");
    auto* en = tree.Add<KfOoLanguageSetting>(folder, "en");
    en->SetReplaceLanguage(MakePlaceholder<KfOoLanguageSetting>(ja->GetPath()));
    auto* fr = tree.Add<KfOoLanguageSetting>(folder, "fr");
    fr->SetReplaceLanguage(MakePlaceholder<KfOoLanguageSetting>(kRoot + "/GlobalSettings/LanguageSettings/de"));

    EXPECT_TRUE(relink.ReLinkLanguageSetting());
    EXPECT_EQ(en->GetReplaceLanguage(), ja);
    EXPECT_EQ(Errors(),
              Lines{"[ReLink] Not found ReplaceLanguage \"QivKestoForgeV2Root/GlobalSettings/LanguageSettings/de\""});

    tree.Add<KfOoLanguageSetting>(folder, "it")->SetReplaceLanguage(MakePlaceholder<KfOoLanguageSetting>(""));
    EXPECT_FALSE(relink.ReLinkLanguageSetting());
}

} // namespace
