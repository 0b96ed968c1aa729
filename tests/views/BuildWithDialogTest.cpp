#include "build/orchestration/BuildManager.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/orchestration/RunCueSheetBuild.h"
#include "editing/ProjectUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/ScriptedQuestionPrompt.h"
#include "tests/views/DialogShotRunner.h"
#include "views/DialogBuildProgress.h"
#include "views/DialogLog.h"
#include "views/KfViewsStartup.h"

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;
namespace KfMakeBinary = Qivx::Zel2::QivKestoForge::KfMakeBinary;
using Qivx::Selka::Selka2Object;

// What the log dialog held when the build showed it.
struct LogShown {
    QString title;
    QString text;
    QStringList detailed;
    QString logFile;
    QString outputPath;
};

// The sample project loaded with every work unit, built for its current
// target through the run with dialogs; the prompt plays the user.
class BuildWithDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfView::InitializeViews();
        KfMakeBinary::KcbItem::InstallKcbStages();
        projectPath = QivTest::CopySampleProject(folder);
        context.Core().SetToolConfig(&toolConfig);
        context.Core().SetCommandLineMode(false);
        context.Core().SetPrompt(&prompt);
        std::string message;
        ASSERT_TRUE(KfCore::ProjectUtility::LoadProject(projectPath, &context.Core(), nullptr, message)) << message;
        root = context.Core().GetRootObject();
        KfCore::Utils::IncludeWorkUnit(&context.Core(), KfCore::KfSearchObjectUtility::GetAllWorkUnitFiles(root),
                                       nullptr, nullptr);
        settings = KfCore::FindChildObject<KfCore::KfOoUserSettings>(root, false, false);
        ASSERT_NE(settings, nullptr);
        applicationLog.clear();
        context.Core().SetApplicationLog([this](const std::string& line) { applicationLog.push_back(line); });
        context.ClearLines();
    }
    void TearDown() override
    {
        context.Core().SetApplicationLog({});
        context.Core().SetPrompt(nullptr);
        context.Core().SetToolConfig(nullptr);
        KfMakeBinary::KcbItem::KfMakeKcbStages::Installed() = {};
    }

    // The progress dialog runs as a user would leave it, the log dialog is
    // read and closed.
    void ScriptDialogs(const std::function<void(KfView::DialogBuildProgress&)>& beforeProgress = {})
    {
        prompt.dialogs.push_back([beforeProgress](QDialog& dialog) {
            auto& progress = dynamic_cast<KfView::DialogBuildProgress&>(dialog);
            if (beforeProgress)
                beforeProgress(progress);
            return dialog.exec();
        });
        prompt.dialogs.push_back([this](QDialog& dialog) {
            auto& log = dynamic_cast<KfView::DialogLog&>(dialog);
            shown = {log.windowTitle(), log.PlainText(), log.DetailedLog(), log.LogFilePath(), log.OutputPath()};
            return int(QDialog::Accepted);
        });
    }

    bool Build()
    {
        QWidget window;
        const std::vector<KfCore::KfOoCueSheet*> sheets =
            KfCore::FindChildObjects<KfCore::KfOoCueSheet>(root, true, true);
        return Qivx::Zel2::QivKestoForge::Utils::RunCueSheetBuild(&context.Core(), root, sheets, {settings->GetCurrentTargetConfig()}, {},
                                       settings, true, &window);
    }

    QTemporaryDir folder;
    QivTest::ProjectTestContext context;
    KfCore::KfOoToolConfig toolConfig;
    QivTest::ScriptedQuestionPrompt prompt;
    std::string projectPath;
    Selka2Object* root = nullptr;
    KfCore::KfOoUserSettings* settings = nullptr;
    std::vector<std::string> applicationLog;
    LogShown shown;
};

// A program that writes its arguments, one a line, beside itself.
QString WriteArgumentRecorder(const QTemporaryDir& folder)
{
    const QString path = folder.filePath("record args.sh");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

QStringList WaitForLines(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < std::chrono::milliseconds(QivTest::kPatience).count())
        QThread::msleep(20);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {"(not written)"};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(BuildWithDialogTest, ABuildShowsProgressThenRunsThePostProcessAndShowsTheLog)
{
    const QString recorder = WriteArgumentRecorder(folder);
    settings->SetPostProcessUse(true);
    settings->SetPostProcessExecutePath(("\"" + recorder + "\"").toStdString());
    settings->SetPostProcessOption("\"%KCBPATH%/PC\" %KCFNAME%");
    prompt.buttons = {0};
    ScriptDialogs();
    const QDateTime before = QDateTime::currentDateTime();

    ASSERT_TRUE(Build()) << context.Problems();
    EXPECT_EQ(prompt.dialogsRun, 2);
    EXPECT_EQ(applicationLog, (std::vector<std::string>{"Notify Common type : (36)", "Notify Common type : (37)"}));

    EXPECT_EQ(shown.title, "Build Log");
    const QString projectFolder = QFileInfo(QString::fromStdString(projectPath)).absolutePath();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(projectFolder) +
                                   "/BuildLog-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.txt$")
                    .match(shown.logFile)
                    .hasMatch())
        << shown.logFile.toStdString();
    EXPECT_TRUE(shown.logFile.contains(before.toString("yyyy-MM-dd")));
    EXPECT_EQ(shown.outputPath.toStdString(), settings->GetBuildRootAbsolutePath());
    ASSERT_FALSE(shown.detailed.isEmpty());
    EXPECT_TRUE(QRegularExpression("^===================== Build Start \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)"
                                   "===================== $")
                    .match(shown.detailed.front())
                    .hasMatch())
        << shown.detailed.front().toStdString();
    EXPECT_TRUE(shown.text.startsWith("- ===================== All builds are completed. =====================\n"))
        << shown.text.toStdString();
    EXPECT_TRUE(QRegularExpression("\n- Build Time : \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n").match(shown.text).hasMatch())
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("\n- Start PostProcess : \"" + recorder + "\"")) << shown.text.toStdString();

    // Asked once with the whole command; the arguments arrive whole, a
    // folder with a blank among them.
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_NE(prompt.questions[0].text.find(recorder.toStdString()), std::string::npos);
    const QStringList arguments = WaitForLines(folder.filePath("args.txt"));
    EXPECT_EQ(arguments, (QStringList{QString::fromStdString(settings->GetBuildRootAbsolutePath()) + "/PC",
                                      "SampleGame"}));
}

