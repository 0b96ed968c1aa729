#include "runtime/mixer/QivKsrRack.h"

#include "runtime/mixer/QivKsrLocks.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/base/QivTimer.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrMeters.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/mixer/QivKsrVoice.h"
#include "runtime/output/QivLorvWasapiOutput.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr std::int32_t kBlockBytes = QIVKSR_BLOCK_SAMPLES * 4;
constexpr std::int32_t kRackVoiceType = 2;
constexpr std::int32_t kFreeList = 0;
constexpr std::int32_t kPendingList = 1;
constexpr std::uint8_t kRackLogCategory = 4;

std::int32_t LayoutOf(const QivKestoExKsrRackConfig& c)
{
    return c.speaker_mapping != 0 ? c.speaker_mapping : qivKsr_GetLayoutFromChannels(c.output_channels);
}

QivKestoVoiceConfig OutputVoiceConfig(const QivKestoExKsrRackConfig& c)
{
    QivKestoVoiceConfig v{};
    v.serverFrequency = c.server_frequency;
    v.channels = c.output_channels;
    v.layoutCode = c.speaker_mapping;
    v.samplingRate = c.output_sampling_rate;
    v.rendererCode = 0x20002;
    v.deviceIndex = qivKsr_GetOutputVariant(c.sound_renderer_type);
    v.extraConfig = qivKsr_GetOutputKind(c.sound_renderer_type) == 16 ? c.context : nullptr;
    return v;
}

std::int32_t PullForDevice(void* data, std::int32_t samples)
{
    return qivKsrRack_Render(static_cast<QivKsrRack*>(data), samples);
}

void PullForVoice(void* data, QivKsrVoice*, std::int32_t samples)
{
    qivKsrRack_Render(static_cast<QivKsrRack*>(data), samples);
}

void MeasureMeters(QivKsrRack* rack, std::int32_t channels, std::int32_t n, float* const* blocks)
{
    for (QivKsrMeter* meter : rack->meters)
        if (meter != nullptr)
            meter->ops->process(meter, channels, n, blocks, nullptr, nullptr, nullptr);
}

// Renders one chunk of at most 256 samples into the PCM buffer (or offers
// the pending rest again) and hands it to the output voice.
std::int32_t RenderChunk(QivKsrRack* rack, std::int32_t n)
{
    QivKestoStreamBuffer* buffer = qivKestoBufferQueue_Take(&rack->queue, kPendingList);
    if (buffer == nullptr) {
        buffer = qivKestoBufferQueue_Take(&rack->queue, kFreeList);
        if (buffer == nullptr)
            return 0;
        const std::int32_t channels = rack->mixer->channels;
        std::int32_t index = 0;
        while (index + 1 < QIVKSR_RACK_PCM_BUFFERS && rack->buffers[index] != buffer)
            ++index;
        float* const* blocks = rack->blocks[index];
        for (std::int32_t c = 0; c < channels; ++c)
            qivKestoStreamBuffer_SetChannel(buffer, c, blocks[c]);
        qivKestoStreamBuffer_SetSize(buffer, 0);
        // The rack's effects see the rack's own shared slots.
        QivKfxSharedBufferTable* outer = qivkfx_shared_buffer_bind(&rack->sharedBuffers);
        const std::int32_t valid =
            qivKsrBusMixer_Process(rack->mixer, n, rack->totalSamples.load(std::memory_order_relaxed));
        qivkfx_shared_buffer_bind(outer);
        QivKsrBus* master = rack->mixer->buses[0];
        for (std::int32_t c = 0; c < channels; ++c) {
            const std::int32_t copy = c < master->dataChannels ? valid : 0;
            std::memcpy(blocks[c], master->channels[c], sizeof(float) * std::size_t(copy));
            std::fill(blocks[c] + copy, blocks[c] + n, 0.0F);
        }
        rack->totalSamples.fetch_add(n, std::memory_order_relaxed);
        if (rack->filterHook != nullptr)
            rack->filterHook(rack->filterHookData, channels, n, blocks);
        MeasureMeters(rack, channels, n, blocks);
        if (rack->outputHook != nullptr)
            rack->outputHook(rack->outputHookData, channels, n, blocks);
        qivKestoStreamBuffer_SetSize(buffer, n * 4);
    }
    const std::int32_t before = buffer->remaining;
    QivKestoStreamBuffer* left = rack->outputVoice->ops->addPacket(rack->outputVoice->handle, buffer);
    if (left != nullptr) {
        qivKestoBufferQueue_Append(&rack->queue, kPendingList, left);
        return (before - left->remaining) / 4;
    }
    return before / 4;
}

} // namespace

