#include "registry/metadata/MetaKfOoMixerTaven.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfTavenGraphTypeAttribute;

namespace {

const QivTest::KfClassKeysRows kMixerTavenKeys{
    {&TypeInfoOf<KfOoMixerTaven>, {}},
    // The graph type is written at any value, the plug-in graph's two fields
    // and its TAVEN graph's destination too.
    {&TypeInfoOf<KfOoMixerTavenGraph>, {"MixerTavenGraphType"}},
    {&TypeInfoOf<KfOoPluginAutomationGraph>, {"PluginGraphType", "ParameterIndex", "ControlDestinationType"}},
};

const KfTavenGraphTypeAttribute* GraphAttribute(int value)
{
    return static_cast<const KfTavenGraphTypeAttribute*>(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<MixerTavenGraphType>())
            .GetValueAttribute(value, TypeInfoOf<KfTavenGraphTypeAttribute>()));
}

class MetaKfOoMixerTavenTest : public KfMetaTest {};

TEST_F(MetaKfOoMixerTavenTest, MixerTavenAndGraphsMatchTheirRows)
{
    ExpectOwnKeys(TypeInfoOf<KfOoMixerTaven>(),
                  {{"TavenControl", TypeInfoOf<KfOoTavenControl*>(), kSaved},
                   {"DefaultControlValue", Qivx::TypeInfoOfDouble(), kSavedOmit, "0.000 .. 1.000"}});
    // The graph type's editor refuses edits.
    ExpectOwnKeys(TypeInfoOf<KfOoMixerTavenGraph>(),
                  {{"Bus", TypeInfoOf<KfOoDspBus*>(), kSavedOmit},
                   {"MixerTavenGraphType", TypeInfoOf<MixerTavenGraphType>(), kSaved, "- read-only"},
                   {"BusLink", TypeInfoOf<KfOoDspBusLink*>(), kSavedOmit},
                   {"DstBus", TypeInfoOf<KfOoDspBus*>(), kGetterOnly},
                   {"Effect", TypeInfoOf<KfOoDspFxBase*>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoPluginAutomationGraph>(),
                  {{"PluginGraphType", TypeInfoOf<PluginGraphType>(), kSaved},
                   {"ParameterIndex", Qivx::TypeInfoOfUInt(), kSaved}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<PluginGraphType>()),
              (std::vector<std::string>{"0 MIDICC \"MIDI CC\"", "1 PluginParameter \"Plugin Parameter\""}));
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoPluginAutomationGraph>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoTavenGraph", "KfOoBase"}));
    bool found = false;
    Qivx::GetClassTypeInfo(TypeInfoOf<KfOoPluginAutomationGraph>()).FindField("ControlDestinationType", found);
    EXPECT_TRUE(found);
}

// The graph types of the destinations with values carry the range, rounding,
// step, preset and colour of their points; "None" and effect parameters none.
TEST_F(MetaKfOoMixerTavenTest, GraphTypesLimitTheirPoints)
{
    EXPECT_EQ(DescribeEnum(TypeInfoOf<MixerTavenGraphType>()).size(), 7u);
    EXPECT_EQ(GraphAttribute(0), nullptr);
    EXPECT_EQ(GraphAttribute(6), nullptr);
    const struct {
        int value;
        float minimum, maximum, step, initial;
        int decimals;
        int red, green, blue;
    } types[] = {
        {1, 0.0f, 2.0f, 0.01f, 1.0f, 4, 255, 255, 0},     {2, -180.0f, 180.0f, 1.0f, 0.0f, 0, 0, 255, 127},
        {3, 0.0f, 1.0f, 0.01f, 1.0f, 4, 255, 105, 180},   {4, 0.0f, 1.0f, 0.01f, 1.0f, 4, 205, 92, 92},
        {5, 0.0f, 1.0f, 0.01f, 0.0f, 4, 205, 119, 20},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.value);
        const KfTavenGraphTypeAttribute* graph = GraphAttribute(t.value);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->PointMinimum, t.minimum);
        EXPECT_EQ(graph->PointMaximum, t.maximum);
        EXPECT_EQ(graph->PointStep, t.step);
        EXPECT_EQ(graph->PointDefault, t.initial);
        EXPECT_EQ(graph->PointDecimals, t.decimals);
        EXPECT_EQ(graph->GraphColour, Qivx::Graphics::QivColor(255, t.red, t.green, t.blue));
        EXPECT_TRUE(graph->IsUsableFor(31));
    }
    EXPECT_EQ(GraphAttribute(2)->GraphName, "Pan Angle");
}

TEST_F(MetaKfOoMixerTavenTest, GraphWritesItsTypeAndReferencesButNeverTheBusItSendsTo)
{
    OwnedTree mixer(AddNode<KfOoDspSetting>(nullptr, "Mixer"));
    auto* bus = AddNode<KfOoDspBus>(mixer.get(), "MasterOut");
    auto* send = AddNode<KfOoDspBusLink>(bus, "Send");
    auto* reverb = AddNode<KfOoDspBus>(mixer.get(), "Reverb");
    send->SetBusSend(reverb);
    auto* taven = AddNode<KfOoMixerTaven>(mixer.get(), "Taven");
    auto* graph = AddNode<KfOoMixerTavenGraph>(taven, "Graph");
    EXPECT_EQ(WrittenElement(graph), R"(<Selka SelkaName="Graph" MixerTavenGraphType="Volume" )"
                                     R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoMixerTavenGraph"/)");

    const Qivx::ClassTypeInfo& graphs = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoMixerTavenGraph>());
    graphs.GetField("BusLink").SetValue<KfOoDspBusLink*>(graph, send);
    EXPECT_EQ(graphs.GetField("DstBus").GetValue<KfOoDspBus*>(graph), reverb);
    const std::string element = WrittenElement(graph);
    EXPECT_TRUE(WritesAttribute(element, "BusLink")) << element;
    EXPECT_FALSE(WritesAttribute(element, "DstBus")) << element;

    taven->SetDefaultControlValue(0.5);
    EXPECT_TRUE(WritesAttribute(WrittenElement(taven), "DefaultControlValue"));
}

}  // namespace
