#pragma once

#include <gtest/gtest.h>

#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace QivTest {

// The id of a process that has ended, as one that a killed run had; 0 when
// none could be started.
inline long long EndedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (child < 0 || ::waitpid(child, nullptr, 0) != child) {
        ADD_FAILURE() << "no process to end";
        return 0;
    }
    return child;
}

} // namespace QivTest
