// The creation dialogs as a user meets them: kf_dialog_shot opens each
// through the windowed runner over a copy of the sample project that holds
// what they choose from, drives it by a script and keeps its captures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "tests/views/CreationDialogFixture.h"
#include "tests/views/DialogShotRunner.h"

namespace {

using QivTest::DialogShot;
using QivTest::FindNode;
using QivTest::Script;

std::string Cue(const std::string& path) { return std::string(QivTest::kMusicSheets) + "/" + path; }

class CreationDialogShotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        project = new std::string(QivTest::WriteCreationDialogProject(*folder));
    }
    static void TearDownTestSuite()
    {
        delete project;
        delete folder;
    }

    static DialogShot Run(const std::string& dialog, const QJsonObject& script, const QivTest::ShotArguments& arguments)
    {
        return QivTest::RunDialogShot(dialog, script, arguments, *project);
    }

    static QTemporaryDir* folder;
    static std::string* project;
};

QTemporaryDir* CreationDialogShotTest::folder = nullptr;
std::string* CreationDialogShotTest::project = nullptr;

// The texts of the questions asked, in order.
std::vector<std::string> Questions(const DialogShot& shot)
{
    std::vector<std::string> texts;
    for (const QJsonValue& question : shot.report.value("questions").toArray())
        texts.push_back(question.toObject().value("text").toString().toStdString());
    return texts;
}

std::vector<std::string> Items(const QJsonObject& node)
{
    std::vector<std::string> items;
    for (const QJsonValue& item : node.value("items").toArray())
        items.push_back(item.isObject() ? item.toObject().value("text").toString().toStdString()
                                        : item.toString().toStdString());
    return items;
}

QJsonArray Size(const QJsonObject& tree)
{
    const QJsonArray geometry = tree.value("geometry").toArray();
    return {geometry.at(2), geometry.at(3)};
}

// The dialog's window and the named widgets, as built.
void ExpectWindow(const DialogShot& shot, const char* objectName, const char* title, int width, int height,
                  const std::vector<const char*>& widgets)
{
    const QJsonObject tree = shot.Tree(objectName);
    EXPECT_EQ(tree.value("objectName").toString(), objectName) << shot.Describe();
    EXPECT_EQ(tree.value("title").toString(), title);
    EXPECT_EQ(Size(tree), (QJsonArray{width, height})) << objectName;
    for (const char* widget : widgets)
        EXPECT_FALSE(FindNode(tree, widget).isEmpty()) << objectName << ": " << widget;
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot(objectName)), 8) << objectName;
}

TEST_F(CreationDialogShotTest, MarkerDialogOffersOnlyLoopsOnMidiCuesAndWarnsOfTheirTempoChanges)
{
    const std::string many =
        "There are multiple tempo change events. \nThe combination of tempo changes and markers is not supported, "
        "\nso the markers may not be positioned correctly.";
    const std::string late = "The tempo is specified from the middle of the event. \nMarker positions may not be set "
                             "correctly.";
    struct Case {
        const char* cue;
        std::vector<std::string> kinds;
        std::vector<std::string> warnings;
    };
    const std::vector<std::string> all = {"Sequence Loop", "Sequence Start", "Sequence End", "Callback",
                                          "Sequence End for KAVUN"};
    const Case cases[] = {
        {"BGM/MidiTwo", {"Sequence Loop"}, {many}},
        {"BGM/MidiLate", {"Sequence Loop"}, {late}},
        {"BGM/MidiFirst", {"Sequence Loop"}, {}},
        {"BGM/Title", all, {}},
    };
    for (const Case& c : cases) {
        const DialogShot shot = Run("DialogAddMarker", {}, {{"parent", Cue(c.cue)}});
        ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
        const QJsonObject tree = shot.Tree("DialogAddMarker");
        EXPECT_EQ(Items(FindNode(tree, "comboBoxType")), c.kinds) << c.cue;
        EXPECT_EQ(Questions(shot), c.warnings) << c.cue;
    }

    // A parent with a sequence end lists the kind but cannot take another.
    const DialogShot ended = Run("DialogAddMarker", {}, {{"parent", Cue("BGM/Ended")}});
    EXPECT_EQ(FindNode(ended.Tree("DialogAddMarker"), "comboBoxType").value("disabledItems").toArray(),
              QJsonArray{2});
    ExpectWindow(ended, "DialogAddMarker", "Add Marker", 400, 405,
                 {"comboBoxType", "lineEditName", "spinBoxStartPosition", "groupBoxLoopSettings", "spinBoxEndPosition",
                  "radioButtonLoopInfinite", "radioButtonNumberOfLoops", "spinBoxLoopNum", "groupBoxCallback",
                  "spinBoxId", "lineEditTag", "pushButtonOk", "pushButtonCancel", "labelUnitStartMsec"});
}

