#include "plugins/PluginAccessTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/PluginText.h"
#include "plugins/vst2/VSTInstance.h"
#include "plugins/vst3/VST3Instance.h"
#include "tests/plugins/FakePluginSupport.h"
#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using QivFakePlugins::Vst2;
using QivFakePlugins::Vst2Calls;

// One slot's text answer, from a buffer of the size every caller gives;
// "<nothing>" when the slot left the buffer as it was.
template <class Slot, class... Arguments>
std::string Text(Slot slot, void* instance, Arguments... arguments)
{
    char buffer[kPluginTextBufferSize];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(slot(instance, arguments..., buffer), 0);
    if (std::all_of(std::begin(buffer), std::end(buffer), [](char c) { return c == '#'; }))
        return "<nothing>";
    const void* end = std::memchr(buffer, 0, sizeof buffer);
    return end ? std::string(buffer, static_cast<const char*>(end) - buffer) : "<unterminated>";
}

std::pair<float, float> Range(const PluginAccessTable& table, void* instance, std::int32_t index)
{
    std::pair<float, float> range{-1.0f, -1.0f};
    table.parameterRange(instance, index, &range.first, &range.second);
    return range;
}

// Top, left, bottom and right; 5 where the slot wrote nothing.
std::vector<std::int16_t> Rect(const PluginAccessTable& table, void* instance)
{
    std::int16_t top = 5, left = 5, bottom = 5, right = 5;
    table.editorRect(instance, 0x42, &top, &left, &bottom, &right);
    return {top, left, bottom, right};
}

float Value(const PluginAccessTable& table, void* instance, std::int32_t index)
{
    float value = -9.0f;
    table.getParameter(instance, index, &value);
    return value;
}

class PluginAccessTableTest : public QivTest::FakePluginTest {
protected:
    void SetUp() override
    {
        FakePluginTest::SetUp();
        QivFakeVst3::Reset();
    }
    void TearDown() override
    {
        FakePluginTest::TearDown();
        EXPECT_EQ(QivFakeVst3::LiveObjects(), 0);
    }

    // A VST 2.4 instance of the fake library, as the manager makes one.
    std::unique_ptr<VSTInstance> MakeVst2()
    {
        static const auto entry =
            QivTest::ResolveFake<Qivx::Vst2::EntryFunction>(QivTest::FakeVst2LibraryPath(), Qivx::Vst2::kEntryName);
        auto vst = std::make_unique<VSTInstance>();
        vst->SetEffect(entry(Vst2HostCallback));
        Vst2Calls().clear();
        return vst;
    }
    static Qivx::Fx::AudioEffectPluginInterface* MakeOwnFormat()
    {
        static const auto entry = QivTest::ResolveFake<Qivx::Fx::OwnFormatEntryFunction>(
            QivTest::FakeOwnEffectLibraryPath(), Qivx::Fx::kOwnFormatEntryName);
        return entry(Vst2HostCallback);
    }
    static std::vector<std::int32_t> Opcodes()
    {
        std::vector<std::int32_t> opcodes;
        for (const QivFakePlugins::Vst2Call& call : Vst2Calls())
            opcodes.push_back(call.opcode);
        return opcodes;
    }
};

