#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcf.h"
#include "build/convert/KfMakeKcfCategory.h"
#include "build/convert/KfMakeKcfDspSetting.h"
#include "build/convert/KfMakeKcfOutputPort.h"
#include "build/convert/KfMakeKcfTarget.h"
#include "build/tables/KcfHeaderTable.h"
#include "build/tom/KfTomObjects.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/build/support/UtfTableReader.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem;
using KfMakeBinary::ConfigItem::FormatVersion;
using QivTest::AddNode;
using Selka = Qivx::Selka::Selka2Object;

class KfMakeKcfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QivBuildTest::InitializeMetaOnce();
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    }

    KfMakeKcfTest() : tree(AddNode<KfOoKestoForgeV2Root>(nullptr, "Root"))
    {
        project = AddNode<KfOoProjectV2>(tree.get(), "Game");
        global = AddNode<KfOoGlobalFolder>(tree.get(), "GlobalSettings");
        item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
        item.SetProperties(std::make_shared<KfMakeKcfItemBase::ConvertPropertys>());
        item.SetMessageCallback([this](const std::string& text) { messages.push_back(text); });
        item.SetWarningCallback([this](const std::string& text) { messages.push_back(text); });
    }

    KfOoCategory* AddCategory(Selka* group, const std::string& name, unsigned id, unsigned cueLimit = 0)
    {
        auto* category = AddNode<KfOoCategory>(group, name);
        category->SetCategoryId(id);
        category->SetCueLimitEnableFlag(cueLimit != 0);
        category->SetCueLimits(cueLimit);
        return category;
    }

    KfOoDspSetting* AddSetting(const std::string& name, std::vector<std::string> buses)
    {
        if (settings == nullptr) {
            settings = AddNode<KfOoDspSettingFolder>(global, "DspSettings");
        }
        auto* setting = AddNode<KfOoDspSetting>(settings, name);
        for (const auto& bus : buses) {
            AddNode<KfOoDspBus>(setting, bus);
        }
        return setting;
    }

    // The whole driver for a Switch target; its messages are kept.
    std::shared_ptr<KfTomConfig> ConvertForSwitch()
    {
        auto* target = AddNode<KfOoTargetConfigSwitch>(tree.get(), "Switch");
        KfMakeKcf maker;
        maker.MessageCallback = [this](const std::string& text) { messages.push_back(text); };
        maker.WarningCallback = [](const std::string&) {};
        maker.DebugCallback = [](const std::string&) {};
        return maker.MakeTomConfig(global, target, project, KfTomConfig::CodeGenBuild);
    }

    bool Succeeded() const { return item.GetProperties()->Succeeded != 0; }
    KfTomConfig& Config() { return *item.GetConfig(); }
    int CountMessages(const std::string& part) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const std::string& text) {
            return text.find(part) != std::string::npos;
        }));
    }

    QivTest::OwnedTree tree;
    KfOoProjectV2* project = nullptr;
    KfOoGlobalFolder* global = nullptr;
    KfOoDspSettingFolder* settings = nullptr;
    KfMakeKcfItemBase item;
    std::vector<std::string> messages;
};

std::vector<std::string> Texts(const std::vector<KfTomStringValue*>& values)
{
    std::vector<std::string> texts;
    for (const KfTomStringValue* value : values) {
        texts.push_back(value ? value->GetStringValue() : "<none>");
    }
    return texts;
}

TEST_F(KfMakeKcfTest, DuplicateCategoryIdsAreReportedAndBothConverted)
{
    auto* folder = AddNode<KfOoCategoryFolder>(global, "Categories");
    AddCategory(AddNode<KfOoCategoryGroup>(folder, "A"), "Voice", 7);
    AddCategory(AddNode<KfOoCategoryGroup>(folder, "B"), "Music", 7);
    KfMakeKcfTomCategoryList(item).Convert(global);

    EXPECT_FALSE(Succeeded());
    EXPECT_EQ(CountMessages("Category ID:\"7\" is duplicated."), 1);
    ASSERT_EQ(Config().GetCategories().size(), 2u);
    EXPECT_EQ(Config().GetCategories()[1]->GetGroupIndex(), 1);
    EXPECT_EQ(Config().GetCategoryNames()[1]->GetTarget(), Config().GetCategories()[1]);
    // No TAVENs: an empty usage map of the full size.
    EXPECT_EQ(Config().GetCategories()[0]->GetTavenControlMap(), ByteVector(32, 0));
}

