#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/runtime/SampleKcf.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExTrackSetup.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

namespace {

using QivTest::AsBlob;
using QivTest::Column;
using QivTest::IntColumn;
using QivTest::TextColumn;
using QivTest::WriteTable;

constexpr std::int32_t kFade = 151;

// One cue of type 0 and one sequence of one track whose parameter streams
// set the volume in hundredths (command 87): the sequence's as given, the
// track's to 0.7.
std::vector<std::uint8_t> SequenceCueSheet(float kcbVolume, std::uint8_t sequenceVolume)
{
    const std::string pallet = {0, 87, 2, 0, static_cast<char>(sequenceVolume)};
    const std::string trackPallet = {0, 87, 2, 0, 70};
    std::vector<Column> header = {TextColumn("Name", {"Seq"}), IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000}),
                                  QivTest::FloatColumn("KcbVolume", {kcbVolume})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(QivTest::DataColumn(name, {AsBlob(bytes)}));
    };
    add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {1}),
                                       IntColumn("ReferenceType", QIVUTF_TYPE_U8, {0}),
                                       IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0})},
                               1));
    add("SequenceTable", WriteTable("Sequence", {IntColumn("NumTracks", QIVUTF_TYPE_U16, {1}),
                                                 QivTest::DataColumn("TrackIndex", {QivTest::Big16({0})}),
                                                 IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                                 IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0}),
                                                 IntColumn("Type", QIVUTF_TYPE_U8, {0})},
                                    1));
    add("TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                           IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                           IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0})},
                                 1));
    add("SeqParameterPalletTable", WriteTable("SeqParameterPallet", {QivTest::DataColumn("Command", {pallet})}, 1));
    add("TrackParameterPalletTable",
        WriteTable("TrackParameterPallet", {QivTest::DataColumn("Command", {trackPallet})}, 1));
    return WriteCueSheetHeader(header);
}

// A sequence row watching one condition: volume (public code 0) equal to
// 0.5, with no reset list.
std::vector<std::uint8_t> ConditionCueSheet()
{
    std::vector<Column> header = {TextColumn("Name", {"Watch"}), IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(QivTest::DataColumn(name, {AsBlob(bytes)}));
    };
    add("SequenceTable", WriteTable("Sequence", {IntColumn("NumTracks", QIVUTF_TYPE_U16, {0}),
                                                 QivTest::DataColumn("TrackIndex", {""}),
                                                 IntColumn("Type", QIVUTF_TYPE_U8, {0}),
                                                 IntColumn("WatchActionStartIndex", QIVUTF_TYPE_U16, {1}),
                                                 IntColumn("NumWatchAction", QIVUTF_TYPE_U16, {1})},
                                    1));
    add("ParameterAction", WriteTable("ParameterAction", {IntColumn("ActionType", QIVUTF_TYPE_U16, {7101, 7100}),
                                                          IntColumn("TargetType", QIVUTF_TYPE_U8, {1, 1}),
                                                          IntColumn("TriggerCondStart", QIVUTF_TYPE_U16, {0, 0}),
                                                          IntColumn("TriggerCondLength", QIVUTF_TYPE_U16, {1, 1}),
                                                          IntColumn("ResetCondStart", QIVUTF_TYPE_U16, {0, 0}),
                                                          IntColumn("ResetCondLength", QIVUTF_TYPE_U16, {0, 0})},
                                          2));
    add("ParameterActionCondition",
        WriteTable("ParameterActionCondition", {IntColumn("ParameterType", QIVUTF_TYPE_U16, {0}),
                                                QivTest::FloatColumn("Value", {0.5F}),
                                                IntColumn("Operator", QIVUTF_TYPE_U8, {2}),
                                                IntColumn("Logic", QIVUTF_TYPE_U8, {0})},
                   1));
    return WriteCueSheetHeader(header);
}

std::vector<std::int32_t> g_firedConditions;
void RecordCondition(QivKestoExSequenceItem*, std::int32_t condition) { g_firedConditions.push_back(condition); }

float FloatOf(KestoSoundParameter* set, std::int32_t id)
{
    return std::bit_cast<float>(qivKestoSoundParameter_GetRaw(set, id));
}

