#include "framework/utilities/ThreadTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Qivx::ThreadTeam;
using namespace std::chrono_literals;

// Which numbers of one job ran, on which threads.
struct JobRun {
    std::vector<int> timesRun;
    std::set<std::thread::id> threads;
};

// Runs a job and waits for every number to have run before joining.
JobRun RunEveryNumber(ThreadTeam& team, unsigned helpers)
{
    JobRun run;
    run.timesRun.assign(helpers + 1, 0);
    std::mutex lock;
    std::atomic<unsigned> ran{0};
    EXPECT_EQ(team.Start(helpers, [&](unsigned number) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++run.timesRun.at(number);
            run.threads.insert(std::this_thread::get_id());
        }
        ++ran;
    }),
              helpers);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ran < helpers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100us);
    team.Join();
    return run;
}

TEST(ThreadTeamTest, EveryNumberRunsOnceOnThreadsKeptBetweenJobs)
{
    ThreadTeam team;
    const JobRun first = RunEveryNumber(team, 5);
    EXPECT_EQ(first.timesRun, std::vector<int>({0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(first.threads.size(), 5u);
    EXPECT_FALSE(first.threads.count(std::this_thread::get_id()));

    for (unsigned helpers : {2u, 0u, 5u, 7u, 1u}) {
        SCOPED_TRACE(helpers);
        const JobRun run = RunEveryNumber(team, helpers);
        std::vector<int> once(helpers + 1, 1);
        once[0] = 0;
        EXPECT_EQ(run.timesRun, once);
        EXPECT_EQ(run.threads.size(), helpers);
        if (helpers <= 5) {
            for (const std::thread::id& id : run.threads)
                EXPECT_TRUE(first.threads.count(id)) << "a thread was started again";
        }
    }
}

// Join, and the team's end, return only once every thread that took the job
// is done with it; a thread that had not taken it by then never does.
TEST(ThreadTeamTest, JoinWaitsForTheThreadsThatTookTheJob)
{
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> joined{false};
    std::atomic<int> afterJoin{0};
    auto job = [&](unsigned) {
        if (joined)
            ++afterJoin;
        ++started;
        std::this_thread::sleep_for(20ms);
        ++finished;
    };
    {
        ThreadTeam team;
        for (int round = 0; round < 5; ++round) {
            team.Start(4, job);
            std::this_thread::sleep_for(std::chrono::milliseconds(round));
            team.Join();
            joined = true;
            EXPECT_EQ(started.load(), finished.load());
            std::this_thread::sleep_for(1ms);
            EXPECT_EQ(afterJoin.load(), 0);
            joined = false;
        }
        // Left running: the team's end waits for it.
        const int before = started;
        team.Start(4, job);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (started == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(started.load(), finished.load());
    EXPECT_GT(finished.load(), 0);
}

} // namespace