TEST_F(KfMakeKcfTest, CueLimitsAboveTheNodeMaximumFailEveryFurtherCategory)
{
    auto* group = AddNode<KfOoCategoryGroup>(AddNode<KfOoCategoryFolder>(global, "Categories"), "G");
    AddCategory(group, "A", 1, 40000);
    AddCategory(group, "B", 2);
    AddCategory(group, "C", 3, 25536);
    AddCategory(group, "D", 4, 10);
    KfMakeKcfTomCategoryList(item).Convert(global);

    EXPECT_FALSE(Succeeded());
    EXPECT_EQ(CountMessages("over the maximum allowed (65535)"), 2);
    const KfTomCategory* fourth = Config().GetCategories()[3];
    ASSERT_EQ(fourth->GetCommands().size(), 4u);
    EXPECT_EQ(fourth->GetCommands()[1]->GetCode(), 73);
    EXPECT_EQ(fourth->GetCommands()[1]->GetIntParams(), (std::vector<std::int32_t>{10, 2}));
    EXPECT_EQ(Config().GetCategories()[1]->GetCommands().size(), 2u);
    EXPECT_EQ(Config().GetNumCueLimitListWorks(), 3);
}

TEST_F(KfMakeKcfTest, KavunsNeedConvertedCategoriesAndKeepOnlyKnownCurves)
{
    auto* group = AddNode<KfOoCategoryGroup>(AddNode<KfOoCategoryFolder>(global, "Categories"), "G");
    KfOoCategory* voice = AddCategory(group, "Voice", 1);
    KfOoCategory* music = AddCategory(group, "Music", 2);
    auto* stray = AddNode<KfOoCategory>(tree.get(), "Elsewhere");
    auto* kavuns = AddNode<KfOoKavunFolder>(global, "Kavuns");
    auto* ducker = AddNode<KfOoKavun>(kavuns, "Duck");
    ducker->SetSourceCategory(voice);
    ducker->SetDestCategory(music);
    ducker->SetDecrementCurveType(static_cast<CurveType>(7));
    auto* trigger = AddNode<KfOoKavun>(kavuns, "Trigger");
    trigger->SetKavunType(KavunType::Trigger);
    trigger->SetSourceCategory(voice);
    trigger->SetDestCategory(music);
    trigger->SetDecrementTavenModKeyFlag(true);
    trigger->SetDecrementTavenModKey(5);
    trigger->SetIncrementTavenModKeyFlag(false);
    trigger->SetIncrementTavenModKey(6);
    auto* lost = AddNode<KfOoKavun>(kavuns, "Lost");
    lost->SetSourceCategory(stray);
    lost->SetDestCategory(music);

    KfMakeKcfTomCategoryList(item).Convert(global);
    KfMakeKcfTomKavunList(item).Convert(global);

    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(Config().GetKavuns().size(), 2u);
    const KfTomKavun* duck = Config().GetKavuns()[0];
    EXPECT_EQ(duck->GetSource(), Config().GetCategories()[0]);
    EXPECT_EQ(duck->GetStartCurveType(), 0);
    const KfTomKavun* trig = Config().GetKavuns()[1];
    EXPECT_EQ(trig->GetDecrementTime(), 5);
    EXPECT_EQ(trig->GetIncrementTime(), -1);
    EXPECT_EQ(trig->GetParameterId(), -1);
}

