#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/data/QivKestoRandom.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "tests/runtime/playback/SequenceTrackSupport.h"

namespace {

using QivTest::SequenceTrackRig;

TEST(QivKestoExTrackItemTest, StopWithReason52KeepsLoopsAndTimers)
{
    SequenceTrackRig rig;
    rig.Add(QIVKESTOEX_SEQ_ITEM_LOOP, 1);
    rig.Add(QIVKESTOEX_SEQ_ITEM_TIMER, 2);
    rig.Add(QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY, 3);
    rig.Add(QIVKESTOEX_SEQ_ITEM_VOICE);
    qivKestoSeqTrack_StopItems(&rig.track_, 52);
    EXPECT_EQ(rig.Kinds(), (std::vector<std::int32_t>{2, 5, 6, 1}));
    ASSERT_EQ(rig.stops_.size(), 1u);
    EXPECT_EQ(rig.stops_[0].reason, 52);

    qivKestoSeqTrack_StopItems(&rig.track_, 49);
    EXPECT_EQ(rig.Kinds(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(rig.free_.size(), rig.items_.size() - 1);
}

TEST(QivKestoExTrackItemTest, LoopStaysWhileTheTrackRunsAndLeavesWhenIdle)
{
    SequenceTrackRig rig;
    rig.track_.state = 1;
    rig.Add(QIVKESTOEX_SEQ_ITEM_LOOP, 1);
    const QivKestoExSeqAgeStep step{16667, 0, nullptr};
    qivKestoSeqTrack_AgeItems(&rig.track_, &step);
    EXPECT_EQ(rig.Kinds(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(qivKestoSeqTrack_IsAlive(&rig.track_), 1);
    rig.track_.state = 0;
    EXPECT_EQ(qivKestoSeqTrack_IsAlive(&rig.track_), 1);
    qivKestoSeqTrack_AgeItems(&rig.track_, &step);
    EXPECT_TRUE(rig.Kinds().empty());
    EXPECT_EQ(qivKestoSeqTrack_IsAlive(&rig.track_), 0);
}

TEST(QivKestoExTrackItemTest, VoicesLeaveWhenEndedOrStopAtTheEndOfTheirDuration)
{
    SequenceTrackRig rig;
    QivKestoExSeqPlaylistItem* ended = rig.Add(QIVKESTOEX_SEQ_ITEM_VOICE);
    QivKestoExSeqPlaylistItem* timed = rig.Add(QIVKESTOEX_SEQ_ITEM_MIDI_VOICE);
    timed->duration_us = 30000;
    rig.Add(QIVKESTOEX_SEQ_ITEM_GENERATED);
    EXPECT_EQ(qivKestoSeqTrack_CountVoices(&rig.track_), 3);
    rig.ended_.insert(ended);
    const QivKestoExSeqAgeStep step{20000, 0, nullptr};
    qivKestoSeqTrack_AgeItems(&rig.track_, &step);
    EXPECT_EQ(rig.Kinds(), (std::vector<std::int32_t>{10, 8}));
    EXPECT_TRUE(rig.stops_.empty());
    qivKestoSeqTrack_AgeItems(&rig.track_, &step);
    ASSERT_EQ(rig.stops_.size(), 1u);
    EXPECT_EQ(rig.stops_[0].kind, QIVKESTOEX_SEQ_ITEM_MIDI_VOICE);
    EXPECT_EQ(rig.stops_[0].reason, QIVKESTO_STOP_DURATION_END);
    EXPECT_EQ(qivKestoSeqTrack_IsSounding(&rig.track_), 1);

    qivKestoSeqTrack_StopAllNow(&rig.track_, 60);
    EXPECT_TRUE(rig.Kinds().empty());
    EXPECT_EQ(rig.stops_.back().now, 1);
    EXPECT_EQ(rig.free_.size(), rig.items_.size());
}

TEST(QivKestoExTrackItemTest, TimerWithRandomRangeDelaysEachOccurrenceWithinTheRange)
{
    qivKestoRandom_SetInterface(nullptr);
    std::vector<unsigned char> work(static_cast<std::size_t>(qivKestoRandom_CalculateWorkSize()));
    QivKestoExRngHn rng = qivKestoRandom_Create(work.data(), static_cast<std::int32_t>(work.size()));
    qivKestoRandom_SetSeed(rng, 7);
    SequenceTrackRig rig;
    QivKestoExSeqPlaylistItem* timer = rig.Add(QIVKESTOEX_SEQ_ITEM_TIMER, 1);
    timer->interval_ms = 500;
    timer->repeat_count = 3;
    timer->random_range_ms = 100;
    timer->item = 0x00010002;
    const QivKestoExSeqAgeStep step{10000, 0, rng};
    for (int i = 0; i < 300; ++i) {
        qivKestoSeqTrack_AgeItems(&rig.track_, &step);
        rig.nowUs_ += step.elapsedUs;
    }
    ASSERT_EQ(rig.starts_.size(), 4u);
    for (std::size_t i = 0; i < rig.starts_.size(); ++i) {
        const std::int64_t grid = std::int64_t(i) * 500000;
        EXPECT_GE(rig.starts_[i].atUs, grid) << i;
        EXPECT_LE(rig.starts_[i].atUs, grid + 100000) << i;
        EXPECT_EQ(rig.starts_[i].item, 0x00010002u);
    }
    EXPECT_TRUE(rig.Kinds().empty());
}

TEST(QivKestoExTrackItemTest, FullTavenListRefusesNewIdsButAcceptsPresentOnes)
{
    SequenceTrackRig rig;
    EXPECT_EQ(qivKestoSeqTrack_AddTaven(&rig.track_, 5, 2), 1);
    EXPECT_EQ(qivKestoSeqTrack_AddTaven(&rig.track_, 6, 2), 1);
    EXPECT_EQ(qivKestoSeqTrack_AddTaven(&rig.track_, 7, 2), 0);
    EXPECT_EQ(qivKestoSeqTrack_AddTaven(&rig.track_, 5, 2), 1);
    EXPECT_EQ(rig.track_.taven_count, 2);
}

TEST(QivKestoExTrackItemTest, StopAllLeavesItemsForTransitionsAndReplacements)
{
    struct Case {
        std::int32_t reason, type;
        std::uint8_t role;
        bool stops;
    };
    const Case cases[] = {{49, 0, 0, true}, {49, 2, 0, false}, {49, 1, 1, false}, {49, 1, 0, true},
                          {71, 0, 0, false}, {72, 0, 0, false}};
    for (const Case& c : cases) {
        SequenceTrackRig rig;
        rig.track_.state = 1;
        rig.track_.pending_item = 3;
        rig.track_.transition_role = c.role;
        rig.Add(QIVKESTOEX_SEQ_ITEM_VOICE);
        qivKestoSeqTrack_StopAll(&rig.track_, c.reason, c.type);
        EXPECT_EQ(rig.track_.state, 0);
        EXPECT_EQ(rig.track_.pending_item, -1);
        EXPECT_EQ(rig.stops_.size(), c.stops ? 1u : 0u) << c.reason << " type " << c.type;
    }
}

} // namespace
