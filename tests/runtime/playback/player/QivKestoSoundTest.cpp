#include <gtest/gtest.h>

#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExComplexInfo.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/playback/player/QivKestoSound.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Text lines of the log at the sound-voice category, kept for the test.
std::vector<std::string> g_lines;
void KeepLine(void*, const char* line) { g_lines.emplace_back(line); }

// The stop reasons that freed sound voices, in order.
std::vector<int> FreeReasons()
{
    std::vector<int> reasons;
    for (const std::string& line : g_lines) {
        const auto at = line.find("qivkestosoundvoice_FreeVoice");
        if (at == std::string::npos)
            continue;
        reasons.push_back(std::stoi(line.substr(line.rfind(',') + 1)));
    }
    return reasons;
}

class QivKestoSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output_ = std::make_unique<CaptureOutput>(2);
        QivKestoExConfig config = OfflineHarness::Config();
        config.max_virtual_voices = 8;
        config.max_voice_limit_groups = 4;
        config.max_pitch = 1200.0F;
        ASSERT_TRUE(harness_.StartLibrary(config));
        g_lines.clear();
        qivKestoLog_AddLogCallback(KeepLine, nullptr, 4);
    }

    void TearDown() override
    {
        for (KestoSoundPlayer* player : players_)
            qivKestoSoundPlayer_LeaveGroup(player);
        for (KestoSoundParameter* set : sets_)
            qivKestoSoundParameter_Release(set);
        qivKestoLog_RemoveLogCallbacks();
        harness_.StopLibrary();
        output_.reset();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    KestoSoundParameter* MakeSet()
    {
        const KestoSoundParameterConfig config{8, 16, 8, 0};
        const std::size_t size = qivKestoSoundParameter_CalculateWorkSize(config);
        memory_.push_back(std::make_unique<std::uint64_t[]>(size / 8 + 1));
        KestoSoundParameter* set = qivKestoSoundParameter_Create(config, memory_.back().get(), size);
        sets_.push_back(set);
        return set;
    }

    KestoSoundPlayer* MakePlayer()
    {
        owned_.push_back(std::make_unique<KestoSoundPlayer>());
        KestoSoundPlayer* player = owned_.back().get();
        qivKestoSoundPlayer_Initialize(player, 0);
        players_.push_back(player);
        return player;
    }

    // A player with one WAVE element of the test's data.
    std::int32_t AddWave(KestoSoundPlayer* player, const std::vector<std::uint8_t>& wav, std::int32_t channels = 2)
    {
        KestoSoundElement description{};
        description.args.data.address = wav.data();
        description.args.data.size = static_cast<std::int32_t>(wav.size());
        const std::int32_t index = qivKestoSoundPlayer_AddData(player, description.args.bytes);
        qivKestoSoundPlayer_SetElementFormat(player, index, QIVKESTO_FORMAT_BIT_WAVE);
        qivKestoSoundPlayer_SetElementChannelCount(player, index, channels);
        qivKestoSoundPlayer_SetElementSamplingRate(player, index, 48000);
        return index;
    }

    static QivKestoExVoicePoolHn WavePool(std::int32_t voices)
    {
        QivKestoExWaveVoicePoolConfig config;
        config.num_voices = voices;
        return qivKestoExVoicePool_AllocateWaveVoicePool(&config, nullptr, 0);
    }

    static KestoSoundVoice* FirstVoice(std::int32_t id)
    {
        KestoComplexInfo* complex = qivKestoComplexInfo_GetById(id);
        return complex != nullptr && complex->head != nullptr ? complex->head->sound_voice : nullptr;
    }

    OfflineHarness harness_;
    std::unique_ptr<CaptureOutput> output_;
    std::vector<std::unique_ptr<std::uint64_t[]>> memory_;
    std::vector<KestoSoundParameter*> sets_;
    std::vector<std::unique_ptr<KestoSoundPlayer>> owned_;
    std::vector<KestoSoundPlayer*> players_;
};

} // namespace

