#pragma once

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

} // namespace Qivx::Platform