class QivKestoExSequenceTest : public ::testing::Test {
protected:
    void Start(bool withKcf = false)
    {
        QivKestoExConfig config = OfflineHarness::Config();
        if (withKcf) {
            location_ = QivTest::KcfInMemory(kcf_);
            config.kcf_info = &location_;
        }
        ASSERT_TRUE(harness_.StartLibrary(config)) << ::testing::PrintToString(harness_.ErrorIds());
        harness_.ClearErrors();
    }

    void TearDown() override
    {
        for (QivKestoExPlaybackInfo* info : playbacks_)
            qivKestoExPlaybackInfo_Free(info);
        for (QivKestoExKcbHn kcb : kcbs_)
            qivKestoExKcb_Release(kcb);
        harness_.StopLibrary();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    QivKestoExKcbHn Load(std::vector<std::uint8_t> bytes)
    {
        sheets_.push_back(std::move(bytes));
        std::vector<std::uint8_t>& data = sheets_.back();
        const auto size = static_cast<std::int64_t>(data.size());
        works_.emplace_back(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(data.data(), size)));
        QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(data.data(), size, nullptr, nullptr, works_.back().data(),
                                                        static_cast<std::int32_t>(works_.back().size()));
        if (kcb != nullptr)
            kcbs_.push_back(kcb);
        return kcb;
    }

    QivKestoExPlaybackInfo* Playback()
    {
        // An empty source still gives the playback its own parameter set.
        const QivKestoExPlaybackParameterSource source{};
        QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(nullptr, &source, 0);
        EXPECT_NE(info, nullptr);
        if (info != nullptr)
            playbacks_.push_back(info);
        return info;
    }

    // A running sequence of the playback that stays (it loops).
    QivKestoExSequenceItem* RunningSequence(QivKestoExPlaybackInfo* playback, QivKestoExKcbHn kcb = nullptr)
    {
        QivKestoExSequenceInfo* info = qivKestoExSequencer_AllocateSequenceInfo(playback);
        QivKestoExSequenceItem* item = qivKestoExSequencer_AllocateSequenceItem(kcb, playback);
        EXPECT_NE(info, nullptr);
        EXPECT_NE(item, nullptr);
        if (info == nullptr || item == nullptr)
            return nullptr;
        item->looping = 1;
        qivKestoExSequencer_AddItem(info, item);
        qivKestoExSequencer_StartSequenceInfo(info);
        playback->sequence = info;
        return item;
    }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::vector<QivKestoExPlaybackInfo*> playbacks_;
    std::vector<std::vector<std::uint8_t>> sheets_;
    std::vector<std::vector<unsigned char>> works_;
    std::vector<QivKestoExKcbHn> kcbs_;
};

TEST_F(QivKestoExSequenceTest, FadeRequestsFollowTheFadeState)
{
    Start();
    QivKestoExPlaybackInfo* playback = Playback();
    QivKestoExSequenceItem* s = qivKestoExSequencer_AllocateSequenceItem(nullptr, playback);
    ASSERT_NE(s, nullptr);
    enum Request { Pause, Resume, MuteOn, MuteOff, FadeOut };
    struct Case {
        std::uint8_t state;
        Request request;
        float level;       // 151 afterwards (0.3 untouched)
        bool moving;       // a fade of 151 runs
        std::uint8_t after;
    };
    const Case cases[] = {
        {0, Pause, 0.0F, false, 0},   {0, Resume, 1.0F, false, 0},  {1, Pause, 0.0F, false, 1},
        {1, Resume, 1.0F, false, 2},  {2, Pause, 0.0F, false, 2},   {2, Resume, 0.3F, false, 2},
        {3, Resume, 0.3F, false, 3},  {0, MuteOn, 0.3F, true, 1},   {1, MuteOn, 0.3F, false, 1},
        {3, MuteOn, 0.0F, false, 3},  {0, MuteOff, 0.3F, true, 2},  {2, MuteOff, 0.3F, false, 2},
        {3, MuteOff, 0.3F, false, 3}, {1, MuteOff, 0.3F, true, 2},  {0, FadeOut, 0.3F, true, 3},
        {3, FadeOut, 0.3F, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << int(c.state) << " request " << c.request);
        qivKestoSoundParameter_StartTransition(s->parameters, kFade, 0.3F, 0, 0, 1.0F);
        s->fade_state = c.state;
        switch (c.request) {
        case Pause: qivKestoSequence_RequestPause(s, 1); break;
        case Resume: qivKestoSequence_RequestPause(s, 0); break;
        case MuteOn: qivKestoSequence_RequestMuteFade(s, 1, 60000, 0, 1.0F); break;
        case MuteOff: qivKestoSequence_RequestMuteFade(s, 0, 60000, 0, 1.0F); break;
        case FadeOut: qivKestoSequence_RequestFadeOut(s, 60000, 0, 1.0F); break;
        }
        EXPECT_FLOAT_EQ(FloatOf(s->parameters, kFade), c.level);
        EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(s->parameters, kFade) != 0, c.moving);
        EXPECT_EQ(s->fade_state, c.after);
    }
    qivKestoExSequencer_FreeSequenceItem(s);
}

