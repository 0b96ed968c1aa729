#pragma once

#include <chrono>

namespace Qivx::Platform {

// Passes the signal to every program this process started that still runs,
// and waits until each has ended, at most `wait` in all; one still running
// then is killed and waited for. Whoever started them still collects their
// exit status. For a program that stops on a signal and must not leave its
// children writing on.
void StopChildProcesses(int signal, std::chrono::milliseconds wait);

} // namespace Qivx::Platform
