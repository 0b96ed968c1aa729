#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "script/commands/ApiTavenCommands.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

// A cue with the TAVEN "Curve" of a control, a global TAVEN, a reference
// TAVEN and a category.
class ApiTavenCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        root = KfProjectGenerator::CreateRoot();
        manager.SetRoot(root);
        auto* global = QivTest::AddNode<KfOoGlobalFolder>(root, "GlobalSettings");
        control = QivTest::AddNode<KfOoTavenControl>(QivTest::AddNode<KfOoTavenControlFolder>(global, "Controls"),
                                                     "Ctl");
        globalTaven = QivTest::AddNode<KfOoTaven>(QivTest::AddNode<KfOoGlobalTavenFolder>(global, "Global"), "Wind");
        category = QivTest::AddNode<KfOoCategory>(
            QivTest::AddNode<KfOoCategoryGroup>(QivTest::AddNode<KfOoCategoryFolder>(global, "Categories"), "G"), "C");
        auto* units = QivTest::AddNode<KfOoWorkUnitFolder>(root, "WorkUnits");
        auto* music = QivTest::AddNode<KfOoWorkUnit>(units, "Music");
        auto* sheet = QivTest::AddNode<KfOoCueSheet>(QivTest::AddNode<KfOoCueSheetFolder>(music, "CueSheet"), "BGM");
        cue = QivTest::AddNode<KfOoCueSynthCue>(sheet, "Cue");
        referenceTaven = QivTest::AddNode<KfOoTaven>(
            QivTest::AddNode<KfOoReferenceTavenFolder>(QivTest::AddNode<KfOoReferenceFolder>(music, "Reference"),
                                                       "Tavens"),
            "Rain");
        auto* voices = QivTest::AddNode<KfOoWorkUnit>(units, "Voices");
        otherCue = QivTest::AddNode<KfOoCueSynthCue>(
            QivTest::AddNode<KfOoCueSheet>(QivTest::AddNode<KfOoCueSheetFolder>(voices, "CueSheet"), "Lines"), "Hi");
        dispatcher = std::make_unique<KfApi::KfApiDispatcher>(manager);
    }
    void TearDown() override
    {
        dispatcher.reset();
        manager.Shutdown();
    }

    std::string IdOf(Selka2Object* object)
    {
        return dispatcher->GetObjectTable().GetObjectId(dynamic_cast<KfOoBase*>(object));
    }
    QJsonObject Send(const std::string& function, const QJsonObject& arguments)
    {
        std::vector<char> buffer(1 << 16);
        std::string log;
        dispatcher->Dispatch(nullptr, "m", function, arguments, buffer.data(), static_cast<int>(buffer.size()), log);
        return QJsonDocument::fromJson(buffer.data()).object()["response"].toObject();
    }
    std::string Data(const std::string& function, const QJsonObject& arguments)
    {
        QJsonObject reply = Send(function, arguments);
        EXPECT_EQ(reply["status"].toString(), "success") << reply["message"].toString().toStdString();
        return reply["data"].toString().toStdString();
    }
    std::string Error(const std::string& function, const QJsonObject& arguments)
    {
        QJsonObject reply = Send(function, arguments);
        EXPECT_EQ(reply["status"].toString(), "error");
        return reply["message"].toString().toStdString();
    }
    static QJsonObject Args(std::initializer_list<std::pair<const char*, std::string>> items)
    {
        QJsonObject object;
        for (const auto& [key, value] : items)
            object[key] = QString::fromStdString(value);
        return object;
    }
    std::string MakeTaven()
    {
        return Data("create_taven", Args({{"parent", IdOf(cue)}, {"taven_control", IdOf(control)}, {"name", "Curve"}}));
    }
    std::string Point(const std::string& graph, const std::string& control, const std::string& destination)
    {
        return Data("create_taven_point", Args({{"taven_graph", graph},
                                                {"taven_control_value", control},
                                                {"taven_destination_value", destination}}));
    }
    std::string PointError(const std::string& graph, const std::string& control)
    {
        return Error("create_taven_point",
                     Args({{"taven_graph", graph}, {"taven_control_value", control}, {"taven_destination_value", "1"}}));
    }
    std::vector<float> ControlValues(const std::string& graphId)
    {
        std::vector<float> values;
        Selka2Object* graph = dispatcher->GetObjectTable().FindObject(graphId);
        for (Selka2Object* child = graph->GetFirstChild(); child; child = child->GetNextSibling())
            values.push_back(static_cast<KfOoTavenPoint*>(child)->GetControlValue());
        return values;
    }

    KfCoreManager manager;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher;
    KfOoKestoForgeV2Root* root = nullptr;
    KfOoTavenControl* control = nullptr;
    KfOoTaven* globalTaven = nullptr;
    KfOoTaven* referenceTaven = nullptr;
    KfOoCategory* category = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoCueSynthCue* otherCue = nullptr;
};

