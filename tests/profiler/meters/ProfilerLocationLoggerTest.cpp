#include "profiler/meters/ProfilerLocationLogger.h"

#include "tests/profiler/meters/LocationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace ProfilerLocationLoggerTestCases {

using namespace QivProfilerTest;


// The x of the sample each located source shows, by voice id.
std::set<std::pair<std::uint64_t, std::int64_t>> Located(const std::vector<LocationMomentSourcePtr>& sources)
{
    std::set<std::pair<std::uint64_t, std::int64_t>> located;
    for (const LocationMomentSourcePtr& source : sources)
        located.emplace(source->voice.lock()->voiceId, source->momentIndex);
    return located;
}

TEST(LocationLogger, ShownSampleIsTheLastOneBeforeTheTimeOrTheFirst)
{
    ProfilerLocationLogger logger;
    logger.Ingest({VoiceItem(131, 7, 0x50, 0, kOpen), SourceUpdate(0x50, 10, 1, 0, 0), SourceUpdate(0x50, 20, 2, 0, 0),
                   SourceUpdate(0x50, 30, 3, 0, 0)});
    const std::pair<std::uint64_t, float> cases[] = {{10, 1.0F}, {20, 1.0F}, {25, 2.0F}, {30, 2.0F}, {99, 3.0F}};
    for (const auto& [time, x] : cases) {
        logger.SetCurrentTime(time);
        ASSERT_EQ(logger.Sources().size(), 1u) << time;
        EXPECT_EQ(logger.Sources()[0]->GetPosition()[0], x) << time;
    }
}

TEST(LocationLogger, SourceUpdatesGoToTheVoiceSoundingThenAndEqualTimesAreDropped)
{
    ProfilerLocationLogger logger;
    logger.Ingest({VoiceItem(131, 7, 0x50, 100, 200), SourceUpdate(0x50, 100, 1, 0, 0), SourceUpdate(0x50, 100, 9, 0, 0),
                   SourceUpdate(0x50, 200, 2, 0, 0), SourceUpdate(0x50, 150, 5, 0, 0), SourceUpdate(0x50, 201, 3, 0, 0),
                   SourceUpdate(0, 150, 4, 0, 0)});
    const LocationVoiceInfo& voice = *logger.Voices().at(7);
    ASSERT_EQ(voice.positions.size(), 2u);
    EXPECT_EQ(voice.positions[0].x, 1.0F);
    EXPECT_EQ(voice.positions[1].x, 2.0F);
    // After the voice's end it waits for a voice; handle 0 is never kept.
    ASSERT_EQ(logger.PendingPositions().size(), 1u);
    EXPECT_EQ(logger.PendingPositions().at(0x50).size(), 1u);

    logger.Ingest({ListenerUpdate(3, 10, {1, 0, 0}), ListenerUpdate(3, 10, {2, 0, 0}), ListenerUpdate(3, 5, {3, 0, 0})});
    ASSERT_EQ(logger.ListenerTracks().at(3).size(), 1u);
    EXPECT_EQ(logger.ListenerTracks().at(3)[0].position[0], 1.0F);
}

TEST(LocationLogger, PendingPositionsJoinALaterVoiceAndAFreeEmptiesThem)
{
    ProfilerLocationLogger logger;
    logger.Ingest({SourceUpdate(0x50, 10, 1, 2, 3), SourceUpdate(0x50, 20, 4, 5, 6)});
    EXPECT_EQ(logger.PendingPositions().at(0x50).size(), 2u);

    logger.Ingest({VoiceItem(131, 7, 0x50, 30, kOpen)});
    const LocationVoiceInfo& voice = *logger.Voices().at(7);
    ASSERT_EQ(voice.positions.size(), 2u);
    EXPECT_EQ(voice.positions[1].z, 6.0F);
    EXPECT_EQ(logger.PendingPositions().at(0x50).size(), 2u);

    // A second allocation of a known voice only moves its times.
    logger.Ingest({VoiceItem(131, 7, 0x50, 25, 90)});
    EXPECT_EQ(logger.Voices().at(7)->startTime, 25u);
    EXPECT_EQ(logger.Voices().at(7)->positions.size(), 2u);

    logger.Ingest({VoiceItem(126, 7, 0x50, 25, 90)});
    EXPECT_EQ(logger.Voices().at(7)->endTime, 90u);
    EXPECT_TRUE(logger.PendingPositions().at(0x50).empty());

    // A free of an unknown voice files it without taking pending positions.
    logger.Ingest({SourceUpdate(0x60, 10, 1, 1, 1), VoiceItem(126, 8, 0x60, 5, 50)});
    EXPECT_TRUE(logger.Voices().at(8)->positions.empty());
}

