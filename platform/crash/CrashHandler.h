#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fatal-fault reporting: a handler on the faulting thread gets one chance to
// write a report before the process ends the way the fault would have ended
// it, and the stack of that thread can be captured and named.
namespace Qivx::Platform {

struct CrashInfo {
    int signal = 0;        // the fault's signal number
    int code = 0;          // the system's reason code for it
    void* address = nullptr; // the faulting address, where the fault has one
};

using CrashCallback = void (*)(const CrashInfo& info);

// Installs `callback` for the fatal faults (invalid memory access, bus error,
// arithmetic fault, illegal instruction, abort). It runs on a stack of its
// own, so that a stack overflow is reported too; afterwards the fault's
// default action ends the process. A fault inside the callback ends the
// process at once, and so does a callback that has not returned within
// half a minute.
void InstallCrashHandler(CrashCallback callback);

// While it lives, the calling thread's own stack for the handler: a
// thread's faulting stack may have no room left for it. The thread layer
// makes one at the start of each thread it runs; the thread it was made on
// must be the one that ends it, which gives back the stack it had before.
class SpareSignalStack {
public:
    SpareSignalStack();
    ~SpareSignalStack();
    SpareSignalStack(const SpareSignalStack&) = delete;
    SpareSignalStack& operator=(const SpareSignalStack&) = delete;

private:
    void* stack_ = nullptr;
    // The spare stack the thread had before (none: a null start).
    void* previousStart_ = nullptr;
    std::size_t previousSize_ = 0;
};

// Up to `maxFrames` return addresses of the calling thread, innermost first.
std::vector<void*> CaptureStackFrames(int maxFrames);

// The (demangled) name of the function holding `address` and that
// function's start address: from what its file exports, else from the
// file's own symbol table, which names the program's functions too (the
// program exports none). False when no symbol is known for it.
bool LookupSymbol(void* address, std::string& name, std::uintptr_t& symbolAddress);

// The fault's short name ("SIGSEGV"), or "signal" for another number.
const char* CrashSignalName(int signal);

} // namespace Qivx::Platform