TEST_F(QivKestoSoundTest, LayerSizesAreCheckedAndTheCoreIsStartedOnlyOnce)
{
    ErrorCapture errors;
    QivKestoSoundConfig config;
    config.max_virtual_voices = -1;
    EXPECT_EQ(qivKestoSound_CalculateWorkSize(&config), -1);
    EXPECT_EQ(errors.Count("E2023080904"), 1);
    config.max_virtual_voices = 4;
    config.max_voice_limit_groups = -1;
    EXPECT_EQ(qivKestoSound_CalculateWorkSize(&config), -1);
    EXPECT_EQ(errors.Count("E2023080901"), 1);
    config.max_voice_limit_groups = 2;
    config.max_tavens = 256;
    EXPECT_EQ(qivKestoSound_CalculateWorkSize(&config), -1);
    EXPECT_EQ(errors.Count("E2023080902"), 1);
    EXPECT_GT(qivKestoSound_CalculateWorkSize(nullptr), 0);

    // The library carved the layer; a second start is refused and leaves it.
    std::vector<std::uint64_t> work(static_cast<std::size_t>(qivKestoSound_CalculateWorkSize(nullptr)) / 8 + 1);
    EXPECT_FALSE(qivKestoSound_Initialize(nullptr, work.data(), static_cast<std::int64_t>(work.size() * 8)));
    EXPECT_EQ(qivKestoElementInfo_GetNumInfos(), 8);
    EXPECT_FLOAT_EQ(qivKestoSoundVoice_GetMaxFrequencyRatio(), 2.0F);
    EXPECT_EQ(qivKestoSoundVoice_GetGroupLimit(-1), 8);
    EXPECT_EQ(qivKestoSoundVoice_GetGroupLimit(4), -1);
    EXPECT_EQ(errors.Count("E2010022740"), 1);
}

TEST_F(QivKestoSoundTest, PlayersSpreadOverTheFourGroupsAndFinalizeReportsBusyGroups)
{
    std::vector<std::int32_t> groups;
    for (int i = 0; i < 5; ++i) {
        KestoSoundPlayer* player = MakePlayer();
        qivKestoSoundPlayer_JoinGroup(player);
        qivKestoSoundPlayer_JoinGroup(player); // a member stays where it is
        groups.push_back(player->group.load());
    }
    EXPECT_EQ(groups, (std::vector<std::int32_t>{0, 1, 2, 3, 0}));
    for (std::size_t i = 1; i < players_.size(); ++i)
        if (i != 2)
            qivKestoSoundPlayer_LeaveGroup(players_[i]);
    ErrorCapture errors;
    qivKestoSoundPlayer_CheckGroupsAtFinalize();
    EXPECT_EQ(errors.Count("E2018022299"), 2);
    qivKestoSoundPlayer_LeaveGroup(players_[0]);
    qivKestoSoundPlayer_LeaveGroup(players_[0]); // a second leave does nothing more
    EXPECT_EQ(qivKestoSoundPlayer_GetGroupCount(0), 0);
}

TEST_F(QivKestoSoundTest, AnElementWithoutInfoIsSkippedAndTheOthersKeepTheirIndexes)
{
    ASSERT_NE(WavePool(4), nullptr);
    const auto wav = MakeWav16(2, 48000, Ramp(2, 4800, 1));
    KestoSoundPlayer* player = MakePlayer();
    KestoSoundParameter* set = MakeSet();
    EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackStatus(player, 0x10001), 0);
    for (int i = 0; i < 3; ++i)
        AddWave(player, wav);
    // A group index equal to the number of groups refuses the sound voice.
    ErrorCapture errors;
    qivKestoSoundPlayer_SetElementVoiceLimitGroup(player, 1, 4);
    const std::int32_t id = qivKestoSoundPlayer_StartDefault(player, set);
    ASSERT_NE(id, -1);
    EXPECT_EQ(errors.Count("E2009120702"), 1);
    const KestoComplexInfo* complex = qivKestoComplexInfo_GetById(id);
    ASSERT_NE(complex, nullptr);
    ASSERT_EQ(complex->count, 2);
    EXPECT_EQ(complex->head->index, 0);
    EXPECT_EQ(complex->tail->index, 2);
    EXPECT_EQ(qivKestoElementInfo_GetNumFreeInfos(), 6);
    EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackStatus(player, id), 1);
    EXPECT_EQ(qivKestoSoundPlayer_GetStatus(player), 1);

    qivKestoSoundPlayer_StopPlayback(player, id, 4);
    EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackStatus(player, id), 3);
    EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackTime(player, id), -1);
    EXPECT_EQ(qivKestoElementInfo_GetNumFreeInfos(), 8);
    EXPECT_EQ(qivKestoSoundVoice_GetNumAllocated(), 0);
}

