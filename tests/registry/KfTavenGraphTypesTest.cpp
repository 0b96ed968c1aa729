#include <gtest/gtest.h>

#include <string>

#include "EnumTableSupport.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEnumValueText.h"
#include "registry/KfTavenGraphTypeAttribute.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Graphics::QivColor;
using Qivx::Zel2::QivKestoForge::KfCore::TavenControlGraphType;

namespace {

const Qivx::TypeInfo& GraphTypes()
{
    return TypeInfoOf<TavenControlGraphType>();
}

const KfTavenGraphTypeAttribute* GraphOf(int value)
{
    return AttributeAs<KfTavenGraphTypeAttribute>(
        TableOf(GraphTypes()).GetValueAttribute(value, TypeInfoOf<KfTavenGraphTypeAttribute>()));
}

// What a graph attribute holds, minimum before maximum as one reads them.
struct ExpectedGraph {
    int value;
    const char* graphName;
    const char* group;
    QivColor colour;
    float minimum;
    float maximum;
    int decimals;
    float step;
    float defaultValue;
    int mask;
    bool check;
};

} // namespace

TEST(KfTavenGraphTypesTest, MembersEnumerateByValueWithTheirNames)
{
    const std::vector<int> values = TableOf(GraphTypes()).GetValues();
    ASSERT_EQ(values.size(), 57u);
    for (int value = 0; value <= 56; ++value)
        EXPECT_EQ(values[value], value);
    const std::vector<std::string> names = NamesOf(GraphTypes());
    EXPECT_EQ(names[0], "non");
    EXPECT_EQ(names[21], "BusSend0");
    EXPECT_EQ(names[28], "BusSend7");
    EXPECT_EQ(names[44], "TAVEN14");
    // Registered after its successor, still enumerated between 44 and 46.
    EXPECT_EQ(names[45], "TavenControlArbitrary");
    EXPECT_EQ(names[46], "TAVEN15");
    EXPECT_EQ(names[47], "DrySendL");
    EXPECT_EQ(names[49], "DrySendsL");
    EXPECT_EQ(names[54], "DrySendEx2");
    EXPECT_EQ(names[55], "InstrumentPluginParameter");
    EXPECT_EQ(names[56], "Pan3DSpread");
}

TEST(KfTavenGraphTypesTest, DisplayTextsAndHiddenMark)
{
    const struct {
        int value;
        const char* text;
    } texts[] = {
        {0, "non"},
        {1, "Volume"},
        {3, "Voice Priority"},
        {5, "Playback Rate"},
        {17, "Down Mix - Center"},
        {18, "Down Mix - LFE"},
        {21, "BusSend - BusSend1"},
        {28, "BusSend - BusSend8"},
        {29, "BusSend"},
        {46, "TAVEN Control15"},
        {45, "TavenControlArbitrary"},
        {55, "InstrumentPluginParameter"},
        {56, "Pan3DSpread"},
    };
    for (const auto& expected : texts)
        EXPECT_EQ(GetEnumValueText(GraphTypes(), expected.value), expected.text) << expected.value;
    for (int value = 0; value <= 56; ++value)
        EXPECT_EQ(IsHidden(GraphTypes(), value), value == 56) << value;
}