TEST_F(QivKestoExSequenceTest, AFinishedMutePausesAndAFinishedFadeOutStopsThePlayback)
{
    Start();
    QivKestoExPlaybackInfo* muted = Playback();
    QivKestoExPlaybackInfo* fading = Playback();
    QivKestoExPlaybackInfo* slow = Playback();
    QivKestoExSequenceItem* a = RunningSequence(muted);
    QivKestoExSequenceItem* b = RunningSequence(fading);
    QivKestoExSequenceItem* c = RunningSequence(slow);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    qivKestoSequence_RequestMuteFade(a, 1, 0, 0, 1.0F);
    qivKestoSequence_RequestFadeOut(b, 0, 0, 1.0F);
    qivKestoSequence_RequestFadeOut(c, 60000, 0, 1.0F);
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_NE(muted->pause_flags & QIVKESTOEX_PAUSE_BY_APPLICATION, 0u);
    EXPECT_EQ(muted->stop_requested, 0);
    EXPECT_EQ(a->fade_state, QIVKESTO_SEQUENCE_FADE_NONE);
    EXPECT_EQ(fading->stop_requested, 1);
    EXPECT_EQ(slow->stop_requested, 0) << "a fade still moving keeps its state";
    EXPECT_EQ(slow->pause_flags, 0u);
    EXPECT_EQ(c->fade_state, QIVKESTO_SEQUENCE_FADE_OUT);
    // The stopped playback's sequence ends in the next step.
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(fading->sequence, nullptr);
    for (QivKestoExPlaybackInfo* playback : {muted, slow})
        qivKestoExPlaybackInfo_Stop(playback, 0);
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(qivKestoExSequencer_GetFirstRunning(), nullptr);
}

std::vector<std::int32_t> g_seqTestStopReasons;
void SeqTestRecordStop(QivKestoExPlaybackInfo* info, std::int32_t reason)
{
    g_seqTestStopReasons.push_back(reason);
    qivKestoExPlaybackInfo_RunStopActions(info, reason);
}

