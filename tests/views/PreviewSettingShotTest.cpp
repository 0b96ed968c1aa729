// The target configuration dialog and the preview-setting editor as a user
// meets them through kf_dialog_shot over a copy of the sample project, whose
// tool settings hold one preset of each class ("TargetPreviewSettingPc" and
// so on) unless the run adds more.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include "tests/project/ProjectTestSupport.h"
#include "tests/views/DialogShotRunner.h"

namespace {

using QivTest::DialogShot;
using QivTest::FindNode;
using QivTest::Script;

constexpr const char* kTargets = "/QivKestoForgeV2Root/GlobalSettings/TargetConfigs";
constexpr int kPreviewSettingChanged = 20;

class PreviewSettingShotTest : public ::testing::Test {
protected:
    void SetUp() override { project = QivTest::CopySampleProject(folder); }

    // The creation of a PC target configuration, whose dialog proposes "PC2".
    DialogShot CreateTarget(const char* script, QivTest::ShotArguments arguments = {})
    {
        arguments.insert({{"type", "KfOoTargetConfigPc"}, {"parent", kTargets}, {"name", "PC2"}});
        return QivTest::RunDialogShot("CreateObject", Script(script), arguments, project);
    }
    DialogShot Edit(const char* script, QivTest::ShotArguments arguments = {})
    {
        return QivTest::RunDialogShot("DialogEditPreviewSetting", Script(script), arguments, project);
    }

    QTemporaryDir folder;
    std::string project;
};

int CountOf(const DialogShot& shot, int code)
{
    int count = 0;
    for (const QJsonValue& sent : shot.report.value("commonEvents").toArray())
        count += sent.toInt() == code;
    return count;
}

std::vector<std::string> Texts(const QJsonArray& values)
{
    std::vector<std::string> texts;
    for (const QJsonValue& value : values)
        texts.push_back(value.isObject() ? value.toObject().value("text").toString().toStdString()
                                         : value.toString().toStdString());
    return texts;
}

// The address of the named preset after the run.
QString AddressOf(const DialogShot& shot, const char* preset)
{
    for (const QJsonValue& entry : shot.Output("presets").toArray())
        if (entry.toObject().value("name").toString() == preset)
            return entry.toObject().value("address").toString();
    return QStringLiteral("(no preset)");
}

bool MenuEntryEnabled(const QJsonObject& tree, const char* entry)
{
    for (const QJsonValue& item : FindNode(tree, "presetToolButton").value("menu").toArray())
        if (item.toObject().value("text").toString() == entry)
            return item.toObject().value("enabled").toBool();
    ADD_FAILURE() << "no menu entry " << entry;
    return false;
}

TEST_F(PreviewSettingShotTest, ADuplicateNameShowsItsTipAndCreatesNothing)
{
    const DialogShot shot = CreateTarget(R"({"dialogs": {"DialogTargetConfig": {"steps": [
        {"set_text": "lineEdit_targetName", "text": "PC"}, {"key": "Return"}, {"capture": "duplicate"}]}}})");
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject tree = shot.Tree("DialogTargetConfig-duplicate");
    EXPECT_EQ(tree.value("title").toString(), "Create Target Config");
    EXPECT_EQ(tree.value("shownToolTip").toString(), "The name is duplicate");
    EXPECT_TRUE(FindNode(tree, "lineEdit_targetName").value("focus").toBool());
    EXPECT_EQ(Texts(FindNode(tree, "comboBox_previewPreset").value("items").toArray()),
              std::vector<std::string>{"TargetPreviewSettingPc"});
    EXPECT_EQ(FindNode(tree, "previewDescription").value("text").toString(), "Use Internal Previewer");
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogTargetConfig-duplicate")), 8);
    // Closed after the refusal: nothing made, no map left behind.
    EXPECT_FALSE(shot.Output("created").toBool());
    EXPECT_EQ(shot.Output("undoSteps").toInt(), 0);
    EXPECT_TRUE(shot.Output("previewSettingMaps").toArray().isEmpty());
}

