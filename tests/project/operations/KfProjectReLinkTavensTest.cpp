#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

const std::string kGlobalPath = "/QivKestoForgeV2Root/GlobalSettings";

// Globals: TAVEN controls Distance (twice, in two sub-folders) and Angle,
// the game variable Weather, the global TAVEN Fade in a sub-folder, a mixer
// with a bus, a send and an effect. Work unit WU holds TAVENs and links.
class ReLinkTavensTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkTavensTest()
    {
        auto* controls = tree.GlobalFolder<KfOoTavenControlFolder>();
        distance = tree.Add<KfOoTavenControl>(tree.Add<KfOoBaseFolder>(controls, "A"), "Distance");
        tree.Add<KfOoTavenControl>(tree.Add<KfOoBaseFolder>(controls, "B"), "Distance");
        weather = tree.Add<KfOoGameVariable>(tree.GlobalFolder<KfOoGameVariableFolder>(), "Weather");
        fade = tree.Add<KfOoTaven>(tree.Add<KfOoBaseFolder>(tree.GlobalFolder<KfOoGlobalTavenFolder>(), "Moved"),
                                   "Fade");
        mixer = tree.Add<KfOoDspSetting>(tree.GlobalFolder<KfOoDspSettingFolder>(), "Mixer_0");
        bus = tree.Add<KfOoDspBus>(mixer, "Reverb");
        send = tree.Add<KfOoDspBusLink>(tree.Add<KfOoDspBus>(mixer, "Dry"), "Send");
        send->SetBusSend(bus);
        effect = tree.Add<KfOoDspFxReverb>(bus, "Reverb");
        workUnit = tree.AddWorkUnit("WU");
        cue = tree.Add<KfOoCueSynthCue>(
            tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet_0"), "Cue");
    }

    KfOoTaven* AddTaven(const std::string& name, const std::string& control, const std::string& variable)
    {
        auto* taven = tree.Add<KfOoTaven>(cue, name);
        if (!control.empty())
            taven->SetTavenControl(MakePlaceholder<KfOoTavenControl>(control));
        if (!variable.empty())
            taven->SetGlobalTavenControl(MakePlaceholder<KfOoGameVariable>(variable));
        return taven;
    }

    KfOoTavenControl* distance = nullptr;
    KfOoGameVariable* weather = nullptr;
    KfOoTaven* fade = nullptr;
    KfOoDspSetting* mixer = nullptr;
    KfOoDspBus* bus = nullptr;
    KfOoDspBusLink* send = nullptr;
    KfOoDspFxReverb* effect = nullptr;
    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSynthCue* cue = nullptr;
};

TEST_F(ReLinkTavensTest, ControlsResolveByNameTheFirstInDepthFirstOrder)
{
    auto* found = AddTaven("Found", "/Old/Controls/Distance", "");
    auto* lost = AddTaven("Lost", "/Old/Controls/Speed", "");
    const KfOoTavenControl* lostPlaceholder = lost->GetTavenControl();

    EXPECT_FALSE(relink.ReLinkGlobalTavenControl(workUnit));
    EXPECT_EQ(found->GetTavenControl(), distance);
    EXPECT_EQ(found->GetControlLinkKind(), 0);
    ExpectKept(lost, "TavenControl", lost->GetTavenControl(), lostPlaceholder, "/Old/Controls/Speed");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found TAVEN-Controls \"" + kGlobalPath + "/TAVEN-Controls/Speed\" \"" +
                               lost->GetPath() + "\""}));
}

TEST_F(ReLinkTavensTest, GameVariablesResolveUnderTheFoldersPathAndFailSilently)
{
    auto* found = AddTaven("Found", "", kGlobalPath + "/GameVariables/Weather");
    auto* lost = AddTaven("Lost", "", kGlobalPath + "/GameVariables/Season");
    auto* outside = AddTaven("Outside", "", "/Old/GameVariables/Weather");

    EXPECT_TRUE(relink.ReLinkGlobalTavenControl(workUnit));
    EXPECT_EQ(found->GetGlobalTavenControl(), weather);
    EXPECT_EQ(found->GetControlLinkKind(), 1);
    EXPECT_EQ(lost->GetGlobalTavenControl()->GetName(), kGlobalPath + "/GameVariables/Season");
    EXPECT_EQ(outside->GetGlobalTavenControl()->GetName(), "/Old/GameVariables/Weather");
    EXPECT_TRUE(Errors().empty());
}

TEST(ReLinkTavenFoldersTest, ControlPassNeedsBothFolders)
{
    QivTest::ProjectTreeBuilder tree;
    KfProjectReLink bare(&tree.Core());
    EXPECT_FALSE(bare.ReLinkTavenControl());
    tree.GlobalFolder<KfOoTavenControlFolder>();
    EXPECT_FALSE(bare.ReLinkTavenControl());
    EXPECT_EQ(bare.GetErrorTexts(),
              (Lines{"[ReLink] Error Not Found TavenControlFolder", "[ReLink] Not found GameVariableFolder"}));
}

TEST_F(ReLinkTavensTest, TavenLinksResolveByNameWhereverTheTavenMoved)
{
    auto addLink = [&](const std::string& name, const std::string& stored) {
        auto* link = tree.Add<KfOoTavenLink>(cue, name);
        link->SetLinkTaven(MakePlaceholder<KfOoTaven>(stored));
        relink.tavenLinks.push_back(link);
        return link;
    };
    auto* found = addLink("Found", kGlobalPath + "/GlobalTAVENs/Fade");
    auto* lost = addLink("Lost", kGlobalPath + "/GlobalTAVENs/Pitch");
    relink.globalTavensByName = CollectGlobalTavensByName(tree.Global());

    EXPECT_FALSE(relink.ReLinkGlobalTaven(workUnit));
    EXPECT_EQ(found->GetLinkTaven(), fade);
    EXPECT_EQ(FileValue(lost, "LinkTaven"), kGlobalPath + "/GlobalTAVENs/Pitch");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found TAVEN \"Pitch\" \"" + lost->GetPath() + "\""}));

    addLink("Unnamed", "");
    EXPECT_FALSE(relink.ReLinkGlobalTaven(workUnit));
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(ReLinkTavensTest, MixerTavenGraphReferencesResolveOneByOne)
{
    auto* mixerTaven = tree.Add<KfOoMixerTaven>(mixer, "MixerTaven");
    mixerTaven->SetTavenControl(MakePlaceholder<KfOoTavenControl>(kGlobalPath + "/TAVEN-Controls/A/Distance"));
    auto* graph = tree.Add<KfOoMixerTavenGraph>(mixerTaven, "Graph");
    graph->SetBus(MakePlaceholder<KfOoDspBus>(kGlobalPath + "/MixerFolder/Mixer_0/Gone"));
    graph->SetBusLink(MakePlaceholder<KfOoDspBusLink>(StoredPath(send)));
    graph->SetEffect(MakePlaceholder<KfOoDspFxBase>(StoredPath(effect)));

    EXPECT_FALSE(relink.ReLinkMixerTavenGraph());
    EXPECT_EQ(mixerTaven->GetTavenControl(), distance);
    EXPECT_EQ(graph->GetBusLink(), send);
    EXPECT_EQ(graph->GetDstBus(), bus);
    EXPECT_EQ(graph->GetEffect(), effect);
    EXPECT_EQ(FileValue(graph, "Bus"), kGlobalPath + "/MixerFolder/Mixer_0/Gone");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Bus of Mixer Taven Graph \"QivKestoForgeV2Root/GlobalSettings/"
                               "MixerFolder/Mixer_0/Gone\""}));
}

} // namespace
