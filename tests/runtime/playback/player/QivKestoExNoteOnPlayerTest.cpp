#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/runtime/SampleKcf.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExNoteOnPlayer.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

constexpr std::int32_t kNoteOnWaveFormat = 5;

class QivKestoExNoteOnPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output_ = std::make_unique<CaptureOutput>(2);
        kcf_ = QivTest::ReadSampleKcf();
        ASSERT_FALSE(kcf_.empty());
        location_ = QivTest::KcfInMemory(kcf_);
        QivKestoExConfig config = OfflineHarness::Config();
        config.kcf_info = &location_;
        config.max_virtual_voices = 4;
        ASSERT_TRUE(harness_.StartLibrary(config)) << ::testing::PrintToString(harness_.ErrorIds());
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 4;
        pool.player_config.max_sampling_rate = 48000;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        kwb_ = MakeKwb({7}, {MakeWav16(2, 48000, Ramp(2, 2 * 48000, 5))});
        bank_ = qivKestoKwb_CreateOnMemory(kwb_.data(), static_cast<std::int64_t>(kwb_.size()), nullptr, 0);
        ASSERT_NE(bank_, nullptr);
        sheet_ = QivTest::SyntheticCueSheet::WithCues("Notes", {1}, {"One"});
        noteOn_ = qivKestoExNoteOnPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(noteOn_, nullptr);
        harness_.ClearErrors();
    }

    void TearDown() override
    {
        if (noteOn_ != nullptr)
            qivKestoExNoteOnPlayer_Destroy(noteOn_);
        sheet_.reset();
        harness_.StopLibrary();
        qivKestoKwb_Destroy(bank_);
        output_.reset();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    // A playing note as a note start would leave it: a playback of the
    // wrapped player held in the note's slot.
    QivKestoExPlaybackId HoldPlayingNote(std::uint32_t note, std::uint32_t velocity)
    {
        QivKestoExPlayerHn player = qivKestoExNoteOnPlayer_GetPlayer(noteOn_);
        player->note.set = 0;
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank_, 7, nullptr};
        qivKestoExPlayer_SetFormat(player, kNoteOnWaveFormat);
        qivKestoExPlayer_SetNumChannels(player, 2);
        qivKestoExPlayer_SetSamplingRate(player, 48000);
        const QivKestoExPlaybackId id = qivKestoExPlayer_StartCore(player);
        EXPECT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
        noteOn_->slots[note] = QivKestoExNoteOnSlot{id, velocity};
        harness_.Execute(2);
        return id;
    }

    float StoredFloat(std::int32_t publicId) const
    {
        const QivKestoExPlayerParameter* store = qivKestoExNoteOnPlayer_GetPlayer(noteOn_)->parameter;
        return std::bit_cast<float>(
            qivKestoExPlayerParameter_GetValue(store, qivKestoSoundParameter_MapPublicId(publicId)));
    }

    OfflineHarness harness_;
    std::unique_ptr<CaptureOutput> output_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::vector<std::uint8_t> kwb_;
    QivKestoKwbHn bank_ = nullptr;
    std::unique_ptr<QivTest::SyntheticCueSheet> sheet_;
    QivKestoExNoteOnPlayerHn noteOn_ = nullptr;
};

TEST_F(QivKestoExNoteOnPlayerTest, NoteOnTurnsTheControllersIntoThePlayersParameters)
{
    qivKestoExNoteOnPlayer_SetCueSheet(noteOn_, sheet_->Get());
    // Without a DSP bus setting the bus numbers are the fixed buses: 0 the
    // master bus, 2 "BUS2", which the sample configuration does not have.
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, qivKestoExNoteOnPlayer_GetBusSelectController(), 2);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, qivKestoExNoteOnPlayer_GetBusLevelController(), 64);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 10, 96);
    qivKestoExNoteOnPlayer_PitchBend(noteOn_, 8191);
    // The cue sheet has no such note: the start fails, the parameters stay.
    EXPECT_EQ(qivKestoExNoteOnPlayer_NoteOn(noteOn_, 60, 127), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoExNoteOnPlayer_GetPlaybackId(noteOn_, 60), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(harness_.ErrorIds(), std::vector<std::string>{"E2023021401AP"});

    EXPECT_NEAR(StoredFloat(0), 127.0 * 100.0 * 127.0 / (127.0 * 127.0 * 127.0), 1e-5);
    EXPECT_NEAR(StoredFloat(1), 199.98, 0.01);
    EXPECT_NEAR(StoredFloat(2), 15.0, 1e-5);
    const QivKestoExPlayerParameter* store = qivKestoExNoteOnPlayer_GetPlayer(noteOn_)->parameter;
    ASSERT_EQ(store->busSendCount, 2);
    EXPECT_EQ(store->busSends[0].bus, qivKestoExKcf_GetBusIndexByName("MasterOut"));
    EXPECT_FLOAT_EQ(store->busSends[0].level, 1.0F);
    EXPECT_STREQ(qivKestoExKcf_GetUnknownBusName(std::uint32_t(store->busSends[1].bus)), "BUS2");
    EXPECT_NEAR(store->busSends[1].level, 0.503937F, 1e-6);
}

