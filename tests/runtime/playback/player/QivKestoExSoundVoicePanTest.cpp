#include <gtest/gtest.h>

#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <bit>
#include <cmath>
#include <vector>

// Rendered positions: a mono wave on the stereo rack, panned by angle or by
// a 3D source and listener.

namespace {

constexpr std::int32_t kPanTestFormatWave = 5;
constexpr std::int32_t kPanTestFrames = 9600;
constexpr std::int32_t kPublicPanTypeId = 5;

class QivKestoExSoundVoicePanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        input_ = Ramp(1, kPanTestFrames, 5);
        kwb_ = MakeKwb({4}, {MakeWav16(1, 48000, input_)});
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.max_virtual_voices = 4;
        harness_.StartPlatform(&config);
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 2;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        bank_ = qivKestoKwb_CreateOnMemory(kwb_.data(), static_cast<std::int64_t>(kwb_.size()), nullptr, 0);
        ASSERT_NE(bank_, nullptr);
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player_, nullptr);
        player_->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank_, 4, nullptr};
        qivKestoExPlayer_SetFormat(player_, kPanTestFormatWave);
        qivKestoExPlayer_SetNumChannels(player_, 1);
        qivKestoExPlayer_SetSamplingRate(player_, 48000);
    }

    void TearDown() override
    {
        qivKestoExPlayer_Destroy(player_);
        if (source_ != nullptr)
            qivKestoEx3dSource_Destroy(source_);
        if (listener_ != nullptr)
            qivKestoEx3dListener_Destroy(listener_);
        harness_.StopPlatform();
        qivKestoKwb_Destroy(bank_);
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    // A listener at the origin facing +z with up +y, and a source at `at`
    // with the given attenuation distances, both held by the player.
    static QivKestoEx3dSourceHn MakeSource(QivKestoExVector at, float minDistance, float maxDistance)
    {
        QivKestoEx3dSourceHn source = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
        if (source == nullptr)
            return nullptr;
        qivKestoEx3dSource_SetPosition(source, &at);
        source->pendingOverrides.values[QIVKESTOEX_3D_OVERRIDE_MIN_DISTANCE] = std::bit_cast<std::uint32_t>(minDistance);
        source->pendingOverrides.values[QIVKESTOEX_3D_OVERRIDE_MAX_DISTANCE] = std::bit_cast<std::uint32_t>(maxDistance);
        source->dirty = 1;
        qivKestoEx3dSource_Update(source);
        return source;
    }

    void Position(QivKestoExVector at, float minDistance, float maxDistance)
    {
        listener_ = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
        source_ = MakeSource(at, minDistance, maxDistance);
        ASSERT_NE(listener_, nullptr);
        ASSERT_NE(source_, nullptr);
        qivKestoEx3dListener_Update(listener_);
        qivKestoExPlayer_Set3dListenerHn(player_, listener_);
        qivKestoExPlayer_Set3dSourceHn(player_, source_);
        // Pan type 1: by 3D position, given as the float it is set with.
        qivKestoExPlayer_SetParameterFloat32(player_, kPublicPanTypeId, 1.0F);
    }

    // The two output channels from the voice's first audible frame on.
    std::vector<std::vector<float>> Render()
    {
        harness_.Execute(2);
        const auto out = static_cast<std::size_t>(harness_.Device().GetChannels());
        EXPECT_GE(out, 2u);
        std::vector<float> frames(48000 * out);
        while (harness_.Device().Take(frames.data(), 48000) > 0) {
        }
        EXPECT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
        std::vector<float> rendered;
        for (int step = 0; step < 40; ++step) {
            harness_.Execute(1);
            const std::int32_t got = harness_.Device().Take(frames.data(), 48000);
            rendered.insert(rendered.end(), frames.begin(), frames.begin() + got * static_cast<std::ptrdiff_t>(out));
        }
        std::size_t first = 0;
        while (first < rendered.size() && rendered[first] == 0.0F)
            ++first;
        first -= first % out;
        std::vector<std::vector<float>> channels(2);
        for (std::size_t f = first; f + out <= rendered.size() && channels[0].size() < kPanTestFrames; f += out)
            for (std::size_t c = 0; c < 2; ++c)
                channels[c].push_back(rendered[f + c]);
        return channels;
    }

    // Every rendered sample is the input times the channel's gain.
    void ExpectGains(const std::vector<std::vector<float>>& channels, float left, float right, float tolerance)
    {
        ASSERT_EQ(channels[0].size(), static_cast<std::size_t>(kPanTestFrames));
        const float gains[2] = {left, right};
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t f = 0; f < channels[c].size(); ++f)
                ASSERT_NEAR(channels[c][f], static_cast<float>(input_[0][f]) / 32768.0F * gains[c], tolerance)
                    << "channel " << c << " frame " << f;
    }

    // The channel's level relative to the input, at the input's peak.
    float MeasuredGain(const std::vector<std::vector<float>>& channels, std::size_t channel)
    {
        std::size_t at = 0;
        for (std::size_t f = 0; f < input_[0].size(); ++f)
            if (std::abs(input_[0][f]) > std::abs(input_[0][at]))
                at = f;
        if (channels[channel].size() <= at || input_[0][at] == 0)
            return 0.0F;
        return channels[channel][at] / (static_cast<float>(input_[0][at]) / 32768.0F);
    }

    // The low-level player of the one voice that plays.
    static QivKestoPlayerHn PlayingVoice()
    {
        for (QivKestoVoicePoolHn pool = qivKestoVoicePool_First(); pool != nullptr; pool = qivKestoVoicePool_Next(pool))
            for (std::int32_t i = 0; i < qivKestoVoicePool_GetNumVoices(pool); ++i)
                if (QivKestoPlayerHn low = qivKestoVoicePool_GetVoice(pool, i)->player;
                    qivKestoPlayer_GetStatus(low) == QIVKESTO_PLAYER_STATUS_PLAYING)
                    return low;
        return nullptr;
    }

    // Makes the player's source a list of the given entries (no call of the
    // library builds one).
    void MakeList(std::vector<QivKestoEx3dSourceHn> entries)
    {
        entries_ = std::move(entries);
        QivKestoEx3dSourceHn list = source_;
        list->isList = 1;
        QivKestoEx3dSourceHn previous = list;
        for (QivKestoEx3dSourceHn entry : entries_) {
            ASSERT_NE(entry, nullptr);
            entry->owningList = list;
            entry->listPrevious = previous;
            previous->listNext = entry;
            previous = entry;
        }
        previous->listNext = list;
        list->listPrevious = previous;
    }

    void DropList()
    {
        qivKestoExPlayer_Set3dSourceHn(player_, nullptr);
        for (QivKestoEx3dSourceHn entry : entries_) {
            entry->owningList = nullptr;
            entry->listNext = entry->listPrevious = entry;
            qivKestoEx3dSource_Destroy(entry);
        }
        entries_.clear();
        source_->listNext = source_->listPrevious = source_;
        source_->isList = 0;
    }

    OfflineHarness harness_;
    std::vector<QivKestoEx3dSourceHn> entries_;
    std::vector<std::vector<std::int16_t>> input_;
    std::vector<std::uint8_t> kwb_;
    QivKestoKwbHn bank_ = nullptr;
    QivKestoExPlayerHn player_ = nullptr;
    QivKestoEx3dListenerHn listener_ = nullptr;
    QivKestoEx3dSourceHn source_ = nullptr;
};