namespace {

// Settings of sounds that go virtual when silent.
KestoSoundVoiceSettings VirtualWhenSilent(std::int32_t lengthMs = -1)
{
    KestoSoundVoiceSettings settings;
    settings.silent_mode = 2;
    settings.length_limit_ms = lengthMs;
    return settings;
}

std::uint64_t g_clock = 0;
std::uint64_t ReadTestClock(void*) { return g_clock; }

} // namespace

TEST_F(QivKestoSoundTest, SilentElementsRunThroughThePhasesAndABusyOneHoldsThem)
{
    ASSERT_NE(WavePool(4), nullptr);
    const auto wav = MakeWav16(2, 48000, Ramp(2, 4800, 2));
    KestoSoundPlayer* player = MakePlayer();
    KestoSoundParameter* silent = MakeSet();
    qivKestoSoundParameter_SetFloat(silent, 0, 0.0F);
    const KestoSoundVoiceSettings settings = VirtualWhenSilent();
    for (int i = 0; i < 2; ++i)
        qivKestoSoundPlayer_SetElementPointerSetting(player, AddWave(player, wav), &settings, 0);
    std::vector<std::int32_t> records;
    std::int32_t id = -1;
    {
        LogCapture log(1U << 2);
        id = qivKestoSoundPlayer_StartDefault(player, silent);
        records = log.TakeApiIds();
    }
    // Each silent sound voice goes virtual before its allocation is logged.
    EXPECT_EQ(records, (std::vector<std::int32_t>{152, 131, 152, 131}));
    KestoComplexInfo* complex = qivKestoComplexInfo_GetById(id);
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(complex->head->sound_voice->voice, nullptr);
    EXPECT_EQ(complex->head->sound_voice->is_virtual, 1);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 0);
    bool error = false;
    EXPECT_EQ(qivKestoComplexInfo_ExecuteServerStep(complex, 1000000, true, &error), 1);
    EXPECT_EQ(complex->phase, 4);
    EXPECT_EQ(complex->count, 2);

    // An audible element's voice is still starting: its complex waits in
    // the start phase while the silent elements are asked again.
    KestoSoundPlayer* mixed = MakePlayer();
    KestoSoundParameter* audible = MakeSet();
    qivKestoSoundPlayer_SetElementPointerSetting(mixed, AddWave(mixed, wav), &settings, 0);
    qivKestoSoundPlayer_SetElementParameter(mixed, 0, silent);
    AddWave(mixed, wav);
    KestoComplexInfo* held = qivKestoComplexInfo_GetById(qivKestoSoundPlayer_StartDefault(mixed, audible));
    ASSERT_NE(held, nullptr);
    for (std::int64_t now : {1000000, 1016000, 1032000}) {
        EXPECT_EQ(qivKestoComplexInfo_ExecuteServerStep(held, now, true, &error), 1);
        EXPECT_EQ(held->phase, 2);
        EXPECT_EQ(held->count, 2);
    }
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 1);
}

