#include "runtime/voice/QivKestoXpaMxVoice.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoXpaMxCore.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr std::int32_t kBlock = QIVKESTO_XPAMX_BLOCK_SAMPLES;
constexpr std::int32_t kBlockBytes = kBlock * std::int32_t(sizeof(float));
constexpr std::int32_t kTailBlocks = 9;
constexpr std::int32_t kSoftwareMixer = 2;
constexpr std::int32_t kBusSends = 8;

// Buffer queue lists.
constexpr int kFree = 0;
constexpr int kFilled = 1;
constexpr int kPartial = 2;

struct BusSend {
    std::int16_t bus;
    float level;
};


} // namespace

struct alignas(8) QivKestoXpaMxVoice {
    QivKestoXpaMxVoiceConfig config;
    QivXpaMxMixer* mixer;
    QivKestoXpaMxStream** streams;
    QivKestoVoice* renderer;
    std::int32_t rendererType; // as the renderer voice was made
    // Guards the mixing core and the stream table. Taken inside the queue's
    // lock when a returned buffer asks for a block, never around a call
    // into the renderer from outside a mix.
    QivCs* mixLock;
    std::int32_t rackId;
    QivKestoBufferQueue queue;
    QivKestoStreamBuffer* buffers[2];
    std::uint8_t* channelData[2];
    std::int32_t bufferCount;
    std::int32_t blocksPerStep;
    // Written by the mixing thread, read by the application's queries.
    std::atomic<std::int32_t> tail;
    std::atomic<std::int64_t> mixed;
    BusSend sends[kBusSends];
    void* allocated;
    bool mixing;
    bool libraryHeld;
};

