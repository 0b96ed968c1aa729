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

// Runs one job and answers which numbers ran, on which threads.
struct JobRun {
    std::vector<int> timesRun;
    std::set<std::thread::id> threads;
};

JobRun RunJob(ThreadTeam& team, unsigned helpers)
{
    JobRun run;
    run.timesRun.assign(helpers + 1, 0);
    std::mutex lock;
    EXPECT_EQ(team.Start(helpers, [&](unsigned number) {
        // Slow enough that the threads overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> guard(lock);
        ++run.timesRun.at(number);
        run.threads.insert(std::this_thread::get_id());
    }),
              helpers);
    team.Join();
    return run;
}

TEST(ThreadTeamTest, EachJobRunsEveryNumberOnceOnThreadsKeptBetweenJobs)
{
    ThreadTeam team;
    const JobRun first = RunJob(team, 5);
    EXPECT_EQ(first.timesRun, std::vector<int>({0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(first.threads.size(), 5u);
    EXPECT_FALSE(first.threads.count(std::this_thread::get_id()));

    for (unsigned helpers : {2u, 0u, 5u, 7u, 1u}) {
        SCOPED_TRACE(helpers);
        const JobRun run = RunJob(team, helpers);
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

TEST(ThreadTeamTest, JoinAndTheEndWaitForTheJob)
{
    std::atomic<int> finished{0};
    {
        ThreadTeam team;
        team.Start(3, [&](unsigned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        });
        team.Join();
        EXPECT_EQ(finished.load(), 3);
        // Left running: the team's end waits for it.
        team.Start(4, [&](unsigned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        });
    }
    EXPECT_EQ(finished.load(), 7);
}

} // namespace
