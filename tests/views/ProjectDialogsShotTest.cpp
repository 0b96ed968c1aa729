// The build dialogs, the project creation dialog and the dialog a script
// shows, as a user meets them through kf_dialog_shot over a copy of the
// sample project.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include "model/KfOoMaterial.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/views/DialogShotRunner.h"
#include "views/DialogBuildCueSheet.h"

namespace {

using QivTest::DialogShot;
using QivTest::FindNode;
using QivTest::Script;
namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;

std::vector<std::string> Questions(const DialogShot& shot)
{
    std::vector<std::string> texts;
    for (const QJsonValue& question : shot.report.value("questions").toArray())
        texts.push_back(question.toObject().value("text").toString().toStdString());
    return texts;
}

std::vector<bool> Checks(const QJsonObject& table)
{
    std::vector<bool> checks;
    for (const QJsonValue& row : table.value("items").toArray())
        checks.push_back(row.toObject().value("checked").toBool());
    return checks;
}

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

class ProjectDialogsShotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = QivTest::CopySampleProject(folder);
        projectFolder = QFileInfo(QString::fromStdString(project)).absolutePath();
    }

    DialogShot Run(const std::string& dialog, const char* script, const QivTest::ShotArguments& arguments = {})
    {
        return QivTest::RunDialogShot(dialog, Script(script), arguments, project);
    }

    QTemporaryDir folder;
    std::string project;
    QString projectFolder;
};

TEST_F(ProjectDialogsShotTest, CueSheetBuildButtonsFollowTheChecksAndToggleAllChecksThenClears)
{
    const DialogShot shot = Run("DialogBuildCueSheet", R"({"dialogs": {"DialogBuildCueSheet": {"steps": [
        {"check": "tableWidget_targets", "row": 0, "checked": true}, {"capture": "kcf"},
        {"check": "checkBox_kcf", "checked": false}, {"capture": "nothing"},
        {"check": "tableWidget_cueSheets", "row": 1, "checked": true},
        {"click": "pushButton_cueSheetAll"}, {"capture": "all"},
        {"click": "pushButton_cueSheetAll"}, {"capture": "none"}]}}})");
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    struct Case {
        const char* capture;
        const char* build;
        bool buildEnabled;
        bool cleanEnabled;
        std::vector<bool> cueSheets;
    };
    const Case cases[] = {
        {"DialogBuildCueSheet", nullptr, false, false, {false, false, false}},
        {"DialogBuildCueSheet-kcf", "Build Only KCF", true, false, {false, false, false}},
        {"DialogBuildCueSheet-nothing", "Build Only KCF", false, false, {false, false, false}},
        {"DialogBuildCueSheet-all", "Build", true, true, {true, true, true}},
        {"DialogBuildCueSheet-none", "Build Only KCF", false, false, {false, false, false}},
    };
    for (const Case& c : cases) {
        const QJsonObject tree = shot.Tree(c.capture);
        const QJsonObject build = FindNode(tree, "pushButton_build");
        if (c.build) {
            EXPECT_EQ(build.value("text").toString(), c.build) << c.capture;
        }
        EXPECT_EQ(build.value("enabled").toBool(), c.buildEnabled) << c.capture;
        EXPECT_EQ(FindNode(tree, "pushButton_cleanBuild").value("enabled").toBool(), c.cleanEnabled) << c.capture;
        EXPECT_EQ(Checks(FindNode(tree, "tableWidget_cueSheets")), c.cueSheets) << c.capture;
    }
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogBuildCueSheet-all")), 8);
}

TEST_F(ProjectDialogsShotTest, AReencodeEstimateIsInWholeMinutes)
{
    KfCore::KfOoWaveform first;
    first.SetSamplingRate(1000);
    first.SetSampleFrames(3594000 - 1000);
    KfCore::KfOoWaveform second;
    second.SetSamplingRate(1000);
    second.SetSampleFrames(1000);
    EXPECT_EQ(KfView::DialogBuildCueSheet::EstimateReencodeMinutes({&first, &second}), 59);
    second.SetSampleFrames(7000);
    EXPECT_EQ(KfView::DialogBuildCueSheet::EstimateReencodeMinutes({&first, &second}), 60);
    EXPECT_EQ(KfView::DialogBuildCueSheet::EstimateReencodeMinutes({}), 0);
}

