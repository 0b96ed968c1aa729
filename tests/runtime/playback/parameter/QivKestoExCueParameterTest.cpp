#include "runtime/playback/parameter/QivKestoExCueParameter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"

namespace {

using Ids = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

class CueParameterPoolTest : public ::testing::Test {
protected:
    void Initialize(const QivKestoCueParameterPoolConfig& config)
    {
        work_.assign(static_cast<std::size_t>(qivKestoCueParameterPool_CalculateWorkSize(&config)) / 8 + 1, 0);
        qivKestoCueParameterPool_Initialize(&config, work_.data(), static_cast<std::int64_t>(work_.size() * 8));
    }
    void TearDown() override
    {
        while (qivKestoCueParameterPool_IsInitialized() != 0)
            qivKestoCueParameterPool_Finalize();
    }

    ErrorCapture errors_;
    std::vector<std::uint64_t> work_;
};

TEST_F(CueParameterPoolTest, AReturnedEntryIsTheNextOneTaken)
{
    QivKestoCueParameterPoolConfig config;
    config.num_parameters = 2;
    config.num_extra_parameters = 1;
    Initialize(config);
    EXPECT_EQ(qivKestoCueParameterPool_GetNumParameters(), 3);
    QivKestoCueParameter* first = qivKestoCueParameterPool_Allocate();
    QivKestoCueParameter* second = qivKestoCueParameterPool_Allocate();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->parameters, nullptr);
    EXPECT_NE(first, second);
    qivKestoCueParameterPool_Free(second);
    // A second free of the same entry must not list it twice.
    qivKestoCueParameterPool_Free(second);
    EXPECT_EQ(qivKestoCueParameterPool_GetNumFreeParameters(), 2);
    EXPECT_EQ(qivKestoCueParameterPool_Allocate(), second);
    EXPECT_NE(qivKestoCueParameterPool_Allocate(), nullptr);
    EXPECT_EQ(qivKestoCueParameterPool_Allocate(), nullptr);
    EXPECT_EQ(errors_.Ids(), Ids{"W2010042801"});
}

TEST_F(CueParameterPoolTest, SecondInitialisationIsReportedButCounted)
{
    Initialize(QivKestoCueParameterPoolConfig{});
    qivKestoCueParameterPool_Initialize(nullptr, nullptr, 0);
    EXPECT_EQ(errors_.Ids(), Ids{"E2010022403"});
    qivKestoCueParameterPool_Finalize();
    EXPECT_EQ(qivKestoCueParameterPool_IsInitialized(), 1);
    QivKestoCueParameter* held = qivKestoCueParameterPool_Allocate();
    ASSERT_NE(held, nullptr);
    qivKestoCueParameterPool_Finalize();
    EXPECT_EQ(qivKestoCueParameterPool_IsInitialized(), 0);
    qivKestoCueParameterPool_Finalize();
    EXPECT_EQ(errors_.Ids(), (Ids{"E2010022403", "W2012010601", "E2010022404"}));
}

TEST_F(CueParameterPoolTest, TooSmallWorkAreaMakesNoPool)
{
    QivKestoCueParameterPoolConfig config;
    std::vector<std::uint64_t> small(4);
    qivKestoCueParameterPool_Initialize(&config, small.data(), 32);
    EXPECT_EQ(qivKestoCueParameterPool_IsInitialized(), 0);
    EXPECT_EQ(errors_.Ids(), Ids{"E2010022400"});
}

TEST(CueParameterLibraryTest, TheLibraryCarvesSixtyFourPlusOneEntryPerVirtualVoice)
{
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    config.max_virtual_voices = 16;
    ASSERT_TRUE(harness.StartLibrary(config));
    EXPECT_EQ(qivKestoCueParameterPool_GetNumParameters(), 80);
    harness.StopLibrary();
    EXPECT_EQ(qivKestoCueParameterPool_IsInitialized(), 0);
}

TEST(CuePriorityReaderTest, SumsPrioritiesInABytesWidthAndKeepsTheLastMode)
{
    struct Case {
        const char* what;
        Bytes stream;
        std::uint8_t priority;
        std::uint8_t mode;
    };
    const std::vector<Case> cases = {
        {"two 72s wrap at 256", {0, 72, 1, 200, 0, 72, 1, 100}, 44, 0},
        {"80 sets mode and adds", {0, 80, 2, 1, 7, 0, 81, 1, 3, 0, 72, 1, 1}, 8, 3},
        {"other records skipped by length", {0, 87, 2, 0, 50, 0, 72, 1, 5}, 5, 0},
        {"code 0 ends", {0, 72, 1, 5, 0, 0, 0, 0, 72, 1, 9}, 5, 0},
        {"cut payload ends", {0, 72, 1, 5, 0, 80, 2, 1}, 5, 0},
        {"length past the end ends", {0, 87, 9, 0, 0, 72, 1, 5}, 0, 0},
    };
    for (const Case& c : cases) {
        QivKestoExKcbCuePriority out{};
        qivKestoExKcb_ReadCuePriority(c.stream.data(), static_cast<std::uint32_t>(c.stream.size()), &out);
        EXPECT_EQ(out.priority, c.priority) << c.what;
        EXPECT_EQ(out.mode, c.mode) << c.what;
    }
}

} // namespace
