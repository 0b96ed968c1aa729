#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::ChildNames;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

const std::string kMixers = "/QivKestoForgeV2Root/GlobalSettings/MixerFolder";

// Mixer_0: the snapshot Indoor (buses Bus_2 and the snapshot-only Reverb)
// ahead of the buses MasterOut and Bus_2. Mixer_1: the bus Side.
class ReLinkDspTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkDspTest()
    {
        auto* folder = tree.GlobalFolder<KfOoDspSettingFolder>();
        mixer = tree.Add<KfOoDspSetting>(folder, "Mixer_0");
        indoor = tree.Add<KfOoDspSettingSnapshot>(mixer, "Indoor");
        snapshotBus2 = tree.Add<KfOoDspBus>(indoor, "Bus_2");
        tree.Add<KfOoDspBus>(indoor, "Reverb");
        master = tree.Add<KfOoDspBusMaster>(mixer, "MasterOut");
        bus2 = tree.Add<KfOoDspBus>(mixer, "Bus_2");
        other = tree.Add<KfOoDspSetting>(folder, "Mixer_1");
        tree.Add<KfOoDspBus>(other, "Side");
    }

    KfOoDspBusLink* AddSend(Object* bus, const std::string& name, const std::string& sendName, KfOoDspBus* send)
    {
        auto* link = tree.Add<KfOoDspBusLink>(bus, name);
        link->SetBusSendName(sendName);
        link->SetBusSend(send);
        return link;
    }

    KfOoDspSetting* mixer = nullptr;
    KfOoDspSettingSnapshot* indoor = nullptr;
    KfOoDspBus* snapshotBus2 = nullptr;
    KfOoDspBusMaster* master = nullptr;
    KfOoDspBus* bus2 = nullptr;
    KfOoDspSetting* other = nullptr;
};

TEST_F(ReLinkDspTest, BusSettingsResolveSnapshotsAndSendsAndDropSnapshotOnlyBuses)
{
    bus2->SetAppliedSnapshot(MakePlaceholder<KfOoDspSettingSnapshot>(kMixers + "/Mixer_0/Indoor"));
    master->SetAppliedSnapshot(MakePlaceholder<KfOoDspSettingSnapshot>(kMixers + "/Mixer_0/Gone"));
    // A snapshot bus that matches a main bus loses its snapshot reference.
    snapshotBus2->SetAppliedSnapshot(MakePlaceholder<KfOoDspSettingSnapshot>(kMixers + "/Mixer_0/Indoor"));
    auto* byPath = AddSend(master, "ByPath", "", MakePlaceholder<KfOoDspBus>(kMixers + "/Mixer_0/Bus_2"));
    auto* inSnapshot = AddSend(snapshotBus2, "InSnapshot", "Bus_2", nullptr);
    // The snapshot's Reverb goes in this pass: no send may point at it.
    auto* toRemoved = AddSend(snapshotBus2, "ToRemoved", "Reverb", nullptr);
    auto* otherMixer = AddSend(bus2, "OtherMixer", "Side", nullptr);

    EXPECT_TRUE(relink.ReLinkDspBusSetting());
    EXPECT_EQ(bus2->GetAppliedSnapshot(), indoor);
    EXPECT_EQ(master->GetAppliedSnapshot(), nullptr);
    EXPECT_EQ(snapshotBus2->GetAppliedSnapshot(), nullptr);
    EXPECT_EQ(byPath->GetBusSend(), bus2);
    EXPECT_EQ(inSnapshot->GetBusSend(), snapshotBus2);
    EXPECT_EQ(toRemoved->GetBusSend(), nullptr);
    EXPECT_EQ(otherMixer->GetBusSend(), nullptr);
    EXPECT_EQ(ChildNames(indoor), (Lines{"Bus_2"}));
    EXPECT_EQ(ChildNames(mixer), (Lines{"Indoor", "MasterOut", "Bus_2"}));
    EXPECT_EQ(Errors(),
              (Lines{"[ReLink] Reverb was removed because bus with the same name could not be found directly under "
                     "Mixer_0. \"",
                     "[ReLink] Not found DspSnapshot \"QivKestoForgeV2Root/GlobalSettings/MixerFolder/Mixer_0/Gone\"",
                     "[ReLink] Not found BusSend \"Reverb\"", "[ReLink] Not found BusSend \"Side\""}));
}

TEST_F(ReLinkDspTest, SendWithAnEmptyNamedReferenceFailsTheBusSettingPass)
{
    AddSend(master, "Unnamed", "", MakePlaceholder<KfOoDspBus>(""));
    auto* real = AddSend(master, "Real", "", bus2);
    tree.Add<KfOoDspBus>(other, "Reverb");
    EXPECT_FALSE(relink.ReLinkDspBusSetting());
    EXPECT_EQ(real->GetBusSend(), bus2);
}

TEST_F(ReLinkDspTest, SideChainInputsResolveInTheSettingThatHoldsTheEffect)
{
    auto addEffect = [&](Object* bus, const std::string& name, const std::string& stored) {
        auto* effect = tree.Add<KfOoDspFxSideChainInput>(bus, name);
        effect->SetSideChainInputBus(MakePlaceholder<KfOoDspBus>(stored));
        return effect;
    };
    auto* found = addEffect(master, "Found", "/Old/Mixer_0/Bus_2");
    auto* inSnapshot = addEffect(snapshotBus2, "InSnapshot", "/Old/Mixer_0/Indoor/Bus_2");
    auto* elsewhere = addEffect(master, "Elsewhere", kMixers + "/Mixer_1/Side");

    EXPECT_FALSE(relink.ReLinkDspBusSettingSideChain());
    EXPECT_EQ(found->GetSideChainInputBus(), bus2);
    EXPECT_EQ(inSnapshot->GetSideChainInputBus(), snapshotBus2);
    EXPECT_EQ(FileValue(elsewhere, "SideChainInputBus"), kMixers + "/Mixer_1/Side");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found SideChainInputBus "
                               "\"QivKestoForgeV2Root/GlobalSettings/MixerFolder/Mixer_1/Side\""}));
}

