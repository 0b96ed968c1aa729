#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExBeatSync.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

constexpr std::int32_t kBeatSyncWaveFormat = 5;
constexpr std::int32_t kBeatSyncRate = 48000;

struct BeatSyncCall {
    std::int64_t at; // ms of the driving time, or samples in the render
    std::int32_t bar;
    std::int32_t beat;
    std::string label;
};

class QivKestoExBeatSyncTest : public ::testing::Test {
public:
    void SetUp() override
    {
        output_ = std::make_unique<CaptureOutput>(2);
        QivKestoExConfig config = OfflineHarness::Config();
        config.max_virtual_voices = 6;
        ASSERT_TRUE(harness_.StartLibrary(config));
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 6;
        pool.player_config.max_sampling_rate = kBeatSyncRate;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        kwb_ = MakeKwb({7}, {MakeWav16(2, kBeatSyncRate, Ramp(2, 5 * kBeatSyncRate, 3))});
        bank_ = qivKestoKwb_CreateOnMemory(kwb_.data(), static_cast<std::int64_t>(kwb_.size()), nullptr, 0);
        ASSERT_NE(bank_, nullptr);
        player_ = WavePlayer();
        ASSERT_NE(player_, nullptr);
        calls_.clear();
        harness_.ClearErrors();
    }

    void TearDown() override
    {
        qivKestoExBeatSync_SetCallback(nullptr, nullptr);
        qivKestoExPlayer_Destroy(player_);
        harness_.Execute(1);
        EXPECT_EQ(qivKestoExBeatSync_GetNumFreeInfos(), qivKestoExBeatSync_GetNumInfos());
        harness_.StopLibrary();
        qivKestoKwb_Destroy(bank_);
        output_.reset();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    QivKestoExPlayerHn WavePlayer() const
    {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        if (player == nullptr)
            return nullptr;
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank_, 7, nullptr};
        qivKestoExPlayer_SetFormat(player, kBeatSyncWaveFormat);
        qivKestoExPlayer_SetNumChannels(player, 2);
        qivKestoExPlayer_SetSamplingRate(player, kBeatSyncRate);
        return player;
    }

    static QivKestoExBeatSyncSetting Setting(float bpm, std::int32_t beats, std::uint32_t flags)
    {
        QivKestoExBeatSyncSetting s{};
        s.bpm = bpm;
        s.num_beats = beats;
        s.beat_denominator = 4;
        s.sync_beat_flags = flags;
        s.end_time_us = -1;
        s.num_wait_start_action = 1;
        s.enable_callback = 1;
        return s;
    }

    // An info with one setting, not attached to a playback.
    static QivKestoExBeatSyncInfoObj* LooseInfo(const QivKestoExBeatSyncSetting& from)
    {
        QivKestoExBeatSyncInfoObj* info = qivKestoExBeatSync_AllocateInfo();
        QivKestoExBeatSyncSettingObj* s = qivKestoExBeatSync_AllocateSetting();
        s->bpm = from.bpm;
        s->num_beats = static_cast<std::uint8_t>(from.num_beats);
        s->beat_denominator = static_cast<std::uint8_t>(from.beat_denominator);
        s->sync_beat_flags = from.sync_beat_flags;
        s->start_time_us = from.start_time_us;
        s->end_time_us = from.end_time_us;
        s->num_wait_start_action = from.num_wait_start_action;
        s->enable_callback = static_cast<std::uint8_t>(from.enable_callback);
        s->label = from.label;
        qivKestoExBeatSync_AddSetting(info, s);
        qivKestoExBeatSync_SetCurrentSetting(info, s);
        return info;
    }

    // Steps the info every 10 ms from 0 to `endMs`; each callback records
    // the driving time.
    void Drive(QivKestoExBeatSyncInfoObj* info, std::int64_t endMs, QivKestoExPlaybackInfo* playback = nullptr)
    {
        qivKestoExBeatSync_SetCallback(
            [](void* user, const QivKestoExBeatSyncCallbackInfo* record) {
                auto* self = static_cast<QivKestoExBeatSyncTest*>(user);
                self->calls_.push_back(BeatSyncCall{self->now_, record->bar_count, record->beat_index,
                                                record->label != nullptr ? record->label : ""});
            },
            this);
        for (now_ = 0; now_ <= endMs; now_ += 10)
            qivKestoExBeatSync_Update(info, now_, now_, 0.0F, playback);
    }