TEST_F(PluginAccessTableTest, Vst2SlotsAskTheEffectThroughItsDispatcher)
{
    Vst2().parameterNames = {"Time", "Feedback", "Mix"};
    Vst2().values = {0.1f, 0.2f, 0.3f};
    Vst2().numPrograms = 2;
    Vst2().programNames = {"Room", "Hall"};
    Vst2().flags = Qivx::Vst2::kFlagHasEditor;
    Vst2().display = "123456789";
    const PluginAccessTable& t = kVst2AccessTable;
    EXPECT_EQ(GetPluginAccessTable(2), &t);
    std::unique_ptr<VSTInstance> vst = MakeVst2();
    void* i = vst.get();

    EXPECT_EQ(Text(t.effectName, i), "Echo");
    EXPECT_EQ(Text(t.vendorString, i), "Maker");
    EXPECT_EQ(Text(t.productString, i), "Echo Deluxe");
    EXPECT_EQ(t.vendorVersion(i), 1234);
    EXPECT_EQ(t.category(i), 1);
    EXPECT_EQ(Opcodes(), (std::vector<std::int32_t>{45, 47, 48, 49, 35}));
    EXPECT_EQ(t.parameterCount(i), 3);
    EXPECT_EQ(Text(t.parameterName, i, 1), "Feedback");
    // A display is cut at its 8 bytes.
    EXPECT_EQ(Text(t.parameterDisplay, i, 0), "12345678");
    float normalized = 0.0f;
    t.plainToNormalized(i, 0, 0.5f, &normalized);
    EXPECT_EQ(normalized, -1.0f);
    t.setParameter(i, 2, 0.75f);
    t.setParameter(i, 3, 0.5f);
    t.setParameter(i, -1, 0.5f);
    EXPECT_EQ(QivFakePlugins::Vst2ParameterSets(), (std::vector<std::pair<std::int32_t, float>>{{2, 0.75f}}));
    EXPECT_EQ(Value(t, i, 2), 0.75f);
    EXPECT_EQ(Value(t, i, 3), 0.0f);

    EXPECT_EQ(t.programCount(i), 2);
    Vst2Calls().clear();
    t.setProgram(i, 1);
    EXPECT_EQ(t.currentProgram(i), 1);
    EXPECT_EQ(Text(t.programName, i, 0), "Room");
    EXPECT_EQ(Text(t.programName, i, -1), "");
    EXPECT_EQ(Opcodes(), (std::vector<std::int32_t>{2, 3, 29}));
    EXPECT_EQ(Vst2Calls()[0].value, 1);

    EXPECT_EQ(Range(t, i, 0), std::make_pair(0.0f, 1.0f));
    PluginParameterProperties properties{7, 0, 0, 0};
    t.parameterProperties(i, 0, &properties);
    EXPECT_EQ(properties, (PluginParameterProperties{7, 1, 1, 1}));

    EXPECT_TRUE(t.hasEditor(i));
    EXPECT_EQ(t.openEditor(i, 0x1234), 1);
    EXPECT_TRUE(vst->IsEditorOpen());
    EXPECT_EQ(Rect(t, i), (std::vector<std::int16_t>{10, 20, 310, 420}));
    t.closeEditor(i);
    EXPECT_FALSE(vst->IsEditorOpen());
    EXPECT_EQ(t.nativeHandle(i), i);
    EXPECT_EQ(t.reserved22, nullptr);
    EXPECT_EQ(t.reserved23, nullptr);
    EXPECT_EQ(t.configParameterCount, nullptr);
    EXPECT_EQ(t.copyText, nullptr);
}

TEST_F(PluginAccessTableTest, AVst2ProgramWithoutANameByIndexIsSwitchedToAndAskedForItsName)
{
    Vst2().numPrograms = 3;
    Vst2().programNames = {"A", "B", "C"};
    Vst2().indexedProgramNames = false;
    std::unique_ptr<VSTInstance> vst = MakeVst2();
    EXPECT_EQ(Text(kVst2AccessTable.programName, vst.get(), 2), "C");
    EXPECT_EQ(Opcodes(), (std::vector<std::int32_t>{29, 2, 5}));
    EXPECT_EQ(Vst2Calls()[1].value, 2);
}

TEST_F(PluginAccessTableTest, TextsWrittenPastTheirSizeAreCutAndStayInTheHostsRoom)
{
    // Every text the fake writes runs 300 bytes past its terminator.
    Vst2().overrun = 300;
    Vst2().effectName = std::string(40, 'e');
    Vst2().vendor = std::string(70, 'v');
    Vst2().parameterNames = {std::string(200, 'p')};
    Vst2().numPrograms = 1;
    Vst2().programNames = {std::string(30, 'r')};
    std::unique_ptr<VSTInstance> vst = MakeVst2();
    void* i = vst.get();
    EXPECT_EQ(Text(kVst2AccessTable.effectName, i), std::string(32, 'e'));
    EXPECT_EQ(Text(kVst2AccessTable.vendorString, i), std::string(64, 'v'));
    EXPECT_EQ(Text(kVst2AccessTable.parameterName, i, 0), std::string(kPluginTextBufferSize - 1, 'p'));
    EXPECT_EQ(Text(kVst2AccessTable.programName, i, 0), std::string(24, 'r'));
}

