#include "profiler/window/ProfilerConstants.h"

#include <gtest/gtest.h>

namespace Qivx::Profiler {
namespace {

TEST(ProfilerConstants, StartTimeIsTakenBeforeTheTestRuns) {
  EXPECT_LE(ProcessStartTime(), std::chrono::steady_clock::now());
  EXPECT_EQ(ProcessStartTime(), ProcessStartTime());
}

TEST(ProfilerConstants, ColoursKeepTheirHueAndValue) {
  EXPECT_EQ(HighlightColors()[0].hsvHue(), 10);
  EXPECT_EQ(HighlightColors()[6].value(), 120);
  EXPECT_EQ(HighlightColors()[11], QColor(51, 51, 51));
  EXPECT_EQ(MeterColors()[1].hsvHue(), 140);
}

}  // namespace
}  // namespace Qivx::Profiler