TEST_F(CreationDialogShotTest, MarkerTimesLimitEachOther)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogAddMarker": {"steps": [
        {"set_text": "spinBoxStartPosition", "text": "500"}, {"capture": "start500"},
        {"set_text": "spinBoxEndPosition", "text": "800"}, {"capture": "end800"},
        {"set_text": "spinBoxStartPosition", "text": "900"}, {"capture": "startAbove"},
        {"select": "comboBoxType", "index": 3}, {"set_text": "spinBoxStartPosition", "text": "3600000"},
        {"capture": "callback"}], "end": "accept"}}})");
    const DialogShot shot = Run("DialogAddMarker", script, {{"parent", Cue("BGM/Title")}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    const auto value = [&](const char* capture, const char* widget, const char* key) {
        return FindNode(shot.Tree(QStringLiteral("DialogAddMarker-") + capture), widget).value(key).toDouble();
    };
    EXPECT_EQ(value("start500", "spinBoxEndPosition", "minimum"), 501);
    EXPECT_EQ(value("end800", "spinBoxStartPosition", "maximum"), 799);
    EXPECT_EQ(value("startAbove", "spinBoxStartPosition", "value"), 799);
    EXPECT_EQ(value("callback", "spinBoxStartPosition", "maximum"), 3600000);
    EXPECT_EQ(value("callback", "spinBoxStartPosition", "value"), 3600000);
    EXPECT_FALSE(FindNode(shot.Tree("DialogAddMarker-callback"), "groupBoxLoopSettings").value("enabled").toBool());
    EXPECT_TRUE(FindNode(shot.Tree("DialogAddMarker-callback"), "groupBoxCallback").value("enabled").toBool());
    EXPECT_EQ(shot.Output("type").toString(), "Qivx.QivKestoForge.KfCore.KfOoEventCallback");
    EXPECT_EQ(shot.Output("startTime").toDouble(), 3600000);
}

TEST_F(CreationDialogShotTest, MarkerNameFollowsTheKindUntilTypedAndAnEmptyOneTakesTheDefault)
{
    struct Case {
        const char* steps;
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {R"([{"select": "comboBoxType", "index": 3}])", "Callback", "KfOoEventCallback"},
        {R"([{"select": "comboBoxType", "index": 1}, {"select": "comboBoxType", "index": 4}])", "SeqEndForKAVUN",
         "KfOoEventSequenceEndForKavun"},
        {R"([{"set_text": "lineEditName", "text": ""}, {"type": "lineEditName", "text": "Intro"},
             {"select": "comboBoxType", "index": 3}])",
         "Intro", "KfOoEventCallback"},
        {R"([{"set_text": "lineEditName", "text": ""}, {"select": "comboBoxType", "index": 1}])", "SeqStart",
         "KfOoEventOn"},
    };
    for (const Case& c : cases) {
        const QJsonObject script{
            {"dialogs", QJsonObject{{"DialogAddMarker", QJsonObject{{"steps", QJsonDocument::fromJson(c.steps).array()},
                                                                    {"end", "accept"}}}}}};
        const DialogShot shot = Run("DialogAddMarker", script, {{"parent", Cue("BGM/Title")}});
        ASSERT_EQ(shot.Result(), 1) << shot.Describe();
        EXPECT_EQ(shot.Output("name").toString(), c.name) << c.steps;
        EXPECT_EQ(shot.Output("type").toString(), QStringLiteral("Qivx.QivKestoForge.KfCore.") + c.type);
    }
}