TEST_F(QivKestoExSequenceTest, TransitionWalksHoldMuteAndEndThePlaybacksSequences)
{
    Start();
    g_seqTestStopReasons.clear();
    qivKestoExPlaybackInfo_SetStopActionRunner(SeqTestRecordStop);
    QivKestoExPlaybackInfo* held = Playback();
    QivKestoExPlaybackInfo* muted = Playback();
    QivKestoExPlaybackInfo* ended = Playback();
    QivKestoExPlaybackInfo* plain = Playback();
    QivKestoExSequenceItem* a = RunningSequence(held);
    QivKestoExSequenceItem* b = RunningSequence(muted);
    QivKestoExSequenceItem* c = RunningSequence(ended);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr && plain != nullptr);
    const QivKestoExTransitionRequest on{1, 0, 0, 1.0F};
    const QivKestoExTransitionRequest off{0, 0, 0, 1.0F};

    // Hold pauses at once; a mute pauses only once its fade is done.
    qivKestoExPlaybackInfo_HoldForTransition(held, on);
    EXPECT_NE(held->pause_flags & QIVKESTOEX_PAUSE_BY_APPLICATION, 0u);
    EXPECT_FLOAT_EQ(FloatOf(a->parameters, kFade), 0.0F);
    qivKestoExPlaybackInfo_ReleaseFromTransition(muted, on);
    EXPECT_EQ(muted->pause_flags, 0u);
    EXPECT_EQ(b->fade_state, QIVKESTO_SEQUENCE_FADE_MUTING);
    qivKestoExPlaybackInfo_EndSequenceByAction(ended, on);
    EXPECT_EQ(ended->stop_actions_done, 1) << "the stop actions run with the fade's start";
    EXPECT_EQ(ended->stop_requested, 0);
    // A playback without a sequence is left alone by all three.
    qivKestoExPlaybackInfo_HoldForTransition(plain, on);
    qivKestoExPlaybackInfo_ReleaseFromTransition(plain, off);
    qivKestoExPlaybackInfo_EndSequenceByAction(plain, on);
    EXPECT_EQ(plain->pause_flags, 0u);
    EXPECT_EQ(plain->stop_actions_done, 0);

    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_NE(muted->pause_flags & QIVKESTOEX_PAUSE_BY_APPLICATION, 0u);
    EXPECT_FLOAT_EQ(FloatOf(b->parameters, kFade), 0.0F);
    EXPECT_EQ(ended->stop_requested, 1);
    EXPECT_EQ(g_seqTestStopReasons, (std::vector<std::int32_t>{QIVKESTOEX_STOP_REASON_SEQUENCE_END_BY_ACTION}));

    // Releasing the hold and the mute lets both play at full level again.
    qivKestoExPlaybackInfo_HoldForTransition(held, off);
    qivKestoExPlaybackInfo_ReleaseFromTransition(muted, off);
    EXPECT_EQ(held->pause_flags, 0u);
    EXPECT_EQ(muted->pause_flags, 0u);
    EXPECT_FLOAT_EQ(FloatOf(a->parameters, kFade), 1.0F);
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_FLOAT_EQ(FloatOf(b->parameters, kFade), 1.0F);
    EXPECT_EQ(b->fade_state, QIVKESTO_SEQUENCE_FADE_NONE);
    EXPECT_EQ(muted->pause_flags, 0u);

    qivKestoExPlaybackInfo_SetStopActionRunner(qivKestoExPlaybackInfo_RunStopActions);
    for (QivKestoExPlaybackInfo* playback : {held, muted})
        qivKestoExPlaybackInfo_Stop(playback, 0);
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(qivKestoExSequencer_GetFirstRunning(), nullptr);
}

TEST_F(QivKestoExSequenceTest, APlaybackScheduledBeyondTheLookAheadWaitsUntouched)
{
    Start();
    QivKestoExPlaybackInfo* playback = Playback();
    QivKestoExSequenceItem* s = RunningSequence(playback);
    ASSERT_NE(s, nullptr);
    playback->start_settings = 1LL << 40;
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(s->position_us, -1) << "not started yet";
    EXPECT_EQ(s->lookahead_reference_us, 0);
    // Within the window (a prepare ratio of server periods) it starts.
    const auto rate = static_cast<std::int64_t>(qivKestoExSequencer_GetRackSamplingRate());
    playback->start_settings = static_cast<std::int64_t>(qivKestoExSequencer_GetRackSampleCount()) + rate / 1000;
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(s->position_us, 0);
    qivKestoExPlaybackInfo_Stop(playback, 0);
    qivKestoExSequencer_ExecuteServerStep();
}

TEST_F(QivKestoExSequenceTest, TheCueSheetVolumeMultipliesIntoThePlaybackOnlyWhenNotOne)
{
    Start();
    for (const float volume : {0.5F, 1.0F}) {
        SCOPED_TRACE(volume);
        QivKestoExKcbHn kcb = Load(SequenceCueSheet(volume, 100));
        ASSERT_NE(kcb, nullptr);
        EXPECT_FLOAT_EQ(kcb->KcbVolume, volume);
        QivKestoExPlaybackInfo* fresh = Playback();
        QivKestoExPlaybackInfo* withPlayerVolume = Playback();
        qivKestoSoundParameter_SetFloat(withPlayerVolume->parameters, 0, 0.8F);
        for (QivKestoExPlaybackInfo* playback : {fresh, withPlayerVolume}) {
            QivKestoCueStartRequest request{};
            request.playback = playback;
            request.cue_sheet = kcb;
            request.absolute_start_time = -1;
            qivKestoCue_StartEntry(0, QIVKESTO_ITEM_NONE, &request);
        }
        if (volume == 1.0F) {
            EXPECT_EQ(qivKestoSoundParameter_GetRaw(fresh->parameters, 0), KESTO_PARAMETER_UNSET);
            EXPECT_FLOAT_EQ(FloatOf(withPlayerVolume->parameters, 0), 0.8F);
        } else {
            EXPECT_FLOAT_EQ(FloatOf(fresh->parameters, 0), 0.5F);
            EXPECT_FLOAT_EQ(FloatOf(withPlayerVolume->parameters, 0), 0.4F);
        }
    }
}