namespace {

QivKestoXpaMxVoiceConfig Resolve(const QivKestoXpaMxVoiceConfig* config)
{
    QivKestoXpaMxVoiceConfig c = config != nullptr ? *config : QivKestoXpaMxVoiceConfig{};
    if (config == nullptr || c.server_frequency <= 0.0f)
        c.server_frequency = qivKesto_GetServerFrequency();
    return c;
}

QivKestoVoiceConfig RendererConfig(const QivKestoXpaMxVoiceConfig& c)
{
    QivKestoVoiceConfig v{};
    v.serverFrequency = c.server_frequency;
    v.channels = c.output_channels;
    v.samplingRate = c.max_sampling_rate;
    v.deviceIndex = (c.sound_renderer_type >> 16) & 3;
    return v;
}

std::int32_t RendererType(const QivKestoXpaMxVoiceConfig& c) { return c.sound_renderer_type & 0xFF; }

// The type the renderer voice is actually made with: a native voice may be
// rendered by the software mixer, which then asks for its blocks.
std::int32_t RenderedBy(const QivKestoXpaMxVoiceConfig& c)
{
    const QivKestoVoiceConfig vc = RendererConfig(c);
    return qivKestoVoice_ConvertType(RendererType(c), &vc);
}

std::int32_t BufferCount(const QivKestoXpaMxVoiceConfig& c)
{
    return RenderedBy(c) == kSoftwareMixer ? 2 : 1;
}

struct Layout {
    std::int64_t record;
    std::int64_t mixer;
    std::int64_t streams;
    std::int64_t buffers;
    std::int64_t bufferStride;
    std::int64_t channelData;
    std::int64_t lock;
    std::int64_t mixLock;
    std::int64_t renderer;
    std::int64_t total;
};

// -1 when a part cannot be sized (its message is out).
Layout MakeLayout(const QivKestoXpaMxVoiceConfig& c, std::int32_t mixerSize, std::int32_t rendererSize)
{
    Layout l{};
    std::int64_t at = 0;
    l.record = at;
    at = qivAlign_Up8(at + std::int64_t(sizeof(QivKestoXpaMxVoice)));
    l.mixer = at;
    at = qivAlign_Up8(at + mixerSize);
    l.streams = at;
    at = qivAlign_Up8(at + std::int64_t(std::max(c.max_voices, 0)) * std::int64_t(sizeof(QivKestoXpaMxStream*)));
    l.buffers = at;
    l.bufferStride = qivAlign_Up8(std::int64_t(qivKestoStreamBuffer_CalculateWorkSize(c.output_channels)));
    at += l.bufferStride * BufferCount(c);
    l.channelData = at;
    at += std::int64_t(BufferCount(c)) * c.output_channels * kBlockBytes;
    l.lock = at;
    at = qivAlign_Up8(at + std::int64_t(QIV_CS_WORK_SIZE));
    l.mixLock = at;
    at = qivAlign_Up8(at + std::int64_t(QIV_CS_WORK_SIZE));
    l.renderer = at;
    at = qivAlign_Up8(at + rendererSize);
    l.total = at + 7;
    return l;
}

bool SizeParts(const QivKestoXpaMxVoiceConfig& c, std::int32_t* mixerSize, std::int32_t* rendererSize)
{
    if (qivXpaMx_CalculateWorkSize(c.max_voices, c.max_input_channels, c.output_channels, mixerSize) !=
        QIVXPAMX_OK)
        return false;
    const QivKestoVoiceConfig vc = RendererConfig(c);
    *rendererSize = qivKestoVoice_CalculateWorkSize(RendererType(c), &vc);
    return *rendererSize >= 0;
}

void ClearChannels(QivKestoStreamBuffer* buffer, std::int32_t channels)
{
    for (std::int32_t ch = 0; ch < channels; ++ch)
        std::memset(buffer->channels[ch], 0, std::size_t(kBlockBytes));
}

// Offers filled buffers to the renderer until it refuses one.
void Submit(QivKestoXpaMxVoice* v)
{
    const QivKestoVoiceInterface* ops = v->renderer->ops;
    if (ops->addPacket == nullptr)
        return;
    while (QivKestoStreamBuffer* buffer = qivKestoBufferRecord_Pop(&v->queue, kFilled)) {
        if (ops->addPacket(v->renderer->handle, buffer) != nullptr) {
            qivKestoBufferRecord_Unpop(&v->queue, buffer);
            break;
        }
    }
}

std::int32_t CountActiveStreams(QivKestoXpaMxVoice* v)
{
    std::int32_t active = 0;
    for (std::int32_t s = 0; s < v->config.max_voices; ++s) {
        if (v->streams[s] != nullptr && qivKestoXpaMxStream_IsActive(v->streams[s]) != 0)
            ++active;
    }
    return active;
}

// Each stream's decoded position, for its owner to read without the lock.
void PublishPositions(QivKestoXpaMxVoice* v)
{
    for (std::int32_t s = 0; s < v->config.max_voices; ++s) {
        if (v->streams[s] != nullptr)
            qivKestoXpaMxStream_PublishPosition(v->streams[s]);
    }
}

class MixLock {
public:
    explicit MixLock(QivKestoXpaMxVoice* v) : lock_(v->mixLock) { qivCs_Enter(lock_); }
    ~MixLock() { qivCs_Leave(lock_); }
    MixLock(const MixLock&) = delete;
    MixLock& operator=(const MixLock&) = delete;

private:
    QivCs* lock_;
};

void MixBlocks(QivKestoXpaMxVoice* v, std::int32_t blocks)
{
    MixLock lock(v);
    if (v->mixing)
        return; // a buffer came back on this thread while it was mixing
    v->mixing = true;
    const std::int32_t channels = v->config.output_channels;
    for (std::int32_t b = 0; b < blocks; ++b) {
        QivKestoStreamBuffer* buffer = qivKestoBufferRecord_Pop(&v->queue, kPartial);
        if (buffer == nullptr) {
            buffer = qivKestoBufferRecord_Pop(&v->queue, kFree);
            if (buffer != nullptr)
                qivKestoStreamBuffer_SetSize(buffer, kBlockBytes);
        }
        if (buffer == nullptr)
            break;
        float* outputs[QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS] = {};
        for (std::int32_t ch = 0; ch < channels; ++ch)
            outputs[ch] = reinterpret_cast<float*>(buffer->channels[ch]);
        std::int32_t samples = 0;
        int result = QIVXPAMX_OK;
        // A stream hands its decoder the next frame only when asked, so the
        // count is taken for every block.
        if (CountActiveStreams(v) > 0) {
            result = qivXpaMx_Mix(v->mixer, outputs, channels, kBlock, &samples);
            PublishPositions(v);
            if (samples > 0) {
                v->mixed += samples;
                v->tail = kTailBlocks;
            }
        } else if (v->tail > 0) {
            result = qivXpaMx_Mix(v->mixer, outputs, channels, kBlock, &samples);
            v->tail.fetch_sub(1);
        }
        if (result != QIVXPAMX_OK || samples <= 0)
            ClearChannels(buffer, channels);
        qivKestoStreamBuffer_SetSize(buffer, kBlockBytes);
        qivKestoBufferRecord_Push(&v->queue, kFilled, buffer);
        Submit(v);
    }
    Submit(v);
    v->mixing = false;
}

// The software mixer returns buffers as it renders them: each one that comes
// back free is refilled at once.
void OnBufferReturned(void* user, int list)
{
    if (list == kFree)
        MixBlocks(static_cast<QivKestoXpaMxVoice*>(user), 1);
}


bool Playing(const QivKestoXpaMxVoice* v)
{
    const QivKestoVoiceInterface* ops = v->renderer->ops;
    return ops != nullptr && ops->isPlaying != nullptr && ops->isPlaying(v->renderer->handle) != 0;
}

void ReleaseParts(QivKestoXpaMxVoice* v)
{
    if (v->queue.lock != nullptr)
        qivKestoBufferQueue_SetCallback(&v->queue, nullptr, nullptr);
    for (std::int32_t i = 0; i < v->bufferCount; ++i) {
        if (v->buffers[i] != nullptr)
            qivKestoStreamBuffer_Release(v->buffers[i]);
    }
    if (v->renderer != nullptr) {
        const QivKestoVoiceInterface* ops = v->renderer->ops;
        if (ops != nullptr && ops->stop != nullptr)
            ops->stop(v->renderer->handle);
        qivKestoVoice_Destroy(v->renderer);
        v->renderer = nullptr;
    }
    qivKestoBufferQueue_DestroyLock(&v->queue);
    if (v->mixLock != nullptr)
        qivCs_Destroy(v->mixLock);
    v->mixLock = nullptr;
    if (v->mixer != nullptr)
        qivXpaMx_Destroy(v->mixer);
    if (v->libraryHeld)
        qivXpaMx_FinalizeLibrary();
    void* allocated = v->allocated;
    v->allocated = nullptr;
    qivKesto_SafeFree(allocated);
}

} // namespace

