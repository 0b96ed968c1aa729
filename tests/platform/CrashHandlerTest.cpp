// The crash handler on the threads the platform's thread layer starts.
#include "platform/crash/CrashHandler.h"
#include "platform/thread/NativeThread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

void ReportAndEnd(const Qivx::Platform::CrashInfo& info)
{
    const char line[] = "crash reported\n";
    (void)!::write(2, line, sizeof line - 1);
    ::_exit(info.signal == SIGSEGV ? 3 : 4);
}

// Goes deeper until the stack runs out: the frame's buffer makes each call
// large, and the sum after the call keeps it from being a tail call.
[[gnu::noinline]] int Deeper(volatile int* depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(*depth);
    *depth = *depth + 1;
    const int below = *depth > 0 ? Deeper(depth) : 0;
    return below + frame[0];
}

void Overflow(void*)
{
    volatile int depth = 0;
    Deeper(&depth);
}

void OverflowOnAStartedThread()
{
    Qivx::Platform::InstallCrashHandler(ReportAndEnd);
    Qivx::Platform::NativeThreadHandle handle = 0;
    if (!Qivx::Platform::StartNativeThread(Overflow, nullptr, std::size_t(1) << 18, handle))
        ::_exit(5);
    Qivx::Platform::JoinNativeThread(handle);
    ::_exit(6);
}

TEST(CrashHandlerTest, AStackOverflowOnAStartedThreadIsReported)
{
    // The address sanitizer gives every thread a spare stack of its own: the
    // child goes without, as the program's release build does.
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::optional<std::string> kept = given != nullptr ? std::optional<std::string>(given) : std::nullopt;
    const std::string options = kept.value_or("") + ":use_sigaltstack=0:detect_stack_use_after_return=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OverflowOnAStartedThread(), ::testing::ExitedWithCode(3), "crash reported");
    if (kept)
        ::setenv("ASAN_OPTIONS", kept->c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}

} // namespace
