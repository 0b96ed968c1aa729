#include "platform/process/ChildProcesses.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace Qivx::Platform {

namespace {

// The kernel's list of this process's children, over the threads that
// started them.
std::set<pid_t> ListChildren()
{
    std::set<pid_t> children;
    // Threads come and go meanwhile: a step that fails ends the list.
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        std::ifstream list(task->path() / "children");
        for (pid_t child = 0; list >> child;)
            children.insert(child);
    }
    return children;
}

// A handle of the child, or -1 when it is gone. Opened, then the child
// found listed again: the handle names that child, not a later process that
// took its number.
int OpenChild(pid_t child)
{
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (handle < 0)
        return -1;
    if (ListChildren().count(child) == 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

void SignalChild(int handle, int signal) { ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0); }

// Waits until every handle polls readable (its process ended) or the time
// is up; the handles of those ended are closed and taken from the list.
void AwaitEnd(std::vector<int>& handles, std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!handles.empty()) {
        std::vector<pollfd> polled;
        for (int handle : handles)
            polled.push_back({handle, POLLIN, 0});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return;
        std::vector<int> running;
        for (const pollfd& entry : polled) {
            if (entry.revents != 0)
                ::close(entry.fd);
            else
                running.push_back(entry.fd);
        }
        handles.swap(running);
    }
}

} // namespace

void StopChildProcesses(int signal, std::chrono::milliseconds wait)
{
    std::vector<int> handles;
    for (pid_t child : ListChildren()) {
        const int handle = OpenChild(child);
        if (handle < 0)
            continue;
        SignalChild(handle, signal);
        handles.push_back(handle);
    }
    AwaitEnd(handles, wait);
    for (int handle : handles)
        SignalChild(handle, SIGKILL);
    AwaitEnd(handles, std::chrono::seconds(5));
    for (int handle : handles)
        ::close(handle);
}

} // namespace Qivx::Platform