std::int32_t qivKestoXpaMxVoice_CalculateWorkSize(const QivKestoXpaMxVoiceConfig* config)
{
    const QivKestoXpaMxVoiceConfig c = Resolve(config);
    if (c.output_channels > QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010020550:The number of output channels need to be %d and below.",
                       QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS);
        return -1;
    }
    if (c.max_input_channels > QIVKESTO_XPAMX_MAX_INPUT_CHANNELS) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2012032391:The number of input channels need to be %d and below.",
                       QIVKESTO_XPAMX_MAX_INPUT_CHANNELS);
        return -1;
    }
    std::int32_t mixerSize = 0;
    std::int32_t rendererSize = 0;
    if (!SizeParts(c, &mixerSize, &rendererSize))
        return -1;
    const std::int64_t total = MakeLayout(c, mixerSize, rendererSize).total;
    return total > 0x7FFFFFFF ? -1 : std::int32_t(total);
}

QivKestoXpaMxVoice* qivKestoXpaMxVoice_Create(const QivKestoXpaMxVoiceConfig* config, void* work,
                                              std::int32_t workSize)
{
    const QivKestoXpaMxVoiceConfig c = Resolve(config);
    if (c.output_channels > QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010020551:The number of output channels need to be %d and below.",
                       QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS);
        return nullptr;
    }
    const std::int32_t needed = qivKestoXpaMxVoice_CalculateWorkSize(&c);
    if (needed < 0)
        return nullptr;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(std::uint64_t(needed));
        work = allocated;
        workSize = allocated != nullptr ? needed : 0;
    }
    if (work == nullptr || workSize < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010020202", -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    std::memset(work, 0, std::size_t(workSize));
    std::int32_t mixerSize = 0;
    std::int32_t rendererSize = 0;
    SizeParts(c, &mixerSize, &rendererSize);
    const Layout l = MakeLayout(c, mixerSize, rendererSize);
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* base = reinterpret_cast<std::uint8_t*>((address + 7) & ~std::uintptr_t(7));
    auto* v = new (base + l.record) QivKestoXpaMxVoice{};
    v->allocated = allocated;
    v->config = c;
    v->rendererType = RenderedBy(c);
    v->rackId = v->rendererType == kSoftwareMixer ? 0 : -1;
    v->streams = reinterpret_cast<QivKestoXpaMxStream**>(base + l.streams);

    qivXpaMx_InitializeLibrary();
    v->libraryHeld = true;
    if (qivXpaMx_Create(c.max_voices, c.max_input_channels, c.output_channels, base + l.mixer, mixerSize,
                        &v->mixer) != QIVXPAMX_OK) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010020205", -3);
        v->mixer = nullptr;
        ReleaseParts(v);
        return nullptr;
    }
    const QivKestoVoiceConfig vc = RendererConfig(c);
    v->renderer = qivKestoVoice_Create(RendererType(c), &vc, base + l.renderer, rendererSize);
    if (v->renderer == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011042802:Failed to create output voice of XPA-MX.");
        ReleaseParts(v);
        return nullptr;
    }
    qivKestoBufferQueue_InitializeWithLock(&v->queue, base + l.lock, QIV_CS_WORK_SIZE);
    v->mixLock = qivCs_Create(base + l.mixLock, QIV_CS_WORK_SIZE);
    v->bufferCount = BufferCount(c);
    for (std::int32_t i = 0; i < v->bufferCount; ++i) {
        QivKestoStreamBuffer* buffer = qivKestoStreamBuffer_InitializeInWork(
            base + l.buffers + l.bufferStride * i, std::size_t(l.bufferStride), c.output_channels);
        std::uint8_t* data = base + l.channelData + std::int64_t(i) * c.output_channels * kBlockBytes;
        for (std::int32_t ch = 0; ch < c.output_channels; ++ch)
            qivKestoStreamBuffer_SetChannel(buffer, ch, data + std::int64_t(ch) * kBlockBytes);
        buffer->homeQueue = &v->queue;
        buffer->homeList = kFree;
        v->buffers[i] = buffer;
        qivKestoBufferRecord_Push(&v->queue, kFree, buffer);
    }
    v->blocksPerStep =
        std::int32_t(float(c.max_sampling_rate) * 3.0f / (std::max(1.0f, c.server_frequency) * 256.0f)) + 1;
    for (BusSend& send : v->sends)
        send = BusSend{-1, 0.0f};
    return v;
}

