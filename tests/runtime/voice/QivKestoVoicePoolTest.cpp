#include <gtest/gtest.h>

#include "platform/thread/Sleep.h"
#include "runtime/voice/QivKestoCodecPlayer.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoInstrument.h"
#include "runtime/voice/QivKestoKwbFile.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class QivKestoVoicePoolTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        qivKestoExVoicePool_FreeAll();
    }
    CoreSession core;
    CaptureOutput output{2};
};

QivKestoVoiceSpec Spec(std::uint32_t format, std::int32_t channels = 2)
{
    QivKestoVoiceSpec spec;
    spec.formatBit = format;
    spec.channels = channels;
    spec.samplingRate = 44100;
    return spec;
}

TEST_F(QivKestoVoicePoolTest, AllocationApiDefaultsSizesAndRefusals)
{
    ErrorCapture capture;
    QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateXpaVoicePool(nullptr, nullptr, 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(qivKestoVoicePool_GetNumVoices(pool), 8);
    EXPECT_EQ(qivKestoVoicePool_GetCapabilities(pool)->maxChannels, 2);
    EXPECT_EQ(qivKestoVoicePool_GetCapabilities(pool)->maxSamplingRate, 48000);
    EXPECT_EQ(qivKestoVoicePool_GetCapabilities(pool)->streamingFlag, 0);
    EXPECT_EQ(CoreSession::LiveBlocks(), 1);
    qivKestoExVoicePool_Free(pool);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);

    for (std::int32_t voices : {0, 32768}) {
        QivKestoExXpaVoicePoolConfig config;
        config.num_voices = voices;
        capture.Clear();
        EXPECT_EQ(qivKestoExVoicePool_AllocateXpaVoicePool(&config, nullptr, 0), nullptr);
        EXPECT_EQ(capture.Count("E2023042100"), 1) << voices;
    }

    // One byte short: the API's message, nothing allocated, nothing built.
    const std::int32_t size = qivKestoExVoicePool_CalculateWorkSizeForWaveVoicePool(nullptr);
    ASSERT_GT(size, 0);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size), 0);
    capture.Clear();
    EXPECT_EQ(qivKestoExVoicePool_AllocateWaveVoicePool(nullptr, work.data(), size - 1), nullptr);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "E2013062844:Failed to allocate memory.");
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);
    EXPECT_EQ(qivKestoVoicePool_First(), nullptr);

    QivKestoExZelVoicePoolConfig config;
    config.min_channels = 4;
    capture.Clear();
    QivKestoExVoicePoolHn zel = qivKestoExVoicePool_AllocateZelVoicePool(&config, nullptr, 0);
    ASSERT_NE(zel, nullptr);
    EXPECT_EQ(capture.Count("W2023032201"), 1);
    EXPECT_EQ(qivKestoVoicePool_GetMinChannels(zel), 2);

    QivKestoExWaveVoicePoolConfig streamingOnly;
    streamingOnly.is_streaming_only = 1;
    QivKestoExWaveVoicePoolConfig streaming;
    streaming.player_config.streaming_flag = 1;
    EXPECT_EQ(qivKestoExVoicePool_CalculateWorkSizeForWaveVoicePool(&streamingOnly),
              qivKestoExVoicePool_CalculateWorkSizeForWaveVoicePool(&streaming));
}

TEST_F(QivKestoVoicePoolTest, CodecPlayerIsThePlayerPlusTheDecoderPlusEight)
{
    QivKestoPlayerConfig config;
    const std::int32_t player = qivKestoPlayer_CalculateDefaultWorkSize(&config);
    const QivKestoCodecInterface* wave = nullptr;
    qivKestoCodecWave_GetInterface(&wave);
    QivKestoCodecConfig codecConfig;
    codecConfig.maxChannels = 2;
    codecConfig.maxSamplingRate = 48000;
    std::int32_t instance = 0;
    ASSERT_EQ(qivKestoCodecInstance_CalculateWorkSize(wave, &codecConfig, &instance), 0);
    EXPECT_EQ(qivKestoWavePlayer_CalculateWorkSize(nullptr), player + instance + 8);

    QivKestoPlayerHn made = qivKestoWavePlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(CoreSession::LiveBlocks(), 1);
    qivKestoPlayer_Destroy(made);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);
}