TEST_F(QivKestoExSoundVoicePanTest, WithoutPanSettingsAMonoWaveStaysOnTheFirstChannel)
{
    ExpectGains(Render(), 1.0F, 0.0F, 0.0F);
}

TEST_F(QivKestoExSoundVoicePanTest, AMonoWaveAtPanAngleZeroPlaysAtConstantPowerOnBothChannels)
{
    qivKestoExPlayer_SetPan3dAngle(player_, 0.0F);
    qivKestoExPlayer_SetVolume(player_, 0.5F);
    ExpectGains(Render(), 0.70710677F * 0.5F, 0.70710677F * 0.5F, 1e-6F);
}

TEST_F(QivKestoExSoundVoicePanTest, PerSpeakerSendLevelsAndOffsetsSetTheSpeakersOfTheChannel)
{
    // Speaker 0 at 0.5 and speaker 1 at 0.25 + 0.125.
    qivKestoExPlayerParameter_SetFloat32(player_->parameter, 166, 0.5F);
    qivKestoExPlayerParameter_SetFloat32(player_->parameter, 167, 0.25F);
    qivKestoExPlayerParameter_SetFloat32(player_->parameter, 175, 0.125F);
    ExpectGains(Render(), 0.5F, 0.375F, 1e-6F);
}

