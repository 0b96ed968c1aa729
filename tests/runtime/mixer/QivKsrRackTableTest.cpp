#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrRack.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrDspRegistry.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/runtime/mixer/MixerSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kSpatialKind = 16;

// The racks whose output is the spatial voice get a silent stand-in.
void StandInSpatialOutput() { qivKestoOutput_SetInterface(kSpatialKind, qivKestoOutput_GetSilentInterface()); }

QivKestoExKsrRackConfig LinkedConfig(std::int32_t code, std::int32_t channels, std::int32_t layout)
{
    QivKestoExKsrRackConfig c;
    c.output_channels = channels;
    c.speaker_mapping = layout;
    c.sound_renderer_type = code;
    c.num_buses = 8;
    return c;
}

std::vector<std::int32_t> g_chunks;
std::int32_t RecordChunk(void*, std::int32_t, std::int32_t frames, float* const*)
{
    g_chunks.push_back(frames);
    return frames;
}

// A user effect that keeps the last value it wrote into shared slot 5 and
// counts the times it found another there.
struct SlotProbe {
    float mark = 0.0F;
    int foreign = 0;
};
std::int32_t ProbeSize(const KfxConfig*) { return sizeof(SlotProbe) + 16; }
KfxHn ProbeCreate(const KfxConfig*, void* work, std::int32_t) { return new (work) SlotProbe; }
void ProbeNothing(KfxHn) {}
void ProbeProcess(KfxHn h, const float* const*, float* const*, std::uint32_t, std::int32_t, std::int32_t* result)
{
    auto* probe = static_cast<SlotProbe*>(h);
    QivKfxSharedBuffer slot{};
    qivkfx_shared_buffer_get(&slot, 5);
    float seen = 0.0F;
    std::memcpy(&seen, slot.channels[0], sizeof seen);
    if (seen != 0.0F && seen != probe->mark)
        ++probe->foreign;
    std::memcpy(slot.channels[0], &probe->mark, sizeof probe->mark);
    slot.state = 1;
    qivkfx_shared_buffer_set(5, &slot);
    *result = 1;
}
void ProbeSet(KfxHn, std::uint32_t, float) {}
float ProbeGet(KfxHn, std::uint32_t) { return 0.0F; }
void ProbeChannels(KfxHn, std::int32_t* in, std::int32_t* out) { *in = *out = 2; }
const char* ProbeName() { return "User/SlotProbe"; }
const KfxInterface kProbe{ProbeName, ProbeSize, ProbeCreate, ProbeNothing, ProbeNothing, ProbeProcess,
                          ProbeSet,  ProbeGet,  ProbeNothing, ProbeChannels};

SlotProbe* AttachProbe(std::int32_t rackId, std::vector<std::uint8_t>& work, float mark)
{
    QivKsrDspChainDesc d{};
    d.numSlots = 1;
    d.slots[0].pluginType = QIVKSR_DSP_PLUGIN_NAMED;
    d.slots[0].effectName = "User/SlotProbe";
    d.slots[0].config.num_input_channels = d.slots[0].config.num_output_channels = 2;
    d.slots[0].config.sampling_rate = 48000;
    d.slots[0].config.max_samples_per_process = 256;
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    qivKsrBusMixer_Lock(m);
    qivKestoKsr_AttachDsp(&m->buses[0]->chain, &d, work.data());
    qivKsrBusMixer_Unlock(m);
    auto* probe = static_cast<SlotProbe*>(m->buses[0]->chain.slots[0].instance);
    probe->mark = mark;
    return probe;
}

} // namespace

// Without the output that plays vibration the preview racks are left out
// quietly: a start of the low-level parts alone is no failure.
TEST(QivKsrRackTable, NoVibrationOutputLeavesThePreviewRacksOutWithoutAnError)
{
    ErrorCapture errors;
    KsrRenderHarness harness(2, 48000, KsrRenderHarness::Output::Offline, false);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{});
    EXPECT_EQ(qivKestoExKsr_GetVibrationPreviewRackId(0), -1);
    EXPECT_EQ(qivKestoExKsr_GetMaterialPreviewRackId(0), -1);
    EXPECT_EQ(qivKestoExKsr_IsRackValid(0), 1);
}

