#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/Patience.h"

namespace QivTest {

// Threads of this process whose name, as the system shows it, begins with
// `prefix`. One reading can miss a thread: the system's list shifts under
// the reader when another thread ends meanwhile.
inline int ThreadsNamed(const std::string& prefix)
{
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind(prefix, 0) == 0)
            ++count;
    }
    return count;
}

// The count read again until `done` holds for it or the patience runs out,
// and the last count read: a missed thread shows in the next reading, and a
// joined thread can stay listed for a moment after the join returns.
template <class Done>
int ThreadsNamedOnce(const std::string& prefix, Done done)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    int count = ThreadsNamed(prefix);
    while (!done(count) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ThreadsNamed(prefix);
    }
    return count;
}

inline int ThreadsNamedSettledAt(const std::string& prefix, int expected)
{
    return ThreadsNamedOnce(prefix, [expected](int count) { return count == expected; });
}

inline int ThreadsNamedAbove(const std::string& prefix, int floor)
{
    return ThreadsNamedOnce(prefix, [floor](int count) { return count > floor; });
}

} // namespace QivTest