TEST_F(QivKestoExSequenceTest, ARefreshReadsTheSequenceAndTrackParametersAgainAndKeepsTheFadeLevel)
{
    Start();
    QivKestoExKcbHn kcb = Load(SequenceCueSheet(1.0F, 60));
    ASSERT_NE(kcb, nullptr);
    QivKestoExPlaybackInfo* playback = Playback();
    QivKestoExSequenceItem* s = RunningSequence(playback, kcb);
    QivKestoExSequenceItem* synth = RunningSequence(Playback(), kcb);
    QivKestoExSeqTrackItem* track = qivKestoExSequencer_AllocateTrackItem();
    ASSERT_TRUE(s != nullptr && synth != nullptr && track != nullptr);
    qivKestoExSequencer_AddTrack(s, track);
    s->sequence_index = 0;
    s->item_type = QIVKESTO_ITEM_SEQUENCE;
    // A synth row of the same index is no sequence row.
    synth->sequence_index = 0;
    synth->item_type = QIVKESTO_ITEM_SYNTH;
    for (QivKestoExSequenceItem* item : {s, synth}) {
        qivKestoSoundParameter_SetFloat(item->parameters, 0, 0.25F);
        qivKestoSoundParameter_SetFloat(item->parameters, 1, 100.0F);
        qivKestoSoundParameter_SetFloat(item->parameters, kFade, 0.5F);
    }
    qivKestoSoundParameter_SetFloat(track->parameters, 0, 0.25F);
    qivKestoSoundParameter_SetFloat(track->parameters, 183, 0.0F);

    qivKestoExSequencer_NotifyAll(kcb, 1);
    EXPECT_FLOAT_EQ(FloatOf(s->parameters, 0), 0.25F) << "another sequence row";
    qivKestoExSequencer_NotifyAll(nullptr, 0xFFFF);
    EXPECT_FLOAT_EQ(FloatOf(s->parameters, 0), 0.25F) << "another cue sheet";

    qivKestoExSequencer_NotifyAll(kcb, 0xFFFF);
    EXPECT_FLOAT_EQ(FloatOf(s->parameters, 0), 0.6F);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(s->parameters, 1), KESTO_PARAMETER_UNSET);
    EXPECT_FLOAT_EQ(FloatOf(s->parameters, kFade), 0.5F);
    EXPECT_FLOAT_EQ(FloatOf(track->parameters, 0), 0.7F);
    EXPECT_FLOAT_EQ(FloatOf(track->parameters, 183), 0.0F) << "a muted track stays muted";
    EXPECT_FLOAT_EQ(FloatOf(synth->parameters, 0), 0.25F);
    for (QivKestoExPlaybackInfo* info : playbacks_)
        qivKestoExPlaybackInfo_Stop(info, 0);
    qivKestoExSequencer_ExecuteServerStep();
}

