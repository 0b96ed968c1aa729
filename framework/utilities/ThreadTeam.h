#pragma once

#include <functional>
#include <memory>

namespace Qivx {

// Threads kept from one job to the next: a job split over the cores that
// lasts a few milliseconds would otherwise spend a good part of them
// starting its threads. One job at a time.
class ThreadTeam {
public:
    ThreadTeam();
    // Ends the threads; a job still running is waited for first.
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    // Runs job(1) to job(helpers) on as many threads of the team, starting
    // the ones still missing, and returns at once: the caller, number 0,
    // goes on with its own share. Returns how many took the job: fewer when
    // the system would start no more threads.
    unsigned Start(unsigned helpers, std::function<void(unsigned)> job);
    // Waits until every thread of the job started last has returned from it.
    void Join();

private:
    struct State;
    void AfterFork();

    std::unique_ptr<State> state_;
};

} // namespace Qivx
