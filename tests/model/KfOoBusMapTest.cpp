#include <gtest/gtest.h>

#include <vector>

#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;
using NameKind = KfOoOutputPort::ReservedNameType;

TEST(KfOoBusMapTest, NewMapsNameTheirBusSends)
{
    KfOoBusMap map;
    KfOoBusMapOld legacy;
    const char* const legacyNames[] = {"MasterOut", "BUS1", "BUS2", "BUS3", "BUS4", "BUS5", "BUS6", "BUS7"};
    for (int index = 0; index < KfOoBusMap::kBusNameCount; ++index) {
        ASSERT_NE(KfOoBusMap::GetBusNameByIndex(&map, index), nullptr);
        EXPECT_EQ(*KfOoBusMap::GetBusNameByIndex(&map, index), index == 0 ? "MasterOut" : "") << index;
        EXPECT_EQ(*KfOoBusMap::GetBusNameByIndex(&legacy, index), legacyNames[index]) << index;
    }
    EXPECT_EQ(legacy.GetDspBusName4(), "BUS4");
}

TEST(KfOoBusMapTest, LookupsByKeyAndIndexAnswerNotFoundOutsideTheEightSends)
{
    KfOoBusMap map;
    KfOoBusMap::SetBusNameByIndex(&map, 7, "Reverb");
    EXPECT_EQ(map.GetDspBusName7(), "Reverb");
    ASSERT_NE(KfOoBusMap::GetBusNameByKey(&map, "DspBusName7"), nullptr);
    EXPECT_EQ(*KfOoBusMap::GetBusNameByKey(&map, "DspBusName7"), "Reverb");
    EXPECT_EQ(KfOoBusMap::GetDspBusNameKey(3), "DspBusName3");

    for (const char* key : {"DspBusName8", "dspbusname1", "", "DspBusName"})
        EXPECT_EQ(KfOoBusMap::GetBusNameByKey(&map, key), nullptr) << key;
    for (int index : {-1, 8, 100}) {
        EXPECT_EQ(KfOoBusMap::GetBusNameByIndex(&map, index), nullptr) << index;
        EXPECT_EQ(KfOoBusMap::GetDspBusNameKey(index), "") << index;
        KfOoBusMap::SetBusNameByIndex(&map, index, "Lost");
    }
    EXPECT_EQ(KfOoBusMap::GetBusNameByKey(nullptr, "DspBusName0"), nullptr);
    for (int index = 1; index < 7; ++index)
        EXPECT_EQ(*KfOoBusMap::GetBusNameByIndex(&map, index), "") << index;
}

TEST(KfOoBusMapTest, CurrentBusMapCannotBeDeleted)
{
    QivTest::ManagedTree tree;
    auto* settings = AddNode<KfOoUserSettings>(tree.root, "UserSettings");
    auto* folder = AddNode<KfOoBusMapRootFolder>(tree.root, "BusMap");
    auto* first = AddNode<KfOoBusMap>(folder, "First");
    auto* second = AddNode<KfOoBusMapOld>(folder, "Second");
    auto* custom = AddNode<KfOoBusMapCustom>(folder, "Custom");
    auto* taven = AddNode<KfOoBusMapTavenGraph>(folder, "Taven");

    settings->SetCurrentBusMap(first);
    EXPECT_FALSE(first->CanDelete());
    EXPECT_TRUE(second->CanDelete());
    settings->SetCurrentBusMap(second);
    EXPECT_TRUE(first->CanDelete());
    EXPECT_FALSE(second->CanDelete());
    settings->SetCurrentBusMap(custom);
    EXPECT_TRUE(custom->CanDelete());
    EXPECT_FALSE(taven->CanDelete() || taven->CanCopy() || taven->CanRename() || taven->CanDuplicate());
    EXPECT_TRUE(first->CanCopy() && first->CanRename() && !first->CanDuplicate());

    // A map outside a project tree has no current-map rule.
    KfOoBusMap loose;
    EXPECT_TRUE(loose.CanDelete());
}

