#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

// Hears the preview requests.
class PreviewListener : public KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<PreviewListener>();
        return type;
    }
    std::string GetName() const override { return "PreviewListener"; }
    void SetName(const std::string&) override {}
    void OnPreview(Qivx::Core::ComponentBase*, KfPreviewEventArgs* event) override
    {
        codes.push_back(event->GetCode());
        targets.push_back(event->GetTarget());
        if (event->GetCode() == 108)
            texts = *static_cast<std::vector<std::string>*>(event->GetData());
        if (answers && event->GetCode() == 67)
            event->SetPlaybackStatus(status);
        if (answers && (event->GetCode() == 108 || event->GetCode() == 90))
            event->SetResult(result);
    }
    // Whether it writes answers into the requests, and which.
    bool answers = false;
    int status = 4;
    bool result = false;
    std::vector<int> codes;
    std::vector<Selka2Object*> targets;
    std::vector<std::string> texts;
};

// A copy of the sample project, loaded with every work unit, driven through
// the dispatcher as a script would.
class ApiSampleProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetLogSink([this](int level, const std::string& text) { logs.emplace_back(level, text); });
        std::stringstream log;
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        const std::string sample = std::string(fixtures ? fixtures : "tests/fixtures") + "/../../examples/SampleGame";
        directory = folder.path().toStdString() + "/SampleGame";
        ASSERT_TRUE(Qivx::SprockQt::FileUtility::CopyDirectory(sample, directory, log)) << log.str();
        KfProjectReader reader(&manager);
        root = reader.LoadProject(directory + "/SampleGame.ksfgproject");
        ASSERT_NE(root, nullptr);
        KfWorkUnitUtility units(&manager, {}, {});
        ASSERT_TRUE(units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root)));
        manager.RegisterComponent(&listener);
        dispatcher = std::make_unique<KfApi::KfApiDispatcher>(manager);
    }
    void TearDown() override
    {
        dispatcher.reset();
        manager.UnregisterComponent(&listener);
        manager.SetLogSink({});
        manager.Shutdown();
    }

    QJsonObject Send(const std::string& function, const QJsonObject& arguments = {})
    {
        std::vector<char> buffer(1 << 16);
        std::string log;
        dispatcher->Dispatch(nullptr, "m", function, arguments, buffer.data(), static_cast<int>(buffer.size()), log);
        return QJsonDocument::fromJson(buffer.data()).object()["response"].toObject();
    }
    std::string Status(const QJsonObject& reply) { return reply["status"].toString().toStdString(); }
    std::string Message(const QJsonObject& reply) { return reply["message"].toString().toStdString(); }
    // The id of the object of that name and exact type name, found as a
    // script would find it.
    std::string Find(const std::string& type, const std::string& name)
    {
        QJsonObject reply = Send("find_object", {{"type", QString::fromStdString(type)},
                                                 {"name", QString::fromStdString(name)}});
        return reply["data"].toString().toStdString();
    }
    bool Logged(int level, const std::string& part) const
    {
        for (const auto& [each, text] : logs)
            if (each == level && text.find(part) != std::string::npos)
                return true;
        return false;
    }

    QTemporaryDir folder;
    std::string directory;
    KfCoreManager manager;
    KfOoKestoForgeV2Root* root = nullptr;
    PreviewListener listener;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher;
    std::vector<std::pair<int, std::string>> logs;
};

TEST_F(ApiSampleProjectTest, DeletedCueIsGoneForScripts)
{
    const std::string cue = Find("CueSynthCue", "ForestAmbience");
    ASSERT_FALSE(cue.empty());
    QJsonObject reply = Send("delete_object", {{"target", QString::fromStdString(cue)}});
    ASSERT_EQ(Status(reply), "success") << Message(reply);
    EXPECT_EQ(reply.size(), 4) << "status only, beside module, function and version";
    EXPECT_EQ(Message(Send("get_type_name", {{"target", QString::fromStdString(cue)}})), "Target is not found.");
    EXPECT_EQ(Message(Send("delete_object", {{"target", QString::fromStdString(cue)}})), "Target is not found.");
    EXPECT_EQ(Message(Send("delete_object")), "Target is not found.");
}

TEST_F(ApiSampleProjectTest, WaveformWhoseSourceLiesOutsideIsNotDeleted)
{
    QTemporaryDir outside;
    const std::string victim = outside.path().toStdString() + "/victim.wav";
    {
        QFile file(QString::fromStdString(victim));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    auto* waveform = dynamic_cast<KfOoWaveform*>(Qivx::Selka::FindChildIf(
        root, [](Selka2Object* object) { return object->GetName() == "footstep_stone.wav"; }, true));
    ASSERT_NE(waveform, nullptr);
    waveform->SetSrcFileAbsolutePath(victim);
    const std::string id = Find("Waveform", "footstep_stone.wav");
    ASSERT_FALSE(id.empty());
    QJsonObject reply = Send("delete_object", {{"target", QString::fromStdString(id)}});
    EXPECT_EQ(Status(reply), "error");
    // The reply says why, as the log does.
    EXPECT_TRUE(Message(reply).starts_with("Failed to delete the object. Failed to delete \"" + victim +
                                           "\": it is not inside the project folder"))
        << Message(reply);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(victim)));
    EXPECT_TRUE(Logged(4, victim));
    EXPECT_TRUE(Qivx::Selka::IsAttached(waveform));
}

