#include "build/encode/KfTaskQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
namespace {

// Which side of a stage fails, and how.
enum class Failure { None, TaskThrowsNonStandard, ProducerThrows, ConsumerThrows };

struct StageCase {
    const char* name;
    Failure failure;
};

class ParallelStage : public ::testing::TestWithParam<StageCase> {};

// Many more tasks than the queue holds, so that each side waits for the
// other: a side that failed without telling the other would leave it
// waiting for good.
TEST_P(ParallelStage, EndsAndHandsOnTheFirstFailure)
{
    constexpr int kTasks = 40;
    const Failure failure = GetParam().failure;
    KfTaskQueue<int> queue(1);
    std::vector<int> taken;
    const auto produce = [&] {
        for (int i = 0; i < kTasks; ++i) {
            if (!queue.WaitForRoom([] { return true; }))
                return;
            if (failure == Failure::ProducerThrows && i == 3)
                throw std::runtime_error("no task after the third");
            queue.Launch([i, failure]() -> int {
                if (failure == Failure::TaskThrowsNonStandard && i == 5)
                    throw 5;
                return i;
            });
        }
    };
    const auto consume = [&] {
        while (std::optional<int> result = queue.TakeFinished([] { return false; })) {
            if (failure == Failure::ConsumerThrows)
                throw std::logic_error("the first result is refused");
            taken.push_back(*result);
        }
    };
    const auto run = [&] { RunStage(queue, nullptr, produce, consume, [] { return false; }); };
    switch (failure) {
    case Failure::None:
        run();
        ASSERT_EQ(taken.size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i)
            EXPECT_EQ(taken[i], i);
        break;
    case Failure::TaskThrowsNonStandard:
        EXPECT_THROW(run(), int);
        EXPECT_EQ(taken.size(), 5u);
        break;
    case Failure::ProducerThrows:
        EXPECT_THROW(run(), std::runtime_error);
        EXPECT_LE(taken.size(), 3u);
        break;
    case Failure::ConsumerThrows:
        EXPECT_THROW(run(), std::logic_error);
        EXPECT_TRUE(taken.empty());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, ParallelStage,
                         ::testing::Values(StageCase{"Succeeds", Failure::None},
                                           StageCase{"ATaskThrowsWhatNoStandardTypeIs", Failure::TaskThrowsNonStandard},
                                           StageCase{"TheProducerThrows", Failure::ProducerThrows},
                                           StageCase{"TheConsumerThrows", Failure::ConsumerThrows}),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
