#include "runtime/voice/QivLorvPcmOutputBuffer.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoInstrument.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::int32_t kRingHeader = 88 + 8;
constexpr std::int32_t kOutputDrivenThreadModel = 4;

std::atomic<std::int32_t> initCount{0};

QivLorvPcmOutputBuffer* B(QivKestoVoiceHn voice) { return static_cast<QivLorvPcmOutputBuffer*>(voice); }

// The module's own "not initialised" report, or the null record's: false
// when the operation must do nothing.
bool Usable(QivKestoVoiceHn voice, const char* notInitialized, const char* nullRecord)
{
    if (initCount.load() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, notInitialized, -6);
        return false;
    }
    if (voice == nullptr && nullRecord != nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, nullRecord, -2);
        return false;
    }
    return true;
}

QivSjRbfConfig RingConfig(std::int32_t ringSize)
{
    QivSjRbfConfig config{};
    config.useLock = 0;
    config.capacity = ringSize;
    config.extra = 0;
    config.alignment = 8;
    config.name = "QivLorvPcmOutputBuffer";
    return config;
}

std::int32_t SmallestFree(QivLorvPcmOutputBuffer* b)
{
    std::int32_t smallest = INT32_MAX;
    for (std::int32_t c = 0; c < b->setUpChannels; ++c) {
        QivSjChunk chunk{};
        qivSjRbf_GetChunk(b->rings[c], QIVSJ_LINE_FREE, INT32_MAX, &chunk);
        qivSjRbf_UngetChunk(b->rings[c], QIVSJ_LINE_FREE, &chunk);
        smallest = std::min(smallest, chunk.size);
    }
    return b->setUpChannels > 0 ? smallest : 0;
}

std::int32_t LibraryWorkSize(const void*) { return 0; }
std::int32_t LibraryInitialize(const void*, void*, std::int32_t) { return qivLorvPcmOutputBuffer_Initialize(); }

std::int32_t SetUp(QivKestoVoiceHn voice, std::int32_t channels, std::int32_t, std::int32_t*)
{
    if (!Usable(voice, "E2020022705", "E2012042328"))
        return 0;
    QivLorvPcmOutputBuffer* b = B(voice);
    b->setUpChannels = std::clamp(channels, 0, b->channels);
    b->playing = 0;
    b->endOfData = 0;
    return 1;
}

void Start(QivKestoVoiceHn voice)
{
    if (Usable(voice, "E2020022706", "E2012042329"))
        B(voice)->playing = 1;
}

void EndOfData(QivKestoVoiceHn voice)
{
    if (Usable(voice, "E2020022708", "E2012042331"))
        B(voice)->endOfData = 1;
}

void Pause(QivKestoVoiceHn voice, std::int32_t on)
{
    if (Usable(voice, "E2020022712", "E2012042308"))
        B(voice)->paused = std::uint8_t(on != 0 ? 1 : 0);
}

std::int32_t IsPlaying(QivKestoVoiceHn voice)
{
    return Usable(voice, "E2020022713", "E2012042309") ? B(voice)->playing : 0;
}

void GetTime(QivKestoVoiceHn voice, std::int64_t* samples, std::int32_t* rate)
{
    if (!Usable(voice, "E2020022714", "E2012042310"))
        return;
    if (samples != nullptr)
        *samples = 0;
    if (rate != nullptr)
        *rate = B(voice)->rate;
}

std::int32_t SetFrequency(QivKestoVoiceHn voice, float hz)
{
    if (!Usable(voice, "E2020022715", "E2012042350"))
        return 0;
    B(voice)->rate = std::int32_t(hz);
    return 1;
}

std::int32_t LayoutCode(QivKestoVoiceHn) { return 9; }
std::int32_t Zero(QivKestoVoiceHn) { return 0; }
QivKestoVoiceHn NoVoice(QivKestoVoiceHn) { return nullptr; }

void SetRenderCallback(QivKestoVoiceHn voice, const QivKestoVoiceRequestCallback* callback)
{
    if (voice != nullptr && callback != nullptr)
        B(voice)->renderCallback = {callback->word, callback->data, callback->render};
}

