#include "runtime/mixer/QivKestoKsr.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/output/QivKsrRackVoice.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr std::int32_t kBlockBytes = QIVKSR_BLOCK_SAMPLES * 4;
constexpr std::int32_t kRackVoiceType = 2;
constexpr std::int32_t kMaxRackLimit = 127;
constexpr std::int32_t kFreeList = 0;
constexpr std::int32_t kPendingList = 1;

struct RackTable {
    bool initialized = false;
    QivKestoExKsrConfig config{};
    std::int32_t size = 0;
    QivKsrRack** racks = nullptr;
    std::int32_t* alternate = nullptr;
    std::int32_t underlyingId = -1;
    void* allocated = nullptr;
};

RackTable table;

struct RackLock {
    explicit RackLock(QivKsrRack* rack) : cs(rack->lock) { qivCs_Enter(cs); }
    ~RackLock() { qivCs_Leave(cs); }
    RackLock(const RackLock&) = delete;
    RackLock& operator=(const RackLock&) = delete;
    QivCs* cs;
};

struct ServerLock {
    ServerLock() { qivKestoKsr_LockServer(); }
    ~ServerLock() { qivKestoKsr_UnlockServer(); }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
};

std::int32_t LayoutOf(const QivKestoExKsrRackConfig& c)
{
    return c.speaker_mapping != 0 ? c.speaker_mapping : qivKsr_GetLayoutFromChannels(c.output_channels);
}

// Output voice kind: 16 for the spatial codes, else the low byte; the
// variant is bits 16 to 23.
std::int32_t KindOf(std::int32_t code) { return (code & 4) != 0 ? 16 : code & 0xFF; }
std::int32_t VariantOf(std::int32_t code) { return (code >> 16) & 0xFF; }

QivKestoVoiceConfig OutputVoiceConfig(const QivKestoExKsrRackConfig& c)
{
    QivKestoVoiceConfig v{};
    v.serverFrequency = c.server_frequency;
    v.channels = c.output_channels;
    v.layoutCode = c.speaker_mapping;
    v.samplingRate = c.output_sampling_rate;
    v.rendererCode = 0x20002;
    v.deviceIndex = VariantOf(c.sound_renderer_type);
    v.extraConfig = KindOf(c.sound_renderer_type) == 16 ? c.context : nullptr;
    return v;
}

std::uint32_t SamplesPerCycle(const QivKsrRack* rack)
{
    if (rack->pulls)
        return 0;
    const std::uint32_t frequency = std::uint32_t(std::max(1.0F, rack->config.server_frequency));
    const std::uint32_t perCycle = std::uint32_t(rack->mixer->samplingRate) / frequency;
    return ((105 * perCycle) / 100 + 31) & ~31u;
}

std::int32_t PullForDevice(void* data, std::int32_t samples)
{
    return qivKsrRack_Render(static_cast<QivKsrRack*>(data), samples);
}

void PullForVoice(void* data, QivKsrVoice*, std::int32_t samples)
{
    qivKsrRack_Render(static_cast<QivKsrRack*>(data), samples);
}

bool ValidId(std::int32_t id) { return table.initialized && id >= 0 && id < table.size; }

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
        const std::int32_t valid =
            qivKsrBusMixer_Process(rack->mixer, n, rack->totalSamples.load(std::memory_order_relaxed));
        QivKsrBus* master = rack->mixer->buses[0];
        for (std::int32_t c = 0; c < channels; ++c) {
            const std::int32_t copy = c < master->dataChannels ? valid : 0;
            std::memcpy(blocks[c], master->channels[c], sizeof(float) * std::size_t(copy));
            std::fill(blocks[c] + copy, blocks[c] + n, 0.0F);
        }
        rack->totalSamples.fetch_add(n, std::memory_order_relaxed);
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

void DestroyAll()
{
    if (table.racks == nullptr)
        return;
    // The underlying output rack goes first: the others play into it.
    if (ValidId(table.underlyingId) && table.racks[table.underlyingId] != nullptr) {
        qivKsrRack_Destroy(table.racks[table.underlyingId]);
        table.racks[table.underlyingId] = nullptr;
    }
    for (std::int32_t id = 0; id < table.size; ++id) {
        if (table.racks[id] != nullptr) {
            qivKsrRack_Destroy(table.racks[id]);
            table.racks[id] = nullptr;
        }
    }
}

// A start that failed half-way leaves nothing behind.
void AbandonStart()
{
    DestroyAll();
    qivKesto_SafeFree(table.allocated);
    table = RackTable{};
}

} // namespace

