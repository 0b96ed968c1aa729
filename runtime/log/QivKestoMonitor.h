#pragma once

// The runtime monitor as the rest of the runtime sees it; its state lives in
// the derived context class.
class QivKestoMonitor {
protected:
    constexpr QivKestoMonitor() = default;
    ~QivKestoMonitor() = default;
};