TEST_F(QivKestoExSoundVoicePanTest, ASourceToTheListenersRightPlaysOnlyOnTheRightChannel)
{
    // Beyond the interior distance (the minimum distance) all of it is
    // directional.
    Position({15.0F, 0.0F, 0.0F}, 10.0F, 20.0F);
    const auto channels = Render();
    const float gain = MeasuredGain(channels, 1);
    EXPECT_GT(gain, 0.01F);
    ExpectGains(channels, 0.0F, gain, 1e-6F);
}

TEST_F(QivKestoExSoundVoicePanTest, ASourceAheadBetweenItsAttenuationDistancesSplitsTheCurveGainOverBothFronts)
{
    Position({0.0F, 0.0F, 15.0F}, 10.0F, 20.0F);
    const auto channels = Render();
    const float gain = MeasuredGain(channels, 0) / 0.70710677F;
    EXPECT_NEAR(gain, 0.066F, 0.002F);
    ExpectGains(channels, gain * 0.70710677F, gain * 0.70710677F, 1e-5F);
}

TEST_F(QivKestoExSoundVoicePanTest, ASourceBeyondItsMaximumDistanceIsSilent)
{
    Position({0.0F, 0.0F, 25.0F}, 10.0F, 20.0F);
    // Not one frame is audible.
    EXPECT_TRUE(Render()[0].empty());
}

TEST_F(QivKestoExSoundVoicePanTest, AVoiceGetsItsSendsBackAfterTheBusLayoutChanged)
{
    harness_.Execute(2);
    ASSERT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(4);
    qivKesto_EnterServerLock();
    const QivKestoVoice* voice = nullptr;
    for (QivKestoVoicePoolHn pool = qivKestoVoicePool_First(); pool != nullptr && voice == nullptr;
         pool = qivKestoVoicePool_Next(pool))
        for (std::int32_t i = 0; i < qivKestoVoicePool_GetNumVoices(pool) && voice == nullptr; ++i) {
            QivKestoPlayerHn low = qivKestoVoicePool_GetVoice(pool, i)->player;
            if (qivKestoPlayer_GetStatus(low) == QIVKESTO_PLAYER_STATUS_PLAYING)
                voice = qivKestoPlayer_GetVoice(low);
        }
    qivKesto_LeaveServerLock();
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(voice->ops->getSendCount, nullptr);
    const std::int32_t routes = voice->ops->getSendCount(voice->handle);
    EXPECT_GT(routes, 0);
    // What a new bus layout does to the routes of every voice.
    voice->ops->clearSends(voice->handle);
    EXPECT_EQ(voice->ops->getSendCount(voice->handle), 0);
    qivKestoEx_EnterLock();
    qivKestoSoundVoice_ReapplySends();
    qivKestoEx_LeaveLock();
    EXPECT_EQ(voice->ops->getSendCount(voice->handle), routes);
}

TEST_F(QivKestoExSoundVoicePanTest, EveryEntryOfASourceListAddsItsPosition)
{
    Position({0.0F, 0.0F, 15.0F}, 10.0F, 20.0F);
    MakeList({MakeSource({0.0F, 0.0F, 15.0F}, 10.0F, 20.0F), MakeSource({0.0F, 0.0F, 15.0F}, 10.0F, 20.0F),
              MakeSource({0.0F, 0.0F, 25.0F}, 10.0F, 20.0F)});
    const auto channels = Render();
    ASSERT_EQ(channels[0].size(), static_cast<std::size_t>(kPanTestFrames));
    // Two entries at 15 (about 0.066 each), one beyond the maximum.
    const float gain = MeasuredGain(channels, 0) / 0.70710677F;
    EXPECT_NEAR(gain, 2.0F * 0.066F, 0.004F);
    ExpectGains(channels, gain * 0.70710677F, gain * 0.70710677F, 1e-5F);
    DropList();
}

