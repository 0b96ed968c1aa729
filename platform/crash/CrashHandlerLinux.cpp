#include "platform/crash/CrashHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace Qivx::Platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A report that cannot be finished (the fault left a lock held) must not
// keep the dying process alive: the alarm's default action ends it.
constexpr unsigned kReportSeconds = 30;

CrashCallback gCallback = nullptr;

void OnFatalSignal(int signal, siginfo_t* info, void*)
{
    // The default action first: a second fault while reporting ends the
    // process instead of looping through this handler.
    for (int fatal : kFatalSignals)
        ::signal(fatal, SIG_DFL);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(kReportSeconds);
    if (CrashCallback callback = gCallback) {
        CrashInfo crash;
        crash.signal = signal;
        crash.code = info ? info->si_code : 0;
        crash.address = info ? info->si_addr : nullptr;
        callback(crash);
    }
    ::raise(signal);
}

} // namespace

void InstallCrashHandler(CrashCallback callback)
{
    gCallback = callback;

    // A stack overflow leaves no room on the faulting stack for the handler.
    static char* alternateStack = nullptr;
    if (!alternateStack) {
        const std::size_t size = 1 << 16;
        alternateStack = static_cast<char*>(std::malloc(size));
        if (alternateStack) {
            stack_t stack{};
            stack.ss_sp = alternateStack;
            stack.ss_size = size;
            ::sigaltstack(&stack, nullptr);
        }
    }

    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int fatal : kFatalSignals)
        ::sigaction(fatal, &action, nullptr);
}

std::vector<void*> CaptureStackFrames(int maxFrames)
{
    std::vector<void*> frames(maxFrames > 0 ? static_cast<std::size_t>(maxFrames) : 0);
    if (frames.empty())
        return frames;
    const int count = ::backtrace(frames.data(), maxFrames);
    frames.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return frames;
}

bool LookupSymbol(void* address, std::string& name, std::uintptr_t& symbolAddress)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_sname)
        return false;
    int status = -1;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    name = status == 0 && demangled ? demangled : info.dli_sname;
    std::free(demangled);
    symbolAddress = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    return true;
}

const char* CrashSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

} // namespace Qivx::Platform
