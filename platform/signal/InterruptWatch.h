#pragma once

#include <functional>

namespace Qivx::Platform {

// For a program that must tidy up what it made when Ctrl+C or SIGTERM stops
// it: `onInterrupt` runs with the signal on a thread of its own, and the
// program then ends as the signal would have ended it. Meanwhile the other
// threads go on; one that ends the program (an exit, or an abort, as when
// a file it uses is gone) waits for the tidying first.
// Further requests meanwhile change nothing: the tidying is to be short. A
// deferral (Interrupts.h) still holds the requests back while it lasts. The
// first call installs the watch; later calls do nothing.
void WatchInterrupts(std::function<void(int signal)> onInterrupt);

} // namespace Qivx::Platform