TEST_F(QivKestoExSoundVoicePanTest, ASourceListWhoseEntriesAreAllSilentSilencesTheVoiceVolume)
{
    Position({0.0F, 0.0F, 15.0F}, 10.0F, 20.0F);
    MakeList({MakeSource({0.0F, 0.0F, 25.0F}, 10.0F, 20.0F), MakeSource({0.0F, 0.0F, 30.0F}, 10.0F, 20.0F)});
    harness_.Execute(2);
    ASSERT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(4);
    QivKestoPlayerHn low = PlayingVoice();
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(qivKestoPlayer_GetVolume(low), 0.0F) << "several positions, all silent";
    DropList();
}

TEST_F(QivKestoExSoundVoicePanTest, APositionedVoiceLogsItsFinalParameterCalculationWithTheSourcePosition)
{
    struct Found {
        std::uint64_t soundVoice = 0;
        std::uint32_t playback = 0;
        float position[3] = {};
        std::uint64_t unique = 0;
    };
    std::vector<Found> found;
    {
        LogCapture log(1U << 9); // category 10
        Position({15.0F, 0.0F, 0.0F}, 10.0F, 20.0F);
        Render();
        const std::vector<std::uint8_t> bytes = QivTest::DrainMonitorSendBuffer();
        for (std::size_t at = 0; at + 32 <= bytes.size();) {
            const std::size_t size = QivTest::ReadBigEndian(&bytes[at], 4);
            if (size < 32 || at + size > bytes.size())
                break;
            const std::uint8_t* p = &bytes[at];
            if (QivTest::ReadBigEndian(p + 16, 2) == QIVKESTO_LOG_CODE_BASE + 182) {
                EXPECT_EQ(QivTest::ReadBigEndian(p + 4, 2), QIVKESTO_PACKET_LOG_RECORD);
                EXPECT_EQ(p[7], 10);
                // Sound-voice id, playback id, position, unique id, then the log id.
                EXPECT_EQ(QivTest::ReadBigEndian(p + 32, 2), 459U);
                EXPECT_EQ(QivTest::ReadBigEndian(p + 42, 2), 51U);
                EXPECT_EQ(QivTest::ReadBigEndian(p + 48, 2), 164U);
                EXPECT_EQ(QivTest::ReadBigEndian(p + 62, 2), 456U);
                Found f;
                f.soundVoice = QivTest::ReadBigEndian(p + 34, 8);
                f.playback = static_cast<std::uint32_t>(QivTest::ReadBigEndian(p + 44, 4));
                for (int i = 0; i < 3; ++i)
                    f.position[i] = std::bit_cast<float>(static_cast<std::uint32_t>(QivTest::ReadBigEndian(p + 50 + 4 * i, 4)));
                f.unique = QivTest::ReadBigEndian(p + 64, 8);
                found.push_back(f);
            }
            at += size;
        }
    }
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found[0].soundVoice, 0U);
    EXPECT_NE(found[0].playback, 0xFFFFFFFFU);
    EXPECT_EQ(found[0].position[0], 15.0F);
    EXPECT_EQ(found[0].position[1], 0.0F);
    EXPECT_EQ(found[0].position[2], 0.0F);
    EXPECT_NE(found[0].unique, 0U);
}

TEST_F(QivKestoExSoundVoicePanTest, APositionedVoiceResetsALeftOverRatioBeforeItsPassAndPushesItsOwnAgain)
{
    Position({15.0F, 0.0F, 0.0F}, 10.0F, 20.0F);
    qivKestoExPlayer_SetPitch(player_, 1200.0F);
    harness_.Execute(2);
    ASSERT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(4);
    QivKestoPlayerHn low = PlayingVoice();
    ASSERT_NE(low, nullptr);
    EXPECT_NEAR(qivKestoPlayer_GetFrequencyRatio(low), 2.0F, 1e-5F);
    // A left-over ratio is reset by the next calculation, which then pushes
    // the sound's own one again.
    qivKestoPlayer_SetFrequencyRatio(low, 1.5F);
    qivKestoExPlayer_SetVolume(player_, 0.5F);
    qivKestoExPlayer_UpdateAll(player_);
    harness_.Execute(1);
    EXPECT_NEAR(qivKestoPlayer_GetFrequencyRatio(low), 2.0F, 1e-5F);
}

}  // namespace