TEST_F(QivKestoVoicePoolTest, PoolVoicePlaysAndGoesBackWhenFreed)
{
    const auto wav = MakeWav16(2, 44100, Ramp(2, 3000, 4));
    QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateWaveVoicePool(nullptr, nullptr, 0);
    ASSERT_NE(pool, nullptr);
    std::int32_t reason = -1;
    QivKestoVoiceRequest request;
    request.spec = Spec(QIVKESTO_FORMAT_BIT_WAVE);
    QivKestoPoolVoice* voice = qivKestoVoicePool_AcquireVoice(&request, &reason);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(qivKestoVoicePool_GetFreeCount(pool), 7);
    qivKestoPlayer_SetData(voice->player, wav.data(), std::int32_t(wav.size()));
    qivKestoPlayer_Start(voice->player);
    ASSERT_TRUE(CoreSession::StepUntil(
        [&] { return qivKestoPlayer_GetStatus(voice->player) == QIVKESTO_PLAYER_STATUS_PLAYEND; }));
    EXPECT_EQ(CaptureOutput::Of(qivKestoPlayer_GetVoice(voice->player))->samples[0].size(), 3000u);
    qivKestoVoicePool_FreeVoice(voice, 0);
    EXPECT_EQ(qivKestoVoicePool_GetFreeCount(pool), 8);
}

// A pool built in a work area of exactly the size it asks for keeps its
// players' records (and their decoders) together, apart from their packets,
// and every voice plays as one in a pool of its own making.
TEST_F(QivKestoVoicePoolTest, APoolInTheWorkItAsksForKeepsItsPlayersTogetherAndPlaysEveryVoice)
{
    const auto wav = MakeWav16(2, 44100, Ramp(2, 3000, 4));
    for (const std::int32_t streaming : {0, 1}) {
        QivKestoExWaveVoicePoolConfig config;
        config.num_voices = 6;
        config.player_config.streaming_flag = streaming;
        const std::int32_t size = qivKestoExVoicePool_CalculateWorkSizeForWaveVoicePool(&config);
        ASSERT_GT(size, 0);
        std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
        QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateWaveVoicePool(&config, work.data(), size);
        ASSERT_NE(pool, nullptr) << streaming;
        // Each player's own work area is tens of kilobytes: neighbours a
        // record apart are in the records.
        const std::int32_t slot = qivKestoWavePlayer_CalculateWorkSize(&config.player_config);
        std::vector<QivKestoPoolVoice*> voices;
        for (std::int32_t i = 0; i < config.num_voices; ++i) {
            std::int32_t reason = -1;
            QivKestoVoiceRequest request;
            request.spec = Spec(QIVKESTO_FORMAT_BIT_WAVE);
            voices.push_back(qivKestoVoicePool_AcquireVoice(&request, &reason));
            ASSERT_NE(voices.back(), nullptr) << i;
            qivKestoPlayer_SetData(voices.back()->player, wav.data(), std::int32_t(wav.size()));
            qivKestoPlayer_Start(voices.back()->player);
        }
        for (std::int32_t i = 1; i < config.num_voices; ++i) {
            const auto* a = reinterpret_cast<const std::uint8_t*>(qivKestoVoicePool_GetVoice(pool, i - 1)->player);
            const auto* b = reinterpret_cast<const std::uint8_t*>(qivKestoVoicePool_GetVoice(pool, i)->player);
            EXPECT_LT(b - a, slot / 4) << i;
        }
        ASSERT_TRUE(CoreSession::StepUntil([&] {
            for (QivKestoPoolVoice* v : voices)
                if (qivKestoPlayer_GetStatus(v->player) != QIVKESTO_PLAYER_STATUS_PLAYEND)
                    return false;
            return true;
        }));
        for (QivKestoPoolVoice* v : voices) {
            EXPECT_EQ(CaptureOutput::Of(qivKestoPlayer_GetVoice(v->player))->samples[0].size(), 3000u);
            qivKestoVoicePool_FreeVoice(v, 0);
        }
        qivKestoExVoicePool_Free(pool);
    }
}