void qivKestoKsr_LockServer() { qivKesto_EnterServerLock(); }
void qivKestoKsr_UnlockServer() { qivKesto_LeaveServerLock(); }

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
    const std::int32_t voice = qivKestoOutputVoice_CalculateWorkSize(KindOf(c.sound_renderer_type), &voiceConfig);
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
    if (qivKsr_GetLayoutChannels(layout) < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022062300:Incorrect channel mapping specified. (value=%d)", layout);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(workSize), &area);
    auto* rack = static_cast<QivKsrRack*>(qivWorkArea_Allocate(&area, sizeof(QivKsrRack), 8));
    if (rack == nullptr) {
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    std::memset(static_cast<void*>(rack), 0, sizeof(QivKsrRack));
    rack->allocated = allocated;
    rack->config = c;
    rack->layoutCode = layout;
    rack->rendererCode = c.sound_renderer_type;
    rack->outputKind = KindOf(c.sound_renderer_type);
    rack->id = -1;
    rack->lock = qivCs_Create(rack->lockWork, sizeof(rack->lockWork));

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
        target = rack->outputKind == 2 ? c.output_rack_id : table.underlyingId;
    std::int32_t targetId = target;
    const QivKestoVoiceInterface* ops = rack->outputVoice->ops;
    if (ops->setUp == nullptr || ops->setUp(rack->outputVoice->handle, channels, c.output_sampling_rate, &targetId) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013101600:Failed to setup output voice of KSR.");
        qivKsrRack_Destroy(rack);
        return nullptr;
    }
    if (target >= 0 && ops->setSendLevels != nullptr) {
        // Same layout on both racks here: channel i feeds channel i.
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
    return rack;
}

void qivKsrRack_AttachToOutput(QivKsrRack* rack, std::int32_t id)
{
    rack->id = id;
    QivKestoVoice* voice = rack->outputVoice;
    if (voice->type == kRackVoiceType) {
        qivKsrVoice_SetRequestCallback(static_cast<QivKsrVoice*>(voice->handle), PullForVoice, rack);
        rack->pulls = 1;
    } else if (voice->ops == qivKestoDeviceOutput_GetInterface()) {
        qivKestoDeviceOutput_SetRenderRequest(voice->handle, PullForDevice, rack);
        rack->pulls = 1;
    }
    rack->samplesPerCycle = SamplesPerCycle(rack);
    // Started at once, so the first server step already plays through.
    if (voice->ops->start != nullptr)
        voice->ops->start(voice->handle);
}

void qivKsrRack_Destroy(QivKsrRack* rack)
{
    if (rack == nullptr)
        return;
    if (rack->mixer != nullptr)
        qivKsrBusMixer_Destroy(rack->mixer);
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
    std::int32_t done = 0;
    while (done < samples) {
        const std::int32_t n = std::min(QIVKSR_BLOCK_SAMPLES, ((samples - done) + 31) & ~31);
        std::int32_t taken = 0;
        {
            RackLock lock(rack);
            taken = RenderChunk(rack, n);
        }
        if (taken <= 0)
            break;
        done += taken;
    }
    rack->lastSamples = std::uint32_t(done);
    rack->maxSamples = std::max(rack->maxSamples, rack->lastSamples);
    return done;
}

void qivKsrRack_Process(QivKsrRack* rack)
{
    QivKestoVoice* voice = rack->outputVoice;
    if (voice->ops->execute != nullptr)
        voice->ops->execute(voice->handle);
    rack->samplesPerCycle = SamplesPerCycle(rack);
    if (rack->samplesPerCycle > 0)
        qivKsrRack_Render(rack, std::int32_t(rack->samplesPerCycle));
    if (++rack->cycleCount == 0xFFFFFFFFu) {
        rack->cycleCount = 0;
        rack->maxSamples = 0;
    }
    if (rack->paused == 0 && voice->ops->isPlaying != nullptr && voice->ops->isPlaying(voice->handle) == 0 &&
        voice->ops->start != nullptr)
        voice->ops->start(voice->handle);
}

void qivKsrRack_StopOutput(QivKsrRack* rack)
{
    QivKestoVoice* voice = rack->outputVoice;
    {
        ServerLock lock;
        rack->paused = 1;
        if (voice->ops->stop != nullptr)
            voice->ops->stop(voice->handle);
    }
    // Bounded: an output that never stops must not hang the shutdown.
    for (int round = 0; round < 300 && voice->ops->isPlaying != nullptr; ++round) {
        {
            ServerLock lock;
            if (voice->ops->isPlaying(voice->handle) == 0)
                break;
            if (voice->ops->execute != nullptr)
                voice->ops->execute(voice->handle);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::int32_t qivKestoKsr_CalculateWorkSize(const QivKestoExKsrConfig* config)
{
    const QivKestoExKsrConfig c = config != nullptr ? *config : QivKestoExKsrConfig{};
    if (c.sound_renderer_type == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014033101:QIVKESTO_SOUND_RENDERER_ANY is not available.");
        return -1;
    }
    qivKestoOutput_SetInterface(kRackVoiceType, qivKsrRackVoice_GetInterface());
    QivKestoExKsrRackConfig rack0{c.server_frequency, c.num_buses, c.output_channels, c.speaker_mapping,
                                  c.output_sampling_rate, c.sound_renderer_type, 0, c.context};
    QivKestoExKsrRackConfig underlying = rack0;
    underlying.num_buses = 1;
    underlying.sound_renderer_type = QIVKSR_UNDERLYING_OUTPUT_CODE;
    const std::int32_t a = qivKestoKsr_ValidateConfig(&underlying);
    const std::int32_t b = qivKestoKsr_ValidateConfig(&rack0);
    if (a < 0 || b < 0)
        return -1;
    return (c.max_racks + QIVKSR_RESERVED_RACKS) * 12 + 16 + a + b + 16;
}

void qivKestoKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize)
{
    if (qivKesto_IsInitialized() == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011081001:Initialize Kesto library before initializing KSR.");
        return;
    }
    ServerLock lock;
    if (table.initialized)
        return;
    const QivKestoExKsrConfig c = config != nullptr ? *config : QivKestoExKsrConfig{};
    const std::int32_t rackLimit = c.ambisonics_order_type == 0 ? kMaxRackLimit : kMaxRackLimit - 1;
    if (c.max_racks < 0 || c.max_racks > rackLimit) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2015091030:The max_racks of QivKestoExKsrConfig must be %d or less.",
                       rackLimit);
        return;
    }
    void* allocated = nullptr;
    if (work == nullptr) {
        if (workSize != 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011061640", -3);
            return;
        }
        workSize = qivKestoKsr_CalculateWorkSize(&c);
        if (workSize < 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015060401", -3);
            return;
        }
        work = allocated = qivKesto_Allocate(std::uint64_t(workSize));
        if (work == nullptr) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011061640", -3);
            return;
        }
    } else if (workSize == 0) {
        // A given area is used as it is; the caller sized it.
        workSize = qivKestoKsr_CalculateWorkSize(&c);
    }
    qivKestoOutput_SetInterface(kRackVoiceType, qivKsrRackVoice_GetInterface());

    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(std::max(workSize, 0)), &area);
    table = RackTable{};
    table.config = c;
    table.size = c.max_racks + QIVKSR_RESERVED_RACKS;
    table.allocated = allocated;
    table.racks = static_cast<QivKsrRack**>(qivWorkArea_Allocate(&area, sizeof(QivKsrRack*) * std::size_t(table.size), 8));
    table.alternate = static_cast<std::int32_t*>(qivWorkArea_Allocate(&area, sizeof(std::int32_t) * std::size_t(table.size), 4));
    if (table.racks == nullptr || table.alternate == nullptr) {
        qivKesto_SafeFree(allocated);
        table = RackTable{};
        return;
    }
    std::fill(table.racks, table.racks + table.size, nullptr);
    std::fill(table.alternate, table.alternate + table.size, 0);
    table.initialized = true;

    QivKestoExKsrRackConfig rack0{c.server_frequency, c.num_buses, c.output_channels, c.speaker_mapping,
                                  c.output_sampling_rate, c.sound_renderer_type, 0, c.context};
    QivKestoExKsrRackConfig underlying = rack0;
    underlying.num_buses = 1;
    underlying.sound_renderer_type = QIVKSR_UNDERLYING_OUTPUT_CODE;

    const std::int32_t underlyingId = c.max_racks + 1;
    const std::int32_t underlyingSize = qivKestoKsr_ValidateConfig(&underlying);
    void* underlyingWork = underlyingSize > 0 ? qivWorkArea_Allocate(&area, std::size_t(underlyingSize), 16) : nullptr;
    QivKsrRack* out = underlyingWork != nullptr ? qivKsrRack_Create(&underlying, underlyingWork, underlyingSize) : nullptr;
    if (out == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023022400:Failed to create Underlying Output KSR Rack.");
        AbandonStart();
        return;
    }
    table.racks[underlyingId] = out;
    table.underlyingId = underlyingId;
    qivKsrRack_AttachToOutput(out, underlyingId);

    const std::int32_t rack0Size = qivKestoKsr_ValidateConfig(&rack0);
    void* rack0Work = rack0Size > 0 ? qivWorkArea_Allocate(&area, std::size_t(rack0Size), 16) : nullptr;
    QivKsrRack* main = rack0Work != nullptr ? qivKsrRack_Create(&rack0, rack0Work, rack0Size) : nullptr;
    if (main == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E16061401LV:Failed to create KSR.");
        AbandonStart();
        return;
    }
    table.racks[0] = main;
    qivKsrRack_AttachToOutput(main, 0);
}