TEST_F(QivKestoExNoteOnPlayerTest, UpdateAllSendsTheBusLevelToPlayingNotes)
{
    const QivKestoExPlaybackId id = HoldPlayingNote(64, 100);
    // A bus the note does not send to yet: not the default one ("BUS1", as
    // no setting is attached).
    const auto bus1 = static_cast<std::uint16_t>(qivKestoExKcf_GetSendBusIndexByName("BUS1"));
    ASSERT_NE(bus1, qivKestoExKcf_GetDefaultBusIndex());
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 16, 1);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 17, 64);
    // Control changes wait for the update.
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(qivKestoSoundParameter_FindBusSend(info->parameters, bus1), nullptr);
    qivKestoExNoteOnPlayer_Update(noteOn_);
    const KestoBusSend* send = qivKestoSoundParameter_FindBusSend(info->parameters, bus1);
    ASSERT_NE(send, nullptr);
    EXPECT_NEAR(send->level, 0.503937F, 1e-6);
}

TEST_F(QivKestoExNoteOnPlayerTest, ASecondNoteOnStopsTheFirstAndVelocityZeroOnlyEndsIt)
{
    qivKestoExNoteOnPlayer_SetKcb(noteOn_, sheet_->Get());
    QivKestoExPlayerHn player = qivKestoExNoteOnPlayer_GetPlayer(noteOn_);

    static std::vector<std::string> lines;
    lines.clear();
    qivKestoLog_AddLogCallback([](void*, const char* line) { lines.emplace_back(line); }, nullptr, 4);
    const QivKestoExPlaybackId first = HoldPlayingNote(60, 100);
    qivKestoExNoteOnPlayer_NoteOn(noteOn_, 60, 90);
    harness_.Execute(10);
    qivKestoLog_RemoveLogCallbacks();
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(first) != nullptr ? qivKestoExPlaybackId_GetInfo(first)->stop_requested : 1,
              1);
    std::int32_t freed = 0;
    for (const std::string& line : lines)
        if (line.find("FreeVoice") != std::string::npos) {
            ++freed;
            EXPECT_EQ(line.substr(line.rfind(',') + 2), "83") << line;
        }
    EXPECT_GT(freed, 0);

    // Velocity 0 ends the note and starts nothing: the player's last
    // playback stays the one it had.
    const QivKestoExPlaybackId second = HoldPlayingNote(61, 100);
    qivKestoExPlayer_SetVolume(player, 0.25F);
    EXPECT_EQ(qivKestoExNoteOnPlayer_NoteOn(noteOn_, 61, 0), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoExNoteOnPlayer_GetPlaybackId(noteOn_, 61), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(player->lastPlaybackId, second);
    EXPECT_FLOAT_EQ(StoredFloat(0), 0.25F);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(second)->stop_requested, 1);
}

TEST_F(QivKestoExNoteOnPlayerTest, Controller121RestoresTheDefaultsButNotTheProgram)
{
    qivKestoExNoteOnPlayer_ProgramChange(noteOn_, 5);
    for (const auto& [controller, value] : std::vector<std::pair<int, unsigned>>{{7, 10}, {10, 0}, {11, 5}, {16, 3}, {17, 64}})
        qivKestoExNoteOnPlayer_ControlChange(noteOn_, controller, value);
    qivKestoExNoteOnPlayer_PitchBend(noteOn_, -8192);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 121, 9);
    EXPECT_EQ(noteOn_->controllers[7], 100);
    EXPECT_EQ(noteOn_->controllers[10], 64);
    EXPECT_EQ(noteOn_->controllers[11], 127);
    EXPECT_EQ(noteOn_->controllers[16], 0);
    EXPECT_EQ(noteOn_->controllers[17], 127);
    EXPECT_EQ(noteOn_->controllers[121], 9);
    EXPECT_EQ(noteOn_->pitch_bend, 0);
    EXPECT_EQ(noteOn_->bend_sensitivity, 2);
    EXPECT_EQ(noteOn_->program, 5);
    EXPECT_EQ(noteOn_->bus_sends[0].bus, 0);
    EXPECT_EQ(noteOn_->bus_sends[0].level, 127);
    for (int i = 1; i < QIVKESTOEX_NOTE_ON_NUM_BUS_SENDS; ++i)
        EXPECT_EQ(noteOn_->bus_sends[i].bus, QIVKESTOEX_NOTE_ON_BUS_FREE) << i;
}

