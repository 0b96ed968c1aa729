// The window's test program shares the core tests' record writer.
#include "tests/profiler/objects/RecordBuilder.cpp"