TEST_F(QivKestoSoundTest, ComplexTimeSkipsPausesAndReachesItsLengthLimit)
{
    KestoSoundPlayer* player = MakePlayer();
    KestoSoundParameter* silent = MakeSet();
    qivKestoSoundParameter_SetFloat(silent, 0, 0.0F);
    const auto wav = MakeWav16(1, 48000, Ramp(1, 480, 3));
    const KestoSoundVoiceSettings settings = VirtualWhenSilent();
    qivKestoSoundPlayer_SetElementPointerSetting(player, AddWave(player, wav, 1), &settings, 0);
    bool error = false;

    KestoComplexInfo* paused = qivKestoComplexInfo_GetById(qivKestoSoundPlayer_StartDefault(player, silent));
    ASSERT_NE(paused, nullptr);
    qivKestoComplexInfo_ExecuteServerStep(paused, 0, true, &error);
    qivKestoComplexInfo_ExecuteServerStep(paused, 1000000, true, &error);
    qivKestoComplexInfo_SetPause(paused, 1, 1);
    qivKestoComplexInfo_ExecuteServerStep(paused, 2000000, true, &error);
    qivKestoComplexInfo_ExecuteServerStep(paused, 3000000, true, &error);
    qivKestoComplexInfo_SetPause(paused, 1, 0);
    qivKestoComplexInfo_ExecuteServerStep(paused, 4000000, true, &error);
    EXPECT_EQ(qivKestoComplexInfo_GetTime(paused), 2000);

    KestoComplexInfo* limited = qivKestoComplexInfo_GetById(qivKestoSoundPlayer_StartDefault(player, silent));
    ASSERT_NE(limited, nullptr);
    limited->length_limit_ms = 1000;
    EXPECT_EQ(qivKestoComplexInfo_ExecuteServerStep(limited, 5000000, true, &error), 1);
    EXPECT_EQ(qivKestoComplexInfo_ExecuteServerStep(limited, 5999000, true, &error), 1);
    EXPECT_EQ(limited->length_reached, 0);
    // Reached: the virtual element has no voice to end with and leaves.
    EXPECT_EQ(qivKestoComplexInfo_ExecuteServerStep(limited, 6000000, true, &error), 15);
    EXPECT_EQ(limited->length_reached, 1);
    EXPECT_EQ(FreeReasons(), std::vector<int>{19});
}

TEST_F(QivKestoSoundTest, AStepDropsTheElementsThatEndedAndKeepsTheOthersInOrder)
{
    KestoSoundPlayer* player = MakePlayer();
    KestoSoundParameter* silent = MakeSet();
    qivKestoSoundParameter_SetFloat(silent, 0, 0.0F);
    const auto wav = MakeWav16(1, 48000, Ramp(1, 480, 3));
    const KestoSoundVoiceSettings settings = VirtualWhenSilent();
    for (int i = 0; i < 4; ++i)
        qivKestoSoundPlayer_SetElementPointerSetting(player, AddWave(player, wav, 1), &settings, 0);
    KestoComplexInfo* complex = qivKestoComplexInfo_GetById(qivKestoSoundPlayer_StartDefault(player, silent));
    ASSERT_NE(complex, nullptr);
    bool error = false;
    ASSERT_EQ(qivKestoComplexInfo_ExecuteServerStep(complex, 1000000, true, &error), 1);
    const auto indices = [complex] {
        std::vector<int> seen;
        const KestoElementInfo* last = nullptr;
        for (const KestoElementInfo* e = complex->head; e != nullptr; e = e->next) {
            seen.push_back(e->index);
            last = e;
        }
        EXPECT_EQ(complex->tail, last);
        EXPECT_EQ(complex->count, static_cast<std::int32_t>(seen.size()));
        return seen;
    };
    // A stopped silent element has no voice to end with: the step frees it.
    struct Case {
        std::vector<int> stop;
        std::vector<int> left;
    };
    for (const Case& c : {Case{{1}, {0, 2, 3}}, Case{{0, 3}, {2}}}) {
        for (const int index : c.stop)
            qivKestoComplexInfo_StopElement(complex, index, 7);
        EXPECT_EQ(qivKestoComplexInfo_ExecuteServerStep(complex, 1016000, true, &error), 1);
        EXPECT_EQ(indices(), c.left);
    }
    qivKestoComplexInfo_StopElement(complex, 2, 7);
    EXPECT_EQ(qivKestoComplexInfo_ExecuteServerStep(complex, 1032000, true, &error), 15);
    EXPECT_EQ(complex->head, nullptr);
    EXPECT_EQ(complex->tail, nullptr);
}

