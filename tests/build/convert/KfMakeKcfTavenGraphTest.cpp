#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "build/convert/KfMakeKcfTavenGraph.h"
#include "build/tom/KfTomObjects.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoTaven.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using KfMakeBinary::ConfigItem::KfMakeTomGraph;
using KfMakeBinary::KcfItem::KfMakeKcfItemBase;
using KfMakeBinary::KcfItem::KfMakeKcfTomMixerTavenGraph;
using QivTest::AddNode;
using XY = std::pair<float, float>;

std::vector<XY> PointsOf(const KfTomPoints::List& points)
{
    std::vector<XY> xy;
    for (const KfTomPoints* point : points) {
        xy.emplace_back(point->GetX(), point->GetY());
    }
    return xy;
}

void ExpectPoints(const KfTomPoints::List& points, const std::vector<XY>& expected)
{
    const std::vector<XY> actual = PointsOf(points);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-5f) << "point " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5f) << "point " << i;
    }
}

class KfMakeKcfTavenGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QivBuildTest::InitializeMetaOnce();
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    }

    KfMakeKcfTavenGraph() : tree(AddNode<KfOoBase>(nullptr, "Project"))
    {
        item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
        item.SetProperties(std::make_shared<KfMakeKcfItemBase::ConvertPropertys>());
        item.SetMessageCallback([this](const std::string& text) { messages.push_back(text); });
        item.SetWarningCallback([this](const std::string& text) { warnings.push_back(text); });
        taven = AddNode<KfOoTaven>(tree.get(), "Curve");
    }

    KfOoTavenGraph* AddGraph(TavenControlGraphType type, const std::vector<std::pair<XY, CurveType>>& points)
    {
        auto* graph = AddNode<KfOoTavenGraph>(taven, "Graph");
        graph->SetControlDestinationType(type);
        AddPoints(graph, points);
        return graph;
    }

    static void AddPoints(Qivx::Selka::Selka2Object* graph, const std::vector<std::pair<XY, CurveType>>& points)
    {
        for (const auto& [xy, curve] : points) {
            auto* point = AddNode<KfOoTavenPoint>(graph, "Point");
            point->SetControlValue(xy.first);
            point->SetDestinationValue(xy.second);
            point->SetCurveType(curve);
        }
    }

    KfTomGraph* Make(const KfOoTavenGraph& graph, double start = 0.0, double end = 0.0, bool report = true)
    {
        return KfMakeTomGraph(item).MakeTomGraphInRange(graph, start, end, carry, item.GetConfig(), true, false,
                                                        report);
    }

    void SetBusNames(const std::vector<const char*>& names)
    {
        std::vector<KfTomStringValue*> entries{nullptr};
        for (const char* name : names) {
            auto* entry = item.NewBuildObject<KfTomStringValue>();
            entry->SetStringValue(name);
            entries.push_back(entry);
        }
        item.GetConfig()->SetBusNames(std::move(entries));
    }

    KfMakeKcfItemBase item;
    QivTest::OwnedTree tree;
    KfOoTaven* taven = nullptr;
    KfTomPoints::List carry;
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
};

TEST_F(KfMakeKcfTavenGraph, RangesCutLinearSegmentsAndCarryTheLastPointToTheNextRange)
{
    const KfOoTavenGraph* graph = AddGraph(TavenControlGraphType::Volume, {{{0.0f, 0.0f}, CurveType::Linear},
                                                                           {{0.5f, 1.0f}, CurveType::Linear},
                                                                           {{1.0f, 0.0f}, CurveType::Linear}});
    KfTomGraph* first = Make(*graph, 0.2, 0.7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), 1);
    ExpectPoints(first->GetPoints(), {{0.3f, 1.0f}, {0.5f, 0.6f}});
    ExpectPoints(carry, {{0.5f, 0.6f}});

    KfTomGraph* second = Make(*graph, 0.7, 1.2);
    ASSERT_NE(second, nullptr);
    ExpectPoints(second->GetPoints(), {{0.0f, 0.6f}, {0.3f, 0.0f}});
    ExpectPoints(carry, {{0.3f, 0.0f}});
    EXPECT_TRUE(carry.front()->GetGuid() == graph->GetOoUniqId());

    // Without a range every point is kept, shifted by the start, and the
    // carried point stays where it is.
    KfTomGraph* whole = Make(*graph, 0.25, 0.0);
    ExpectPoints(whole->GetPoints(), {{-0.25f, 0.0f}, {0.25f, 1.0f}, {0.75f, 0.0f}});
    EXPECT_EQ(carry.size(), 1u);
}