TEST_F(ApiTavenCommandsTest, GraphTypeNamesAndAliases)
{
    EXPECT_EQ(KfApi::GetTavenGraphType("Volume"), 1);
    EXPECT_EQ(KfApi::GetTavenGraphType("PanAngle"), 11);
    EXPECT_EQ(KfApi::GetTavenGraphType("BusSendLevel8"), 28);
    EXPECT_EQ(KfApi::GetTavenGraphType("TavenControl15"), 46);
    EXPECT_EQ(KfApi::GetTavenGraphType("non"), 0);
    EXPECT_EQ(KfApi::GetTavenGraphType("volume"), 0);
    EXPECT_EQ(KfApi::GetEffectTypeName(TypeInfoOf<KfOoDspFxComp>()), "Compressor");
    EXPECT_EQ(KfApi::GetEffectTypeName(TypeInfoOf<KfOoDspFxBiquad>()), "BiquadFilter");
    EXPECT_EQ(KfApi::GetEffectTypeName(TypeInfoOf<KfOoCueSynthCue>()), "");
}

TEST_F(ApiTavenCommandsTest, TavenNamesAreCheckedAgainstTheSiblings)
{
    const std::string taven = MakeTaven();
    EXPECT_FALSE(taven.empty());
    EXPECT_EQ(Error("create_taven", Args({{"parent", IdOf(cue)}, {"taven_control", IdOf(control)}, {"name", "CURVE"}})),
              "Already an object of the same name exists.");
    EXPECT_EQ(Error("create_taven", Args({{"parent", IdOf(cue)}, {"taven_control", IdOf(cue)}, {"name", "X"}})),
              "Specified object is not TAVEN-Control. Cue");
    EXPECT_EQ(Error("create_taven", Args({{"parent", IdOf(root)}, {"taven_control", IdOf(control)}, {"name", "X"}})),
              "Cannot create TAVEN under " + root->GetName() + ".");
}

