#include "plugins/vst3/VST3Instance.h"

#include <gtest/gtest.h>

#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using namespace Qivx::Vst3;
using QivFakeVst3::GetConfig;
using QivTest::FakeVst3ModulePath;
using QivTest::FakeVst3Test;

class VST3InstanceTest : public FakeVst3Test {
protected:
    std::unique_ptr<VST3Instance> Create(const std::string& classId = QivFakeVst3::kComponentClassIdText)
    {
        return VST3Instance::Create(FakeVst3ModulePath(), classId, GetVst3HostName);
    }
    static std::string Failure(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no throw";
    }
    int UseCount() const
    {
        auto found = VST3ModuleUseCounts().find(FakeVst3ModulePath());
        return found == VST3ModuleUseCounts().end() ? 0 : found->second;
    }
};

TEST(VST3ClassIdTest, TextsConvertInComOrderOrStraightAndBack)
{
    const std::string text = "0123456789ABCDEF0123456789ABCDEF";
    const ConvertedClassId com = ConvertClassIdText(text, true);
    ASSERT_TRUE(com.valid);
    EXPECT_EQ(com.id, (VST3ClassId{0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89,
                                   0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(ClassIdToText(com.id, true), text);

    const ConvertedClassId straight = ConvertClassIdText("0123456789abcdef0123456789abcdef", false);
    EXPECT_EQ(straight.id, (VST3ClassId{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89,
                                        0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(ClassIdToText(straight.id, false), text);

    EXPECT_FALSE(ConvertClassIdText(text.substr(1), true).valid);
    EXPECT_FALSE(ConvertClassIdText(text + "0", true).valid);
    // Each group ends at its first character that is no digit.
    const ConvertedClassId stopped = ConvertClassIdText("12x45678G000ZZZZ0123456789ABCDEF", true);
    ASSERT_TRUE(stopped.valid);
    EXPECT_EQ(stopped.id[0], 0x12);
    EXPECT_EQ(stopped.id[1], 0x00);
    EXPECT_EQ(stopped.id[4], 0x00);
    EXPECT_EQ(stopped.id[6], 0x00);
}

TEST(VST3ClassIdTest, SpeakerArrangementsByChannelCount)
{
    const std::pair<std::int32_t, SpeakerArrangement> cases[] = {
        {1, 0x80000}, {2, 0x3},     {3, 0x7},  {4, 0x107}, {5, 0x37}, {6, 0x3F}, {7, 0x13F},
        {8, 0xFF},    {12, 0x2D63F}, {16, 0x3FFC000F00000},
        {0, 0},       {9, 0},       {10, 0},   {11, 0},    {13, 0},   {14, 0},   {15, 0},  {-1, 0},
    };
    for (const auto& [channels, arrangement] : cases)
        EXPECT_EQ(SpeakerArrangementForChannels(channels), arrangement) << channels;
}

TEST_F(VST3InstanceTest, AClassIdTextOfAnotherLengthIsRefusedAfterOpeningTheModule)
{
    const int before = UseCount();
    const int entries = QivFakeVst3::EntryCalls();
    EXPECT_EQ(Failure([&] { Create("0123456789ABCDEF0123456789ABCDE"); }), "Failed to convert ClassID");
    EXPECT_EQ(QivFakeVst3::EntryCalls(), entries + 1);
    EXPECT_EQ(UseCount(), before);
}

TEST_F(VST3InstanceTest, ANonHexadecimalClassIdFindsNoClass)
{
    EXPECT_EQ(Failure([&] { Create("0123456789ABCDEFXXXXXXXXXXXXXXXX"); }), "No specified id in this factory.");
    EXPECT_EQ(UseCount(), 0);
}

TEST_F(VST3InstanceTest, CreationFailuresPassThroughAndKeepNothing)
{
    EXPECT_EQ(Failure([&] { VST3Instance::Create("/nonexistent/None.so", "", GetVst3HostName); })
                  .rfind("cannot load library: ", 0),
              0u);
    GetConfig().setIoMode = kResultFalse;
    EXPECT_EQ(Failure([&] { Create(); }), "Failed 1");
}

TEST_F(VST3InstanceTest, TheSideChainFollowsTheMainInputUnlessTheInputsAreKept)
{
    GetConfig().audioInputs = {{2, kMain, true}, {2, kAux, true}};
    auto instance = Create();
    QivFakeVst3::Events().clear();
    EXPECT_TRUE(instance->SetChannelLayout(false, 6, 8));
    EXPECT_EQ(QivFakeVst3::EventsStartingWith("component.setBusArrangements"),
              std::vector<std::string>{"component.setBusArrangements in 0x3f 0x3f out 0xff"});
    QivFakeVst3::Events().clear();
    EXPECT_TRUE(instance->SetChannelLayout(true, 6, 1));
    EXPECT_EQ(QivFakeVst3::EventsStartingWith("component.setBusArrangements"),
              std::vector<std::string>{"component.setBusArrangements in 0x3 0x3 out 0x80000"});
}

TEST_F(VST3InstanceTest, ProgramsOfAllUnitsAreOneListInUnitOrder)
{
    GetConfig().unitInfo = true;
    GetConfig().units = {{0, kNoParentUnitId, "Root", 1}, {1, 0, "Drums", 2}};
    GetConfig().programLists = {{1, "A", {"a1", "a2", "a3"}}, {2, "B", {"b1", "b2"}}};
    auto instance = Create();
    std::vector<std::string> names;
    for (const ProgramRecord& program : instance->GetPrograms())
        names.push_back(program.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2"}));
    EXPECT_FALSE(instance->IsEditorOpen());
    EXPECT_EQ(instance->GetPlugin().GetClassInfo().vendor, "Fake Vendor");
}

} // namespace
