#include <gtest/gtest.h>

#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/category/QivKestoExSoundObject.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/playback/player/QivKestoSound.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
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
            object,
            [](void* user, QivKestoExPlayerHn p) { static_cast<std::vector<QivKestoExPlayerHn>*>(user)->push_back(p); },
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

QivKestoKwbHn g_soundObjectTestBank = nullptr;

// Stands in for the cue engine: the cue is one waveform of voice-limit
// group 0.
bool SoundObjectTestCue(QivKestoExPlayerHn, QivKestoExPlaybackInfo* playback)
{
    std::int32_t codec = 0;
    while (codec < 25 &&
           qivKestoExPlayer_CodecToFormatBit(codec) != qivKestoExPlayer_FormatToBit(kSoundObjectTestFormatWave))
        ++codec;
    QivKestoExSoundRequest request{};
    request.streaming_type = 0;
    request.memory_bank = g_soundObjectTestBank;
    request.memory_wave_id = 1;
    request.codec = codec;
    request.channels = 2;
    request.sampling_rate = 48000;
    request.group = 0;
    return qivKestoExPlayer_HandleSoundRequest(0, &request, playback) >= 0 &&
           qivKestoExPlayer_HandleSoundRequest(4, &request, playback) >= 0;
}

TEST(QivKestoExSoundObjectScopeTest, WithTheVoiceLimitScopeEachObjectFillsTheGroupOnItsOwn)
{
    std::vector<std::uint8_t> kcf = QivTest::ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    const auto kwb = MakeKwb({1}, {MakeWav16(2, 48000, Ramp(2, 4 * 48000, 3))});
    OfflineHarness harness;
    QivKestoExKcfLocation location{};
    location.type = QIVKESTOEX_KCF_LOCATION_MEMORY;
    location.data = kcf.data();
    location.size = static_cast<std::int64_t>(kcf.size());
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.max_virtual_voices = 16;
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    ASSERT_EQ(qivKestoExKcf_IsRegistered(0), 1);
    std::int32_t groups = 0;
    const std::uint32_t* limits = qivKestoExKcf_GetVoiceLimitGroupTable(&groups);
    ASSERT_GE(groups, 1);
    const auto limit = static_cast<std::int32_t>(limits[0]);
    ASSERT_GE(limit, 1);
    ASSERT_TRUE(qivKestoSoundVoice_SetGroupLimits(1, &limit));
    QivKestoExWaveVoicePoolConfig pool;
    pool.num_voices = 4 * limit;
    ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
    g_soundObjectTestBank = qivKestoKwb_CreateOnMemory(kwb.data(), static_cast<std::int64_t>(kwb.size()), nullptr, 0);
    ASSERT_NE(g_soundObjectTestBank, nullptr);
    // The cue engine's own starter comes back at the end.
    const QivKestoExCueStartFunc engineStarter = qivKestoExPlayer_GetCueStarter();
    qivKestoExPlayer_SetCueStarter(SoundObjectTestCue);

    const QivKestoExSoundObjectConfig scoped{1, 0};
    QivKestoExSoundObjectHn objects[2] = {qivKestoExSoundObject_Create(&scoped, nullptr, 0),
                                          qivKestoExSoundObject_Create(&scoped, nullptr, 0)};
    ASSERT_NE(objects[0], nullptr);
    ASSERT_NE(objects[1], nullptr);
    ASSERT_NE(qivKestoExSoundObject_GetVoiceLimitGroupEntry(objects[0], 0), nullptr);
    std::vector<QivKestoExPlayerHn> players;
    auto startIn = [&](QivKestoExSoundObjectHn object) {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_CUE_ID, nullptr, 0, nullptr};
        if (object != nullptr)
            qivKestoExSoundObject_AddPlayer(object, player);
        players.push_back(player);
        return qivKestoExPlayer_Start(player);
    };
    // Each object holds the group's limit of voices, one more than that in
    // either takes the place of its own oldest.
    for (std::int32_t i = 0; i < limit; ++i)
        for (QivKestoExSoundObjectHn object : objects)
            ASSERT_NE(startIn(object), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 2 * limit);
    EXPECT_EQ(qivKestoExSoundObject_GetVoiceLimitGroupEntry(objects[0], 0)->count, limit);
    EXPECT_EQ(qivKestoExSoundObject_GetVoiceLimitGroupEntry(objects[1], 0)->count, limit);
    ASSERT_NE(startIn(objects[0]), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 2 * limit);
    EXPECT_EQ(qivKestoExSoundObject_GetVoiceLimitGroupEntry(objects[1], 0)->count, limit);
    // Outside objects the global group still counts alone.
    ASSERT_NE(startIn(nullptr), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 2 * limit + 1);

    for (QivKestoExPlayerHn p : players)
        qivKestoExPlayer_Destroy(p);
    EXPECT_EQ(qivKestoExSoundObject_GetVoiceLimitGroupEntry(objects[0], 0)->count, 0);
    qivKestoExSoundObject_Destroy(objects[0]);
    qivKestoExSoundObject_Destroy(objects[1]);
    qivKestoExPlayer_SetCueStarter(engineStarter);
    harness.StopPlatform();
    qivKestoKwb_Destroy(g_soundObjectTestBank);
    g_soundObjectTestBank = nullptr;
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExSoundObjectScopeTest, WithTheCategoryScopeEachObjectPlaysOneCueOfACategoryLimitedToOne)
{
    std::vector<std::uint8_t> kcf = QivTest::ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    OfflineHarness harness;
    QivKestoExKcfLocation location{};
    location.type = QIVKESTOEX_KCF_LOCATION_MEMORY;
    location.data = kcf.data();
    location.size = static_cast<std::int64_t>(kcf.size());
    QivKestoExConfig config = OfflineHarness::Config();
    config.kcf_info = &location;
    ASSERT_TRUE(harness.StartLibrary(config));
    ASSERT_EQ(qivKestoExKcf_IsRegistered(0), 1);
    // Category 1 of two has a cue limit of 1.
    const QivKestoExSoundObjectCategorySource source{[] { return 2; }, [](std::int32_t c) { return c == 1 ? 1 : 0; }};
    qivKestoExSoundObject_SetCategorySource(&source);
    const QivKestoExSoundObjectConfig scoped{0, 1};
    QivKestoExSoundObjectHn objects[2] = {qivKestoExSoundObject_Create(&scoped, nullptr, 0),
                                          qivKestoExSoundObject_Create(&scoped, nullptr, 0)};
    ASSERT_NE(objects[0], nullptr);
    ASSERT_NE(objects[1], nullptr);
    QivKestoExPlaybackInfoPool* pool = qivKestoExPlaybackInfo_GetPool(0);
    std::vector<QivKestoExPlaybackInfo*> infos;
    auto cue = [&](std::uint32_t priority) {
        QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(pool, nullptr, 0);
        info->cue_priority = priority;
        infos.push_back(info);
        return info;
    };
    QivKestoExPlaybackInfo* a = cue(5);
    QivKestoExPlaybackInfo* b = cue(5);
    EXPECT_EQ(qivKestoExSoundObject_AcquireCueLimit(objects[0], 1, a), 1);
    EXPECT_EQ(qivKestoExSoundObject_AcquireCueLimit(objects[1], 1, b), 1);
    // A cue without a limit always plays; a lower one is refused in a full object.
    EXPECT_EQ(qivKestoExSoundObject_AcquireCueLimit(objects[0], 0, cue(1)), 1);
    EXPECT_EQ(qivKestoExSoundObject_AcquireCueLimit(objects[0], 1, cue(4)), 0);
    qivKestoExSoundObject_ReleaseCueLimit(objects[0], 1, a);
    EXPECT_EQ(qivKestoExSoundObject_AcquireCueLimit(objects[0], 1, cue(4)), 1);
    EXPECT_EQ(qivKestoExSoundObject_GetCueLimitLists(objects[1])[1].playing->head->item, b);

    // The categories' own acquisition goes through the object of the
    // playback's player.
    QivKestoExPlayerHn member = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    qivKestoExSoundObject_AddPlayer(objects[1], member);
    QivKestoExPlaybackInfo* third = cue(5);
    third->player = member;
    b->player = member;
    third->cue_limit_flag = 1;
    EXPECT_EQ(qivKestoExCategory_AcquireCueLimit(1, third), 0);
    qivKestoExCategory_ReleaseCueLimit(1, b);
    EXPECT_EQ(qivKestoExSoundObject_GetCueLimitLists(objects[1])[1].playing->head, nullptr);
    for (QivKestoExPlaybackInfo* info : infos)
        qivKestoExPlaybackInfo_Free(info);
    qivKestoExPlayer_Destroy(member);
    qivKestoExSoundObject_Destroy(objects[0]);
    qivKestoExSoundObject_Destroy(objects[1]);
    qivKestoExSoundObject_SetCategorySource(nullptr);
    harness.StopLibrary();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

}  // namespace