// Each object argument refuses no object and one of another class with its
// own text; the TAVEN commands and the cue link name the same classes.
TEST_F(ApiTavenCommandsTest, ObjectArgumentsNameWhatIsMissingOrWrong)
{
    const std::string cueId = IdOf(cue);
    const std::string categoryId = IdOf(category);
    const std::string controlId = IdOf(control);
    const struct {
        const char* function;
        QJsonObject arguments;
        std::string message;
    } cases[] = {
        {"create_taven", Args({{"parent", cueId}, {"name", "X"}}), "TAVEN-Control is not found."},
        {"create_taven", Args({{"taven_control", controlId}, {"name", "X"}}), "Parent object is not found."},
        {"create_tavenlink", Args({{"parent", categoryId}}), "TAVEN is not found."},
        {"create_tavenlink", Args({{"parent", categoryId}, {"taven", cueId}}), "Specified object is not TAVEN. Cue"},
        {"create_tavenlink", Args({{"taven", IdOf(globalTaven)}}), "Parent object is not found."},
        {"create_taven_point", Args({{"taven_control_value", "0.5"}}), "TavenGraph is not found."},
        {"create_taven_point", Args({{"parent", cueId}, {"taven_control_value", "0.5"}}),
         "Specified object is not TavenGraph."},
        {"create_automation", Args({{"graph_type", "Volume"}}), "Parent object is not found."},
        {"create_automation", Args({{"parent", categoryId}, {"graph_type", "Volume"}}),
         "Parent object is not Cue, Track nor SubSequence."},
        {"get_automation", Args({{"parent", cueId}}), "Graph type is not specified."},
        {"create_cuelink", Args({{"cue", IdOf(otherCue)}}), "Parent object is not found."},
        {"create_cuelink", Args({{"target", categoryId}, {"cue", cueId}}),
         "Parent object is not Cue, Track nor SubSequence."},
        {"create_cuelink", Args({{"target", cueId}}), "Cue is not found."},
        {"create_cuelink", Args({{"target", cueId}, {"cue", categoryId}}), "Specified object is not Cue."},
    };
    for (const auto& [function, arguments, message] : cases)
        EXPECT_EQ(Error(function, arguments), message) << function;
    EXPECT_EQ(Error("create_taven", Args({{"parent", cueId}, {"taven_control", controlId}, {"name", "a/b"}}))
                  .rfind("Cannot use [a/b] as Name.", 0),
              0u);
}

TEST_F(ApiTavenCommandsTest, OneGraphPerTypeAlsoThroughAliases)
{
    const std::string taven = MakeTaven();
    const std::string graph = Data("create_taven_graph", Args({{"taven", taven}, {"graph_type", "Pan3DAngle"}}));
    EXPECT_FALSE(graph.empty());
    EXPECT_EQ(Error("create_taven_graph", Args({{"parent", taven}, {"param_type", "PanAngle"}})),
              "A graph of the same type already exists.");
    EXPECT_EQ(Error("create_taven_graph", Args({{"taven", taven}, {"graph_type", "Nothing"}})),
              "Specified graph type is not supported.");
    EXPECT_EQ(Data("get_taven_graph", Args({{"taven", taven}, {"graph_type", "PanAngle"}})), graph);
    EXPECT_EQ(Data("get_taven_graph", Args({{"taven", taven}, {"graph_type", "Volume"}})), "");
}

TEST_F(ApiTavenCommandsTest, PointsStayOrderedAndDistinct)
{
    const std::string taven = MakeTaven();
    const std::string graph = Data("create_taven_graph", Args({{"taven", taven}, {"graph_type", "Volume"}}));
    for (const char* value : {"0.5", " 0.2 ", "0.8"})
        EXPECT_FALSE(Point(graph, value, "1").empty());
    EXPECT_EQ(ControlValues(graph), (std::vector<float>{0.2f, 0.5f, 0.8f}));
    EXPECT_EQ(PointError(graph, "0.5004"), "Already a point of the same TAVEN Control value exists.");
    EXPECT_FALSE(Point(graph, "0.5006", "1").empty());
    EXPECT_FALSE(Point(graph, "1.0", "1").empty());
    EXPECT_EQ(PointError(graph, "1.0006"), "TAVEN control value is out of range. [0.000, 1.000]");
    EXPECT_FALSE(Point(graph, "-0.0001", "1").empty());
    EXPECT_EQ(PointError(graph, "-0.001"), "TAVEN control value is out of range. [0.000, 1.000]");

    QJsonObject number = Args({{"taven_graph", graph}, {"taven_destination_value", "1"}});
    number["taven_control_value"] = 0.3;
    EXPECT_EQ(Error("create_taven_point", number), "Failed to parse [TAVEN control value].");
}

