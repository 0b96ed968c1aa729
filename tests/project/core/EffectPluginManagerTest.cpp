#include "project/core/EffectPluginManager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build/convert/IKfEffectPluginHost.h"
#include "tests/support/FakeEffectPlugin.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FakePluginDescription;

std::vector<std::uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

class EffectPluginManagerTest : public ::testing::Test {
protected:
    EffectPluginManager manager;
    std::shared_ptr<QivTest::FakeEffectPluginKind> kind = QivTest::InstallFakePluginKind(manager);
};

TEST_F(EffectPluginManagerTest, AnEmptyRegistryMakesNothing)
{
    EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance("Echo", "Q", 3, ""), 0u);
    EXPECT_EQ(manager.GetPluginAvailability("Echo", "Q", 3), 0);
    EXPECT_TRUE(kind->GetRecord().created.empty());
    EXPECT_TRUE(manager.GetPluginKeyList().empty());
}

TEST_F(EffectPluginManagerTest, LookupComparesTheHashOnlyWhenTheKeyHasOne)
{
    auto hashed = FakePluginDescription("Echo", "Q", 3, "h1");
    hashed.availability = 7;
    manager.RegisterPlugin(hashed);
    auto excluded = FakePluginDescription("Tape", "Q", 3);
    excluded.excluded = true;
    manager.RegisterPlugin(excluded);
    manager.RegisterPlugin(FakePluginDescription("Echo", "Q", 2, "h2"));

    struct Case {
        const char* what;
        const char* effect;
        int type;
        const char* hash;
        bool found;
    } cases[] = {
        {"empty hash matches any", "Echo", 3, "", true},
        {"same hash", "Echo", 3, "h1", true},
        {"other hash", "Echo", 3, "h2", false},
        {"other type", "Echo", 4, "", false},
        {"excluded, exact key", "Tape", 3, "", false},
    };
    for (const Case& c : cases) {
        const std::size_t before = kind->GetRecord().created.size();
        EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance(c.effect, "Q", c.type, c.hash) != 0, c.found) << c.what;
        EXPECT_EQ(kind->GetRecord().created.size(), before + (c.found ? 1 : 0)) << c.what;
    }
    EXPECT_EQ(manager.GetPluginAvailability("Echo", "Q", 3), 7);
    EXPECT_EQ(manager.GetPluginAvailability("Tape", "Q", 3), 0);
    ASSERT_EQ(manager.GetPluginKeyList().size(), 3u);
    EXPECT_EQ(manager.GetPluginKeyList()[0], (PluginKey{"Echo", "Q", 3, "h1"}));
}

TEST_F(EffectPluginManagerTest, IdsCountFromOneAndGoOnAfterRelease)
{
    manager.RegisterPlugin(FakePluginDescription("Echo", "Q", 3));
    manager.RegisterPlugin(FakePluginDescription("Own", "Q", 4));
    manager.RegisterPlugin(FakePluginDescription("Missing", "Q", 2));
    kind->Refuse("Missing");
    EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance("Echo", "Q", 3, ""), 1u);
    // A plug-in that cannot be made takes no id.
    EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance("Missing", "Q", 2, ""), 0u);
    EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance("Own", "Q", 4, ""), 2u);
    EXPECT_EQ(manager.GetPluginType(1), 3);
    EXPECT_EQ(manager.GetPluginType(2), 4);
    EXPECT_EQ(manager.GetPluginType(3), 0);
    EXPECT_EQ(manager.GetPluginType(0), 0);

    manager.ReleaseAllPluginInstances();
    EXPECT_EQ(kind->GetRecord().released, 2);
    EXPECT_EQ(manager.GetPluginType(1), 0);
    // An id kept past the release never names another plug-in.
    EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance("Own", "Q", 4, ""), 3u);
    EXPECT_EQ(manager.GetPluginType(1), 0);
    EXPECT_EQ(manager.GetPluginType(2), 0);
    EXPECT_EQ(manager.GetPluginType(3), 4);
    EXPECT_EQ(manager.GetPluginType(4), 0);
}

