#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExBeatSync.h"
#include "runtime/playback/player/QivKestoExPlaybackCancel.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/cue/QivKestoExTrackTransition.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

constexpr std::int32_t kTransitionRate = 48000;

using QivTest::Column;
using QivTest::DataColumn;
using QivTest::IntColumn;
using QivTest::TextColumn;
using QivTest::WriteTable;

struct TransitionCall {
    QivKestoExPlaybackId playback;
    std::string selector;
    std::string label;
    std::int64_t samples; // played samples of the playback at the call
};

// Cue 5: a selector-transition sequence of two tracks, for the labels
// "Grass" and "Stone" of the "Surface" selector (none with `labelled` off).
// Each track starts a synth that wraps one five-second waveform. The
// sequence fades a new track in at once and the old one out over 500 ms;
// with `beatSync` it also runs at 120 BPM in 4/4 with sync beat 0.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> TransitionTables(
    bool labelled, bool beatSync, std::uint64_t type = QIVKESTO_SELECT_TRANSITION_BY_SELECTOR,
    std::vector<std::string> labels = {"Grass", "Stone"})
{
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> t;
    const auto blob = [](const std::string& s) { return s; };
    t.emplace_back("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {5}),
                                                   IntColumn("ReferenceType", QIVUTF_TYPE_U8, {3}),
                                                   IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0})},
                                           1));
    t.emplace_back("WaveformTable",
                   WriteTable("Waveform", {IntColumn("MemoryKwbId", QIVUTF_TYPE_U16, {3, 4}),
                                           IntColumn("EncodeType", QIVUTF_TYPE_U8, {20, 20}),
                                           IntColumn("Streaming", QIVUTF_TYPE_U8, {0, 0}),
                                           IntColumn("NumChannels", QIVUTF_TYPE_U8, {2, 2}),
                                           IntColumn("LoopFlag", QIVUTF_TYPE_U8, {0, 0}),
                                           IntColumn("SamplingRate", QIVUTF_TYPE_U32, {kTransitionRate, kTransitionRate}),
                                           IntColumn("NumSamples", QIVUTF_TYPE_U32, {5 * kTransitionRate, 5 * kTransitionRate})},
                              2));
    t.emplace_back("SynthTable", WriteTable("Synth", {IntColumn("Type", QIVUTF_TYPE_U8, {0, 0}),
                                                       DataColumn("ReferenceItems", {blob(std::string("\x00\x01\x00\x00", 4)),
                                                                                     blob(std::string("\x00\x01\x00\x01", 4))}),
                                                       IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF, 0xFFFF}),
                                                       IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF, 0xFFFF})},
                                               2));
    t.emplace_back("SequenceTable",
                   WriteTable("Sequence", {IntColumn("Type", QIVUTF_TYPE_U8, {type}),
                                           IntColumn("NumTracks", QIVUTF_TYPE_U16, {2}),
                                           DataColumn("TrackIndex", {std::string("\x00\x00\x00\x01", 4)}),
                                           IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0}),
                                           IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {beatSync ? 0u : 0xFFFFu})},
                              1));
    t.emplace_back("TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, {0, 1}),
                                                       IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF, 0xFFFF}),
                                                       IntColumn("ParameterPallet", QIVUTF_TYPE_U16,
                                                                 {labelled ? 0u : 0xFFFFu, labelled ? 1u : 0xFFFFu})},
                                               2));
    // Each track starts its synth (item type 2) at once.
    t.emplace_back("TrackEventTable",
                   WriteTable("TrackEvent", {DataColumn("Command", {std::string("\x07\xD0\x04\x00\x02\x00\x00\x00\x00\x00", 10),
                                                                    std::string("\x07\xD0\x04\x00\x02\x00\x01\x00\x00\x00", 10)})},
                              2));
    // Command 100: selector and label by string index.
    t.emplace_back("TrackParameterPalletTable",
                   WriteTable("TrackParameterPallet", {DataColumn("Command", {std::string("\x00\x64\x04\x00\x00\x00\x01", 7),
                                                                              std::string("\x00\x64\x04\x00\x00\x00\x02", 7)})},
                              2));
    t.emplace_back("StringValueTable", WriteTable("Strings", {TextColumn("StringValue", {"Surface", labels[0], labels[1]})}, 3));
    // Command 101: fade-in 0 ms, fade-out 500 ms.
    t.emplace_back("SeqCommandTable",
                   WriteTable("SeqCommand", {DataColumn("Command", {std::string("\x00\x65\x04\x00\x00\x01\xF4", 7)})}, 1));
    // 120.0f is 0x42F00000; sync flags 0x1.
    t.emplace_back("SeqParameterPalletTable",
                   WriteTable("SeqParameterPallet",
                              {DataColumn("Command", {std::string("\x00\x62\x0A\x42\xF0\x00\x00\x04\x04\x00\x00\x00\x01", 13)})},
                              1));
    t.emplace_back("KwbFile", MakeKwb({3, 4}, {MakeWav16(2, kTransitionRate, Ramp(2, 5 * kTransitionRate, 5)),
                                               MakeWav16(2, kTransitionRate, Ramp(2, 5 * kTransitionRate, 6))}));
    return t;
}