    QivKestoExPlaybackId StartPlayback(QivKestoExPlayerHn player = nullptr)
    {
        const QivKestoExPlaybackId id = qivKestoExPlayer_StartCore(player != nullptr ? player : player_);
        EXPECT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
        return id;
    }

    static QivKestoExBeatSyncJob* Job(std::int32_t kind, QivKestoExPlaybackId id)
    {
        QivKestoExBeatSyncJob* job = qivKestoExBeatSync_AllocateJob();
        job->kind = kind;
        job->playback_id = id;
        return job;
    }

    OfflineHarness harness_;
    std::unique_ptr<CaptureOutput> output_;
    std::vector<std::uint8_t> kwb_;
    QivKestoKwbHn bank_ = nullptr;
    QivKestoExPlayerHn player_ = nullptr;
    std::vector<BeatSyncCall> calls_;
    std::int64_t now_ = 0;
};

std::vector<std::int64_t> BeatSyncCallTimes(const std::vector<BeatSyncCall>& calls)
{
    std::vector<std::int64_t> out;
    for (const BeatSyncCall& c : calls)
        out.push_back(c.at);
    return out;
}

TEST_F(QivKestoExBeatSyncTest, SyncBeatsCallBackAtTheirBarsAndBeats)
{
    struct Case {
        std::int32_t beats;
        std::uint32_t flags;
        std::int32_t offset;
        std::vector<std::int64_t> times;
        std::vector<std::int32_t> bars;
        std::vector<std::int32_t> beatIndexes;
    };
    const std::vector<Case> cases{
        {4, 0x1, 0, {0, 2000, 4000}, {0, 1, 2}, {0, 0, 0}},
        {4, 0x5, 0, {0, 1000, 2000, 3000, 4000}, {0, 0, 1, 1, 2}, {0, 2, 0, 2, 0}},
        {4, 0x1, 250, {250, 2250, 4250}, {0, 1, 2}, {0, 0, 0}},
        // One beat per bar: the bit never changes, every bar is a new beat.
        {1, 0x1, 0, {0, 500, 1000, 1500, 2000}, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        calls_.clear();
        QivKestoExBeatSyncInfoObj* info = LooseInfo(Setting(120.0F, c.beats, c.flags));
        info->offset = c.offset;
        Drive(info, c.beats == 1 ? 2400 : 4999);
        EXPECT_EQ(BeatSyncCallTimes(calls_), c.times) << c.beats << " " << c.flags << " " << c.offset;
        std::vector<std::int32_t> bars;
        std::vector<std::int32_t> beats;
        for (const BeatSyncCall& call : calls_) {
            bars.push_back(call.bar);
            beats.push_back(call.beat);
        }
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(beats, c.beatIndexes);
        qivKestoExBeatSync_FreeInfo(info);
    }
}

TEST_F(QivKestoExBeatSyncTest, TheSettingWhoseWindowHoldsTheTimeIsInForce)
{
    // 120 BPM from 0 to 1.5 s, then 60 BPM with a label from 2 s on; between
    // the windows nothing changes.
    QivKestoExBeatSyncSetting first = Setting(120.0F, 4, 0x1);
    first.end_time_us = 1500000;
    QivKestoExBeatSyncInfoObj* info = LooseInfo(first);
    QivKestoExBeatSyncSettingObj* second = qivKestoExBeatSync_AllocateSetting();
    second->bpm = 60.0F;
    second->num_beats = 2;
    second->beat_denominator = 4;
    second->sync_beat_flags = 0x1;
    second->start_time_us = 2000000;
    second->end_time_us = -1;
    second->label = "Chorus";
    qivKestoExBeatSync_AddSetting(info, second);
    Drive(info, 6500);
    EXPECT_EQ(BeatSyncCallTimes(calls_), (std::vector<std::int64_t>{0, 2000, 4000, 6000}));
    ASSERT_EQ(calls_.size(), 4u);
    EXPECT_EQ(calls_[0].label, "");
    EXPECT_EQ(calls_[1].label, "Chorus");
    EXPECT_EQ(calls_[3].bar, 2);
    EXPECT_EQ(info->current, second);
    EXPECT_EQ(info->settings.head, second);

    // A setting without callback still carries out its jobs.
    calls_.clear();
    second->enable_callback = 0;
    Drive(info, 2500);
    EXPECT_TRUE(calls_.empty());
    qivKestoExBeatSync_FreeInfo(info);
}

TEST_F(QivKestoExBeatSyncTest, ASecondWaitingStartReplacesTheFirstAndStopsIt)
{
    const QivKestoExPlaybackId a = StartPlayback();
    const QivKestoExPlaybackId b = StartPlayback();
    const QivKestoExPlaybackId c = StartPlayback();
    harness_.Execute(3);
    for (QivKestoExPlaybackId id : {a, b, c})
        qivKestoExPlaybackInfo_SetPauseFlags(qivKestoExPlaybackId_GetInfo(id), QIVKESTOEX_PAUSE_PREPARED, true);
    QivKestoExBeatSyncInfoObj* info = LooseInfo(Setting(120.0F, 4, 0x1));

    static std::vector<std::string> lines;
    lines.clear();
    qivKestoLog_AddLogCallback([](void*, const char* line) { lines.emplace_back(line); }, nullptr, 4);
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_START, a));
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_START, b));
    harness_.Execute(5);
    qivKestoLog_RemoveLogCallbacks();
    EXPECT_EQ(info->jobs.count, 1);
    EXPECT_EQ(info->jobs.head->playback_id, b);
    std::int32_t freed = 0;
    for (const std::string& line : lines)
        if (line.find("FreeVoice") != std::string::npos) {
            ++freed;
            EXPECT_EQ(line.substr(line.rfind(',') + 2), "41") << line;
        }
    EXPECT_GT(freed, 0);

    // With NumWaitStartAction below 0 waiting starts queue up.
    info->current->num_wait_start_action = -1;
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_START, c));
    EXPECT_EQ(info->jobs.count, 2);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(b)->stop_requested, 0);

    // At the sync beat both playing starts are released.
    qivKestoExBeatSync_Update(info, 0, 0, 0.0F, nullptr);
    EXPECT_EQ(info->jobs.count, 0);
    for (QivKestoExPlaybackId id : {b, c})
        EXPECT_EQ(qivKestoExPlaybackId_GetInfo(id)->pause_flags & QIVKESTOEX_PAUSE_PREPARED, 0u);
    qivKestoExBeatSync_FreeInfo(info);
}