TEST_F(ProjectDialogsShotTest, ACleanBuildAsksFirstAndRemovesALinkNotWhatItPointsTo)
{
    const QString cache = projectFolder + "/SampleGame_Cache";
    Touch(cache + "/Sheet/a.bin");
    Touch(folder.filePath("Outside/keep.txt"));
    ASSERT_TRUE(QFile::link(folder.filePath("Outside"), cache + "/Link"));
    const char* script = R"({"answers": ["%1", "Yes"], "dialogs": {"DialogBuildCueSheet": {"steps": [
        {"check": "tableWidget_targets", "row": 0, "checked": true},
        {"click": "pushButton_cueSheetAll"}, {"click": "pushButton_cleanBuild"}]}}})";

    const DialogShot no = Run("DialogBuildCueSheet", QString(script).arg("No").toUtf8().constData());
    ASSERT_EQ(no.exitCode, 0) << no.Describe();
    ASSERT_EQ(Questions(no).size(), 1u) << no.Describe();
    EXPECT_EQ(no.report.value("questions").toArray().at(0).toObject().value("title").toString(), "Clean Build");
    EXPECT_NE(Questions(no)[0].find("(Delete \"" + cache.toStdString() + "\".)"), std::string::npos);
    EXPECT_EQ(no.Result(), 0);
    EXPECT_TRUE(QFileInfo::exists(cache + "/Sheet/a.bin"));
    EXPECT_TRUE(QFileInfo(cache + "/Link").isSymLink());

    // Yes empties the cache and goes on to the build's checks: the output
    // folder is there, so the dialog accepts.
    const DialogShot yes = Run("DialogBuildCueSheet", QString(script).arg("Yes").toUtf8().constData());
    EXPECT_EQ(yes.Result(), 1) << yes.Describe();
    EXPECT_FALSE(QFileInfo::exists(cache + "/Sheet"));
    EXPECT_FALSE(QFileInfo(cache + "/Link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("Outside/keep.txt")));
}

TEST_F(ProjectDialogsShotTest, ARelativeOutputFolderIsCheckedAsResolvedAgainstTheProject)
{
    const DialogShot shot = Run("DialogBuildCueSheet", R"({"answers": ["Yes"], "dialogs": {"DialogBuildCueSheet":
        {"steps": [{"set_text": "lineEdit_outputDir", "text": "Out"},
                   {"check": "tableWidget_targets", "row": 0, "checked": true},
                   {"click": "pushButton_cueSheetAll"}, {"click": "pushButton_build"}]}}})");
    EXPECT_EQ(shot.Result(), 1) << shot.Describe();
    EXPECT_EQ(shot.Output("buildRootPath").toString(), "Out");
    const QString resolved = shot.Output("buildRootAbsolutePath").toString();
    EXPECT_EQ(QDir::cleanPath(resolved), projectFolder + "/Out");
    ASSERT_EQ(Questions(shot).size(), 1u);
    EXPECT_EQ(Questions(shot)[0].rfind("The specified directory is not found. Do you want to create it?", 0), 0u);
    EXPECT_TRUE(QFileInfo(projectFolder + "/Out/PC").isDir());
}

TEST_F(ProjectDialogsShotTest, SoundProgramBuildOffersBuildAndItsCheckAllCaptionsFollowTheirTables)
{
    const DialogShot shot = Run("DialogBuildSoundProgram", R"({"dialogs": {"DialogBuildSoundProgram": {"steps": [
        {"click": "pushButton_soundProgramAll"}, {"capture": "all"}]}}})");
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject tree = shot.Tree("DialogBuildSoundProgram-all");
    EXPECT_EQ(FindNode(tree, "pushButton_build").value("text").toString(), "Build");
    // The sample has no sound programs: a table without rows has no
    // unchecked row.
    EXPECT_TRUE(FindNode(tree, "tableWidget_soundPrograms").value("items").toArray().isEmpty());
    EXPECT_EQ(FindNode(tree, "pushButton_soundProgramAll").value("text").toString(), "Uncheck All");
    EXPECT_EQ(FindNode(tree, "pushButton_soundProgramBankAll").value("text").toString(), "Uncheck All");
}

TEST_F(ProjectDialogsShotTest, ProjectNamesWithAFullStopOrASlashAreRefused)
{
    const DialogShot shot = Run("DialogCreateProject", R"({"dialogs": {"DialogCreateProject": {"steps": [
        {"click": "pushButton_ok"},
        {"set_text": "lineEdit_projectName", "text": "a.b"}, {"click": "pushButton_ok"},
        {"set_text": "lineEdit_projectName", "text": "a/b"}, {"click": "pushButton_ok"}]}}})",
                                {{"create", "0"}});
    const std::string refused = "Can not be used full-width characters for the Project name.";
    EXPECT_EQ(Questions(shot), (std::vector<std::string>{"Project name is empty.", refused, refused}))
        << shot.Describe();
    EXPECT_EQ(shot.Result(), 0);
}