TEST(LocationLogger, ListenerFrameFollowsTheChosenListener)
{
    ProfilerLocationLogger logger;
    logger.Ingest({ListenerUpdate(3, 100, {10, 0, 0}, {1, 0, 0}, {0, 1, 0})});
    logger.SetListener(3);
    logger.SetCurrentTime(50);
    EXPECT_EQ(logger.ViewFrame().origin, (LocationVector{0, 0, 0})) << "samples only after the time";
    EXPECT_EQ(logger.ViewFrame().side, (LocationVector{1, 0, 0}));

    logger.SetCurrentTime(150);
    EXPECT_EQ(logger.ViewFrame().origin, (LocationVector{10, 0, 0}));
    // Left-handed side = up x front; right-handed = front x up.
    EXPECT_EQ(logger.ViewFrame().side, (LocationVector{0, 0, -1}));
    logger.SetRightHanded(true);
    EXPECT_EQ(logger.ViewFrame().side, (LocationVector{0, 0, 1}));
    EXPECT_EQ(ProfilerLocationLogger::ToViewFrame({0, 0, 2}, logger.ViewFrame()), (LocationVector{2, 0, 0}));

    logger.Reset(false);
    EXPECT_TRUE(logger.Voices().empty());
    ASSERT_EQ(logger.ListenerTracks().at(3).size(), 1u);
    logger.SetCurrentTime(150);
    EXPECT_EQ(logger.ViewFrame().origin, (LocationVector{10, 0, 0})) << "the pose is kept";

    logger.Reset(true);
    EXPECT_EQ(logger.ListenerId(), 0u);
    EXPECT_TRUE(logger.ListenerTracks().empty());
    EXPECT_EQ(logger.ViewFrame().side, (LocationVector{-1, 0, 0})) << "right-handed default";
}

TEST(LocationLogger, TrimKeepsVoicesAndPosesOfTheWindow)
{
    ProfilerLocationLogger logger;
    logger.Ingest({VoiceItem(131, 1, 0x50, 0, 90), VoiceItem(131, 2, 0x51, 100, 200), VoiceItem(131, 3, 0x52, 150, kOpen),
                   VoiceItem(131, 4, 0x53, 301, kOpen), ListenerUpdate(3, 50, {}), ListenerUpdate(3, 100, {}),
                   ListenerUpdate(3, 300, {}), ListenerUpdate(3, 301, {})});
    logger.TrimToWindow(100, 300);
    EXPECT_EQ(logger.Voices().size(), 2u);
    EXPECT_TRUE(logger.Voices().count(2) && logger.Voices().count(3));
    const auto& track = logger.ListenerTracks().at(3);
    ASSERT_EQ(track.size(), 2u);
    EXPECT_EQ(track.front().time, 100u);
    EXPECT_EQ(track.back().time, 300u);
}

TEST(LocationLogger, SelectionFollowsTheSelectedRecord)
{
    ProfilerLocationLogger logger;
    logger.Ingest({VoiceItem(131, 7, 0x50, 0, kOpen), SourceUpdate(0x50, 10, 1, 0, 1)});
    logger.SetCurrentTime(20);
    const LocationViewPropertiesPtr properties = std::make_shared<LocationViewControllProperties>();

    auto volume = MakeCommand<O::SoundVoice_Volume>(125, 1, 5);
    volume->soundVoiceIdUnique64 = 7;
    logger.SelectByLog(volume);
    logger.UpdateViewPositions(properties, logger.ViewFrame());
    EXPECT_EQ(logger.SelectedVoiceId(), 7u);
    EXPECT_TRUE(logger.Sources()[0]->selected);

    auto stray = MakeCommand<O::Ex3dSourceUpdate>(143, 2, 5);
    stray->sourceHn = 0x99;
    logger.SelectByLog(stray);
    logger.UpdateViewPositions(properties, logger.ViewFrame());
    EXPECT_EQ(logger.SelectedVoiceId(), kOpen);
    EXPECT_FALSE(logger.Sources()[0]->selected);

    auto update = MakeCommand<O::Ex3dSourceUpdate>(143, 3, 5);
    update->sourceHn = 0x50;
    logger.SelectByLog(update);
    EXPECT_EQ(logger.SelectedVoiceId(), 7u);
    logger.SelectByLog(MakeCommand<O::Ex3dListenerUpdate>(144, 4, 5));
    EXPECT_EQ(logger.SelectedVoiceId(), 0u);
}

