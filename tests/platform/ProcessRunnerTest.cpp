#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/ProcessRunner.h"
#include "platform/signal/Interrupts.h"
#include "tests/support/Patience.h"

namespace {

using namespace Qivx::Platform;

// The limit of a run that is expected to end by itself: only a hang reaches it.
const std::int32_t kNoHang = std::int32_t(std::chrono::milliseconds(QivTest::kPatience).count());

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
        program, {"a b", "$(touch x)", ";", ""}, "secret\n", kNoHang, [&](const std::string& text) { errors += text; }};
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
        std::int32_t limitMs = kNoHang;
    } cases[] = {
        {dir.path().toStdString() + "/missing", ProcessStatus::NotStarted, kProcessNotStartedCode},
        {"crash.sh", ProcessStatus::NotStarted, kProcessNotStartedCode}, // relative: never searched for
        {plain, ProcessStatus::NotStarted, kProcessNotStartedCode}, // not executable
        {dir.path().toStdString(), ProcessStatus::NotStarted, kProcessNotStartedCode},
        {crash, ProcessStatus::Crashed, kProcessCrashedCode},
        // The one run that only its limit ends.
        {hang, ProcessStatus::TimedOut, kProcessTimedOutCode, 300},
    };
    for (const Case& c : cases) {
        ProcessResult result = RunProcess({c.program, {}, "", c.limitMs, {}});
        EXPECT_EQ(result.Status, c.status) << c.program;
        EXPECT_EQ(result.Code(), c.code) << c.program;
        EXPECT_FALSE(result.Succeeded());
    }
}

// A program that cannot be started says why, in the system's words.
TEST_F(ProcessRunner, AStartThatFailsSaysWhy)
{
    const std::string folder = dir.path().toStdString();
    const std::string plain = Script("plain.sh", "exit 0");
    QFile::setPermissions(QString::fromStdString(plain), QFile::ReadOwner);
    const std::string bare = folder + "/bare";
    {
        QFile file(QString::fromStdString(bare));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("exit 0\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    ASSERT_EQ(::symlink((folder + "/gone").c_str(), (folder + "/dangling").c_str()), 0);
    const struct {
        std::string program;
        std::string reason;
    } cases[] = {
        {folder + "/missing", "No such file or directory"},
        {folder + "/dangling", "No such file or directory (a link whose target is missing)"},
        {folder, "Is a directory"},
        {plain, "Permission denied"},
        {bare, "Exec format error (neither a program of this system nor a script whose first line names its "
               "interpreter)"},
        {"plain.sh", "not an absolute path"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = RunProcess({c.program, {}, "", 1000, {}});
        EXPECT_EQ(result.Status, ProcessStatus::NotStarted) << c.program;
        EXPECT_EQ(result.NotStartedReason, c.reason) << c.program;
    }
    EXPECT_TRUE(RunProcess({Script("fine.sh", "exit 0"), {}, "", kNoHang, {}}).NotStartedReason.empty());
}

// A program that ends without reading its input ends the run with its own
// code; the writer is not ended by the broken pipe.
TEST_F(ProcessRunner, AProgramThatDoesNotReadItsInputEndsTheRunWithItsCode)
{
    const std::string program = Script("deaf.sh", "exit 4");
    const ProcessResult result = RunProcess({program, {}, std::string(std::size_t{4} << 20, 'k'), kNoHang, {}});
    EXPECT_EQ(result.Status, ProcessStatus::Finished);
    EXPECT_EQ(result.Code(), 4);
}

void NoticeChild(int) {}

// A parent that ignores SIGCHLD passes that on to the program it starts: the
// system would then take each child as it ends, its exit code lost and its
// number free for another process while the runner still waits for it.
TEST_F(ProcessRunner, AProgramStartedWithChildEndsIgnoredStillGetsEachCode)
{
    struct Case {
        const char* name;
        struct sigaction disposition;
    } cases[] = {{"ignored", {}}, {"a handler that does not wait", {}}};
    cases[0].disposition.sa_handler = SIG_IGN;
    cases[1].disposition.sa_handler = NoticeChild;
    cases[1].disposition.sa_flags = SA_NOCLDWAIT;
    const std::string zero = Script("zero.sh", "exit 0");
    const std::string three = Script("three.sh", "printf out; exit 3");
    for (Case& c : cases) {
        sigemptyset(&c.disposition.sa_mask);
        struct sigaction before {};
        ASSERT_EQ(::sigaction(SIGCHLD, &c.disposition, &before), 0);
        const ProcessResult fine = RunProcess({zero, {}, "", kNoHang, {}});
        const ProcessResult failed = RunProcess({three, {}, "", kNoHang, {}});
        ::sigaction(SIGCHLD, &before, nullptr);
        EXPECT_EQ(fine.Status, ProcessStatus::Finished) << c.name;
        EXPECT_TRUE(fine.Succeeded()) << c.name;
        EXPECT_EQ(failed.Status, ProcessStatus::Finished) << c.name;
        EXPECT_EQ(failed.Code(), 3) << c.name;
        EXPECT_EQ(failed.StandardOutput, "out") << c.name;
    }
}

// Ctrl+C or SIGTERM that the program holds back while a child runs (an
// hour-long encode) ends the child at once, not when it is done; the request
// stays for the run to take and say.
TEST_F(ProcessRunner, AnInterruptHeldBackEndsTheChildAtOnce)
{
    // Stands for the default action, which would end the test.
    ::signal(SIGTERM, [](int) {});
    const std::string program = Script("long.sh", "echo started; exec sleep 600");
    ProcessResult result;
    {
        InterruptDeferral deferral;
        ProcessRequest request{program, {}, "", -1, {}};
        request.OnStandardOutput = [](const std::string& text) {
            if (text.find("started") != std::string::npos)
                ::raise(TerminateSignal());
        };
        result = RunProcess(request);
        EXPECT_EQ(TakePendingInterrupt(), TerminateSignal());
    }
    ::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(result.Status, ProcessStatus::Interrupted);
    EXPECT_EQ(result.Code(), kProcessInterruptedCode);
    EXPECT_FALSE(result.Succeeded());
}

// A wake of the interrupt descriptor with no request behind it (its request
// taken by another thread, or a handler that woke it after a take) leaves
// the wait watching: the request that comes next still ends the child.
TEST_F(ProcessRunner, AnInterruptAfterAWakeWithNoRequestStillEndsTheChild)
{
    ::signal(SIGTERM, [](int) {});
    // Quiet for a minute, then it leaves its mark, unless it was ended.
    const std::string fifo = dir.path().toStdString() + "/never";
    const std::string mark = dir.path().toStdString() + "/finished";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string program =
        Script("quiet.sh", "echo started; exec bash -c 'read -t 60 line <> \"$0\"; : > \"$1\"' \"$1\" \"$2\"");
    ProcessResult result;
    {
        InterruptDeferral deferral;
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(PendingInterruptDescriptor(), &one, sizeof one), ssize_t(sizeof one));
        ProcessRequest request{program, {fifo, mark}, "", -1, {}};
        // The wake was seen before the child's first output was read.
        request.OnStandardOutput = [](const std::string& text) {
            if (text.find("started") != std::string::npos)
                ::raise(TerminateSignal());
        };
        result = RunProcess(request);
        EXPECT_EQ(TakePendingInterrupt(), TerminateSignal());
        pollfd wake{PendingInterruptDescriptor(), POLLIN, 0};
        EXPECT_EQ(::poll(&wake, 1, 0), 0) << "nothing held back, nothing to wake for";
    }
    ::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(result.Status, ProcessStatus::Interrupted);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(mark))) << "the child ran to its end";
}

