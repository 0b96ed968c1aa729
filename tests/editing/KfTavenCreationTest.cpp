#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/KfObjectCreation.h"
#include "editing/KfTavenCreation.h"
#include "editing/KfTavenQueries.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfQuestionPrompt.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ObjectEventRecorder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

class TavenCreationTest : public ::testing::Test {
protected:
    void SetUp() override { Core().RegisterComponent(&recorder); }
    void TearDown() override { Core().UnregisterComponent(&recorder); }

    KfCoreManager& Core() { return tree.tree.Core(); }
    const Qivx::ClassTypeInfo& TavenClass()
    {
        bool registered = false;
        return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoTaven>(), registered);
    }
    size_t UndoSteps() { return Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }
    static std::vector<Selka2Object*> Children(Selka2Object* parent)
    {
        std::vector<Selka2Object*> found;
        for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            found.push_back(child);
        return found;
    }

    QivTest::CueSheetTree tree;
    QivTest::ObjectEventRecorder recorder;
};

TEST_F(TavenCreationTest, BusSendChoicePutsTheLocalBusMapBeforeTheGraph)
{
    auto* control = tree.tree.Add<KfOoTavenControl>(tree.tree.GlobalFolder<KfOoTavenControlFolder>(), "Ctl");
    KfAddTavenChoice choice{22, control, "Curve", "Reverb", 0};
    KfOoTaven* taven = Utils::CreateTavenFromChoice(&Core(), TavenClass(), tree.cue, choice, nullptr);
    ASSERT_NE(taven, nullptr);
    EXPECT_EQ(taven->GetTavenControl(), control);
    std::vector<Selka2Object*> children = Children(taven);
    ASSERT_EQ(children.size(), 2u);
    auto* map = dynamic_cast<KfOoBusMap*>(children[0]);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetName(), "BusMap_Local");
    EXPECT_EQ(map->GetDspBusName1(), "Reverb");
    auto* graph = dynamic_cast<KfOoTavenGraph*>(children[1]);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(static_cast<int>(graph->GetControlDestinationType()), 22);
    std::vector<Selka2Object*> points = Children(graph);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1]->GetName(), points[0]->GetName() + "_0");
    EXPECT_EQ(static_cast<KfOoTavenPoint*>(points[0])->GetControlValue(), 0.0f);
    EXPECT_EQ(static_cast<KfOoTavenPoint*>(points[1])->GetControlValue(), 1.0f);
    EXPECT_EQ(recorder.created.size(), 1u);
}

TEST_F(TavenCreationTest, GraphTypeWithoutInformationCreatesNothing)
{
    recorder.Clear();
    EXPECT_EQ(Utils::CreateObject_KfOoTaven(&Core(), TavenClass(), tree.cue, 999, "T", nullptr, nullptr, nullptr),
              nullptr);
    auto* taven = Utils::CreateTaven(&Core(), tree.cue, "T", nullptr, nullptr);
    ASSERT_NE(taven, nullptr);
    EXPECT_EQ(Utils::CreateTavenGraph(&Core(), taven, 999, "", false, nullptr), nullptr);
    EXPECT_EQ(taven->GetFirstChild(), nullptr);
}