TEST(EffectPluginInstanceIdTest, IdsAreKeptInTheirThirtyTwoBitFieldOnlyWhenTheyFit)
{
    EXPECT_EQ(ToInstanceIdField(0), 0);
    EXPECT_EQ(ToInstanceIdField(7), 7);
    EXPECT_EQ(ToInstanceIdField(0x7FFFFFFF), 0x7FFFFFFF);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ToInstanceIdField(0x80000000ull), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Plug-in instance 2147483648 cannot be kept"),
              std::string::npos);
}

TEST_F(EffectPluginManagerTest, ParametersGoThroughTheInstance)
{
    const std::string full(128, 'n');
    kind->SetInitialParameters("Echo", {{"Time", 0.25f}, {full + "tail", 0.5f}});
    manager.RegisterPlugin(FakePluginDescription("Echo", "Q", 2));
    const std::uint64_t id = manager.GetPluginIDWithCreatePluginIntance("Echo", "Q", 2, "");
    ASSERT_EQ(manager.GetParameterCount(id), 2u);
    EXPECT_EQ(manager.GetParameterName(id, 0), "Time");
    // A name filling the whole buffer comes back without anything after it.
    EXPECT_EQ(manager.GetParameterName(id, 1), full);
    EXPECT_EQ(manager.GetParameterName(id, 2), "");
    manager.SetParameterValue(id, 1, 0.75f);
    EXPECT_EQ(manager.GetParameterValue(id, 1), 0.75f);
    EXPECT_EQ(manager.GetParameterValue(id, 5), 0.0f);

    // Id 0 and ids beyond the table are answered without an instance.
    for (std::uint64_t none : {std::uint64_t{0}, id + 1}) {
        manager.SetParameterValue(none, 0, 1.0f);
        EXPECT_EQ(manager.GetParameterCount(none), 0u);
        EXPECT_EQ(manager.GetParameterName(none, 0), "");
        EXPECT_EQ(manager.GetParameterValue(none, 0), 0.0f);
    }
    EXPECT_EQ(kind->GetRecord().parameterSets.size(), 1u);
}

TEST_F(EffectPluginManagerTest, ParameterInfoComesFromTheInstanceOrItsDefault)
{
    kind->SetInitialParameters("Echo", {{"Time", 0.25f}, {"Meter", 0.0f}, {"Mix", 0.5f}});
    kind->SetParameterInfos("Echo", {{7, true, false, false}, {8, false, true, false}});
    manager.RegisterPlugin(FakePluginDescription("Echo", "Q", 3));
    const std::uint64_t id = manager.GetPluginIDWithCreatePluginIntance("Echo", "Q", 3, "");
    EXPECT_EQ(manager.GetPluginParameterCount(id), 3u);
    EXPECT_EQ(manager.GetPluginParameterName(id, 2), "Mix");
    EXPECT_EQ(manager.GetPluginParameterInfo(id, 0), (PluginParameterInfo{7, true, false, false}));
    EXPECT_EQ(manager.GetPluginParameterInfo(id, 1), (PluginParameterInfo{8, false, true, false}));
    // Without a description: automatable and writable, the index as id.
    EXPECT_EQ(manager.GetPluginParameterInfo(id, 2), (PluginParameterInfo{2, true, false, false}));
    EXPECT_EQ(manager.GetPluginParameterInfo(id, 3), PluginParameterInfo());
    EXPECT_EQ(manager.GetPluginParameterCount(0), 0u);
    EXPECT_EQ(manager.GetPluginParameterInfo(0, 0), PluginParameterInfo());
    EXPECT_EQ(kind->GetRecord().parameterInfoQueries.size(), 4u);
}