TEST_F(ProjectDialogsShotTest, ExistingProjectFilesAreListedInOrderAndARelativeRootNeverAsks)
{
    const QString root = folder.filePath("Root");
    for (const char* file : {"Game.materialinfo", "Game.ksfgglobal", "Game.ksfgproject"})
        Touch(root + "/Game/" + file);
    const QString script = QStringLiteral(R"({"answers": ["Cancel", "OK"], "dialogs": {"DialogCreateProject":
        {"steps": [{"set_text": "lineEdit_projectName", "text": "Game"},
                   {"set_text": "lineEdit_rootFolder", "text": "%1"}, {"capture": "paths"},
                   {"click": "pushButton_ok"}, {"click": "pushButton_ok"}]}}})")
                               .arg(root);
    const DialogShot shot = Run("DialogCreateProject", script.toUtf8().constData(), {{"create", "0"}});
    const std::string listed = "A file already exists at the specified path. Press \"OK\" to discard the old file. \n" +
                               (root + "/Game/Game.ksfgproject\n" + root + "/Game/Game.ksfgglobal\n" + root +
                                "/Game/Game.materialinfo")
                                   .toStdString();
    EXPECT_EQ(Questions(shot), (std::vector<std::string>{listed, listed})) << shot.Describe();
    EXPECT_EQ(shot.Result(), 1);
    const QJsonObject paths = shot.Tree("DialogCreateProject-paths");
    EXPECT_EQ(FindNode(paths, "lineEdit_projectFile").value("text").toString(), root + "/Game/Game.ksfgproject");
    EXPECT_EQ(FindNode(paths, "lineEdit_materialsFolder").value("text").toString(), root + "/Game/Materials");

    // "Root" relative to where the program runs: the same folder, no question.
    const DialogShot relative = QivTest::RunDialogShot(
        "DialogCreateProject", Script(R"({"dialogs": {"DialogCreateProject": {"steps": [
            {"set_text": "lineEdit_projectName", "text": "Game"},
            {"set_text": "lineEdit_rootFolder", "text": "Root"}, {"click": "pushButton_ok"}]}}})"),
        {{"create", "0"}}, {}, folder.path().toStdString());
    EXPECT_TRUE(Questions(relative).empty()) << relative.Describe();
    EXPECT_EQ(relative.Result(), 1);
    EXPECT_EQ(FindNode(relative.Tree("DialogCreateProject"), "lineEdit_projectFile").value("text").toString(), "");
}

TEST_F(ProjectDialogsShotTest, AnAcceptedProjectIsCreatedWhereTheDialogShowed)
{
    const QString root = folder.filePath("New");
    QDir().mkpath(root);
    const QString script = QStringLiteral(R"({"dialogs": {"DialogCreateProject": {"steps": [
        {"set_text": "lineEdit_projectName", "text": "Fresh"}, {"set_text": "lineEdit_rootFolder", "text": "%1"},
        {"click": "pushButton_ok"}]}}})")
                               .arg(root);
    const DialogShot shot = QivTest::RunDialogShot("DialogCreateProject", Script(script.toUtf8().constData()));
    EXPECT_EQ(shot.Output("created").toBool(), true) << shot.Describe();
    // Made in memory with its folders; the project file waits for a save.
    EXPECT_EQ(shot.Output("projectFile").toString(), root + "/Fresh/Fresh.ksfgproject");
    EXPECT_TRUE(QFileInfo(root + "/Fresh/WorkUnits").isDir());
    EXPECT_TRUE(QFileInfo::exists(root + "/Fresh/Preset/Default.ksfgpreset"));
}

TEST(ScriptUserDialogShotTest, ButtonCountsShowTheirButtonsAndClosingAnswersMinusOne)
{
    struct Case {
        const char* count;
        const char* captions;
        std::vector<bool> visible;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {"0", "", {true, false, false}, {"button 0", "button 1", "button 2"}},
        {"1", "Go", {true, false, false}, {"Go", "button 1", "button 2"}},
        {"2", "Yes,No", {true, true, false}, {"Yes", "No", "button 2"}},
        {"3", "A,B,C,D", {true, true, true}, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        const DialogShot shot = QivTest::RunDialogShot("ScriptUserDialog", {},
                                                       {{"count", c.count}, {"captions", c.captions}, {"message", "Go on?"}});
        const QJsonObject tree = shot.Tree("ScriptUserDialog");
        EXPECT_EQ(tree.value("title").toString(), "QIV Kesto Forge") << shot.Describe();
        EXPECT_EQ(FindNode(tree, "plainTextView").value("text").toString(), "Go on?");
        for (int index = 0; index < 3; ++index) {
            const QJsonObject button = FindNode(tree, QStringLiteral("button%1").arg(index));
            EXPECT_EQ(button.value("visible").toBool(), c.visible[index]) << c.count << " " << index;
            EXPECT_EQ(button.value("text").toString(), c.texts[index]) << c.count << " " << index;
        }
        // Closed without a button.
        EXPECT_EQ(shot.Output("pressedButton").toInt(), -1);
        EXPECT_EQ(shot.Result(), 0);
    }

    const DialogShot escaped = QivTest::RunDialogShot(
        "ScriptUserDialog", Script(R"({"dialogs": {"ScriptUserDialog": {"steps": [{"key": "Escape"}]}}})"),
        {{"captions", "Yes,No"}});
    EXPECT_EQ(escaped.Output("pressedButton").toInt(), -1);
    EXPECT_EQ(escaped.Result(), 0);
    const DialogShot pressed = QivTest::RunDialogShot(
        "ScriptUserDialog",
        Script(R"({"dialogs": {"ScriptUserDialog": {"steps": [{"key": "Return"}, {"click": "button1"}]}}})"),
        {{"captions", "Yes,No"}});
    EXPECT_EQ(pressed.Output("pressedButton").toInt(), 1);
    EXPECT_EQ(pressed.Result(), 1);
    EXPECT_GT(QivTest::DistinctColours(pressed.Screenshot("ScriptUserDialog")), 4);
}

} // namespace