TEST_F(CreationDialogShotTest, MarkerDialogOpensAtThePositionWithTheTemplateLoop)
{
    const DialogShot shot = Run("DialogAddMarker", Script(R"({"dialogs": {"DialogAddMarker": {"end": "accept"}}})"),
                                {{"parent", Cue("BGM/Title")}, {"position", "1234.9"}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    EXPECT_EQ(shot.Output("name").toString(), "Loop");
    EXPECT_EQ(shot.Output("startTime").toDouble(), 1234);
    EXPECT_EQ(shot.Output("endTime").toDouble(), 2034);
    EXPECT_FALSE(shot.Output("infiniteLoop").toBool());
    EXPECT_EQ(shot.Output("loopCount").toInt(), 4);
    const QJsonObject tree = shot.Tree("DialogAddMarker");
    EXPECT_TRUE(FindNode(tree, "radioButtonNumberOfLoops").value("checked").toBool());
    EXPECT_TRUE(FindNode(tree, "spinBoxLoopNum").value("enabled").toBool());
}

TEST_F(CreationDialogShotTest, BankNamesAreRefusedWhenEmptyTakenWithLetterCaseOrNoFileName)
{
    struct Case {
        const char* name;
        std::vector<std::string> questions;
        int result;
    };
    const Case cases[] = {
        {"", {"SoundProgramBank name is empty."}, 0},
        {"Piano", {"A SoundProgramBank of the same name already exists."}, 0},
        {"piano", {}, 1},
        {"..", {"The sound program bank name \"..\" is \".\" or \"..\" and cannot be used as a file name."}, 0},
    };
    for (const Case& c : cases) {
        const QJsonObject script{
            {"dialogs", QJsonObject{{"DialogCreateSoundProgramBank",
                                     QJsonObject{{"steps", QJsonArray{QJsonObject{{"set_text", "lineEditSoundProgramBankName"},
                                                                                  {"text", c.name}},
                                                                      QJsonObject{{"click", "pushButtonAdd"}}}}}}}}};
        const DialogShot shot = Run("DialogCreateSoundProgramBank", script, {{"banks", "Piano,Drums"}});
        EXPECT_EQ(Questions(shot), c.questions) << c.name << shot.Describe();
        EXPECT_EQ(shot.Result(), c.result) << c.name;
    }

    const DialogShot programs = Run("DialogCreateSoundProgramBank", Script(R"({"dialogs": {
        "DialogCreateSoundProgramBank": {"steps": [{"capture": "open"}, {"set_text": "spinBox", "text": "500"}],
                                         "end": "accept"}}})"),
                                    {});
    ASSERT_EQ(programs.Result(), 1) << programs.Describe();
    const QJsonObject open = FindNode(programs.Tree("DialogCreateSoundProgramBank-open"), "spinBox");
    EXPECT_EQ(open.value("value").toInt(), 8);
    EXPECT_EQ(open.value("minimum").toInt(), 1);
    EXPECT_EQ(open.value("maximum").toInt(), 128);
    EXPECT_EQ(programs.Output("programs").toInt(), 128);
    EXPECT_EQ(programs.Output("name").toString(), "SoundProgramBank");
    ExpectWindow(programs, "DialogCreateSoundProgramBank", "Add Sound Program Bank", 500, 130,
                 {"labelTargetIcon_2", "labelTargetIcon_3", "labelSoundProgramBankName", "label_rootBusMap",
                  "lineEditSoundProgramBankName", "spinBox", "pushButtonAdd", "pushButtonCancel"});
}

TEST_F(CreationDialogShotTest, CategoriesTakeOnePerGroupTheNoneEntryClearsThemAndTheLimitHoldsOk)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogEditCategories": {"steps": [
        {"check": "treeWidget", "item": "Sound/BGM"}, {"check": "treeWidget", "item": "Sound/SE"},
        {"check": "treeWidget", "item": "Mood/Calm"}, {"capture": "two"},
        {"check": "treeWidget", "item": "None"}, {"capture": "none"},
        {"check": "treeWidget", "item": "Sound/Voice"}, {"check": "treeWidget", "item": "Mood/Tense"},
        {"capture": "back"}], "end": "accept"}}})");
    const DialogShot shot = Run("DialogEditCategories", script, {{"limit", "2"}});
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const auto checked = [&](const char* capture) {
        std::vector<std::string> names;
        const QJsonObject tree = FindNode(shot.Tree(QStringLiteral("DialogEditCategories-") + capture), "treeWidget");
        for (const QJsonValue& group : tree.value("items").toArray()) {
            if (group.toObject().value("checked").toBool())
                names.push_back(group.toObject().value("text").toString().toStdString());
            for (const QJsonValue& item : group.toObject().value("children").toArray())
                if (item.toObject().value("checked").toBool())
                    names.push_back(item.toObject().value("text").toString().toStdString());
        }
        return names;
    };
    const auto count = [&](const char* capture) {
        return FindNode(shot.Tree(QStringLiteral("DialogEditCategories-") + capture), "labelCount").value("text").toString();
    };
    EXPECT_EQ(checked("two"), (std::vector<std::string>{"SE", "Calm"}));
    EXPECT_EQ(count("two"), "Selected: 2 / 2");
    EXPECT_EQ(checked("none"), std::vector<std::string>{"None"});
    EXPECT_EQ(count("none"), "Selected: 0 / 2");
    EXPECT_EQ(checked("back"), (std::vector<std::string>{"Voice", "Tense"}));
    EXPECT_EQ(shot.Output("selected").toArray(), (QJsonArray{"Voice", "Tense"}));
    EXPECT_TRUE(shot.Output("acceptedByButton").toBool() || shot.Result() == 1);

    // One over the limit: OK is neither enabled nor the default.
    const DialogShot over = Run("DialogEditCategories", {}, {{"limit", "1"}, {"selected", "BGM,Calm"}});
    const QJsonObject ok = FindNode(over.Tree("DialogEditCategories"), "pushButtonOk");
    EXPECT_FALSE(ok.value("enabled").toBool()) << over.Describe();
    EXPECT_FALSE(ok.value("default").toBool());
    EXPECT_EQ(FindNode(over.Tree("DialogEditCategories"), "labelCount").value("text").toString(), "Selected: 2 / 1");
    EXPECT_GT(QivTest::DistinctColours(over.Screenshot("DialogEditCategories")), 8);
}

