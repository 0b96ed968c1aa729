#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/data/QivKestoRandom.h"
#include "tests/runtime/ErrorCapture.h"

namespace {

// A generator that hands out a fixed sequence, so every draw is known.
struct Scripted {
    std::vector<std::uint32_t> values{7, 0, 12};
    std::size_t next = 0;
};

Scripted scripted_;

std::int32_t ScriptedWorkSize()
{
    return 16;
}

QivKestoExRngHn ScriptedCreate(void* work, std::int32_t)
{
    return static_cast<QivKestoExRngHn>(work);
}

void ScriptedDestroy(QivKestoExRngHn) {}

std::int32_t ScriptedRange(QivKestoExRngHn, std::int32_t low, std::int32_t high)
{
    const std::uint32_t value = scripted_.values[scripted_.next++ % scripted_.values.size()];
    return low + static_cast<std::int32_t>(value % static_cast<std::uint32_t>(high - low + 1));
}

void ScriptedSeed(QivKestoExRngHn, std::uint32_t seed)
{
    scripted_.next = seed;
}

class QivKestoRandomTest : public ::testing::Test {
protected:
    void TearDown() override { qivKestoRandom_SetInterface(nullptr); }
};

TEST_F(QivKestoRandomTest, TheBuiltInGeneratorDrawsBothEndsAndRestartsFromASeed)
{
    qivKestoRandom_SetInterface(nullptr);
    const std::int32_t size = qivKestoRandom_CalculateWorkSize();
    ASSERT_GT(size, 0);
    std::vector<unsigned char> work(static_cast<std::size_t>(size));
    QivKestoExRngHn generator = qivKestoRandom_Create(work.data(), size);
    ASSERT_NE(generator, nullptr);
    // The first value of the published start state is 3701687786.
    EXPECT_EQ(qivKestoRandom_GetRange(generator, 0, 0x7FFFFFFF), static_cast<std::int32_t>(3701687786u % 0x80000000u));
    bool low = false;
    bool high = false;
    for (int i = 0; i < 200; ++i) {
        const std::int32_t value = qivKestoRandom_GetRange(generator, -1, 1);
        ASSERT_GE(value, -1);
        ASSERT_LE(value, 1);
        low = low || value == -1;
        high = high || value == 1;
    }
    EXPECT_TRUE(low && high);
    // A range given backwards gives its low end.
    EXPECT_EQ(qivKestoRandom_GetRange(generator, 5, 2), 5);
    qivKestoRandom_SetSeed(generator, 99);
    const std::int32_t first = qivKestoRandom_GetRange(generator, 0, 1000);
    qivKestoRandom_SetSeed(generator, 99);
    EXPECT_EQ(qivKestoRandom_GetRange(generator, 0, 1000), first);
    qivKestoRandom_Destroy(generator);
}

TEST_F(QivKestoRandomTest, AnInstalledInterfaceServesEveryDraw)
{
    const QivKestoRandomInterface callbacks{ScriptedWorkSize, ScriptedCreate, ScriptedDestroy, ScriptedRange,
                                            ScriptedSeed};
    qivKestoRandom_SetInterface(&callbacks);
    EXPECT_EQ(qivKestoRandom_CalculateWorkSize(), 16);
    unsigned char work[16];
    QivKestoExRngHn generator = qivKestoRandom_Create(work, sizeof work);
    qivKestoRandom_SetSeed(generator, 0);
    EXPECT_EQ(qivKestoRandom_GetRange(generator, 10, 20), 17);
    EXPECT_EQ(qivKestoRandom_GetRange(generator, 10, 20), 10);
    EXPECT_EQ(qivKestoRandom_GetRange(generator, 10, 20), 11);
}

TEST_F(QivKestoRandomTest, MissingCallbacksAndGeneratorsAreReported)
{
    const QivKestoRandomInterface empty{};
    qivKestoRandom_SetInterface(&empty);
    ErrorCapture errors;
    EXPECT_EQ(qivKestoRandom_CalculateWorkSize(), -1);
    unsigned char work[16];
    EXPECT_EQ(qivKestoRandom_Create(work, sizeof work), nullptr);
    EXPECT_EQ(qivKestoRandom_GetRange(reinterpret_cast<QivKestoExRngHn>(work), 0, 1), -1);
    qivKestoRandom_SetSeed(nullptr, 1);
    qivKestoRandom_Destroy(nullptr);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2011020400", "E2011020413", "E2011020403", "E2011020404",
                                                       "E2011020402"}));
}

} // namespace
