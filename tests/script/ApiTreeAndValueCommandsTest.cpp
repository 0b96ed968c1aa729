#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiTypes.h"
#include "script/KfApiValues.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;

// Root, global folder, work unit "Music" with the cue sheet "BGM" holding the
// cues "A" (in a folder) and "B".
class ApiTreeQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.SetLogSink([this](int, const std::string& text) { logs.push_back(text); });
        root = KfProjectGenerator::CreateRoot();
        manager.SetRoot(root);
        global = QivTest::AddNode<KfOoGlobalFolder>(root, "GlobalSettings");
        auto* units = QivTest::AddNode<KfOoWorkUnitFolder>(root, "WorkUnits");
        unit = QivTest::AddNode<KfOoWorkUnit>(units, "Music");
        auto* sheets = QivTest::AddNode<KfOoCueSheetFolder>(unit, "CueSheet");
        sheet = QivTest::AddNode<KfOoCueSheet>(sheets, "BGM");
        auto* folder = QivTest::AddNode<KfOoCueFolder>(sheet, "Folder");
        a = QivTest::AddNode<KfOoCueSynthCue>(folder, "A");
        b = QivTest::AddNode<KfOoCueSynthCue>(sheet, "B");
        dispatcher = std::make_unique<KfApi::KfApiDispatcher>(manager);
    }
    void TearDown() override
    {
        dispatcher.reset();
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
    std::string Data(const std::string& function, const QJsonObject& arguments = {})
    {
        QJsonObject reply = Send(function, arguments);
        EXPECT_EQ(reply["status"].toString(), "success") << reply["message"].toString().toStdString();
        return reply["data"].toString().toStdString();
    }
    std::string Error(const std::string& function, const QJsonObject& arguments = {})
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

    std::vector<std::string> logs;
    KfCoreManager manager;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher;
    KfOoKestoForgeV2Root* root = nullptr;
    KfOoGlobalFolder* global = nullptr;
    KfOoWorkUnit* unit = nullptr;
    KfOoCueSheet* sheet = nullptr;
    KfOoCueSynthCue* a = nullptr;
    KfOoCueSynthCue* b = nullptr;
};

TEST_F(ApiTreeQueryTest, TypeNames)
{
    EXPECT_EQ(KfApi::GetApiTypeName(Qivx::TypeInfoOf<KfOoCueSheet>()), "CueSheet");
    EXPECT_EQ(KfApi::GetApiTypeName(Qivx::TypeInfoOf<KfOoCueSynthCue>()), "Cue");
    EXPECT_EQ(KfApi::GetTypeInfoFromApiTypeName("Cue"), Qivx::TypeInfoOf<KfOoCueSynthCue>());
    EXPECT_EQ(KfApi::GetTypeInfoFromApiTypeName("CueSheet"), Qivx::TypeInfoOf<KfOoCueSheet>());
    for (const char* none : {"", "KfOoCueSheet", "cuesheet", "NoSuchType"})
        EXPECT_EQ(KfApi::GetTypeInfoFromApiTypeName(none), Qivx::TypeInfoOfVoid()) << none;
}

TEST_F(ApiTreeQueryTest, FindsByTypeAndName)
{
    const std::string rootId = Data("get_root");
    EXPECT_FALSE(rootId.empty());
    const std::string bgm = Data("find_object", Args({{"type", "CueSheet"}, {"name", "BGM"}}));
    EXPECT_FALSE(bgm.empty());
    EXPECT_EQ(Data("find_object", Args({{"type", "CueSheet"}, {"name", "bgm"}})), "");
    // An id the table does not hold searches from the root.
    EXPECT_EQ(Data("find_object", Args({{"search_root", "nope"}, {"type", "CueSheet"}, {"name", "BGM"}})), bgm);
    EXPECT_EQ(Error("get_child_object", Args({{"type", "Cue"}})), "Object name is not specified.");
    EXPECT_EQ(Error("get_child_object"), "Object type is not specified.");
    EXPECT_EQ(Error("find_objects"), "Specified type [] is not currently available.");

    QJsonObject cues = Send("find_objects", Args({{"type", "Cue"}}));
    const QJsonArray ids = cues["data"].toArray();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(Data("get_type_name", Args({{"target", ids[0].toString().toStdString()}})), "Cue");
    // Depth first: "A" inside the folder comes before "B".
    EXPECT_EQ(Data("get_object_path", Args({{"target", ids[0].toString().toStdString()}})),
              "/WorkUnits/Music/CueSheet/BGM/Folder/A");
    EXPECT_EQ(Send("get_child_objects", Args({{"parent", bgm}, {"type", "Cue"}}))["data"].toArray().size(), 1);
}

