#include "plugins/vst3/VST3Plugin.h"

#include <gtest/gtest.h>

#include "runtime/plugin/Vst3ProcessLists.h"
#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using namespace Qivx::Vst3;
using QivFakeVst3::GetConfig;
using QivTest::FakeVst3Test;
using QivTest::MakeFakeVst3Plugin;

constexpr std::int32_t kProgramChange = ParameterInfo::kIsProgramChange | ParameterInfo::kCanAutomate;

class VST3PluginParametersTest : public FakeVst3Test {
protected:
    // A unit with a list of `programs` programs selected by parameter 100 at
    // `value`.
    void GiveProgramUnit(int programs, double value)
    {
        GetConfig().unitInfo = true;
        GetConfig().units = {{0, kNoParentUnitId, "Root", 5}};
        GetConfig().programLists = {{5, "Factory", std::vector<std::string>(static_cast<std::size_t>(programs), "P")}};
        GetConfig().parameters = {{100, "Program", "", 0, kProgramChange, value}};
    }
};

TEST_F(VST3PluginParametersTest, ParametersAreReadOnceWithTheirFlags)
{
    GetConfig().parameters = {
        {1, "Frequency", "Hz", 0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, 0.44},
        {2, "Mode", "", 0, ParameterInfo::kIsReadOnly | ParameterInfo::kIsList, 0.0},
    };
    auto plugin = MakeFakeVst3Plugin();
    ASSERT_EQ((*plugin)->GetNumParameters(), 2);
    const ParameterRecord& frequency = (*plugin)->GetParameterInfoByIndex(0);
    EXPECT_EQ(frequency.title, "Frequency");
    EXPECT_EQ(frequency.shortTitle, "Freq");
    EXPECT_EQ(frequency.units, "Hz");
    EXPECT_TRUE(frequency.canAutomate && frequency.bypass);
    EXPECT_FALSE(frequency.readOnly || frequency.list || frequency.programChange);
    EXPECT_TRUE((*plugin)->GetParameterInfoByIndex(1).readOnly);
    EXPECT_THROW((*plugin)->GetParameterInfoByIndex(2), std::out_of_range);

    EXPECT_DOUBLE_EQ((*plugin)->GetParameterValueByIndex(0), 0.44);
    EXPECT_EQ((*plugin)->GetParameterValueString(1, 0.44), "440");
    // The plug-in refuses a value text for a parameter without units.
    EXPECT_EQ((*plugin)->GetParameterValueString(2, 0.5), "");
    EXPECT_DOUBLE_EQ((*plugin)->PlainToNormalizedByIndex(0, 250.0), 0.25);
}

TEST_F(VST3PluginParametersTest, UnitsWithoutARootGetOne)
{
    GetConfig().unitInfo = true;
    GetConfig().units = {{1, 0, "Osc", kNoProgramListId}, {2, 0, "Filter", kNoProgramListId}};
    auto plugin = MakeFakeVst3Plugin();
    ASSERT_EQ((*plugin)->GetNumUnits(), 3);
    const UnitRecord& root = (*plugin)->GetUnitInfoByIndex(2);
    EXPECT_EQ(root.name, "Root");
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.parentId, -1);
    EXPECT_EQ(root.programListId, -1);
    EXPECT_EQ((*plugin)->GetUnitInfoByIndex(0).name, "Osc");
}

TEST_F(VST3PluginParametersTest, NoUnitsMeansNoUnitRecords)
{
    GetConfig().unitInfo = true;
    QivTest::Vst3TraceCapture trace;
    auto plugin = MakeFakeVst3Plugin();
    EXPECT_EQ((*plugin)->GetNumUnits(), 0);
    EXPECT_TRUE(trace.Has("Warning: This plugin has no unit info."));
    EXPECT_EQ((*plugin)->GetProgramIndex(0), -1);
}