void qivKestoXpaMxVoice_Destroy(QivKestoXpaMxVoice* voice)
{
    if (voice == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010020204", -2);
        return;
    }
    ReleaseParts(voice);
}

void qivKestoXpaMxVoice_Start(QivKestoXpaMxVoice* voice)
{
    if (voice == nullptr || Playing(voice))
        return;
    const QivKestoVoiceInterface* ops = voice->renderer->ops;
    QivKestoVoiceHn handle = voice->renderer->handle;
    const std::int32_t channels = voice->config.output_channels;
    if (ops->setUp != nullptr) {
        std::int32_t rack = voice->rackId;
        ops->setUp(handle, channels, voice->config.output_sampling_rate, &rack);
        if (voice->rendererType == kSoftwareMixer)
            voice->rackId = rack;
    }
    if (voice->rendererType == kSoftwareMixer)
        qivKestoBufferQueue_SetCallback(&voice->queue, OnBufferReturned, voice);
    if (ops->setFrequency != nullptr)
        ops->setFrequency(handle, float(voice->config.output_sampling_rate));
    if (ops->setSendLevels != nullptr) {
        float rows[QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS][QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS] = {};
        const float* levels[QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS] = {};
        for (std::int32_t ch = 0; ch < channels; ++ch) {
            rows[ch][ch] = 1.0f;
            levels[ch] = rows[ch];
        }
        ops->setSendLevels(handle, channels, channels, levels);
    }
    // The renderer starts on a block of silence so that its first request
    // finds data.
    if (QivKestoStreamBuffer* prime = qivKestoBufferRecord_Pop(&voice->queue, kFree)) {
        qivKestoStreamBuffer_SetSize(prime, kBlockBytes);
        ClearChannels(prime, channels);
        if (ops->addFirstPacket == nullptr || ops->addFirstPacket(handle, prime) != nullptr)
            qivKestoBufferRecord_Push(&voice->queue, kFree, prime);
    }
    voice->mixed = 0;
    if (ops->start != nullptr)
        ops->start(handle);
    // Each buffer is offered once: a renderer that hands buffers back at
    // once would otherwise keep this loop going.
    for (std::int32_t i = 0; i < voice->bufferCount; ++i) {
        QivKestoStreamBuffer* buffer = qivKestoBufferRecord_Pop(&voice->queue, kFree);
        if (buffer == nullptr)
            break;
        qivKestoStreamBuffer_SetSize(buffer, kBlockBytes);
        ClearChannels(buffer, channels);
        if (ops->addPacket == nullptr || ops->addPacket(handle, buffer) != nullptr) {
            qivKestoBufferRecord_Unpop(&voice->queue, buffer);
            break;
        }
    }
}

