#include <gtest/gtest.h>

#include <bit>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/parameter/QivKestoExTween.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/ParameterSetFixture.h"
#include "tests/runtime/playback/PcmCueSheet.h"

// Tweens attached to a player reach the voices of its playbacks, both for a
// cue that plays its waveform directly and for one whose waveform is started
// by a sequence's track (the voice's set then hangs below the track's set).
namespace {

constexpr std::int32_t kTweenVolumeId = 0;

// Cue 1 plays the waveform directly; cue 2 is a sequence whose one track
// starts the same waveform at once. Four seconds of mono 48 kHz.
std::unique_ptr<QivTest::SyntheticCueSheet> TweenTestCueSheet()
{
    using QivTest::DataColumn;
    using QivTest::IntColumn;
    using QivTest::WriteTable;
    constexpr std::uint64_t kFrames = 4 * 48000;
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> tables;
    const auto add = [&](const char* name, std::vector<std::uint8_t> bytes) {
        tables.emplace_back(name, std::move(bytes));
    };
    add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {1, 2}),
                                       IntColumn("ReferenceType", QIVUTF_TYPE_U8, {1, 3}),
                                       IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0, 0})},
                               2));
    add("WaveformTable", QivTest::MemoryPcmWaveformTable(0, 1, 48000, kFrames));
    // Its one track starts waveform 0 at time 0, then ends.
    for (const auto& [name, bytes] : QivTest::OneTrackSequenceTables())
        add(name, bytes);
    add("KwbFile", MakeKwb({0}, {MakeWav16(1, 48000, {std::vector<std::int16_t>(kFrames, 8000)})}));
    return std::make_unique<QivTest::SyntheticCueSheet>("Tween", tables);
}

class QivKestoExPlayerTweenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        harness_.StartPlatform(&config);
        ASSERT_NE(qivKestoEx_IsInitialized(), 0);
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 1;
        pool.player_config.max_channels = 1;
        pool.player_config.max_sampling_rate = 48000;
        pool_ = qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0);
        ASSERT_NE(pool_, nullptr);
        sheet_ = TweenTestCueSheet();
        kcb_ = sheet_->Get();
        ASSERT_NE(kcb_, nullptr);
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player_, nullptr);
        const KestoSoundParameterConfig tweenConfig{static_cast<std::uint8_t>(qivKestoEx_GetMaxTavens()), 0,
                                                    static_cast<std::uint8_t>(qivKestoEx_GetMaxBusSends()), 27};
        tweenWork_.resize(qivKestoSoundParameter_CalculateWorkSize(tweenConfig) + 8);
        tween_.parameter = qivKestoSoundParameter_Create(tweenConfig, tweenWork_.data(), tweenWork_.size());
        ASSERT_NE(tween_.parameter, nullptr);
    }

    void TearDown() override
    {
        if (player_ != nullptr)
            qivKestoExPlayer_Destroy(player_);
        EXPECT_EQ(tween_.uses.load(), 0);
        if (tween_.parameter != nullptr)
            qivKestoSoundParameter_Release(tween_.parameter);
        sheet_.reset();
        harness_.StopPlatform();
    }

    void Steps(int count)
    {
        for (int s = 0; s < count; ++s) {
            harness_.Execute(1);
            harness_.Device().Take(taken_.data(), 48000);
        }
    }

    void StartCue(std::int32_t cue)
    {
        qivKestoExPlayer_SetCueId(player_, kcb_, cue);
        ASSERT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
        Steps(10);
        ASSERT_EQ(qivKestoPlayer_GetStatus(Voice()), QIVKESTO_PLAYER_STATUS_PLAYING);
    }

    QivKestoPlayerHn Voice() { return qivKestoVoicePool_GetVoice(pool_, 0)->player; }

    OfflineHarness harness_;
    std::unique_ptr<QivTest::SyntheticCueSheet> sheet_;
    std::vector<unsigned char> tweenWork_;
    std::vector<float> taken_ = std::vector<float>(48000 * 8);
    QivKestoExVoicePoolHn pool_ = nullptr;
    QivKestoExKcbHn kcb_ = nullptr;
    QivKestoExPlayerHn player_ = nullptr;
    QivKestoExTween tween_{nullptr, 0};
};

struct TweenCase {
    std::int32_t cue;
    bool attachBeforeStart;
};

std::string TweenCaseName(const TweenCase& c)
{
    return std::string(c.cue == 1 ? "waveform cue" : "sequence cue") +
           (c.attachBeforeStart ? ", attached before start" : ", attached while playing");
}

TEST_F(QivKestoExPlayerTweenTest, AFixedTweenVolumeReachesThePlayersVoiceWhetherAttachedBeforeOrAfterStart)
{
    for (const TweenCase c : {TweenCase{1, true}, TweenCase{1, false}, TweenCase{2, true}, TweenCase{2, false}}) {
        SCOPED_TRACE(TweenCaseName(c));
        qivKestoSoundParameter_SetFloat(tween_.parameter, kTweenVolumeId, 0.25F);
        QivKestoExPlayerParameter* store = qivKestoExPlayer_GetParameter(player_);
        if (c.attachBeforeStart) {
            ASSERT_EQ(qivKestoExPlayerParameter_AttachTween(store, &tween_), 1);
        }
        StartCue(c.cue);
        if (!c.attachBeforeStart) {
            EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), 1.0F);
            ASSERT_EQ(qivKestoExPlayerParameter_AttachTween(store, &tween_), 1);
            qivKestoExPlayer_UpdateAll(player_);
            Steps(1);
        }
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), 0.25F);
        // A later value of the tween's own set reaches the voice too.
        qivKestoSoundParameter_SetFloat(tween_.parameter, kTweenVolumeId, 0.5F);
        Steps(1);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), 0.5F);
        qivKestoExPlayer_StopWithoutReleaseTime(player_);
        Steps(2);
        qivKestoExPlayerParameter_Reset(store);
        qivKestoSoundParameter_Reset(tween_.parameter);
    }
}

