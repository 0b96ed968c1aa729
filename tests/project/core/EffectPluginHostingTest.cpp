#include "project/core/EffectPluginHosting.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/vst2/VSTInstance.h"
#include "project/core/EffectPluginManager.h"
#include "runtime/plugin/PluginBridgeRecords.h"
#include "runtime/plugin/PluginPreviewRecords.h"
#include "tests/plugins/FakePluginSupport.h"
#include "tests/plugins/FakeVst3Support.h"
#include "tests/support/FakeEffectPlugin.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivFakePlugins::Vst2;
using QivFakePlugins::Vst2Calls;
using QivTest::FakePluginDescription;
using Parameters = std::vector<std::pair<std::string, float>>;

std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A field of a preview record read at its offset.
template <class T>
T At(const void* record, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// The manager as the program has it: every type hosted through the plug-in
// library, here with the fake libraries registered.
class EffectPluginHostingTest : public QivTest::FakePluginTest {
protected:
    void SetUp() override
    {
        FakePluginTest::SetUp();
        QivFakeVst3::Reset();
        Register("Echo", 2, QivTest::FakeVst2LibraryPath());
        Register("Gain", 4, QivTest::FakeOwnEffectLibraryPath());
        Register("Fake Gain", 3, QivTest::FakeVst3ModulePath());
    }
    void TearDown() override
    {
        manager.ReleaseAllPluginInstances();
        FakePluginTest::TearDown();
        EXPECT_EQ(QivFakeVst3::LiveObjects(), 0);
    }
    void Register(const std::string& name, std::int32_t type, const std::string& path)
    {
        CustomPluginSubInformation description = FakePluginDescription(name, "Maker", type);
        description.pluginFilePath = path;
        description.vst3ClassId = QivFakeVst3::kComponentClassIdText;
        description.previewName = name + " preview";
        manager.RegisterPlugin(description);
    }
    std::uint64_t Create(const std::string& name, std::int32_t type)
    {
        return manager.GetPluginIDWithCreatePluginIntance(name, "Maker", type, "");
    }
    static std::vector<std::int32_t> Opcodes()
    {
        std::vector<std::int32_t> opcodes;
        for (const QivFakePlugins::Vst2Call& call : Vst2Calls())
            opcodes.push_back(call.opcode);
        return opcodes;
    }

    EffectPluginManager manager;
};

TEST_F(EffectPluginHostingTest, AVst2EffectIsStartedAtTheHostsFormatAndClosedOnRelease)
{
    const std::uint64_t id = Create("Echo", 2);
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(QivFakePlugins::Vst2Host(), &Qivx::SprockQt::Vst2HostCallback);
    ASSERT_EQ(Opcodes(), (std::vector<std::int32_t>{10, 11, 12}));
    EXPECT_EQ(Vst2Calls()[0].option, 48000.0f);
    EXPECT_EQ(Vst2Calls()[1].value, 256);
    EXPECT_EQ(Vst2Calls()[2].value, 1);
    EXPECT_EQ(manager.GetPluginType(id), 2);
    EXPECT_FALSE(manager.IsEditorOpen(id));

    manager.ReleaseAllPluginInstances();
    EXPECT_EQ(Opcodes(), (std::vector<std::int32_t>{10, 11, 12, 1}));
    EXPECT_EQ(manager.GetPluginType(id), 0);
}

TEST_F(EffectPluginHostingTest, Vst2StatesAndParametersGoThroughTheDispatcherAndTheAccessTable)
{
    Vst2().parameterNames = {"Time", std::string(200, 'n')};
    Vst2().values = {0.25f, 0.5f};
    Vst2().chunk = BytesOf("saved");
    const std::uint64_t id = Create("Echo", 2);
    Vst2Calls().clear();

    EXPECT_EQ(manager.GetPluginState(id, true), (PluginChunk{2, BytesOf("saved"), {}, {}}));
    ASSERT_EQ(Vst2Calls().size(), 1u);
    EXPECT_EQ(Vst2Calls()[0].opcode, 23);
    EXPECT_EQ(Vst2Calls()[0].index, 1);
    // An empty chunk is handed over too, with its size.
    manager.RestorePluginState(id, false, PluginChunk{2, {}, BytesOf("ignored"), {}});
    manager.RestorePluginState(id, true, PluginChunk{2, BytesOf("abc"), {}, {}});
    ASSERT_EQ(Vst2Calls().size(), 3u);
    EXPECT_EQ(Vst2Calls()[1].opcode, 24);
    EXPECT_EQ(Vst2Calls()[1].value, 0);
    EXPECT_EQ(Vst2Calls()[1].index, 0);
    EXPECT_EQ(Vst2Calls()[2].data, BytesOf("abc"));
    EXPECT_EQ(Vst2Calls()[2].index, 1);

    EXPECT_EQ(manager.GetParameterCount(id), 2u);
    EXPECT_EQ(manager.GetParameterName(id, 0), "Time");
    EXPECT_EQ(manager.GetParameterName(id, 1), std::string(127, 'n'));
    EXPECT_EQ(manager.GetParameterValue(id, 1), 0.5f);
    manager.SetParameterValue(id, 0, 0.75f);
    EXPECT_EQ(manager.GetParameterValue(id, 0), 0.75f);
    EXPECT_EQ(manager.GetParameterValue(id, 2), 0.0f);
    EXPECT_EQ(manager.GetParameterProperties(id, 0), (PluginParameterProperties{0, 1, 1, 1}));
    EXPECT_EQ(manager.GetParameterProperties(0, 0), PluginParameterProperties());
}

TEST_F(EffectPluginHostingTest, IdsGoOnAfterReleaseAndOldIdsNameNothing)
{
    EXPECT_EQ(Create("Echo", 2), 1u);
    EXPECT_EQ(Create("Gain", 4), 2u);
    manager.ReleaseAllPluginInstances();
    EXPECT_EQ(Create("Echo", 2), 3u);
    for (std::uint64_t old : {1u, 2u}) {
        EXPECT_EQ(manager.GetPluginType(old), 0) << old;
        EXPECT_EQ(manager.GetParameterCount(old), 0u) << old;
        EXPECT_TRUE(manager.GetParameterDescriptions(old).empty()) << old;
        EXPECT_EQ(manager.CreatePreviewRecord(old, 0, 0), nullptr) << old;
    }
    EXPECT_EQ(manager.GetPluginType(3), 2);
}

TEST_F(EffectPluginHostingTest, AVst2PreviewRecordHoldsTheEffectItsNameAndItsValues)
{
    Vst2().parameterNames = {"Time", "Mix", "Tone"};
    Vst2().values = {0.25f, 0.5f, 1.0f};
    CustomPluginSubInformation longName = FakePluginDescription("Long", "Maker", 2);
    longName.pluginFilePath = QivTest::FakeVst2LibraryPath();
    longName.previewName = std::string(200, 'p');
    manager.RegisterPlugin(longName);
    const std::uint64_t id = Create("Echo", 2);
    const std::uint64_t other = Create("Long", 2);

    const void* record = manager.CreatePreviewRecord(id, 5, 6);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(qivKfxBridge_IsRegisteredRecord(record));
    EXPECT_NE(record, manager.CreatePreviewRecord(id, 5, 6)) << "every call makes a new record";
    const auto* effect = At<const Qivx::Vst2::AEffect*>(record, 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->numParams, 3);
    EXPECT_STREQ(static_cast<const char*>(record) + 8, "Echo preview");
    const auto* values = At<const float*>(record, 136);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(std::vector<float>(values, values + 3), (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(At<std::int32_t>(record, 144), 3);

    const void* cut = manager.CreatePreviewRecord(other, 0, 0);
    EXPECT_EQ(std::string(static_cast<const char*>(cut) + 8), std::string(127, 'p'));
    EXPECT_EQ(manager.CreatePreviewRecord(Create("Gain", 4), 0, 0), nullptr);
    EXPECT_EQ(manager.CreatePreviewRecord(0, 0, 0), nullptr);
}

TEST_F(EffectPluginHostingTest, AVst3PreviewRecordHoldsThePluginsInterfacesAndFollowsTheChannelCount)
{
    const std::uint64_t id = Create("Fake Gain", 3);
    ASSERT_EQ(id, 1u);
    const void* record = manager.CreatePreviewRecord(id, 41, 42);
    ASSERT_NE(record, nullptr);
    for (std::size_t offset : {0u, 8u, 16u, 32u, 40u, 48u, 64u})
        EXPECT_NE(At<const void*>(record, offset), nullptr) << offset;
    EXPECT_EQ(At<const void*>(record, 24), nullptr) << "the fake has no MIDI mapping";
    EXPECT_EQ(At<std::int32_t>(record, 56), 1);
    EXPECT_EQ(At<std::int32_t>(record, 72), 1);
    EXPECT_STREQ(static_cast<const char*>(record) + 76, "Fake Gain");
    EXPECT_EQ(At<std::int32_t>(record, 204), 42);
    EXPECT_EQ(At<std::int32_t>(record, 208), 2);
    EXPECT_EQ(At<std::int32_t>(record, 212), 2);
    EXPECT_EQ(At<std::int32_t>(record, 216), 41);
    const auto* typed = static_cast<const Qivx::PluginPreview::PluginPreviewRecordVst3*>(record);
    EXPECT_EQ(typed->first, 41);

    manager.SetChannelCount(6, 6);
    EXPECT_EQ(At<std::int32_t>(record, 212), 6);
    EXPECT_EQ(At<std::int32_t>(record, 208), 2) << "the input count stays as it was read";

    // The runtime's bridge calls through the record while its instance lives.
    EXPECT_TRUE(qivKfxBridge_IsRegisteredRecord(record));
    manager.ReleaseAllPluginInstances();
    EXPECT_FALSE(qivKfxBridge_IsRegisteredRecord(record));
}

TEST_F(EffectPluginHostingTest, Vst3InstancesAreRearrangedOnlyWhenTheChannelCountsChange)
{
    const std::uint64_t id = Create("Fake Gain", 3);
    ASSERT_NE(id, 0u);
    const std::size_t arrangements = QivFakeVst3::EventsStartingWith("component.setBusArrangements").size();
    const std::size_t activations = QivFakeVst3::EventsStartingWith("component.setActive").size();
    manager.SetChannelCount(8, 8);
    EXPECT_EQ(QivFakeVst3::EventsStartingWith("component.setActive").size(), activations);
    EXPECT_EQ(QivFakeVst3::EventsStartingWith("component.setBusArrangements").size(), arrangements);
    manager.SetChannelCount(2, 2);
    EXPECT_GT(QivFakeVst3::EventsStartingWith("component.setBusArrangements").size(), arrangements);
    EXPECT_EQ(QivFakeVst3::EventsStartingWith("component.setActive").size(), activations + 2)
        << "suspended and resumed";
    EXPECT_EQ(manager.GetPluginState(id, false).componentState, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(EffectPluginHostingTest, AnOwnFormatInstanceIsDescribedOnceWithTheManagersConfiguration)
{
    const std::uint64_t id = Create("Gain", 4);
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(QivFakePlugins::OwnFormatEvents(), (std::vector<std::string>{"create 64",
                                                                           "configParameterDescriptions zeroed",
                                                                           "parameterDescriptions zeroed", "destroy"}));
    ASSERT_EQ(QivFakePlugins::OwnFormatConfigs().size(), 1u);
    const Qivx::Fx::AudioEffectConfig first = QivFakePlugins::OwnFormatConfigs()[0];
    EXPECT_EQ(std::vector<std::uint32_t>({first.num_input_channels, first.num_output_channels, first.sampling_rate,
                                          first.max_samples_per_process}),
              (std::vector<std::uint32_t>{8, 8, 48000, 256}));
    EXPECT_EQ(manager.GetConfigParameterDescriptions(id), (Parameters{{"Size", 2.0f}, {"Mode", 1.0f}}));
    EXPECT_EQ(manager.GetParameterDescriptions(id), (Parameters{{"Gain", 0.5f}, {"Mix", 1.0f}, {"Tone", 0.25f}}));
    EXPECT_EQ(manager.GetPluginState(id, false), (PluginChunk{4, {}, {}, {}}));

    EXPECT_EQ(manager.GetParameterCount(id), 3u);
    EXPECT_EQ(manager.GetParameterName(id, 1), "Mix");
    manager.SetParameterValue(id, 2, 0.75f);
    EXPECT_EQ(manager.GetParameterValue(id, 2), 0.75f);

    manager.SetAudioFormat(6, 44100);
    QivFakePlugins::OwnFormatConfigs().clear();
    EXPECT_EQ(manager.GetParameterDescriptionsWithConfig(id, {0.5f}).size(), 3u);
    ASSERT_EQ(QivFakePlugins::OwnFormatConfigs().size(), 1u);
    const Qivx::Fx::AudioEffectConfig later = QivFakePlugins::OwnFormatConfigs()[0];
    EXPECT_EQ(std::vector<std::uint32_t>({later.num_input_channels, later.num_output_channels, later.sampling_rate,
                                          later.max_samples_per_process}),
              (std::vector<std::uint32_t>{6, 6, 44100, 256}));
    EXPECT_EQ(QivFakePlugins::OwnFormatConfigValues().back(), std::vector<float>{0.5f});
    EXPECT_TRUE(manager.GetParameterDescriptionsWithConfig(Create("Echo", 2), {0.5f}).empty());
}

TEST_F(EffectPluginHostingTest, PlugInsThatCannotBeMadeTakeNoId)
{
    Register("Plain", 2, QivTest::PlainLibraryPath());
    Register("Missing", 4, "/nonexistent/qiv/Missing.so");
    CustomPluginSubInformation badId = FakePluginDescription("BadId", "Maker", 3);
    badId.pluginFilePath = QivTest::FakeVst3ModulePath();
    badId.vst3ClassId = "0123";
    manager.RegisterPlugin(badId);
    Vst2().noEffect = true;
    QivFakePlugins::OwnFormat().noInterface = true;

    testing::internal::CaptureStderr();
    EXPECT_EQ(Create("Plain", 2), 0u);
    EXPECT_EQ(Create("Missing", 4), 0u);
    EXPECT_EQ(Create("Missing", 4), 0u);
    EXPECT_EQ(Create("Echo", 2), 0u);
    EXPECT_EQ(Create("Gain", 4), 0u);
    EXPECT_EQ(Create("BadId", 3), 0u);
    const std::string errors = testing::internal::GetCapturedStderr();
    // A library that does not load is tried again and named each time.
    std::size_t named = 0;
    const std::string line = "Cannot load library /nonexistent/qiv/Missing.so";
    for (std::size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
        ++named;
    EXPECT_EQ(named, 2u) << errors;
    EXPECT_NE(errors.find("Failed to create an instance of \"BadId\": Failed to convert ClassID"), std::string::npos)
        << errors;
    EXPECT_EQ(manager.GetPluginType(1), 0);
    EXPECT_EQ(Create("Fake Gain", 3), 1u);
}

TEST_F(EffectPluginHostingTest, ALoaderRefusesADescriptionOfAnotherType)
{
    CustomPluginSubInformation own = FakePluginDescription("Gain", "Maker", 4);
    own.pluginFilePath = QivTest::FakeOwnEffectLibraryPath();
    CustomPluginSubInformation vst2 = own;
    vst2.pluginType = 2;
    vst2.pluginFilePath = QivTest::FakeVst2LibraryPath();
    const std::pair<std::int32_t, const CustomPluginSubInformation*> cases[] = {{2, &own}, {4, &vst2}};
    const char* messages[] = {
        "Tried to create an instance of VST 2.4 format, but it is a plug-in type other than VST 2.4 format.\n",
        "Tried to create an instance of QIV Audio Effect Format, but it is a plug-in type other than QIV Audio "
        "Effect Format.\n"};
    for (std::size_t i = 0; i < 2; ++i) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(CreateHostedPluginLoader(cases[i].first)->CreateInstance(*cases[i].second, {}), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), messages[i]);
    }
    EXPECT_EQ(CreateHostedPluginLoader(1), nullptr);
}

} // namespace