void qivKestoXpaMxVoice_Stop(QivKestoXpaMxVoice* voice)
{
    if (voice == nullptr)
        return;
    qivKestoBufferQueue_SetCallback(&voice->queue, nullptr, nullptr);
    if (voice->renderer->ops->stop != nullptr)
        voice->renderer->ops->stop(voice->renderer->handle);
}

std::int32_t qivKestoXpaMxVoice_IsStopped(QivKestoXpaMxVoice* voice)
{
    if (voice == nullptr || !Playing(voice))
        return 1;
    if (voice->renderer->ops->execute != nullptr)
        voice->renderer->ops->execute(voice->renderer->handle);
    return 0;
}

std::int32_t qivKestoXpaMxVoice_IsPlaying(QivKestoXpaMxVoice* voice)
{
    return voice != nullptr && Playing(voice) ? 1 : 0;
}

void qivKestoXpaMxVoice_Execute(QivKestoXpaMxVoice* voice)
{
    if (voice == nullptr)
        return;
    if (voice->renderer->ops->execute != nullptr)
        voice->renderer->ops->execute(voice->renderer->handle);
    if (voice->rendererType != kSoftwareMixer)
        MixBlocks(voice, voice->blocksPerStep);
}

std::int32_t qivKestoXpaMxVoice_GetKsrRackId(const QivKestoXpaMxVoice* voice)
{
    return voice != nullptr && voice->rendererType == kSoftwareMixer ? voice->rackId : -1;
}

void qivKestoXpaMxVoice_SetKsrRackId(QivKestoXpaMxVoice* voice, std::int32_t rackId)
{
    // The renderer voices here take their rack when they are set up, so the
    // id is kept for the next start.
    if (voice != nullptr && voice->rendererType == kSoftwareMixer)
        voice->rackId = rackId;
}

std::int32_t qivKestoXpaMxVoice_GetBlocksPerServerStep(const QivKestoXpaMxVoice* voice)
{
    return voice != nullptr ? voice->blocksPerStep : 0;
}

std::int32_t qivKestoXpaMxVoice_GetTailBlocks(const QivKestoXpaMxVoice* voice)
{
    return voice != nullptr ? voice->tail.load() : 0;
}

std::int64_t qivKestoXpaMxVoice_GetMixedSamples(const QivKestoXpaMxVoice* voice)
{
    return voice != nullptr ? voice->mixed.load() : 0;
}

std::int32_t qivKestoXpaMxVoice_ConnectStream(QivKestoXpaMxVoice* voice, QivKestoXpaMxStream* stream,
                                              std::int32_t* slotIndex)
{
    if (slotIndex != nullptr)
        *slotIndex = -1;
    if (voice == nullptr || voice->mixer == nullptr)
        return QIVKESTO_XPAMX_VOICE_NO_CORE;
    MixLock lock(voice);
    std::int32_t slot = -1;
    if (qivXpaMx_AddStream(voice->mixer, qivKestoXpaMxStream_GetDecoder(stream), &slot) == QIVXPAMX_OK)
        voice->streams[slot] = stream;
    if (slotIndex != nullptr)
        *slotIndex = slot;
    return QIVKESTO_XPAMX_VOICE_OK;
}