class QivKestoExTrackTransitionTest : public ::testing::Test {
public:
    void TearDown() override { Stop(); }

    void Stop()
    {
        if (!started_)
            return;
        started_ = false;
        qivKestoEx_SetTrackTransitionBySelectorCallback(nullptr, nullptr);
        if (player_ != nullptr)
            qivKestoExPlayer_Destroy(player_);
        player_ = nullptr;
        harness_.Execute(1);
        sheet_.reset();
        harness_.StopLibrary();
        output_.reset();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    void Start(bool withKcf, bool labelled, bool beatSync,
               std::uint64_t type = QIVKESTO_SELECT_TRANSITION_BY_SELECTOR,
               std::vector<std::string> labels = {"Grass", "Stone"})
    {
        output_ = std::make_unique<CaptureOutput>(2);
        started_ = true;
        QivKestoExConfig config = OfflineHarness::Config();
        config.max_virtual_voices = maxVirtualVoices_;
        if (withKcf) {
            kcf_ = QivTest::ReadSampleKcf();
            location_ = QivTest::KcfInMemory(kcf_);
            config.kcf_info = &location_;
        }
        ASSERT_TRUE(harness_.StartLibrary(config)) << ::testing::PrintToString(harness_.ErrorIds());
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 8;
        pool.player_config.max_sampling_rate = kTransitionRate;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        sheet_ = std::make_unique<QivTest::SyntheticCueSheet>("Transitions", TransitionTables(labelled, beatSync, type, std::move(labels)));
        ASSERT_NE(sheet_->Get(), nullptr);
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetCueId(player_, sheet_->Get(), 5);
        qivKestoEx_SetTrackTransitionBySelectorCallback(
            [](void* user, const QivKestoExTrackTransitionBySelectorInfo* info) {
                std::int64_t samples = -1;
                qivKestoExPlayback_GetNumPlayedSamples(info->playback_id, &samples, nullptr);
                static_cast<QivKestoExTrackTransitionTest*>(user)->calls_.push_back(
                    TransitionCall{info->playback_id, info->selector != nullptr ? info->selector : "",
                                   info->label != nullptr ? info->label : "", samples});
            },
            this);
        harness_.ClearErrors();
    }

    // The harness runs the library without mixer racks; the pan set-up of
    // every voice reports that, which is not what these tests look at.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> out = harness_.ErrorIds();
        out.erase(std::remove(out.begin(), out.end(), "E2021110400"), out.end());
        return out;
    }

    std::vector<QivKestoExPlaybackInfo*> Children(QivKestoExPlaybackId id) const
    {
        std::vector<QivKestoExPlaybackInfo*> out;
        const QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
        for (QivKestoExPlaybackInfo* c = info != nullptr ? info->children.head : nullptr; c != nullptr;
             c = c->child_node.next)
            out.push_back(c);
        return out;
    }

    static float FaderVolume(const QivKestoExPlaybackInfo* info)
    {
        const std::uint32_t* cell = nullptr;
        const std::uint8_t* flag = nullptr;
        if (qivKestoSoundParameter_Find(info->parameters, QIVKESTOEX_FADER_VOLUME_PARAMETER, &cell, &flag) == 0 ||
            cell == nullptr)
            return -1.0F;
        float value = 0.0F;
        std::memcpy(&value, cell, sizeof value);
        return value;
    }

    OfflineHarness harness_;
    std::unique_ptr<CaptureOutput> output_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::unique_ptr<QivTest::SyntheticCueSheet> sheet_;
    QivKestoExPlayerHn player_ = nullptr;
    std::vector<TransitionCall> calls_;
    bool started_ = false;
    std::int32_t maxVirtualVoices_ = 8;
};

TEST_F(QivKestoExTrackTransitionTest, WithoutAKcfEveryTransitionIsRefused)
{
    Start(false, false, false);
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(5);
    const std::vector<std::string> errors = harness_.ErrorIds();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "E2016061003"), 2) << ::testing::PrintToString(errors);
    EXPECT_TRUE(Children(id).empty());
    EXPECT_TRUE(calls_.empty());
}