TEST_F(ReLinkDspTest, DefaultMixersResolveBelowTheFolderAndNeverFail)
{
    tree.Global()->SetDefaultMixer(MakePlaceholder<KfOoDspSetting>(kMixers + "/Mixer_1"));
    auto* target = tree.Add<KfOoTargetConfigPc>(tree.GlobalFolder<KfOoTargetConfigFolder>(), "PC");
    target->SetDefaultMixer(MakePlaceholder<KfOoDspSetting>(kMixers + "/Mixer_0"));
    auto* port = tree.Add<KfOoOutputPort>(tree.Add<KfOoOutputPortFolder>(tree.Global(), "OutputPorts"), "Port");
    port->SetDefaultMixer(MakePlaceholder<KfOoDspSetting>(kMixers + "/Deleted"));

    EXPECT_TRUE(relink.ReLinkDefaultMixer());
    EXPECT_EQ(tree.Global()->GetDefaultMixer(), other);
    EXPECT_EQ(target->GetDefaultMixer(), mixer);
    EXPECT_EQ(FileValue(port, "DefaultMixer"), kMixers + "/Deleted");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Mixer\"Deleted\" of DefaultMixer. path: " +
                               port->GetToolObjectPath()}));
}

// Cue sheet Sheet_0 with three cues using bus maps; the project's bus map
// folder holds Outdoor, the second cue its own bus map Custom.
class ReLinkBusMapTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkBusMapTest()
    {
        auto* busMaps = tree.Add<KfOoBusMapFolder>(tree.GlobalFolder<KfOoBusMapRootFolder>(), "BusMapforCue");
        outdoor = tree.Add<KfOoBusMap>(busMaps, "Outdoor");
        workUnit = tree.AddWorkUnit("WU");
        sheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet_0");
        for (const char* name : {"Cue_0", "Cue_1", "Cue_2"})
            cues.push_back(tree.Add<KfOoCueSynthCue>(sheet, name));
        custom = tree.Add<KfOoBusMap>(cues[1], "Custom");
    }

    KfOoBusMap* outdoor = nullptr;
    KfOoBusMap* custom = nullptr;
    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSheet* sheet = nullptr;
    std::vector<KfOoCueSynthCue*> cues;
};

TEST_F(ReLinkBusMapTest, ResolvesInTheFolderOrAmongTheObjectsOwnChildren)
{
    const std::string folder = "/QivKestoForgeV2Root/GlobalSettings/BusMap/BusMapforCue";
    cues[0]->SetBusMap(MakePlaceholder<KfOoBusMap>("/Old/BusMapforCue/Outdoor"));
    cues[1]->SetBusMap(MakePlaceholder<KfOoBusMap>("/Old/WU/Sheet_0/Cue_1/Custom"));
    cues[2]->SetBusMap(MakePlaceholder<KfOoBusMap>(folder + "/Indoor"));

    EXPECT_TRUE(relink.ReLinkBusMapOfObjects(workUnit));
    EXPECT_EQ(cues[0]->GetBusMap(), outdoor);
    EXPECT_EQ(cues[1]->GetBusMap(), custom);
    EXPECT_EQ(FileValue(cues[2], "BusMap"), folder + "/Indoor");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found BusMap \"" + folder.substr(1) + "/Indoor\" referred from \"" +
                               cues[2]->GetToolObjectPath() + "\""}));
}

TEST_F(ReLinkBusMapTest, StopsAtTheFirstEmptyName)
{
    cues[0]->SetBusMap(MakePlaceholder<KfOoBusMap>("/Old/BusMapforCue/Outdoor"));
    cues[1]->SetBusMap(MakePlaceholder<KfOoBusMap>(""));
    auto* third = MakePlaceholder<KfOoBusMap>("/Old/BusMapforCue/Outdoor");
    cues[2]->SetBusMap(third);

    EXPECT_FALSE(relink.ReLinkBusMapOfObjects(workUnit));
    EXPECT_EQ(cues[0]->GetBusMap(), outdoor);
    EXPECT_EQ(cues[2]->GetBusMap(), third);
    EXPECT_FALSE(relink.ReLinkBusMapOfObjects(nullptr));
    EXPECT_TRUE(Errors().empty());
}

TEST(ReLinkBusMapFolderTest, MissingFolderFailsOnlyWhenObjectsCouldUseIt)
{
    QivTest::ProjectTreeBuilder tree;
    auto* workUnit = tree.AddWorkUnit("WU");
    KfProjectReLink relink(&tree.Core());
    EXPECT_TRUE(relink.ReLinkBusMapOfObjects(tree.Add<KfOoBaseFolder>(workUnit, "Empty")));
    tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet");
    EXPECT_FALSE(relink.ReLinkBusMapOfObjects(workUnit));
    EXPECT_EQ(relink.GetErrorTexts(), (Lines{"[ReLink] Not found BusMapFolder "}));
}

} // namespace
