// The profiler launcher over a stand-in QivKestoProfiler that writes its
// arguments, one a line, beside itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/ProfilerView.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "tests/support/ScriptedQuestionPrompt.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using Qivx::Selka::Selka2Variant;

class ProfilerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        // The launcher looks in the current folder, which start-up makes the
        // program's own.
        QDir::setCurrent(folder.path());
        manager.Initialize();
        manager.SetPrompt(&prompt);
    }
    void TearDown() override
    {
        manager.SetPrompt(nullptr);
        manager.Shutdown();
        QDir::setCurrent(previous);
    }

    void InstallStandIn()
    {
        QFile program(folder.filePath("QivKestoProfiler"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                      "mv \"$0.args.tmp\" \"$0.args\"\n");
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }

    // The arguments the stand-in was started with; "(not started)" when it
    // was not started within a minute, which only a hang takes.
    std::vector<std::string> StartedWith()
    {
        QFile arguments(folder.filePath("QivKestoProfiler.args"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!arguments.exists() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<std::string> lines;
        if (!arguments.open(QIODevice::ReadOnly))
            return {{"(not started)"}};
        for (const QByteArray& line : arguments.readAll().split('\n'))
            if (!line.isEmpty())
                lines.push_back(line.toStdString());
        arguments.remove();
        return lines;
    }

    void Notify(int code, std::vector<Selka2Variant> values = {}, Qivx::Core::ComponentBase* sender = nullptr)
    {
        KfCore::KfCommonEventArgs event(code, std::move(values));
        manager.NotifyCommonArgs(sender, &event);
    }

    QTemporaryDir folder;
    QString previous;
    QivTest::ScriptedQuestionPrompt prompt;
    KfCore::KfCoreManager manager;
};

TEST_F(ProfilerViewTest, TheCodesStartTheProfilerWithTheirAddressAndPort)
{
    InstallStandIn();
    KfView::ProfilerView launcher(&manager);
    struct Case {
        int code;
        std::vector<Selka2Variant> values;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {34, {}, {"--ip", "127.0.0.1", "--port", "2004"}},
        {35, {Selka2Variant(std::string("localhost")), Selka2Variant(std::string("2005"))},
         {"--ip", "127.0.0.1", "--port", "2005"}},
        // A blank stays inside its argument.
        {35, {Selka2Variant(std::string("10.0.0.2 x")), Selka2Variant(std::string(""))}, {"--ip", "10.0.0.2 x"}},
        {35, {Selka2Variant(std::string("10.0.0.2"))}, {}},
        {33, {}, {}},
    };
    for (const Case& c : cases) {
        Notify(c.code, c.values);
        EXPECT_EQ(StartedWith(), c.arguments) << c.code;
    }
    EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ProfilerViewTest, ItsOwnNotificationAndOtherCodesStartNothing)
{
    InstallStandIn();
    KfView::ProfilerView launcher(&manager);
    Notify(34, {}, &launcher);
    Notify(36);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("QivKestoProfiler.args")));
    EXPECT_EQ(launcher.GetName(), "ProfilerView");
}

TEST_F(ProfilerViewTest, AMissingProgramAndAnOptionLikeAddressAreRefusedThroughThePrompt)
{
    KfView::ProfilerView launcher(&manager);
    EXPECT_FALSE(launcher.StartProfilerProcess("127.0.0.1", "2004"));
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].icon, KfCore::KfPromptIcon::Critical);
    EXPECT_EQ(prompt.questions[0].title, "");
    EXPECT_EQ(prompt.questions[0].text, "QivKestoProfiler not found (" +
                                            QDir(folder.path()).filePath("QivKestoProfiler").toStdString() +
                                            ")?n please reinstall the tool.");

    InstallStandIn();
    EXPECT_FALSE(launcher.StartProfilerProcess("-x", "2004"));
    ASSERT_EQ(prompt.questions.size(), 2u);
    EXPECT_NE(prompt.questions[1].text.find("\"-x\""), std::string::npos) << prompt.questions[1].text;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("QivKestoProfiler.args")));
}

TEST_F(ProfilerViewTest, AProgramThatCannotStartOffersItsFolder)
{
    // There, but not executable.
    QFile program(folder.filePath("QivKestoProfiler"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    KfView::ProfilerView launcher(&manager);
    EXPECT_FALSE(launcher.StartProfiler());
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(prompt.questions[0].text.rfind("Failed to start QivKestoProfiler. Please start QivKestoProfiler "
                                             "directly. \nIf the problem persists",
                                             0),
              0u);
}

} // namespace