TEST_F(QivKestoExBeatSyncTest, AStartStillPreparingHoldsBackTheOtherJobsOfItsBeat)
{
    const QivKestoExPlaybackId target = StartPlayback();
    harness_.Execute(3);
    const QivKestoExPlaybackId waiting = StartPlayback();
    ASSERT_EQ(qivKestoExPlayback_GetStatus(waiting), QIVKESTOEX_PLAYBACK_STATUS_PREPARING);
    QivKestoExBeatSyncInfoObj* info = LooseInfo(Setting(120.0F, 4, 0x1));
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_START, waiting));
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_STOP, target));

    qivKestoExBeatSync_Update(info, 0, 0, 0.0F, nullptr);
    EXPECT_EQ(info->jobs.count, 2);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(target)->stop_requested, 0);

    harness_.Execute(3);
    ASSERT_EQ(qivKestoExPlayback_GetStatus(waiting), QIVKESTOEX_PLAYBACK_STATUS_PLAYING);
    qivKestoExBeatSync_Update(info, 1000, 1000, 0.0F, nullptr); // beat 2: not a sync beat
    EXPECT_EQ(info->jobs.count, 2);
    qivKestoExBeatSync_Update(info, 2000, 2000, 0.0F, nullptr);
    EXPECT_EQ(info->jobs.count, 0);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(target)->stop_requested, 1);

    // Freeing an info carries out what still waits.
    const QivKestoExPlaybackId last = StartPlayback();
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_STOP, last));
    qivKestoExBeatSync_FreeInfo(info);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(last)->stop_requested, 1);
}

