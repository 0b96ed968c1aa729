// QivKestoProfilerConsole: records a running application's monitor into a
// log folder until "stop", and writes logs as CSV.
#include "profiler-console/ConsoleProgram.h"

int main(int argc, char** argv) { return Qivx::Zel2::Profiler::Console::RunConsoleProgram(argc, argv); }