std::int32_t qivKsr_GetOutputKind(std::int32_t code)
{
    switch (code) {
    case 0x10003: return 5;
    case 0x7FFFFFFE: return 12;
    default: return (code & 4) != 0 ? 16 : code & 0xFF;
    }
}

std::int32_t qivKsr_GetOutputVariant(std::int32_t code)
{
    return code == 0x10003 || code == 0x7FFFFFFE ? 0 : (code >> 16) & 0xFF;
}

std::uint32_t qivKsrRack_SamplesPerCycle(const QivKsrRack* rack)
{
    if (rack->pulls)
        return 0;
    const float runtime = qivKesto_IsInitialized() != 0 ? qivKesto_GetServerFrequency() : rack->config.server_frequency;
    const std::uint32_t frequency = std::uint32_t(std::max(1.0F, runtime));
    const std::uint32_t perCycle = std::uint32_t(rack->mixer->samplingRate) / frequency;
    return ((105 * perCycle) / 100 + 31) & ~31u;
}

void qivKsrRack_ResetStatistics(QivKsrRack* rack)
{
    rack->statistics = QivKsrRackStatistics{};
    rack->statistics.resetTime = qivTimer_GetCount();
}

void qivKsrRack_LogConfiguration(const QivKsrRack* rack)
{
    const QivKestoExKsrRackConfig& c = rack->config;
    QivKestoLogRecord(kRackLogCategory)
        .Float("server_frequency", c.server_frequency)
        .Int("num_buses", c.num_buses)
        .Int("output_channels", c.output_channels)
        .Int("SpeakerMapping", rack->layoutCode)
        .Int("output_sampling_rate", c.output_sampling_rate)
        .Int("SoundRendererTyoe", c.sound_renderer_type)
        .Int("OutputRackId", c.output_rack_id)
        .Write("KsrRackConfig", rack->creationThread, rack->creationTime);
}

std::int32_t qivKestoKsr_ValidateConfig(const QivKestoExKsrRackConfig* config)
{
    const QivKestoExKsrRackConfig c = config != nullptr ? *config : QivKestoExKsrRackConfig{};
    const std::int32_t layout = LayoutOf(c);
    if (!(c.server_frequency >= 14.0F)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023082401:qivKesto KSR initialize config:server_frequency is invalid.");
        return -1;
    }
    if (c.output_channels <= 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2016052601:qivKesto KSR initialize config:output_channels is invalid.");
        return -1;
    }
    if (c.output_sampling_rate <= 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2016052602:qivKesto KSR initialize config:output_sampling_rate is invalid.");
        return -1;
    }
    const QivKestoVoiceConfig voiceConfig = OutputVoiceConfig(c);
    const std::int32_t voice =
        qivKestoOutputVoice_CalculateWorkSize(qivKsr_GetOutputKind(c.sound_renderer_type), &voiceConfig);
    if (voice < 0)
        return -1;
    const std::int32_t mixer = qivKsrBusMixer_CalculateWorkSize(layout, c.output_sampling_rate, c.num_buses);
    if (mixer <= 0)
        return -1;
    const std::int32_t channels = qivKsr_GetLayoutChannels(layout);
    return std::int32_t(sizeof(QivKsrRack)) + 8 + voice + 8 + mixer + 16 +
           (std::int32_t(qivKestoStreamBuffer_CalculateWorkSize(16)) + channels * kBlockBytes + 16) *
               QIVKSR_RACK_PCM_BUFFERS;
}

