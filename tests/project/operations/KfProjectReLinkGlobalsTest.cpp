#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

TEST(ReLinkGlobalsRootTest, WithoutARootTheRelinkFailsSilentlyAndClosesItsBracket)
{
    QivTest::ProjectTestContext context;
    KfProjectReLink relink(&context.Core());
    EXPECT_FALSE(relink.ReLinkGlobals());
    EXPECT_EQ(relink.GetGlobalFolder(), nullptr);
    EXPECT_TRUE(relink.IsIdle());
    EXPECT_TRUE(context.Lines().empty());
}

class ReLinkGlobalsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkGlobalsTest()
    {
        auto* tavens = tree.GlobalFolder<KfOoGlobalTavenFolder>();
        fade = tree.Add<KfOoTaven>(tree.Add<KfOoBaseFolder>(tavens, "Sub"), "Fade");
        holder = tree.Add<KfOoTaven>(tavens, "Holder");
        tree.GlobalFolder<KfOoTavenControlFolder>();
        tree.GlobalFolder<KfOoGameVariableFolder>();
        pc = tree.Add<KfOoTargetConfigPc>(tree.GlobalFolder<KfOoTargetConfigFolder>(), "PC");
    }

    KfOoTavenLink* AddLink(const std::string& name, const std::string& stored)
    {
        auto* link = tree.Add<KfOoTavenLink>(holder, name);
        link->SetLinkTaven(MakePlaceholder<KfOoTaven>(stored));
        return link;
    }

    KfOoTaven* fade = nullptr;
    KfOoTaven* holder = nullptr;
    KfOoTargetConfigPc* pc = nullptr;
};

TEST_F(ReLinkGlobalsTest, GlobalLinksResolveByNameAndTheGlobalsPathFollowsTheProjectFile)
{
    auto* link = AddLink("Link", "/P/GlobalSettings/GlobalTAVENs/Old/Fade");
    auto* project = tree.Add<KfOoProjectV2>(tree.Root(), "Project");
    project->SetProjectFilePath("/work/Game/Game.ksfgproject");

    EXPECT_TRUE(relink.ReLinkGlobals());
    EXPECT_EQ(link->GetLinkTaven(), fade);
    EXPECT_EQ(relink.GetGlobalFolder(), tree.Global());
    EXPECT_EQ(tree.Global()->GetGlobalAbsolutePath(), "/work/Game/Game.ksfgglobal");
    EXPECT_TRUE(relink.IsIdle());
    EXPECT_EQ(tree.Errors(), Lines{});
}

TEST_F(ReLinkGlobalsTest, AFailingPassFailsTheRelinkWhileTheLaterPassesStillRun)
{
    auto* lost = AddLink("Lost", "/P/GlobalSettings/GlobalTAVENs/Gone");
    EXPECT_FALSE(relink.ReLinkGlobals());
    // The speaker-setting pass runs after the TAVEN pass that failed.
    ASSERT_NE(pc->GetSpeakerSetting(), nullptr);
    EXPECT_EQ(tree.Errors(), Lines{"[ReLink] Not found TAVEN \"Gone\" \"" + lost->GetPath() + "\""});
    // Without a project object the globals path is left as it was.
    EXPECT_EQ(tree.Global()->GetGlobalAbsolutePath(), "");
}

TEST_F(ReLinkGlobalsTest, APresetWithoutCueOrRegionRelinksWithoutACrash)
{
    auto* preset = tree.Add<KfOoDefaultValuePreset>(tree.Root(), "Preset");
    EXPECT_TRUE(relink.ReLinkDefaultValuePreset(preset));
    EXPECT_EQ(relink.cueSynths, std::vector<KfOoCueSynth*>{nullptr});
    EXPECT_EQ(relink.cueSynthWaveforms, std::vector<KfOoCueSynthWaveform*>{nullptr});
    EXPECT_TRUE(relink.ReLinkDefaultValuePreset(nullptr));

    // A region's voice-limit group is relinked from the preset's own region.
    auto* group = tree.Add<KfOoVoiceLimitGroup>(tree.GlobalFolder<KfOoVoiceLimitGroupFolder>(), "Group");
    auto* cue = tree.Add<KfOoCueSynthCue>(preset, "Cue");
    auto* region = tree.Add<KfOoCueSynthWaveform>(tree.Add<KfOoCueSynthTrack>(cue, "Track"), "Region");
    region->SetVoiceLimitGroup(MakePlaceholder<KfOoVoiceLimitGroup>("/P/GlobalSettings/VoiceLimitGroups/Group"));
    EXPECT_TRUE(relink.ReLinkDefaultValuePreset(preset));
    EXPECT_EQ(region->GetVoiceLimitGroup(), group);
    EXPECT_EQ(relink.cueSynths, std::vector<KfOoCueSynth*>{cue});
}

} // namespace