TEST(KfTavenGraphTypesTest, GraphAttributesCarryTheTableValues)
{
    const ExpectedGraph graphs[] = {
        {0, "", "", QivColor(0, 0, 0, 0), 0, 0, 0, 0, 0, 31, false},
        {1, "Volume", "", QivColor(255, 255, 0), 0, 2, 4, 0.01f, 1, 31, true},
        {2, "Pitch", "", QivColor(0, 0, 255), -3600, 3600, 0, 10, 0, 31, true},
        {3, "Voice Priority", "", QivColor(255, 0, 0), -255, 255, 0, 1, 0, 31, true},
        {4, "Predelay Time", "", QivColor(0, 255, 255), 0, 10000, 0, 10, 0, 1, true},
        {6, "Bandpass - Cutoff High", "BandPass Filter", QivColor(147, 112, 219), 0, 1, 2, 0.01f, 1, 31, true},
        {8, "Biquad - Cutoff", "Biquad Filter", QivColor(255, 69, 0), -1, 1, 2, 0.01f, 0, 31, true},
        {12, "Pan - Elevation Angle", "Pan", QivColor(25, 255, 236), -90, 90, 0, 1, 0, 31, true},
        {15, "Pan - Wideness", "Pan", QivColor(205, 92, 92), 0, 1, 1, 0.01f, 1, 31, true},
        {16, "Pan - Spread", "Pan", QivColor(205, 119, 20), 0, 1, 1, 0.01f, 0, 31, true},
        {18, "Down Mix - LFE", "Down Mix", QivColor(107, 142, 35), 0, 1, 2, 0.01f, 1, 31, true},
        {20, "EG - Release Time", "EG", QivColor(0, 0, 128), 0, 10000, 0, 10, 0, 31, true},
        {21, "BusSend1", "BusSend", QivColor(255, 105, 180), 0, 1, 2, 0.01f, 1, 15, true},
        {28, "BusSend8", "BusSend", QivColor(250, 128, 114), 0, 1, 2, 0.01f, 1, 15, true},
        {29, "BusSend", "BusSend", QivColor(255, 105, 180), 0, 1, 2, 0.01f, 1, 4, true},
        {46, "TAVEN Control15", "Other TAVEN Control", QivColor(205, 133, 63), 0, 1, 2, 0.01f, 1, 31, true},
        {55, "", "", QivColor(205, 133, 63), 0, 1, 3, 0, 0, 8, true},
    };
    for (const ExpectedGraph& expected : graphs) {
        SCOPED_TRACE(expected.value);
        const KfTavenGraphTypeAttribute* graph = GraphOf(expected.value);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->GraphName, expected.graphName);
        EXPECT_EQ(graph->GraphGroup, expected.group);
        EXPECT_EQ(graph->GraphColour, expected.colour);
        EXPECT_EQ(graph->PointMinimum, expected.minimum);
        EXPECT_EQ(graph->PointMaximum, expected.maximum);
        EXPECT_EQ(graph->PointDecimals, expected.decimals);
        EXPECT_EQ(graph->PointStep, expected.step);
        EXPECT_EQ(graph->PointDefault, expected.defaultValue);
        EXPECT_EQ(graph->UsageMask, expected.mask);
        EXPECT_EQ(graph->UsageCheck, expected.check);
    }
}

TEST(KfTavenGraphTypesTest, TavenControlColoursRepeatACycleOfFour)
{
    const QivColor cycle[] = {QivColor(188, 143, 143), QivColor(210, 105, 30), QivColor(218, 165, 32),
                              QivColor(205, 133, 63)};
    for (int control = 0; control <= 15; ++control) {
        const int value = control == 15 ? 46 : 30 + control;
        SCOPED_TRACE(value);
        const KfTavenGraphTypeAttribute* graph = GraphOf(value);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->GraphName, "TAVEN Control" + std::to_string(control));
        EXPECT_EQ(graph->GraphColour, cycle[control % 4]);
        EXPECT_EQ(GetEnumValueText(GraphTypes(), value), graph->GraphName);
    }
}

TEST(KfTavenGraphTypesTest, ANewGraphIsOfferedTheTypesGrantedTheFirstUsage)
{
    std::vector<int> offered;
    for (int value : TableOf(GraphTypes()).GetValues()) {
        const KfTavenGraphTypeAttribute* graph = GraphOf(value);
        if (graph && graph->IsUsableFor(1) && !IsHidden(GraphTypes(), value))
            offered.push_back(value);
    }
    std::vector<int> expected;
    for (int value = 1; value <= 46; ++value) {
        if (value != 29 && value != 45)
            expected.push_back(value);
    }
    EXPECT_EQ(offered, expected);
    // The empty type is never granted anything; plug-in parameters only their
    // own usage.
    EXPECT_FALSE(GraphOf(0)->IsUsableFor(0));
    EXPECT_TRUE(GraphOf(55)->IsUsableFor(8));
    EXPECT_TRUE(GraphOf(29)->IsUsableFor(4));
}

TEST(KfTavenGraphTypesTest, TypesWithoutGraphAttribute)
{
    for (int value : {45, 47, 48, 49, 50, 51, 52, 53, 54, 56})
        EXPECT_EQ(GraphOf(value), nullptr) << value;
    EXPECT_EQ(GraphOf(57), nullptr);
}

TEST(KfTavenGraphTypesTest, GraphTextsAreTranslatedInTheMemberListContext)
{
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "BandPass Filter"));
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "BusSend1"));
    EXPECT_TRUE(WasLookedUpIn(kMemberListContext, "Other TAVEN Control"));
    // Empty names and groups are not looked up.
    EXPECT_FALSE(WasLookedUp(""));
}