std::vector<std::int32_t> releaseReasons;

void RecordRelease(void*, QivKestoPoolVoice*, std::int32_t reason) { releaseReasons.push_back(reason); }

QivKestoPoolVoice* Take(const QivKestoVoiceSpec& spec, std::int16_t priority, std::int32_t request,
                        std::int32_t* reason, const QivKestoVoiceGroup* group = nullptr, std::uint8_t control = 0)
{
    QivKestoVoiceRequest r;
    r.spec = spec;
    r.priority = priority;
    r.requestNumber = request;
    r.group = group;
    r.groupFull = group != nullptr;
    r.control = control;
    r.release = RecordRelease;
    return qivKestoVoicePool_AcquireVoice(&r, reason);
}

QivKestoExVoicePoolHn WavePool(std::int32_t voices)
{
    QivKestoExWaveVoicePoolConfig config;
    config.num_voices = voices;
    return qivKestoExVoicePool_AllocateWaveVoicePool(&config, nullptr, 0);
}

TEST_F(QivKestoVoicePoolTest, FullPoolsGiveTheWeakestVoiceByPriorityThenAge)
{
    ASSERT_NE(WavePool(2), nullptr);
    const QivKestoVoiceSpec spec = Spec(QIVKESTO_FORMAT_BIT_WAVE);
    std::int32_t reason = 0;
    QivKestoPoolVoice* a = Take(spec, 5, 10, &reason);
    QivKestoPoolVoice* b = Take(spec, 3, 11, &reason);
    ASSERT_TRUE(a != nullptr && b != nullptr && a != b);

    struct Case {
        std::int16_t priority;
        std::uint8_t control;
        bool taken;
    };
    // b holds priority 3: a lower request gets nothing, an equal one takes
    // it unless control byte 1 asks for a strictly lower victim.
    for (const Case& c : {Case{2, 0, false}, Case{3, 1, false}, Case{3, 0, true}}) {
        releaseReasons.clear();
        QivKestoPoolVoice* got = Take(spec, c.priority, 12, &reason, nullptr, c.control);
        EXPECT_EQ(got != nullptr, c.taken) << c.priority << "/" << int(c.control);
        EXPECT_EQ(reason, c.taken ? QIVKESTO_VOICE_REASON_STOLEN : QIVKESTO_VOICE_REASON_NONE_FOUND);
        if (c.taken) {
            EXPECT_EQ(got, b);
            EXPECT_EQ(releaseReasons, std::vector<std::int32_t>{QIVKESTO_VOICE_REASON_STOLEN});
        }
    }
    // Equal priorities: the oldest request gives way.
    a->priority = b->priority = 4;
    a->requestNumber = 30;
    b->requestNumber = 20;
    EXPECT_EQ(Take(spec, 4, 40, &reason), b);
}

TEST_F(QivKestoVoicePoolTest, GroupVictimsAreFreedReusedOrJoinTheSteal)
{
    QivKestoExVoicePoolHn pool = WavePool(2);
    ASSERT_NE(pool, nullptr);
    const QivKestoVoiceSpec spec = Spec(QIVKESTO_FORMAT_BIT_WAVE);
    std::int32_t reason = 0;
    QivKestoPoolVoice* a = Take(spec, 1, 1, &reason);
    QivKestoPoolVoice* members[] = {a};
    const QivKestoVoiceGroup group{members, 1};

    // A pool has room: the victim is freed (14) and a free voice is bound.
    releaseReasons.clear();
    QivKestoPoolVoice* b = Take(spec, 1, 2, &reason, &group);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(releaseReasons, std::vector<std::int32_t>{QIVKESTO_VOICE_REASON_GROUP_VICTIM_FREED});

    // No room: the victim's own voice is reused (13).
    QivKestoPoolVoice* c = Take(spec, 9, 3, &reason);
    ASSERT_EQ(c, a);
    QivKestoPoolVoice* groupOfB[] = {b};
    const QivKestoVoiceGroup second{groupOfB, 1};
    releaseReasons.clear();
    EXPECT_EQ(Take(spec, 1, 4, &reason, &second), b);
    EXPECT_EQ(reason, QIVKESTO_VOICE_REASON_GROUP_VICTIM_REUSED);
    EXPECT_EQ(releaseReasons, std::vector<std::int32_t>{QIVKESTO_VOICE_REASON_GROUP_VICTIM_REUSED});

    // A group victim that outranks the request keeps its voice.
    b->priority = 5;
    EXPECT_EQ(Take(spec, 1, 5, &reason, &second), nullptr);
    EXPECT_EQ(qivKestoVoicePool_GetFreeCount(pool), 0);
}

