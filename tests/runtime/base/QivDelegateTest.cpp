#include <gtest/gtest.h>

#include "runtime/base/QivDelegate.h"
#include "runtime/base/QivEvent.h"

#include <atomic>
#include <thread>

namespace {

struct Job {
    alignas(8) unsigned char releaseArea[QIV_EVENT_WORK_SIZE];
    QivEvent* release = nullptr;
    std::atomic<int> runs{0};
    std::atomic<std::uint64_t> threadId{0};
};

// Holds the worker until the test releases it.
void HeldJob(void* argument)
{
    auto* job = static_cast<Job*>(argument);
    job->threadId.store(qivThread_GetCurrentId());
    qivEvent_WaitAndReset(job->release);
    job->runs += 1;
}

void QuickJob(void* argument) { static_cast<Job*>(argument)->runs += 1; }

} // namespace

TEST(QivDelegateConcurrencyTest, RunsOneJobAtATimeOnItsThread)
{
    alignas(8) unsigned char area[QIV_DELEGATE_WORK_SIZE];
    QivDelegate* delegate = qivDelegate_Create(area, sizeof area);
    ASSERT_NE(delegate, nullptr);
    EXPECT_STREQ(qivDelegate_GetThread(delegate)->name, "QivDelegate");
    EXPECT_FALSE(qivDelegate_IsBusy(delegate));

    Job held;
    held.release = qivEvent_Create(held.releaseArea, sizeof held.releaseArea);
    const std::int64_t first = qivDelegate_Post(delegate, HeldJob, &held);
    EXPECT_GT(first, 0);
    EXPECT_TRUE(qivDelegate_IsBusy(delegate));
    // Wait until the held job runs, then one more may be pending, no third.
    while (held.threadId.load() == 0)
        std::this_thread::yield();
    Job quick;
    const std::int64_t second = qivDelegate_Post(delegate, QuickJob, &quick);
    EXPECT_GT(second, first);
    EXPECT_EQ(qivDelegate_Post(delegate, QuickJob, &quick), -1);
    qivEvent_Set(held.release);
    while (qivDelegate_IsBusy(delegate))
        std::this_thread::yield();
    EXPECT_EQ(held.runs.load(), 1);
    EXPECT_EQ(quick.runs.load(), 1);
    EXPECT_EQ(held.threadId.load(), qivDelegate_GetThread(delegate)->threadId.load());
    qivDelegate_Destroy(delegate);
    qivEvent_Destroy(held.release);
}

TEST(QivDelegateConcurrencyTest, DestroyRunsThePendingJobFirst)
{
    alignas(8) unsigned char area[QIV_DELEGATE_WORK_SIZE];
    QivDelegate* delegate = qivDelegate_Create(area, sizeof area);
    Job quick;
    EXPECT_GT(qivDelegate_Post(delegate, QuickJob, &quick), 0);
    qivDelegate_Destroy(delegate);
    EXPECT_EQ(quick.runs.load(), 1);
}
