#include "framework/utilities/KeptThreads.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace Qivx {

namespace {

// Never destroyed: kept threads may still wait on it while the process ends.
struct Kept {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> waiting;
    // Threads that wait for a task and have not been promised one.
    unsigned idle = 0;
};

Kept& State()
{
    static Kept* const state = [] {
        auto* made = new Kept;
        // A child of a fork has none of the threads: it starts its own.
        ::pthread_atfork(nullptr, nullptr, [] {
            Kept& kept = State();
            new (&kept.lock) std::mutex;
            new (&kept.wake) std::condition_variable;
            kept.waiting.clear();
            kept.idle = 0;
        });
        return made;
    }();
    return *state;
}

void Serve()
{
    Kept& kept = State();
    std::unique_lock<std::mutex> guard(kept.lock);
    for (;;) {
        kept.wake.wait(guard, [&kept] { return !kept.waiting.empty(); });
        std::function<void()> task = std::move(kept.waiting.front());
        kept.waiting.pop_front();
        guard.unlock();
        task();
        task = nullptr;
        guard.lock();
        ++kept.idle;
    }
}

} // namespace

bool KeptThreads::Run(std::function<void()> work)
{
    Kept& kept = State();
    std::unique_lock<std::mutex> guard(kept.lock);
    kept.waiting.push_back(std::move(work));
    if (kept.idle > 0) {
        --kept.idle;
        guard.unlock();
        kept.wake.notify_one();
        return true;
    }
    try {
        std::thread(Serve).detach();
        return true;
    } catch (const std::system_error&) {
        // No thread to spare: the caller does without.
        kept.waiting.pop_back();
        return false;
    }
}

} // namespace Qivx