TEST_F(QivKestoVoicePoolTest, AStealAlsoFreesAGroupVictimOfAnotherPool)
{
    ASSERT_NE(WavePool(1), nullptr);
    ASSERT_NE(qivKestoExVoicePool_AllocateZelVoicePool(nullptr, nullptr, 0), nullptr);
    std::int32_t reason = 0;
    QivKestoPoolVoice* wave = Take(Spec(QIVKESTO_FORMAT_BIT_WAVE), 1, 1, &reason);
    QivKestoPoolVoice* zel = Take(Spec(QIVKESTO_FORMAT_BIT_ZEL), 1, 2, &reason);
    ASSERT_TRUE(wave != nullptr && zel != nullptr);
    // The group's victim cannot play WAVE, so the weakest WAVE voice is
    // taken (15) and the victim is freed with it (16).
    QivKestoPoolVoice* members[] = {zel};
    const QivKestoVoiceGroup group{members, 1};
    releaseReasons.clear();
    EXPECT_EQ(Take(Spec(QIVKESTO_FORMAT_BIT_WAVE), 2, 3, &reason, &group), wave);
    EXPECT_EQ(reason, QIVKESTO_VOICE_REASON_STOLEN);
    EXPECT_EQ(releaseReasons, (std::vector<std::int32_t>{QIVKESTO_VOICE_REASON_STOLEN,
                                                         QIVKESTO_VOICE_REASON_STOLEN_GROUP}));
    EXPECT_EQ(zel->soundVoice, nullptr);
}

TEST_F(QivKestoVoicePoolTest, AnIdleVoiceIsPreferredOverOneStillPlaying)
{
    const auto wav = MakeWav16(1, 44100, Ramp(1, 40000, 2));
    ASSERT_NE(WavePool(3), nullptr);
    const QivKestoVoiceSpec spec = Spec(QIVKESTO_FORMAT_BIT_WAVE, 1);
    std::int32_t reason = 0;
    QivKestoPoolVoice* first = Take(spec, 0, 1, &reason);
    qivKestoPlayer_SetData(first->player, wav.data(), std::int32_t(wav.size()));
    qivKestoPlayer_Start(first->player);
    CoreSession::Step();
    qivKestoVoicePool_FreeVoice(first, 0);
    ASSERT_EQ(qivKestoPlayer_GetStatus(first->player), QIVKESTO_PLAYER_STATUS_PLAYING);
    QivKestoPoolVoice* next = Take(spec, 0, 2, &reason);
    EXPECT_NE(next, first);
}

TEST_F(QivKestoVoicePoolTest, InputVoicesComeFromTheKeyedPoolAndTakeNothingAway)
{
    QivKestoExWaveVoicePoolConfig keyed;
    keyed.identifier = 7;
    keyed.num_voices = 1;
    QivKestoExVoicePoolHn other = WavePool(1);
    QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateWaveVoicePool(&keyed, nullptr, 0);
    ASSERT_NE(pool, nullptr);
    const int input = 0;
    int record = 0;
    releaseReasons.clear();
    EXPECT_EQ(qivKestoVoicePool_AcquireInputVoice(7, 1, 0, nullptr, RecordRelease, &record), nullptr);
    QivKestoPoolVoice* voice = qivKestoVoicePool_AcquireInputVoice(7, 1, 5, &input, RecordRelease, &record);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->pool, pool);
    EXPECT_EQ(voice->input, &input);
    EXPECT_EQ(voice->soundVoice, &record);
    EXPECT_EQ(voice->entryValue, 5);
    // The keyed pool is full and the other pool has another key.
    EXPECT_EQ(qivKestoVoicePool_AcquireInputVoice(7, 2, 0, &input, RecordRelease, &record), nullptr);
    EXPECT_EQ(qivKestoVoicePool_GetFreeCount(other), 1);
    qivKestoVoicePool_FreeVoice(voice, 4);
    EXPECT_EQ(releaseReasons, std::vector<std::int32_t>{4});
    EXPECT_EQ(voice->input, nullptr);
    EXPECT_EQ(qivKestoVoicePool_GetFreeCount(pool), 1);
}