TEST_F(TavenCreationTest, BusSendGraphChangesTheBusNameOnlyWhenItDiffers)
{
    auto* taven = Utils::CreateTaven(&Core(), tree.cue, "T", nullptr, nullptr);
    ASSERT_NE(taven, nullptr);
    KfOoTavenGraph* first = Utils::CreateTavenGraph(&Core(), taven, 21, "BusA", false, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(taven->GetBusMap(), nullptr);
    EXPECT_EQ(taven->GetBusMap()->GetDspBusName0(), "BusA");
    EXPECT_EQ(first->GetFirstChild(), nullptr); // the script form asks for no points

    // Another bus name is changed within the graph's one undo step.
    Core().DeleteObject(first, nullptr);
    const size_t steps = UndoSteps();
    ASSERT_NE(Utils::CreateTavenGraph(&Core(), taven, 21, "BusB", true, nullptr), nullptr);
    EXPECT_EQ(taven->GetBusMap()->GetDspBusName0(), "BusB");
    EXPECT_EQ(UndoSteps(), steps + 1);
    Core().GetSelka2Manager()->GetUndoManager()->GetCurrentCommand()->Undo();
    EXPECT_EQ(taven->GetBusMap()->GetDspBusName0(), "BusA");
    EXPECT_EQ(Children(taven).size(), 1u);
}

TEST_F(TavenCreationTest, AutomationsOfOneCueShareOneTaven)
{
    tree.tree.Add<KfOoCueSynthTrack>(tree.cue, "Automation");
    KfOoTavenGraph* volume = Utils::CreateAutomationGraph(&Core(), tree.cue, 1, "", nullptr);
    KfOoTavenGraph* send = Utils::CreateAutomationGraph(&Core(), tree.cue, 23, "Echo", nullptr);
    ASSERT_TRUE(volume && send);
    KfOoTaven* automation = FindTavenByType(tree.cue, static_cast<int>(TavenType::Automation));
    ASSERT_NE(automation, nullptr);
    EXPECT_EQ(automation->GetName(), "Automation_0");
    EXPECT_EQ(volume->GetParent(), automation);
    EXPECT_EQ(send->GetParent(), automation);
    ASSERT_NE(automation->GetBusMap(), nullptr);
    EXPECT_EQ(automation->GetBusMap()->GetDspBusName2(), "Echo");
    EXPECT_EQ(volume->GetFirstChild(), nullptr);
}

TEST_F(TavenCreationTest, MidiControlChoiceUnderAnInstrumentTrack)
{
    auto* track = tree.tree.Add<KfOoCueSynthInstrumentPluginTrack>(tree.cue, "Synth");
    KfAddTavenChoice choice{55, nullptr, "Curve", "", 7};
    KfOoTaven* taven = Utils::CreateTavenFromChoice(&Core(), TavenClass(), track, choice, nullptr);
    ASSERT_NE(taven, nullptr);
    auto* graph = dynamic_cast<KfOoPluginAutomationGraph*>(taven->GetFirstChild());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetName(), "MIDI CC8");
    EXPECT_EQ(graph->GetParameterIndex(), 7u);
    EXPECT_EQ(graph->GetPluginGraphType(), PluginGraphType::MIDICC);
    for (Selka2Object* point : Children(graph))
        EXPECT_EQ(static_cast<KfOoTavenPoint*>(point)->GetDestinationValue(), 0.0f);
}

TEST_F(TavenCreationTest, LinkTakesTheNextFreeName)
{
    auto* global = tree.tree.GlobalFolder<KfOoGlobalTavenFolder>();
    auto* target = tree.tree.Add<KfOoTaven>(global, "Wind");
    tree.tree.Add<KfOoTavenLink>(tree.cue, "LinkWind");
    KfOoTavenLink* link = Utils::CreateObject_KfOoTavenLink(&Core(), tree.cue, target, nullptr);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetName(), "LinkWind_0");
    EXPECT_EQ(link->GetLinkTaven(), target);
}

TEST_F(TavenCreationTest, TavenDialogRowsTakeTheConsoleAnswer)
{
    Core().SetPrompt(nullptr);
    tree.tree.Context().ClearLines();
    auto* setting = tree.tree.Add<KfOoDspSetting>(tree.tree.Global(), "Mixer");
    auto create = [&](Selka2Object* parent, const Qivx::TypeInfo& type) {
        return CreateObjectUtility(&Core(), parent, type, "X", -1, 0.0, nullptr, nullptr);
    };
    EXPECT_EQ(create(tree.cue, TypeInfoOf<KfOoTaven>()), nullptr);
    EXPECT_EQ(create(setting, TypeInfoOf<KfOoMixerTaven>()), nullptr);
    EXPECT_EQ(create(setting, TypeInfoOf<KfOoMixerTavenGraph>()), nullptr); // not under a mixer TAVEN: no question
    EXPECT_EQ(tree.tree.Context().LinesOfLevel(3).size(), 2u);
    EXPECT_EQ(tree.cue->GetFirstChild(), nullptr);
    EXPECT_EQ(setting->GetFirstChild(), nullptr);
}

} // namespace

