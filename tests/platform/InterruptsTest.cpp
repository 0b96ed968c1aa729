#include "platform/signal/Interrupts.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace Qivx::Platform;

volatile sig_atomic_t gReceived = 0;
void Receive(int signal) { gReceived = signal; }

// The action before the deferral stands for the process's default, which
// would end the test.
class InterruptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gReceived = 0;
        ::signal(SIGINT, Receive);
        ::signal(SIGTERM, Receive);
    }
    void TearDown() override
    {
        TakePendingInterrupt();
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
    }
};

TEST_F(InterruptsTest, ARequestDuringADeferralIsKeptForWhoTakesIt)
{
    {
        InterruptDeferral outer;
        {
            InterruptDeferral inner;
            ::raise(InterruptSignal());
            ::raise(TerminateSignal());
        }
        EXPECT_EQ(gReceived, 0) << "an outer deferral still holds it";
        EXPECT_EQ(PendingInterrupt(), InterruptSignal()) << "the first request is kept";
        EXPECT_EQ(TakePendingInterrupt(), InterruptSignal());
        EXPECT_EQ(PendingInterrupt(), 0);
    }
    EXPECT_EQ(gReceived, 0) << "a request taken has no further effect";
    EXPECT_STREQ(InterruptName(InterruptSignal()), "SIGINT");
    EXPECT_STREQ(InterruptName(TerminateSignal()), "SIGTERM");
}

TEST_F(InterruptsTest, ARequestNobodyTookActsWhenTheLastDeferralEnds)
{
    {
        InterruptDeferral deferral;
        ::raise(TerminateSignal());
        EXPECT_EQ(gReceived, 0);
    }
    EXPECT_EQ(gReceived, TerminateSignal());

    // Outside a deferral a request acts at once, as before.
    gReceived = 0;
    { InterruptDeferral installed; }
    ::raise(InterruptSignal());
    EXPECT_EQ(gReceived, InterruptSignal());
}

TEST_F(InterruptsTest, TheStartHoldKeepsARequestUntilItEndsOnceAndOutlivesTheDeferralsWithin)
{
    BeginStartHold();
    BeginStartHold();
    {
        InterruptDeferral step;
        ::raise(TerminateSignal());
    }
    ::raise(InterruptSignal());
    EXPECT_EQ(gReceived, 0) << "the hold outlives the step's deferral";
    EXPECT_EQ(PendingInterrupt(), TerminateSignal());
    EndStartHold();
    EXPECT_EQ(gReceived, TerminateSignal()) << "its end acts as a deferral's end";
    gReceived = 0;
    EndStartHold();
    EXPECT_EQ(gReceived, 0) << "a second end does nothing";
}

} // namespace