QivKestoBufferRecord* AddFirstPacket(QivKestoVoiceHn voice, QivKestoBufferRecord* packet)
{
    if (!Usable(voice, "E2020022710", "E2012042333"))
        return packet;
    return qivLorvPcmOutputBuffer_AddPacket(voice, packet);
}

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = LibraryWorkSize;
    ops.initializeLibrary = LibraryInitialize;
    ops.finalizeLibrary = qivLorvPcmOutputBuffer_Finalize;
    ops.calculateWorkSize = qivLorvPcmOutputBuffer_CalculateWorkSize;
    ops.create = qivLorvPcmOutputBuffer_Create;
    ops.destroy = qivLorvPcmOutputBuffer_Destroy;
    ops.setUp = SetUp;
    ops.start = Start;
    ops.stop = qivLorvPcmOutputBuffer_Stop;
    ops.endOfData = EndOfData;
    ops.execute = qivLorvPcmOutputBuffer_Execute;
    ops.addFirstPacket = AddFirstPacket;
    ops.addPacket = qivLorvPcmOutputBuffer_AddPacket;
    ops.pause = Pause;
    ops.isPlaying = IsPlaying;
    ops.getTime = GetTime;
    ops.setFrequency = SetFrequency;
    ops.getSendCount = Zero;
    ops.getRackOutputVoice = NoVoice;
    ops.getLayoutCode = LayoutCode;
    ops.getPendingSamples = qivLorvPcmOutputBuffer_GetAvailableSamples;
    ops.setRequestCallback = SetRenderCallback;
    ops.isFinished = Zero;
    ops.getFinishCode = Zero;
    ops.getAvailableObjects = Zero;
    return ops;
}();

} // namespace

const QivKestoVoiceInterface* qivLorvPcmOutputBuffer_GetInterface() { return &kInterface; }

std::int32_t qivLorvPcmOutputBuffer_Initialize()
{
    initCount.fetch_add(1);
    return 1;
}

void qivLorvPcmOutputBuffer_Finalize()
{
    std::int32_t count = initCount.load();
    while (count > 0 && !initCount.compare_exchange_weak(count, count - 1)) {
    }
}

std::int32_t qivLorvPcmOutputBuffer_CalculateRingSize(const QivKestoVoiceConfig* config)
{
    const std::int32_t rate = config != nullptr ? config->samplingRate : 48000;
    const auto frequency = std::int32_t(config != nullptr ? config->serverFrequency : 60.0F);
    if (rate <= 0 || frequency <= 0)
        return -1;
    return ((rate * 8 / frequency) + 1023) & ~1023;
}

std::int32_t qivLorvPcmOutputBuffer_CalculateWorkSize(const QivKestoVoiceConfig* config)
{
    const std::int32_t ring = qivLorvPcmOutputBuffer_CalculateRingSize(config);
    const std::int32_t channels = config != nullptr ? config->channels : 2;
    if (ring < 0 || channels <= 0 || channels > QIVLORV_PCM_OUTPUT_BUFFER_MAX_CHANNELS)
        return -1;
    return channels * (kRingHeader + ring) + QIVLORV_PCM_OUTPUT_BUFFER_RECORD_SIZE + 8;
}

QivKestoVoiceHn qivLorvPcmOutputBuffer_Create(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    if (!Usable(work, "E2020022703", nullptr))
        return nullptr;
    const std::int32_t needed = qivLorvPcmOutputBuffer_CalculateWorkSize(config);
    if (needed < 0 || size < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012042320", -2);
        return nullptr;
    }
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012042311", -2);
        return nullptr;
    }
    if (size < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012042322", -3);
        return nullptr;
    }
    std::memset(work, 0, std::size_t(size));
    auto* bytes = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(work) + 7) & ~std::uintptr_t{7});
    auto* b = reinterpret_cast<QivLorvPcmOutputBuffer*>(bytes);
    b->channels = config != nullptr ? config->channels : 2;
    b->eventMode = qivKesto_GetThreadModel() == kOutputDrivenThreadModel ? 1 : 0;
    const std::int32_t ringSize = qivLorvPcmOutputBuffer_CalculateRingSize(config);
    const QivSjRbfConfig ringConfig = RingConfig(ringSize);
    const std::int32_t slice = kRingHeader + ringSize;
    std::uint8_t* at = bytes + QIVLORV_PCM_OUTPUT_BUFFER_RECORD_SIZE;
    for (std::int32_t c = 0; c < b->channels; ++c, at += slice) {
        b->rings[c] = qivSjRbf_Create(&ringConfig, at, std::size_t(slice));
        if (b->rings[c] == nullptr) {
            qivLorvPcmOutputBuffer_Destroy(b);
            return nullptr;
        }
    }
    return b;
}

