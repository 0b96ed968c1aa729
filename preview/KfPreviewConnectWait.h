#pragma once

#include <functional>

namespace Qivx::Zel2::QivKestoForge::KfPreview {

// How the main thread waits for a connection attempt that runs on a thread
// of its own (a handshake with a game that may never answer): `finished`
// says whether the attempt ended, `giveUp` makes it end early. The attempt
// reads the project before and after its handshake: `besideAttempt` runs
// its work only while the attempt waits for its peer, and holds the
// attempt there until the work is done (false: not run, try again later).
struct ConnectWait {
    std::function<bool()> finished;
    std::function<void()> giveUp;
    std::function<bool(const std::function<void()>& work)> besideAttempt;
};
// Runs the wait until `finished` holds. The script server installs one
// while it answers a request, so that it serves its other clients and
// notices its own end meanwhile; with none the manager waits by itself.
using ConnectWaiter = std::function<void(const ConnectWait& wait)>;

// Main thread only. Returns the waiter that was installed before.
ConnectWaiter SetConnectWaiter(ConnectWaiter waiter);
const ConnectWaiter& GetConnectWaiter();

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
