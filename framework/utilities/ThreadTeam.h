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

    // Offers job(1) to job(helpers) to as many threads of the team, starting
    // the ones still missing, and returns at once: the caller, number 0,
    // goes on with its own share. A thread runs its number only if it wakes
    // before Join: a job must not count on every number being run. Returns
    // how many threads were offered the job: fewer when the system would
    // start no more threads.
    unsigned Start(unsigned helpers, std::function<void(unsigned)> job);
    // Closes the job to threads that have not taken it yet and waits until
    // the others have returned from it.
    void Join();

private:
    struct State;
    void AfterFork();

    std::unique_ptr<State> state_;
};

} // namespace Qivx