TEST_F(KfMakeKcfTest, SelectorLabelsBecomeConsecutiveStringValues)
{
    auto* folder = AddNode<KfOoSelectorFolder>(global, "Selectors");
    auto* weather = AddNode<KfOoSelector>(folder, "Weather");
    AddNode<KfOoSelectorLabel>(weather, "Sun");
    AddNode<KfOoSelectorLabel>(weather, "Rain");
    auto* ground = AddNode<KfOoSelector>(folder, "Ground");
    AddNode<KfOoSelectorLabel>(ground, "Grass");
    auto* rain = AddNode<KfOoSelectorLabel>(ground, "Rain");
    AddNode<KfOoSelectorLabel>(ground, "Rain");
    ground->SetDefaultSelectorLabel(rain);
    auto* empty = AddNode<KfOoSelector>(folder, "Empty");
    empty->SetDefaultSelectorLabel(rain);
    KfMakeKcfTomSelectorList(item).Convert(global);

    EXPECT_EQ(Texts(Config().GetStringValues()), (std::vector<std::string>{"Sun", "Rain", "Grass", "Rain", "Rain"}));
    ASSERT_EQ(Config().GetSelectors().size(), 3u);
    // The default names a label of its own selector, the first of that name.
    EXPECT_EQ(Config().GetSelectors()[1]->GetGlobalLabel(), Config().GetStringValues()[3]);
    EXPECT_TRUE(Config().GetSelectors()[2]->GetLabels().empty());
    EXPECT_EQ(Config().GetSelectors()[2]->GetGlobalLabel(), nullptr);
}

TEST_F(KfMakeKcfTest, GameVariableIdsKeepTheirLowSixteenBits)
{
    auto* folder = AddNode<KfOoGameVariableFolder>(global, "GameVariables");
    AddNode<KfOoGameVariable>(folder, "Speed")->SetVariableId(70000);
    AddNode<KfOoGameVariable>(folder, "Height")->SetVariableId(65535);
    KfMakeKcfTomGameVariableList(item).Convert(global);

    ASSERT_EQ(Config().GetGameVariables().size(), 2u);
    EXPECT_EQ(static_cast<std::uint16_t>(Config().GetGameVariables()[0]->GetId()), 4464);
    EXPECT_EQ(static_cast<std::uint16_t>(Config().GetGameVariables()[1]->GetId()), 65535);
    EXPECT_EQ(Config().GetGameVariableNames()[1]->GetTarget(), Config().GetGameVariables()[1]);
}

TEST_F(KfMakeKcfTest, OldFormatSnapshotsCarryOneBusPerSettingBus)
{
    KfOoDspSetting* setting = AddSetting("Mixer", {"Master", "Reverb", "Echo"});
    auto* night = AddNode<KfOoDspSettingSnapshot>(setting, "Night");
    AddNode<KfOoDspBus>(night, "Reverb");
    AddNode<KfOoDspSettingSnapshot>(setting, "Day");

    struct Case {
        FormatVersion version;
        std::vector<std::int16_t> nightBusNumbers;
    };
    const Case cases[] = {
        {{1, 31, 3, 0}, {0, 1, 2}},
        {{1, 31, 4, 0}, {1}},
        {{}, {1}},
    };
    for (const Case& c : cases) {
        item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
        item.SetKcfFormatVersion(c.version);
        KfMakeKcfTomDspSettingList(item).Convert(global);
        ASSERT_TRUE(Succeeded()) << (messages.empty() ? "" : messages.front());
        ASSERT_EQ(Config().GetDspSettings().size(), 1u);
        const auto& snapshots = Config().GetDspSettings()[0]->GetSnapshots();
        ASSERT_EQ(snapshots.size(), 3u);
        // The base snapshot shares the mixer's buses and sorts first.
        EXPECT_EQ(snapshots[0]->GetName(), "");
        EXPECT_EQ(snapshots[0]->GetBuses(), Config().GetDspSettings()[0]->GetBuses());
        EXPECT_EQ(snapshots[1]->GetName(), "Day");
        std::vector<std::int16_t> numbers;
        for (const KfTomBus* bus : snapshots[2]->GetBuses()) {
            numbers.push_back(bus->GetBusNo());
        }
        EXPECT_EQ(numbers, c.nightBusNumbers) << c.version.Patch;
    }
}