TEST_F(PluginAccessTableTest, Vst3SlotsReadTheInstanceAndItsPlugin)
{
    using QivFakeVst3::Parameter;
    QivFakeVst3::GetConfig().parameters = {
        Parameter{11, "Freq", "Hz", Qivx::Vst3::kRootUnitId, Qivx::Vst3::ParameterInfo::kCanAutomate, 0.44},
        Parameter{12, "Bypass", "", Qivx::Vst3::kRootUnitId,
                  Qivx::Vst3::ParameterInfo::kIsReadOnly | Qivx::Vst3::ParameterInfo::kIsBypass, 0.0},
    };
    const PluginAccessTable& t = kVst3AccessTable;
    EXPECT_EQ(GetPluginAccessTable(3), &t);
    std::unique_ptr<VST3Instance> vst3 =
        VST3Instance::Create(QivTest::FakeVst3ModulePath(), QivFakeVst3::kComponentClassIdText, GetVst3HostName);
    void* i = vst3.get();

    EXPECT_EQ(Text(t.effectName, i), vst3->GetPlugin().GetEffectName());
    EXPECT_EQ(Text(t.vendorString, i), vst3->GetPlugin().GetClassInfo().vendor);
    EXPECT_EQ(Text(t.productString, i), "Fake Gain");
    EXPECT_EQ(t.vendorVersion(i), 66051);
    EXPECT_EQ(t.category(i), 2);
    EXPECT_EQ(t.parameterCount(i), 2);
    EXPECT_EQ(Text(t.parameterName, i, 1), "Bypass");
    EXPECT_EQ(Text(t.parameterName, i, 2), "<nothing>");
    EXPECT_EQ(Text(t.parameterDisplay, i, 0), "440[Hz]");
    float normalized = 0.0f;
    t.plainToNormalized(i, 0, 250.0f, &normalized);
    EXPECT_FLOAT_EQ(normalized, 0.25f);
    t.setParameter(i, 0, 0.5f);
    t.setParameter(i, 2, 0.5f);
    EXPECT_EQ(QivFakeVst3::EventsStartingWith("controller.setParamNormalized").size(), 1u);
    EXPECT_EQ(Value(t, i, 0), 0.5f);
    EXPECT_EQ(Value(t, i, 2), 0.0f);

    EXPECT_EQ(t.programCount(i), 0);
    EXPECT_EQ(t.currentProgram(i), -1);
    EXPECT_EQ(Text(t.programName, i, -1), "Default");
    EXPECT_EQ(Text(t.programName, i, 0), "<nothing>");
    EXPECT_EQ(Range(t, i, 1), std::make_pair(0.0f, 1.0f));
    PluginParameterProperties properties{9, 9, 9, 9};
    t.parameterProperties(i, 1, &properties);
    EXPECT_EQ(properties, (PluginParameterProperties{0, 0, 1, 1}));
    properties = {9, 9, 9, 9};
    t.parameterProperties(i, 2, &properties);
    EXPECT_EQ(properties, (PluginParameterProperties{9, 9, 9, 9}));

    EXPECT_FALSE(t.hasEditor(i));
    EXPECT_EQ(t.openEditor(i, 0x42), 0);
    EXPECT_FALSE(vst3->IsEditorOpen());
    EXPECT_EQ(Rect(t, i), (std::vector<std::int16_t>{0, 0, 0, 0}));
    t.closeEditor(i);
    EXPECT_EQ(t.nativeHandle(i), i);
    EXPECT_EQ(t.reserved22, nullptr);
    EXPECT_EQ(t.copyText, nullptr);
}

TEST_F(PluginAccessTableTest, Vst3EditorSlotsKeepTheInstancesFlag)
{
    QivFakeVst3::GetConfig().view = QivFakeVst3::ViewKind::Created;
    std::unique_ptr<VST3Instance> vst3 =
        VST3Instance::Create(QivTest::FakeVst3ModulePath(), QivFakeVst3::kComponentClassIdText, GetVst3HostName);
    void* i = vst3.get();
    EXPECT_TRUE(kVst3AccessTable.hasEditor(i));
    EXPECT_EQ(Rect(kVst3AccessTable, i), (std::vector<std::int16_t>{0, 0, 300, 400}));
    EXPECT_EQ(kVst3AccessTable.openEditor(i, 0x42), 1);
    EXPECT_TRUE(vst3->IsEditorOpen());
    kVst3AccessTable.closeEditor(i);
    EXPECT_FALSE(vst3->IsEditorOpen());
}