TEST_F(QivKestoSoundTest, PlaybackTimeStaysRightPastThirtyTwoBitsOfMicroseconds)
{
    KestoSoundPlayer* player = MakePlayer();
    KestoSoundParameter* silent = MakeSet();
    qivKestoSoundParameter_SetFloat(silent, 0, 0.0F);
    const auto wav = MakeWav16(1, 48000, Ramp(1, 480, 3));
    // The virtual sound ends after about 73 minutes.
    const KestoSoundVoiceSettings settings = VirtualWhenSilent(4400000);
    qivKestoSoundPlayer_SetElementPointerSetting(player, AddWave(player, wav, 1), &settings, 0);
    const std::int32_t id = qivKestoSoundPlayer_StartDefault(player, silent);
    qivKestoSoundPlayer_JoinGroup(player);
    const std::int32_t group = player->group.load();
    qivKestoLog_SetTimerCallback(ReadTestClock, nullptr);
    auto stepAt = [&](std::uint64_t us) {
        g_clock = us;
        qivKestoLog_UpdateTimeStamp();
        qivKestoSound_ExecuteGroup(group);
    };
    stepAt(1000000);
    stepAt(1000000 + (std::uint64_t{1} << 32) + 5000000);
    EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackTime(player, id), ((std::int64_t{1} << 32) + 5000000) / 1000);
    EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackStatus(player, id), 2);
    stepAt(1000000 + 4400001000ULL);
    EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackStatus(player, id), 3);
    EXPECT_EQ(FreeReasons(), std::vector<int>{17});
}

TEST_F(QivKestoSoundTest, AFullGroupGivesUpItsOldestVoiceToANewSound)
{
    ASSERT_NE(WavePool(8), nullptr);
    const std::int32_t limits[] = {4, 4, 2, 4};
    ASSERT_TRUE(qivKestoSoundVoice_SetGroupLimits(4, limits));
    const auto wav = MakeWav16(2, 48000, Ramp(2, 4800, 4));
    KestoSoundParameter* set = MakeSet();
    std::vector<KestoSoundVoice*> voices;
    for (int i = 0; i < 3; ++i) {
        KestoSoundPlayer* player = MakePlayer();
        qivKestoSoundPlayer_SetElementVoiceLimitGroup(player, AddWave(player, wav), 2);
        voices.push_back(FirstVoice(qivKestoSoundPlayer_StartDefault(player, set)));
        ASSERT_NE(voices.back(), nullptr);
    }
    EXPECT_EQ(voices[0]->voice, nullptr);
    EXPECT_NE(voices[1]->voice, nullptr);
    EXPECT_NE(voices[2]->voice, nullptr);
    EXPECT_EQ(qivKestoSoundVoice_GetGroupFreeCount(2), 0);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 2);

    ErrorCapture errors;
    const std::int32_t zero[] = {0};
    ASSERT_TRUE(qivKestoSoundVoice_SetGroupLimits(1, zero));
    KestoSoundPlayer* refused = MakePlayer();
    qivKestoSoundPlayer_SetElementVoiceLimitGroup(refused, AddWave(refused, wav), 0);
    EXPECT_EQ(qivKestoSoundPlayer_StartDefault(refused, set), -1);
    EXPECT_EQ(errors.Count("W2011012702"), 1);
    EXPECT_FALSE(qivKestoSoundVoice_SetGroupLimits(5, limits));
    EXPECT_EQ(errors.Count("E2010022701"), 1);
}