TEST_F(KfMakeKcfTavenGraph, CuttingThroughACurvedSegmentYieldsNoGraph)
{
    const KfOoTavenGraph* graph =
        AddGraph(TavenControlGraphType::Pitch, {{{0.0f, 0.0f}, CurveType::Linear},
                                                {{0.5f, 1.0f}, CurveType::SCurve},
                                                {{1.0f, 0.0f}, CurveType::RapidStartSlowEnd}});
    EXPECT_EQ(Make(*graph, 0.2, 0.7), nullptr);
    EXPECT_TRUE(messages.empty() && warnings.empty());
    // Curve types the runtime does not draw become linear.
    auto* flat = AddGraph(TavenControlGraphType::Pitch, {{{0.0f, 0.0f}, CurveType::FlatAtHalf}});
    EXPECT_EQ(Make(*flat)->GetPoints()[0]->GetCurveType(), 0);
    EXPECT_EQ(Make(*graph)->GetPoints()[1]->GetCurveType(), 3);
}

TEST_F(KfMakeKcfTavenGraph, BusSendDestinationsResolveThroughTheTavensBusMap)
{
    auto* map = AddNode<KfOoBusMapCustom>(taven, "BusMap");
    map->SetDspBusName2("Reverb");
    const KfOoTavenGraph* graph = AddGraph(TavenControlGraphType::BusSend2, {{{0.0f, 1.0f}, CurveType::Linear}});

    SetBusNames({"Master", "Reverb"});
    KfTomGraph* resolved = Make(*graph);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->GetType(), 54);
    EXPECT_EQ(resolved->GetTypeValue(), 2);

    SetBusNames({"Master"});
    EXPECT_EQ(Make(*graph), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERR#The Bus name (\"Reverb\") specified in the send destination of the \"BusSend - "
                           "BusSend3 Graph of Automation \"Curve\" does not exist. Please add the bus to the Mixer or "
                           "change the send busname. Path: \"/Project/Curve\"");
    // Unreported: still no graph, but no message either.
    EXPECT_EQ(Make(*graph, 0.0, 0.0, false), nullptr);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(KfMakeKcfTavenGraph, CueSheetGraphsResolveToStringValuesUnlessTheyReferToAGlobalTaven)
{
    auto* map = AddNode<KfOoBusMapCustom>(taven, "BusMap");
    map->SetDspBusName0("Reverb");
    SetBusNames({"Master", "Reverb"});
    auto* control = item.NewBuildObject<KfTomTavenControl>();
    control->SetControlId(2);
    control->SetName("Speed");
    item.GetConfig()->SetTavenControlsByName({control});
    const KfOoTavenGraph* send = AddGraph(TavenControlGraphType::BusSend0, {{{0.0f, 1.0f}, CurveType::Linear}});
    const KfOoTavenGraph* byControl = AddGraph(TavenControlGraphType::TAVEN2, {{{0.0f, 1.0f}, CurveType::Linear}});

    KfMakeKcfItemBase cueItem(item);
    cueItem.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
    auto* existing = cueItem.NewBuildObject<KfTomStringValue>();
    existing->SetStringValue("Speed");
    cueItem.GetCueSheet()->SetStringValues({existing});
    KfMakeTomGraph maker(cueItem);

    KfTomGraph* sendGraph = maker.MakeTomGraphInRange(*send, 0.0, 0.0, carry, item.GetConfig(), false, false, true);
    EXPECT_EQ(sendGraph->GetType(), 54);
    EXPECT_EQ(sendGraph->GetTypeValue(), 1);
    KfTomGraph* controlGraph =
        maker.MakeTomGraphInRange(*byControl, 0.0, 0.0, carry, item.GetConfig(), false, false, true);
    EXPECT_EQ(controlGraph->GetType(), 55);
    EXPECT_EQ(controlGraph->GetTypeValue(), 0);
    ASSERT_EQ(cueItem.GetCueSheet()->GetStringValues().size(), 2u);
    EXPECT_EQ(cueItem.GetCueSheet()->GetStringValues()[1]->GetStringValue(), "Reverb");

    // A graph of a global TAVEN keeps its fixed destination in a cue sheet.
    EXPECT_EQ(maker.MakeTomGraphInRange(*send, 0.0, 0.0, carry, item.GetConfig(), false, true, true)->GetType(), 7);
}