TEST(LocationLogger, ClipFlagsPlaceSourcesAgainstTheBox)
{
    // Range 100 in 5 cells: cell 20, box 8 cells deep, 4 to each side, 6 high.
    const LocationViewPropertiesPtr properties = std::make_shared<LocationViewControllProperties>();
    const float huge = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        LocationVector position;
        std::int32_t flags;
    } cases[] = {
        {{0, -1, 10}, kClipBelow | kClipBelowPlane},
        {{0, 0, 0}, kClipOnOrAbovePlane},
        {{0, 10, -1}, kClipBehind | kClipOnOrAbovePlane},
        {{0, 10, 161}, kClipBeyond | kClipOnOrAbovePlane},
        {{-81, 10, 10}, kClipLeft | kClipOnOrAbovePlane},
        {{81, 121, 10}, kClipRight | kClipAbove | kClipOnOrAbovePlane},
        {{huge, 0, huge}, kClipRight | kClipBeyond | kClipOnOrAbovePlane},
        {{nan, 0, 0}, kClipNotPlaced},
        {{0, std::numeric_limits<float>::infinity(), 0}, kClipNotPlaced},
    };
    for (const auto& c : cases) {
        ProfilerLocationLogger logger;
        logger.Ingest({VoiceItem(131, 7, 0x50, 0, kOpen), SourceUpdate(0x50, 10, c.position[0], c.position[1], c.position[2])});
        logger.SetCurrentTime(20);
        logger.UpdateViewPositions(properties, logger.ViewFrame());
        EXPECT_EQ(logger.Sources()[0]->clipFlags, c.flags) << c.position[0] << " " << c.position[1] << " " << c.position[2];
    }
}

TEST(LocationLogger, SourceOfAGoneVoiceReadsAsOrigin)
{
    ProfilerLocationLogger logger;
    logger.Ingest({VoiceItem(131, 7, 0x50, 0, kOpen), SourceUpdate(0x50, 10, 5, 5, 5)});
    logger.SetCurrentTime(20);
    const LocationMomentSourcePtr source = logger.Sources()[0];
    logger.Reset(false);
    EXPECT_EQ(source->GetPosition(), (LocationVector{0, 0, 0}));
}

// Voice i sounds from i to i + 1000 and has one sample at i + 1, so which
// voices a moment shows, and at which index, is known.
void FillVoices(ProfilerLocationLogger& logger, std::uint64_t count)
{
    std::vector<LocationLogItem> items;
    for (std::uint64_t i = 1; i <= count; ++i) {
        items.push_back(VoiceItem(131, i, 0x1000 + i, i, i + 1000));
        items.push_back(SourceUpdate(0x1000 + i, i + 1, float(i), 0, 1));
    }
    logger.Ingest(items);
}

TEST(LocationLoggerConcurrency, WorkerThreadsLocateTheSameSources)
{
    for (const std::uint64_t count : {301u, 5001u}) {
        ProfilerLocationLogger logger;
        FillVoices(logger, count);
        const std::uint64_t time = 1200;
        const auto threaded = logger.ComputeMomentSources(time);
        const auto single = logger.ComputeMomentSourcesOn(time, 1);
        EXPECT_EQ(Located(threaded), Located(single)) << count;
        EXPECT_EQ(threaded.size(), single.size()) << count;
        // Voices 200 ... count hold 1200 (start <= 1200 <= start + 1000).
        EXPECT_EQ(single.size(), std::min<std::uint64_t>(count, 1200) - 199) << count;
        logger.SetCurrentTime(time);
        EXPECT_EQ(Located(logger.Sources()), Located(single)) << count;
    }
}

TEST(LocationLoggerConcurrency, PruningOnItsOwnThreadKeepsTheWindowsVoices)
{
    ProfilerLocationLogger logger;
    FillVoices(logger, 5001);
    logger.Ingest({ListenerUpdate(3, 10, {}), ListenerUpdate(3, 3000, {}), ListenerUpdate(3, 9000, {})});
    logger.TrimToWindow(3000, 4000);
    // Kept: voices ending at or after 3000 and starting by 4000.
    EXPECT_EQ(logger.Voices().size(), 4000u - 2000u + 1u);
    for (const auto& [id, voice] : logger.Voices())
        ASSERT_TRUE(voice->endTime >= 3000 && voice->startTime <= 4000) << id;
    ASSERT_EQ(logger.ListenerTracks().at(3).size(), 1u);
}

} // namespace ProfilerLocationLoggerTestCases
} // namespace Qivx::Zel2::Profiler
