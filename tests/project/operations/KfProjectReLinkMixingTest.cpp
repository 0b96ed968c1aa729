#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;
using Qivx::Selka::Selka2Object;

const std::string kGlobal = "/QivKestoForgeV2Root/GlobalSettings";

// WU1 with its reference TAVEN Fade and a cue; the TAVEN control Sub/Distance,
// the output port Sub/Port1, the category Music and a KAVUN folder.
class ReLinkMixingTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkMixingTest()
    {
        workUnit = tree.AddWorkUnit("WU1");
        auto* references = tree.Add<KfOoReferenceFolder>(workUnit, KfOoReferenceFolder::GetDefaultName());
        fade = tree.Add<KfOoTaven>(
            tree.Add<KfOoReferenceTavenFolder>(references, KfOoReferenceTavenFolder::GetDefaultName()), "Fade");
        cue = tree.Add<KfOoCueSynthCue>(
            tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet"), "Cue");
        distance = tree.Add<KfOoTavenControl>(
            tree.Add<KfOoBaseFolder>(tree.GlobalFolder<KfOoTavenControlFolder>(), "Sub"), "Distance");
        auto* ports = tree.Add<KfOoOutputPortFolder>(tree.Global(), "OutputPorts");
        port = tree.Add<KfOoOutputPort>(tree.Add<KfOoBaseFolder>(ports, "Sub"), "Port1");
        music = tree.Add<KfOoCategory>(tree.GlobalFolder<KfOoCategoryFolder>(), "Music");
        kavuns = tree.GlobalFolder<KfOoKavunFolder>();
    }

    KfOoWorkUnit* workUnit = nullptr;
    KfOoTaven* fade = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoTavenControl* distance = nullptr;
    KfOoOutputPort* port = nullptr;
    KfOoCategory* music = nullptr;
    KfOoKavunFolder* kavuns = nullptr;
};

// A link names its TAVEN by the path below the reference TAVEN folder. When
// nothing is there (a sub-folder renamed or moved) the only TAVEN of that
// name is linked with a warning naming both places; with none or several,
// the link waits silently for the global TAVEN pass.
TEST_F(ReLinkMixingTest, TavenLinksIntoTheReferenceFolderResolveOthersWaitSilently)
{
    auto addLink = [&](const std::string& name, const std::string& stored) {
        auto* link = tree.Add<KfOoTavenLink>(cue, name);
        link->SetLinkTaven(MakePlaceholder<KfOoTaven>(stored));
        relink.tavenLinks.push_back(link);
        return link;
    };
    Selka2Object* tavens = fade->GetParent();
    auto* echo = tree.Add<KfOoTaven>(tree.Add<KfOoBaseFolder>(tavens, "NewSub"), "Echo");
    tree.Add<KfOoTaven>(tree.Add<KfOoBaseFolder>(tavens, "A"), "Twin");
    tree.Add<KfOoTaven>(tree.Add<KfOoBaseFolder>(tavens, "B"), "Twin");
    const std::string references = "/P/WorkUnits/WU1/References/TAVEN/";
    relink.tavenLinks.push_back(nullptr);
    auto* found = addLink("Found", references + "Fade");
    auto* below = addLink("Below", references + "NewSub/Echo");
    auto* moved = addLink("Moved", references + "OldSub/Echo");
    auto* missing = addLink("Missing", references + "Gone");
    auto* twin = addLink("Twin", references + "C/Twin");
    auto* climbing = addLink("Climbing", references + "../TAVEN/Fade");
    auto* global = addLink("Global", kGlobal + "/GlobalTAVENs/Fade");
    relink.referenceTavensByName = {{"Fade", fade}};

    EXPECT_TRUE(relink.ReLinkReferenceTaven(workUnit));
    EXPECT_EQ(found->GetLinkTaven(), fade);
    EXPECT_EQ(below->GetLinkTaven(), echo);
    EXPECT_EQ(moved->GetLinkTaven(), echo);
    EXPECT_EQ(FileValue(missing, "LinkTaven"), references + "Gone");
    EXPECT_EQ(FileValue(twin, "LinkTaven"), references + "C/Twin");
    EXPECT_EQ(climbing->GetLinkTaven(), fade);
    EXPECT_EQ(FileValue(global, "LinkTaven"), kGlobal + "/GlobalTAVENs/Fade");
    const auto logs = relink.GetPendingLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, "[ReLink] Nothing is at \"" + references + "OldSub/Echo\", the TAVEN of \"" +
                                moved->GetPath() + "\": linked to \"" + echo->GetPath() +
                                "\", the only TAVEN of that name.");
    // The global TAVEN pass skips the null entry as well.
    EXPECT_FALSE(relink.ReLinkGlobalTaven(workUnit));
}

