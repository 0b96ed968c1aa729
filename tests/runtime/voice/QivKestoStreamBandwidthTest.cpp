#include <gtest/gtest.h>

#include "runtime/voice/QivKestoStreamBandwidth.h"
#include "tests/runtime/ErrorCapture.h"

#include <vector>

namespace {

struct FakeStream {
    float rate = 10000000.0f;
    std::int64_t buffered = 0;
    std::int64_t capacity = 1 << 22;
    std::int32_t minRequest = 0;
    std::int32_t request = -1;
    bool reading = false;
    bool excess = false;
};

FakeStream* F(void* s) { return static_cast<FakeStream*>(s); }

const QivKestoSorvStreamOps kOps = {
    [](void*) { return std::int32_t(1); },
    [](void* s) { return F(s)->buffered; },
    [](void* s) { return F(s)->capacity; },
    [](void* s) { return F(s)->rate; },
    [](void* s) { return F(s)->minRequest; },
    [](void* s, std::int32_t bytes) { F(s)->request = bytes; },
    [](void*) { return std::int32_t(0); },
    [](void* s) { return std::int32_t(F(s)->excess ? 1 : 0); },
    [](void* s) { return std::int32_t(F(s)->reading ? 1 : 0); },
    [](void*) { return std::int32_t(0); },
};

class QivKestoStreamBandwidthTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qivKestoStreamBandwidth_Initialize(work.data(), std::int32_t(work.size())), 1); }
    void TearDown() override { qivKestoStreamBandwidth_Finalize(); }
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(1472, 0);
};

TEST(QivKestoStreamBandwidthStartTest, TooSmallWorkCreatesNothing)
{
    std::vector<std::uint8_t> work(1471, 0);
    EXPECT_EQ(qivKestoStreamBandwidth_CalculateWorkSize(), 1472);
    EXPECT_EQ(qivKestoStreamBandwidth_Initialize(work.data(), 1471), 0);
    EXPECT_FALSE(qivKestoStreamBandwidth_IsInitialized());
}

TEST_F(QivKestoStreamBandwidthTest, OneStreamIsAdmittedAndAChangeAboveTheLimitIsRefused)
{
    ErrorCapture capture;
    const double limit = qivKestoStreamBandwidth_GetLimit(0, 1, 0.6654096);
    EXPECT_NEAR(limit, 77.77e6, 0.01e6);
    FakeStream fake;
    QivKestoSorvStream stream{&kOps, &fake, 0.0f, nullptr};
    EXPECT_EQ(qivKestoStreamBandwidth_AddStream(&stream, 0), 1);
    EXPECT_TRUE(capture.Ids().empty());

    EXPECT_EQ(qivKestoStreamBandwidth_ChangeStreamBitRate(0, 10000000.0f, 90000000.0f), 0);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E10092103B"});
    QivKestoStreamBandwidthInfo info{};
    ASSERT_EQ(qivKestoStreamBandwidth_GetInfo(0, &info), 1);
    EXPECT_EQ(info.numStreams, 1);
    EXPECT_EQ(info.totalBitRate, 10000000.0f);
    EXPECT_EQ(qivKestoStreamBandwidth_ChangeStreamBitRate(0, 10000000.0f, 20000000.0f), 1);
    qivKestoStreamBandwidth_RemoveStream(&stream, 0);
}

TEST_F(QivKestoStreamBandwidthTest, RequestsFollowTheTargetAndNeverFallBelowTheMinimum)
{
    FakeStream slow;
    slow.rate = 8000.0f; // a second of it is 1000 bytes
    FakeStream full;
    full.buffered = 1 << 21;
    full.excess = true;
    QivKestoSorvStream a{&kOps, &slow, 0.0f, nullptr};
    QivKestoSorvStream b{&kOps, &full, 0.0f, nullptr};
    qivKestoStreamBandwidth_AddStream(&a, 1);
    qivKestoStreamBandwidth_AddStream(&b, 1);
    qivKestoStreamBandwidth_ExecuteServer();
    EXPECT_GT(qivKestoStreamBandwidth_GetTargetTime(1), 0.0f);
    EXPECT_EQ(slow.request, QIVKESTO_STREAM_MIN_REQUEST); // restart pass: not reading yet
    EXPECT_EQ(full.request, 0);                           // enough buffered and in excess
    qivKestoStreamBandwidth_RemoveStream(&a, 1);
    qivKestoStreamBandwidth_RemoveStream(&b, 1);
    qivKestoStreamBandwidth_ExecuteServer();
    EXPECT_EQ(qivKestoStreamBandwidth_GetTargetTime(1), 0.0f);
}

}  // namespace
