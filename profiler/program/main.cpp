#include "platform/signal/FileSizeLimit.h"
#include "profiler/window/ProfilerProgram.h"

int main(int argc, char** argv)
{
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    return Qivx::Zel2::Profiler::RunProfilerProgram(argc, argv);
}
