#include "runtime/voice/QivKestoVoiceInterface.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace {

std::atomic<const QivKestoVoiceInterface*> table[QIVKESTO_VOICE_NUM_TYPES];
std::atomic<const QivKestoVoiceInterface*> defaultInterface{nullptr};
std::atomic<bool> typeStarted[QIVKESTO_VOICE_NUM_TYPES];

bool ValidType(std::int32_t type) { return type >= QIVKESTO_VOICE_TYPE_MIN && type <= QIVKESTO_VOICE_TYPE_MAX; }

// --- the silent output ---

// Packets hold 32-bit float samples, one pointer per channel.
constexpr std::int32_t kSilentBytesPerSample = 4;

struct SilentVoice {
    float serverFrequency;
    std::int32_t samplingRate;
    std::int32_t channels;
    bool playing;
    bool paused;
    bool endOfData;
    bool finished;
    double carry; // fraction of a sample not yet consumed
    std::int64_t samplesPlayed;
    QivKestoBufferRecord* head;
    QivKestoBufferRecord* tail;
};

SilentVoice* Silent(QivKestoVoiceHn voice) { return static_cast<SilentVoice*>(voice); }

std::int32_t SilentWorkSize(const QivKestoVoiceConfig*) { return static_cast<std::int32_t>(sizeof(SilentVoice) + 8); }

QivKestoVoiceHn SilentCreate(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    if (work == nullptr || size < SilentWorkSize(config))
        return nullptr;
    auto address = (reinterpret_cast<std::uintptr_t>(work) + 7) & ~std::uintptr_t{7};
    auto* voice = new (reinterpret_cast<void*>(address)) SilentVoice{};
    voice->serverFrequency = config != nullptr && config->serverFrequency > 0.0f ? config->serverFrequency : 60.0f;
    voice->samplingRate = config != nullptr && config->samplingRate > 0 ? config->samplingRate : 48000;
    voice->channels = config != nullptr ? config->channels : 2;
    return voice;
}

void SilentReturnAll(SilentVoice* voice)
{
    while (voice->head != nullptr) {
        QivKestoBufferRecord* packet = voice->head;
        voice->head = packet->next;
        packet->next = nullptr;
        qivKestoVoice_ReturnBuffer(packet);
    }
    voice->tail = nullptr;
}

void SilentDestroy(QivKestoVoiceHn voice) { SilentReturnAll(Silent(voice)); }

std::int32_t SilentSetUp(QivKestoVoiceHn handle, std::int32_t channels, std::int32_t samplingRate, std::int32_t*)
{
    SilentVoice* voice = Silent(handle);
    SilentReturnAll(voice);
    voice->channels = channels;
    if (samplingRate > 0)
        voice->samplingRate = samplingRate;
    voice->playing = false;
    voice->paused = false;
    voice->endOfData = false;
    voice->finished = false;
    voice->carry = 0.0;
    voice->samplesPlayed = 0;
    return 1;
}

void SilentStart(QivKestoVoiceHn handle) { Silent(handle)->playing = true; }

void SilentStop(QivKestoVoiceHn handle)
{
    SilentVoice* voice = Silent(handle);
    SilentReturnAll(voice);
    voice->playing = false;
    voice->finished = true;
}

void SilentEndOfData(QivKestoVoiceHn handle) { Silent(handle)->endOfData = true; }

std::int32_t SilentExecute(QivKestoVoiceHn handle)
{
    SilentVoice* voice = Silent(handle);
    if (!voice->playing || voice->paused)
        return 1;
    voice->carry += static_cast<double>(voice->samplingRate) / voice->serverFrequency;
    auto want = static_cast<std::int64_t>(voice->carry);
    voice->carry -= static_cast<double>(want);
    while (want > 0 && voice->head != nullptr) {
        QivKestoBufferRecord* packet = voice->head;
        const std::int64_t available = packet->remaining / kSilentBytesPerSample;
        const std::int64_t take = std::min(want, available);
        qivKestoStreamBuffer_Advance(packet, static_cast<std::int32_t>(take * kSilentBytesPerSample));
        voice->samplesPlayed += take;
        want -= take;
        if (packet->remaining < kSilentBytesPerSample) {
            voice->head = packet->next;
            if (voice->head == nullptr)
                voice->tail = nullptr;
            packet->next = nullptr;
            qivKestoVoice_ReturnBuffer(packet);
        }
    }
    if (voice->head == nullptr && voice->endOfData) {
        voice->playing = false;
        voice->finished = true;
    }
    return 1;
}

QivKestoBufferRecord* SilentAddPacket(QivKestoVoiceHn handle, QivKestoBufferRecord* packet)
{
    SilentVoice* voice = Silent(handle);
    packet->next = nullptr;
    if (voice->tail != nullptr)
        voice->tail->next = packet;
    else
        voice->head = packet;
    voice->tail = packet;
    return nullptr;
}

void SilentPause(QivKestoVoiceHn handle, std::int32_t on) { Silent(handle)->paused = on != 0; }
std::int32_t SilentIsPlaying(QivKestoVoiceHn handle) { return Silent(handle)->playing ? 1 : 0; }

