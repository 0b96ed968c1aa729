#pragma once

#include <vector>

// The processors the process may run on, as opposed to the machine's: a run
// bound to a few cores (a container's quota, `taskset`) should start as many
// threads as it can use, not one per core of the machine.
namespace Qivx::Platform {

// How many processors the calling thread may run on (at least 1).
unsigned UsableProcessorCount();
// Binds the calling thread, and the threads it starts afterwards, to the
// first `count` of the processors it may run on. False when fewer are
// allowed or the system refuses.
bool RestrictToProcessors(unsigned count);
// The numbers of the processors the calling thread may run on, ascending.
std::vector<int> AllowedProcessors();
// Binds the calling thread, and the threads and processes it starts
// afterwards, to exactly these processors. False for an empty list or when
// the system refuses.
bool BindToProcessors(const std::vector<int>& processors);

} // namespace Qivx::Platform