TEST_F(CreationDialogShotTest, LanguageSelectorClearsAndInvertsItsRows)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogLanguageSelector": {"steps": [
        {"click": "pushButtonInvertSelection"}, {"capture": "inverted"}, {"click": "pushButtonClearAll"},
        {"click": "pushButtonInvertSelection"}, {"click": "pushButtonOk"}]}}})");
    const DialogShot shot = Run("DialogLanguageSelector", script, {{"checked", "English"}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    EXPECT_FALSE(FindNode(shot.Tree("DialogLanguageSelector-inverted"), "checkBox_0").value("checked").toBool());
    EXPECT_EQ(shot.Output("selected").toArray(), QJsonArray{"English"});
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogLanguageSelector-inverted")), 8);
}

TEST_F(CreationDialogShotTest, MixerTavenGraphModeLeavesOutWhatTheBusUsesAndOffersItOnAnother)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogAddMixerTaven": {"steps": [
        {"select": "comboBoxTargetBus", "index": 1}, {"capture": "busA"},
        {"select": "comboBoxGraphType", "index": 1}, {"capture": "sendLevelA"},
        {"select": "comboBoxTargetBus", "index": 2}, {"capture": "busB"}], "end": "accept"}}})");
    const DialogShot shot =
        Run("DialogAddMixerTaven", script, {{"parent", std::string(QivTest::kMixer) + "/MT1"}, {"graph", "1"}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    const auto node = [&](const char* capture, const char* widget) {
        return FindNode(shot.Tree(QStringLiteral("DialogAddMixerTaven-") + capture), widget);
    };
    EXPECT_EQ(Items(node("busA", "comboBoxTargetBus")),
              (std::vector<std::string>{"MasterOut", "BusA", "BusB", "Reverb", "EQ"}));
    EXPECT_EQ(Items(node("busA", "comboBoxGraphType")),
              (std::vector<std::string>{"Pan Angle", "Send Level", "Pan Wideness", "Pan Spread"}));
    // BusA's one send has its graph already; the other has no destination.
    EXPECT_EQ(Items(node("sendLevelA", "comboBoxSendTo")), std::vector<std::string>{"None"});
    EXPECT_TRUE(node("sendLevelA", "groupBoxBusSend").value("enabled").toBool());
    EXPECT_FALSE(node("sendLevelA", "pushButtonOk").value("enabled").toBool());
    EXPECT_EQ(Items(node("busB", "comboBoxGraphType")),
              (std::vector<std::string>{"Volume", "Pan Angle", "Send Level", "Pan Wideness", "Pan Spread"}));
    EXPECT_FALSE(node("busB", "lineEditTavenName").value("enabled").toBool());
    EXPECT_FALSE(node("busB", "comboBoxTavenControl").value("enabled").toBool());
    EXPECT_EQ(shot.Output("name").toString(), "MT1");
    EXPECT_EQ(shot.Output("bus").toString(), "BusB");
    EXPECT_EQ(shot.Output("graphType").toInt(), 1);
    EXPECT_EQ(shot.Output("control").toString(), "Distance");
}

TEST_F(CreationDialogShotTest, MixerTavenCreateModePicksTheFirstFreeControlAndRefusesATakenName)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogAddMixerTaven": {"steps": [
        {"capture": "open"}, {"click": "pushButtonOk"}, {"set_text": "lineEditTavenName", "text": ""},
        {"capture": "empty"}, {"set_text": "lineEditTavenName", "text": "MT3"},
        {"select": "comboBoxTargetBus", "index": 2}, {"select": "comboBoxGraphType", "index": 2},
        {"capture": "sendWithoutSends"}, {"select": "comboBoxTargetBus", "index": 0}, {"click": "pushButtonOk"}]}}})");
    const DialogShot shot = Run("DialogAddMixerTaven", script, {{"parent", QivTest::kMixer}, {"name", "MT1"}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    const auto node = [&](const char* capture, const char* widget) {
        return FindNode(shot.Tree(QStringLiteral("DialogAddMixerTaven-") + capture), widget);
    };
    EXPECT_EQ(node("open", "comboBoxTavenControl").value("text").toString(), "11: C2");
    EXPECT_EQ(Items(node("open", "comboBoxTavenControl")),
              (std::vector<std::string>{"3: Distance", "10: C1", "11: C2", "12: C3"}));
    EXPECT_EQ(Questions(shot), std::vector<std::string>{"A Mixer TAVEN of the same name already exists."});
    EXPECT_FALSE(node("empty", "pushButtonOk").value("enabled").toBool());
    EXPECT_EQ(node("sendWithoutSends", "comboBoxGraphType").value("text").toString(), "Send Level");
    EXPECT_FALSE(node("sendWithoutSends", "pushButtonOk").value("enabled").toBool());
    EXPECT_EQ(shot.Output("name").toString(), "MT3");
    EXPECT_EQ(shot.Output("control").toString(), "C2");
    EXPECT_EQ(shot.Output("bus").toString(), "MasterOut");
    ExpectWindow(shot, "DialogAddMixerTaven", "Add Mixer Taven", 400, 342,
                 {"lineEditTavenName", "comboBoxTavenControl", "comboBoxTargetBus", "comboBoxGraphType",
                  "groupBoxBusSend", "comboBoxSendTo", "pushButtonOk", "pushButtonCancel"});
}

TEST_F(CreationDialogShotTest, TavenGraphMenuGivesMidiControlChangesAndBusSendsWithTheirLabels)
{
    const DialogShot midi = Run("DialogAddTaven", Script(R"({"dialogs": {"DialogAddTaven": {"steps": [
        {"choose": ["Create MIDI CC Graph", "CC8"], "from": "graphTypeButton"}], "end": "accept"}}})"),
                                {{"parent", Cue("BGM/Synth/Instrument")}, {"name", "Wheel"}});
    ASSERT_EQ(midi.Result(), 1) << midi.Describe();
    EXPECT_EQ(midi.Output("graphType").toInt(), 55);
    EXPECT_FALSE(midi.Output("isPluginParameter").toBool());
    EXPECT_EQ(midi.Output("parameterIndex").toInt(), 7);
    EXPECT_TRUE(midi.Captured("DialogAddTaven-menu")) << midi.Describe();
    EXPECT_EQ(FindNode(midi.Tree("DialogAddTaven"), "graphTypeButton").value("text").toString(), "CC8");

    const DialogShot send = Run("DialogAddTaven", Script(R"({"dialogs": {"DialogAddTaven": {"steps": [
        {"capture": "open"}, {"choose": ["BusSend", "BusSend1", "BusA"], "from": "graphTypeButton"}],
        "end": "accept"}}})"),
                                {{"parent", Cue("BGM/Title")}, {"name", "Sends"}});
    ASSERT_EQ(send.Result(), 1) << send.Describe();
    EXPECT_EQ(FindNode(send.Tree("DialogAddTaven-open"), "graphTypeButton").value("text").toString(), "Volume");
    EXPECT_EQ(FindNode(send.Tree("DialogAddTaven"), "graphTypeButton").value("text").toString(), "BusSend1 (BusA)");
    EXPECT_EQ(send.Output("graphType").toInt(), 21);
    EXPECT_EQ(send.Output("graphName").toString(), "BusA");
    // Distance drives the sample's TAVENs elsewhere, not below this cue.
    EXPECT_EQ(send.Output("control").toString(), "Distance");
    ExpectWindow(send, "DialogAddTaven", "Add Taven", 468, 161,
                 {"labelIconTaven", "labelTavenName", "lineEditTavenName", "labelIconTavenControl",
                  "labelTavenControlIdName", "comboBoxTavenControl", "labelTavenGraphType", "graphTypeButton",
                  "pushButtonOk", "pushButtonCancel"});
}