TEST_F(ApiTreeQueryTest, ParentsPathsAndFolders)
{
    const std::string bgm = Data("find_object", Args({{"type", "CueSheet"}, {"name", "BGM"}}));
    const std::string cueA = Data("find_object", Args({{"type", "Cue"}, {"name", "A"}}));
    EXPECT_EQ(Data("get_parent", Args({{"target", cueA}, {"type", "CueSheet"}})), bgm);
    EXPECT_EQ(Data("get_parent", Args({{"target", bgm}, {"type", "CueSheet"}})), "");

    const std::string path = Data("get_object_path", Args({{"target", bgm}}));
    EXPECT_EQ(Data("get_object_from_path", Args({{"object_path", path}})), bgm);
    EXPECT_EQ(Data("get_object_from_path", Args({{"object_path", path.substr(1)}})), "");
    EXPECT_EQ(Error("get_object_path", Args({{"target", "nope"}})), "Target is not found.");

    EXPECT_FALSE(Data("get_global_folder", Args({{"type", "GlobalFolder"}})).empty());
    const std::string music = Data("get_workunit", Args({{"name", "Music"}}));
    EXPECT_FALSE(music.empty());
    EXPECT_EQ(Data("get_workunit", Args({{"name", "music"}})), "");
    EXPECT_FALSE(Data("get_cuesheet_rootfolder", Args({{"workunit", music}})).empty());
    EXPECT_EQ(Error("get_cuesheet_rootfolder", Args({{"workunit", bgm}})), "Specified object is not WorkUnit.");
}

TEST_F(ApiTreeQueryTest, SelectionRoundTrip)
{
    EXPECT_TRUE(Send("get_selected_objects", Args({{"type", "Cue"}}))["data"].toArray().isEmpty());
    const std::string cueB = Data("find_object", Args({{"type", "Cue"}, {"name", "B"}}));
    EXPECT_EQ(Send("select_object", Args({{"target", cueB}}))["status"].toString(), "success");
    const QJsonArray selected = Send("get_selected_objects", Args({{"type", "Cue"}}))["data"].toArray();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].toString().toStdString(), cueB);
    EXPECT_TRUE(Send("get_selected_objects", Args({{"type", "CueSheet"}}))["data"].toArray().isEmpty());
}

TEST_F(ApiTreeQueryTest, SelectObjectTakesAUniqueIdNoReplyHandedOut)
{
    const std::string uniqA = KfApi::GetUniqIdText(*a);
    EXPECT_EQ(Send("select_object", Args({{"target", uniqA}}))["status"].toString(), "success");
    const QJsonArray selected = Send("get_selected_objects", Args({{"type", "Cue"}}))["data"].toArray();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].toString().toStdString(), uniqA);
    // Other commands still take only handed-out ids; an unknown id selects nothing.
    EXPECT_EQ(Error("get_object_path", Args({{"target", KfApi::GetUniqIdText(*b)}})), "Target is not found.");
    EXPECT_EQ(Error("select_object", Args({{"target", "00000000-0000-0000-0000-000000000001"}})),
              "Target is not found.");
}

// A project opened again holds its objects under the same unique ids: an id
// handed out before names nothing in the new tree, for "select_object" as
// for every other command, until a reply hands it out again.
TEST_F(ApiTreeQueryTest, AnIdOfAnEarlierTreeNamesNothing)
{
    const std::string cueA = Data("find_object", Args({{"type", "Cue"}, {"name", "A"}}));
    auto* again = KfProjectGenerator::CreateRoot();
    auto* sheets = QivTest::AddNode<KfOoCueSheetFolder>(
        QivTest::AddNode<KfOoWorkUnit>(QivTest::AddNode<KfOoWorkUnitFolder>(again, "WorkUnits"), "Music"), "CueSheet");
    auto* sameA = QivTest::AddNode<KfOoCueSynthCue>(QivTest::AddNode<KfOoCueSheet>(sheets, "BGM"), "A");
    sameA->SetOoUniqId(a->GetOoUniqId());
    Qivx::Selka::Selka2Object* earlier = manager.GetRootObject();
    manager.SetRoot(again);
    delete earlier;
    for (const char* command : {"get_object_path", "select_object"})
        EXPECT_EQ(Error(command, Args({{"target", cueA}})), "Target is not found.") << command;
    EXPECT_TRUE(Send("get_selected_objects", Args({{"type", "Cue"}}))["data"].toArray().isEmpty());
    EXPECT_EQ(Data("find_object", Args({{"type", "Cue"}, {"name", "A"}})), cueA);
    EXPECT_EQ(Send("select_object", Args({{"target", cueA}}))["status"].toString(), "success");
}