TEST_F(KfMakeKcfTest, SnapshotWorkAreaGivesEveryBusEffectAndSendItsOffset)
{
    auto* bus = item.NewBuildObject<KfTomBus>();
    auto* fx = item.NewBuildObject<KfTomFx>();
    fx->SetParameters({1.0f, 2.0f, 3.0f});
    bus->SetEffects({fx});
    auto* first = item.NewBuildObject<KfTomBusLink>();
    auto* second = item.NewBuildObject<KfTomBusLink>();
    bus->SetBusLinks({first, second});

    EXPECT_EQ(KfMakeKcfTomDspSettingList::LayoutSnapshotWork({bus}), 45);
    EXPECT_EQ(bus->GetBackupWorkOffset(), 0);
    EXPECT_EQ(fx->GetBackupWorkOffset(), 16);
    EXPECT_EQ(first->GetBackupWorkOffset(), 29);
    EXPECT_EQ(second->GetBackupWorkOffset(), 37);
}

TEST_F(KfMakeKcfTest, SnapshotWorkAreaPastSixteenBitsFailsTheSetting)
{
    // Two buses take 32 bytes, each send 8 and the area's header 32 more:
    // 8183 sends fill the area to 65528 bytes, 8184 would need 65536.
    for (const int sends : {8183, 8184}) {
        item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
        item.SetProperties(std::make_shared<KfMakeKcfItemBase::ConvertPropertys>());
        messages.clear();
        KfOoDspSetting* setting = AddSetting("Mixer" + std::to_string(sends), {});
        auto* master = AddNode<KfOoDspBus>(setting, "Master");
        auto* reverb = AddNode<KfOoDspBus>(setting, "Reverb");
        for (int i = 0; i < sends; ++i)
            AddNode<KfOoDspBusLink>(master, "Send" + std::to_string(i))->SetBusSend(reverb);
        AddNode<KfOoDspSettingSnapshot>(setting, "Night");
        KfMakeKcfTomDspSettingList(item).Convert(global);
        if (sends == 8183) {
            EXPECT_TRUE(Succeeded()) << ::testing::PrintToString(messages);
            EXPECT_EQ(Config().GetSnapshotBackupWork(), 65528);
        } else {
            EXPECT_FALSE(Succeeded());
            EXPECT_EQ(CountMessages("Mixer8184"), 1) << ::testing::PrintToString(messages);
            EXPECT_EQ(CountMessages("65535"), 1) << ::testing::PrintToString(messages);
        }
    }
}

TEST_F(KfMakeKcfTest, SnapshotWithOtherSendsThanItsMixerBusFailsTheSetting)
{
    KfOoDspSetting* setting = AddSetting("Mixer", {"Master", "Reverb"});
    auto* snapshot = AddNode<KfOoDspSettingSnapshot>(setting, "Night");
    auto* reverb = AddNode<KfOoDspBus>(snapshot, "Reverb");
    AddNode<KfOoDspBusLink>(reverb, "Send")->SetBusSend(reverb);
    KfMakeKcfTomDspSettingList(item).Convert(global);

    EXPECT_FALSE(Succeeded());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "The number of send in the Bus Snapshot does not match the number of send in the mixer bus!"}));
    ASSERT_EQ(Config().GetDspSettings().size(), 1u);
    EXPECT_EQ(Config().GetDspSettings()[0], nullptr);
    EXPECT_TRUE(Config().GetDspSettingSnapshots().empty());
}

TEST_F(KfMakeKcfTest, ChannelConfigurationsAreCheckedAgainstPoolsAndPorts)
{
    project->SetChannelConfiguration9(ChannelConfiguration::Ambisonics2P);
    project->SetChannelConfiguration12(ChannelConfiguration::Ch7_1_4);
    project->SetChannelConfiguration8(ChannelConfiguration::Ch7_1_LRCLfeLbRbLsRs);
    KfMakeKcfTomChannelConfigList(item).Convert(project);

    EXPECT_FALSE(Succeeded());
    // Both special layouts lack their voice pool and their port.
    EXPECT_EQ(CountMessages("includes \"9\" channels"), 1);
    // The port message names the layout by its full text, ambisonics by its family.
    EXPECT_EQ(CountMessages("Output port \"_7_1_4\" for channel configuration \"7.1.4ch ("), 1);
    EXPECT_EQ(CountMessages("Output port \"_ambisonics\" for channel configuration \"Ambisonics\" does"), 1);
    ASSERT_EQ(Config().GetChannelConfigs().size(), 12u);
    EXPECT_EQ(Config().GetChannelConfigs()[7]->GetNumChannels(), 8);
    EXPECT_EQ(Config().GetChannelConfigs()[7]->GetChannelConfig(), 3135);
    EXPECT_EQ(Config().GetChannelConfigs()[11]->GetNumChannels(), 16);
}