TEST_F(PluginAccessTableTest, OwnFormatSlotsUseTheLibrarysTablesAndDescriptions)
{
    const PluginAccessTable& t = kOwnFormatAccessTable;
    EXPECT_EQ(GetPluginAccessTable(4), &t);
    void* i = MakeOwnFormat();

    EXPECT_EQ(Text(t.effectName, i), "Gain");
    EXPECT_EQ(Text(t.vendorString, i), "Maker");
    EXPECT_EQ(Text(t.productString, i), "<nothing>");
    EXPECT_EQ(t.vendorVersion(i), -1);
    EXPECT_EQ(t.category(i), 0);
    EXPECT_EQ(t.parameterCount(i), 3);
    EXPECT_EQ(Text(t.parameterName, i, 2), "Tone");
    EXPECT_EQ(Text(t.parameterDisplay, i, 1), "Mix");
    EXPECT_EQ(Text(t.parameterName, i, 3), "<nothing>");
    float normalized = 0.0f;
    t.plainToNormalized(i, 2, 99.0f, &normalized);
    EXPECT_EQ(normalized, 0.25f);
    QivFakePlugins::OwnFormatEvents().clear();
    t.setParameter(i, 1, 0.5f);
    t.setParameter(i, 3, 0.5f);
    EXPECT_EQ(QivFakePlugins::OwnFormatEvents(), std::vector<std::string>{"set 1 0.500000"});
    EXPECT_EQ(Value(t, i, 1), 0.5f);
    EXPECT_EQ(Value(t, i, 3), 0.0f);

    EXPECT_EQ(t.programCount(i), 0);
    t.setProgram(i, 1);
    EXPECT_EQ(t.currentProgram(i), -1);
    EXPECT_EQ(Text(t.programName, i, 0), "<nothing>");
    EXPECT_EQ(Range(t, i, 0), std::make_pair(0.0f, 1.0f));
    PluginParameterProperties properties{9, 9, 9, 9};
    t.parameterProperties(i, 0, &properties);
    EXPECT_EQ(properties, (PluginParameterProperties{9, 9, 9, 9}));
    EXPECT_FALSE(t.hasEditor(i));
    EXPECT_EQ(t.openEditor(i, 1), 0);
    t.closeEditor(i);
    EXPECT_EQ(Rect(t, i), (std::vector<std::int16_t>{5, 5, 5, 5}));
    EXPECT_EQ(t.nativeHandle(i), i);
    t.reserved22(i);
    t.reserved23(i);
    EXPECT_EQ(t.configParameterCount(i), 2);
    // The bytes of the interface record, up to their first zero.
    EXPECT_LT(Text(t.copyText, i, 0).size(), sizeof(void*));
    // No effect was made for any of this.
    EXPECT_EQ(QivFakePlugins::OwnFormatConfigs().size(), 0u);
}

TEST_F(PluginAccessTableTest, AnOwnFormatNameWithoutSlashIsBothNames)
{
    QivFakePlugins::OwnFormat().name = "Gain";
    void* i = MakeOwnFormat();
    EXPECT_EQ(Text(kOwnFormatAccessTable.effectName, i), "Gain");
    EXPECT_EQ(Text(kOwnFormatAccessTable.vendorString, i), "Gain");
}

TEST_F(PluginAccessTableTest, WithoutAnInstanceTheCountsAreZeroAndNoProgramIsCurrent)
{
    for (const PluginAccessTable* t : {&kVst2AccessTable, &kVst3AccessTable, &kOwnFormatAccessTable}) {
        EXPECT_EQ(t->parameterCount(nullptr), 0);
        EXPECT_EQ(Value(*t, nullptr, 0), 0.0f);
        EXPECT_EQ(t->programCount(nullptr), 0);
        EXPECT_EQ(t->currentProgram(nullptr), -1);
    }
    kVst2AccessTable.setProgram(nullptr, 1);
    EXPECT_FALSE(kVst2AccessTable.hasEditor(nullptr));
    // An instance without its effect is the same.
    VSTInstance empty;
    EXPECT_EQ(kVst2AccessTable.parameterCount(&empty), 0);
    EXPECT_EQ(kVst2AccessTable.currentProgram(&empty), -1);
    EXPECT_EQ(GetPluginAccessTable(1), nullptr);
}

TEST(VST3InstanceVersionTest, VersionsAndCategoriesOfTheClassInformation)
{
    const std::pair<const char*, std::int32_t> versions[] = {
        {"1.2.3", 66051}, {"3", 196608}, {"", 0}, {"1.x.3", 65539}, {"2.10.4.9", 133636}, {"v1.2", 512}};
    for (const auto& [text, number] : versions)
        EXPECT_EQ(VST3Instance::ParseVersion(text), number) << text;
    EXPECT_EQ(VST3Instance::GetCategory({"Fx", "Instrument"}), 6);
    EXPECT_EQ(VST3Instance::GetCategory({"Instrument"}), 4);
    EXPECT_EQ(VST3Instance::GetCategory({"Fx|Delay", "fx"}), 0);
}

} // namespace
