#include "framework/utilities/ThreadTeam.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <QCoreApplication>

namespace Qivx {

struct ThreadTeam::State {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable finished;
    std::function<void(unsigned)> job;
    // Numbers 1 to `helpers` take part in the job of round `round`, those
    // that wake before the round is closed.
    unsigned helpers = 0;
    unsigned running = 0;
    unsigned long long round = 0;
    bool closed = true;
    bool quit = false;
    std::vector<std::thread> threads;
    // A child made by fork has none of its parent's threads.
    qint64 process = QCoreApplication::applicationPid();

    // `seen`: the round under way when the thread was started, not its own.
    void Serve(unsigned number, unsigned long long seen)
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [&] { return quit || round != seen; });
            if (quit)
                return;
            seen = round;
            if (number > helpers || closed)
                continue;
            ++running;
            guard.unlock();
            job(number);
            guard.lock();
            if (--running == 0)
                finished.notify_all();
        }
    }
};

ThreadTeam::ThreadTeam()
    : state_(std::make_unique<State>())
{
}

ThreadTeam::~ThreadTeam()
{
    Join();
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->quit = true;
    }
    state_->wake.notify_all();
    for (std::thread& thread : state_->threads)
        thread.join();
}

void ThreadTeam::AfterFork()
{
    if (state_->process == QCoreApplication::applicationPid())
        return;
    // A child of fork has none of the threads, and the lock may have been
    // held by one of them: the old state is left as it is.
    (void)state_.release();
    state_ = std::make_unique<State>();
}

unsigned ThreadTeam::Start(unsigned helpers, std::function<void(unsigned)> job)
{
    Join();
    State& state = *state_;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        try {
            while (state.threads.size() < helpers) {
                const unsigned number = static_cast<unsigned>(state.threads.size()) + 1;
                const unsigned long long round = state.round;
                state.threads.emplace_back([&state, number, round] { state.Serve(number, round); });
            }
        } catch (const std::system_error&) {
            // The system would start no more: the job gets those there are.
            helpers = static_cast<unsigned>(state.threads.size());
        }
        state.job = std::move(job);
        state.helpers = helpers;
        state.closed = false;
        ++state.round;
    }
    state.wake.notify_all();
    return helpers;
}

void ThreadTeam::Join()
{
    AfterFork();
    State& state = *state_;
    std::unique_lock<std::mutex> guard(state.lock);
    // A thread that has not woken yet stays out of the job: waking one can
    // take longer than a short job itself.
    state.closed = true;
    state.finished.wait(guard, [&] { return state.running == 0; });
    state.job = nullptr;
}

} // namespace Qivx