TEST_F(ApiSampleProjectTest, BookmarksAreKeptOncePerObject)
{
    const std::string cue = Find("CueSynthCue", "ForestAmbience");
    const QJsonObject target{{"target", QString::fromStdString(cue)}};
    ASSERT_EQ(Status(Send("add_bookmark", target)), "success");
    ASSERT_EQ(Status(Send("add_bookmark", target)), "success");
    QJsonObject reply = Send("get_bookmarks");
    ASSERT_EQ(Status(reply), "success");
    int listed = 0;
    for (const QJsonValue& value : reply["data"].toArray())
        listed += value.toString().toStdString() == cue ? 1 : 0;
    EXPECT_EQ(listed, 1);
    const int before = reply["data"].toArray().size();

    // An unmarked object: success, nothing changes.
    const QJsonObject unmarked{{"target", QString::fromStdString(Find("CueSheet", "BGM"))}};
    EXPECT_EQ(Status(Send("remove_bookmark", unmarked)), "success");
    EXPECT_EQ(Send("get_bookmarks")["data"].toArray().size(), before);
    EXPECT_EQ(Status(Send("remove_bookmark", target)), "success");
    EXPECT_EQ(Send("get_bookmarks")["data"].toArray().size(), before - 1);
    EXPECT_EQ(Message(Send("add_bookmark")), "Target is not found.");

    // A deleted bookmarked cue leaves no bookmark pointing at it.
    const std::string title = Find("CueSynthCue", "Title");
    ASSERT_EQ(Status(Send("delete_object", {{"target", QString::fromStdString(title)}})), "success");
    for (const QJsonValue& value : Send("get_bookmarks")["data"].toArray())
        EXPECT_NE(value.toString().toStdString(), title);

    Selka2Object* folder = Qivx::Selka::FindChildOf<KfOoBookMarkFolder>(root);
    ASSERT_NE(folder, nullptr);
    manager.BeginUpdate("");
    manager.DeleteObject(folder, nullptr);
    manager.EndUpdate();
    EXPECT_EQ(Message(Send("get_bookmarks")), "Bookmark Folder is not found.");
}

TEST_F(ApiSampleProjectTest, DialogsAreRefusedInTheConsoleAfterTheirArgumentsAreChecked)
{
    struct Row {
        const char* function;
        QJsonObject arguments;
        const char* message;
    };
    const QJsonArray four{"A", "B", "C", "D"};
    for (const Row& row : std::vector<Row>{
             {"show_dialog", {{"button_name_list", four}}, "The number of buttons is limited to three."},
             {"show_dialog", {}, "The view module is not available from the console tool."},
             {"show_dialog", {{"message", "m"}, {"button_name_list", QJsonArray{"Yes", "No"}}},
              "The view module is not available from the console tool."},
             {"get_file_path_with_dialog", {{"mode", "read"}}, "Cannot use [read] as mode."},
             {"get_file_path_with_dialog", {}, "Cannot use [] as mode."},
             {"get_file_path_with_dialog", {{"mode", "open"}, {"folder_path", "/no/such/folder"}},
              "Specified folder does not exist."},
             {"get_file_path_with_dialog", {{"mode", "open"}},
              "The view module is not available from the console tool."},
             {"get_file_path_with_dialog", {{"mode", "save"}, {"folder_path", QString::fromStdString(directory)}},
              "The view module is not available from the console tool."},
         }) {
        QJsonObject reply = Send(row.function, row.arguments);
        EXPECT_EQ(Status(reply), "error") << row.function;
        EXPECT_EQ(Message(reply), row.message) << row.function;
    }
}