TEST_F(QivKestoVoicePoolTest, NoMatchingPoolWarnsOnceByTheClosestMismatch)
{
    ErrorCapture capture;
    std::int32_t reason = 0;
    EXPECT_EQ(Take(Spec(QIVKESTO_FORMAT_BIT_WAVE), 0, 1, &reason), nullptr);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"W2010072217"});
    EXPECT_EQ(reason, QIVKESTO_VOICE_REASON_NONE_FOUND);

    ASSERT_NE(WavePool(1), nullptr);
    struct Case {
        QivKestoVoiceSpec spec;
        const char* id;
    };
    QivKestoVoiceSpec other = Spec(QIVKESTO_FORMAT_BIT_WAVE);
    other.identifier = 7;
    QivKestoVoiceSpec wide = Spec(QIVKESTO_FORMAT_BIT_WAVE, 6);
    QivKestoVoiceSpec fast = Spec(QIVKESTO_FORMAT_BIT_WAVE);
    fast.samplingRate = 96000;
    QivKestoVoiceSpec streamed = Spec(QIVKESTO_FORMAT_BIT_WAVE);
    streamed.streaming = 1;
    QivKestoVoiceSpec renderer = Spec(QIVKESTO_FORMAT_BIT_WAVE);
    renderer.soundRendererType = 5;
    for (const Case& c : {Case{other, "W2010072211"}, Case{Spec(QIVKESTO_FORMAT_BIT_AIFF), "W2010072212"},
                          Case{wide, "W2010072213"}, Case{fast, "W2010072214"}, Case{streamed, "W2010072215"},
                          Case{renderer, "W2012120601"}}) {
        capture.Clear();
        EXPECT_EQ(Take(c.spec, 0, 1, &reason), nullptr);
        EXPECT_EQ(capture.Ids(), std::vector<std::string>{c.id});
    }
}

TEST_F(QivKestoVoicePoolTest, FreeAllKeepsTheKcfPoolAndUsageIsReported)
{
    QivKestoExVoicePoolHn kcf = WavePool(2);
    QivKestoExVoicePoolHn other = WavePool(1);
    qivKestoExVoicePool_MarkKcfPool(kcf);
    std::int32_t reason = 0;
    Take(Spec(QIVKESTO_FORMAT_BIT_WAVE), 0, 1, &reason);
    std::int32_t used = -1;
    std::int32_t total = -1;
    qivKestoExVoicePool_GetNumUsedVoices(kcf, &used, &total);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(total, 2);
    qivKestoExVoicePool_GetNumUsedVoices(kcf, nullptr, nullptr);
    qivKestoExVoicePool_FreeAll();
    EXPECT_EQ(qivKestoVoicePool_First(), kcf);
    EXPECT_EQ(qivKestoVoicePool_Next(kcf), nullptr);
    EXPECT_EQ(qivKestoVoicePool_IsKcfPool(kcf), 1);
    (void)other;
    qivKestoExVoicePool_Free(kcf);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);
}

std::atomic<int> sleeps{0};

TEST_F(QivKestoVoicePoolTest, ReleasingAnIdlePoolReturnsWithoutSleeping)
{
    ErrorCapture capture;
    Qivx::Platform::SetSleepObserver([](std::int32_t) { ++sleeps; });
    sleeps = 0;
    QivKestoExVoicePoolHn pool = WavePool(2);
    std::int32_t reason = 0;
    Take(Spec(QIVKESTO_FORMAT_BIT_WAVE), 0, 1, &reason); // lent out, not playing
    qivKestoExVoicePool_Free(pool);
    EXPECT_EQ(sleeps.load(), 0);
    EXPECT_EQ(qivKestoVoicePool_First(), nullptr);
    qivKestoExVoicePool_Free(nullptr);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2010032901"});
    Qivx::Platform::SetSleepObserver(nullptr);
}