TEST_F(KfMakeKcfTavenGraph, ControlDestinationsResolveByControlId)
{
    KfTomTavenControl::List controls;
    for (std::uint16_t id : {7, 3}) {
        auto* control = item.NewBuildObject<KfTomTavenControl>();
        control->SetControlId(id);
        controls.push_back(control);
    }
    item.GetConfig()->SetTavenControlsByName(controls);

    KfTomGraph* found = Make(*AddGraph(TavenControlGraphType::TAVEN3, {{{0.0f, 1.0f}, CurveType::Linear}}));
    EXPECT_EQ(found->GetType(), 55);
    EXPECT_EQ(found->GetTypeValue(), 1);
    KfTomGraph* missing = Make(*AddGraph(TavenControlGraphType::TAVEN15, {{{0.0f, 1.0f}, CurveType::Linear}}));
    EXPECT_EQ(missing->GetType(), 55);
    EXPECT_EQ(missing->GetTypeValue(), -1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(KfMakeKcfTavenGraph, DestinationTypesMapToTheRuntimesGraphTypes)
{
    using KfMakeBinary::ConfigItem::ConvertControlDestinationType;
    const std::pair<TavenControlGraphType, int> cases[] = {
        {TavenControlGraphType::Priority, 36},        {TavenControlGraphType::PanElevationAngle, 56},
        {TavenControlGraphType::BusSendArbitrary, 54}, {TavenControlGraphType::TAVEN14, 34},
        {TavenControlGraphType::DrySendEx2, 51},      {TavenControlGraphType::Pan3DSpread, 0},
        {TavenControlGraphType::InstrumentPluginParameter, 0}, {TavenControlGraphType::non, 0},
    };
    for (const auto& [type, expected] : cases) {
        EXPECT_EQ(ConvertControlDestinationType(static_cast<int>(type)), expected) << static_cast<int>(type);
    }
    EXPECT_EQ(ConvertControlDestinationType(57), 0);
    EXPECT_EQ(ConvertControlDestinationType(-1), 0);
}

TEST_F(KfMakeKcfTavenGraph, PluginAutomationBecomesAnInstrumentParameterWithoutRoot)
{
    auto* graph = AddNode<KfOoPluginAutomationGraph>(taven, "Automation");
    graph->SetPluginGraphType(PluginGraphType::PluginParameter);
    graph->SetParameterIndex(12);
    AddPoints(graph, {{{0.0f, 0.5f}, CurveType::Linear}});

    KfMakeKcfItemBase cueSheetItem;
    cueSheetItem.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
    auto* parameter = dynamic_cast<KfTomInstrumentPluginParameter*>(
        KfMakeTomGraph(cueSheetItem).MakeTomGraph(*graph, nullptr, false, false));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetKind(), 1);
    EXPECT_EQ(parameter->GetParameterType(), 1);
    EXPECT_EQ(parameter->GetParameterIndex(), 12);
    EXPECT_EQ(parameter->GetType(), 0);
    EXPECT_EQ(parameter->GetPoints().size(), 1u);
}

TEST_F(KfMakeKcfTavenGraph, GraphWithoutPointsWarnsOnlyWhenReporting)
{
    const KfOoTavenGraph* graph = AddGraph(TavenControlGraphType::Volume, {});
    EXPECT_EQ(Make(*graph, 0.0, 0.0, false), nullptr);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Make(*graph), nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "WARN#There is no graph in TAVEN. This TAVEN is not exported.(/Project/Curve/Graph)"});
}

