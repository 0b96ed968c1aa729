#pragma once

#include <functional>

namespace Qivx::Zel2::QivKestoForge::KfPreview {

// A connection attempt that runs on a thread of its own (a handshake with a
// game that may never answer), as the main thread sees it. `finished` says
// whether the attempt ended; `report` tells the log that it still runs;
// `giveUp` makes it end early. The attempt reads the project before and
// after its handshake: `besideAttempt` runs work only while the attempt
// waits for its peer, and holds the attempt there until the work is done
// (false: not run, try again later). `conclude` takes the outcome of an
// attempt that has ended, for a request that is not run again. Each may be
// called after the call that handed it over has returned, on the main
// thread only.
struct ConnectWait {
    std::function<bool()> finished;
    std::function<void()> report;
    std::function<void()> giveUp;
    std::function<bool(const std::function<void()>& work)> besideAttempt;
    std::function<void()> conclude;
};
// Asked when an attempt has begun. True takes the wait over: the request
// that began the attempt returns at once without its outcome. Once
// `finished` holds, a request whose outcome is the connection's (a playback
// or in-game start) runs again and takes the attempt's outcome where it
// would have begun one; any other calls `conclude`. False: the manager waits
// by itself.
using ConnectWaiter = std::function<bool(const ConnectWait& wait)>;

// Main thread only. Returns the waiter that was installed before.
ConnectWaiter SetConnectWaiter(ConnectWaiter waiter);
const ConnectWaiter& GetConnectWaiter();

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
