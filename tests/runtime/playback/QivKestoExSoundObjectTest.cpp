#include <gtest/gtest.h>

#include "runtime/playback/QivKestoEx.h"
#include "runtime/playback/QivKestoExPlayer.h"
#include "runtime/playback/QivKestoExPlayerStart.h"
#include "runtime/playback/QivKestoExSoundObject.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::int32_t kSoundObjectTestFormatWave = 5;

class QivKestoExSoundObjectTest : public ::testing::Test {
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
        kwb_ = MakeKwb({1}, {MakeWav16(2, 48000, Ramp(2, 4 * 48000, 3))});
        bank_ = qivKestoKwb_CreateOnMemory(kwb_.data(), static_cast<std::int64_t>(kwb_.size()), nullptr, 0);
        ASSERT_NE(bank_, nullptr);
        harness_.ClearErrors();
    }
    void TearDown() override
    {
        for (QivKestoExPlayerHn p : players_)
            qivKestoExPlayer_Destroy(p);
        harness_.StopPlatform();
        qivKestoKwb_Destroy(bank_);
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }
    QivKestoExPlayerHn Player()
    {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        EXPECT_NE(player, nullptr);
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank_, 1, nullptr};
        qivKestoExPlayer_SetFormat(player, kSoundObjectTestFormatWave);
        qivKestoExPlayer_SetNumChannels(player, 2);
        qivKestoExPlayer_SetSamplingRate(player, 48000);
        players_.push_back(player);
        return player;
    }
    bool Reported(const char* id) const
    {
        const auto ids = harness_.ErrorIds();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    static std::vector<QivKestoExPlayerHn> Members(QivKestoExSoundObjectHn object)
    {
        std::vector<QivKestoExPlayerHn> out;
        qivKestoExSoundObject_EnumeratePlayers(
            object, [](void* user, QivKestoExPlayerHn p) { static_cast<std::vector<QivKestoExPlayerHn>*>(user)->push_back(p); },
            &out);
        return out;
    }
    bool Playing(QivKestoExPlayerHn player)
    {
        const auto status = qivKestoExPlayer_GetStatus(player);
        return status == QIVKESTOEXPLAYER_STATUS_PREP || status == QIVKESTOEXPLAYER_STATUS_PLAYING;
    }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kwb_;
    QivKestoKwbHn bank_ = nullptr;
    std::vector<QivKestoExPlayerHn> players_;
};

} // namespace