void qivLorvPcmOutputBuffer_Destroy(QivKestoVoiceHn voice)
{
    if (!Usable(voice, "E2020022704", "E2012042351"))
        return;
    QivLorvPcmOutputBuffer* b = B(voice);
    for (QivSjRbf*& ring : b->rings) {
        if (ring != nullptr)
            qivSjRbf_Destroy(ring);
        ring = nullptr;
    }
}

void qivLorvPcmOutputBuffer_Stop(QivKestoVoiceHn voice)
{
    if (!Usable(voice, "E2020072234", "E2012042330"))
        return;
    QivLorvPcmOutputBuffer* b = B(voice);
    b->playing = 0;
    for (std::int32_t c = 0; c < b->setUpChannels; ++c)
        qivSjRbf_Reset(b->rings[c]);
}

std::int32_t qivLorvPcmOutputBuffer_Execute(QivKestoVoiceHn voice)
{
    if (!Usable(voice, "E2020022709", "E2012042332"))
        return 0;
    QivLorvPcmOutputBuffer* b = B(voice);
    if (b->endOfData != 0 && (b->setUpChannels == 0 || qivSjRbf_GetNumData(b->rings[0], QIVSJ_LINE_DATA) == 0)) {
        b->playing = 0;
        b->endOfData = 0;
    }
    return 1;
}

QivKestoBufferRecord* qivLorvPcmOutputBuffer_AddPacket(QivKestoVoiceHn voice, QivKestoBufferRecord* packet)
{
    if (!Usable(voice, "E2020022711", "E2012042333") || packet == nullptr)
        return packet;
    QivLorvPcmOutputBuffer* b = B(voice);
    while (packet->remaining > 0) {
        const std::int32_t n = std::min(SmallestFree(b), packet->remaining);
        if (n <= 0)
            return packet;
        const std::int32_t channels = std::min<std::int32_t>(b->setUpChannels, packet->numChannels);
        for (std::int32_t c = 0; c < b->setUpChannels; ++c) {
            QivSjChunk chunk{};
            qivSjRbf_GetChunk(b->rings[c], QIVSJ_LINE_FREE, n, &chunk);
            if (c < channels)
                std::memcpy(chunk.data, packet->channels[c], std::size_t(chunk.size));
            else
                std::memset(chunk.data, 0, std::size_t(chunk.size));
            qivSjRbf_PutChunk(b->rings[c], QIVSJ_LINE_DATA, &chunk);
        }
        qivKestoStreamBuffer_Advance(packet, n);
    }
    qivKestoVoice_ReturnBuffer(packet);
    return nullptr;
}

std::int32_t qivLorvPcmOutputBuffer_GetAvailableSamples(QivKestoVoiceHn voice)
{
    if (!Usable(voice, "E2020022717", "E2018062922"))
        return 0;
    QivLorvPcmOutputBuffer* b = B(voice);
    if (b->setUpChannels <= 0)
        return 0;
    std::int32_t smallest = INT32_MAX;
    for (std::int32_t c = 0; c < b->setUpChannels; ++c)
        smallest = std::min(smallest, qivSjRbf_GetNumData(b->rings[c], QIVSJ_LINE_DATA));
    return smallest / 4;
}

QivSjRbf* qivLorvPcmOutputBuffer_GetRing(QivKestoVoiceHn voice, std::int32_t channel)
{
    if (voice == nullptr || channel < 0 || channel >= B(voice)->setUpChannels)
        return nullptr;
    return B(voice)->rings[channel];
}

std::int32_t qivLorvPcmOutputBuffer_CalculateInstrumentPlayerWorkSize(const QivKestoInstrumentPlayerConfig* config)
{
    QivKestoInstrumentPlayerConfig c = config != nullptr ? *config : QivKestoInstrumentPlayerConfig{};
    c.sound_renderer_type = QIVLORV_PCM_OUTPUT_BUFFER_TYPE;
    return qivKestoInstrument_CalculateWorkSize(&c);
}