TEST_F(ApiSampleProjectTest, SettingARegionsMaterialRelinksItWithinItsMaterialInformation)
{
    const QString region = QString::fromStdString(Find("CueSynthWaveform", "title_theme.wav"));
    const QString theme = QString::fromStdString(Find("Waveform", "title_theme.wav"));
    const QString forest = QString::fromStdString(Find("Waveform", "forest_ambience.wav"));
    ASSERT_EQ(Status(Send("set_value", {{"target", theme}, {"field", "Comment"}, {"value", "loud"}})), "success");
    auto* regionObject = dynamic_cast<KfOoCueSynthWaveform*>(Qivx::Selka::FindChildIf(
        root,
        [](Selka2Object* object) {
            return dynamic_cast<KfOoCueSynthWaveform*>(object) && object->GetName() == "title_theme.wav";
        },
        true));
    ASSERT_NE(regionObject, nullptr);
    KfOoWaveform* themeMaterial = regionObject->GetLinkWaveform();
    auto& undo = *manager.GetSelka2Manager()->GetUndoManager();
    const std::size_t steps = undo.GetHistory().size();

    logs.clear();
    ASSERT_EQ(Status(Send("set_value", {{"target", region}, {"field", "LinkWaveform"}, {"value", forest}})),
              "success");
    KfOoWaveform* forestMaterial = regionObject->GetLinkWaveform();
    ASSERT_NE(forestMaterial, themeMaterial);
    EXPECT_EQ(forestMaterial->GetName(), "forest_ambience.wav");
    EXPECT_EQ(forestMaterial->GetComment(), "loud");
    EXPECT_TRUE(Logged(0, "Changes the path of the material the region references from \"/Music/forest_ambience.wav\" "
                          "to \"" + regionObject->GetPath() + "\"."));
    EXPECT_TRUE(Logged(3, "Before: \"\" After: \"loud\" Path: " + forestMaterial->GetPath()));
    EXPECT_EQ(Send("get_value", {{"target", region}, {"field", "LinkWaveform"}})["data"].toString(), forest);

    // The link and the settings the material took over are one step.
    ASSERT_EQ(undo.GetHistory().size(), steps + 1);
    undo.GetCurrentCommand()->Undo();
    EXPECT_EQ(regionObject->GetLinkWaveform(), themeMaterial);
    EXPECT_EQ(forestMaterial->GetComment(), "");

    // Refused: none, an object that is no material, a material of another
    // material information; the region keeps its material.
    const QString hello = QString::fromStdString(Find("Waveform", "hero_hello.wav"));
    const QString cue = QString::fromStdString(Find("CueSynthCue", "Title"));
    const struct {
        QString value;
        std::string logged;
    } refusals[] = {
        {"", "Cannot \"None\" the Link Material in a Waveform Region."},
        {cue, "Cannot set other than Material as Link Material of a waveform regions."},
        {hello, "Cannot change to a Material in a different Material Info."},
    };
    for (const auto& refusal : refusals) {
        logs.clear();
        const QJsonObject reply = Send("set_value", {{"target", region}, {"field", "LinkWaveform"}, {"value", refusal.value}});
        EXPECT_EQ(Message(reply), "Failed to set a value.") << refusal.logged;
        EXPECT_TRUE(Logged(4, refusal.logged)) << refusal.logged;
        EXPECT_EQ(regionObject->GetLinkWaveform(), themeMaterial);
    }
}

TEST_F(ApiSampleProjectTest, PreviewRequestsGoToThePreviewComponent)
{
    const std::string cue = Find("CueSynthCue", "Title");
    const QJsonObject argument{{"cue", QString::fromStdString(cue)}};
    EXPECT_EQ(Status(Send("start_playback_cue", argument)), "success");
    QJsonObject status = Send("get_playback_status", argument);
    EXPECT_EQ(Status(status), "success");
    EXPECT_EQ(status["data"].toString(), "4");
    EXPECT_EQ(Status(Send("stop_all")), "success");
    QJsonObject start = Send("start_ingame_preview");
    EXPECT_EQ(Status(start), "error");
    EXPECT_EQ(start["message"].toString(), "Failed to start the in-game preview.");
    EXPECT_EQ(listener.texts, (std::vector<std::string>{"pc", "127.0.0.1"}));
    Send("start_ingame_preview", {{"target_config_type", "switch"}, {"ip_address", "10.0.0.2"}});
    EXPECT_EQ(listener.texts, (std::vector<std::string>{"switch", "10.0.0.2"}));
    QJsonObject stop = Send("stop_ingame_preview");
    EXPECT_EQ(Status(stop), "error");
    EXPECT_EQ(stop["message"].toString(), "Failed to stop the in-game preview.");
    EXPECT_EQ(listener.codes, (std::vector<int>{8, 67, 14, 108, 108, 90}));
    ASSERT_GE(listener.targets.size(), 2u);
    EXPECT_NE(listener.targets[0], nullptr);

    // The commands answer what the preview wrote into the request.
    listener.answers = true;
    for (const auto& [answeredStatus, statusReply, answeredResult, resultReply] :
         {std::tuple{4, "success", true, "success"}, std::tuple{-1, "error", false, "error"},
          std::tuple{2, "error", true, "success"}}) {
        listener.status = answeredStatus;
        listener.result = answeredResult;
        QJsonObject reply = Send("get_playback_status", argument);
        EXPECT_EQ(Status(reply), statusReply);
        EXPECT_EQ(reply["data"].toString().toStdString(), std::to_string(answeredStatus));
        EXPECT_EQ(Status(Send("start_ingame_preview")), resultReply);
        EXPECT_EQ(Status(Send("stop_ingame_preview")), resultReply);
    }

    EXPECT_EQ(Message(Send("get_playback_status", {{"cue", QString::fromStdString(Find("CueSheet", "BGM"))}})),
              "Specified object is not Cue.");
    EXPECT_EQ(Message(Send("start_playback_cue")), "Cue is not found.");
}

} // namespace