TEST_F(ApiTreeQueryTest, ValuesSetAndReadBack)
{
    const std::string cue = Data("find_object", Args({{"type", "Cue"}, {"name", "B"}}));
    EXPECT_EQ(Send("set_value", Args({{"target", cue}, {"field_name", "Volume"}, {"value", "0.5"}}))["status"], "success");
    EXPECT_EQ(Data("get_value", Args({{"target", cue}, {"field", "Volume"}})), "0.5");
    EXPECT_EQ(Error("get_value", Args({{"target", cue}, {"field", "NoSuchField"}})),
              "Specified field [NoSuchField] is not available.");
    EXPECT_EQ(Error("get_value", Args({{"target", cue}})), "Field name is not specified.");

    QJsonObject twice = Args({{"target", cue}});
    twice["field_names"] = QJsonArray{"Volume", "Name", "Volume"};
    QJsonObject reply = Send("get_values", twice);
    EXPECT_EQ(reply["status"].toString(), "success");
    EXPECT_EQ(reply["data"].toObject()["Name"].toString(), "B");

    // Applied in key order: CueID before Volume; the refused CueID stops it.
    a->SetCueID(7);
    QJsonObject values = Args({{"target", cue}});
    values["field_name_and_values"] = QJsonObject{{"Volume", "0.25"}, {"CueID", "7"}};
    EXPECT_EQ(Error("set_values", values), "Failed to set a value. CueID");
    EXPECT_EQ(Data("get_value", Args({{"target", cue}, {"field", "Volume"}})), "0.5");
    values["field_name_and_values"] = QJsonObject{{"Volume", "0.25"}, {"CueID", "8"}};
    EXPECT_EQ(Send("set_values", values)["status"].toString(), "success");
    EXPECT_EQ(b->GetCueID(), 8u);

    EXPECT_EQ(Error("set_value", Args({{"target", cue}, {"field", "Name"}, {"value", std::string(129, 'x')}})),
              "Failed to set a value. Invalid input value. Over 128 characters.\"" + std::string(129, 'x') + "\"");
}

