#include "platform/thread/Processors.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Qivx::Platform::RestrictToProcessors;
using Qivx::Platform::UsableProcessorCount;

// Run on a thread of its own: the restriction stays with the thread that
// made it.
TEST(ProcessorsTest, CountFollowsTheProcessorsTheThreadMayRunOn)
{
    const unsigned usable = UsableProcessorCount();
    ASSERT_GE(usable, 1u);
    EXPECT_LE(usable, std::thread::hardware_concurrency());
    std::thread([usable] {
        EXPECT_FALSE(RestrictToProcessors(0));
        EXPECT_FALSE(RestrictToProcessors(usable + 1));
        EXPECT_EQ(UsableProcessorCount(), usable);
        ASSERT_TRUE(RestrictToProcessors(1));
        EXPECT_EQ(UsableProcessorCount(), 1u);
        // A thread started afterwards inherits it.
        std::thread([] { EXPECT_EQ(UsableProcessorCount(), 1u); }).join();
    }).join();
    EXPECT_EQ(UsableProcessorCount(), usable);
}

} // namespace