TEST_F(PreviewSettingShotTest, CancelLeavesNoMapAndOkAddsOneForTheChosenPreset)
{
    const QivTest::ShotArguments studio = {{"presets", "KfOoTargetPreviewSettingPc:Studio"},
                                           {"addresses", "Studio=10.0.0.7"}, {"interior", "Studio=0"}};
    const DialogShot cancelled = CreateTarget(R"({"dialogs": {"DialogTargetConfig": {"end": "reject"}}})", studio);
    ASSERT_EQ(cancelled.exitCode, 0) << cancelled.Describe();
    EXPECT_FALSE(cancelled.Output("created").toBool());
    EXPECT_TRUE(cancelled.Output("previewSettingMaps").toArray().isEmpty());

    const DialogShot accepted = CreateTarget(R"({"dialogs": {"DialogTargetConfig": {"steps": [
        {"select": "comboBox_previewPreset", "index": 1}, {"capture": "studio"}, {"key": "Return"}]}}})",
                                             studio);
    EXPECT_EQ(FindNode(accepted.Tree("DialogTargetConfig-studio"), "previewDescription").value("text").toString(),
              "IP Address : 10.0.0.7");
    EXPECT_TRUE(accepted.Output("created").toBool()) << accepted.Describe();
    EXPECT_EQ(accepted.Output("undoSteps").toInt(), 1);
    EXPECT_EQ(Texts(accepted.Output("previewSettingMaps").toArray()), std::vector<std::string>{"PC2=Studio (PC2)"});
    EXPECT_EQ(CountOf(accepted, kPreviewSettingChanged), 1);
}

// Two presets of one name: the list, filled again after the editor closes,
// shows the preset chosen, and choosing the other one takes it.
TEST_F(PreviewSettingShotTest, AfterEditingTheListShowsTheChosenPresetAmongSameNamedOnes)
{
    const DialogShot shot = CreateTarget(R"({"dialogs": {"DialogTargetConfig": {"steps": [
        {"select": "comboBox_previewPreset", "index": 2}, {"capture": "second"}, {"click": "editButton"},
        {"capture": "edited"}, {"select": "comboBox_previewPreset", "index": 1}, {"capture": "first"}]}}})",
                                         {{"presets", "KfOoTargetPreviewSettingPc:Studio,KfOoTargetPreviewSettingPc:Studio"},
                                          {"addresses", "Studio=10.0.0.7"},
                                          {"interior", "Studio=0"}});
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const auto description = [&shot](const char* capture) {
        return FindNode(shot.Tree(capture), "previewDescription").value("text").toString().toStdString();
    };
    EXPECT_NE(description("DialogTargetConfig-second"), "IP Address : 10.0.0.7");
    EXPECT_EQ(description("DialogTargetConfig-edited"), description("DialogTargetConfig-second"));
    EXPECT_EQ(description("DialogTargetConfig-first"), "IP Address : 10.0.0.7");
}

TEST_F(PreviewSettingShotTest, DeletingSelectsTheFirstRemainingPresetAndIsRefusedForTheLastOrAUsedOne)
{
    const DialogShot shot = Edit(R"({"dialogs": {"DialogEditPreviewSetting": {"steps": [
        {"capture": "three"}, {"choose": ["Delete Preset"], "from": "presetToolButton"}, {"capture": "two"}]}}})",
                                 {{"presets", "KfOoTargetPreviewSettingPc:Studio,KfOoTargetPreviewSettingPc:Stage"},
                                  {"preset", "Studio"},
                                  {"referenced", "Stage:PC"}});
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject three = shot.Tree("DialogEditPreviewSetting-three");
    EXPECT_EQ(FindNode(three, "comboBox_presets").value("text").toString(), "Studio");
    EXPECT_TRUE(MenuEntryEnabled(three, "Delete Preset"));
    EXPECT_EQ(Texts(shot.Output("deleted").toArray()), std::vector<std::string>{"Studio"});
    const QJsonObject two = shot.Tree("DialogEditPreviewSetting-two");
    EXPECT_EQ(Texts(FindNode(two, "comboBox_presets").value("items").toArray()),
              (std::vector<std::string>{"TargetPreviewSettingPc", "Stage"}));
    EXPECT_EQ(FindNode(two, "comboBox_presets").value("text").toString(), "TargetPreviewSettingPc");
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogEditPreviewSetting-two")), 8);

    // "Stage" is what the PC configuration uses; the PC preset alone is the
    // last of its class.
    const DialogShot used = Edit("{}", {{"presets", "KfOoTargetPreviewSettingPc:Stage"}, {"preset", "Stage"},
                                        {"referenced", "Stage:PC"}});
    const QJsonObject usedTree = used.Tree("DialogEditPreviewSetting");
    EXPECT_EQ(Texts(FindNode(usedTree, "referenceList").value("items").toArray()), std::vector<std::string>{"PC"})
        << used.Describe();
    EXPECT_FALSE(MenuEntryEnabled(usedTree, "Delete Preset"));
    const DialogShot last = Edit("{}");
    EXPECT_FALSE(MenuEntryEnabled(last.Tree("DialogEditPreviewSetting"), "Delete Preset"));
    EXPECT_TRUE(MenuEntryEnabled(last.Tree("DialogEditPreviewSetting"), "Create Preset"));
}

