#include "profiler/timeline/ProfilerSequencerManager.h"

#include <gtest/gtest.h>

namespace {

using namespace Qivx::Zel2::Profiler;

TEST(ProfilerSequencerManagerTest, SettersEmitNothingAndResetRestoresTheDefaults)
{
    ProfilerSequencerManager manager;
    int emitted = 0;
    QObject::connect(&manager, &ProfilerSequencerManager::updateValue, [&] { ++emitted; });
    QObject::connect(&manager, &ProfilerSequencerManager::updateShowRange, [&] { ++emitted; });
    QObject::connect(&manager, &ProfilerSequencerManager::moveShowRange, [&] { ++emitted; });
    QObject::connect(&manager, &ProfilerSequencerManager::updateSelectTime, [&] { ++emitted; });

    manager.SetShowRange({1, 2});
    manager.SetLogRange({3, 4});
    manager.SetSelectedTime(5);
    manager.SetAutoScroll(false);
    EXPECT_EQ(emitted, 0);
    manager.Reset();
    EXPECT_EQ(manager.GetShowRange(), (TimeRange{0, 10'000'000}));
    EXPECT_EQ(manager.GetLogRange(), (TimeRange{0, 0}));
    EXPECT_EQ(manager.GetSelectedTime(), 0U);
    EXPECT_TRUE(manager.IsAutoScroll());
}

TEST(ProfilerSequencerManagerTest, TheShownStartKeepsASecondVisible)
{
    struct Case {
        std::uint64_t end;
        std::uint64_t start;
    };
    for (const Case& c : {Case{3'000'000, 2'000'000}, Case{500'000, 0}, Case{9'000'000, 5'000'000}}) {
        ProfilerSequencerManager manager;
        manager.SetShowRange({0, c.end});
        manager.SetShowStart(5'000'000);
        EXPECT_EQ(manager.GetShowRange(), (TimeRange{c.start, c.end})) << c.end;
    }
}

} // namespace