TEST_F(QivKestoExBeatSyncTest, StreamSettingsWithoutPositiveTempoOrBeatsGiveNoBeatSync)
{
    struct Case {
        float bpm;
        std::uint8_t beats;
        std::uint8_t denominator;
        bool attached;
    };
    const std::vector<Case> cases{{120.0F, 4, 4, true},
                                  {0.0F, 4, 4, false},
                                  {-90.0F, 4, 4, false},
                                  {std::numeric_limits<float>::quiet_NaN(), 4, 4, false},
                                  {120.0F, 0, 4, false},
                                  {120.0F, 4, 0, false}};
    for (const Case& c : cases) {
        const QivKestoExPlaybackId id = StartPlayback();
        QivKestoExPlaybackInfo* playback = qivKestoExPlaybackId_GetInfo(id);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &c.bpm, 4);
        const std::uint8_t stream[] = {0,
                                       98,
                                       10,
                                       static_cast<std::uint8_t>(bits >> 24),
                                       static_cast<std::uint8_t>(bits >> 16),
                                       static_cast<std::uint8_t>(bits >> 8),
                                       static_cast<std::uint8_t>(bits),
                                       c.beats,
                                       c.denominator,
                                       0,
                                       0,
                                       0,
                                       0x5};
        const QivKestoExCommandBytes bytes{stream, sizeof stream, nullptr};
        QivKestoCueEngineContext engine{};
        engine.playback = playback;
        std::int32_t proceed = 0;
        harness_.ClearErrors();
        qivKestoExParameterCommand_Apply(playback->parameters, &bytes, &engine, nullptr, QIVKESTO_COMMAND_MODE_LEVEL,
                                         &proceed);
        EXPECT_EQ(proceed, 1);
        EXPECT_EQ(playback->beat_sync_count, c.attached ? 1 : 0) << c.bpm;
        EXPECT_EQ(harness_.ErrorIds(), c.attached ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"W2026121801"});
        if (c.attached) {
            auto* info = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head);
            EXPECT_EQ(info->current->sync_beat_flags, 0x5u);
            EXPECT_EQ(info->current->end_time_us, -1);
            EXPECT_EQ(qivKestoExBeatSync_FindInPlayback(playback, nullptr), info);
        }
        // The playback's end gives its infos back.
        qivKestoExPlayer_StopImmediately(player_, 1);
        harness_.Execute(1);
        EXPECT_EQ(qivKestoExBeatSync_GetNumFreeInfos(), qivKestoExBeatSync_GetNumInfos());
    }
}

