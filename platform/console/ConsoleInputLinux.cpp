#include "platform/console/ConsoleInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace Qivx::Platform {

namespace {

// One terminal mode to restore, also from a signal handler.
int gRawDescriptor = -1;
termios gSavedMode{};
struct sigaction gPreviousInterrupt{};
struct sigaction gPreviousTerminate{};

void RestoreAndRaise(int signal)
{
    if (gRawDescriptor >= 0)
        ::tcsetattr(gRawDescriptor, TCSANOW, &gSavedMode);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Waits for the descriptor; 1 readable, 0 timed out, -1 failed.
int WaitReadable(int descriptor, int timeoutMilliseconds)
{
    pollfd entry{descriptor, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMilliseconds);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    return ready;
}

} // namespace

std::unique_ptr<RawKeyboard> RawKeyboard::Open()
{
    if (gRawDescriptor >= 0)
        return nullptr;
    // A terminal on standard input is the keyboard; else the controlling
    // terminal, when there is one.
    const bool standardInput = ::isatty(STDIN_FILENO) == 1;
    const int descriptor =
        standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    termios mode{};
    if (::tcgetattr(descriptor, &mode) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    gSavedMode = mode;
    gRawDescriptor = descriptor;
    struct sigaction restore{};
    restore.sa_handler = RestoreAndRaise;
    sigemptyset(&restore.sa_mask);
    ::sigaction(SIGINT, &restore, &gPreviousInterrupt);
    ::sigaction(SIGTERM, &restore, &gPreviousTerminate);
    // Keys one by one and unseen; Ctrl+C still interrupts.
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(descriptor, TCSANOW, &mode);
    return std::unique_ptr<RawKeyboard>(new RawKeyboard(descriptor, standardInput));
}

RawKeyboard::RawKeyboard(int descriptor, bool standardInput) : descriptor_(descriptor), standardInput_(standardInput)
{
}

RawKeyboard::~RawKeyboard()
{
    ::tcsetattr(descriptor_, TCSANOW, &gSavedMode);
    ::sigaction(SIGINT, &gPreviousInterrupt, nullptr);
    ::sigaction(SIGTERM, &gPreviousTerminate, nullptr);
    gRawDescriptor = -1;
    ::close(descriptor_);
}

int RawKeyboard::ReadKey(int timeoutMilliseconds)
{
    if (WaitReadable(descriptor_, timeoutMilliseconds) <= 0)
        return kNoKey;
    unsigned char key = 0;
    if (::read(descriptor_, &key, 1) == 1)
        return key;
    // A terminal that went away stays readable: wait as if nothing came.
    ::poll(nullptr, 0, timeoutMilliseconds);
    return kNoKey;
}

long ReadStandardInput(char* buffer, std::size_t size, int timeoutMilliseconds)
{
    const int ready = WaitReadable(STDIN_FILENO, timeoutMilliseconds);
    if (ready < 0)
        return -1;
    if (ready == 0)
        return kInputTimedOut;
    ssize_t got;
    do
        got = ::read(STDIN_FILENO, buffer, size);
    while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

StandardInputKind GetStandardInputKind()
{
    if (::isatty(STDIN_FILENO) == 1)
        return StandardInputKind::Terminal;
    struct stat status{};
    if (::fstat(STDIN_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
        return StandardInputKind::Stream;
    return StandardInputKind::Other;
}

} // namespace Qivx::Platform
