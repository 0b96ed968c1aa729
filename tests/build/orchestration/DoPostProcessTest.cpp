#include "build/orchestration/DoPostProcess.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/ScriptedQuestionPrompt.h"

namespace {

using Qivx::Zel2::QivKestoForge::KfView::DoPostProcess;

TEST(DoPostProcessCommandTest, PlaceholdersGoIntoTheArgumentsAfterSplitting)
{
    const DoPostProcess::Command xcopy = DoPostProcess::MakeCommand(
        "cmd", "/c xcopy /S \"%KCBPATH%\\PC\\*.*\" \"%OUTPUT%\"", "/build root", "/out put", "Game");
    EXPECT_EQ(xcopy.text, "cmd /c xcopy /S \"/build root\\PC\\*.*\" \"/out put\"");
    EXPECT_EQ(xcopy.program, "cmd");
    EXPECT_EQ(xcopy.arguments, (QStringList{"/c", "xcopy", "/S", "/build root\\PC\\*.*", "/out put"}));

    // Every occurrence, and a name with a blank or a quote stays one argument.
    const DoPostProcess::Command twice =
        DoPostProcess::MakeCommand("\"/opt/my tool\"", "%KCFNAME%.h %KCFNAME%_kcf.h", "", "", "My \"Game\"");
    EXPECT_EQ(twice.program, "/opt/my tool");
    EXPECT_EQ(twice.arguments, (QStringList{"My \"Game\".h", "My \"Game\"_kcf.h"}));
    EXPECT_EQ(twice.text, "\"/opt/my tool\" My \"Game\".h My \"Game\"_kcf.h");

    // An empty value leaves an empty text.
    EXPECT_EQ(DoPostProcess::MakeCommand("run", "\"%OUTPUT%\"", "/b", "", "G").arguments, QStringList{""});
}

// A program that writes its arguments, one a line, beside itself.
class DoPostProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p_.context.Core().SetPrompt(&prompt_);
        p_.project->SetName("Game");
        p_.settings->SetPostProcessUse(true);
        recorder_ = QString::fromStdString(p_.Path("/record args.sh"));
        QFile file(recorder_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        p_.settings->SetPostProcessExecutePath(("\"" + recorder_ + "\"").toStdString());
        p_.settings->SetPostProcessOption("%KCFNAME% \"%OUTPUT%\"");
        p_.settings->SetPostProcessOutputFilePath(p_.Path("/out put"));
    }
    void TearDown() override { p_.context.Core().SetPrompt(nullptr); }

    QString Run()
    {
        QString log;
        QTextStream stream(&log);
        DoPostProcess runner(&p_.context.Core(), nullptr);
        runner.Run(stream);
        stream.flush();
        return log;
    }

    QString ArgumentsFile() const { return QString::fromStdString(p_.Path("/args.txt")); }

    // The recorder's arguments once it has written them.
    QStringList RecordedArguments()
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(ArgumentsFile()) && timer.elapsed() < std::chrono::milliseconds(QivTest::kPatience).count())
            QThread::msleep(20);
        QFile file(ArgumentsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {"(not written)"};
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        file.remove();
        return lines;
    }

    QivBuildTest::WorkerProject p_;
    QivTest::ScriptedQuestionPrompt prompt_;
    QString recorder_;
};

TEST_F(DoPostProcessTest, SwitchedOffItWritesAndAsksNothing)
{
    p_.settings->SetPostProcessUse(false);
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(prompt_.questions.empty());
}

TEST_F(DoPostProcessTest, AnUnconfirmedCommandAsksFirstAndNoRunsNothing)
{
    prompt_.buttons = {1};
    const QString log = Run();
    ASSERT_EQ(prompt_.questions.size(), 1u);
    EXPECT_NE(prompt_.questions[0].text.find(recorder_.toStdString()), std::string::npos);
    EXPECT_EQ(prompt_.questions[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_FALSE(log.contains("Start PostProcess")) << log.toStdString();
    EXPECT_TRUE(log.contains("not confirmed")) << log.toStdString();
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(ArgumentsFile()));
}

TEST_F(DoPostProcessTest, AConfirmedCommandRunsWithWholeArgumentsAndIsNotAskedAgain)
{
    // No KCF name: the project's name, with a blank in it.
    p_.project->SetName("My Game");
    prompt_.buttons = {0};
    const QString log = Run();
    EXPECT_EQ(log, "Start PostProcess : \"" + recorder_ + "\" My Game \"" + QString::fromStdString(p_.Path("/out put")) +
                       "\"\n");
    EXPECT_EQ(RecordedArguments(), (QStringList{"My Game", QString::fromStdString(p_.Path("/out put"))}));

    p_.project->SetKcfFileName("Sound");
    p_.project->SetName("My Game");
    // Another command line is a new question; the same one is not.
    prompt_.buttons = {0};
    Run();
    EXPECT_EQ(RecordedArguments().front(), "Sound");
    Run();
    EXPECT_EQ(RecordedArguments().front(), "Sound");
    EXPECT_EQ(prompt_.questions.size(), 2u);
}

TEST_F(DoPostProcessTest, AProgramThatCannotStartLeavesAnErrorLine)
{
    p_.settings->SetPostProcessExecutePath(p_.Path("/missing program"));
    prompt_.buttons = {0};
    const QStringList lines = Run().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Start PostProcess : "));
    EXPECT_FALSE(lines[1].isEmpty());
}

} // namespace