class KfMakeKcfMixerGraph : public KfMakeKcfTavenGraph {
protected:
    KfMakeKcfMixerGraph()
    {
        auto* setting = AddNode<KfOoDspSetting>(tree.get(), "Mixer");
        for (const char* name : {"Master", "Music", "Voice", "Reverb"}) {
            buses.push_back(AddNode<KfOoDspBus>(setting, name));
        }
        mixerTaven = AddNode<KfOoMixerTaven>(setting, "MixerCurve");
        mixerTaven->SetDisplayName("Mixer Curve");
    }

    KfOoMixerTavenGraph* AddMixerGraph(MixerTavenGraphType type, KfOoDspBus* bus)
    {
        auto* graph = AddNode<KfOoMixerTavenGraph>(mixerTaven, "Graph");
        graph->SetMixerTavenGraphType(type);
        graph->SetBus(bus);
        AddPoints(graph, {{{0.25f, 0.5f}, CurveType::SCurve}});
        return graph;
    }

    KfTomMixerTavenGraph* Make(const KfOoMixerTavenGraph& graph)
    {
        return KfMakeKcfTomMixerTavenGraph(item).MakeTomMixerTavenGraph(graph);
    }

    std::vector<KfOoDspBus*> buses;
    KfOoMixerTaven* mixerTaven = nullptr;
};

TEST_F(KfMakeKcfMixerGraph, SendLevelGraphsNameTheirBusAndTheSendDestination)
{
    auto* link = AddNode<KfOoDspBusLink>(buses[1], "Send");
    link->SetBusSend(buses[3]);
    KfOoMixerTavenGraph* send = AddMixerGraph(MixerTavenGraphType::SendLevel, buses[1]);
    send->SetBusLink(link);

    KfTomMixerTavenGraph* made = Make(*send);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), 2);
    EXPECT_EQ(made->GetBusNo(), 1);
    EXPECT_EQ(made->GetBusSendNo(), 3);
    ExpectPoints(made->GetPoints(), {{0.25f, 0.5f}});
    EXPECT_EQ(made->GetPoints()[0]->GetCurveType(), 3);

    KfTomMixerTavenGraph* volume = Make(*AddMixerGraph(MixerTavenGraphType::PanSpread, buses[2]));
    EXPECT_EQ(volume->GetType(), 4);
    EXPECT_EQ(volume->GetBusNo(), 2);
    EXPECT_EQ(volume->GetBusSendNo(), kNoIndex16);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(item.GetProperties()->Succeeded, 1);
}

TEST_F(KfMakeKcfMixerGraph, InvalidTypeIsReportedAndWrittenAsVolume)
{
    KfTomMixerTavenGraph* made = Make(*AddMixerGraph(MixerTavenGraphType::EffectParameter, buses[0]));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"A graph type of Mixer (Mixer Curve) TAVEN is invalid."});
    EXPECT_EQ(item.GetProperties()->Succeeded, 1);
}

TEST_F(KfMakeKcfMixerGraph, GraphWithoutBusOrSendDestinationFailsTheBuildAndIsLeftOut)
{
    EXPECT_EQ(Make(*AddMixerGraph(MixerTavenGraphType::Volume, nullptr)), nullptr);
    KfOoMixerTavenGraph* send = AddMixerGraph(MixerTavenGraphType::SendLevel, buses[0]);
    EXPECT_EQ(Make(*send), nullptr);
    auto* link = AddNode<KfOoDspBusLink>(buses[0], "Send");
    send->SetBusLink(link);  // a send that goes nowhere
    EXPECT_EQ(Make(*send), nullptr);

    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].rfind("ERR#", 0), 0u);
    EXPECT_NE(messages[0].find("/Project/Mixer/Mixer Curve/Graph"), std::string::npos) << messages[0];
    EXPECT_EQ(item.GetProperties()->Succeeded, 0);
}

} // namespace