namespace {

TEST_F(TavenCreationTest, QueriesReadGraphTypesAndBusNames)
{
    auto* taven = Utils::CreateTaven(&Core(), tree.cue, "T", nullptr, nullptr);
    ASSERT_NE(taven, nullptr);
    ASSERT_NE(Utils::CreateTavenGraph(&Core(), taven, 1, "", false, nullptr), nullptr);
    ASSERT_NE(Utils::CreateTavenGraph(&Core(), taven, 23, "Echo", false, nullptr), nullptr);
    EXPECT_EQ(Utils::CollectTavenGraphTypes(taven), (std::vector<int>{1, 23}));
    EXPECT_TRUE(Utils::CollectTavenGraphTypes(nullptr).empty());

    EXPECT_TRUE(IsTavenOfType(taven, 1));
    EXPECT_FALSE(IsTavenOfType(taven, 2));
    EXPECT_FALSE(IsTavenOfType(nullptr, 1));
    EXPECT_FALSE(IsTavenOfType(tree.cue, 1));

    Qivx::Zel2::QivKestoForge::KfAttributes::KfTavenGraphTypeAttribute attribute("Send", "", {});
    EXPECT_EQ(Utils::GetTavenGraphTypeText(23, attribute, taven, nullptr), "Send (Echo)");
    EXPECT_EQ(Utils::GetTavenGraphTypeText(24, attribute, taven, nullptr), "Send");
    EXPECT_EQ(Utils::FormatNameWithDetail("A", ""), "A");

    // Without a TAVEN the project's bus map and controls name the target.
    auto* map = tree.tree.Add<KfOoBusMapTavenGraph>(tree.tree.GlobalFolder<KfOoBusMapRootFolder>(), "Map");
    map->SetDspBusName0("");
    map->SetDspBusName2("Reverb");
    tree.tree.Add<KfOoTavenControl>(tree.tree.GlobalFolder<KfOoTavenControlFolder>(), "Ctl");
    const Qivx::Selka::Selka2Object* settings = tree.tree.Global();
    EXPECT_EQ(Utils::GetTavenGraphTypeText(23, attribute, nullptr, settings), "Send (Reverb)");
    EXPECT_EQ(Utils::GetTavenGraphTypeText(21, attribute, nullptr, settings), "Send (-)");
    EXPECT_EQ(Utils::GetTavenGraphTypeText(30, attribute, taven, settings), "Send (Ctl)");
    EXPECT_EQ(Utils::GetTavenGraphTypeText(1, attribute, nullptr, settings), "Send");
    // A TAVEN's own map answers for its sends, even with the name empty.
    EXPECT_EQ(Utils::GetTavenGraphTypeText(24, attribute, taven, settings), "Send");
}

} // namespace

namespace {

TEST_F(TavenCreationTest, MixerTavenChoiceMakesTheGraphAndPoints)
{
    auto* setting = tree.tree.Add<KfOoDspSetting>(tree.tree.Global(), "Mixer");
    auto* bus = tree.tree.Add<KfOoDspBus>(setting, "BusA");
    bool registered = false;
    const auto& mixerClass = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoMixerTaven>(), registered);
    KfAddMixerTavenChoice choice{1, "Fade", nullptr, bus, nullptr};
    KfOoMixerTaven* taven = Utils::CreateMixerTavenFromChoice(&Core(), mixerClass, setting, choice, nullptr);
    ASSERT_NE(taven, nullptr);
    EXPECT_EQ(taven->GetName(), "Fade");
    auto* graph = dynamic_cast<KfOoMixerTavenGraph*>(taven->GetFirstChild());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetBus(), bus);
    EXPECT_EQ(Children(graph).size(), 2u);

    // A type without information leaves the setting as it was.
    choice.graphType = 99;
    EXPECT_EQ(Utils::CreateMixerTavenFromChoice(&Core(), mixerClass, setting, choice, nullptr), nullptr);
    EXPECT_EQ(Children(setting).size(), 2u);
    choice.graphType = 2;
    EXPECT_NE(Utils::CreateMixerTavenGraphFromChoice(&Core(), taven, choice, nullptr), nullptr);
    EXPECT_EQ(Children(taven).size(), 2u);
}

} // namespace
