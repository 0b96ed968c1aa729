#pragma once

#include <cstdint>
#include <string>

// The console profiler's run: the banner, the choice of mode, the recording
// with its status line and console input, and the exit code.
namespace Qivx::Zel2::Profiler::Console {

// The program's main: 0 or -1.
int RunConsoleProgram(int argc, char** argv);

// The status line's elapsed time: hours (at least two digits), minutes and
// seconds.
std::string FormatLoggingTime(std::uint64_t seconds);

} // namespace Qivx::Zel2::Profiler::Console
