#include <gtest/gtest.h>

#include "runtime/voice/QivKestoDelegate.h"
#include "runtime/voice/QivSvm.h"

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Ran {
    std::uint64_t threadId = 0;
    std::string systemName;
    int nestedRuns = 0;
};

std::string SystemThreadName()
{
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

void Record(void* user)
{
    auto* ran = static_cast<Ran*>(user);
    ran->threadId = qivThread_GetCurrentId();
    ran->systemName = SystemThreadName();
}

void CountNested(void* user) { static_cast<Ran*>(user)->nestedRuns += 1; }

// Asks for the delegate from the delegate itself: must run directly.
void RecordAndNest(void* user)
{
    Record(user);
    qivKesto_ExecuteOnDelegateThread(CountNested, user);
}

Ran fromServerThread;
std::atomic<int> serverThreadRuns{0};
void FromServerSlot()
{
    if (serverThreadRuns.load() == 0)
        qivKesto_ExecuteOnDelegateThread(Record, &fromServerThread);
    serverThreadRuns += 1;
}

} // namespace

TEST(QivKestoDelegateTest, WithoutDelegateRunsOnTheCaller)
{
    Ran ran;
    qivKesto_ExecuteOnDelegateThread(Record, &ran);
    EXPECT_EQ(ran.threadId, qivThread_GetCurrentId());
}

TEST(QivKestoDelegateConcurrencyTest, RunsOnTheNamedDelegateAndDirectlyFromIt)
{
    qivKestoDelegate_Initialize();
    qivKestoDelegate_Initialize();
    qivKestoDelegate_SetThreadPriority(1);
    Ran ran;
    qivKesto_ExecuteOnDelegateThread(RecordAndNest, &ran);
    EXPECT_NE(ran.threadId, qivThread_GetCurrentId());
    // The system shows the name cut to its 15 bytes.
    EXPECT_EQ(ran.systemName, std::string("QIV Kesto Delegate").substr(0, 15));
    EXPECT_EQ(ran.nestedRuns, 1);
    qivKestoDelegate_Finalize();
    Ran again;
    qivKesto_ExecuteOnDelegateThread(Record, &again);
    EXPECT_EQ(again.threadId, ran.threadId); // the first finalisation only counts
    qivKestoDelegate_Finalize();
}

TEST(QivKestoDelegateConcurrencyTest, RunsDirectlyOnTheServerManagerThread)
{
    qivKestoDelegate_Initialize();
    QivSvmConfig config;
    config.thread_model = 0;
    config.server_drive_type = 0;
    qivSvm_Initialize(&config);
    serverThreadRuns = 0;
    qivSvm_SetServerFunction(FromServerSlot, 2);
    while (serverThreadRuns.load() == 0)
        qivSvm_Execute();
    qivSvm_SetServerFunction(nullptr, 2);
    EXPECT_EQ(fromServerThread.threadId, qivThread_GetServerThreadId(qivSvm_GetServerThread()));
    qivSvm_Finalize();
    qivKestoDelegate_Finalize();
}

TEST(QivKestoDelegateConcurrencyTest, SeveralThreadsShareTheDelegate)
{
    qivKestoDelegate_Initialize();
    std::vector<std::thread> callers;
    std::vector<Ran> runs(4);
    for (Ran& ran : runs)
        callers.emplace_back([&ran] {
            qivKestoDelegate_Initialize();
            qivKesto_ExecuteOnDelegateThread(Record, &ran);
            qivKestoDelegate_Finalize();
        });
    for (std::thread& caller : callers)
        caller.join();
    for (const Ran& ran : runs)
        EXPECT_EQ(ran.threadId, runs[0].threadId);
    qivKestoDelegate_Finalize();
}