TEST_F(EffectPluginManagerTest, OnlyOwnFormatInstancesDescribeTheirParameters)
{
    using Parameters = QivTest::FakeEffectPluginKind::Parameters;
    for (std::int32_t type : {3, 4}) {
        const std::string name = "Fx" + std::to_string(type);
        manager.RegisterPlugin(FakePluginDescription(name, "Q", type));
        kind->SetDescriptions(name, {{"Size", 2.0f}}, {{"Gain", 0.5f}});
    }
    const std::uint64_t vst3 = manager.GetPluginIDWithCreatePluginIntance("Fx3", "Q", 3, "");
    const std::uint64_t own = manager.GetPluginIDWithCreatePluginIntance("Fx4", "Q", 4, "");
    EXPECT_EQ(manager.GetConfigParameterDescriptions(own), (Parameters{{"Size", 2.0f}}));
    EXPECT_EQ(manager.GetParameterDescriptions(own), (Parameters{{"Gain", 0.5f}}));
    for (std::uint64_t id : {vst3, std::uint64_t{0}, own + 1}) {
        EXPECT_TRUE(manager.GetConfigParameterDescriptions(id).empty()) << id;
        EXPECT_TRUE(manager.GetParameterDescriptions(id).empty()) << id;
    }
}

TEST_F(EffectPluginManagerTest, StatesKeepThePartsOfTheInstancesType)
{
    const PluginChunk everything{3, TextBytes("chunk"), TextBytes("component"), TextBytes("controller")};
    for (int type : {2, 3, 4}) {
        manager.RegisterPlugin(FakePluginDescription("Fx" + std::to_string(type), "Q", type));
        kind->SetInitialState("Fx" + std::to_string(type), everything);
    }
    const std::uint64_t vst2 = manager.GetPluginIDWithCreatePluginIntance("Fx2", "Q", 2, "");
    const std::uint64_t vst3 = manager.GetPluginIDWithCreatePluginIntance("Fx3", "Q", 3, "");
    const std::uint64_t own = manager.GetPluginIDWithCreatePluginIntance("Fx4", "Q", 4, "");

    EXPECT_EQ(manager.GetPluginState(vst2, false), (PluginChunk{2, TextBytes("chunk"), {}, {}}));
    EXPECT_EQ(manager.GetPluginState(vst3, false),
              (PluginChunk{3, {}, TextBytes("component"), TextBytes("controller")}));
    EXPECT_EQ(manager.GetPluginState(own, false), (PluginChunk{4, {}, {}, {}}));
    EXPECT_EQ(manager.GetPluginState(0, false), PluginChunk{});

    // The build reads the chunk of type 2 and the controller state of type 3.
    auto* host = manager.GetBuildPluginHost();
    EXPECT_EQ(host->GetPluginState(vst2, true), TextBytes("chunk"));
    EXPECT_EQ(host->GetPluginState(vst3, true), TextBytes("controller"));
    EXPECT_TRUE(host->GetPluginState(own, true).empty());

    // A type-2 instance is given its (empty) chunk; an own-format one nothing.
    manager.RestorePluginState(vst2, false, PluginChunk{2, {}, TextBytes("ignored"), {}});
    EXPECT_EQ(manager.GetPluginState(vst2, false), (PluginChunk{2, {}, {}, {}}));
    manager.RestorePluginState(vst3, false, PluginChunk{3, TextBytes("ignored"), TextBytes("c2"), {}});
    EXPECT_EQ(manager.GetPluginState(vst3, false), (PluginChunk{3, {}, TextBytes("c2"), {}}));
    manager.RestorePluginState(own, false, PluginChunk{3, {}, TextBytes("c3"), {}});
    EXPECT_EQ(manager.GetPluginState(own, false), (PluginChunk{4, {}, {}, {}}));
}

