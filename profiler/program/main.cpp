#include "profiler/window/ProfilerProgram.h"

int main(int argc, char** argv) { return Qivx::Zel2::Profiler::RunProfilerProgram(argc, argv); }
