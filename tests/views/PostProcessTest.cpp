#include "views/PostProcess.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/ScriptedQuestionPrompt.h"
#include "tests/views/DialogShotRunner.h"

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Zel2::QivKestoForge::KfView::PostProcess;

// A root with the project "Game" in "<temp>/proj" and its user settings;
// the user's documents in the temporary folder.
class PostProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = qgetenv("HOME");
        config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", folder.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
        root = new KfCore::KfOoKestoForgeV2Root();
        root->SetName("QivKestoForgeV2Root");
        context.Core().SetRoot(root);
        project = QivTest::AddChild<KfCore::KfOoProjectV2>(root, "Game");
        project->SetProjectFilePath(folder.filePath("proj/Game.ksfgproject").toStdString());
        settings = QivTest::AddChild<KfCore::KfOoUserSettings>(root, "UserSettings");
        settings->SetBuildRootAbsolutePath("/build");
        settings->SetPostProcessExecutePath("run");
        settings->SetPostProcessOption("\"%KCBPATH%\" \"%OUTPUT%\"");
        context.Core().SetPrompt(&prompt);
    }
    void TearDown() override
    {
        context.Core().SetPrompt(nullptr);
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
    }

    QLineEdit* Line(PostProcess& panel, const char* name) { return panel.findChild<QLineEdit*>(name); }
    QComboBox* Examples(PostProcess& panel) { return panel.findChild<QComboBox*>("comboBox_Example"); }

    QTemporaryDir folder;
    QByteArray home;
    QByteArray config;
    QivTest::ProjectTestContext context;
    QivTest::ScriptedQuestionPrompt prompt;
    KfCore::KfOoKestoForgeV2Root* root = nullptr;
    KfCore::KfOoProjectV2* project = nullptr;
    KfCore::KfOoUserSettings* settings = nullptr;
};

TEST_F(PostProcessTest, ExamplesFillTheFieldsAndTheMenuComesBack)
{
    PostProcess panel(&context.Core());
    EXPECT_EQ(Line(panel, "lineEdit_ExecutePath")->text(), "run");
    EXPECT_FALSE(panel.IsModified());
    Line(panel, "lineEdit_OutputPath")->setText("/kept");
    Examples(panel)->setCurrentIndex(3);
    EXPECT_EQ(Line(panel, "lineEdit_ExecutePath")->text(),
              "\"C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe\"");
    EXPECT_EQ(Line(panel, "lineEdit_Option")->text(), "\"%KCBPATH%\\PC\\%KCFNAME%_kcf.h\"");
    EXPECT_EQ(Line(panel, "lineEdit_OutputPath")->text(), "");
    EXPECT_EQ(Examples(panel)->currentIndex(), 0);
    EXPECT_TRUE(panel.IsModified());

    Examples(panel)->setCurrentIndex(4);
    EXPECT_EQ(Line(panel, "lineEdit_ExecutePath")->text(), "cmd");
    EXPECT_EQ(Line(panel, "lineEdit_OutputPath")->text(), folder.filePath("proj") + "\\output");
    Examples(panel)->setCurrentIndex(2);
    EXPECT_EQ(Line(panel, "lineEdit_ExecutePath")->text(), "explorer");
    EXPECT_EQ(Line(panel, "lineEdit_Option")->text(), "/e ./root, \"%KCBPATH%\\PC\"");

    // Without a project the copy example changes nothing, but the menu comes back.
    Qivx::Selka::Detach(project);
    Qivx::Selka::DeleteTree(project);
    project = nullptr;
    PostProcess bare(&context.Core());
    Examples(bare)->setCurrentIndex(4);
    EXPECT_EQ(Line(bare, "lineEdit_ExecutePath")->text(), "run");
    EXPECT_EQ(Examples(bare)->currentIndex(), 0);
}

TEST_F(PostProcessTest, ApplyStoresTheFieldsAndShowCommandUsesTheUnappliedOnes)
{
    PostProcess panel(&context.Core());
    Line(panel, "lineEdit_Option")->setText("%KCFNAME% \"%OUTPUT%\"");
    Line(panel, "lineEdit_OutputPath")->setText("/o");
    panel.onShowCommand();
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].title, "Show Command");
    EXPECT_EQ(prompt.questions[0].text, "run Game \"/o\"");
    EXPECT_EQ(settings->GetPostProcessOption(), "\"%KCBPATH%\" \"%OUTPUT%\"");

    ASSERT_TRUE(panel.IsModified());
    panel.ApplySettings();
    EXPECT_FALSE(panel.IsModified());
    EXPECT_FALSE(panel.findChild<QPushButton*>("pushButton_Apply")->isEnabled());
    EXPECT_EQ(settings->GetPostProcessOption(), "%KCFNAME% \"%OUTPUT%\"");
    EXPECT_EQ(settings->GetPostProcessOutputFilePath(), "/o");
}

TEST_F(PostProcessTest, PickersStartInAnExistingFolderOrTheProjectsFolderOfTheDocuments)
{
    PostProcess panel(&context.Core());
    // The program path names a file, not a folder.
    prompt.paths = {""};
    panel.onSelectExecutePath();
    ASSERT_EQ(prompt.pathQuestions.size(), 1u);
    EXPECT_EQ(prompt.pathQuestions[0].title, "Select Exexute");
    const QString projects = folder.filePath("Documents/QIVTONE/QivKestoForge/projects");
    EXPECT_EQ(QString::fromStdString(prompt.pathQuestions[0].startPath), projects);
    EXPECT_TRUE(QDir(projects).exists());
    EXPECT_EQ(Line(panel, "lineEdit_ExecutePath")->text(), "run");

    Line(panel, "lineEdit_OutputPath")->setText(folder.path());
    prompt.paths = {folder.filePath("chosen").toStdString()};
    panel.onSelectOutputPath();
    EXPECT_EQ(prompt.pathQuestions[1].title, "Select Output Directory");
    EXPECT_EQ(QString::fromStdString(prompt.pathQuestions[1].startPath), folder.path());
    EXPECT_EQ(Line(panel, "lineEdit_OutputPath")->text(), folder.filePath("chosen"));
}

TEST(PostProcessShotTest, TheSampleProjectsPanelWithAnExampleChosen)
{
    QTemporaryDir folder;
    const std::string project = QivTest::CopySampleProject(folder);
    const QJsonObject script = QivTest::Script(R"({"dialogs": {"PostProcess": {"steps": [
        {"select": "comboBox_Example", "index": 4}, {"click": "pushButton_ShowCommand"}]}}})");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("PostProcess", script, {}, project);
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject tree = shot.Tree("PostProcess");
    EXPECT_EQ(QivTest::FindNode(tree, "lineEdit_ExecutePath").value("text").toString(), "cmd");
    EXPECT_TRUE(QivTest::FindNode(tree, "pushButton_Apply").value("enabled").toBool());
    const QJsonArray questions = shot.report.value("questions").toArray();
    ASSERT_EQ(questions.size(), 1) << shot.Describe();
    EXPECT_EQ(questions.at(0).toObject().value("title").toString(), "Show Command");
    EXPECT_TRUE(questions.at(0).toObject().value("text").toString().startsWith("cmd /c xcopy /S \""));
    EXPECT_TRUE(shot.Output("modified").toBool());
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("PostProcess")), 4);
}

} // namespace
