#include "profiler/window/ProfilerSettings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace Qivx::Zel2::Profiler;

TEST(ProfilerSettingsTest, TimesReadAsAClockRoundedToMilliseconds)
{
    struct Case {
        std::uint64_t us;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00:00.000"},
        {499, "0:00:00.000"},
        {500, "0:00:00.001"},
        {3'723'004'000, "1:02:03.004"},
        {360'000'000'000, "100:00:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTime(c.us).toStdString(), c.text) << c.us;
    EXPECT_EQ(FormatTimeRange({1'000'000, 2'500'000}).toStdString(), "0:00:01.000 - 0:00:02.500 (1000000 - 2500000)");
}

TEST(ProfilerSettingsTest, TheTwoStoresAreSeparateIniFilesOfTheUser)
{
    const auto application = OpenApplicationSettings();
    const auto panes = OpenProfilerSettings();
    EXPECT_EQ(application->format(), QSettings::IniFormat);
    EXPECT_EQ(application->scope(), QSettings::UserScope);
    EXPECT_TRUE(application->fileName().endsWith("Profiler/ProfilerApp.ini")) << application->fileName().toStdString();
    EXPECT_TRUE(panes->fileName().endsWith("ProfilerViewer/ProfilerViewer_v101.ini")) << panes->fileName().toStdString();
}

} // namespace