struct FakeInstrument {
    std::vector<QivKestoInstrumentEvent> events;
    std::int32_t active = 1;
    std::int32_t rendered = 0; // frames so far
};

// The fake's sample of a channel at a frame.
float FakeSample(std::int32_t channel, std::int32_t frame) { return float(channel) + float(frame % 1000) * 0.001f; }

FakeInstrument* Fake(QivKestoInstrumentHn instance) { return *static_cast<FakeInstrument**>(instance); }

const QivKestoInstrumentInterface kFake = [] {
    QivKestoInstrumentInterface ops{};
    ops.version = 3;
    ops.name = "FakeSynth";
    ops.calculateWorkSize = [](const QivKestoInstrumentInstanceConfig*) { return std::int32_t(sizeof(void*)); };
    ops.create = [](const QivKestoInstrumentInstanceConfig*, void* work, std::int32_t) -> QivKestoInstrumentHn {
        *static_cast<FakeInstrument**>(work) = new FakeInstrument;
        return work;
    };
    ops.destroy = [](QivKestoInstrumentHn instance) { delete Fake(instance); };
    ops.sendEvents = [](QivKestoInstrumentHn instance, const QivKestoInstrumentEvent* events, std::int32_t count) {
        Fake(instance)->events.insert(Fake(instance)->events.end(), events, events + count);
    };
    ops.isActive = [](QivKestoInstrumentHn instance) { return Fake(instance)->active; };
    ops.getOutputFormat = [](QivKestoInstrumentHn, std::int32_t* channels, std::int32_t* rate) {
        *channels = 2;
        *rate = 48000;
        return 0;
    };
    ops.render = [](QivKestoInstrumentHn instance, float* const* outputs, std::int32_t channels, std::int32_t frames) {
        FakeInstrument* fake = Fake(instance);
        for (std::int32_t c = 0; c < channels; ++c)
            for (std::int32_t f = 0; f < frames; ++f)
                outputs[c][f] = FakeSample(c, fake->rendered + f);
        fake->rendered += frames;
    };
    return ops;
}();

// A plug-in that cannot say what it renders.
const QivKestoInstrumentInterface kFormatless = [] {
    QivKestoInstrumentInterface ops = kFake;
    ops.name = "Formatless";
    ops.getOutputFormat = [](QivKestoInstrumentHn, std::int32_t*, std::int32_t*) { return -1; };
    return ops;
}();