TEST_F(PreviewSettingShotTest, ANameThatAPresetOfAnotherClassUsesIsAskedForAgainWithTheError)
{
    const DialogShot shot = Edit(R"({"texts": ["TargetPreviewSettingPs4", "Booth"],
        "dialogs": {"DialogEditPreviewSetting": {"steps": [
            {"choose": ["Create Preset"], "from": "presetToolButton"}]}}})");
    const QJsonArray questions = shot.report.value("questions").toArray();
    ASSERT_EQ(questions.size(), 2) << shot.Describe();
    EXPECT_EQ(questions.at(0).toObject().value("title").toString(), "New Preset Name");
    EXPECT_EQ(questions.at(1).toObject().value("text").toString(),
              "Error! : Cannot specify a name already being used. \"TargetPreviewSettingPs4\"");
    bool made = false;
    for (const QJsonValue& entry : shot.Output("presets").toArray())
        made = made || (entry.toObject().value("name").toString() == "Booth" &&
                        entry.toObject().value("class").toString().endsWith("KfOoTargetPreviewSettingPc"));
    EXPECT_TRUE(made) << shot.Describe();
}

TEST_F(PreviewSettingShotTest, AnAddressIsStoredOnlyWhenWholeAndAnnouncedOnce)
{
    // The preset's own address field, with the internal previewer off.
    const QivTest::ShotArguments studio = {{"presets", "KfOoTargetPreviewSettingPc:Studio"},
                                           {"addresses", "Studio=10.0.0.7"},
                                           {"interior", "Studio=0"},
                                           {"preset", "Studio"}};
    const DialogShot partial = Edit(R"({"dialogs": {"DialogEditPreviewSetting": {"steps": [
        {"set_text": "lineEdit_IPAddress", "text": ""}, {"type": "lineEdit_IPAddress", "text": "192.168."},
        {"key": "Return", "object": "lineEdit_IPAddress"}, {"capture": "partial"}]}}})",
                                    studio);
    const QJsonObject field = FindNode(partial.Tree("DialogEditPreviewSetting-partial"), "lineEdit_IPAddress");
    EXPECT_EQ(field.value("text").toString(), "192.168.") << partial.Describe();
    EXPECT_GT(field.value("fontWeight").toInt(), 57);
    EXPECT_EQ(AddressOf(partial, "Studio"), "10.0.0.7");
    EXPECT_EQ(CountOf(partial, kPreviewSettingChanged), 0);

    const DialogShot whole = Edit(R"({"dialogs": {"DialogEditPreviewSetting": {"steps": [
        {"set_text": "lineEdit_IPAddress", "text": "192.168.0.5"},
        {"key": "Return", "object": "lineEdit_IPAddress"}, {"capture": "whole"}]}}})",
                                  studio);
    EXPECT_EQ(AddressOf(whole, "Studio"), "192.168.0.5") << whole.Describe();
    EXPECT_EQ(CountOf(whole, kPreviewSettingChanged), 1);
    EXPECT_LE(FindNode(whole.Tree("DialogEditPreviewSetting-whole"), "lineEdit_IPAddress").value("fontWeight").toInt(),
              57);

    // Empty groups pass the field's check but are no address.
    const DialogShot gaps = Edit(R"({"dialogs": {"DialogEditPreviewSetting": {"steps": [
        {"set_text": "lineEdit_IPAddress", "text": "1..2.3"}, {"key": "Return", "object": "lineEdit_IPAddress"}]}}})",
                                 studio);
    EXPECT_EQ(AddressOf(gaps, "Studio"), "10.0.0.7");
    EXPECT_EQ(CountOf(gaps, kPreviewSettingChanged), 0);

    const DialogShot unset = Edit("{}", {{"presets", "KfOoTargetPreviewSettingPc:Studio"},
                                         {"addresses", "Studio=0.0.0.0"},
                                         {"interior", "Studio=0"},
                                         {"preset", "Studio"}});
    EXPECT_EQ(FindNode(unset.Tree("DialogEditPreviewSetting"), "lineEdit_IPAddress").value("styleSheet").toString(),
              "color:red");
}

} // namespace