QivKsrRack* qivKsrRack_Create(const QivKestoExKsrRackConfig* config, void* work, std::int32_t workSize)
{
    const QivKestoExKsrRackConfig c = config != nullptr ? *config : QivKestoExKsrRackConfig{};
    const std::int32_t layout = LayoutOf(c);
    if (qivKsr_GetLayoutChannels(layout) < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022062300:Incorrect channel mapping specified. (value=%d)", layout);
        return nullptr;
    }
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        workSize = qivKestoKsr_ValidateConfig(&c);
        if (workSize < 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2016060402", -3);
            return nullptr;
        }
        work = allocated = qivKesto_Allocate(std::uint64_t(workSize));
    }
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012061840", -3);
        return nullptr;
    }
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(workSize), &area);
    auto* rack = static_cast<QivKsrRack*>(qivWorkArea_Allocate(&area, sizeof(QivKsrRack), 16));
    if (rack == nullptr) {
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    // The loudness area is laid out by the meter made in it.
    std::memset(static_cast<void*>(rack), 0, sizeof(QivKsrRack) - QIVKSR_RACK_LOUDNESS_AREA);
    rack->allocated = allocated;
    rack->config = c;
    rack->layoutCode = layout;
    rack->rendererCode = c.sound_renderer_type;
    rack->outputKind = qivKsr_GetOutputKind(c.sound_renderer_type);
    rack->id = -1;
    rack->lock = qivCs_Create(rack->lockWork, sizeof(rack->lockWork));
    // An object-based rack keeps where it falls back to.
    rack->fallbackRackId = layout == 12 ? (c.context != nullptr ? *static_cast<const std::int32_t*>(c.context) : -1)
                                        : -1;

    const QivKestoVoiceConfig voiceConfig = OutputVoiceConfig(c);
    const std::int32_t voiceSize = qivKestoOutputVoice_CalculateWorkSize(rack->outputKind, &voiceConfig);
    if (voiceSize < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2024121710:Failed to calculate work size output voice of KSR.");
        qivKsrRack_Destroy(rack);
        return nullptr;
    }
    void* voiceWork = qivWorkArea_Allocate(&area, std::size_t(voiceSize), 8);
    rack->outputVoice = voiceWork != nullptr
                            ? qivKestoOutputVoice_Create(rack->outputKind, &voiceConfig, voiceWork, voiceSize)
                            : nullptr;
    if (rack->outputVoice == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011042801:Failed to create output voice of KSR.");
        qivKsrRack_Destroy(rack);
        return nullptr;
    }
    const std::int32_t mixerSize = qivKsrBusMixer_CalculateWorkSize(layout, c.output_sampling_rate, c.num_buses);
    void* mixerWork = mixerSize > 0 ? qivWorkArea_Allocate(&area, std::size_t(mixerSize), 16) : nullptr;
    rack->mixer = mixerWork != nullptr
                      ? qivKsrBusMixer_Create(layout, c.output_sampling_rate, c.num_buses, mixerWork, mixerSize)
                      : nullptr;
    if (rack->mixer == nullptr) {
        qivKsrRack_Destroy(rack);
        return nullptr;
    }
    const std::int32_t channels = rack->mixer->channels;

    // The output voice: another rack's input for kind 2 and for code 1
    // (through the underlying output rack), the platform output otherwise.
    std::int32_t target = -1;
    if (rack->outputVoice->type == kRackVoiceType)
        target = rack->outputKind == 2 ? c.output_rack_id : qivKestoKsr_GetUnderlyingOutputRackId();
    std::int32_t targetId = target;
    const QivKestoVoiceInterface* ops = rack->outputVoice->ops;
    if (ops->setUp == nullptr || ops->setUp(rack->outputVoice->handle, channels, c.output_sampling_rate, &targetId) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013101600:Failed to setup output voice of KSR.");
        qivKsrRack_Destroy(rack);
        return nullptr;
    }
    if (target >= 0 && ops->setSendLevels != nullptr) {
        // The channel conversion from this rack's layout to the target's.
        float rows[QIVKSR_MAX_CHANNELS][QIVKSR_MAX_CHANNELS] = {};
        const float* pointers[QIVKSR_MAX_CHANNELS];
        const std::int32_t targetChannels = std::max(qivKestoKsr_GetRackChannels(targetId), 1);
        for (std::int32_t i = 0; i < channels; ++i) {
            if (i < targetChannels)
                rows[i][i] = 1.0F;
            pointers[i] = rows[i];
        }
        ops->setSendLevels(rack->outputVoice->handle, channels, targetChannels, pointers);
    }
    if (ops->setFrequency != nullptr)
        ops->setFrequency(rack->outputVoice->handle, float(c.output_sampling_rate));

    // PCM buffers of one block per channel, all free.
    qivKestoBufferQueue_Initialize(&rack->queue);
    for (std::uint64_t b = 0; b < QIVKSR_RACK_PCM_BUFFERS; ++b) {
        void* bufferWork = qivWorkArea_Allocate(&area, qivKestoStreamBuffer_CalculateWorkSize(16), 8);
        auto* blocks = static_cast<float*>(qivWorkArea_Allocate(&area, std::size_t(channels * kBlockBytes), 16));
        QivKestoStreamBuffer* buffer =
            bufferWork != nullptr
                ? qivKestoStreamBuffer_InitializeInWork(bufferWork, qivKestoStreamBuffer_CalculateWorkSize(16), channels)
                : nullptr;
        if (buffer == nullptr || blocks == nullptr) {
            qivKsrRack_Destroy(rack);
            return nullptr;
        }
        std::memset(blocks, 0, std::size_t(channels * kBlockBytes));
        for (std::int32_t ch = 0; ch < channels; ++ch)
            rack->blocks[b][ch] = blocks + ch * QIVKSR_BLOCK_SAMPLES;
        buffer->homeQueue = &rack->queue;
        buffer->homeList = kFreeList;
        // A rack's blocks reach the next rack without underrun reports: a
        // rack that has not rendered yet is not a starved player.
        buffer->flags = QIVKSR_PACKET_NO_UNDERRUN_WARNING;
        rack->buffers[b] = buffer;
        qivKestoBufferQueue_Append(&rack->queue, kFreeList, buffer);
    }
    qivKsrRack_ResetStatistics(rack);
    rack->creationTime = qivKestoLog_GetTimeStamp();
    rack->creationThread = qivThread_GetCurrentId();
    qivKsrRack_LogConfiguration(rack);
    return rack;
}