TEST_F(QivKestoExBeatSyncTest, InTheRenderSyncBeatsFollowThePlayedSamples)
{
    // Two playbacks side by side, the second with an offset of 250 ms.
    const std::int32_t offsets[2] = {0, 250};
    QivKestoExPlayerHn players[2] = {WavePlayer(), WavePlayer()};
    QivKestoExPlaybackId ids[2] = {};
    for (int k = 0; k < 2; ++k) {
        ids[k] = StartPlayback(players[k]);
        const QivKestoExBeatSyncSetting setting = Setting(120.0F, 4, 0x1);
        ASSERT_EQ(qivKestoExBeatSync_AttachSettings(qivKestoExPlaybackId_GetInfo(ids[k]), &setting, 1), 1);
        qivKestoExPlayback_SetBeatSyncOffset(ids[k], offsets[k]);
    }
    qivKestoExBeatSync_SetCallback(
        [](void* user, const QivKestoExBeatSyncCallbackInfo* record) {
            auto* self = static_cast<QivKestoExBeatSyncTest*>(user);
            std::int64_t samples = -1;
            qivKestoExPlayback_GetNumPlayedSamples(record->playback_id, &samples, nullptr);
            self->calls_.push_back(
                BeatSyncCall{samples, record->bar_count, record->beat_index, std::to_string(record->offset)});
        },
        this);
    for (int frame = 0; frame < 1000 && (qivKestoExPlayback_GetStatus(ids[0]) != QIVKESTOEX_PLAYBACK_STATUS_REMOVED ||
                                         qivKestoExPlayback_GetStatus(ids[1]) != QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
         ++frame)
        harness_.Execute(1);
    for (int k = 0; k < 2; ++k) {
        std::vector<BeatSyncCall> own;
        for (const BeatSyncCall& call : calls_)
            if (call.label == std::to_string(offsets[k]))
                own.push_back(call);
        ASSERT_EQ(own.size(), 3u) << offsets[k];
        for (std::size_t i = 0; i < own.size(); ++i) {
            const std::int64_t expected = (static_cast<std::int64_t>(i) * 2000 + offsets[k]) * kBeatSyncRate / 1000;
            EXPECT_EQ(own[i].bar, static_cast<std::int32_t>(i));
            EXPECT_EQ(own[i].beat, 0);
            // The played samples advance a packet of 4096 at a time.
            EXPECT_GE(own[i].at, expected) << offsets[k] << " " << i;
            EXPECT_LE(own[i].at, expected + 4096) << offsets[k] << " " << i;
        }
        qivKestoExPlayer_Destroy(players[k]);
    }
}

std::vector<QivKestoExPlaybackId> g_beatSyncTransitions;
std::int32_t g_beatSyncTransitionAnswer = 1;

TEST_F(QivKestoExBeatSyncTest, TrackTransitionsWaitForTheirOwnSyncBeatAndGoTogether)
{
    QivKestoExBeatSyncJobServices services{};
    services.is_transition_playback = [](const QivKestoExPlaybackInfo*) { return 1; };
    services.run_transition = [](QivKestoExBeatSyncInfoObj*, QivKestoExBeatSyncJob* job) {
        g_beatSyncTransitions.push_back(job->playback_id);
        return g_beatSyncTransitionAnswer;
    };
    qivKestoExBeatSync_SetJobServices(&services);
    g_beatSyncTransitions.clear();

    const QivKestoExPlaybackId owner = StartPlayback();
    const QivKestoExPlaybackId source = StartPlayback();
    harness_.Execute(3);
    const QivKestoExPlaybackId preparing = StartPlayback();
    QivKestoExBeatSyncInfoObj* info = LooseInfo(Setting(120.0F, 4, 0x1));
    info->transition_offset = 100;
    QivKestoExPlaybackInfo* playback = qivKestoExPlaybackId_GetInfo(owner);
    // A preparing source waits, even at a sync beat.
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION, preparing));
    qivKestoExBeatSync_Update(info, 100, 100, 0.0F, playback);
    EXPECT_TRUE(g_beatSyncTransitions.empty());
    EXPECT_EQ(info->jobs.count, 1);

    // A new transition replaces the waiting one and stops its playback.
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION, source));
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(preparing)->stop_requested, 1);
    ASSERT_EQ(info->jobs.count, 1);

    // The transition beat comes the transition offset after the beat.
    g_beatSyncTransitionAnswer = 0;
    qivKestoExBeatSync_Update(info, 2000, 2000, 0.0F, playback);
    EXPECT_TRUE(g_beatSyncTransitions.empty());
    qivKestoExBeatSync_Update(info, 2100, 2100, 0.0F, playback);
    EXPECT_EQ(g_beatSyncTransitions, std::vector<QivKestoExPlaybackId>{source});
    EXPECT_EQ(info->jobs.count, 1);

    // Once one transition went, a later one that would wait goes with it.
    QivKestoExBeatSyncJob* later = Job(QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION, owner);
    info->jobs.tail->next = later;
    info->jobs.tail = later;
    ++info->jobs.count;
    g_beatSyncTransitions.clear();
    services.run_transition = [](QivKestoExBeatSyncInfoObj*, QivKestoExBeatSyncJob* job) {
        g_beatSyncTransitions.push_back(job->playback_id);
        return g_beatSyncTransitions.size() == 1 ? 1 : 0;
    };
    qivKestoExBeatSync_SetJobServices(&services);
    for (std::int64_t t = 2200; t <= 4100; t += 100)
        qivKestoExBeatSync_Update(info, t, t, 0.0F, playback);
    EXPECT_EQ(g_beatSyncTransitions, (std::vector<QivKestoExPlaybackId>{source, owner}));
    EXPECT_EQ(info->jobs.count, 0);

    // A list shorter than its count is reported and left usable.
    qivKestoExBeatSync_AddJob(info, Job(QIVKESTOEX_BEAT_SYNC_JOB_START, preparing));
    info->jobs.count = 3;
    harness_.ClearErrors();
    qivKestoExBeatSync_CancelStartJobs(info);
    EXPECT_EQ(harness_.ErrorIds(), std::vector<std::string>{"E2015091710"});
    EXPECT_EQ(info->jobs.head, nullptr);
    EXPECT_EQ(info->jobs.count, 0);
    qivKestoExBeatSync_FreeInfo(info);
    qivKestoExBeatSync_SetJobServices(nullptr);
}

