#pragma once

#include <gtest/gtest.h>

#include <QProcess>

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <sys/types.h>

namespace QivTest {

// Signals a started child that no waitFor* call has yet seen end. Once Qt
// has seen it end, processId() is 0 and kill(0, ...) would signal this whole
// process group, CTest and the tests beside it; until then the id is at
// worst this test's own unreaped child. So nothing may call waitFor* on the
// process between a wait and this call:
//   ASSERT_TRUE(QivTest::SignalRunning(process, SIGTERM));
inline ::testing::AssertionResult SignalRunning(const QProcess& process, int number)
{
    const qint64 id = process.processId();
    if (id <= 0)
        return ::testing::AssertionFailure() << "the program ended before the signal";
    if (::kill(static_cast<pid_t>(id), number) != 0)
        return ::testing::AssertionFailure() << "kill(" << id << "): " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

} // namespace QivTest