TEST_F(KfMakeKcfTest, RegistrationBehavioursFollowPoolsLayoutsAndFormatVersion)
{
    auto* pools = AddNode<KfOoVoicePoolFolder>(global, "VoicePools");
    auto* standard = AddNode<KfOoVoicePool>(pools, "Standard");
    standard->SetVoicePoolCodecType(KfOoVoicePool::VoicePoolCodecType(0));
    standard->SetMaxSamplingRate(48000);
    auto* xpa = AddNode<KfOoVoicePool>(pools, "Xpa");
    xpa->SetVoicePoolCodecType(KfOoVoicePool::VoicePoolCodecType(2));
    xpa->SetMaxSamplingRate(44100);
    auto* ports = AddNode<KfOoOutputPortFolder>(global, "OutputPorts");
    AddNode<KfOoOutputPort>(ports, "_object_based_audio")->SetFallbackt(KfOoOutputPort::Fallback::NoPlayback);
    project->SetChannelConfiguration16(ChannelConfiguration::Ambisonics3P_ACN_SN3D);
    project->SetSoftwareBinauralizerType(SpatializerType::QivBinauralizer);

    auto types = [&](FormatVersion version) {
        item.SetKcfFormatVersion(version);
        KfMakeKcfTomBehaviorAtKcfRegistration(item).Convert(project, global);
        std::vector<std::int32_t> found;
        for (const KfTomBehaviorAtKcfRegistration* behavior : Config().GetBehaviorsAtKcfRegistration()) {
            found.push_back(behavior->GetType());
        }
        return found;
    };
    EXPECT_EQ(types({1, 31, 3, 0}), (std::vector<std::int32_t>{1, 3, 7, 9}));
    EXPECT_EQ(types({}), (std::vector<std::int32_t>{1, 3, 7, 10, 9, 14}));
    const auto& behaviors = Config().GetBehaviorsAtKcfRegistration();
    EXPECT_EQ(behaviors[0]->GetOptionCommands().size(), 4u);
    EXPECT_EQ(behaviors[1]->GetOptionCommands().size(), 5u);
    EXPECT_TRUE(behaviors[3]->GetOptionCommands().empty());
    EXPECT_EQ(behaviors[4]->GetOptionCommands()[0]->GetIntParams(), std::vector<std::int32_t>{1});
    EXPECT_TRUE(Succeeded());

    // A FuMa 4-channel setting beside an ACN/SN3D special layout cannot be decoded together.
    project->SetChannelConfiguration4(ChannelConfiguration::Ambisonics1P);
    types({});
    EXPECT_FALSE(Succeeded());
    EXPECT_TRUE(messages.empty());
}

TEST(KfMakeKcfVersion, VersionConditionTreatsUnsetPartsAsNewest)
{
    const std::pair<FormatVersion, bool> cases[] = {
        {{1, 31, 4, 0}, true},  {{1, 32, 0, 0}, true},   {{2, 0, 0, 0}, true}, {{1, 31, 3, -32768}, false},
        {{0, 99, 0, 0}, false}, {{1, 0, -1, 0}, true},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(IsVersionAtLeast_1_31_4(version), expected) << version.Minor << "." << version.Patch;
        const std::uint64_t packed = std::uint64_t(std::uint16_t(version.Major)) |
                                     std::uint64_t(std::uint16_t(version.Minor)) << 16 |
                                     std::uint64_t(std::uint16_t(version.Patch)) << 32 |
                                     std::uint64_t(std::uint16_t(version.Build)) << 48;
        EXPECT_EQ(IsPackedVersionAtLeast_1_31_4(packed), expected);
    }
}

