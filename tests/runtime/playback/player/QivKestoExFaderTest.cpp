#include <gtest/gtest.h>

#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::int32_t kFaderTestFormatWave = 5;
constexpr std::int16_t kFaderTestLevel = 16384; // 0.5 on output
constexpr float kFaderTestFull = 0.5F;

// A stereo constant: the left channel carries wave 1, the right wave 2, so
// the output shows each playback's level on its own channel.
std::vector<std::vector<std::int16_t>> FaderTestConstant(bool left, int frames)
{
    return {std::vector<std::int16_t>(static_cast<std::size_t>(frames), left ? kFaderTestLevel : 0),
            std::vector<std::int16_t>(static_cast<std::size_t>(frames), left ? 0 : kFaderTestLevel)};
}

struct FaderTestLevels {
    float left;
    float right;
};

class QivKestoExFaderRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.max_virtual_voices = 8;
        harness_.StartPlatform(&config);
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 4;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        kwb_ = MakeKwb({1, 2}, {MakeWav16(2, 48000, FaderTestConstant(true, 5 * 48000)),
                                MakeWav16(2, 48000, FaderTestConstant(false, 5 * 48000))});
        bank_ = qivKestoKwb_CreateOnMemory(kwb_.data(), static_cast<std::int64_t>(kwb_.size()), nullptr, 0);
        ASSERT_NE(bank_, nullptr);
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player_, nullptr);
        qivKestoExPlayer_SetFormat(player_, kFaderTestFormatWave);
        qivKestoExPlayer_SetNumChannels(player_, 2);
        qivKestoExPlayer_SetSamplingRate(player_, 48000);
        faderWork_.resize(static_cast<std::size_t>(qivKestoExFader_CalculateWorkSize()));
        qivKestoExPlayer_AttachFader(player_, nullptr, faderWork_.data(), static_cast<std::int32_t>(faderWork_.size()));
        ASSERT_NE(player_->fader, nullptr);
        harness_.Execute(2);
        Drain();
    }

    void TearDown() override
    {
        qivKestoExPlayer_DetachFader(player_);
        qivKestoExPlayer_Destroy(player_);
        harness_.StopPlatform();
        qivKestoKwb_Destroy(bank_);
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    void Drain()
    {
        std::vector<float> frames(48000 * 8);
        while (harness_.Device().Take(frames.data(), 48000) > 0) {
        }
    }

    QivKestoExPlaybackId StartWave(std::int32_t wave)
    {
        player_->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank_, wave, nullptr};
        return qivKestoExPlayer_Start(player_);
    }

    // One server period; the levels of its last rendered frame.
    FaderTestLevels Step()
    {
        harness_.Execute(1);
        const auto out = static_cast<std::size_t>(harness_.Device().GetChannels());
        std::vector<float> frames(48000 * out);
        FaderTestLevels last{0.0F, 0.0F};
        std::int32_t got = 0;
        while ((got = harness_.Device().Take(frames.data(), 48000)) > 0) {
            const std::size_t at = static_cast<std::size_t>(got - 1) * out;
            last = FaderTestLevels{frames[at], frames[at + 1]};
        }
        return last;
    }

    // Steps until the channel reaches `level` (within a small margin).
    bool StepUntil(bool left, float level, std::int32_t limit = 30)
    {
        for (std::int32_t i = 0; i < limit; ++i) {
            const FaderTestLevels l = Step();
            if (std::abs((left ? l.left : l.right) - level) < 0.002F)
                return true;
        }
        return false;
    }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kwb_;
    QivKestoKwbHn bank_ = nullptr;
    QivKestoExPlayerHn player_ = nullptr;
    std::vector<unsigned char> faderWork_;
};