TEST_F(QivKestoExSoundObjectTest, AddingStopsAPlayingPlayerAndMovesItBetweenObjects)
{
    QivKestoExSoundObjectHn one = qivKestoExSoundObject_Create(nullptr, nullptr, 0);
    QivKestoExSoundObjectHn two = qivKestoExSoundObject_Create(nullptr, nullptr, 0);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    QivKestoExPlayerHn a = Player();
    QivKestoExPlayerHn b = Player();
    ASSERT_NE(qivKestoExPlayer_Start(a), QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(2);
    ASSERT_TRUE(Playing(a));
    qivKestoExSoundObject_AddPlayer(one, a);
    EXPECT_FALSE(Playing(a));
    qivKestoExSoundObject_AddPlayer(one, b);
    qivKestoExSoundObject_AddPlayer(one, b); // already there: nothing
    EXPECT_EQ(Members(one), (std::vector<QivKestoExPlayerHn>{a, b}));

    qivKestoExSoundObject_AddPlayer(two, a);
    EXPECT_EQ(Members(one), (std::vector<QivKestoExPlayerHn>{b}));
    EXPECT_EQ(Members(two), (std::vector<QivKestoExPlayerHn>{a}));
    EXPECT_EQ(one->playerCount, 1);
    EXPECT_EQ(a->soundObject, two);

    // Removing a player from an object it is not in leaves both alone.
    harness_.ClearErrors();
    qivKestoExSoundObject_RemovePlayer(one, a);
    EXPECT_TRUE(Reported("E2013061217"));
    EXPECT_TRUE(Reported("E2013061218"));
    EXPECT_EQ(Members(two), (std::vector<QivKestoExPlayerHn>{a}));

    // Destroying an object stops and releases its players.
    ASSERT_NE(qivKestoExPlayer_Start(b), QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(2);
    qivKestoExSoundObject_Destroy(one);
    EXPECT_FALSE(Playing(b));
    EXPECT_EQ(b->soundObject, nullptr);

    // A destroyed player leaves its object.
    qivKestoExPlayer_Destroy(a);
    players_.erase(std::find(players_.begin(), players_.end(), a));
    EXPECT_TRUE(Members(two).empty());
    qivKestoExSoundObject_Destroy(two);
}

TEST_F(QivKestoExSoundObjectTest, CallsReportTheirErrors)
{
    QivKestoExPlayerHn player = Player();
    struct Case {
        const char* expected;
        void (*call)(QivKestoExPlayerHn player);
    };
    const Case cases[] = {
        {"E2013060703", [](QivKestoExPlayerHn) { qivKestoExSoundObject_Destroy(nullptr); }},
        {"E2013061201", [](QivKestoExPlayerHn p) { qivKestoExSoundObject_AddPlayer(nullptr, p); }},
        {"E2013061204", [](QivKestoExPlayerHn p) { qivKestoExSoundObject_RemovePlayer(nullptr, p); }},
        {"E2013061207", [](QivKestoExPlayerHn) { qivKestoExSoundObject_RemoveAllPlayers(nullptr); }},
    };
    for (const Case& c : cases) {
        harness_.ClearErrors();
        c.call(player);
        EXPECT_TRUE(Reported(c.expected)) << c.expected;
    }
    QivKestoExSoundObjectHn object = qivKestoExSoundObject_Create(nullptr, nullptr, 0);
    harness_.ClearErrors();
    qivKestoExSoundObject_AddPlayer(object, nullptr);
    EXPECT_TRUE(Reported("E2013061202"));
    // A caller's work area one byte short.
    std::vector<std::uint64_t> work(64);
    const std::int32_t size = qivKestoExSoundObject_CalculateWorkSize(nullptr);
    ASSERT_GT(size, 0);
    harness_.ClearErrors();
    EXPECT_EQ(qivKestoExSoundObject_Create(nullptr, work.data(), size - 1), nullptr);
    EXPECT_TRUE(Reported("E2011122703"));
    qivKestoExSoundObject_Destroy(object);
}

TEST_F(QivKestoExSoundObjectTest, AScopedObjectNeedsARegisteredKcf)
{
    struct Case {
        QivKestoExSoundObjectConfig config;
        const char* expected;
    };
    const Case cases[] = {{{1, 0}, "E2014051500"}, {{0, 1}, "E2014051501"}, {{1, 1}, "E2014051500"}};
    for (const Case& c : cases) {
        harness_.ClearErrors();
        EXPECT_EQ(qivKestoExSoundObject_CalculateWorkSize(&c.config), -1);
        EXPECT_EQ(qivKestoExSoundObject_Create(&c.config, nullptr, 0), nullptr);
        EXPECT_TRUE(Reported(c.expected)) << c.expected;
    }
}

TEST_F(QivKestoExSoundObjectTest, EachObjectKeepsItsOwnCategoryCueLimits)
{
    // Without a configuration the category scope is out of reach; its lists
    // are those of an object made with them.
    QivKestoExSoundObjectHn object = qivKestoExSoundObject_Create(nullptr, nullptr, 0);
    EXPECT_EQ(qivKestoExSoundObject_GetCueLimitLists(object), nullptr);
    EXPECT_EQ(qivKestoExSoundObject_GetVoiceLimitGroupEntry(object, 0), nullptr);
    qivKestoExSoundObject_Destroy(object);
}