void qivKestoKsr_Finalize()
{
    {
        ServerLock lock;
        if (!table.initialized)
            return;
        DestroyAll();
        table.initialized = false;
        if (qivKestoOutput_GetInterface(kRackVoiceType) == qivKsrRackVoice_GetInterface())
            qivKestoOutput_SetInterface(kRackVoiceType, nullptr);
        qivKesto_SafeFree(table.allocated);
        table = RackTable{};
    }
}

bool qivKestoKsr_IsInitialized() { return table.initialized; }

void qivKestoKsr_ProcessAllRacks()
{
    ServerLock lock;
    if (!table.initialized)
        return;
    for (std::int32_t id = table.size - 1; id >= 0; --id)
        if (table.racks[id] != nullptr)
            qivKsrRack_Process(table.racks[id]);
}

QivKsrRack* qivKestoKsr_GetRack(std::int32_t rackId) { return ValidId(rackId) ? table.racks[rackId] : nullptr; }

std::int32_t qivKestoKsr_GetUnderlyingOutputRackId() { return table.underlyingId; }

std::int32_t qivKestoKsr_GetAlternateRackId(std::int32_t rackId) { return ValidId(rackId) ? table.alternate[rackId] : -1; }

std::int32_t qivKestoKsr_GetRackChannels(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021110400:Specified KSR Rack has not found.");
        return 0;
    }
    return rack->mixer->channels;
}