void qivKsrRack_AttachToOutput(QivKsrRack* rack, std::int32_t id)
{
    rack->id = id;
    QivKestoVoice* voice = rack->outputVoice;
    if (voice->type == kRackVoiceType) {
        qivKsrVoice_SetRequestCallback(static_cast<QivKsrVoice*>(voice->handle), PullForVoice, rack);
        rack->pulls = 1;
    } else if (QivLorvWasapiOutput* output = qivLorvWasapi_FromVoice(voice)) {
        qivKestoDeviceOutput_SetRenderRequest(voice->handle, PullForDevice, rack);
        rack->pulls = qivLorvWasapi_IsPulled(output);
    }
    rack->samplesPerCycle = qivKsrRack_SamplesPerCycle(rack);
    QivKestoLogRecord(kRackLogCategory).Int("RackId", id).Write("KsrRack_Create");
    // Every rack measures its loudness in its own area, and its buses their
    // levels.
    QivKsrLoudnessMeterConfig loudness;
    loudness.channels = std::min(rack->mixer->channels, QIVKSR_MAX_CHANNELS);
    loudness.samplingRate = rack->mixer->samplingRate;
    rack->meters[QIVKSR_RACK_METER_LOUDNESS] =
        qivKsrLoudnessMeter_GetInterface()->create(&loudness, rack->loudnessArea, QIVKSR_RACK_LOUDNESS_AREA);
    for (std::int32_t b = 0; b < rack->mixer->numBuses; ++b) {
        QivKsrBus* bus = rack->mixer->buses[b];
        if (bus->analyzer != nullptr) {
            qivKsrLevelAnalyzer_SetTimes(bus->analyzer, 50.0F, 1000.0F);
            bus->analyzerEnabled = 1;
        }
    }
    // Started at once, so the first server step already plays through.
    if (voice->ops->start != nullptr)
        voice->ops->start(voice->handle);
}