// A rename to a name a sibling already has, of any class, is refused
// saying which sibling has it; other refusals of a name say theirs.
TEST_F(ApiTreeQueryTest, ARenameToASiblingsNameSaysWhichSiblingHasIt)
{
    const std::string cue = Data("find_object", Args({{"type", "Cue"}, {"name", "B"}}));
    const std::string clash = "A sibling in the same folder already has the name \"Folder\": " +
                              KfApi::KfApiMessage::GetTypeLabel(a->GetParent()->GetTypeInfo()) + " \"" +
                              a->GetParent()->GetPath() + "\".";
    const auto sheetClash = [&](const std::string& name) {
        return "A cue of the same cue sheet already has the name \"" + name + "\": " +
               KfApi::KfApiMessage::GetTypeLabel(a->GetTypeInfo()) + " \"" + a->GetPath() + "\".";
    };
    const struct {
        const char* function;
        const char* value;
        std::string message;
    } cases[] = {
        {"set_value", "Folder", "Failed to set a value. " + clash},
        {"set_value", " Folder ", "Failed to set a value. " + clash},
        {"set_values", "Folder", "Failed to set a value. DisplayName: " + clash},
        // "A" is a cue of the same cue sheet, not a sibling: still its name.
        {"set_value", "A", "Failed to set a value. " + sheetClash("A")},
        {"set_value", "a", "Failed to set a value. " + sheetClash("a")},
    };
    for (const auto& c : cases) {
        QJsonObject arguments = Args({{"target", cue}});
        if (std::string(c.function) == "set_values") {
            arguments["data"] = QJsonObject{{"Name", c.value}};
        } else {
            arguments["field"] = "Name";
            arguments["value"] = c.value;
        }
        EXPECT_EQ(Error(c.function, arguments), c.message) << c.function << " " << c.value;
        EXPECT_EQ(b->GetName(), "B");
    }
    // Names compare with case here: "folder" is no sibling's.
    EXPECT_EQ(Send("set_value", Args({{"target", cue}, {"field", "Name"}, {"value", "folder"}}))["status"], "success");

    // The stored name is no field of scripts, free or not.
    for (const char* name : {"Free", "A"})
        EXPECT_EQ(Error("set_value", Args({{"target", cue}, {"field", "SelkaName"}, {"value", name}})),
                  "Failed to set a value. \"SelkaName\" is no field that scripts set: the field \"Name\" renames the "
                  "object.")
            << name;

    // A name kept with blanks around it is the name without them, on both
    // sides of the comparison.
    const std::string cueA = Data("find_object", Args({{"type", "Cue"}, {"name", "A"}}));
    EXPECT_EQ(Send("set_value", Args({{"target", cueA}, {"field", "Name"}, {"value", " Zed "}}))["status"], "success");
    EXPECT_EQ(a->GetName(), " Zed ");
    for (const char* taken : {"zed", "Zed ", " ZED"})
        EXPECT_EQ(Error("set_value", Args({{"target", cue}, {"field", "Name"}, {"value", taken}})),
                  "Failed to set a value. " + sheetClash(QString(taken).trimmed().toStdString()))
            << taken;
    EXPECT_EQ(Send("set_value", Args({{"target", cueA}, {"field", "Name"}, {"value", "Zed"}}))["status"], "success");
}