TEST_F(QivKestoExTrackTransitionTest, ALabelChangeCrossFadesAtOnceAndSwitchingBackReusesTheChild)
{
    Start(true, true, false);
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Grass");
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(3);
    ASSERT_EQ(Errors(), std::vector<std::string>{});
    // Only the labelled track plays, in a transition child of its own.
    std::vector<QivKestoExPlaybackInfo*> children = Children(id);
    ASSERT_EQ(children.size(), 1u);
    QivKestoExPlaybackInfo* grass = children[0];
    EXPECT_NE(grass->transition_source, 0);
    EXPECT_GT(grass->sound_count, 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].playback, id);
    EXPECT_EQ(calls_[0].selector, "Surface");
    EXPECT_EQ(calls_[0].label, "Grass");
    EXPECT_FLOAT_EQ(FaderVolume(grass), 1.0F);

    // The other label: its track comes in at full volume in the same step
    // while the first one fades out.
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Stone");
    harness_.Execute(1);
    children = Children(id);
    ASSERT_EQ(children.size(), 2u);
    QivKestoExPlaybackInfo* stone = children[1];
    const QivKestoExPlaybackId stoneId = qivKestoExPlaybackId_FromInfo(stone);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].label, "Stone");
    EXPECT_FLOAT_EQ(FaderVolume(stone), 1.0F);
    harness_.Execute(2);
    const float fading = FaderVolume(grass);
    EXPECT_GT(fading, 0.0F);
    EXPECT_LT(fading, 1.0F);

    // Back to the first label before its fade ended: the same child comes
    // back in, and no third one is made.
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Grass");
    harness_.Execute(2);
    children = Children(id);
    EXPECT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], grass);
    EXPECT_EQ(grass->stop_requested, 0);
    // The second child fades out over the 500 ms of the sequence's setting
    // (server frames of 1/60 s).
    harness_.Execute(32);
    EXPECT_FLOAT_EQ(FaderVolume(grass), 1.0F);
    ASSERT_NE(qivKestoExPlaybackId_GetInfo(stoneId), nullptr);
    EXPECT_FLOAT_EQ(FaderVolume(stone), 0.0F);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(QivKestoExTrackTransitionTest, WithBeatSyncTheNewTrackWaitsSilentForTheSyncBeat)
{
    Start(true, true, true);
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Grass");
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(3);
    ASSERT_EQ(Children(id).size(), 1u);
    std::int64_t atSwitch = -1;
    qivKestoExPlayback_GetNumPlayedSamples(id, &atSwitch, nullptr);
    ASSERT_LT(atSwitch, 2 * kTransitionRate);
    ASSERT_EQ(qivKestoExPlaybackId_GetInfo(id)->beat_sync_count, 1);
    calls_.clear();

    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Stone");
    harness_.Execute(1);
    std::vector<QivKestoExPlaybackInfo*> children = Children(id);
    ASSERT_EQ(children.size(), 2u);
    QivKestoExPlaybackInfo* grass = children[0];
    QivKestoExPlaybackInfo* stone = children[1];
    EXPECT_NE(stone->pause_flags & QIVKESTOEX_PAUSE_PREPARED, 0u);
    EXPECT_FLOAT_EQ(FaderVolume(stone), 0.0F);
    EXPECT_FLOAT_EQ(FaderVolume(grass), 1.0F);
    EXPECT_TRUE(calls_.empty());

    // The switch happens at the next bar, 2000 ms into the first track (the
    // played samples advance a packet of 4096 at a time).
    for (int frame = 0; frame < 200 && calls_.empty(); ++frame)
        harness_.Execute(1);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].label, "Stone");
    EXPECT_GE(calls_[0].samples, 2 * kTransitionRate);
    EXPECT_LE(calls_[0].samples, 2 * kTransitionRate + 4096);
    EXPECT_EQ(stone->pause_flags & QIVKESTOEX_PAUSE_PREPARED, 0u);
    EXPECT_FLOAT_EQ(FaderVolume(stone), 1.0F);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(QivKestoExTrackTransitionTest, APolyphonicSequencePlaysOnlyTheTrackWhoseLabelIsSet)
{
    Start(true, true, false, QIVKESTO_SELECT_POLYPHONIC);
    struct Case {
        const char* label;
        std::int32_t sounds;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"Stone", 1}, Case{"Grass", 1}}) {
        if (c.label != nullptr)
            qivKestoExPlayer_SetSelectorLabel(player_, "Surface", c.label);
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
        ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
        harness_.Execute(2);
        const QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
        EXPECT_EQ(info != nullptr ? info->sound_count : 0, c.sounds) << (c.label != nullptr ? c.label : "none");
        EXPECT_TRUE(Children(id).empty());
        qivKestoExPlayer_StopImmediately(player_, 1);
        harness_.Execute(1);
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

std::vector<std::pair<std::int32_t, QivKestoExPlaybackId>> g_transitionCancels;

TEST_F(QivKestoExTrackTransitionTest, ASelectorTransitionCueSaysWhichSelectorInformationItLacks)
{
    struct Case {
        std::vector<std::string> labels;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        // Labels of the KCF, none set on the player.
        {{"Grass", "Stone"}, {"W2016010600"}},
        // Labels that the KCF does not know: no track is set up.
        {{"Sand", "Snow"}, {"W2013080943", "W2013080943", "W2018121300"}},
    };
    for (const Case& c : cases) {
        Start(true, true, false, QIVKESTO_SELECT_TRANSITION_BY_SELECTOR, c.labels);
        g_transitionCancels.clear();
        qivKestoEx_SetPlaybackCancelCallback(
            [](void*, std::int32_t type, QivKestoExPlayerHn, QivKestoExPlaybackId id) {
                g_transitionCancels.emplace_back(type, id);
            },
            nullptr);
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
        harness_.Execute(2);
        qivKestoEx_SetPlaybackCancelCallback(nullptr, nullptr);
        EXPECT_EQ(Errors(), c.errors) << c.labels[0];
        EXPECT_TRUE(Children(id).empty());
        EXPECT_EQ(g_transitionCancels, (std::vector<std::pair<std::int32_t, QivKestoExPlaybackId>>{{5, id}}));
        Stop();
    }
}

TEST_F(QivKestoExTrackTransitionTest, WithoutAPlaybackInfoLeftTheOldTrackGoesOn)
{
    // The cue's playback and its first child use both infos.
    maxVirtualVoices_ = 2;
    Start(true, true, false);
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Grass");
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
    harness_.Execute(3);
    ASSERT_EQ(Children(id).size(), 1u);
    QivKestoExPlaybackInfo* grass = Children(id)[0];
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Stone");
    harness_.Execute(3);
    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "W2010030305");
    EXPECT_EQ(Children(id), std::vector<QivKestoExPlaybackInfo*>{grass});
    EXPECT_EQ(grass->stop_requested, 0);
    EXPECT_FLOAT_EQ(FaderVolume(grass), 1.0F);
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(QivKestoExTrackTransitionTest, ATrackStartedAfterASwitchHoldsTheIdOfTheTargetThatPlays)
{
    Start(true, true, true);
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Grass");
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(3);
    calls_.clear();
    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Stone");
    harness_.Execute(1);
    const std::vector<QivKestoExPlaybackInfo*> children = Children(id);
    ASSERT_EQ(children.size(), 2u);
    const auto stone = static_cast<std::uint64_t>(qivKestoExPlaybackId_FromInfo(children[1]));
    for (int frame = 0; frame < 200 && calls_.empty(); ++frame)
        harness_.Execute(1);
    ASSERT_EQ(calls_.size(), 1u);
    const auto* root = static_cast<const QivKestoExSequenceInfo*>(qivKestoExPlaybackId_GetInfo(id)->sequence);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->items_head, nullptr);
    const QivKestoExSeqTrackItem* grass = root->items_head->tracks_head;
    ASSERT_NE(grass, nullptr);
    std::int64_t pair = 0;
    EXPECT_EQ(qivKestoSoundParameter_GetPair(grass->parameters, &pair, 0), 0) << "nothing before the switch back";

    qivKestoExPlayer_SetSelectorLabel(player_, "Surface", "Grass");
    harness_.Execute(1);
    qivKestoSoundParameter_GetPair(grass->parameters, &pair, 0);
    EXPECT_EQ(static_cast<std::uint64_t>(pair), stone);
}

// Whether a switch waits for a later beat, by the target player's state.
TEST(QivKestoExTrackTransitionChecks, ASwitchWaitsForATargetPastItsSampleLimitUnlessItEndedOrLoopsWithoutEnd)
{
    struct Case {
        const char* what;
        QivKestoCueTransitionPlayerState state;
        bool waits;
    };
    const Case cases[] = {
        {"within its samples", {1000, 48000, false, -1}, false},
        {"header not known yet", {0, 0xFFFFFFFFU, false, -1}, false},
        {"past its sample limit", {48000, 48000, false, -1}, true},
        {"past it, data end reached", {48000, 48000, true, -1}, false},
        {"past it, looping until stopped", {96000, 48000, false, -2}, true},
        {"past it, looping without end", {96000, 48000, false, -3}, false},
        {"data end reached, looping until stopped", {48000, 48000, true, -2}, true},
        {"data end reached, looping without end", {48000, 48000, true, -3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qivKestoCue_TransitionWaitsForPlayer(c.state), c.waits) << c.what;
}

}  // namespace