// Cue 5: a sequence whose parameter stream sets 120 BPM in 4/4 with the
// sync flags, and whose one track starts a five-second stereo waveform at once.
std::vector<std::uint8_t> BeatSyncCueSheet(std::uint8_t syncFlags = 0x1)
{
    using QivTest::Column;
    using QivTest::DataColumn;
    using QivTest::IntColumn;
    using QivTest::TextColumn;
    using QivTest::WriteTable;
    std::vector<Column> header = {TextColumn("Name", {"Beats"}), IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(DataColumn(name, {QivTest::AsBlob(bytes)}));
    };
    add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {5}),
                                       IntColumn("ReferenceType", QIVUTF_TYPE_U8, {3}),
                                       IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0})},
                               1));
    add("WaveformTable", QivTest::MemoryPcmWaveformTable(3, 2, kBeatSyncRate, 5 * kBeatSyncRate));
    for (const auto& [name, bytes] : QivTest::OneTrackSequenceTables(0))
        add(name, bytes);
    // 120.0f is 0x42F00000.
    const std::string beatSync = std::string("\x00\x62\x0A\x42\xF0\x00\x00\x04\x04\x00\x00\x00", 12) +
                                 std::string(1, static_cast<char>(syncFlags)) + std::string("\x00\x00\x00", 3);
    add("SeqParameterPalletTable", WriteTable("SeqParameterPallet", {DataColumn("Command", {beatSync})}, 1));
    add("KwbFile", MakeKwb({3}, {MakeWav16(2, kBeatSyncRate, Ramp(2, 5 * kBeatSyncRate, 4))}));
    return WriteCueSheetHeader(header);
}

TEST_F(QivKestoExBeatSyncTest, ACueWithBeatSyncSettingsCallsBackOnItsSyncBeatsInTheRender)
{
    struct Case {
        std::uint8_t flags;
        std::int32_t offsetMs;
        std::vector<std::int32_t> bars;
        std::vector<std::int32_t> beats;
    };
    // 120 BPM in 4/4 over five seconds: a beat every 500 ms, a bar every
    // 2000 ms; the last sample reaches 5000 ms, beat 2 of bar 2.
    const std::vector<Case> cases{{0x1, 0, {0, 1, 2}, {0, 0, 0}},
                                  {0x5, 0, {0, 0, 1, 1, 2, 2}, {0, 2, 0, 2, 0, 2}},
                                  {0x1, 250, {0, 1, 2}, {0, 0, 0}}};
    for (const Case& c : cases) {
        calls_.clear();
        std::vector<std::uint8_t> bytes = BeatSyncCueSheet(c.flags);
        const auto size = static_cast<std::int64_t>(bytes.size());
        std::vector<unsigned char> work(
            static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes.data(), size)));
        QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work.data(),
                                                        static_cast<std::int32_t>(work.size()));
        ASSERT_NE(kcb, nullptr);
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetCueId(player, kcb, 5);
        qivKestoExBeatSync_SetCallback(
            [](void* user, const QivKestoExBeatSyncCallbackInfo* record) {
                auto* self = static_cast<QivKestoExBeatSyncTest*>(user);
                std::int64_t samples = -1;
                qivKestoExPlayback_GetNumPlayedSamples(record->playback_id, &samples, nullptr);
                self->calls_.push_back(BeatSyncCall{samples, record->bar_count, record->beat_index, ""});
            },
            this);
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
        ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID) << ::testing::PrintToString(harness_.ErrorIds());
        EXPECT_EQ(qivKestoExPlaybackId_GetInfo(id)->beat_sync_count, 1);
        qivKestoExPlayback_SetBeatSyncOffset(id, c.offsetMs);
        for (int frame = 0; frame < 1000 && qivKestoExPlayback_GetStatus(id) != QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
             ++frame)
            harness_.Execute(1);
        ASSERT_EQ(calls_.size(), c.bars.size()) << int(c.flags) << " " << c.offsetMs;
        for (std::size_t i = 0; i < calls_.size(); ++i) {
            EXPECT_EQ(calls_[i].bar, c.bars[i]) << int(c.flags) << " " << i;
            EXPECT_EQ(calls_[i].beat, c.beats[i]) << int(c.flags) << " " << i;
            // The played samples advance a packet of 4096 at a time.
            const std::int64_t expected =
                ((c.bars[i] * 4 + c.beats[i]) * 500 + c.offsetMs) * static_cast<std::int64_t>(kBeatSyncRate) / 1000;
            EXPECT_GE(calls_[i].at, expected) << int(c.flags) << " " << c.offsetMs << " " << i;
            EXPECT_LE(calls_[i].at, expected + 4096) << int(c.flags) << " " << c.offsetMs << " " << i;
        }
        qivKestoExPlayer_Destroy(player);
        harness_.Execute(1);
        // The release completes in a later frame, while the data still lives.
        qivKestoExKcb_Release(kcb);
        harness_.Execute(2);
    }
}

}  // namespace