TEST_F(CreationDialogShotTest, TavenNamesAreRefusedByTheNameRulesAndBySiblings)
{
    struct Case {
        const char* name;
        std::vector<std::string> questions;
    };
    const Case cases[] = {
        {"Track", {"An TAVEN of the same name already exists."}},
        {"   ", {"The name entered is empty. \"   \""}},
    };
    for (const Case& c : cases) {
        const QJsonObject script{
            {"dialogs", QJsonObject{{"DialogAddTaven",
                                     QJsonObject{{"steps", QJsonArray{QJsonObject{{"set_text", "lineEditTavenName"},
                                                                                  {"text", c.name}},
                                                                      QJsonObject{{"click", "pushButtonOk"}}}}}}}}};
        const DialogShot shot = Run("DialogAddTaven", script, {{"parent", Cue("BGM/Title")}});
        EXPECT_EQ(Questions(shot), c.questions) << c.name << shot.Describe();
        EXPECT_EQ(shot.Result(), 0) << c.name;
    }
    const DialogShot cleared = Run("DialogAddTaven", Script(R"({"dialogs": {"DialogAddTaven": {"steps": [
        {"set_text": "lineEditTavenName", "text": ""}]}}})"),
                                   {{"parent", Cue("BGM/Title")}});
    EXPECT_FALSE(FindNode(cleared.Tree("DialogAddTaven"), "pushButtonOk").value("enabled").toBool());
}

