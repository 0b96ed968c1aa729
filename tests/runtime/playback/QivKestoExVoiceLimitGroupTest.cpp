#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/playback/player/QivKestoSound.h"
#include "runtime/utf/QivUtf.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

using QivTest::AsBlob;
using QivTest::Big16;
using QivTest::Column;
using QivTest::DataColumn;
using QivTest::IntColumn;
using QivTest::TextColumn;
using QivTest::WriteTable;

// Cue 1 plays a synth of the named group, cue 2 one of a group the KCF does
// not have; both synths play the sheet's one PCM waveform.
std::vector<std::uint8_t> VoiceLimitGroupSheet(const std::string& group)
{
    const std::vector<std::uint8_t> kwb = MakeKwb({0}, {MakeWav16(1, 48000, Ramp(1, 2 * 48000, 7))});
    std::vector<Column> header = {TextColumn("Name", {"Groups"}), IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(DataColumn(name, {AsBlob(bytes)}));
    };
    add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {1, 2}),
                                       IntColumn("ReferenceType", QIVUTF_TYPE_U8, {2, 2}),
                                       IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0, 1})},
                               2));
    add("SynthTable", WriteTable("Synth", {IntColumn("Type", QIVUTF_TYPE_U8, {0, 0}),
                                           DataColumn("ReferenceItems", {Big16({1, 0}), Big16({1, 0})}),
                                           IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF, 0xFFFF}),
                                           IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF, 0xFFFF}),
                                           TextColumn("VoiceLimitGroupName", {group, "NoSuchGroup"})},
                                 2));
    add("WaveformTable", QivTest::MemoryPcmWaveformTable(0, 1, 48000, 2 * 48000));
    add("KwbFile", kwb);
    return WriteCueSheetHeader(header);
}

class QivKestoExVoiceLimitGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kcf_ = QivTest::ReadSampleKcf();
        ASSERT_FALSE(kcf_.empty());
        location_.type = QIVKESTOEX_KCF_LOCATION_MEMORY;
        location_.data = kcf_.data();
        location_.size = static_cast<std::int64_t>(kcf_.size());
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.max_virtual_voices = 16;
        config.kesto_ex.kcf_info = &location_;
        harness_.StartPlatform(&config);
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
        ASSERT_EQ(qivKestoExKcf_IsRegistered(0), 1);
        QivUtfHn groups = qivKestoExKcf_GetTable(QIVKESTOEX_KCF_TABLE_VOICE_LIMIT_GROUP);
        ASSERT_NE(groups, nullptr);
        ASSERT_GE(qivUtf_GetNumRows(groups), 1);
        const char* name = qivUtf_GetString(groups, 0, qivUtf_FindColumn(groups, "GroupName"));
        ASSERT_NE(name, nullptr);
        std::int32_t count = 0;
        const std::uint32_t* limits = qivKestoExKcf_GetVoiceLimitGroupTable(&count);
        ASSERT_GE(count, 1);
        limit_ = static_cast<std::int32_t>(limits[0]);
        ASSERT_GE(limit_, 1);
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 2 * limit_ + 2;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        bytes_ = VoiceLimitGroupSheet(name);
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.assign(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size)), 0);
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
        ASSERT_NE(kcb_, nullptr);
        harness_.ClearErrors();
    }
    void TearDown() override
    {
        for (QivKestoExPlayerHn p : players_)
            qivKestoExPlayer_Destroy(p);
        if (kcb_ != nullptr)
            qivKestoExKcb_Release(kcb_);
        harness_.StopPlatform();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }
    QivKestoExPlayerHn Start(std::int32_t cueId)
    {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        players_.push_back(player);
        qivKestoExPlayer_SetCueId(player, kcb_, cueId);
        EXPECT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        harness_.Execute(1);
        return player;
    }
    std::int32_t Count(const char* id) const
    {
        std::int32_t n = 0;
        for (const std::string& e : harness_.ErrorIds())
            n += e == id ? 1 : 0;
        return n;
    }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    QivKestoExKcbHn kcb_ = nullptr;
    std::vector<QivKestoExPlayerHn> players_;
    std::int32_t limit_ = 0;
};

TEST_F(QivKestoExVoiceLimitGroupTest, TheKcfsLimitReachesTheSoundVoicesAtRegistration)
{
    EXPECT_EQ(qivKestoSoundVoice_GetGroupLimit(0), limit_);
}

TEST_F(QivKestoExVoiceLimitGroupTest, AFullGroupTakesTheVoiceOfItsOldestSoundAtEqualPriority)
{
    for (std::int32_t i = 0; i < limit_; ++i)
        Start(1);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), limit_);
    EXPECT_EQ(qivKestoSoundVoice_GetGroupFreeCount(0), 0);
    QivKestoExPlayerHn newest = Start(1);
    harness_.Execute(2);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), limit_);
    EXPECT_EQ(qivKestoExPlayer_GetStatus(players_.front()), QIVKESTOEXPLAYER_STATUS_PLAYEND) << "the oldest lost it";
    EXPECT_EQ(qivKestoExPlayer_GetStatus(newest), QIVKESTOEXPLAYER_STATUS_PLAYING);
}

TEST_F(QivKestoExVoiceLimitGroupTest, AGroupTheKcfLacksWarnsAndLimitsNothing)
{
    for (std::int32_t i = 0; i <= limit_; ++i)
        Start(2);
    EXPECT_EQ(Count("W2013013002"), limit_ + 1);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), limit_ + 1);
    EXPECT_EQ(qivKestoSoundVoice_GetGroupFreeCount(0), limit_);
}

TEST_F(QivKestoExVoiceLimitGroupTest, AGroupLimitedToNoVoiceRefusesTheStart)
{
    const std::int32_t none[] = {0};
    ASSERT_TRUE(qivKestoSoundVoice_SetGroupLimits(1, none));
    QivKestoExPlayerHn player = Start(1);
    harness_.Execute(2);
    EXPECT_EQ(Count("W2011012702"), 1);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 0);
    EXPECT_NE(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYING);
}

} // namespace