// Values whose thousandths do not fit a 64-bit key, and texts that are no
// finite number, are refused, never taken as another point's place.
TEST_F(ApiTavenCommandsTest, PointValuesBeyondEveryKeyAreRefused)
{
    const std::string taven = MakeTaven();
    const std::string graph = Data("create_taven_graph", Args({{"taven", taven}, {"graph_type", "Volume"}}));
    EXPECT_FALSE(Point(graph, "0.5", "1").empty());
    const struct {
        const char* control;
        const char* message;
    } cases[] = {
        {"1e20", "TAVEN control value is out of range. [0.000, 1.000]"},
        {"9223372036854775807", "TAVEN control value is out of range. [0.000, 1.000]"},
        {"1e300", "TAVEN control value is out of range. [0.000, 1.000]"},
        {"nan", "Failed to parse [TAVEN control value]."},
        {"inf", "Failed to parse [TAVEN control value]."},
        {"-inf", "Failed to parse [TAVEN control value]."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointError(graph, c.control), c.message) << c.control;
    const QJsonObject destination =
        Args({{"taven_graph", graph}, {"taven_control_value", "0.7"}, {"taven_destination_value", "nan"}});
    EXPECT_EQ(Error("create_taven_point", destination), "Failed to parse [TAVEN destination value].");
    EXPECT_EQ(ControlValues(graph), (std::vector<float>{0.5f}));

    const std::string volume = Data("create_automation", Args({{"parent", IdOf(cue)}, {"graph_type", "Volume"}}));
    auto point = [&](const std::string& time) {
        return Send("create_automation_point",
                    Args({{"automation", volume}, {"time_ms", time}, {"automation_destination_value", "1"}}));
    };
    EXPECT_EQ(point("100")["status"].toString(), "success");
    // A time past every key goes after the others; a second such one is the
    // same place.
    EXPECT_EQ(point("1e20")["status"].toString(), "success");
    EXPECT_EQ(point("1e30")["message"].toString(), "Already a point of the same time exists.");
    EXPECT_EQ(point("200")["status"].toString(), "success");
    const std::vector<float> times = ControlValues(volume);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], 100.0f);
    EXPECT_EQ(times[1], 200.0f);
    EXPECT_GT(times[2], 1e15f);
    for (const char* time : {"nan", "inf"})
        EXPECT_EQ(point(time)["message"].toString(), "Failed to parse [time_ms].") << time;
}

TEST_F(ApiTavenCommandsTest, LinksFollowWhereTheTavenLives)
{
    EXPECT_FALSE(Data("create_tavenlink", Args({{"parent", IdOf(category)}, {"taven", IdOf(globalTaven)}})).empty());
    EXPECT_EQ(Error("create_tavenlink", Args({{"parent", IdOf(category)}, {"taven", IdOf(referenceTaven)}})),
              "Cannot create Reference TAVEN link under C.");
    EXPECT_FALSE(Data("create_tavenlink", Args({{"parent", IdOf(cue)}, {"taven", IdOf(referenceTaven)}})).empty());
    // A load looks for a reference TAVEN in the link's own work unit only.
    EXPECT_EQ(Error("create_tavenlink", Args({{"parent", IdOf(otherCue)}, {"taven", IdOf(referenceTaven)}})),
              "Reference TAVEN [Rain] belongs to another WorkUnit and cannot be linked from this one.");
    EXPECT_TRUE(otherCue->GetChildren().empty());
    const std::string local = MakeTaven();
    EXPECT_EQ(Error("create_tavenlink", Args({{"parent", IdOf(cue)}, {"taven", local}})),
              "Specified TAVEN is not Global TAVEN nor Reference TAVEN.");
}

} // namespace