TEST_F(CreationDialogShotTest, ExternalCueLinkListsTheCueSheetsHoldingTheCueAndResetsToNone)
{
    const DialogShot byId = Run("DialogCreateExternalCueLink", Script(R"({"dialogs": {"DialogCreateExternalCueLink": {
        "steps": [{"capture": "open"}, {"set_text": "spinBoxCueID", "text": "5"}, {"capture": "five"},
                  {"select": "comboBoxLinkCueSheet", "index": 2}, {"capture": "chosen"},
                  {"set_text": "spinBoxCueID", "text": "6"}, {"capture": "six"},
                  {"select": "comboBoxLinkCueSheet", "index": 2}, {"set_text": "lineEditCueName", "text": ""},
                  {"click": "pushButtonAdd"}, {"set_text": "lineEditCueName", "text": "Solo"},
                  {"select": "comboBoxLinkCueSheet", "index": 2}, {"click": "pushButtonAdd"}]}}})"),
                                {});
    ASSERT_EQ(byId.Result(), 1) << byId.Describe();
    const auto combo = [&](const char* capture) {
        return FindNode(byId.Tree(QStringLiteral("DialogCreateExternalCueLink-") + capture), "comboBoxLinkCueSheet");
    };
    EXPECT_EQ(Items(combo("open")), std::vector<std::string>{"None"});
    EXPECT_EQ(Items(combo("five")), (std::vector<std::string>{"None", "BGM", "Jingles"}));
    EXPECT_EQ(combo("five").value("currentIndex").toInt(), 0);
    EXPECT_EQ(combo("chosen").value("text").toString(), "Jingles");
    EXPECT_EQ(Items(combo("six")), (std::vector<std::string>{"None", "BGM", "Quiet"}));
    EXPECT_EQ(combo("six").value("currentIndex").toInt(), 0);
    EXPECT_FALSE(FindNode(byId.Tree("DialogCreateExternalCueLink-open"), "lineEditCueName").value("enabled").toBool());
    EXPECT_EQ(Questions(byId), std::vector<std::string>{"Please specify Cue name."});
    EXPECT_EQ(byId.Output("cueName").toString(), "Solo");
    EXPECT_EQ(byId.Output("cueId").toInt(), 6);
    EXPECT_EQ(byId.Output("cueSheet").toString(), "Quiet");
    EXPECT_EQ(byId.Output("length").toInt(), 1000);
    ExpectWindow(byId, "DialogCreateExternalCueLink", "Add External Cue Link", 400, 187,
                 {"lineEditCueName", "spinBoxCueID", "comboBoxLinkCueSheet", "spinBoxLength", "labelLinkCueName",
                  "labelLinkCueID", "labelLinkCueSheet", "labelLengthForDisplay", "pushButtonAdd", "pushButtonCancel"});

    const DialogShot byName = Run("DialogCreateExternalCueLink", Script(R"({"dialogs": {"DialogCreateExternalCueLink": {
        "steps": [{"set_text": "lineEditCueName", "text": "Fanfare"}], "end": "accept"}}})"),
                                  {{"linkType", "name"}});
    ASSERT_EQ(byName.Result(), 1) << byName.Describe();
    const QJsonObject tree = byName.Tree("DialogCreateExternalCueLink");
    EXPECT_EQ(Items(FindNode(tree, "comboBoxLinkCueSheet")), (std::vector<std::string>{"None", "Jingles"}));
    EXPECT_FALSE(FindNode(tree, "spinBoxCueID").value("enabled").toBool());
    EXPECT_EQ(byName.Output("cueSheet").toString(), "(none)");
}

TEST_F(CreationDialogShotTest, WorkUnitNamesAreComparedUpperCasedAndMustNameAFolder)
{
    struct Case {
        const char* name;
        std::vector<std::string> questions;
        int result;
    };
    const std::string taken = "A WorkUnit of the same name already exists.";
    const Case cases[] = {
        {"Music", {taken}, 0},
        {"MUSIC", {taken}, 0},
        {"music", {taken}, 0},
        {"", {"WorkUnit name is empty."}, 0},
        {"a/b", {"The work unit name \"a/b\" holds \"/\", \"\\\" or \":\" and cannot be used as a file name."}, 0},
        {"Ambient", {}, 1},
    };
    for (const Case& c : cases) {
        const QJsonObject script{
            {"dialogs", QJsonObject{{"DialogCreateWorkUnit",
                                     QJsonObject{{"steps", QJsonArray{QJsonObject{{"set_text", "lineEditWorkUnitName"},
                                                                                  {"text", c.name}},
                                                                      QJsonObject{{"click", "pushButtonAdd"}}}}}}}}};
        const DialogShot shot = Run("DialogCreateWorkUnit", script, {});
        EXPECT_EQ(Questions(shot), c.questions) << c.name << shot.Describe();
        EXPECT_EQ(shot.Result(), c.result) << c.name;
    }
}

