#include "platform/thread/Processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using Qivx::Platform::AllowedProcessors;
using Qivx::Platform::BindToProcessors;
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

TEST(ProcessorsTest, BindsToTheNamedProcessorsOnly)
{
    const std::vector<int> allowed = AllowedProcessors();
    ASSERT_EQ(allowed.size(), UsableProcessorCount());
    ASSERT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
    std::thread([allowed] {
        EXPECT_FALSE(BindToProcessors({}));
        EXPECT_FALSE(BindToProcessors({-1}));
        EXPECT_EQ(AllowedProcessors(), allowed) << "a refused binding changes nothing";
        ASSERT_TRUE(BindToProcessors({allowed.back()}));
        EXPECT_EQ(AllowedProcessors(), std::vector<int>{allowed.back()});
    }).join();
}

} // namespace