TEST_F(QivKestoExSequenceTest, KeyTriggeredModulationsStartWhenACategoryRaisedTheirKey)
{
    kcf_ = QivTest::ReadSampleKcf();
    for (const auto& [column, value] : std::initializer_list<std::pair<const char*, std::uint32_t>>{
             {"ParameterId", 0xFFFF}, {"TargetType", 0}, {"DecrementTime", 7}, {"IncrementTime", 9},
             {"HoldTime", 20}, {"HoldType", 0}})
        QivTest::Patch(kcf_, "KavunTable", 0, column, value);
    Start(true);
    const std::uint16_t bgm = qivKestoExKcf_FindCategoryByName("BGM");
    const std::uint16_t voice = qivKestoExKcf_FindCategoryByName("Voice");
    ASSERT_NE(bgm, 0xFFFF);
    qivKestoExCategory_IncrementNumPlaybackCues(voice, 1, 1, nullptr); // raises key 7 on BGM
    QivKestoExPlaybackInfo* playback = Playback();
    playback->categories[1] = bgm;
    const QivKestoExSeqAutoModulation items[] = {
        {1, 1, 0x8000, 500, 7, 2}, // raised: starts
        {1, 1, 0x8001, 500, 9, 2}, // key not raised
        {0, 1, 0x8002, 500, 7, 2}, // inactive
    };
    KestoSoundParameter* set = playback->parameters;
    qivKestoExSequencer_AttachTavens(3, items, playback, set);
    const std::int32_t started = qivKestoSoundParameter_AutoModulationControlId(0x8000);
    EXPECT_GE(qivKestoSoundParameter_FindControl(set, started), 0);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, started), 1);
    for (std::uint16_t other : {0x8001, 0x8002})
        EXPECT_LT(qivKestoSoundParameter_FindControl(set, qivKestoSoundParameter_AutoModulationControlId(other)), 0);
    // Only as many items as the TAVEN limit are read.
    QivKestoExPlaybackInfo* second = Playback();
    second->categories[0] = bgm;
    qivKestoExSequencer_AttachTavens(0, items, second, second->parameters);
    EXPECT_LT(qivKestoSoundParameter_FindControl(second->parameters, started), 0);
    EXPECT_TRUE(harness_.ErrorIds().empty()) << ::testing::PrintToString(harness_.ErrorIds());
}