TEST_F(KfMakeKcfTest, DriverSortsTheListsAndPutsNoBusFirst)
{
    AddSetting("Mixer", {"BusA", "Bus2", "Bus10"});
    AddSetting("Alt", {"BusA"});
    auto* group = AddNode<KfOoCategoryGroup>(AddNode<KfOoCategoryFolder>(global, "Categories"), "G");
    AddCategory(group, "C", 3);
    AddCategory(group, "A", 1);
    AddCategory(group, "B", 2);
    auto* controls = AddNode<KfOoTavenControlFolder>(global, "Controls");
    AddNode<KfOoTavenControl>(controls, "Gamma")->SetControlId(5);
    AddNode<KfOoTavenControl>(controls, "Alpha")->SetControlId(2);
    AddNode<KfOoTavenControl>(controls, "Beta")->SetControlId(9);
    project->SetKcfFileName("");
    const auto config = ConvertForSwitch();
    ASSERT_NE(config, nullptr) << (messages.empty() ? "" : messages.front());

    EXPECT_EQ(Texts(config->GetBusNames()), (std::vector<std::string>{"<none>", "Bus10", "Bus2", "BusA"}));
    std::vector<std::int32_t> ids;
    for (const KfTomCategory* category : config->GetCategories()) {
        ids.push_back(category->GetId());
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(config->GetTavenControlsByName()[0]->GetName(), "Alpha");
    EXPECT_EQ(config->GetTavenControlsById()[0]->GetControlId(), 2);
    EXPECT_EQ(config->GetTavenControlsById()[2]->GetControlId(), 9);
    EXPECT_EQ(config->GetDspSettings()[0]->GetName(), "Alt");
    EXPECT_EQ(config->GetName(), "Game");
    EXPECT_EQ(config->GetTargetType(), 18);
    EXPECT_EQ(config->GetMd5Hash().size(), 16u);
    ASSERT_EQ(config->GetRegistrationOptions().size(), 1u);
    EXPECT_EQ(config->GetRegistrationOptions()[0]->GetDefaultDspBusSettingName(), "Mixer");
}

// The mixer TAVEN table lists the settings' entries in tree order; the
// settings' rows are sorted by name and must still point at their own.
TEST_F(KfMakeKcfTest, EachDspSettingRowPointsAtItsOwnMixerTavens)
{
    auto* controls = AddNode<KfOoTavenControlFolder>(global, "Controls");
    const auto addMixerTaven = [&](KfOoDspSetting* setting, const std::string& name, unsigned id) {
        auto* control = AddNode<KfOoTavenControl>(controls, name);
        control->SetControlId(id);
        auto* mixerTaven = AddNode<KfOoMixerTaven>(setting, name);
        mixerTaven->SetTavenControl(control);
        auto* graph = AddNode<KfOoMixerTavenGraph>(mixerTaven, "Graph");
        graph->SetBus(static_cast<KfOoDspBus*>(setting->GetChildAt(0)));
        AddNode<KfOoTavenPoint>(graph, "Point");
    };
    KfOoDspSetting* mixer = AddSetting("Mixer", {"Master"});
    KfOoDspSetting* alt = AddSetting("Alt", {"Master"});
    addMixerTaven(mixer, "MixerSpeed", 7);
    addMixerTaven(alt, "AltSpeed", 3);
    addMixerTaven(alt, "AltPitch", 4);
    const auto config = ConvertForSwitch();
    ASSERT_NE(config, nullptr) << (messages.empty() ? "" : messages.front());
    Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
    std::vector<std::string> tableErrors;
    callbacks.error = [&](const std::string& text) { tableErrors.push_back(text); };
    const auto bytes =
        Qivx::Zel2::TomToBinary::ConvertKcf(callbacks, {}, {}, config, Qivx::Zel2::TomToBinary::kBinaryNormal);
    ASSERT_FALSE(bytes.empty()) << (tableErrors.empty() ? std::string() : tableErrors.front());

    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    const QivTest::UtfReadTable settingRows = header.Nested(0, "DspSettingTable");
    const QivTest::UtfReadTable mixerTavens = header.Nested(0, "MixerTavenTable");
    const std::map<std::string, std::vector<std::uint64_t>> expected{{"Alt", {3, 4}}, {"Mixer", {7}}};
    ASSERT_EQ(settingRows.RowCount(), expected.size());
    for (std::size_t row = 0; row < settingRows.RowCount(); ++row) {
        const std::string name = settingRows.At(row, "Name").text;
        const std::uint64_t start = settingRows.At(row, "MixerTavenStartIndex").Uint();
        const std::uint64_t count = settingRows.At(row, "NumMixerTavens").Uint();
        std::vector<std::uint64_t> ids;
        for (std::uint64_t k = start; k < start + count && k < mixerTavens.RowCount(); ++k)
            ids.push_back(mixerTavens.At(static_cast<std::size_t>(k), "ControlId").Uint());
        EXPECT_EQ(ids, expected.at(name)) << name;
    }
}

TEST_F(KfMakeKcfTest, DriverFailsForATargetWithoutPlatformCodeAfterRunningEveryItem)
{
    auto* group = AddNode<KfOoCategoryGroup>(AddNode<KfOoCategoryFolder>(global, "Categories"), "G");
    AddCategory(group, "A", 1);
    AddCategory(group, "B", 1);
    auto* target = AddNode<KfOoTargetConfigMacOSX>(tree.get(), "Mac");
    KfMakeKcf maker;
    maker.MessageCallback = [this](const std::string& text) { messages.push_back(text); };
    EXPECT_EQ(maker.MakeTomConfig(global, target, project, KfTomConfig::CodeGenBuild), nullptr);
    EXPECT_EQ(CountMessages("This target type is not implemented yet. : "), 1);
    EXPECT_EQ(CountMessages("Mac"), 1);
    EXPECT_EQ(CountMessages("is duplicated"), 1);
    // Without DSP settings the bus names hold only "no bus".
    EXPECT_EQ(Texts(maker.GetConfig()->GetBusNames()), std::vector<std::string>{"<none>"});
}

TEST_F(KfMakeKcfTest, PreviewUpdateRefusesKindsItCannotConvertAlone)
{
    auto* sheet = AddNode<KfOoCueSheet>(tree.get(), "Sheet");
    KfMakeKcf maker;
    maker.MessageCallback = [this](const std::string& text) { messages.push_back(text); };
    EXPECT_EQ(maker.UpdateTomConfig(sheet, nullptr, project, KfTomConfig::CodeGenPreview), nullptr);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Preview Debug#", 0), 0u);
    EXPECT_NE(messages.back().find(sheet->GetTypeName()), std::string::npos);

    KfOoDspSetting* setting = AddSetting("Mixer", {"Master", "Reverb"});
    KfMakeKcf busMaker;
    busMaker.MessageCallback = [](const std::string&) {};
    const auto config = busMaker.UpdateTomConfig(setting->GetChildAt(1), nullptr, project, KfTomConfig::CodeGenPreview);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->GetDspSettings().size(), 1u);
    EXPECT_EQ(config->GetDspSettings()[0]->GetName(), "Mixer");
    ASSERT_EQ(config->GetDspSettings()[0]->GetBuses().size(), 1u);
    EXPECT_EQ(config->GetDspSettings()[0]->GetBuses()[0]->GetBusNo(), 1);
}