std::int32_t qivKestoXpaMxVoice_DisconnectStream(QivKestoXpaMxVoice* voice, std::int32_t slotIndex)
{
    if (voice == nullptr || voice->mixer == nullptr)
        return QIVKESTO_XPAMX_VOICE_NO_CORE;
    if (slotIndex < 0 || slotIndex >= voice->config.max_voices)
        return QIVKESTO_XPAMX_VOICE_BAD_INDEX;
    MixLock lock(voice);
    qivXpaMx_RemoveStream(voice->mixer, slotIndex);
    voice->streams[slotIndex] = nullptr;
    return QIVKESTO_XPAMX_VOICE_OK;
}

std::int32_t qivKestoXpaMxVoice_SetPause(QivKestoXpaMxVoice* voice, std::int32_t slotIndex, std::int32_t paused)
{
    if (voice == nullptr || voice->mixer == nullptr)
        return QIVKESTO_XPAMX_VOICE_NO_CORE;
    QivXpaMxSlot* slot = qivXpaMx_GetSlot(voice->mixer, slotIndex);
    if (slot == nullptr)
        return QIVKESTO_XPAMX_VOICE_BAD_INDEX;
    MixLock lock(voice);
    slot->paused = paused != 0 ? 1 : 0;
    return QIVKESTO_XPAMX_VOICE_OK;
}

std::int32_t qivKestoXpaMxVoice_SetSendLevel(QivKestoXpaMxVoice* voice, std::int32_t slotIndex,
                                             std::int32_t inputChannel, std::int32_t outputChannel, float level)
{
    if (voice == nullptr || voice->mixer == nullptr)
        return QIVKESTO_XPAMX_VOICE_NO_CORE;
    QivXpaMxSlot* slot = qivXpaMx_GetSlot(voice->mixer, slotIndex);
    const std::int32_t inputs = qivXpaMx_GetChannelsPerStream(voice->mixer);
    const std::int32_t outputs = qivXpaMx_GetOutputCount(voice->mixer);
    if (slot == nullptr || inputChannel < 0 || inputChannel >= inputs || outputChannel < 0 ||
        outputChannel >= outputs)
        return QIVKESTO_XPAMX_VOICE_BAD_INDEX;
    MixLock lock(voice);
    slot->gains[inputChannel * outputs + outputChannel] = level;
    return QIVKESTO_XPAMX_VOICE_OK;
}

std::int32_t qivKestoXpaMxVoice_SetBandRange(QivKestoXpaMxVoice* voice, std::int32_t slotIndex, float lowHz,
                                             float highHz)
{
    if (voice == nullptr || voice->mixer == nullptr)
        return QIVKESTO_XPAMX_VOICE_NO_CORE;
    if (qivXpaMx_GetSlot(voice->mixer, slotIndex) == nullptr)
        return QIVKESTO_XPAMX_VOICE_BAD_INDEX;
    const std::int32_t rate = voice->config.output_sampling_rate;
    if (rate <= 0)
        return QIVKESTO_XPAMX_VOICE_OK;
    const double perHz = double(QIVXPA_MAX_BANDS) / (double(rate) / 2.0);
    // Clamped before the conversion so that no range overflows an int.
    const auto band = [perHz](float hz) {
        return std::int32_t(std::lround(std::clamp(double(hz) * perHz, -1.0e6, 1.0e6)));
    };
    const std::int32_t first = band(lowHz);
    MixLock lock(voice);
    qivXpaMx_SetStreamBand(voice->mixer, slotIndex, first, band(highHz) - first);
    return QIVKESTO_XPAMX_VOICE_OK;
}

std::int32_t qivKestoXpaMxVoice_GetPlayingPosition(QivKestoXpaMxVoice* voice, std::int32_t slotIndex,
                                                   std::int64_t* samples)
{
    if (samples != nullptr)
        *samples = 0;
    if (voice == nullptr || voice->mixer == nullptr)
        return QIVKESTO_XPAMX_VOICE_NO_CORE;
    if (slotIndex < 0 || slotIndex >= voice->config.max_voices || voice->streams[slotIndex] == nullptr)
        return QIVKESTO_XPAMX_VOICE_BAD_INDEX;
    if (samples != nullptr)
        *samples = Playing(voice) ? voice->mixed.load() : 0;
    return QIVKESTO_XPAMX_VOICE_OK;
}