// A child gets the program's standard streams and nothing else it opened,
// with close-on-exec or without: no lock, cache file or pipe outlives it.
TEST_F(ProcessRunner, AChildGetsNoDescriptorOfTheProgram)
{
    const std::string kept = dir.path().toStdString() + "/kept-open";
    const int open = ::open(kept.c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(open, 0);
    const std::string program = Script("fds.sh", "ls -l /proc/$$/fd");
    const ProcessResult result = RunProcess({program, {}, "", kNoHang, {}});
    ::close(open);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_NE(result.StandardOutput.find("fds.sh"), std::string::npos) << result.StandardOutput;
    EXPECT_EQ(result.StandardOutput.find("kept-open"), std::string::npos) << result.StandardOutput;
}

// Whether the process is a child of this one, which only then may signal
// it: the id a script told could name any process once that one is gone.
bool IsOwnChild(pid_t process)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// A program killed while a child it started runs (an encoder during a
// build) takes the child with it, rather than leaving it to write on.
TEST_F(ProcessRunner, AChildEndsWithTheProgramThatStartedIt)
{
    // The orphan is handed to this test, which reaps it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string waiting = Script("wait.sh", "echo $$ >&2; exec sleep 600");
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(pipe[0]);
        const int told = pipe[1];
        RunProcess({waiting, {}, "", -1, [told](const std::string& text) {
                        (void)!::write(told, text.data(), text.size());
                    }});
        ::_exit(0);
    }
    ::close(pipe[1]);
    const int patience = int(std::chrono::milliseconds(QivTest::kPatience).count());
    pollfd told{pipe[0], POLLIN, 0};
    ASSERT_EQ(::poll(&told, 1, patience), 1);
    char text[32] = {};
    ASSERT_GT(::read(pipe[0], text, sizeof text - 1), 0);
    ::close(pipe[0]);
    const pid_t child = pid_t(std::atoi(text));
    ASSERT_GT(child, 0) << text;
    const int exited = int(::syscall(SYS_pidfd_open, child, 0));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    if (exited < 0) {
        if (IsOwnChild(child))
            ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        GTEST_SKIP() << "no process descriptors to wait on";
    }
    pollfd ended{exited, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, patience) == 1;
    ::close(exited);
    if (!gone && IsOwnChild(child))
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

} // namespace