TEST_F(QivKestoExFaderRenderTest, ASecondStartIsFullAtOnceWhileTheFirstFadesOutLinearlyThenStopsAfterTheEndDelay)
{
    const QivKestoExPlaybackId first = StartWave(1);
    ASSERT_NE(first, QIVKESTOEX_INVALID_PLAYBACK_ID);
    ASSERT_TRUE(StepUntil(true, kFaderTestFull));
    const QivKestoExPlaybackId second = StartWave(2);
    ASSERT_NE(second, QIVKESTOEX_INVALID_PLAYBACK_ID);

    // 60 periods of 16.7 ms: the fade-out, the end delay and some margin.
    std::vector<FaderTestLevels> levels;
    std::vector<std::int32_t> firstStatus;
    for (int i = 0; i < 70; ++i) {
        levels.push_back(Step());
        firstStatus.push_back(qivKestoExPlayback_GetStatus(first));
    }
    // The new playback sounds at full level as soon as its voice starts.
    std::size_t rise = 0;
    while (rise < levels.size() && levels[rise].right < kFaderTestFull - 0.002F)
        ++rise;
    ASSERT_LT(rise, 4u);
    for (std::size_t i = rise; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i].right, kFaderTestFull, 0.002F) << "period " << i;
    // The old one falls by 1/30 of its level per period once the fade has
    // begun, and is silent after 500 ms.
    std::size_t fall = 0;
    while (fall < levels.size() && levels[fall].left > kFaderTestFull - 0.002F)
        ++fall;
    ASSERT_LT(fall, 4u);
    for (std::size_t i = fall + 1; i < fall + 28; ++i)
        EXPECT_NEAR(levels[i - 1].left - levels[i].left, kFaderTestFull / 30.0F, 0.004F) << "period " << i;
    for (std::size_t i = fall + 31; i < levels.size(); ++i)
        EXPECT_EQ(levels[i].left, 0.0F) << "period " << i;
    // It stays alive through the 500 ms end delay, then it is stopped.
    EXPECT_NE(firstStatus[fall + 55], QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
    EXPECT_EQ(firstStatus[fall + 64], QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
    EXPECT_NE(qivKestoExPlayback_GetStatus(second), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
}

TEST_F(QivKestoExFaderRenderTest, AThirdStartDuringAFadeInStopsTheFirstAndFadesTheSecondOutFromWhereItWas)
{
    qivKestoExPlayer_SetFadeInTime(player_, 500);
    const QivKestoExPlaybackId first = StartWave(1);
    ASSERT_NE(first, QIVKESTOEX_INVALID_PLAYBACK_ID);
    ASSERT_TRUE(StepUntil(true, kFaderTestFull, 60));
    const QivKestoExPlaybackId second = StartWave(2);
    FaderTestLevels before{};
    for (int i = 0; i < 15; ++i)
        before = Step();
    // Half-way through its fade-in.
    ASSERT_GT(before.right, 0.15F);
    ASSERT_LT(before.right, 0.4F);
    ASSERT_GT(before.left, 0.0F);
    const QivKestoExPlaybackId third = StartWave(1);
    ASSERT_NE(third, QIVKESTOEX_INVALID_PLAYBACK_ID);
    const FaderTestLevels after = Step();
    EXPECT_EQ(qivKestoExPlayback_GetStatus(first), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
    // The second fades out from the level it had reached, not from full.
    EXPECT_LE(after.right, before.right + 0.002F);
    EXPECT_GT(after.right, before.right - 0.04F);
    FaderTestLevels later{};
    for (int i = 0; i < 10; ++i)
        later = Step();
    EXPECT_LT(later.right, after.right);
    EXPECT_NE(qivKestoExPlayback_GetStatus(second), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
}

TEST_F(QivKestoExFaderRenderTest, AStopFadesOutAndASecondStopChangesNothing)
{
    const QivKestoExPlaybackId first = StartWave(1);
    ASSERT_TRUE(StepUntil(true, kFaderTestFull));
    qivKestoExPlayer_Stop(player_);
    std::vector<float> once;
    for (int i = 0; i < 12; ++i)
        once.push_back(Step().left);
    EXPECT_GT(once.front(), 0.35F);
    EXPECT_LT(once.back(), once.front());
    qivKestoExPlayer_Stop(player_);
    const float next = Step().left;
    // The fade goes on from where it was instead of starting again or cutting.
    EXPECT_NEAR(once.back() - next, kFaderTestFull / 30.0F, 0.004F);
    for (int i = 0; i < 70; ++i)
        Step();
    EXPECT_EQ(qivKestoExPlayback_GetStatus(first), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
}

class QivKestoExFaderApiTest : public ::testing::Test {
protected:
    void StartWithFaders(std::int32_t maxFaders)
    {
        QivKestoExConfig config = OfflineHarness::Config();
        config.max_faders = maxFaders;
        ASSERT_TRUE(harness_.StartLibrary(config));
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player_, nullptr);
        harness_.ClearErrors();
    }
    void TearDown() override
    {
        if (player_ != nullptr)
            qivKestoExPlayer_Destroy(player_);
        harness_.StopLibrary();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }
    bool Reported(const char* id) const
    {
        const auto ids = harness_.ErrorIds();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    OfflineHarness harness_;
    QivKestoExPlayerHn player_ = nullptr;
};

TEST_F(QivKestoExFaderApiTest, AttachAndDetachReportWhatIsWrong)
{
    StartWithFaders(2);
    struct Case {
        const char* expected;
        void (*call)(QivKestoExPlayerHn player);
    };
    const Case cases[] = {
        {"E2010092801", [](QivKestoExPlayerHn) { qivKestoExPlayer_AttachFader(nullptr, nullptr, nullptr, 0); }},
        {"E2010092802", [](QivKestoExPlayerHn) { qivKestoExPlayer_DetachFader(nullptr); }},
        {"E2010092808", [](QivKestoExPlayerHn p) { qivKestoExPlayer_DetachFader(p); }},
        {"E2010092804", [](QivKestoExPlayerHn) { qivKestoExPlayer_SetFadeInTime(nullptr, 10); }},
        {"E2010092805", [](QivKestoExPlayerHn p) { qivKestoExPlayer_SetFadeOutTime(p, 10); }},
    };
    for (const Case& c : cases) {
        harness_.ClearErrors();
        c.call(player_);
        EXPECT_TRUE(Reported(c.expected)) << c.expected;
    }

    // One byte short of a record: refused, nothing attached.
    std::vector<std::uint64_t> work(64);
    harness_.ClearErrors();
    qivKestoExPlayer_AttachFader(player_, nullptr, work.data(), qivKestoExFader_CalculateWorkSize() - 1);
    EXPECT_TRUE(Reported("E2010092703"));
    EXPECT_TRUE(Reported("E2010092704"));
    EXPECT_EQ(player_->fader, nullptr);

    // The library's own memory, then replaced by a caller's work area.
    qivKestoExPlayer_AttachFader(player_, nullptr, nullptr, 0);
    ASSERT_NE(player_->fader, nullptr);
    qivKestoExPlayer_AttachFader(player_, nullptr, work.data(), qivKestoExFader_CalculateWorkSize());
    EXPECT_EQ(player_->fader, static_cast<void*>(work.data()));
    qivKestoExPlayer_DetachFader(player_);
    EXPECT_EQ(player_->fader, nullptr);
    EXPECT_EQ(player_->faderStart, nullptr);
}

TEST_F(QivKestoExFaderApiTest, AnAttachedFaderIsInTheStateDumpWithItsAttachTime)
{
    StartWithFaders(0);
    harness_.Execute(2);
    qivKestoExPlayer_AttachFader(player_, nullptr, nullptr, 0);
    ASSERT_NE(player_->fader, nullptr);
    const std::uint64_t attached = harness_.NowUs();
    harness_.Execute(3);
    // Attach call, its configuration and the handle, as they happened.
    constexpr std::int32_t kAttach = 35, kConfig = 111, kHandle = 113;
    std::vector<LogCapture::Record> dumped;
    {
        LogCapture log(1U << 0, true);
        for (const LogCapture::Record& r : log.TakeRecords())
            if (r.apiId == kAttach || r.apiId == kConfig || r.apiId == kHandle)
                dumped.push_back(r);
    }
    const std::int32_t order[] = {kAttach, kConfig, kHandle};
    ASSERT_EQ(dumped.size(), std::size(order));
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        EXPECT_EQ(dumped[i].apiId, order[i]);
        EXPECT_EQ(dumped[i].timeStamp, attached);
    }
}

TEST_F(QivKestoExFaderApiTest, AFaderTakenByDataCannotBeReplacedOrDetachedAndGoesBackOnReset)
{
    StartWithFaders(1);
    EXPECT_EQ(qivKestoExFader_GetNumFaders(), 1);
    QivKestoExFaderHn pooled = qivKestoExFader_AllocateFromPool();
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->fadeOutTime, 500);
    EXPECT_EQ(pooled->fadeOutEndDelay, 500);
    qivKestoExFader_Bind(pooled, player_);
    EXPECT_EQ(qivKestoExFader_GetNumFreeFaders(), 0);

    // An empty pool warns and gives nothing.
    EXPECT_EQ(qivKestoExFader_AllocateFromPool(), nullptr);
    EXPECT_TRUE(Reported("W2013121605"));

    std::vector<std::uint64_t> work(64);
    harness_.ClearErrors();
    qivKestoExPlayer_AttachFader(player_, nullptr, work.data(), qivKestoExFader_CalculateWorkSize());
    EXPECT_TRUE(Reported("E2014051204"));
    EXPECT_EQ(player_->fader, pooled);
    qivKestoExPlayer_DetachFader(player_);
    EXPECT_TRUE(Reported("E2014051205"));
    EXPECT_EQ(player_->fader, pooled);

    qivKestoExPlayer_StopImmediately(player_, 1);
    EXPECT_EQ(player_->fader, nullptr);
    EXPECT_EQ(qivKestoExFader_GetNumFreeFaders(), 1);
}

TEST_F(QivKestoExFaderApiTest, WithoutPoolFadersEveryDataRequestWarns)
{
    StartWithFaders(0);
    for (int i = 0; i < 2; ++i) {
        harness_.ClearErrors();
        EXPECT_EQ(qivKestoExFader_AllocateFromPool(), nullptr);
        EXPECT_TRUE(Reported("W2013121605"));
    }
}

QivKestoKwbHn g_faderTestBank = nullptr;

// Stands in for the cue engine: a cue whose data asks for a player fader
// and plays wave 1.
bool FaderTestCueWithFader(QivKestoExPlayerHn, QivKestoExPlaybackInfo* playback)
{
    std::int32_t codec = 0;
    while (codec < 25 && qivKestoExPlayer_CodecToFormatBit(codec) != qivKestoExPlayer_FormatToBit(kFaderTestFormatWave))
        ++codec;
    playback->fader_use = 2;
    // As a cue start does, the sound goes to the default bus.
    qivKestoSoundParameter_SetBusSendLevel(playback->parameters, qivKestoExKcf_GetDefaultBusIndex(), 1.0F,
                                           KESTO_BUS_BY_KEY);
    QivKestoExSoundRequest request{};
    request.memory_bank = g_faderTestBank;
    request.memory_wave_id = 1;
    request.codec = codec;
    request.channels = 2;
    request.sampling_rate = 48000;
    request.group = 0xFFFF;
    return qivKestoExPlayer_HandleSoundRequest(0, &request, playback) >= 0 &&
           qivKestoExPlayer_HandleSoundRequest(4, &request, playback) >= 0;
}

TEST_F(QivKestoExFaderRenderTest, ACueThatAsksForAFaderTakesOneFromThePoolUntilThePlayerIsDone)
{
    qivKestoExPlayer_DetachFader(player_);
    g_faderTestBank = bank_;
    // The cue engine's own starter comes back at the end.
    const QivKestoExCueStartFunc engineStarter = qivKestoExPlayer_GetCueStarter();
    qivKestoExPlayer_SetCueStarter(FaderTestCueWithFader);
    const std::int32_t pool = qivKestoExFader_GetNumFaders();
    ASSERT_GT(pool, 0);
    player_->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_CUE_ID, nullptr, 0, nullptr};
    const QivKestoExPlaybackId first = qivKestoExPlayer_Start(player_);
    ASSERT_NE(first, QIVKESTOEX_INVALID_PLAYBACK_ID);
    auto* pooled = static_cast<QivKestoExFaderHn>(player_->fader);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->origin, QIVKESTOEX_FADER_ORIGIN_POOL);
    EXPECT_EQ(qivKestoExFader_GetNumFreeFaders(), pool - 1);

    // The application can neither replace nor detach it.
    harness_.ClearErrors();
    qivKestoExPlayer_AttachFader(player_, nullptr, faderWork_.data(), static_cast<std::int32_t>(faderWork_.size()));
    qivKestoExPlayer_DetachFader(player_);
    const auto ids = harness_.ErrorIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "E2014051204"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "E2014051205"), ids.end());
    EXPECT_EQ(player_->fader, pooled);

    // The next start cross-fades with it; once nothing plays it goes back.
    ASSERT_TRUE(StepUntil(true, kFaderTestFull));
    ASSERT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(player_->fader, pooled);
    EXPECT_EQ(pooled->previous, first);
    qivKestoExPlayer_Stop(player_);
    for (int i = 0; i < 90 && player_->fader != nullptr; ++i)
        Step();
    EXPECT_EQ(player_->fader, nullptr);
    EXPECT_EQ(qivKestoExFader_GetNumFreeFaders(), pool);
    qivKestoExPlayer_SetCueStarter(engineStarter);
}

}  // namespace