TEST_F(QivKestoSoundTest, PitchIsLimitedByMaxPitchAndAPitchDownStartsAtTheOriginalRate)
{
    ASSERT_NE(WavePool(4), nullptr);
    const auto wav = MakeWav16(2, 48000, Ramp(2, 48000, 5));
    struct Case {
        float cents;
        float first;
        float later;
    };
    for (const Case& c : {Case{1500.0F, 2.0F, 2.0F}, Case{-1200.0F, 1.0F, 0.5F}}) {
        ErrorCapture errors;
        KestoSoundPlayer* player = MakePlayer();
        KestoSoundParameter* set = MakeSet();
        qivKestoSoundParameter_SetFloat(set, 3, c.cents);
        AddWave(player, wav);
        const std::int32_t id = qivKestoSoundPlayer_StartDefault(player, set);
        qivKestoSoundPlayer_JoinGroup(player);
        KestoSoundVoice* sv = FirstVoice(id);
        ASSERT_NE(sv, nullptr);
        ASSERT_NE(sv->voice, nullptr);
        QivKestoPlayerHn low = sv->voice->player;
        // The start step sets the rate that the voice's first frame plays.
        qivKestoLog_UpdateTimeStamp();
        qivKestoSound_ExecuteGroup(player->group.load());
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetFrequencyRatio(low), c.first) << c.cents;
        harness_.Execute(3);
        EXPECT_FLOAT_EQ(qivKestoPlayer_GetFrequencyRatio(low), c.later) << c.cents;
        if (c.cents > 1200.0F) {
            ASSERT_EQ(errors.Count("W2020033003"), 1);
            for (const std::string& m : errors.Messages()) {
                if (m.rfind("W2020033003", 0) == 0) {
                    EXPECT_NE(m.find("up to 1500.(Cue: (Not Cue)DATA)"), std::string::npos) << m;
                }
            }
        }
        qivKestoSoundPlayer_LeaveGroup(player);
    }
}

TEST_F(QivKestoSoundTest, MutingSilencesTheVoiceAndKeepsTheVolumeParameter)
{
    ASSERT_NE(WavePool(4), nullptr);
    const auto wav = MakeWav16(2, 48000, Ramp(2, 48000, 6));
    KestoSoundPlayer* player = MakePlayer();
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_SetFloat(set, 0, 0.5F);
    AddWave(player, wav);
    KestoSoundVoice* sv = FirstVoice(qivKestoSoundPlayer_StartDefault(player, set));
    ASSERT_NE(sv, nullptr);
    qivKestoSoundPlayer_JoinGroup(player);
    harness_.Execute(3);
    ASSERT_NE(sv->voice, nullptr);
    EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(sv->voice->player), 0.5F);
    qivKestoSoundParameter_SetInt(set, 182, 1);
    harness_.Execute(1);
    EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(sv->voice->player), 0.0F);
    float stored = 0.0F;
    qivKestoSoundParameter_GetVolume(set, &stored, 0);
    EXPECT_FLOAT_EQ(stored, 0.5F);
    qivKestoSoundParameter_SetInt(set, 182, 0);
    harness_.Execute(1);
    EXPECT_FLOAT_EQ(qivKestoPlayer_GetVolume(sv->voice->player), 0.5F);
}

TEST_F(QivKestoSoundTest, AStoppedElementIsFreedWithItsReasonOnceItsVoiceStopped)
{
    ASSERT_NE(WavePool(4), nullptr);
    const auto wav = MakeWav16(2, 48000, Ramp(2, 48000, 7));
    KestoSoundParameter* set = MakeSet();
    for (const std::int32_t reason : {44, KESTO_SOUND_NO_STOP_REASON}) {
        g_lines.clear();
        KestoSoundPlayer* player = MakePlayer();
        AddWave(player, wav);
        const std::int32_t id = qivKestoSoundPlayer_StartDefault(player, set);
        qivKestoSoundPlayer_JoinGroup(player);
        harness_.Execute(3);
        ASSERT_EQ(qivKestoSoundPlayer_GetPlaybackStatus(player, id), 2);
        qivKestoSoundPlayer_StopElement(player, id, 0, reason);
        harness_.Execute(3);
        EXPECT_EQ(qivKestoSoundPlayer_GetPlaybackStatus(player, id), 3);
        EXPECT_EQ(FreeReasons(), std::vector<int>{reason == 44 ? 44 : 25});
        qivKestoSoundPlayer_LeaveGroup(player);
    }
}