TEST_F(QivKestoVoicePoolTest, InstrumentPoolsDriveTheRegisteredInstrument)
{
    ErrorCapture capture;
    qivKestoInstrument_ResetRegistryForTest();
    ASSERT_TRUE(qivKestoInstrument_RegisterInterface(&kFake));
    QivKestoExInstrumentVoicePoolConfig config;
    config.num_voices = 2;
    config.player_config.interface_name = "FakeSynth";
    QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateInstrumentVoicePool(&config, nullptr, 0);
    ASSERT_NE(pool, nullptr);
    QivKestoPlayerHn player = qivKestoVoicePool_GetVoice(pool, 0)->player;
    const QivKestoInstrumentEvent notes[] = {{1, 60, 0.5f}, {2, 60, 0.0f}};
    qivKestoInstrumentPlayer_SendEvents(player, notes, 2, 0);
    EXPECT_EQ(qivKestoInstrumentPlayer_IsActive(player), 1);
    EXPECT_TRUE(capture.Ids().empty());

    // A WAVE player has no instrument.
    QivKestoPlayerHn wave = qivKestoWavePlayer_Create(nullptr, nullptr, 0);
    qivKestoInstrumentPlayer_SendEvents(wave, notes, 2, 0);
    EXPECT_EQ(capture.Count("E2019100101"), 1);
    qivKestoPlayer_Destroy(wave);

    qivKestoEx_SetServerThreadPriority(10);
    EXPECT_EQ(capture.Count("E2010082805"), 1);

    // The decode loop renders through the instrument until stopped.
    std::vector<std::int32_t> statuses;
    qivKestoPlayer_SetStatusCallback(
        player, [](void* user, QivKestoPlayerHn, std::int32_t status) {
            static_cast<std::vector<std::int32_t>*>(user)->push_back(status);
        }, &statuses);
    ASSERT_EQ(qivKestoPlayer_Start(player), 0);
    CapturedVoice* voice = CaptureOutput::Of(qivKestoPlayer_GetVoice(player));
    ASSERT_TRUE(CoreSession::StepUntil([&] { return !voice->samples.empty() && voice->samples[0].size() >= 3000; }));
    EXPECT_EQ(voice->channels, 2);
    EXPECT_EQ(voice->samplingRate, 48000);
    for (std::int32_t c = 0; c < 2; ++c)
        for (std::size_t f = 0; f < voice->samples[std::size_t(c)].size(); ++f)
            ASSERT_EQ(voice->samples[std::size_t(c)][f], FakeSample(c, std::int32_t(f))) << c << " " << f;
    qivKestoPlayer_Stop(player, 0);
    CoreSession::Step();
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{1, 2, 0}));

    ASSERT_TRUE(qivKestoInstrument_RegisterInterface(&kFormatless));
    QivKestoInstrumentPlayerConfig formatless;
    formatless.interface_name = "Formatless";
    capture.Clear();
    EXPECT_EQ(qivKestoInstrumentPlayer_Create(&formatless, nullptr, 0), nullptr);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2019103100"});
    qivKestoExVoicePool_Free(pool);
    qivKestoInstrument_ResetRegistryForTest();
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);
}

// Log lines without the marker, time stamp and thread id.
std::vector<std::string> logLines;

void KeepLine(void*, const char* line)
{
    std::string text = line;
    for (int field = 0; field < 3; ++field)
        text = text.substr(text.find(", ") + 2);
    logLines.push_back(text);
}

TEST_F(QivKestoVoicePoolTest, AllocationsWriteTheirLogLines)
{
    logLines.clear();
    ASSERT_TRUE(qivKestoLog_AddLogCallback(KeepLine, nullptr, 1u << 15));
    QivKestoExVoicePoolHn xpa = qivKestoExVoicePool_AllocateXpaVoicePool(nullptr, nullptr, 0);
    QivKestoExXpaMxVoicePoolConfig mx;
    mx.identifier = 3;
    mx.streaming_flag = 1;
    QivKestoExVoicePoolHn xpaMx = qivKestoExVoicePool_AllocateXpaMxVoicePool(&mx, nullptr, 0);
    QivKestoExXpaVoicePoolConfig internal;
    internal.num_voices = 0;
    EXPECT_EQ(qivKestoExVoicePool_AllocateXpaVoicePoolInternal(&internal, nullptr, 0), nullptr);
    qivKestoLog_RemoveLogCallbacks();
    ASSERT_NE(xpa, nullptr);
    ASSERT_NE(xpaMx, nullptr);
    auto hex = [](const void* p) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(reinterpret_cast<std::uintptr_t>(p) & 0xFFFFFFFFu));
        return std::string(text);
    };
    const std::string renderer = qivKestoMonitor_GetSoundRendererName(2);
    EXPECT_EQ(logLines, (std::vector<std::string>{
                            "ExVoicePool_AllocateXpaVoicePool, 0x00000000, 0x00000000, 0",
                            "ExXpaVoicePoolConfig, 0, 8, 2, 48000, FALSE, " + renderer + ", 0",
                            "ExVoicePoolHn, " + hex(xpa),
                            "ExVoicePool_AllocateXpaMxVoicePool, " + hex(&mx) + ", 0x00000000, 0",
                            "ExXpaMxVoicePoolConfig, 3, 8, 2, 48000, TRUE",
                            "ExVoicePoolHn, " + hex(xpaMx),
                        }));
}

}  // namespace