namespace {

TEST_F(ApiTavenCommandsTest, AutomationsShareOneTavenAndOrderTheirTimes)
{
    const std::string volume = Data("create_automation", Args({{"parent", IdOf(cue)}, {"graph_type", "Volume"}}));
    EXPECT_EQ(Error("create_automation", Args({{"parent", IdOf(cue)}, {"param_type", "Volume"}})),
              "An automation of the same type already exists.");
    const std::string pitch = Data("create_automation", Args({{"parent", IdOf(cue)}, {"graph_type", "Pitch"}}));
    Selka2Object* table = dispatcher->GetObjectTable().FindObject(volume);
    EXPECT_EQ(table->GetParent(), dispatcher->GetObjectTable().FindObject(pitch)->GetParent());
    EXPECT_EQ(Data("get_automation", Args({{"parent", IdOf(cue)}, {"graph_type", "Pitch"}})), pitch);
    EXPECT_EQ(Error("create_automation", Args({{"parent", IdOf(cue->GetParent())}, {"graph_type", "Volume"}})),
              "Parent object is not Cue, Track nor SubSequence.");

    auto point = [&](const std::string& time) {
        return Send("create_automation_point",
                    Args({{"automation", volume}, {"time_ms", time}, {"automation_destination_value", "1"}}));
    };
    for (const char* time : {"500", "100", "900", "250", "0", "3600000"})
        EXPECT_EQ(point(time)["status"].toString(), "success") << time;
    EXPECT_EQ(ControlValues(volume), (std::vector<float>{0.0f, 100.0f, 250.0f, 500.0f, 900.0f, 3600000.0f}));
    EXPECT_EQ(point("250.0004")["message"].toString(), "Already a point of the same time exists.");
    EXPECT_EQ(point("250.0006")["status"].toString(), "success");
    EXPECT_EQ(point("-0.001")["message"].toString(), "Automation time is negative.");
    EXPECT_EQ(Data("get_automation", Args({{"parent", IdOf(cue)}, {"graph_type", "Pan3DAngle"}})), "");
}

} // namespace

namespace {

TEST_F(ApiTavenCommandsTest, BusMapsForCuesAndTheCuesOwn)
{
    auto* global = Qivx::Selka::FindChildOf<KfOoGlobalFolder>(root);
    EXPECT_EQ(Error("get_busmap_for_taven", {}), "BusMap Folder is not found.");
    auto* folder = QivTest::AddNode<KfOoBusMapRootFolder>(global, "BusMaps");
    QivTest::AddNode<KfOoBusMapFolder>(folder, "ForCue");
    EXPECT_EQ(Data("get_busmap_for_taven", {}), "");

    const std::string made = Data("create_busmap_for_cue", Args({{"busmap_name", ""}, {"name", "busmap_0"}}));
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(Data("get_busmap_for_cue", Args({{"name", "busmap_0"}})), made);
    EXPECT_EQ(Data("get_busmap_for_cue", Args({{"name", "BusMap_0"}})), "");
    EXPECT_EQ(Error("get_busmap_for_cue", {}), "BusMap name is not specified.");

    auto& undo = *manager.GetSelka2Manager()->GetUndoManager();
    const size_t steps = undo.GetHistory().size();
    const std::string own = Data("create_custom_busmap", Args({{"cue", IdOf(cue)}}));
    EXPECT_EQ(undo.GetHistory().size(), steps + 1);
    EXPECT_EQ(Error("create_custom_busmap", Args({{"cue", IdOf(cue)}})), "Already Custom Busmap exists.");
    EXPECT_EQ(IdOf(cue->GetBusMap()), own);
    EXPECT_EQ(Data("get_custom_busmap", Args({{"cue", IdOf(cue)}})), own);
    undo.GetCurrentCommand()->Undo();
    EXPECT_EQ(cue->GetFirstChild(), nullptr);
    EXPECT_EQ(cue->GetBusMap(), nullptr);

    auto* track = QivTest::AddNode<KfOoCueSynthTrack>(cue, "Track");
    EXPECT_EQ(Error("create_custom_busmap", Args({{"cue", IdOf(track)}})).rfind("Specified object is not ", 0), 0u);
}

} // namespace