TEST_F(KfMakeKcfTest, SendsNameTheirDestinationAndASendToNowhereFails)
{
    KfOoDspSetting* mixer = AddSetting("Mixer", {"Master", "Reverb"});
    auto* master = static_cast<KfOoDspBus*>(mixer->GetChildAt(0));
    auto* snapshot = AddNode<KfOoDspSettingSnapshot>(mixer, "Night");
    auto* snapshotReverb = AddNode<KfOoDspBus>(snapshot, "Reverb");
    AddNode<KfOoDspBusLink>(master, "ToReverb")->SetBusSend(snapshotReverb);
    auto* lost = AddNode<KfOoDspBusLink>(master, "Lost");
    KfMakeKcfTomDspSettingList(item).Convert(global);

    EXPECT_FALSE(Succeeded());
    EXPECT_EQ(CountMessages(lost->GetPath()), 1);
    ASSERT_EQ(Config().GetBusLinks().size(), 2u);
    // A destination inside a snapshot counts as its setting's bus of that name.
    EXPECT_EQ(Config().GetBusLinks()[0]->GetDestinationName(), "Reverb");
    EXPECT_EQ(Config().GetBusLinks()[0]->GetSendBusNo(), 1);
    EXPECT_EQ(Config().GetBusLinks()[1]->GetSendBusNo(), -1);
}

}  // namespace