TEST_F(QivKestoExPlayerTweenTest, ATweenFadeMovesThePlayersVoiceToSilence)
{
    for (const std::int32_t cue : {1, 2}) {
        SCOPED_TRACE(cue);
        QivKestoExPlayerParameter* store = qivKestoExPlayer_GetParameter(player_);
        ASSERT_EQ(qivKestoExPlayerParameter_AttachTween(store, &tween_), 1);
        StartCue(cue);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), 1.0F);
        // 1 to 0 over 500 ms: falling every step, silent once it is over.
        qivKestoSoundParameter_StartTransition(tween_.parameter, kTweenVolumeId, 0.0F, 500, 0, 1.0F);
        float before = 1.0F;
        for (int step = 0; step < 20; ++step) {
            Steps(1);
            const float now = qivKestoPlayer_GetVolume(Voice());
            EXPECT_LT(now, before) << "step " << step;
            before = now;
        }
        Steps(30);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), 0.0F);
        qivKestoExPlayer_StopWithoutReleaseTime(player_);
        Steps(2);
        qivKestoExPlayerParameter_Reset(store);
        qivKestoSoundParameter_Reset(tween_.parameter);
    }
}

class QivKestoExPlayerTweenChainTest : public ParameterSetFixture {};

// The cue engine links a voice's set to its track, the track to its
// sequence and the sequence to the playback (child links toward the player
// level); the voice's owner is the playback's set. Every level above the
// voice's own set is folded once; the player level (the playback's set)
// follows the cue's levels, so that it decides where a later value
// replaces an earlier one, the player's tween follows it and the voice's
// own set comes last.
TEST_F(QivKestoExPlayerTweenChainTest, AVoicesChainHoldsEveryLevelOnceThePlayersTweensAfterThemAndItsOwnSetLast)
{
    KestoSoundParameter* playback = MakeSet(4, 4, 8, KESTO_PARAMETER_TYPE_PLAYER);
    KestoSoundParameter* sequence = MakeSet(4, 4, 8, 8);
    KestoSoundParameter* track = MakeSet(4, 4, 8, 9);
    KestoSoundParameter* voice = MakeSet(4, 4, 8, 10);
    QivKestoExTween tween{MakeSet(4, 0, 8, 27), 0};
    qivKestoSoundParameter_SetChild(sequence, playback);
    qivKestoSoundParameter_SetChild(track, sequence);
    qivKestoSoundParameter_SetChild(voice, track);
    qivKestoSoundParameter_SetOwner(voice, playback);
    ASSERT_EQ(qivKestoSoundParameter_AttachTween(playback, &tween), 1);
    KestoSoundParameterChainInfo chain{};
    qivKestoSoundParameter_BuildChain(voice, &chain);
    std::vector<KestoSoundParameter*> linked;
    for (KestoSoundParameter* set = chain.head; set != nullptr && linked.size() < 16; set = set->parent)
        linked.push_back(set);
    EXPECT_EQ(linked, (std::vector<KestoSoundParameter*>{sequence, track, playback, tween.parameter, voice}));
    // The cue's default pan type (0) on its sequence gives way to the
    // player's pan type (1, by 3D position), as the angles add up.
    constexpr std::int32_t kPanType = 101;
    constexpr std::int32_t kPanAngle = 5;
    qivKestoSoundParameter_SetInt(sequence, kPanType, 0);
    qivKestoSoundParameter_SetInt(playback, kPanType, 1);
    qivKestoSoundParameter_SetFloat(sequence, kPanAngle, 10.0F);
    qivKestoSoundParameter_SetFloat(playback, kPanAngle, 20.0F);
    KestoSoundParameter* folded = MakeSet(4, 4, 8, 10);
    qivKestoSoundParameter_BuildChain(voice, &chain);
    qivKestoSoundParameter_AttachChain(folded, &chain);
    qivKestoSoundParameter_MergeChain(folded);
    std::int32_t panType = -1;
    qivKestoSoundParameter_GetPanType(folded, &panType, 0);
    EXPECT_EQ(panType, 1);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(folded, kPanAngle)), 30.0F);
    // Without a track the voice's set hangs right below the playback's.
    qivKestoSoundParameter_SetChild(voice, playback);
    qivKestoSoundParameter_BuildChain(voice, &chain);
    EXPECT_EQ(chain.head, playback);
    EXPECT_EQ(playback->parent, tween.parameter);
    EXPECT_EQ(tween.parameter->parent, voice);
    EXPECT_EQ(voice->parent, nullptr);
    qivKestoSoundParameter_DetachAllTweens(playback);
}

} // namespace