TEST_F(CreationDialogShotTest, WorkUnitDialogExplainsTheLabelUnderTheMouseAndOffersTheBusMaps)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogCreateWorkUnit": {"steps": [
        {"capture": "open"}, {"hover": "label_rootBusMap"}, {"capture": "hover"}, {"unhover": "label_rootBusMap"},
        {"hover": "checkBoxUseIndividualMaterial"}, {"capture": "left"}, {"select": "comboBox_rootBusMap", "index": 1}],
        "end": "accept"}}})");
    const DialogShot shot = Run("DialogCreateWorkUnit", script, {{"name", "Music"}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    const auto description = [&](const char* capture) {
        return FindNode(shot.Tree(QStringLiteral("DialogCreateWorkUnit-") + capture), "labelDescription")
            .value("text")
            .toString()
            .toStdString();
    };
    EXPECT_EQ(description("open").rfind("Click to the [Add] button to create the work unit.", 0), 0u);
    EXPECT_EQ(description("hover").rfind("\"Default BusMap\" is a bus map to be set in the CueSheet Folder", 0), 0u);
    EXPECT_EQ(description("left"), description("open"));
    const QJsonObject open = shot.Tree("DialogCreateWorkUnit-open");
    // The proposed name is made unique among the work units, letter case aside.
    EXPECT_EQ(FindNode(open, "lineEditWorkUnitName").value("text").toString(), "Music_0");
    EXPECT_EQ(Items(FindNode(open, "comboBox_rootBusMap")), (std::vector<std::string>{"Dry", "Outdoor", "Music"}));
    EXPECT_TRUE(FindNode(open, "checkBoxUseIndividualMaterial").value("checked").toBool());
    EXPECT_EQ(shot.Output("busMapPath").toString(),
              "/QivKestoForgeV2Root/GlobalSettings/BusMap/BusMapforCue/Outdoor");
    EXPECT_TRUE(shot.Output("manageMaterialsLocally").toBool());
    ExpectWindow(shot, "DialogCreateWorkUnit", "Add Work Unit", 700, 360,
                 {"iconWorkUnitName", "labelWorkUnitName", "lineEditWorkUnitName", "iconRootBusMap", "label_rootBusMap",
                  "comboBox_rootBusMap", "iconUseIndividualMaterial", "labelUseIndividualMaterial",
                  "checkBoxUseIndividualMaterial", "labelInformation", "labelDescription", "pushButtonAdd",
                  "pushButtonCancel"});
}

TEST_F(CreationDialogShotTest, LanguageRowsFillTheFieldsAndRefusalsComeNameThenReferenceThenOutput)
{
    const std::string parent = "/QivKestoForgeV2Root/GlobalSettings/LanguageSettings";
    const QJsonObject script = Script(R"({"dialogs": {"DialogAddLanguageSetting": {"steps": [
        {"click": "tableWidget_Template", "row": 6}, {"capture": "korean"},
        {"click": "tableWidget_Template", "row": 1}, {"click": "pushButtonOk"},
        {"set_text": "lineEdit_LanguageSettingName", "text": "British"}, {"click": "pushButtonOk"},
        {"set_text": "lineEdit_ReferenceFolderName", "text": "gb"}, {"click": "pushButtonOk"},
        {"set_text": "lineEdit_OutputFolderName", "text": "gb"}, {"click": "pushButtonOk"}]}}})");
    const DialogShot shot = Run("DialogAddLanguageSetting", script, {{"parent", parent}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    const QJsonObject korean = shot.Tree("DialogAddLanguageSetting-korean");
    EXPECT_EQ(FindNode(korean, "lineEdit_LanguageSettingName").value("text").toString(), "Korean");
    EXPECT_EQ(FindNode(korean, "lineEdit_ReferenceFolderName").value("text").toString(), "ko");
    EXPECT_EQ(FindNode(korean, "lineEdit_OutputFolderName").value("text").toString(), "ko");
    EXPECT_EQ(Questions(shot), (std::vector<std::string>{"A LanguageSetting of the same name already exists.",
                                                         "A Reference Folder of the same name already exists.",
                                                         "A Output Folder of the same name already exists."}));
    EXPECT_EQ(shot.Output("name").toString(), "British");
    EXPECT_EQ(shot.Output("referenceFolderName").toString(), "gb");
    ExpectWindow(shot, "DialogAddLanguageSetting", "Add Language Setting", 766, 315,
                 {"lineEdit_LanguageSettingName", "lineEdit_ReferenceFolderName", "lineEdit_OutputFolderName",
                  "tableWidget_Template", "pushButtonOk", "pushButtonCancel"});
}

TEST_F(CreationDialogShotTest, LanguageFieldsLeftEmptyPointAtTheFirstAndNamesTakeTheirOwnLetters)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogAddLanguageSetting": {"steps": [
        {"set_text": "lineEdit_LanguageSettingName", "text": ""}, {"set_text": "lineEdit_ReferenceFolderName", "text": ""},
        {"set_text": "lineEdit_OutputFolderName", "text": ""}, {"click": "pushButtonOk"}, {"capture": "empty"},
        {"type": "lineEdit_LanguageSettingName", "text": "日本"}, {"type": "lineEdit_ReferenceFolderName", "text": "日本"},
        {"capture": "typed"}, {"set_text": "lineEdit_OutputFolderName", "text": ".."},
        {"set_text": "lineEdit_LanguageSettingName", "text": "Japan"}, {"click": "pushButtonOk"}]}}})");
    const DialogShot shot = Run("DialogAddLanguageSetting", script, {{"name", "Japan"}});
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject empty = shot.Tree("DialogAddLanguageSetting-empty");
    EXPECT_EQ(empty.value("shownToolTip").toString(), "The name is empty") << shot.Describe();
    EXPECT_TRUE(FindNode(empty, "lineEdit_LanguageSettingName").value("focus").toBool());
    EXPECT_FALSE(FindNode(empty, "lineEdit_ReferenceFolderName").value("focus").toBool());
    const QJsonObject typed = shot.Tree("DialogAddLanguageSetting-typed");
    EXPECT_EQ(FindNode(typed, "lineEdit_LanguageSettingName").value("text").toString(), "");
    EXPECT_EQ(FindNode(typed, "lineEdit_ReferenceFolderName").value("text").toString(), "日本");
    // An output folder that would leave the build root is refused too.
    EXPECT_EQ(Questions(shot), std::vector<std::string>{
                                  "The language folder name \"..\" is \".\" or \"..\" and cannot be used as a file name."});
    EXPECT_EQ(shot.Result(), 0);
}