TEST_F(BuildWithDialogTest, ACancelledBuildSaysSoAndRunsNoPostProcess)
{
    settings->SetPostProcessUse(true);
    settings->SetPostProcessExecutePath("/bin/true");
    // Cancelled before the worker can pass its first step.
    ScriptDialogs([](KfView::DialogBuildProgress& progress) { progress.reject(); });

    EXPECT_FALSE(Build());
    EXPECT_TRUE(context.HasLine(0, "Canceling to build CueSheet binaries...")) << context.Problems();
    EXPECT_TRUE(context.HasLine(0, "Canceled building CueSheet binaries."));
    EXPECT_TRUE(shown.text.endsWith("- Canceled building CueSheet binaries.")) << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains("Build Time"));
    EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(BuildWithDialogTest, WithoutTheViewsABuildAskedForDialogsRunsWithoutThem)
{
    const KfView::BuildManager::WindowedRun windowed = KfView::BuildManager::GetWindowedRun();
    KfView::BuildManager::SetWindowedRun(nullptr);
    EXPECT_TRUE(Build()) << context.Problems();
    KfView::BuildManager::SetWindowedRun(windowed);
    EXPECT_EQ(prompt.dialogsRun, 0);
    EXPECT_TRUE(context.HasLine(0, "[1 / 3] Building [PC] ForestSE"));
}

TEST(BuildWithDialogShotTest, TheProgressAndTheLogOfTheSampleProjectsBuild)
{
    QTemporaryDir folder;
    const std::string project = QivTest::CopySampleProject(folder);
    const QJsonObject script = QivTest::Script(R"({"dialogs": {"DialogBuildProgress": {"end": "wait"}}})");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("BuildWithDialog", script, {}, project);
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    EXPECT_EQ(shot.Result(), 1) << shot.Describe();
    ASSERT_TRUE(shot.Captured("DialogBuildProgress")) << shot.Describe();
    ASSERT_TRUE(shot.Captured("DialogLog")) << shot.Describe();
    const QJsonArray paragraphs =
        QivTest::FindNode(shot.Tree("DialogLog"), "textEdit_log").value("paragraphs").toArray();
    ASSERT_FALSE(paragraphs.isEmpty());
    EXPECT_EQ(paragraphs.first().toObject().value("text").toString(),
              "- ===================== All builds are completed. =====================");
    EXPECT_TRUE(paragraphs.last().toObject().value("text").toString().startsWith("- Build Time : "));
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogBuildProgress")), 4);
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogLog")), 4);
}

TEST(BuildWithDialogShotTest, EscapeCancelsTheSampleProjectsBuildAndTheDialogStaysUntilTheWorkerAnswers)
{
    QTemporaryDir folder;
    const std::string project = QivTest::CopySampleProject(folder);
    const QJsonObject script = QivTest::Script(R"({"dialogs": {"DialogBuildProgress": {
        "steps": [{"expand": "treeWidget"}, {"key": "Escape"}], "end": "wait"}}})");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("BuildWithDialog", script, {}, project);
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    EXPECT_EQ(shot.Result(), 0) << shot.Describe();
    const QJsonObject progress = shot.Tree("DialogBuildProgress");
    EXPECT_TRUE(progress.value("visible").toBool());
    EXPECT_FALSE(QivTest::FindNode(progress, "pushButton_Cancel").value("enabled").toBool());
    const QJsonObject main = QivTest::FindNode(progress, "treeWidget").value("items").toArray().at(0).toObject();
    EXPECT_EQ(main.value("children").toArray().at(0).toObject().value("text").toString(),
              "Canceling to build CueSheet binaries...");
    EXPECT_TRUE(shot.Logged(0, "Canceling to build CueSheet binaries...")) << shot.Describe();
    const QJsonArray paragraphs =
        QivTest::FindNode(shot.Tree("DialogLog"), "textEdit_log").value("paragraphs").toArray();
    ASSERT_FALSE(paragraphs.isEmpty());
    EXPECT_EQ(paragraphs.last().toObject().value("text").toString(), "- Canceled building CueSheet binaries.");
}

} // namespace