void SilentGetTime(QivKestoVoiceHn handle, std::int64_t* samples, std::int32_t* samplingRate)
{
    if (samples != nullptr)
        *samples = Silent(handle)->samplesPlayed;
    if (samplingRate != nullptr)
        *samplingRate = Silent(handle)->samplingRate;
}

std::int32_t SilentSetFrequency(QivKestoVoiceHn handle, float hz)
{
    if (hz > 0.0f)
        Silent(handle)->samplingRate = static_cast<std::int32_t>(std::lround(hz));
    return 1;
}

std::int32_t SilentPending(QivKestoVoiceHn handle)
{
    std::int64_t bytes = 0;
    for (const QivKestoBufferRecord* p = Silent(handle)->head; p != nullptr; p = p->next)
        bytes += p->remaining;
    return static_cast<std::int32_t>(bytes / kSilentBytesPerSample);
}

std::int32_t SilentIsFinished(QivKestoVoiceHn handle) { return Silent(handle)->finished ? 1 : 0; }

const QivKestoVoiceInterface silentInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateWorkSize = SilentWorkSize;
    ops.create = SilentCreate;
    ops.destroy = SilentDestroy;
    ops.setUp = SilentSetUp;
    ops.start = SilentStart;
    ops.stop = SilentStop;
    ops.endOfData = SilentEndOfData;
    ops.execute = SilentExecute;
    ops.addFirstPacket = SilentAddPacket;
    ops.addPacket = SilentAddPacket;
    ops.pause = SilentPause;
    ops.isPlaying = SilentIsPlaying;
    ops.getTime = SilentGetTime;
    ops.setFrequency = SilentSetFrequency;
    ops.getPendingSamples = SilentPending;
    ops.isFinished = SilentIsFinished;
    return ops;
}();

} // namespace

void qivKestoOutput_SetInterface(std::int32_t type, const QivKestoVoiceInterface* ops)
{
    if (ValidType(type))
        table[type].store(ops);
}

void qivKestoOutputVoice_RegisterInterface(std::int32_t type, const QivKestoVoiceInterface* ops)
{
    qivKestoOutput_SetInterface(type, ops);
}

const QivKestoVoiceInterface* qivKestoOutput_GetInterface(std::int32_t type)
{
    if (!ValidType(type))
        return nullptr;
    const QivKestoVoiceInterface* ops = table[type].load();
    if (ops == nullptr && (type == 1 || type == 13))
        ops = defaultInterface.load();
    return ops;
}

std::int32_t qivKestoOutput_CalculateTypeWorkSize(std::int32_t type, const void* config)
{
    const QivKestoVoiceInterface* ops = qivKestoOutput_GetInterface(type);
    if (ops == nullptr)
        return -1;
    return ops->calculateLibraryWorkSize != nullptr ? ops->calculateLibraryWorkSize(config) : 0;
}

bool qivKestoOutput_InitializeType(std::int32_t type, const void* config, void* work, std::int32_t size)
{
    const QivKestoVoiceInterface* ops = qivKestoOutput_GetInterface(type);
    if (ops == nullptr)
        return false;
    if (ops->initializeLibrary != nullptr && ops->initializeLibrary(config, work, size) == 0)
        return false;
    typeStarted[type].store(true);
    return true;
}

void qivKestoOutput_FinalizeType(std::int32_t type)
{
    if (!ValidType(type) || !typeStarted[type].exchange(false))
        return;
    const QivKestoVoiceInterface* ops = qivKestoOutput_GetInterface(type);
    if (ops != nullptr && ops->finalizeLibrary != nullptr)
        ops->finalizeLibrary();
}

const QivKestoVoiceInterface* qivKestoOutput_GetDefaultInterface() { return defaultInterface.load(); }
void qivKestoOutput_SetDefaultInterface(const QivKestoVoiceInterface* ops) { defaultInterface.store(ops); }
const QivKestoVoiceInterface* qivKestoOutputVoice_GetDefaultOutput() { return qivKestoOutput_GetDefaultInterface(); }
void qivKestoOutputVoice_SetDefaultOutput(const QivKestoVoiceInterface* ops)
{
    qivKestoOutput_SetDefaultInterface(ops);
}

const QivKestoVoiceInterface* qivKestoOutput_GetSilentInterface() { return &silentInterface; }
void qivKestoOutput_SelectSilent() { qivKestoOutput_SetDefaultInterface(&silentInterface); }

void qivKestoOutput_BeginServerCycle()
{
    for (std::int32_t type = QIVKESTO_VOICE_TYPE_MIN; type <= QIVKESTO_VOICE_TYPE_MAX; ++type) {
        const QivKestoVoiceInterface* ops = table[type].load();
        if (ops != nullptr && ops->beginServerCycle != nullptr)
            ops->beginServerCycle();
    }
}

