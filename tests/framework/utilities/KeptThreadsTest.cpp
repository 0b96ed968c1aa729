#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/utilities/KeptThreads.h"

namespace {

// Every task gets a thread of its own: tasks that wait for tasks they start,
// deeper than any number of threads kept so far, all end; a thread kept from
// earlier work takes the next.
TEST(KeptThreadsTest, ATaskThatWaitsForOneItStartedNeverWaitsForAThread)
{
    struct Chain {
        static int Depth(int left)
        {
            if (left == 0)
                return 0;
            Qivx::KeptTask<int> inner = Qivx::StartKept([left] { return Depth(left - 1); });
            return inner.get() + 1;
        }
    };
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(Chain::Depth(16), 16);

    std::vector<Qivx::KeptTask<std::thread::id>> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(Qivx::RunKept([] { return std::this_thread::get_id(); }));
    for (Qivx::KeptTask<std::thread::id>& id : ids)
        EXPECT_NE(id.get(), std::this_thread::get_id());
}

// What the work throws comes out of get; deferred work runs where its result
// is asked for, once; a result dropped unasked is still waited for.
TEST(KeptThreadsTest, ResultsCarryExceptionsAndDeferredWorkRunsWhereAsked)
{
    Qivx::KeptTask<int> failing = Qivx::RunKept([]() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);

    int runs = 0;
    std::thread::id where;
    auto deferred = Qivx::KeptTask<int>::Deferred([&] {
        ++runs;
        where = std::this_thread::get_id();
        return 7;
    });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(deferred.get(), 7);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(runs, 1);

    bool done = false;
    {
        Qivx::KeptTask<void> dropped = Qivx::RunKept([&done] { done = true; });
    }
    EXPECT_TRUE(done);
}

} // namespace
