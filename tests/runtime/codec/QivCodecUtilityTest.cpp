#include <gtest/gtest.h>

#include "runtime/codec/QivKestoBuiltinRng.h"
#include "runtime/codec/QivKestoChunkSet.h"
#include "runtime/codec/QivKestoRing.h"
#include "runtime/codec/QivKestoStreamDevice.h"
#include "runtime/codec/QivMath.h"
#include "runtime/codec/QivUtfRowWriter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

TEST(QivMathTest, ClampWrapAndRoundCases)
{
    struct Case {
        float got;
        float expected;
    };
    const Case cases[] = {
        {qivMath_Clamp(5, 10, 20), 10},     {qivMath_Clamp(25, 10, 20), 20},   {qivMath_Clamp(15, 10, 20), 15},
        {qivMath_Wrap(-1, 0, 360), 359},    {qivMath_Wrap(725, 0, 360), 5},    {qivMath_Wrap(-370, -180, 180), -10},
        {qivMath_Round(-2.5f), -3},         {qivMath_Round(2.5f), 3},          {qivMath_Round(-2.4f), -2},
        {qivMath_Round(0.49f), 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FLOAT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(QivMathTest, PolynomialsFollowSineAndCosineNearZero)
{
    const float x[4] = {-1.5f, -0.3f, 0.0f, 1.2f};
    float s[4], c[4], t[4];
    qivMath_SinPolyx4(x, s);
    qivMath_CosPolyx4(x, c);
    qivMath_Truncx4(x, t);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(qivMath_SinPoly(x[i]), std::sin(x[i]), 1e-4);
        EXPECT_NEAR(qivMath_CosPoly(x[i]), std::cos(x[i]), 1e-4);
        EXPECT_NEAR(s[i], std::sin(x[i]), 1e-4);
        EXPECT_NEAR(c[i], std::cos(x[i]), 1e-4);
        EXPECT_EQ(t[i], std::trunc(x[i]));
    }
}

TEST(QivKestoBuiltinRngTest, StartsFromThePublishedState)
{
    alignas(8) unsigned char work[QIVKESTO_BUILTINRNG_WORK_SIZE];
    QivKestoBuiltinRng* rng = qivKestoBuiltinRng_Create(work + 1, sizeof work - 1);
    ASSERT_NE(rng, nullptr);
    EXPECT_EQ(qivKestoBuiltinRng_Next(rng), 3701687786u);
    EXPECT_EQ(qivKestoBuiltinRng_Create(work, 8), nullptr);
}

TEST(QivKestoStreamDeviceTest, LatencyAndStreamerWorkSize)
{
    const QivKestoStreamDeviceParameters* device = qivKestoStreamDevice_GetParameters(0);
    ASSERT_NE(device, nullptr);
    EXPECT_NEAR(qivKestoStreamDevice_GetLatency(device), 0.6654096f, 1e-6);
    EXPECT_EQ(qivKestoStreamDevice_GetParameters(8), nullptr);
    QivKestoStreamerIoInterface io{[](const void*) { return std::int32_t{100}; }};
    EXPECT_EQ(qivKestoStreamerIo_CalculateWorkSize(&io, nullptr), 140);
}

TEST(QivKestoChunkSetTest, TotalsFollowPushAndPop)
{
    QivKestoChunkSet set;
    qivKestoChunkSet_Init(&set);
    QivKestoChunk a, b;
    qivKestoChunk_Init(&a, nullptr, 128);
    qivKestoChunk_Init(&b, nullptr, 128);
    EXPECT_EQ(a.link.owner, &a);
    a.end = 100;
    a.start = 40;
    b.end = 10;
    EXPECT_EQ(qivKestoChunkSet_PushBack(&set, &a, 3), 60u);
    EXPECT_EQ(qivKestoChunkSet_PushBack(&set, &b, 3), 70u);
    EXPECT_EQ(qivKestoChunkSet_PushBack(&set, &b, 5), 0u);
    EXPECT_EQ(qivKestoChunkSet_GetCount(&set, 3), 2);
    EXPECT_EQ(qivKestoChunkSet_PeekFrontEnd(&set, 3), 100u);
    EXPECT_EQ(qivKestoChunkSet_PopBack(&set, 3), &b);
    EXPECT_EQ(qivKestoChunkSet_GetTotal(&set, 3), 60u);
    EXPECT_EQ(qivKestoChunkSet_PopFront(&set, 3), &a);
    EXPECT_EQ(qivKestoChunkSet_GetTotalAll(&set), 0u);
    EXPECT_EQ(qivKestoChunkSet_PopFront(&set, 3), nullptr);
    EXPECT_EQ(qivKestoChunkSet_PeekFrontEnd(&set, 3), 0u);
}

TEST(QivKestoChunkSetTest, RecycleTakesListFourFirst)
{
    QivKestoChunkSet set;
    qivKestoChunkSet_Init(&set);
    std::array<QivKestoChunk, 5> chunks;
    for (auto& c : chunks) {
        qivKestoChunk_Init(&c, nullptr, 64);
        c.end = 8;
    }
    qivKestoChunkSet_PushBack(&set, &chunks[0], 0);
    qivKestoChunkSet_PushBack(&set, &chunks[1], 1);
    qivKestoChunkSet_PushBack(&set, &chunks[2], 3);
    qivKestoChunkSet_PushBack(&set, &chunks[3], 4);
    qivKestoChunkSet_PushBack(&set, &chunks[4], 4);
    qivKestoChunkSet_RecycleAll(&set);
    EXPECT_EQ(qivKestoChunkSet_GetTotalAll(&set), 0u);
    const QivKestoChunk* expected[] = {&chunks[0], &chunks[3], &chunks[4], &chunks[2], &chunks[1]};
    for (const QivKestoChunk* chunk : expected)
        EXPECT_EQ(qivKestoChunkSet_PopFront(&set, 0), chunk);
}

TEST(QivKestoRingTest, FullRingAndReadingAllResets)
{
    std::vector<std::uint8_t> work(qivKestoRing_CalculateWorkSize(2, 1024, 64));
    EXPECT_EQ(qivKestoRing_Create(2, 1024, 64, work.data(), work.size() - 1), nullptr);
    QivKestoRing* ring = qivKestoRing_Create(2, 1024, 64, work.data(), work.size());
    ASSERT_NE(ring, nullptr);
    void* p[3];
    EXPECT_EQ(qivKestoRing_GetWritePointers(ring, p, 3), 1024);
    EXPECT_EQ(p[2], nullptr);
    qivKestoRing_CommitWrite(ring, 1024);
    EXPECT_EQ(qivKestoRing_GetWritePointers(ring, p, 2), 0);
    EXPECT_EQ(qivKestoRing_GetReadPointers(ring, p, 2), 1024);
    qivKestoRing_CommitRead(ring, 1024);
    EXPECT_EQ(ring->readPosition, 0);
    EXPECT_EQ(ring->writePosition, 0);
    EXPECT_EQ(qivKestoRing_GetReadPointers(ring, p, 2), 0);
}

TEST(QivKestoRingTest, WrappedTailMovesIntoTheGuardSoReadsStayContiguous)
{
    std::vector<std::uint8_t> work(qivKestoRing_CalculateWorkSize(1, 16, 8));
    QivKestoRing* ring = qivKestoRing_Create(1, 16, 8, work.data(), work.size());
    ASSERT_NE(ring, nullptr);
    void* p[1];
    std::uint8_t next = 0;
    auto write = [&](int bytes) {
        ASSERT_GE(qivKestoRing_GetWritePointers(ring, p, 1), bytes);
        for (int i = 0; i < bytes; ++i)
            static_cast<std::uint8_t*>(p[0])[i] = next++;
        qivKestoRing_CommitWrite(ring, bytes);
    };
    write(16);
    qivKestoRing_CommitRead(ring, 10); // read 10, tail of 6 fits the guard
    EXPECT_EQ(ring->readPosition, -6);
    write(4);
    ASSERT_EQ(qivKestoRing_GetReadPointers(ring, p, 1), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<std::uint8_t*>(p[0])[i], 10 + i);
}

TEST(QivUtfRowWriterTest, WritesBigEndianAtRowAndColumn)
{
    std::array<std::uint8_t, 32> rows{};
    const std::int32_t offsets[] = {0, 2, 4};
    const QivUtfRowTable table{rows.data(), 16, offsets};
    qivUtf_SetU16(&table, 1, 0, 0x1234);
    EXPECT_EQ(rows[16], 0x12);
    EXPECT_EQ(rows[17], 0x34);
    qivUtf_SetS16(&table, 0, 0, -2);
    qivUtf_SetU8(&table, 0, 1, 0xAB);
    qivUtf_SetFloat(&table, 0, 2, 1.0f);
    qivUtf_SetU64(&table, 1, 2, 0x0102030405060708ull);
    const std::uint8_t row0[] = {0xFF, 0xFE, 0xAB, 0x00, 0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(rows.data(), row0, sizeof row0), 0);
    const std::uint8_t u64[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(rows.data() + 20, u64, sizeof u64), 0);
}