TEST_F(ReLinkMixingTest, CueControlsResolveBelowTheControlFolder)
{
    cue->SetPos3dDistanceTavenControl(MakePlaceholder<KfOoTavenControl>(kGlobal + "/TAVEN-Controls/Sub/Distance"));
    cue->SetPos3dSoundSourceBasedElevationAngleTavenControl(
        MakePlaceholder<KfOoTavenControl>(kGlobal + "/TAVEN-Controls/Sub/Gone"));
    cue->SetPos3dListenerBasedAzimuthAngleTavenControl(MakePlaceholder<KfOoTavenControl>("/Other/Sub/Distance"));
    relink.cueSynths = {nullptr, cue};

    EXPECT_FALSE(relink.ReLinkCueTavenControls());
    EXPECT_EQ(cue->GetPos3dDistanceTavenControl(), distance);
    EXPECT_EQ(cue->GetPos3dListenerBasedAzimuthAngleTavenControl()->GetName(), "/Other/Sub/Distance");
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found TAVEN-Controls \"Sub/Gone\" SerachPath:\"" + kGlobal.substr(1) +
                              "/TAVEN-Controls/Sub/Gone\""});
}

TEST(ReLinkCueTavenControlsFolderTest, AMissingFolderFailsThePass)
{
    QivTest::ProjectTreeBuilder tree;
    KfProjectReLink relink(&tree.Core());
    EXPECT_FALSE(relink.ReLinkCueTavenControls());
    EXPECT_FALSE(relink.ReLinkOutputPort(nullptr));
    EXPECT_TRUE(relink.ReLinkKavun());
    EXPECT_EQ(relink.GetErrorTexts(), (Lines{"[ReLink] Not found TavenControlFolder", "[ReLink] Not found OutputPort"}));
}

TEST_F(ReLinkMixingTest, TracksNamingAMissingPortAreReportedEach)
{
    auto addTrack = [&](const std::string& name, const std::string& stored) {
        auto* track = tree.Add<KfOoCueSynthTrack>(cue, name);
        track->SetOutputPort(MakePlaceholder<KfOoOutputPort>(stored));
        return track;
    };
    auto* found = addTrack("Found", kGlobal + "/OutputPorts/Sub/Port1");
    auto* lostA = addTrack("LostA", kGlobal + "/OutputPorts/Sub/Port9");
    auto* lostB = addTrack("LostB", kGlobal + "/OutputPorts/Sub/Port9");

    EXPECT_FALSE(relink.ReLinkOutputPort(workUnit));
    EXPECT_EQ(found->GetOutputPort(), port);
    EXPECT_EQ(FileValue(lostA, "OutputPort"), kGlobal + "/OutputPorts/Sub/Port9");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found OutputPort \"Sub/Port9\" \"" + lostA->GetPath() + "\"",
                               "[ReLink] Not found OutputPort \"Sub/Port9\" \"" + lostB->GetPath() + "\""}));
}

TEST_F(ReLinkMixingTest, KavunSettingsResolveInOrderAndStopAtARealSourceCategory)
{
    auto* both = tree.Add<KfOoKavun>(kavuns, "Both");
    both->SetSourceCategory(MakePlaceholder<KfOoCategory>(music->GetPath()));
    both->SetDestCategory(MakePlaceholder<KfOoCategory>(kGlobal + "/Categories/Gone"));
    both->SetChangeParameter(MakePlaceholder<KfOoTavenControl>(distance->GetPath()));
    auto* real = tree.Add<KfOoKavun>(kavuns, "Real");
    real->SetSourceCategory(music);
    auto* kept = MakePlaceholder<KfOoCategory>(music->GetPath());
    real->SetDestCategory(kept);
    auto* wrong = tree.Add<KfOoKavun>(kavuns, "Wrong");
    // A path naming nothing, or something that is no TAVEN control, leaves none.
    wrong->SetChangeParameter(MakePlaceholder<KfOoTavenControl>(music->GetPath()));
    auto* nothing = tree.Add<KfOoKavun>(kavuns, "Nothing");
    nothing->SetChangeParameter(MakePlaceholder<KfOoTavenControl>(kGlobal + "/TAVEN-Controls/Gone"));

    EXPECT_TRUE(relink.ReLinkKavun());
    EXPECT_EQ(both->GetSourceCategory(), music);
    EXPECT_EQ(both->GetChangeParameter(), distance);
    EXPECT_EQ(FileValue(both, "DestCategory"), kGlobal + "/Categories/Gone");
    EXPECT_EQ(real->GetDestCategory(), kept);
    EXPECT_EQ(wrong->GetChangeParameter(), nullptr);
    EXPECT_EQ(nothing->GetChangeParameter(), nullptr);
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found DestCategory \"" + kGlobal.substr(1) + "/Categories/Gone\""});

    tree.Add<KfOoKavun>(kavuns, "Unnamed")->SetSourceCategory(MakePlaceholder<KfOoCategory>(""));
    EXPECT_FALSE(relink.ReLinkKavun());
}

} // namespace