TEST_F(QivKestoSoundTest, AVirtualSoundThatBecomesAudibleStartsWhereItWouldBe)
{
    ASSERT_NE(WavePool(4), nullptr);
    const auto ramp = Ramp(1, 4 * 48000, 8);
    const auto wav = MakeWav16(1, 48000, ramp);
    KestoSoundPlayer* player = MakePlayer();
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_SetFloat(set, 0, 0.0F);
    const KestoSoundVoiceSettings settings = VirtualWhenSilent();
    qivKestoSoundPlayer_SetElementPointerSetting(player, AddWave(player, wav, 1), &settings, 0);
    const std::int32_t id = qivKestoSoundPlayer_StartDefault(player, set);
    KestoSoundVoice* sv = FirstVoice(id);
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(sv->voice, nullptr);
    qivKestoSoundPlayer_JoinGroup(player);
    // 3 s of virtual playback, less the part of a frame the period rounds off.
    harness_.Execute(1 + 180);
    EXPECT_EQ(sv->voice, nullptr);
    qivKestoSoundParameter_SetFloat(set, 0, 1.0F);
    harness_.Execute(1);
    ASSERT_NE(sv->voice, nullptr);
    harness_.Execute(2);
    const CapturedVoice* captured = CaptureOutput::Of(qivKestoPlayer_GetVoice(sv->voice->player));
    ASSERT_NE(captured, nullptr);
    ASSERT_FALSE(captured->samples.empty());
    ASSERT_FALSE(captured->samples[0].empty());
    // The first sample heard is the one 3 s (plus at most one frame) in.
    const float first = captured->samples[0][0];
    std::int64_t at = -1;
    for (std::int64_t f = 144000; f < 144000 + 800 && at < 0; ++f)
        if (static_cast<float>(ramp[0][static_cast<std::size_t>(f)]) / 32768.0F == first &&
            static_cast<float>(ramp[0][static_cast<std::size_t>(f + 1)]) / 32768.0F == captured->samples[0][1])
            at = f;
    EXPECT_GE(at, 144000);
}

TEST_F(QivKestoSoundTest, SignallingAnElementRaisesTheFlagThatItsPlayersNextStepTakes)
{
    ASSERT_NE(WavePool(4), nullptr);
    const auto wav = MakeWav16(2, 48000, Ramp(2, 48000, 8));
    KestoSoundParameter* set = MakeSet();
    KestoSoundPlayer* player = MakePlayer();
    AddWave(player, wav);
    const std::int32_t id = qivKestoSoundPlayer_StartDefault(player, set);
    qivKestoSoundPlayer_JoinGroup(player);
    harness_.Execute(3);
    KestoComplexInfo* complex = qivKestoComplexInfo_GetById(id);
    KestoSoundVoice* sv = FirstVoice(id);
    ASSERT_NE(sv, nullptr);
    ASSERT_NE(sv->voice, nullptr);
    QivKestoPlayerHn low = sv->voice->player;
    constexpr std::uint32_t kSignalTaken = 32;
    EXPECT_EQ(qivKestoPlayer_GetInternalStatus(low) & kSignalTaken, 0U);
    qivKestoComplexInfo_SignalElement(complex, 1); // no element with that index
    qivKestoComplexInfo_SignalElement(complex, 0);
    EXPECT_EQ(qivKestoPlayer_GetInternalStatus(low) & kSignalTaken, 0U) << "taken by the step, not by the call";
    harness_.Execute(1);
    EXPECT_EQ(qivKestoPlayer_GetInternalStatus(low) & kSignalTaken, kSignalTaken);
    harness_.Execute(1);
    EXPECT_EQ(qivKestoPlayer_GetInternalStatus(low) & kSignalTaken, 0U) << "taken once";
    qivKestoSoundPlayer_LeaveGroup(player);
}