TEST_F(CreationDialogShotTest, SelectorLabelNamesAreRefusedEmptyOrTakenAndTheFirstLabelIsProposedAsDefault)
{
    const std::string selectors = "/QivKestoForgeV2Root/GlobalSettings/SelectorFolder/";
    const QJsonObject script = Script(R"({"dialogs": {"DialogCreateSelectorLabel": {"steps": [
        {"capture": "open"}, {"set_text": "lineEdit_selectorLabelName", "text": "grass"},
        {"click": "pushButton_create"}, {"set_text": "lineEdit_selectorLabelName", "text": ""},
        {"click": "pushButton_create"}, {"set_text": "lineEdit_selectorLabelName", "text": "Sand"},
        {"click": "pushButton_create"}]}}})");
    const DialogShot later = Run("DialogCreateSelectorLabel", script, {{"selector", selectors + "Surface"}});
    ASSERT_EQ(later.Result(), 1) << later.Describe();
    EXPECT_EQ(Questions(later), (std::vector<std::string>{"Already same name object exists.",
                                                          "Invalid input value. Name is Empty."}));
    EXPECT_EQ(later.report.value("questions").toArray().at(0).toObject().value("title").toString(), "");
    EXPECT_FALSE(FindNode(later.Tree("DialogCreateSelectorLabel-open"), "checkBox_setDefaultSelectorLabel")
                     .value("checked")
                     .toBool());
    EXPECT_EQ(later.Output("name").toString(), "Sand");
    EXPECT_FALSE(later.Output("setToDefault").toBool());
    ExpectWindow(later, "DialogCreateSelectorLabel", "Create Selector Label", 390, 160,
                 {"label_selectorLabelName", "lineEdit_selectorLabelName", "checkBox_setDefaultSelectorLabel",
                  "pushButton_create", "pushButton_cancel"});

    const DialogShot first = Run("DialogCreateSelectorLabel", Script(R"({"dialogs": {"DialogCreateSelectorLabel": {
        "end": "accept"}}})"),
                                 {{"selector", selectors + "Empty"}});
    EXPECT_TRUE(first.Output("setToDefault").toBool()) << first.Describe();
}

TEST_F(CreationDialogShotTest, CreationThroughTheMarkerDialogAddsTheChosenMarkerAsOneUndoStep)
{
    const QJsonObject script = Script(R"({"dialogs": {"DialogAddMarker": {"steps": [
        {"select": "comboBoxType", "index": 3}, {"set_text": "lineEditName", "text": "Hit"},
        {"set_text": "spinBoxId", "text": "42"}, {"set_text": "lineEditTag", "text": "drum.hit"}], "end": "accept"}}})");
    const DialogShot shot = Run("CreateObject", script,
                                {{"parent", Cue("BGM/Title")}, {"type", "KfOoEventBase"}, {"position", "250"},
                                 {"undo", "1"}});
    ASSERT_EQ(shot.Result(), 1) << shot.Describe();
    EXPECT_EQ(shot.Output("class").toString(), "Qivx.QivKestoForge.KfCore.KfOoEventCallback");
    EXPECT_EQ(shot.Output("name").toString(), "Hit");
    EXPECT_EQ(shot.Output("eventType").toInt(), 3);
    EXPECT_EQ(shot.Output("startTime").toDouble(), 250);
    EXPECT_EQ(shot.Output("undoSteps").toInt(), 1);
    // Title holds its track, beat-sync and action tracks again.
    EXPECT_EQ(shot.Output("childrenAfterUndo").toInt(), 3);

    const DialogShot rejected = Run("CreateObject", {}, {{"parent", Cue("BGM/Title")}, {"type", "KfOoEventBase"}});
    EXPECT_EQ(rejected.Result(), 0) << rejected.Describe();
    EXPECT_EQ(rejected.Output("undoSteps").toInt(), 0);
}

} // namespace