TEST_F(EffectPluginManagerTest, ChannelCountsRearrangeOnlyVst3InstancesWhenTheyChange)
{
    manager.RegisterPlugin(FakePluginDescription("Fx3", "Q", 3));
    manager.RegisterPlugin(FakePluginDescription("Fx2", "Q", 2));
    manager.RegisterPlugin(FakePluginDescription("Fx4", "Q", 4));
    for (const char* name : {"Fx3", "Fx2"})
        manager.GetPluginIDWithCreatePluginIntance(name, "Q", name[2] - '0', "");
    EXPECT_EQ(manager.GetInputChannelCount(), 8);
    EXPECT_EQ(manager.GetSamplingRate(), 48000);

    manager.SetChannelCount(8, 8);
    EXPECT_EQ(kind->GetRecord().channelLayoutChanges, 0);
    manager.SetChannelCount(2, 2);
    EXPECT_EQ(kind->GetRecord().channelLayoutChanges, 1);

    // Only the own format is made at the rate set; the others at 48000 Hz.
    manager.SetAudioFormat(6, 44100);
    EXPECT_EQ(kind->GetRecord().channelLayoutChanges, 2);
    manager.GetPluginIDWithCreatePluginIntance("Fx4", "Q", 4, "");
    manager.GetPluginIDWithCreatePluginIntance("Fx3", "Q", 3, "");
    const auto& setups = kind->GetRecord().setups;
    ASSERT_EQ(setups.size(), 4u);
    EXPECT_EQ(setups[2].samplingRate, 44100);
    EXPECT_EQ(setups[3].samplingRate, 48000);
    EXPECT_EQ(setups[3].inputChannels, 6);
    EXPECT_EQ(setups[3].blockSize, 256);
}

TEST_F(EffectPluginManagerTest, AThrowingPluginIsReportedAndNothingThrowsOnToTheCaller)
{
    manager.RegisterPlugin(FakePluginDescription("Bad", "Q", 3));
    manager.RegisterPlugin(FakePluginDescription("Good", "Q", 3));
    kind->Throw("Bad", "Failed 1: setupProcessing failed");
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance("Bad", "Q", 3, ""), 0u);
    EXPECT_EQ(manager.GetPluginIDWithCreatePluginIntance("Good", "Q", 3, ""), 1u);
    kind->FailChannelChanges("Failed to activate a bus");
    EXPECT_NO_THROW(manager.SetChannelCount(2, 2));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("[EffectPluginManager] Failed to create an instance of \"Bad\": Failed 1: "
                            "setupProcessing failed"),
              std::string::npos)
        << reported;
    EXPECT_NE(reported.find("Failed to change the channels of plug-in instance 1: Failed to activate a bus"),
              std::string::npos)
        << reported;
    EXPECT_EQ(manager.GetInputChannelCount(), 2);
    EXPECT_EQ(manager.GetPluginType(1), 3);
}

TEST_F(EffectPluginManagerTest, OnlyAbsoluteLibraryPathsWithoutAStepUpAreLoaded)
{
    const std::pair<const char*, bool> cases[] = {
        {"/opt/plugins/Fx.so", true},
        {"/opt/plugins/Fx..v2.so", true},
        {"", false},
        {"plugins/Fx.so", false},
        {"/opt/plugins/../../home/user/Fx.so", false},
        {"/opt/plugins\\..\\Fx.so", false},
        {"/opt/plugins/..", false},
    };
    for (const auto& [path, loads] : cases) {
        EffectPluginManager fresh;
        auto freshKind = QivTest::InstallFakePluginKind(fresh);
        auto description = FakePluginDescription("Fx", "Q", 3);
        description.pluginFilePath = path;
        fresh.RegisterPlugin(description);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fresh.GetPluginIDWithCreatePluginIntance("Fx", "Q", 3, "") != 0, loads) << path;
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(freshKind->GetRecord().created.size(), loads ? 1u : 0u) << path;
        if (!loads) {
            EXPECT_NE(reported.find("\"" + std::string(path) + "\""), std::string::npos) << reported;
        }
    }
}

} // namespace