TEST(KfOoBusMapTest, RootFolderKeepsItsOwnDisplayName)
{
    KfOoBusMapRootFolder root;
    root.SetName("BusMap");
    root.SetDisplayName("Shown");
    EXPECT_EQ(root.GetDisplayName(), "Shown");
    EXPECT_EQ(root.KfOoBusMapFolder::GetDisplayName(), "");
    EXPECT_EQ(root.GetName(), "BusMap");
    KfOoBusMapRootFolder copy;
    ASSERT_TRUE(copy.CopyValues(&root));
    EXPECT_EQ(copy.GetDisplayName(), "Shown");
    EXPECT_STREQ(KfOoBusMapFolder::GetDefaultName(), "BusMapforCue");
    EXPECT_STREQ(KfOoBusMapRootFolder::GetDefaultName(), "BusMap");
}

TEST(KfOoBusMapTest, MasterBusIsDeletableOnlyInsideASnapshot)
{
    OwnedTree folder(new KfOoDspSettingFolder());
    auto* mixer = AddNode<KfOoDspSetting>(folder.get(), "Mixer");
    auto* master = AddNode<KfOoDspBusMaster>(mixer, "MasterOut");
    AddNode<KfOoDspBusLink>(mixer, "Send");
    auto* bus = AddNode<KfOoDspBus>(mixer, "Bus1");
    auto* snapshot = AddNode<KfOoDspSettingSnapshot>(mixer, "Snapshot");
    auto* snapshotMaster = AddNode<KfOoDspBusMaster>(snapshot, "MasterOut");

    EXPECT_FALSE(master->CanDelete());
    EXPECT_TRUE(snapshotMaster->CanDelete());
    EXPECT_FALSE(master->CanCopy() || master->CanRename() || master->CanDuplicate());
    EXPECT_TRUE(bus->CanDelete() && bus->CanRename());
    EXPECT_FALSE(bus->CanCopy() || bus->CanDuplicate());

    EXPECT_EQ(master->GetIndexAmongSiblings(), 0);
    EXPECT_EQ(bus->GetIndexAmongSiblings(), 1);
    EXPECT_EQ(snapshotMaster->GetIndexAmongSiblings(), 0);
    KfOoDspBus loose;
    EXPECT_EQ(loose.GetIndexAmongSiblings(), -1);
}

TEST(KfOoBusMapTest, DspObjectsCarryTheirColoursAndNames)
{
    KfOoDspBusMaster master;
    EXPECT_EQ(master.GetName(), "MasterOut");
    EXPECT_EQ(master.GetObjectColor(), QivColor(255, 112, 48, 57));
    EXPECT_EQ(KfOoDspBus().GetObjectColor(), QivColor(255, 48, 48, 57));
    EXPECT_TRUE(master.GetCanEditColor());
    KfOoDspSettingSnapshot snapshot;
    EXPECT_EQ(snapshot.GetObjectColor(), QivColor(255, 98, 143, 237));
    KfOoDspBusLink link;
    EXPECT_EQ(link.GetBusSendType(), KfOoDspBusLink::enumBusSendType::PostPan);
    EXPECT_EQ(link.GetBusSendLevel(), 1.0f);
    EXPECT_TRUE(link.CanDelete() && link.CanCopy() && !link.CanRename());
}