TEST_F(QivKestoExNoteOnPlayerTest, BusSelectTakesOneEntryPerBusUntilAllAreUsed)
{
    // Bus 0 is already there; seven more fit, a ninth bus gets none.
    for (unsigned bus = 0; bus < 9; ++bus)
        qivKestoExNoteOnPlayer_ControlChange(noteOn_, 16, bus);
    for (int i = 0; i < QIVKESTOEX_NOTE_ON_NUM_BUS_SENDS; ++i)
        EXPECT_EQ(noteOn_->bus_sends[i].bus, i);
    // The level goes to the selected bus only; an unlisted bus changes nothing.
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 17, 1);
    EXPECT_EQ(noteOn_->controllers[16], 8);
    for (const QivKestoExNoteOnBusSend& send : noteOn_->bus_sends)
        EXPECT_EQ(send.level, 127);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 16, 5);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 17, 1);
    EXPECT_EQ(noteOn_->bus_sends[5].level, 1);
}

TEST_F(QivKestoExNoteOnPlayerTest, BadArgumentsReportTheirIdAndChangeNothing)
{
    EXPECT_EQ(qivKestoExNoteOnPlayer_NoteOn(noteOn_, 60, 100), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(harness_.ErrorIds(), std::vector<std::string>{"W2021052000"});
    harness_.ClearErrors();

    qivKestoExNoteOnPlayer_SetKcb(noteOn_, sheet_->Get());
    qivKestoExNoteOnPlayer_NoteOn(noteOn_, 128, 1);
    qivKestoExNoteOnPlayer_NoteOn(noteOn_, 1, 128);
    qivKestoExNoteOnPlayer_NoteOff(nullptr, 1);
    qivKestoExNoteOnPlayer_NoteOff(noteOn_, 128);
    EXPECT_EQ(qivKestoExNoteOnPlayer_GetPlaybackId(nullptr, 1), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoExNoteOnPlayer_GetPlaybackId(noteOn_, 128), QIVKESTOEX_INVALID_PLAYBACK_ID);
    qivKestoExNoteOnPlayer_ControlChange(nullptr, 7, 1);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 128, 1);
    qivKestoExNoteOnPlayer_ControlChange(noteOn_, 7, 128);
    qivKestoExNoteOnPlayer_PitchBend(nullptr, 0);
    qivKestoExNoteOnPlayer_PitchBend(noteOn_, 8192);
    qivKestoExNoteOnPlayer_PitchBend(noteOn_, -8193);
    qivKestoExNoteOnPlayer_ProgramChange(nullptr, 1);
    qivKestoExNoteOnPlayer_UpdateAll(nullptr);
    qivKestoExNoteOnPlayer_SetKcb(nullptr, nullptr);
    EXPECT_EQ(qivKestoExNoteOnPlayer_GetPlayer(nullptr), nullptr);
    qivKestoExNoteOnPlayer_Destroy(nullptr);
    const std::vector<std::string> expected{"E2022101310", "E2022101311", "E2022101312", "E2022101313",
                                            "E2022101314", "E2022101315", "E2022101300", "E2022101301",
                                            "E2022101302", "E2022101303", "E2022101304", "E2022101305",
                                            "E2022101308", "E2021051704", "E2022101385", "E2022101438",
                                            "E2021051703"};
    EXPECT_EQ(harness_.ErrorIds(), expected);
    EXPECT_EQ(noteOn_->controllers[7], 100);
    EXPECT_EQ(noteOn_->pitch_bend, 0);
}

TEST_F(QivKestoExNoteOnPlayerTest, CreateUsesTheCallersWorkAreaAndRefusesAShortOne)
{
    const std::int32_t size = qivKestoExNoteOnPlayer_CalculateWorkSize(nullptr);
    EXPECT_EQ(size, qivKestoExPlayer_CalculateWorkSize(nullptr) + 1336);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    EXPECT_EQ(qivKestoExNoteOnPlayer_Create(nullptr, work.data(), size - 1), nullptr);
    EXPECT_EQ(qivKestoExNoteOnPlayer_Create(nullptr, nullptr, 100), nullptr);
    EXPECT_EQ(harness_.ErrorIds(), (std::vector<std::string>{"E2021051700", "E2021051700"}));

    QivKestoExNoteOnPlayerHn own = qivKestoExNoteOnPlayer_Create(nullptr, work.data(), size);
    ASSERT_NE(own, nullptr);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(work.data());
    const auto* player = reinterpret_cast<const std::uint8_t*>(qivKestoExNoteOnPlayer_GetPlayer(own));
    EXPECT_TRUE(player >= begin && player < begin + size);
    EXPECT_EQ(own->slots[0].playback_id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoExNoteOnPlayer_GetFirstPresetControl(), 16);
    EXPECT_EQ(qivKestoExNoteOnPlayer_GetSecondPresetControl(), 17);
    qivKestoExNoteOnPlayer_Destroy(own);
}

}  // namespace