TEST(QivKsrRackTable, IdsOfTheReservedRacks)
{
    ErrorCapture errors;
    KsrRenderHarness harness(6);
    EXPECT_EQ(qivKestoKsr_GetMaxRacks(), 8);
    EXPECT_EQ(qivKestoKsr_GetTableSize(), 19);
    EXPECT_EQ(qivKestoKsr_GetUnderlyingOutputRackId(), 9);
    EXPECT_EQ(qivKestoExKsr_GetVibrationPreviewRackId(0), 16);
    EXPECT_EQ(qivKestoExKsr_GetMaterialPreviewRackId(0), 17);
    EXPECT_EQ(qivKestoKsr_GetRackChannels(16), 2);
    EXPECT_EQ(qivKestoExKsr_Get714RackId(1), -1);
    EXPECT_EQ(errors.Count("E2022120522"), 1);
    EXPECT_EQ(qivKestoExKsr_GetToolPreviewRackId(0), 0);
    EXPECT_EQ(qivKestoExKsrRack_GetHandle(8 + 11 + 5), nullptr);
    EXPECT_EQ(qivKestoKsr_GetRackChannelMask(0), 0xC0FU);

    // A spatial kind plays through the spatial voice.
    QivKestoExKsrRackConfig ambisonics = LinkedConfig(0x10004, 4, 9);
    std::vector<std::uint8_t> ambisonicsWork(static_cast<std::size_t>(std::max(qivKestoKsr_ValidateConfig(&ambisonics), 0)));
    const std::int32_t ambisonicsId = qivKestoKsrRack_CreateForKcfLinkage(
        &ambisonics, ambisonicsWork.data(), std::int32_t(ambisonicsWork.size()));
    EXPECT_GE(ambisonicsId, 0);
    EXPECT_EQ(qivKestoExKsr_GetAmbisonicsRackId(0), ambisonicsId);
    EXPECT_EQ(errors.Count("E2017060101"), 0);
    QivKestoExKsrRackConfig stereo = ambisonics;
    stereo.sound_renderer_type = 2;
    EXPECT_EQ(qivKestoKsrRack_CreateForKcfLinkage(&stereo, nullptr, 0), -1);
    EXPECT_EQ(errors.Count("E2022113003"), 1);

    // No configuration: the defaults, eight application racks on six
    // channels.
    qivKestoKsr_Finalize();
    std::vector<std::uint8_t> work(std::size_t(std::max(qivKestoKsr_CalculateWorkSize(nullptr), 0)));
    qivKestoKsr_Initialize(nullptr, work.data(), std::int32_t(work.size()));
    EXPECT_EQ(qivKestoKsr_GetMaxRacks(), 8);
    EXPECT_EQ(qivKestoKsr_GetRackChannels(0), 6);
    qivKestoKsr_Finalize();
}

TEST(QivKsrRackTable, OneCycleAtSixtyHertzRendersInChunksOfAtMost256)
{
    KsrRenderHarness harness(2, 48000, KsrRenderHarness::Output::Silent);
    const std::int32_t underlying = qivKestoKsr_GetUnderlyingOutputRackId();
    g_chunks.clear();
    qivKestoKsr_SetRackOutputHook(underlying, RecordChunk, nullptr);
    harness.Step();
    EXPECT_EQ(g_chunks, (std::vector<std::int32_t>{256, 256, 256, 96}));
    QivKsrRackStatistics statistics{};
    ASSERT_TRUE(qivKestoKsr_GetRackStatistics(underlying, &statistics));
    EXPECT_EQ(statistics.lastSamples, 864u);
    EXPECT_EQ(statistics.cycleCount, 1u);
    qivKestoKsr_SetRackOutputHook(underlying, nullptr, nullptr);
}

TEST(QivKsrRackTable, LinkedRacksRefuseTheApplicationsDestroyAndKeepSounding)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    StandInSpatialOutput();
    ErrorCapture errors;
    QivKestoExKsrRackConfig surround = LinkedConfig(4, 12, 7);
    const std::int32_t id = qivKestoKsrRack_CreateForKcfLinkage(&surround, nullptr, 0);
    ASSERT_EQ(id, 8 + 4);
    EXPECT_EQ(qivKestoExKsr_Get714RackId(0), id);
    qivKestoExKsrRack_AttachDspBusSetting(id, "Mixer", nullptr, 0);
    ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(id));
    session.Execute(2);
    std::int64_t before = 0;
    qivKestoExKsrRack_GetSampleCount(id, &before, nullptr);

    qivKestoExKsrRack_Destroy(id);
    ASSERT_EQ(errors.Count("E2017060102"), 1);
    const std::vector<std::string> messages = errors.Messages();
    EXPECT_TRUE(std::find(messages.begin(), messages.end(),
                          "E2017060102:KCF linkage KSR Rack cannot destroy by application.") != messages.end());
    EXPECT_TRUE(qivKestoExKsrRack_HasDspBusSetting(id));
    EXPECT_EQ(qivKestoKsr_GetRack(id)->paused, 0);
    session.Execute(2);
    std::int64_t after = 0;
    qivKestoExKsrRack_GetSampleCount(id, &after, nullptr);
    EXPECT_GT(after, before);

    // A fallback rack of the application's may go.
    QivKestoExKsrRackConfig fallback;
    fallback.output_channels = 2;
    const std::int32_t spare = qivKestoExKsrRack_CreateFallback(&fallback, nullptr, 0);
    ASSERT_EQ(spare, 8 + 6);
    EXPECT_EQ(qivKestoExKsrRack_CreateFallback(&fallback, nullptr, 0), -1);
    EXPECT_EQ(errors.Count("E2023101803"), 1);
    qivKestoExKsrRack_Destroy(spare);
    EXPECT_EQ(qivKestoKsr_GetRack(spare), nullptr);
    EXPECT_EQ(qivKestoExKsr_GetFallbackRackId(0), -1);
    qivKestoOutput_SetInterface(kSpatialKind, nullptr);
}