std::int32_t qivKestoKsr_GetRackLayoutCode(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    return rack != nullptr ? rack->layoutCode : 2;
}

std::int32_t qivKestoKsr_GetRackSamplingRate(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    return rack != nullptr ? rack->mixer->samplingRate : 0;
}

void qivKestoKsr_SetRackOutputHook(std::int32_t rackId, QivKsrRackOutputHook hook, void* data)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012062215:Invalid Rack ID has been set.");
        return;
    }
    RackLock lock(rack);
    rack->outputHook = hook;
    rack->outputHookData = data;
}

QivKsrRackOutputHook qivKestoKsr_GetRackOutputHook(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        return nullptr;
    RackLock lock(rack);
    return rack->outputHook;
}

void* qivKestoKsr_GetRackOutputHookData(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        return nullptr;
    RackLock lock(rack);
    return rack->outputHookData;
}

QivKsrBusMixer* qivKestoExKsrRack_GetHandle(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    return rack != nullptr ? rack->mixer : nullptr;
}

std::int32_t qivKestoExKsr_IsRackValid(std::int32_t rackId) { return qivKestoKsr_GetRack(rackId) != nullptr ? 1 : 0; }

std::int64_t qivKestoExKsrRack_GetTime(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr || rack->mixer->samplingRate <= 0)
        return 0;
    return rack->totalSamples.load(std::memory_order_relaxed) * 1000000 / rack->mixer->samplingRate;
}

void qivKestoExKsrRack_GetSampleCount(std::int32_t rackId, std::int64_t* samples, std::int32_t* samplingRate)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (samples != nullptr)
        *samples = rack != nullptr ? rack->totalSamples.load(std::memory_order_relaxed) : 0;
    if (samplingRate != nullptr)
        *samplingRate = rack != nullptr ? rack->mixer->samplingRate : 48000;
}

std::int32_t qivKestoExKsrRack_GetOutputSamplingRate(std::int32_t rackId) { return qivKestoKsr_GetRackSamplingRate(rackId); }

std::int32_t qivKestoExKsr_GetOutputSamplingRate(std::int32_t rackId) { return qivKestoKsr_GetRackSamplingRate(rackId); }