void qivKestoOutput_EndServerCycle()
{
    for (std::int32_t type = QIVKESTO_VOICE_TYPE_MAX; type >= QIVKESTO_VOICE_TYPE_MIN; --type) {
        const QivKestoVoiceInterface* ops = table[type].load();
        if (ops != nullptr && ops->endServerCycle != nullptr)
            ops->endServerCycle();
    }
}

void qivKestoOutput_ResetForTest()
{
    for (auto& entry : table)
        entry.store(nullptr);
    for (auto& started : typeStarted)
        started.store(false);
    defaultInterface.store(nullptr);
}

std::int32_t qivKestoVoice_ConvertType(std::int32_t type, const QivKestoVoiceConfig* config)
{
    if (config != nullptr) {
        switch (config->rendererCode) {
        case 4: return 3;
        case 10: return 8;
        case 12: return 9;
        case 257: return 10;
        case 258: return 11;
        default: break;
        }
        // No spatial-sound query exists on this platform, so another device
        // keeps the platform output.
        if (type == 1 && config->deviceIndex == 0)
            return 2;
    }
    return type;
}

std::int32_t qivKestoVoice_CalculateWorkSize(std::int32_t type, const QivKestoVoiceConfig* config)
{
    if (!ValidType(type)) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E202402301:Specified sound renderer type '%d' is not available.", type);
        return -1;
    }
    const std::int32_t converted = qivKestoVoice_ConvertType(type, config);
    const QivKestoVoiceInterface* ops = qivKestoOutput_GetInterface(converted);
    if (ops == nullptr || ops->calculateWorkSize == nullptr) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010030310:Specified interface of voice type %d cannot be found.",
                       converted);
        return -1;
    }
    const std::int32_t size = ops->calculateWorkSize(config);
    if (size < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017061901:Failed to calculate voice work size. ");
        return -1;
    }
    return size + QIVKESTO_VOICE_RECORD_SIZE;
}

std::int32_t qivKestoOutputVoice_CalculateWorkSize(std::int32_t type, const QivKestoVoiceConfig* config)
{
    return qivKestoVoice_CalculateWorkSize(type, config);
}

QivKestoVoice* qivKestoVoice_Create(std::int32_t type, const QivKestoVoiceConfig* config, void* work,
                                    std::int32_t size, QivKestoVoice* record)
{
    const std::int32_t converted = qivKestoVoice_ConvertType(type, config);
    const QivKestoVoiceInterface* ops = qivKestoOutput_GetInterface(converted);
    if (ops == nullptr || ops->create == nullptr) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010030311:Specified interface of voice type %d cannot be found.",
                       converted);
        return nullptr;
    }
    auto address = reinterpret_cast<std::uintptr_t>(work);
    if (work == nullptr || size < QIVKESTO_VOICE_RECORD_SIZE || address % alignof(QivKestoVoice) != 0)
        return nullptr;
    QivKestoVoiceHn handle = ops->create(config, static_cast<std::uint8_t*>(work) + QIVKESTO_VOICE_RECORD_SIZE,
                                         size - QIVKESTO_VOICE_RECORD_SIZE);
    if (handle == nullptr)
        return nullptr;
    auto* voice = new (record != nullptr ? static_cast<void*>(record) : work) QivKestoVoice{ops, handle, converted};
    return voice;
}

std::int32_t qivKestoVoice_CalculateRecordSize(std::int32_t type, const QivKestoVoiceConfig* config)
{
    const QivKestoVoiceInterface* ops = qivKestoOutput_GetInterface(qivKestoVoice_ConvertType(type, config));
    if (ops == nullptr)
        return 0;
    return ops->calculateRecordSize != nullptr ? std::max(ops->calculateRecordSize(config), 0) : 0;
}

QivKestoVoice* qivKestoOutputVoice_Create(std::int32_t type, const QivKestoVoiceConfig* config, void* work,
                                          std::int32_t size)
{
    return qivKestoVoice_Create(type, config, work, size);
}

void qivKestoVoice_Destroy(QivKestoVoice* voice)
{
    if (voice == nullptr || voice->ops == nullptr)
        return;
    if (voice->ops->destroy != nullptr)
        voice->ops->destroy(voice->handle);
    voice->ops = nullptr;
    voice->handle = nullptr;
}

void qivKestoVoice_ReturnBuffer(QivKestoBufferRecord* packet)
{
    if (packet == nullptr || packet->homeQueue == nullptr)
        return;
    qivKestoBufferQueue_Append(packet->homeQueue, packet->homeList, packet);
}

std::int32_t qivKestoOutputVoice_GetLayoutCode(std::int32_t channels)
{
    switch (channels) {
    case 1: return 0;
    case 2:
    case 3: return 1;
    case 4:
    case 5: return 3;
    case 6:
    case 7: return 4;
    case 8:
    case 9: return qivKesto_GetChannelMask(8) == QIVKESTO_CHANNEL_MASK_ALT_8CH ? 6 : 5;
    case 10:
    case 11: return 7;
    case 16: return 9;
    default: return channels >= 12 && channels <= 15 ? 8 : 0;
    }
}