TEST(QivKsrRackTable, ReservedRacksBeyondId127KeepSettingsThatFinalisationFrees)
{
    {
        MixerSession session(2, 127);
        ASSERT_TRUE(session.Started());
        StandInSpatialOutput();
        QivKestoExKsrRackConfig passThrough = LinkedConfig(0x20004, 2, 2);
        const std::int32_t id = qivKestoKsrRack_CreateForKcfLinkage(&passThrough, nullptr, 0);
        ASSERT_EQ(id, 127 + 7);
        qivKestoExKsrRack_AttachDspBusSetting(id, "Mixer", nullptr, 0);
        EXPECT_TRUE(qivKestoExKsrRack_HasDspBusSetting(id));
        EXPECT_EQ(qivKestoExKsrRack_GetBusNumber(id, "EQ"), 2);
        session.Execute(1);
        const std::int64_t held = session.Harness().BlocksHeld();
        qivKestoExKsr_Finalize();
        // The setting's memory went back with the finalisation.
        EXPECT_LT(session.Harness().BlocksHeld(), held);
        EXPECT_FALSE(qivKestoExKsrRack_HasDspBusSetting(id));
        EXPECT_FALSE(qivKsrDsp_IsRegistryInitialized());
        EXPECT_EQ(qivKestoKsr_GetTableSize(), 0);
        qivKestoExKsr_Finalize();
        qivKestoOutput_SetInterface(kSpatialKind, nullptr);
    }
}

TEST(QivKsrRackTable, RacksKeepTheirOwnSharedBufferSlots)
{
    KsrRenderHarness harness(2);
    static const KfxInterfaceWithVersion record{2, &kProbe};
    qivKestoExKsrRack_RegisterEffectInterface(&record);
    QivKestoExKsrRackConfig other;
    other.output_channels = 2;
    const std::int32_t fallback = qivKestoExKsrRack_CreateFallback(&other, nullptr, 0);
    ASSERT_GT(fallback, 0);
    std::vector<std::uint8_t> a(256), b(256);
    SlotProbe* first = AttachProbe(0, a, 1.0F);
    SlotProbe* second = AttachProbe(fallback, b, 2.0F);
    for (int step = 0; step < 10; ++step)
        harness.Step();
    EXPECT_EQ(first->foreign, 0);
    EXPECT_EQ(second->foreign, 0);
    for (std::int32_t rack : {0, fallback}) {
        QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rack);
        qivKsrBusMixer_ResetBuses(m);
    }
}

TEST(QivKestoExKsr, TheApplicationLayerChecksAgainstTheLibrary)
{
    struct Case {
        float frequency;
        std::int32_t maxRacks;
        std::int32_t ambisonics;
        const char* refusal;
    };
    const Case cases[] = {
        {60.4F, 8, 0, nullptr},
        {61.0F, 8, 0, "E2010061030:Invalid KSR server frequency. Set same frequency as KestoEx library's."},
        {60.0F, 127, 0, nullptr},
        {60.0F, 127, 1, "E2015091030:The max_racks of QivKestoExKsrConfig must be 126 or less."},
    };
    for (const Case& c : cases) {
        OfflineHarness harness;
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.ksr.server_frequency = c.frequency;
        config.ksr.max_racks = c.maxRacks;
        config.ksr.ambisonics_order_type = c.ambisonics;
        ErrorCapture errors;
        harness.StartPlatform(&config);
        const std::vector<std::string> messages = errors.Messages();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(qivKestoKsr_IsInitialized()) << c.frequency << " " << c.maxRacks;
            EXPECT_EQ(qivKestoKsr_GetMaxRacks(), c.maxRacks);
        } else {
            EXPECT_FALSE(qivKestoKsr_IsInitialized());
            EXPECT_NE(std::find(messages.begin(), messages.end(), c.refusal), messages.end()) << c.refusal;
        }
        harness.StopPlatform();
    }
    QivKestoExKsrConfig anyRenderer;
    anyRenderer.sound_renderer_type = 0;
    ErrorCapture errors;
    EXPECT_EQ(qivKestoExKsr_CalculateWorkSize(&anyRenderer, nullptr), -1);
    EXPECT_EQ(errors.Count("E2014033101"), 1);
}

TEST(QivKestoExKsr, CallsAreLoggedAndTheBinauralizerSwitchWarns)
{
    MixerSession session;
    ASSERT_TRUE(session.Started());
    ErrorCapture errors;
    const QivKestoExKsrConfig last = *qivKestoExKsr_GetLastConfig();
    std::vector<std::int32_t> ids;
    {
        LogCapture log(0xFFFFFFFFU);
        qivKestoExKsr_EnableBinauralizer(1);
        qivKestoExKsr_Finalize();
        qivKestoExKsr_Initialize(&last, nullptr, 0);
        ids = log.TakeApiIds();
    }
    for (std::int32_t id : {444, 4, 521, 3, 520})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    EXPECT_EQ(errors.Count("W2024011700"), 1);
    EXPECT_EQ(qivKestoExKsr_IsBinauralizerEnabled(), 1);
    EXPECT_TRUE(qivKestoKsr_IsInitialized());
    qivKestoExKsr_EnableBinauralizer(0);
}
