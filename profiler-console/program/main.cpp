// QivKestoProfilerConsole: records a running application's monitor into a
// log folder until "stop", and writes logs as CSV.
#include "profiler-console/ConsoleProgram.h"
#include "platform/signal/FileSizeLimit.h"

int main(int argc, char** argv)
{
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    return Qivx::Zel2::Profiler::Console::RunConsoleProgram(argc, argv);
}
