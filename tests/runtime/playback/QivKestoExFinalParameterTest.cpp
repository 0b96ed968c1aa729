#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExPan.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/playback/PcmCueSheet.h"

// A sound voice keeps its final parameters while nothing in its chain
// changes; a change made after many unchanged steps must still reach the
// voice in the next step, and the value must then hold. The player is in
// the configuration's "SE" category.
namespace {

class QivKestoExFinalParameterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes_ = QivTest::PcmCueSheet(1, 48000, Ramp(1, 48000 * 4, 5));
        kcf_ = QivTest::ReadSampleKcf();
        ASSERT_FALSE(kcf_.empty());
        location_ = QivTest::KcfInMemory(kcf_);
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.kcf_info = &location_;
        harness_.StartPlatform(&config);
        ASSERT_NE(qivKestoEx_IsInitialized(), 0);
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 1;
        pool.player_config.max_channels = 1;
        pool.player_config.max_sampling_rate = 48000;
        pool_ = qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0);
        ASSERT_NE(pool_, nullptr);
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.resize(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size)));
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
        ASSERT_NE(kcb_, nullptr);
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player_, nullptr);
        qivKestoExPlayer_SetCueId(player_, kcb_, 1);
        const std::uint16_t se = qivKestoExKcf_FindCategoryByName("SE");
        ASSERT_NE(se, 0xFFFF);
        ASSERT_EQ(qivKestoExPlayerParameter_AddCategory(qivKestoExPlayer_GetParameter(player_), se), 1);
        ASSERT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
        Steps(20);
        ASSERT_EQ(qivKestoPlayer_GetStatus(Voice()), QIVKESTO_PLAYER_STATUS_PLAYING);
    }

    void TearDown() override
    {
        if (player_ != nullptr)
            qivKestoExPlayer_Destroy(player_);
        if (kcb_ != nullptr)
            qivKestoExKcb_Release(kcb_);
        harness_.StopPlatform();
    }

    // A volume change reaches the voice in the next step and then holds.
    void ExpectVolumeAfterChange(float volume)
    {
        Steps(1);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), volume);
        Steps(10);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), volume);
    }

    void Steps(int count)
    {
        for (int s = 0; s < count; ++s) {
            harness_.Execute(1);
            harness_.Device().Take(taken_.data(), 48000);
        }
    }

    QivKestoPlayerHn Voice() { return qivKestoVoicePool_GetVoice(pool_, 0)->player; }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    std::vector<float> taken_ = std::vector<float>(48000 * 2);
    QivKestoExVoicePoolHn pool_ = nullptr;
    QivKestoExKcbHn kcb_ = nullptr;
    QivKestoExPlayerHn player_ = nullptr;
};

TEST_F(QivKestoExFinalParameterTest, ChangesAfterSteadyStepsReachThePlayingVoice)
{
    EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), 1.0F);
    EXPECT_FLOAT_EQ(qivKestoPlayer_GetFrequencyRatio(Voice()), 1.0F);
    struct Case {
        float volume;
        float cents;
    };
    // Each change follows steps in which nothing changed; the last returns
    // to the first values, which the voice had computed long before.
    for (const Case c : {Case{0.5F, 0.0F}, Case{0.5F, -600.0F}, Case{0.25F, -1200.0F}, Case{1.0F, 0.0F}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", pitch " << c.cents);
        qivKestoExPlayer_SetVolume(player_, c.volume);
        qivKestoExPlayer_SetPitch(player_, c.cents);
        qivKestoExPlayer_UpdateAll(player_);
        Steps(1);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), c.volume);
        EXPECT_NEAR(qivKestoPlayer_GetFrequencyRatio(Voice()), std::exp2(c.cents / 1200.0F), 1e-5F);
        Steps(10);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(Voice()), c.volume);
        EXPECT_NEAR(qivKestoPlayer_GetFrequencyRatio(Voice()), std::exp2(c.cents / 1200.0F), 1e-5F);
    }
}

TEST_F(QivKestoExFinalParameterTest, CategoryVolumeChangesAfterSteadyStepsReachThePlayingVoice)
{
    for (const float volume : {0.5F, 0.125F, 1.0F}) {
        SCOPED_TRACE(testing::Message() << "category volume " << volume);
        qivKestoExCategorySetVolumeByName("SE", volume);
        ExpectVolumeAfterChange(volume);
    }
}

TEST_F(QivKestoExFinalParameterTest, AVolumeTransitionInProgressMovesThePlayingVoiceEveryStep)
{
    KestoSoundParameter* category = qivKestoExCategory_GetParameterSet(qivKestoExKcf_FindCategoryByName("SE"));
    ASSERT_NE(category, nullptr);
    qivKestoSoundParameter_StartTransition(category, 0, 0.0F, 1000, 0, 1.0F);
    float before = qivKestoPlayer_GetVolume(Voice());
    for (int step = 0; step < 10; ++step) {
        Steps(1);
        float expected = -1.0F;
        qivKestoSoundParameter_GetVolume(category, &expected, 1);
        const float now = qivKestoPlayer_GetVolume(Voice());
        EXPECT_FLOAT_EQ(now, expected) << "step " << step;
        EXPECT_LT(now, before) << "step " << step;
        before = now;
    }
}

} // namespace