TEST_F(VST3PluginParametersTest, AProgramListThatIsNotThereLeavesTheUnitWithout)
{
    GiveProgramUnit(3, 0.0);
    GetConfig().units[0].programListId = 9;
    auto plugin = MakeFakeVst3Plugin();
    const UnitRecord& unit = (*plugin)->GetUnitInfoByIndex(0);
    EXPECT_EQ(unit.programListId, -1);
    EXPECT_TRUE(unit.programs.empty());
    // The parameter is still looked up, and nothing is selected.
    EXPECT_EQ(unit.programChangeParameterId, 100);
    EXPECT_EQ((*plugin)->GetProgramIndex(0), -1);
}

TEST_F(VST3PluginParametersTest, ProgramIndexReadsByCountLessOneAndSelectsByCount)
{
    struct Case {
        int programs;
        double value;
        int index;
    } reads[] = {{8, 0.5, 4}, {8, 0.0, 0}, {8, 1.0, 7}, {4, 0.75, 2}};
    for (const Case& c : reads) {
        QivFakeVst3::Reset();
        GiveProgramUnit(c.programs, c.value);
        auto plugin = MakeFakeVst3Plugin();
        const UnitRecord& unit = (*plugin)->GetUnitInfoByIndex(0);
        ASSERT_EQ(unit.programs.size(), static_cast<std::size_t>(c.programs));
        EXPECT_EQ(unit.programListName, "Factory");
        EXPECT_EQ(unit.programs[0].attributes[0], "Fake");
        EXPECT_EQ(unit.programs[0].attributes[1], "");
        EXPECT_EQ((*plugin)->GetProgramIndex(0), c.index) << c.programs << " at " << c.value;
    }

    struct Select {
        int programs;
        std::uint32_t index;
        double sent;
        const char* event;
    } selects[] = {{4, 3, 0.75, "controller.setParamNormalized 100 0.75"},
                   {8, 4, 0.5, "controller.setParamNormalized 100 0.5"}};
    for (const Select& c : selects) {
        QivFakeVst3::Reset();
        GiveProgramUnit(c.programs, 0.0);
        auto plugin = MakeFakeVst3Plugin();
        QivFakeVst3::Events().clear();
        (*plugin)->SetProgramIndex(c.index, 0);
        EXPECT_EQ(QivFakeVst3::Events(), std::vector<std::string>{c.event});
        // The audio side gets it with the next block.
        IParamValueQueue* queue = (*plugin)->GetInputParameterChanges()->getParameterData(0);
        ASSERT_NE(queue, nullptr);
        std::int32_t offset = -1;
        double value = 0;
        queue->getPoint(0, offset, value);
        EXPECT_EQ(value, c.sent);
        // An unknown unit selects nothing.
        (*plugin)->SetProgramIndex(1, 42);
        EXPECT_EQ(QivFakeVst3::Events().size(), 1u);
    }
}

TEST_F(VST3PluginParametersTest, TextsWrittenPastTheirSizeStayInTheHostsRoom)
{
    // Every text the fake writes runs 100 units past its buffer; the
    // sanitizers catch a host that gave it no room.
    GetConfig().overrunUnits = 100;
    GiveProgramUnit(2, 0.0);
    GetConfig().parameters.push_back({1, std::string(200, 'x'), "Hz", 0, ParameterInfo::kCanAutomate, 0.5});
    QivTest::Vst3TraceCapture trace;
    auto plugin = MakeFakeVst3Plugin();
    EXPECT_EQ((*plugin)->GetParameterInfoByIndex(1).title, std::string(127, 'x'));
    EXPECT_EQ((*plugin)->GetParameterValueString(1, 0.5), "500");
    EXPECT_EQ((*plugin)->GetUnitInfoByIndex(0).programs[1].name, "P");
    // The dumps read the same texts.
    for (const char* heading : {"--- Output Parameter Info ---", "--- Output Unit Info ---",
                                "--- Output Program List Info ---", "--- Output Bus Info ---", "[Event Output]",
                                "No such buses for this component."})
        EXPECT_TRUE(trace.Has(heading)) << heading;
}

} // namespace
