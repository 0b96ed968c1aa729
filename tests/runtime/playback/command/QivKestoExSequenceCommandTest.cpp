#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/playback/command/QivKestoExSequenceCommand.h"
#include "runtime/playback/cue/QivKestoExSequencerEvent.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SequenceTrackSupport.h"

namespace {

using QivTest::B0;
using QivTest::B1;
using QivTest::B2;
using QivTest::B3;
using QivTest::CommandBytes;
using QivTest::SequenceTrackRig;

constexpr std::int64_t kStepUs = 20000;

std::vector<std::int64_t> StartTimes(const SequenceTrackRig& rig)
{
    std::vector<std::int64_t> times;
    for (const auto& start : rig.starts_)
        times.push_back(start.atUs);
    return times;
}

TEST(QivKestoExSequenceCommandTest, RepeatingTimerFiresOnItsIntervalGridThenLeaves)
{
    SequenceTrackRig rig;
    CommandBytes commands;
    commands.Add(1989, {0, 0, B1(500), B0(500), 0, 1, 0, 2}).Add(2003, {0, 1, 0, 5, 0, 1}).Add(0);
    rig.Load(commands.Bytes());
    for (int step = 0; step < 80; ++step)
        rig.Step(kStepUs);
    std::vector<std::int64_t> samples;
    for (std::int64_t us : StartTimes(rig))
        samples.push_back(us * 48000 / 1000000);
    EXPECT_EQ(samples, (std::vector<std::int64_t>{0, 24000, 48000}));
    EXPECT_EQ(rig.starts_.at(0).item, 0x00010005u);
    EXPECT_TRUE(rig.Kinds().empty());
}

TEST(QivKestoExSequenceCommandTest, TickWaitLastsByTheTrackTempo)
{
    SequenceTrackRig rig;
    CommandBytes commands;
    commands.Add(2006, {0, 0, B1(480), B0(480)}).Add(2000, {0, 1, 0, 7}).Add(9809, {0, B2(250000), B1(250000), B0(250000)});
    commands.Add(2006, {0, 0, B1(960), B0(960)}).Add(2000, {0, 1, 0, 8}).Add(0);
    rig.Load(commands.Bytes());
    for (int step = 0; step < 60; ++step)
        rig.Step(kStepUs);
    // 480 ticks at 500,000 µs a quarter, then 960 at 250,000.
    EXPECT_EQ(StartTimes(rig), (std::vector<std::int64_t>{500000, 1000000}));
}

TEST(QivKestoExSequenceCommandTest, LoopCountThreePlaysTheBodyFourTimes)
{
    SequenceTrackRig rig;
    CommandBytes commands;
    commands.Add(1201, {0, 1, 0, 3}).Add(2000, {0, 1, 0, 0}).Add(2001, {0, 0, 0, 100});
    commands.Add(1200, {0, 1, 0, 0, 0, 100}).Add(0);
    rig.Load(commands.Bytes());
    std::int64_t moved = 0;
    for (int step = 0; step < 50; ++step)
        moved += rig.Step(kStepUs);
    EXPECT_EQ(StartTimes(rig), (std::vector<std::int64_t>{0, 100000, 200000, 300000}));
    EXPECT_EQ(rig.track_.state, 3);
    EXPECT_TRUE(rig.Kinds().empty());
    // Every loop-back took its length off the sequence time.
    EXPECT_EQ(moved, 50 * kStepUs - 3 * 100000);
}

TEST(QivKestoExSequenceCommandTest, EndlessLoopRunsUntilTheTrackIsStopped)
{
    SequenceTrackRig rig;
    CommandBytes commands;
    commands.Add(1201, {0, 1, 0xFF, 0xFF}).Add(2000, {0, 1, 0, 0}).Add(2001, {0, 0, 0, 100});
    commands.Add(1200, {0, 1, 0, 0, 0, 100}).Add(0);
    rig.Load(commands.Bytes());
    for (int step = 0; step < 100; ++step)
        rig.Step(kStepUs);
    // 0 ms to 2000 ms: a command due exactly at the step's end runs in it.
    EXPECT_EQ(rig.starts_.size(), 21u);
    rig.track_.stop_requested = 1;
    for (int step = 0; step < 20; ++step)
        rig.Step(kStepUs);
    EXPECT_EQ(rig.starts_.size(), 21u);
    EXPECT_EQ(rig.track_.state, 3);
}

TEST(QivKestoExSequenceCommandTest, LoopWithoutWaitEndsTheStepInsteadOfSpinning)
{
    SequenceTrackRig rig;
    CommandBytes commands;
    commands.Add(1201, {0, 1, 0xFF, 0xFF}).Add(2000, {0, 1, 0, 0}).Add(1200, {0, 1, 0, 0, 0, 0}).Add(0);
    rig.Load(commands.Bytes());
    rig.Step(kStepUs);
    rig.Step(kStepUs);
    EXPECT_LE(rig.starts_.size(), 4u);
    EXPECT_EQ(rig.track_.state, 1);
}

TEST(QivKestoExSequenceCommandTest, OneEntryStartPositionJumpsOnAlternateStarts)
{
    SequenceTrackRig rig;
    CommandBytes commands;
    commands.Add(996, {0, 1, 0xFF, 0xFF, 0, 0, B1(1000), B0(1000)}).Add(2000, {0, 1, 0, 0}).Add(0);
    std::vector<std::int64_t> moved;
    for (int start = 0; start < 4; ++start) {
        rig.Load(commands.Bytes());
        moved.push_back(rig.Step(kStepUs));
    }
    EXPECT_EQ(moved, (std::vector<std::int64_t>{kStepUs + 1000000, kStepUs, kStepUs + 1000000, kStepUs}));
    // The sound of a jumped start is started while the offset is consumed.
    EXPECT_EQ(rig.starts_.at(0).seekUs, 1000000);
    EXPECT_EQ(rig.starts_.at(1).seekUs, 0);
}

TEST(QivKestoExSequenceCommandTest, UnsupportedCommandsWarnEachTimeAndPlaybackGoesOn)
{
    ErrorCapture errors;
    SequenceTrackRig rig;
    CommandBytes commands;
    commands.Add(98, {1, 2}).Add(2000, {0, 1, 0, 0}).Add(98).Add(4321, {9}).Add(2000, {0, 1, 0, 1}).Add(0);
    rig.Load(commands.Bytes());
    rig.Step(kStepUs);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"W2023041700", "W2023041700", "W2010012501"}));
    EXPECT_EQ(rig.starts_.size(), 2u);
}

