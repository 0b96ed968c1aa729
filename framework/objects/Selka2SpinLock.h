#pragma once

#include <atomic>
#include <thread>

namespace Qivx::Selka {

// A lock held for a few dozen instructions: a flag that a waiter spins on,
// and gives way on while the holder is slow, costs a read much less than a
// mutex does when it is taken for every object.
class Selka2SpinLock {
public:
    void lock() noexcept
    {
        while (held_.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
                if (spins >= 64)
                    std::this_thread::yield();
            }
        }
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

} // namespace Qivx::Selka