// A counted playback of the Voice category whose sequence ends: only a root
// sequence that ends in its first step takes it out of its categories at once;
// otherwise the counts go when the playback is freed.
TEST_F(QivKestoExSequenceTest, ARootSequenceEndingInItsFirstStepLeavesItsCategoriesAtOnce)
{
    kcf_ = QivTest::ReadSampleKcf();
    Start(true);
    const std::uint16_t voice = qivKestoExKcf_FindCategoryByName("Voice");
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(voice);
    ASSERT_NE(category, nullptr);
    ASSERT_NE(category->cueLimit.playing, nullptr);
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    QivKestoExPlayerParameter* parameter = qivKestoExPlayer_GetParameter(player);
    qivKestoExPlayerParameter_AddCategory(parameter, voice);
    struct Case {
        const char* name;
        bool child;
        bool releasedByPause;
        bool laterStep;
        bool leaves;
    };
    const Case cases[] = {
        {"root, first step", false, false, false, true},
        {"child sequence", true, false, false, false},
        {"pause type 2", false, true, false, false},
        {"later step", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QivKestoExPlaybackInfo* playback = Playback();
        ASSERT_EQ(qivKestoExPlayback_AttachCategories(playback, parameter), 1);
        qivKestoExPlayback_UpdateCategoryCounts(playback);
        ASSERT_EQ(category->NumPlaybacks, 1);
        QivKestoExSequenceItem* item = RunningSequence(playback);
        ASSERT_NE(item, nullptr);
        item->child = c.child ? 1 : 0;
        if (c.laterStep)
            qivKestoExSequencer_ExecuteServerStep();
        item->looping = 0;
        if (c.releasedByPause)
            playback->pause_flags |= QIVKESTOEX_PAUSE_RELEASES_CATEGORIES;
        qivKestoExSequencer_ExecuteServerStep();
        EXPECT_EQ(playback->sequence, nullptr);
        EXPECT_EQ(category->NumPlaybacks, c.leaves ? 0 : 1);
        EXPECT_EQ(category->cueLimit.playing->head == nullptr, c.leaves);
        EXPECT_EQ(playback->category_registration, c.leaves ? 0 : 1);
        EXPECT_EQ(playback->category_notification, c.leaves ? 2 : 1);
        // Freed, it leaves whatever it still held, and nothing twice.
        playback->pause_flags = 0;
        playbacks_.pop_back();
        qivKestoExPlaybackInfo_Free(playback);
        EXPECT_EQ(category->NumPlaybacks, 0);
        EXPECT_EQ(category->NumAllPlaybacks, 0);
        EXPECT_EQ(category->cueLimit.playing->head, nullptr);
    }
    qivKestoExPlayer_Destroy(player);
    EXPECT_TRUE(harness_.ErrorIds().empty()) << ::testing::PrintToString(harness_.ErrorIds());
}

TEST_F(QivKestoExSequenceTest, GlobalTavensOfThePlaybackTakeTheirDefaultControlAtTheStart)
{
    kcf_ = QivTest::ReadSampleKcf();
    QivTest::Patch(kcf_, "GlobalTavenTable", 0, "DefaultControlFlag", 1);
    QivTest::Patch(kcf_, "GlobalTavenTable", 0, "DefaultControl", std::bit_cast<std::uint32_t>(0.25F));
    Start(true);
    QivKestoExKcfTavenInfo info{};
    ASSERT_EQ(qivKestoExKcf_GetTaven(0x8000, &info), 1);
    ASSERT_EQ(info.autoModulationIndex, -1);
    const std::int32_t control = KESTO_CONTROL_CUE_SHEET + info.controlId;
    QivKestoExKcbHn kcb = Load(SequenceCueSheet(1.0F, 100));
    ASSERT_NE(kcb, nullptr);
    QivKestoExPlaybackInfo* unset = Playback();
    QivKestoExPlaybackInfo* set = Playback();
    QivKestoExPlaybackInfo* local = Playback();
    qivKestoSoundParameter_SetControl(set->parameters, control, 0.75F, 1);
    for (QivKestoExPlaybackInfo* playback : {unset, set})
        ASSERT_EQ(qivKestoSoundParameter_AttachTaven(playback->parameters, 0x8000, nullptr), 1);
    ASSERT_EQ(qivKestoSoundParameter_AttachTaven(local->parameters, 0, nullptr), 1);
    for (QivKestoExPlaybackInfo* playback : {unset, set, local}) {
        QivKestoCueStartRequest request{};
        request.playback = playback;
        request.cue_sheet = kcb;
        qivKestoCue_StartEntry(0, QIVKESTO_ITEM_NONE, &request);
    }
    ASSERT_GE(qivKestoSoundParameter_FindControl(unset->parameters, control), 0);
    EXPECT_FLOAT_EQ(FloatOf(unset->parameters, control), 0.25F);
    EXPECT_FLOAT_EQ(FloatOf(set->parameters, control), 0.75F) << "a control already set stays";
    EXPECT_LT(qivKestoSoundParameter_FindControl(local->parameters, control), 0) << "only global TAVENs";
}

TEST_F(QivKestoExSequenceTest, ASequenceWatchConditionFiresOnceAndAgainAfterItReArmed)
{
    Start();
    QivKestoExKcbHn kcb = Load(ConditionCueSheet());
    ASSERT_NE(kcb, nullptr);
    QivKestoExPlaybackInfo* playback = Playback();
    QivKestoExSequenceItem* s = RunningSequence(playback, kcb);
    ASSERT_NE(s, nullptr);
    s->sequence_index = 0;
    s->item_type = QIVKESTO_ITEM_SEQUENCE;
    const QivKestoSequenceConditionAction installed = qivKestoSequence_GetConditionAction();
    qivKestoSequence_SetConditionAction(RecordCondition);
    g_firedConditions.clear();
    std::vector<std::size_t> firedAfter;
    for (const float volume : {0.3F, 0.5F, 0.5F, 0.2F, 0.5F}) {
        qivKestoSoundParameter_SetFloat(s->parameters, 0, volume);
        qivKestoExSequencer_ExecuteServerStep();
        firedAfter.push_back(g_firedConditions.size());
    }
    qivKestoSequence_SetConditionAction(installed);
    EXPECT_EQ(firedAfter, (std::vector<std::size_t>{0, 1, 1, 1, 2}));
    EXPECT_EQ(g_firedConditions, (std::vector<std::int32_t>{1, 1})) << "the row's watch range";
    qivKestoExPlaybackInfo_Stop(playback, 0);
    qivKestoExSequencer_ExecuteServerStep();
}

}  // namespace