TEST(KfOoBusMapTest, ReservedOutputPortNames)
{
    const std::pair<const char*, NameKind> cases[] = {
        {"_ambisonics", NameKind::Ambisonics},
        {"_reserverd_outputport_ambisonics", NameKind::Ambisonics},
        {"_7_1_4", NameKind::_7_1_4},
        {"_object_based_audio", NameKind::ObjectBasedAudio},
        {"_pass_through", NameKind::PassThrough},
        {"_quellor", NameKind::Quellor},
        {"_Ambisonics", NameKind::None},
        {"_pass_through ", NameKind::None},
        {"Speakers", NameKind::None},
        {"", NameKind::None},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(OutputPortNameKind(name), kind) << name;
}

TEST(KfOoBusMapTest, OutputPortsRefuseEveryReservedName)
{
    KfOoOutputPort port;
    port.SetName("Speakers");
    EXPECT_TRUE(port.CanRename() && port.CanCopy() && port.CanDuplicate() && port.CanDelete());
    const std::pair<const char*, int> cases[] = {
        {"_ambisonics", FieldCheckNotSettable},
        {"_reserverd_outputport_ambisonics", FieldCheckNotSettable},
        {"_7_1_4", FieldCheckNotSettable},
        {"_object_based_audio", FieldCheckNotSettable},
        {"_pass_through", FieldCheckNotSettable},
        {"_quellor", FieldCheckNotSettable},
        {"Headphones", FieldCheckAccepted},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(port.CheckFieldValue("DisplayName", Selka2Variant(std::string(name))), expected) << name;
        EXPECT_EQ(port.CheckFieldValue("SelkaName", Selka2Variant(std::string(name))), expected) << name;
    }
    EXPECT_EQ(port.CheckFieldValue("Comment", Selka2Variant(std::string("_ambisonics"))), FieldCheckAccepted);
}

TEST(KfOoBusMapTest, MonauralMixBelongsToVibrationPorts)
{
    KfOoOutputPort port;
    port.SetName("Pad");
    EXPECT_EQ(port.CheckFieldValue("OutputPortEnableMonauralMix", Selka2Variant(true)), FieldCheckNotSettable);
    EXPECT_FALSE(port.IsEditable("OutputPortEnableMonauralMix"));
    EXPECT_FALSE(port.IsFieldVisible("OutputPortEnableMonauralMix"));
    port.SetOutputPortType(KfOoOutputPort::OutputPortType::Vibration);
    EXPECT_EQ(port.CheckFieldValue("OutputPortEnableMonauralMix", Selka2Variant(true)), FieldCheckAccepted);
    EXPECT_TRUE(port.IsEditable("OutputPortEnableMonauralMix"));
    EXPECT_TRUE(port.IsFieldVisible("OutputPortEnableMonauralMix"));
}

// Per name kind: whether OutputPortType, EnablePrioritizePlatformFeatures,
// UseDedicatedMixer and Fallback are editable, and whether UseDedicatedMixer,
// Fallback and DefaultMixer are visible.
TEST(KfOoBusMapTest, OutputPortFieldRulesByNameKind)
{
    struct Case {
        const char* name;
        bool typeEditable, platformEditable, dedicatedEditable, fallbackEditable;
        bool dedicatedVisible, fallbackVisible, mixerVisible;
        bool canCopy;
    };
    const Case cases[] = {
        {"Speakers", true, false, false, false, false, false, false, true},
        {"_ambisonics", false, true, false, false, true, false, false, false},
        {"_7_1_4", false, false, true, false, true, false, false, false},
        {"_object_based_audio", false, false, false, true, true, true, false, false},
        {"_pass_through", false, false, false, false, true, false, true, false},
        {"_quellor", false, false, false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        KfOoOutputPort port;
        port.SetName(c.name);
        EXPECT_EQ(port.IsEditable("OutputPortType"), c.typeEditable) << c.name;
        EXPECT_EQ(port.IsEditable("EnablePrioritizePlatformFeatures"), c.platformEditable) << c.name;
        EXPECT_EQ(port.IsEditable("UseDedicatedMixer"), c.dedicatedEditable) << c.name;
        EXPECT_EQ(port.IsEditable("Fallback"), c.fallbackEditable) << c.name;
        EXPECT_EQ(port.IsFieldVisible("UseDedicatedMixer"), c.dedicatedVisible) << c.name;
        EXPECT_EQ(port.IsFieldVisible("Fallback"), c.fallbackVisible) << c.name;
        EXPECT_EQ(port.IsFieldVisible("DefaultMixer"), c.mixerVisible) << c.name;
        EXPECT_EQ(port.CanCopy(), c.canCopy) << c.name;
        EXPECT_EQ(port.CanRename(), c.canCopy) << c.name;
        EXPECT_TRUE(port.IsEditable("Comment") && port.IsFieldVisible("Comment")) << c.name;
    }
}

namespace {

// A project with its global folder, a DSP-setting folder and output ports.
struct PortTree {
    PortTree()
    {
        project = AddNode<KfOoProjectV2>(tree.root, "Project");
        global = AddNode<KfOoGlobalFolder>(tree.root, "GlobalSettings");
        mixers = AddNode<KfOoDspSettingFolder>(global, "MixerFolder");
        ports = AddNode<KfOoOutputPortFolder>(global, "OutputPorts");
    }
    KfOoOutputPort* AddPort(const std::string& name) { return AddNode<KfOoOutputPort>(ports, name); }

    QivTest::ManagedTree tree;
    KfOoProjectV2* project;
    KfOoGlobalFolder* global;
    KfOoDspSettingFolder* mixers;
    KfOoOutputPortFolder* ports;
};

} // namespace

TEST(KfOoBusMapTest, PassThroughMixerIsEditableOnlyWithTwoDspSettings)
{
    PortTree project;
    auto* port = project.AddPort("_pass_through");
    EXPECT_FALSE(port->IsEditable("DefaultMixer"));

    // Sub-folders, snapshots and buses are no mixers.
    auto* mixer = AddNode<KfOoDspSetting>(project.mixers, "Mixer");
    AddNode<KfOoDspBusMaster>(mixer, "MasterOut");
    auto* snapshot = AddNode<KfOoDspSettingSnapshot>(mixer, "Snapshot");
    AddNode<KfOoDspBusMaster>(snapshot, "MasterOut");
    auto* subFolder = AddNode<KfOoDspSettingFolder>(project.mixers, "Sub");
    AddNode<KfOoDspSettingFolder>(subFolder, "Deeper");
    EXPECT_FALSE(port->IsEditable("DefaultMixer"));

    auto* second = AddNode<KfOoDspSetting>(subFolder, "Second");
    EXPECT_TRUE(port->IsEditable("DefaultMixer"));
    Qivx::Selka::Detach(second);
    Qivx::Selka::DeleteTree(second);
    EXPECT_FALSE(port->IsEditable("DefaultMixer"));

    // Once a mixer is chosen it stays editable; other ports are always editable.
    port->SetDefaultMixer(mixer);
    EXPECT_TRUE(port->IsEditable("DefaultMixer"));
    EXPECT_TRUE(project.AddPort("Speakers")->IsEditable("DefaultMixer"));
}

TEST(KfOoBusMapTest, ReservedPortsStayWhileTheProjectUsesTheirLayout)
{
    PortTree project;
    auto* ambisonics = project.AddPort("_ambisonics");
    auto* spelledOut = project.AddPort("_reserverd_outputport_ambisonics");
    auto* port714 = project.AddPort("_7_1_4");
    auto* passThrough = project.AddPort("_pass_through");
    EXPECT_TRUE(ambisonics->CanDelete() && spelledOut->CanDelete() && port714->CanDelete());

    using C = ChannelConfiguration;
    const std::pair<void (KfOoProjectV2::*)(C), C> ambisonicLayouts[] = {
        {&KfOoProjectV2::SetChannelConfiguration4, C::Ambisonics1P},
        {&KfOoProjectV2::SetChannelConfiguration4, C::Ambisonics1P_ACN_SN3D},
        {&KfOoProjectV2::SetChannelConfiguration9, C::Ambisonics2P},
        {&KfOoProjectV2::SetChannelConfiguration9, C::Ambisonics2P_ACN_SN3D},
        {&KfOoProjectV2::SetChannelConfiguration16, C::Ambisonics3P},
        {&KfOoProjectV2::SetChannelConfiguration16, C::Ambisonics3P_ACN_SN3D},
    };
    for (const auto& [set, layout] : ambisonicLayouts) {
        (project.project->*set)(layout);
        EXPECT_FALSE(ambisonics->CanDelete()) << static_cast<int>(layout);
        EXPECT_FALSE(spelledOut->CanDelete()) << static_cast<int>(layout);
        EXPECT_TRUE(port714->CanDelete()) << static_cast<int>(layout);
        (project.project->*set)(C::None);
    }
    project.project->SetChannelConfiguration4(C::Quadro);
    EXPECT_TRUE(ambisonics->CanDelete());

    project.project->SetChannelConfiguration12(C::Ch7_1_4);
    EXPECT_FALSE(port714->CanDelete());
    EXPECT_TRUE(ambisonics->CanDelete());
    EXPECT_TRUE(passThrough->CanDelete());

    // Outside a project nothing is in use.
    KfOoOutputPort loose;
    loose.SetName("_7_1_4");
    EXPECT_TRUE(loose.CanDelete());
}

TEST(KfOoBusMapTest, SpeakerAnglesTextRoundTrip)
{
    KfOoSpeakerSetting setting;
    EXPECT_EQ(setting.GetSpeakerAnglesStr(), "-30,30,-120,120");
    EXPECT_EQ(setting.CheckFieldValue("SpeakerAnglesStr", Selka2Variant(std::string("10,,20,"))),
              FieldCheckAccepted);
    EXPECT_TRUE(setting.SetSpeakerAnglesStr("10,,20,"));
    EXPECT_EQ(setting.GetSpeakerAngles(), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(setting.GetSpeakerAnglesStr(), "10,20");
    setting.SetSpeakerAngles({-22.5f});
    EXPECT_EQ(setting.GetSpeakerAnglesStr(), "-22.5");
    EXPECT_TRUE(setting.SetSpeakerAnglesStr(""));
    EXPECT_TRUE(setting.GetSpeakerAngles().empty());
}

TEST(KfOoBusMapTest, BadSpeakerAnglesTextChangesNothing)
{
    KfOoSpeakerSetting setting;
    for (const char* text : {"10,abc,20", "x", "10,1e99"}) {
        EXPECT_EQ(setting.CheckFieldValue("SpeakerAnglesStr", Selka2Variant(std::string(text))),
                  FieldCheckInvalidValue)
            << text;
        EXPECT_FALSE(setting.SetSpeakerAnglesStr(text)) << text;
        EXPECT_EQ(setting.GetSpeakerAngles(), (std::vector<float>{-30.0f, 30.0f, -120.0f, 120.0f})) << text;
    }
    EXPECT_EQ(setting.GetSpeakerAnglesStr(), "-30,30,-120,120");
}

TEST(KfOoBusMapTest, SpeakerSettingDefaultsAndChannelCounts)
{
    KfOoSpeakerSetting setting;
    EXPECT_EQ(setting.GetOutputChannels(), 6);
    EXPECT_TRUE(setting.GetEnableSpatialAudio());
    EXPECT_EQ(setting.GetSpatializerType(), SpatializerType::QivBinauralizer);
    EXPECT_TRUE(setting.CanDelete() && setting.CanRename());
    EXPECT_FALSE(setting.CanCopy() || setting.CanDuplicate());

    using M = KfOoSpeakerSetting::SpeakerMapping;
    const std::pair<M, int> counts[] = {
        {M::FiveDotOne, 6}, {M::SevenDotOne, 8}, {M::FiveDotOneDotTwo, 8}, {M::SevenDotOneDotFour, 12},
        {M::_7_1_4_4, 16},
    };
    for (const auto& [mapping, count] : counts) {
        setting.SetSpeakerMapping(mapping);
        EXPECT_EQ(KfOoSpeakerSetting::GetChannelCount(&setting), count) << static_cast<int>(mapping);
    }
    EXPECT_EQ(KfOoSpeakerSetting::GetChannelCount(nullptr), 8);
}
