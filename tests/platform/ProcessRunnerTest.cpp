#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "platform/process/ProcessRunner.h"

namespace {

using namespace Qivx::Platform;

class ProcessRunner : public ::testing::Test {
protected:
    std::string Script(const std::string& name, const std::string& body)
    {
        std::string path = dir.path().toStdString() + "/" + name;
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").c_str());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ProcessRunner, ArgumentsPassAsTheyAreAndInputArrivesOnStandardInput)
{
    std::string program = Script("echo.sh",
                                 "for a in \"$@\"; do printf '[%s]' \"$a\"; done; read line; printf '<%s>' \"$line\"; "
                                 "printf 'warn' >&2; exit 3");
    std::string errors;
    ProcessRequest request{
        program, {"a b", "$(touch x)", ";", ""}, "secret\n", 10000, [&](const std::string& text) { errors += text; }};
    ProcessResult result = RunProcess(request);
    EXPECT_EQ(result.Status, ProcessStatus::Finished);
    EXPECT_EQ(result.Code(), 3);
    EXPECT_EQ(result.StandardOutput, "[a b][$(touch x)][;][]<secret>");
    EXPECT_EQ(errors, "warn");
    EXPECT_FALSE(QFile::exists(dir.path() + "/x"));
}

TEST_F(ProcessRunner, FailedRunsAreDistinctAndNeverZero)
{
    std::string crash = Script("crash.sh", "kill -SEGV $$");
    std::string hang = Script("hang.sh", "exec sleep 30");
    std::string plain = Script("plain.sh", "exit 0");
    QFile::setPermissions(QString::fromStdString(plain), QFile::ReadOwner);
    struct Case {
        std::string program;
        ProcessStatus status;
        int code;
    } cases[] = {
        {dir.path().toStdString() + "/missing", ProcessStatus::NotStarted, kProcessNotStartedCode},
        {"crash.sh", ProcessStatus::NotStarted, kProcessNotStartedCode}, // relative: never searched for
        {plain, ProcessStatus::NotStarted, kProcessNotStartedCode}, // not executable
        {dir.path().toStdString(), ProcessStatus::NotStarted, kProcessNotStartedCode},
        {crash, ProcessStatus::Crashed, kProcessCrashedCode},
        {hang, ProcessStatus::TimedOut, kProcessTimedOutCode},
    };
    for (const Case& c : cases) {
        ProcessResult result = RunProcess({c.program, {}, "", 300, {}});
        EXPECT_EQ(result.Status, c.status) << c.program;
        EXPECT_EQ(result.Code(), c.code) << c.program;
        EXPECT_FALSE(result.Succeeded());
    }
}

} // namespace