TEST(QivKestoExSequenceCommandTest, StreamCutInsideACommandEndsTheTrack)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Each buffer ends where the stream ends, so a read past it is caught.
    const Case cases[] = {
        {"header cut", {0x07, 0xD1}},
        {"payload past the end", {0x07, 0xD1, 4, 0, 0}},
        {"payload shorter than the operands", {0x07, 0xD0, 2, 0, 1, 0x07, 0xD1, 4, 0, 0, 0, 1}},
        {"start positions past the payload", {0x03, 0xE4, 4, 0, 9, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SequenceTrackRig rig;
        std::vector<std::uint8_t> bytes = c.bytes;
        rig.Load(bytes);
        rig.Step(kStepUs);
        rig.Step(kStepUs);
        EXPECT_EQ(rig.track_.state, 3) << c.what;
        EXPECT_TRUE(rig.starts_.empty()) << c.what;
    }
}

struct EventSeen {
    std::vector<QivKestoExSequencerEventInfo> events;
    std::vector<std::string> names;
};

TEST(QivKestoExSequenceCommandTest, SequencerEventsComeFromTheFirstTrackOnly)
{
    EventSeen seen;
    qivKestoExSequencer_SetEventCallback(
        [](void* user, const void* event) {
            auto* s = static_cast<EventSeen*>(user);
            const auto* info = static_cast<const QivKestoExSequencerEventInfo*>(event);
            s->events.push_back(*info);
            s->names.emplace_back(info->name != nullptr ? info->name : "");
        },
        &seen);
    SequenceTrackRig rig;
    rig.hooks_.string = [](void*, std::uint16_t index) -> const char* { return index == 3 ? "Hit" : nullptr; };
    CommandBytes commands;
    commands.Add(2001, {0, 0, 0, 10}).Add(1253, {0, 0, 0, 42, 0, 3}).Add(1250).Add(0);
    rig.Load(commands.Bytes());
    rig.Step(kStepUs);
    std::vector<std::uint8_t> again = commands.Bytes();
    rig.Load(again);
    QivKestoExSeqCommandStep other = rig.StepOf(kStepUs);
    other.firstTrack = 0;
    qivKestoSeqTrack_ExecuteCommands(&rig.track_, &other);
    qivKestoExSequencer_SetEventCallback(nullptr, nullptr);

    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0].positionMs, 10u);
    EXPECT_EQ(seen.events[0].id, 42u);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"Hit", ""}));
    EXPECT_EQ(seen.events[1].id, 0u);
}

class QivKestoExSequenceMidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness_.StartLibrary(OfflineHarness::Config()));
        memory_.assign(qivKestoSoundParameter_CalculateWorkSize({4, 4, 8, 0}) / 8 + 1, 0);
        set_ = qivKestoSoundParameter_Create({4, 4, 8, 0}, memory_.data(), memory_.size() * 8);
        rig_.track_.parameters = set_;
    }
    void TearDown() override
    {
        rig_.track_.parameters = nullptr;
        qivKestoSoundParameter_Release(set_);
        harness_.StopLibrary();
    }
    float Run(std::vector<std::uint8_t>& bytes, std::int32_t id)
    {
        rig_.Load(bytes);
        rig_.Step(kStepUs);
        return std::bit_cast<float>(qivKestoSoundParameter_GetRaw(set_, id));
    }

    OfflineHarness harness_;
    std::vector<std::uint64_t> memory_;
    KestoSoundParameter* set_ = nullptr;
    SequenceTrackRig rig_;
};

TEST_F(QivKestoExSequenceMidiTest, PitchBendFollowsTheBendRange)
{
    struct Case {
        std::uint16_t bend;
        std::uint8_t range;
        float cents;
    };
    const Case cases[] = {{16383, 2, 199.98F}, {0, 2, -200.0F}, {8192, 2, 0.0F}, {0xFFFF, 2, 199.98F}, {0, 24, -1200.0F}};
    for (const Case& c : cases) {
        CommandBytes commands;
        commands.Add(9264, {c.range}).Add(9222, {B1(c.bend), B0(c.bend)}).Add(0);
        EXPECT_NEAR(Run(commands.Bytes(), 3), c.cents, 0.01F) << c.bend << " range " << int(c.range);
    }
}

TEST_F(QivKestoExSequenceMidiTest, VolumeAndExpressionControllersGiveTheTrackVolume)
{
    ErrorCapture errors;
    CommandBytes full;
    full.Add(9472 + 7, {127}).Add(9472 + 11, {127}).Add(0);
    EXPECT_FLOAT_EQ(Run(full.Bytes(), 0), 1.0F);
    CommandBytes half;
    half.Add(9472 + 11, {64}).Add(0);
    EXPECT_NEAR(Run(half.Bytes(), 0), 127.0F * 64.0F / (127.0F * 127.0F), 1e-5F);
    CommandBytes pan;
    pan.Add(9472 + 10, {0}).Add(9472 + 1, {5}).Add(0);
    EXPECT_FLOAT_EQ(Run(pan.Bytes(), 5), -30.0F);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"W2020033123"}));
}

} // namespace