void qivKsrRack_Destroy(QivKsrRack* rack)
{
    if (rack == nullptr)
        return;
    QivKestoLogRecord(kRackLogCategory).Int("RackId", rack->id).Write("KsrRack_Destroy");
    if (rack->mixer != nullptr)
        qivKsrBusMixer_Destroy(rack->mixer);
    for (std::int32_t slot = 0; slot < QIVKSR_RACK_METERS; ++slot) {
        if (QivKsrMeter* meter = rack->meters[slot])
            meter->ops->destroy(meter);
        rack->meters[slot] = nullptr;
        qivKesto_SafeFree(rack->meterAllocated[slot]);
        rack->meterAllocated[slot] = nullptr;
    }
    if (rack->outputVoice != nullptr) {
        if (rack->outputVoice->ops != nullptr && rack->outputVoice->ops->stop != nullptr)
            rack->outputVoice->ops->stop(rack->outputVoice->handle);
        qivKestoVoice_Destroy(rack->outputVoice);
    }
    if (rack->lock != nullptr)
        qivCs_Destroy(rack->lock);
    qivKesto_SafeFree(rack->allocated);
}

std::int32_t qivKsrRack_Render(QivKsrRack* rack, std::int32_t samples)
{
    const std::uint64_t start = qivTimer_GetCount();
    QivKsrRackStatistics& s = rack->statistics;
    if (s.lastCycleStart != 0) {
        s.lastInterval = qivTimer_GetCountDifference(s.lastCycleStart, start);
        s.maxInterval = std::max(s.maxInterval, s.lastInterval);
        s.totalInterval += s.lastInterval;
    }
    s.lastCycleStart = start;
    std::int32_t done = 0;
    while (done < samples) {
        const std::int32_t n = std::min(QIVKSR_BLOCK_SAMPLES, ((samples - done) + 31) & ~31);
        std::int32_t taken = 0;
        {
            QivKsrRackLock lock(rack);
            taken = RenderChunk(rack, n);
        }
        if (taken <= 0)
            break;
        done += taken;
    }
    s.lastProcessTime = qivTimer_GetCountDifference(start, qivTimer_GetCount());
    s.maxProcessTime = std::max(s.maxProcessTime, s.lastProcessTime);
    s.totalProcessTime += s.lastProcessTime;
    s.lastSamples = std::uint32_t(done);
    s.maxSamples = std::max(s.maxSamples, s.lastSamples);
    s.totalSamples += std::uint64_t(done);
    return done;
}

void qivKsrRack_Process(QivKsrRack* rack)
{
    QivKestoVoice* voice = rack->outputVoice;
    if (voice->ops->execute != nullptr)
        voice->ops->execute(voice->handle);
    // A platform output asks for samples while its endpoint cannot take
    // them by itself, and is handed them otherwise; that changes with the
    // device.
    if (QivLorvWasapiOutput* output = qivLorvWasapi_FromVoice(voice))
        rack->pulls = qivLorvWasapi_IsPulled(output);
    rack->samplesPerCycle = qivKsrRack_SamplesPerCycle(rack);
    if (rack->samplesPerCycle > 0)
        qivKsrRack_Render(rack, std::int32_t(rack->samplesPerCycle));
    if (rack->statistics.cycleCount == 0xFFFFFFFFu)
        qivKsrRack_ResetStatistics(rack);
    ++rack->statistics.cycleCount;
    if (rack->paused == 0 && voice->ops->isPlaying != nullptr && voice->ops->isPlaying(voice->handle) == 0 &&
        voice->ops->start != nullptr)
        voice->ops->start(voice->handle);
}

void qivKsrRack_StopOutput(QivKsrRack* rack)
{
    QivKestoVoice* voice = rack->outputVoice;
    {
        QivKsrServerLock lock;
        rack->paused = 1;
        if (voice->ops->stop != nullptr)
            voice->ops->stop(voice->handle);
    }
    // Bounded: an output that never stops must not hang the shutdown.
    for (int round = 0; round < 300 && voice->ops->isPlaying != nullptr; ++round) {
        {
            QivKsrServerLock lock;
            if (voice->ops->isPlaying(voice->handle) == 0)
                break;
            if (voice->ops->execute != nullptr)
                voice->ops->execute(voice->handle);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