TEST(ApiFieldNames, AliasesApplyOnlyWhereTheClassHasTheKey)
{
    QivTest::InitializeMetaOnce();
    struct Case {
        Qivx::TypeInfo type;
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {Qivx::TypeInfoOf<KfOoVoicePool>(), "CodecType", "VoicePoolCodecType"},
        {Qivx::TypeInfoOf<KfOoVoicePool>(), "StreamType", "VoicePoolStreamType"},
        {Qivx::TypeInfoOf<KfOoCueSynthCue>(), "StreamType", "StreamType"},
        {Qivx::TypeInfoOf<KfOoCueSynthCue>(), "Pan3dAngle", "PanAngle"},
        {Qivx::TypeInfoOf<KfOoTavenGraph>(), "GraphType", "ControlDestinationType"},
        {Qivx::TypeInfoOf<KfOoCueSynthCue>(), "GraphType", "GraphType"},
        {Qivx::TypeInfoOf<KfOoCategory>(), "CategoryCueLimitNum", "CueLimits"},
        {Qivx::TypeInfoOf<KfOoCategory>(), "CategoryCueLimitEnableFlag", "CueLimitEnableFlag"},
        {Qivx::TypeInfoOf<KfOoCueSynthCue>(), "Volume", "Volume"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KfApi::GetFieldKeyFromApiFieldName(c.name, Qivx::GetClassTypeInfo(c.type)), c.key) << c.name;
}

// A class of this test alone, which gains a field after a name was asked.
struct LateFields : Qivx::Selka::Selka2Object {
    const int& GetA() const { return a; }
    void SetA(int v) { a = v; }
    int a = 0;
};

TEST(ApiFieldNames, AKeyIsMadeAgainOnceTheClassGainsAField)
{
    QivTest::InitializeMetaOnce();
    Qivx::Reflection::FieldMap none;
    std::vector<Qivx::TypeInfo> bases;
    std::vector<Qivx::Attribute*> attributes;
    Qivx::RegisterClassTypeInfo(Qivx::TypeInfoOf<LateFields>(), "QivTest.LateFields", none, bases, attributes, false);
    const Qivx::ClassTypeInfo& handle = Qivx::GetClassTypeInfo(Qivx::TypeInfoOf<LateFields>());
    EXPECT_EQ(KfApi::GetFieldKeyFromApiFieldName("CodecType", handle), "CodecType");
    EXPECT_EQ(KfApi::GetFieldKeyFromApiFieldName("CodecType", handle), "CodecType");

    Qivx::Reflection::FieldMap added;
    added.emplace("VoicePoolCodecType", Qivx::Reflection::make_accessor_field<LateFields>(
                                            "VoicePoolCodecType", &LateFields::GetA, &LateFields::SetA, true, {}));
    ASSERT_TRUE(Qivx::AddClassFields(Qivx::TypeInfoOf<LateFields>(), added));
    EXPECT_EQ(KfApi::GetFieldKeyFromApiFieldName("CodecType", handle), "VoicePoolCodecType");
}

TEST_F(ApiTreeQueryTest, SetValueNeedsAnEditorThatWrites)
{
    auto* track = QivTest::AddNode<KfOoCueSynthActionTrack>(b, "Actions");
    auto* action = QivTest::AddNode<KfOoActionPlaybackParam>(track, "Action");
    const auto type = action->GetActionType();
    // Shown, but its editor only reads.
    EXPECT_FALSE(KfApi::SetValue(nullptr, manager, action, "ActionType", "0"));
    EXPECT_EQ(action->GetActionType(), type);
    // No display attribute at all.
    EXPECT_FALSE(KfApi::SetValue(nullptr, manager, b, "BusSendEnableFlag", "False"));
    EXPECT_TRUE(KfApi::SetValue(nullptr, manager, b, "Volume", "0.5"));
}

// The flags that another field's control shows have no display attribute
// of their own and are set all the same: a cue's second bus send starts
// sending once its flag is on, and its level can be set then.
TEST_F(ApiTreeQueryTest, ABusSendsUseFlagIsSetAndLetsItsLevelBeSet)
{
    auto* map = QivTest::AddNode<KfOoBusMap>(global, "Sends");
    map->SetDspBusName1("Reverb");
    b->SetBusMap(map);
    EXPECT_FALSE(KfApi::SetValue(nullptr, manager, b, "BusSendEx1", "0.5")) << "a send not in use";
    EXPECT_TRUE(KfApi::SetValue(nullptr, manager, b, "BusSendExUseFlag1", "True"));
    EXPECT_TRUE(b->GetBusSendExUseFlag1());
    EXPECT_TRUE(KfApi::SetValue(nullptr, manager, b, "BusSendEx1", "0.5"));
    EXPECT_FLOAT_EQ(b->GetBusSendEx1(), 0.5F);
    EXPECT_FALSE(KfApi::SetValue(nullptr, manager, b, "BusSendExUseFlag8", "True")) << "no such slot";
}

TEST_F(ApiTreeQueryTest, ReferencesReadAsIdsAndClearOnUnknownIds)
{
    auto* track = QivTest::AddNode<KfOoCueSynthTrack>(b, "Track");
    auto* link = QivTest::AddNode<KfOoCueSynthLink>(track, "Link");
    link->SetLinkCueSynth(a);
    const std::string linkId = Data("find_object", Args({{"type", "CueSynthLink"}, {"name", "Link"}}));
    const std::string cueA = Data("find_object", Args({{"type", "Cue"}, {"name", "A"}}));
    EXPECT_EQ(Data("get_value", Args({{"target", linkId}, {"field", "LinkCueSynth"}})), cueA);
    EXPECT_EQ(Send("set_value", Args({{"target", linkId}, {"field", "LinkCueSynth"}, {"value", "unknown"}}))["status"],
              "success");
    EXPECT_EQ(link->GetLinkCueSynth(), nullptr);
    EXPECT_EQ(Data("get_value", Args({{"target", linkId}, {"field", "LinkCueSynth"}})), "");
}

// Links are named after the cue they play, so a track that plays a cue twice
// holds two links of one name: a reference to the second reads as that link.
TEST_F(ApiTreeQueryTest, AReferenceToTheSecondOfTwoSameNamedSiblingsReadsAsIt)
{
    auto* track = QivTest::AddNode<KfOoCueSynthTrack>(b, "Track");
    QivTest::AddNode<KfOoCueSynthLink>(track, "A")->SetLinkCueSynth(a);
    auto* second = QivTest::AddNode<KfOoCueSynthLink>(track, "A");
    second->SetLinkCueSynth(a);
    auto* mark = QivTest::AddNode<KfOoBookMark>(global, "Mark");
    mark->SetBookMarkObject(second);
    KfApi::KfApiObjectTable& table = dispatcher->GetObjectTable();
    const std::string markId = table.GetObjectId(mark);
    const std::string secondId = table.GetObjectId(second);
    ASSERT_FALSE(secondId.empty());
    EXPECT_EQ(Data("get_value", Args({{"target", markId}, {"field", "BookMarkObject"}})), secondId);
}

TEST_F(ApiTreeQueryTest, EncryptionKeyIsNeverShown)
{
    const std::string bgm = Data("find_object", Args({{"type", "CueSheet"}, {"name", "BGM"}}));
    EXPECT_EQ(Data("get_value", Args({{"target", bgm}, {"field", "KeyCode"}})), "0");
    Send("set_value", Args({{"target", bgm}, {"field", "KeyCode"}, {"value", "987654321"}}));
    EXPECT_EQ(sheet->GetKeyCode(), 987654321u);
    EXPECT_EQ(Data("get_value", Args({{"target", bgm}, {"field", "KeyCode"}})), "********");
    for (const std::string& line : logs)
        EXPECT_EQ(line.find("987654321"), std::string::npos) << line;
}

TEST_F(ApiTreeQueryTest, UserSettingsAndActualValues)
{
    EXPECT_EQ(Error("get_user_settings"), "UserSettings is not found.");
    QivTest::AddNode<KfOoUserSettings>(root, "UserSettings");
    EXPECT_FALSE(Data("get_user_settings").empty());
    const std::string cue = Data("find_object", Args({{"type", "Cue"}, {"name", "B"}}));
    EXPECT_EQ(Error("get_actual_value", Args({{"target", cue}, {"field", "Volume"}})), "Field name is not specified.");
    EXPECT_EQ(Data("get_actual_value", Args({{"target", cue}, {"field_name", "Volume"}})), "1");
}

TEST_F(ApiTreeQueryTest, CleanAllKeepsThePreviewCache)
{
    QTemporaryDir dir;
    auto* project = QivTest::AddNode<KfOoProjectV2>(root, "Game");
    project->SetProjectFilePath(dir.filePath("Game.ksfgproj").toStdString());
    // Without a cache folder there is nothing to do.
    EXPECT_EQ(Send("clean_all")["status"].toString(), "success");
    QDir().mkpath(dir.filePath("Game_Cache/PreviewCache"));
    QDir().mkpath(dir.filePath("Game_Cache/Sheet"));
    QFile(dir.filePath("Game_Cache/Sheet/a.bin")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("Game_Cache/top.bin")).open(QIODevice::WriteOnly);
    EXPECT_EQ(Send("clean_all")["status"].toString(), "success");
    EXPECT_EQ(QDir(dir.filePath("Game_Cache")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"PreviewCache"});
}

TEST_F(ApiTreeQueryTest, ABookmarkOfAnExcludedWorkUnitsCueListsNoId)
{
    QivTest::AddNode<KfOoBookMarkFolder>(root, "BookMarks");
    auto* other = QivTest::AddNode<KfOoWorkUnit>(unit->GetParent(), "Voice");
    auto* kept = QivTest::AddNode<KfOoCueSynthCue>(
        QivTest::AddNode<KfOoCueSheet>(QivTest::AddNode<KfOoCueSheetFolder>(other, "CueSheet"), "VO"), "Kept");
    const std::string cueB = Data("find_object", Args({{"type", "Cue"}, {"name", "B"}}));
    const std::string keptId = Data("find_object", Args({{"type", "Cue"}, {"name", "Kept"}}));
    ASSERT_EQ(Send("add_bookmark", Args({{"target", cueB}}))["status"], "success");
    ASSERT_EQ(Send("add_bookmark", Args({{"target", keptId}}))["status"], "success");
    const std::string music = Data("get_workunit", Args({{"name", "Music"}}));
    ASSERT_EQ(Send("exclude_workunit", Args({{"workunit", music}}))["status"], "success");

    const QJsonObject reply = Send("get_bookmarks");
    ASSERT_EQ(reply["status"], "success");
    const QJsonArray marked = reply["data"].toArray();
    ASSERT_EQ(marked.size(), 2);
    // Every id a reply hands out names its object for the next request.
    EXPECT_EQ(marked[0].toString().toStdString(), "");
    EXPECT_EQ(marked[1].toString().toStdString(), keptId);
    EXPECT_EQ(kept->GetName(), "Kept");
}

} // namespace
