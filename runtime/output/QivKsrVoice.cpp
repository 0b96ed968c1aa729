#include "runtime/output/QivKsrVoice.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/voice/QivInterlock.h"
#include "runtime/voice/QivKestoResampler.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::int32_t kBytesPerSample = 4;
constexpr std::int32_t kRouterOutputs = 16;

struct Locked {
    explicit Locked(QivCs* cs) : cs(cs) { qivCs_Enter(cs); }
    ~Locked() { qivCs_Leave(cs); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    QivCs* cs;
};

// Only the rendering thread writes the played count; others read it.
void StorePlayed(QivKsrVoice* v, std::int32_t played)
{
    std::atomic_ref<std::int32_t>(v->played).store(played, std::memory_order_release);
}

// The router's current gains may have moved: the next direct block takes
// its taps again.
void DropDirectTaps(QivKsrVoice* v) { v->directMixer = nullptr; }

// A matrix that moves the router's targets makes it ramp: no direct block
// until it is at rest again.
void SetMatrix(QivKsrVoice* v, std::int32_t rows, std::int32_t columns, const float* levels)
{
    qivKsrSendRouter_SetMatrix(v->router, rows, columns, levels);
    if (v->router->changed != 0)
        DropDirectTaps(v);
}

void SetPlayed(QivKsrVoice* v)
{
    const std::int64_t played = std::max<std::int64_t>(0, std::int64_t(v->consumed) - std::int64_t(v->latencySamples));
    StorePlayed(v, std::int32_t(std::min<std::int64_t>(played, INT32_MAX)));
}

// Playing ends; an object voice gives its slot back to the rack.
void EndPlaying(QivKsrVoice* v)
{
    v->status &= ~(QIVKSR_VOICE_PLAYING | QIVKSR_VOICE_STOPPING | QIVKSR_VOICE_END_OF_DATA);
    if (v->objectMode == 1 && v->objectSlot >= 0) {
        qivKestoKsr_FreeObjectSlot(v->objectRack, v->objectSlot);
        v->objectSlot = -1;
        v->objectMode = 0;
    }
}

void Finish(QivKsrVoice* v)
{
    EndPlaying(v);
    v->consumed = 0;
    StorePlayed(v, 0);
}

void ReleaseAllPackets(QivKsrVoice* v)
{
    Locked lock(v->lock);
    while (v->head != nullptr) {
        QivKestoBufferRecord* packet = v->head;
        v->head = packet->next;
        packet->next = nullptr;
        qivKestoVoice_ReturnBuffer(packet);
    }
    v->tail = nullptr;
}

void Silence(float* const* buffers, std::int32_t channels, std::int32_t offset, std::int32_t count)
{
    for (std::int32_t c = 0; c < channels; ++c)
        std::fill(buffers[c] + offset, buffers[c] + offset + count, 0.0F);
}

// Fills up to `wanted` samples of `channels` buffers from `offset` on from
// the queued packets; the number written. The caller holds the voice's lock.
std::int32_t Pull(QivKsrVoice* v, std::int32_t channels, float* const* buffers, std::int32_t offset,
                  std::int32_t wanted)
{
    std::int32_t written = 0;
    while (written < wanted) {
        QivKestoBufferRecord* packet = v->head;
        // With nothing queued and no rate to convert, the owner writes
        // straight into the buffers: with thousands of voices a packet in
        // between would have left the cache by the time it is read.
        if (packet == nullptr && v->decodeCallback != nullptr && !qivKestoResampler_IsActive(v->resampler)) {
            float* outputs[QIVKSR_MAX_VOICE_CHANNELS];
            for (std::int32_t c = 0; c < channels; ++c)
                outputs[c] = buffers[c] + offset + written;
            const std::int32_t made = v->decodeCallback(v->requestData, v, outputs, channels, wanted - written);
            if (made > 0) {
                v->packetFlags = 0;
                v->consumed += std::uint32_t(made);
                written += made;
                SetPlayed(v);
                continue;
            }
        }
        if (packet == nullptr && v->requestCallback != nullptr) {
            v->requestCallback(v->requestData, v, wanted - written);
            packet = v->head;
        }
        if (packet == nullptr)
            break;
        v->packetFlags = packet->flags;
        const std::int32_t available = packet->remaining / kBytesPerSample;
        const std::int32_t packetChannels = std::min<std::int32_t>(packet->numChannels, channels);
        const float* inputs[QIVKSR_MAX_VOICE_CHANNELS];
        float* outputs[QIVKSR_MAX_VOICE_CHANNELS];
        for (std::int32_t c = 0; c < channels; ++c) {
            inputs[c] = c < packetChannels ? reinterpret_cast<const float*>(packet->channels[c]) : nullptr;
            outputs[c] = buffers[c] + offset + written;
        }
        std::int32_t taken = 0;
        if (qivKestoResampler_IsActive(v->resampler)) {
            const std::int32_t need = qivKestoResampler_GetInputCount(v->resampler, wanted - written);
            taken = std::min(need, available);
            std::int32_t produced = wanted - written, processed = 0;
            qivKestoResampler_Process(v->resampler, packetChannels, taken, inputs, &processed, &produced, outputs);
            // A packet too short to give one output stays queued for the
            // next block instead of being offered again forever.
            if (produced <= 0)
                break;
            for (std::int32_t c = packetChannels; c < channels; ++c)
                std::fill(outputs[c], outputs[c] + produced, 0.0F);
            written += produced;
        } else {
            taken = std::min(wanted - written, available);
            for (std::int32_t c = 0; c < channels; ++c) {
                if (inputs[c] != nullptr)
                    std::memcpy(outputs[c], inputs[c], sizeof(float) * std::size_t(taken));
                else
                    std::fill(outputs[c], outputs[c] + taken, 0.0F);
            }
            written += taken;
        }
        v->consumed += std::uint32_t(taken);
        SetPlayed(v);
        qivKestoStreamBuffer_Advance(packet, taken * kBytesPerSample);
        if (packet->remaining <= 0) {
            v->head = packet->next;
            if (v->head == nullptr)
                v->tail = nullptr;
            packet->next = nullptr;
            qivKestoVoice_ReturnBuffer(packet);
        }
    }
    return written;
}

std::uint32_t InputNeeded(const QivKsrVoice* v, std::int32_t outputs)
{
    return std::uint32_t(std::max(qivKestoResampler_GetInputCount(v->resampler, outputs), 0));
}

} // namespace

std::int32_t qivKsrVoice_CalculateWorkSize(std::int32_t channels, std::int32_t, std::int32_t maxRoutes)
{
    const std::int32_t router = qivKsrSendRouter_CalculateWorkSize(maxRoutes, channels, kRouterOutputs);
    if (router < 0 || channels <= 0 || channels > QIVKSR_MAX_VOICE_CHANNELS)
        return -1;
    return std::int32_t(sizeof(QivKsrVoice)) + 16 + router + 16 + qivKestoResampler_CalculateWorkSize(channels) + 8 +
           QIVKSR_ENVELOPE_WORK_SIZE + 8 + 2 * QIVKSR_VOICE_FILTER_WORK_SIZE;
}

QivKsrVoice* qivKsrVoice_Create(std::int32_t channels, std::int32_t sourceRate, std::int32_t maxRoutes,
                                std::uint64_t ownerData, void* work, std::int32_t workSize)
{
    const std::int32_t routerSize = qivKsrSendRouter_CalculateWorkSize(maxRoutes, channels, kRouterOutputs);
    if (routerSize < 0 || channels <= 0 || channels > QIVKSR_MAX_VOICE_CHANNELS)
        return nullptr;
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(std::max(workSize, 0)), &area);
    auto* v = static_cast<QivKsrVoice*>(qivWorkArea_Allocate(&area, sizeof(QivKsrVoice), 16));
    void* routerWork = qivWorkArea_Allocate(&area, std::size_t(routerSize), 16);
    void* resamplerWork = qivWorkArea_Allocate(&area, std::size_t(qivKestoResampler_CalculateWorkSize(channels)), 8);
    void* envelopeWork = qivWorkArea_Allocate(&area, QIVKSR_ENVELOPE_WORK_SIZE, 8);
    void* biquadWork = qivWorkArea_Allocate(&area, QIVKSR_VOICE_FILTER_WORK_SIZE, 1);
    void* bandPassWork = qivWorkArea_Allocate(&area, QIVKSR_VOICE_FILTER_WORK_SIZE, 1);
    if (v == nullptr || routerWork == nullptr || resamplerWork == nullptr || envelopeWork == nullptr ||
        biquadWork == nullptr || bandPassWork == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(v), 0, sizeof(QivKsrVoice));
    v->inputChannels = std::uint16_t(channels);
    v->sourceRate = std::uint32_t(std::max(sourceRate, 0));
    v->ownerData = ownerData;
    v->startTime = -1;
    v->objectSlot = -1;
    v->objectRack = -1;
    v->rackId = -1;
    v->router = qivKsrSendRouter_Create(maxRoutes, channels, kRouterOutputs, routerWork, routerSize);
    v->resampler = qivKestoResampler_Initialize(channels, resamplerWork);
    if (v->router == nullptr || v->resampler == nullptr)
        return nullptr;
    const float rate = float(sourceRate > 0 ? sourceRate : 48000);
    v->envelope = qivKsrVoiceEnvelope_Initialize(envelopeWork, rate);
    v->biquad = qivKsrVoiceBiquad_Create(rate, biquadWork);
    v->bandPass = qivKsrVoiceBandPass_Create(rate, bandPassWork);
    v->lock = qivCs_Create(v->lockWork, sizeof(v->lockWork));
    if (v->lock == nullptr)
        return nullptr;
    return v;
}

void qivKsrVoice_Destroy(QivKsrVoice* v)
{
    if (v == nullptr)
        return;
    v->pcmCallback = nullptr;
    // Destruction unlinks whatever the voice is doing: a freed voice left in
    // its list would be processed by the next rack cycle.
    if (v->list != nullptr) {
        QivKsrVoiceList* list = v->list;
        Locked lock(list->lock);
        qivKsrVoiceList_Unlink(list, v);
    }
    ReleaseAllPackets(v);
    qivCs_Destroy(v->lock);
}

void qivKsrVoice_Prepare(QivKsrVoice* v, std::int32_t inputChannels, std::int32_t rackChannels, std::int32_t rackRate)
{
    ReleaseAllPackets(v);
    v->inputChannels = std::uint16_t(std::clamp(inputChannels, 1, QIVKSR_MAX_VOICE_CHANNELS));
    DropDirectTaps(v);
    v->rackChannels = std::uint16_t(rackChannels);
    v->rackRate = std::uint32_t(std::max(rackRate, 0));
    v->consumed = 0;
    StorePlayed(v, 0);
    v->startTime = -1;
    v->finishCode = 0;
    v->biquadChanged = v->bandPassChanged = 0;
    v->latencySamples = 0;
    v->latencyMs = 0.0F;
    v->delaySamples = 0;
    qivKestoResampler_Reset(v->resampler);
    if (v->sourceRate > 0)
        qivKestoResampler_SetRatio(v->resampler, std::int32_t(v->sourceRate), std::int32_t(v->rackRate));
    const float rate = float(v->rackRate);
    qivKsrVoiceFilter_SetRate(v->biquad, rate);
    qivKsrVoiceFilter_ClearHistory(v->biquad);
    qivKsrVoiceFilter_SetRate(v->bandPass, rate);
    qivKsrVoiceFilter_ClearHistory(v->bandPass);
    qivKsrVoiceEnvelope_SetRate(v->envelope, rate);
    // Coefficients follow the rack's rate.
    v->biquadChanged = v->bandPassChanged = 1;
    v->status = (v->status & ~0xFFu) | QIVKSR_VOICE_PREPARED;
}

void qivKsrVoice_Start(QivKsrVoice* v)
{
    if ((v->status & QIVKSR_VOICE_PLAYING) != 0)
        return;
    v->consumed = 0;
    v->status = (v->status & ~QIVKSR_VOICE_PREPARED) | QIVKSR_VOICE_PLAYING;
    StorePlayed(v, 0);
    const double ms = double(v->rackRate) * double(v->delayMs) * 0.001;
    const double whole = std::floor(ms);
    v->delaySamples += std::uint32_t(whole);
    v->delaySamples += std::uint32_t(std::lround(double(v->rackRate) * double(v->delayUs) * 0.000001 + (ms - whole)));
    v->latencySamples = (v->latencyMs > 0.0F && v->sourceRate > 0)
                            ? std::uint32_t(double(v->sourceRate) * double(v->latencyMs) * 0.001)
                            : 0;
    float volume = 1.0F;
    if ((v->status & QIVKSR_VOICE_ENVELOPE_ON) != 0) {
        qivKsrVoiceEnvelope_Start(v->envelope);
        volume = qivKsrVoiceEnvelope_GetLevel(v->envelope);
    }
    qivKsrSendRouter_SetVolume(v->router, volume);
    qivKsrSendRouter_Commit(v->router);
    DropDirectTaps(v);
}

void qivKsrVoice_Stop(QivKsrVoice* v)
{
    v->status &= ~QIVKSR_VOICE_PREPARED;
    if ((v->status & QIVKSR_VOICE_PLAYING) == 0)
        return;
    if ((v->status & QIVKSR_VOICE_PAUSED) != 0) {
        Finish(v);
        return;
    }
    v->status |= QIVKSR_VOICE_STOPPING;
    if ((v->status & QIVKSR_VOICE_ENVELOPE_ON) != 0)
        qivKsrVoiceEnvelope_Release(v->envelope);
}

void qivKsrVoice_Execute(QivKsrVoice* v)
{
    if ((v->status & QIVKSR_VOICE_STOPPING) == 0)
        return;
    // A released envelope fades the voice out; without one the voice has
    // faded over its last block.
    if ((v->status & QIVKSR_VOICE_ENVELOPE_ON) != 0 && (v->status & QIVKSR_VOICE_PAUSED) == 0 &&
        v->envelope->state == QIVKSR_ENVELOPE_RELEASE)
        return;
    Finish(v);
}

std::int32_t qivKsrVoice_AddPacket(QivKsrVoice* v, QivKestoBufferRecord* packet)
{
    Locked lock(v->lock);
    packet->next = nullptr;
    if (v->tail != nullptr)
        v->tail->next = packet;
    else
        v->head = packet;
    v->tail = packet;
    return 0;
}

void qivKsrVoice_SetEndOfData(QivKsrVoice* v) { v->status |= QIVKSR_VOICE_END_OF_DATA; }

void qivKsrVoice_SetPause(QivKsrVoice* v, std::int32_t on)
{
    if (on != 0)
        v->status |= QIVKSR_VOICE_PAUSE_REQUESTED;
    else
        v->status &= ~(QIVKSR_VOICE_PAUSE_REQUESTED | QIVKSR_VOICE_PAUSED);
}

void qivKsrVoice_SetFrequency(QivKsrVoice* v, std::int32_t sourceRate)
{
    Locked lock(v->lock);
    v->sourceRate = std::uint32_t(std::max(sourceRate, 0));
    qivKestoResampler_SetRatio(v->resampler, sourceRate, std::int32_t(v->rackRate));
    DropDirectTaps(v);
}

void qivKsrVoice_SetParameter(QivKsrVoice* v, std::int32_t group, std::int32_t index, float value)
{
    Locked lock(v->lock);
    switch (group) {
    case 1: qivKsrVoiceFilter_SetParameter(v->biquad, index, value); break;
    case 2: qivKsrVoiceFilter_SetParameter(v->bandPass, index, value); break;
    case 14: qivKsrVoiceEnvelope_SetParameter(v->envelope, index, value); break;
    case 15:
        if (index == 0) {
            v->delayMs = std::max(value, 0.0F);
            qivKsrVoiceEnvelope_SetParameter(v->envelope, QIVKSR_ENVELOPE_DELAY_MS, v->delayMs);
        }
        break;
    case 36:
        if (index == 0) {
            v->delayUs = std::max(value, 0.0F);
            qivKsrVoiceEnvelope_SetParameter(v->envelope, QIVKSR_ENVELOPE_DELAY_US, v->delayUs);
        }
        break;
    case 37:
        if (index == 30)
            v->balanceMode = value != 0.0F ? 1 : 0;
        else if (index == 31)
            v->balanceLeft = value;
        else if (index == 32)
            v->balanceRight = value;
        break;
    default:
        break;
    }
}

void qivKsrVoice_EnableGroup(QivKsrVoice* v, std::int32_t group, std::int32_t on)
{
    std::uint32_t bit = 0;
    switch (group) {
    case 1: bit = QIVKSR_VOICE_BIQUAD_ON; break;
    case 2: bit = QIVKSR_VOICE_BANDPASS_ON; break;
    case 14: bit = QIVKSR_VOICE_ENVELOPE_ON; break;
    case 37: bit = QIVKSR_VOICE_BALANCE_ON; break;
    default: return;
    }
    if (on != 0)
        v->status |= bit;
    else
        v->status &= ~bit;
}

void qivKsrVoice_MarkGroupChanged(QivKsrVoice* v, std::int32_t group)
{
    if (group == 1)
        v->biquadChanged = 1;
    else if (group == 2)
        v->bandPassChanged = 1;
}

void qivKsrVoice_SetSendMatrix(QivKsrVoice* v, std::int32_t rows, std::int32_t columns, const float* levels)
{
    Locked lock(v->lock);
    rows = std::clamp(rows, 0, QIVKSR_MAX_VOICE_CHANNELS);
    columns = std::clamp(columns, 0, QIVKSR_MAX_VOICE_CHANNELS);
    if ((v->status & QIVKSR_VOICE_BALANCE_ON) == 0 || columns < 2) {
        SetMatrix(v, rows, columns, levels);
        return;
    }
    float copy[QIVKSR_MAX_VOICE_CHANNELS * QIVKSR_MAX_VOICE_CHANNELS];
    std::copy(levels, levels + rows * columns, copy);
    for (std::int32_t r = 0; r < rows; ++r) {
        float* row = copy + r * columns;
        const float l = row[0], rr = row[1];
        if (v->balanceMode == 1) {
            const float c = (l + rr) * 0.707F;
            row[0] = c * v->balanceLeft;
            row[1] = c * v->balanceRight;
        } else {
            row[0] = l * 0.707F * v->balanceLeft;
            row[1] = rr * 0.707F * v->balanceRight;
        }
    }
    SetMatrix(v, rows, columns, copy);
}

void qivKsrVoice_AddRoute(QivKsrVoice* v, std::int32_t bus, std::int32_t sendType, float level)
{
    Locked lock(v->lock);
    const std::int32_t set = qivKsrSendRouter_SetSend(v->router, bus, sendType, level);
    if (v->router->changed != 0)
        DropDirectTaps(v);
    if (set == 0)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2021121700:Failed to add route. The maximum size of route is %u. (Increase max_routes of "
                       "QivKestoPlayerConfig_KSR.)",
                       v->router->numSlots);
}

void qivKsrVoice_ClearRoutes(QivKsrVoice* v)
{
    Locked lock(v->lock);
    qivKsrSendRouter_ClearSends(v->router);
    DropDirectTaps(v);
}

std::int32_t qivKsrVoice_GetRouteCount(QivKsrVoice* v) { return qivKsrSendRouter_GetNumSends(v->router); }

void qivKsrVoice_ResetParameters(QivKsrVoice* v)
{
    Locked lock(v->lock);
    const float rate = float(v->rackRate);
    qivKsrVoiceFilter_SetParameter(v->biquad, 1, rate);
    qivKsrVoiceFilter_SetParameter(v->biquad, 2, 1.0F);
    qivKsrVoiceFilter_SetParameter(v->biquad, 3, 1.0F);
    qivKsrVoiceFilter_SetParameter(v->bandPass, 1, 0.0F);
    qivKsrVoiceFilter_SetParameter(v->bandPass, 2, rate);
    qivKsrVoiceEnvelope_Reset(v->envelope);
    v->status &= ~(QIVKSR_VOICE_BIQUAD_ON | QIVKSR_VOICE_BANDPASS_ON | QIVKSR_VOICE_ENVELOPE_ON);
    v->delaySamples = 0;
    v->delayMs = v->delayUs = 0.0F;
}

void qivKsrVoice_SetPcmCallback(QivKsrVoice* v, QivKsrVoicePcmFunc function, void* data)
{
    Locked lock(v->lock);
    v->pcmCallback = function;
    v->pcmData = data;
}

QivKsrVoicePcmFunc qivKsrVoice_GetPcmCallback(QivKsrVoice* v, void** data)
{
    Locked lock(v->lock);
    if (data != nullptr)
        *data = v->pcmData;
    return v->pcmCallback;
}

void qivKsrVoice_SetRequestCallback(QivKsrVoice* v, QivKsrVoiceRequestFunc function, void* data,
                                    QivKsrVoiceDecodeFunc decode, QivKsrVoiceMixFunc mix, void* mixData)
{
    Locked lock(v->lock);
    v->requestCallback = function;
    v->decodeCallback = function != nullptr ? decode : nullptr;
    v->mixCallback = v->decodeCallback != nullptr ? mix : nullptr;
    v->mixData = mixData;
    v->requestData = data;
    DropDirectTaps(v);
}

std::int32_t qivKsrVoice_GetPlayed(QivKsrVoice* v)
{
    return std::atomic_ref<std::int32_t>(v->played).load(std::memory_order_acquire);
}

void qivKsrVoiceList_Initialize(QivKsrVoiceList* list)
{
    list->head = list->tail = nullptr;
    list->count = 0;
    list->lock = qivCs_Create(list->lockWork, sizeof(list->lockWork));
}

void qivKsrVoiceList_Finalize(QivKsrVoiceList* list)
{
    qivKsrVoiceList_Clear(list);
    qivCs_Destroy(list->lock);
    list->lock = nullptr;
}

void qivKsrVoiceList_Unlink(QivKsrVoiceList* list, QivKsrVoice* v)
{
    if (v->previous != nullptr)
        v->previous->next = v->next;
    else
        list->head = v->next;
    if (v->next != nullptr)
        v->next->previous = v->previous;
    else
        list->tail = v->previous;
    v->previous = v->next = nullptr;
    v->list = nullptr;
    --list->count;
}

void qivKsrVoiceList_Add(QivKsrVoiceList* list, QivKsrVoice* v)
{
    if (v->list != nullptr) {
        Locked other(v->list->lock);
        qivKsrVoiceList_Unlink(v->list, v);
    }
    Locked lock(list->lock);
    v->previous = list->tail;
    v->next = nullptr;
    if (list->tail != nullptr)
        list->tail->next = v;
    else
        list->head = v;
    list->tail = v;
    v->list = list;
    ++list->count;
}

void qivKsrVoiceList_Remove(QivKsrVoiceList* list, QivKsrVoice* v)
{
    Locked lock(list->lock);
    if (v->list != list)
        return;
    if (v->ownerData != 0 && (v->status & QIVKSR_VOICE_PLAYING) != 0 && v->objectRack == -1)
        return;
    qivKsrVoiceList_Unlink(list, v);
}

namespace {
// What every block of a voice reads: its record's first lines. The router
// and resampler follow the record in its work area; this much more covers
// them for up to two channels, read when the voice cannot mix directly.
constexpr std::size_t kKsrHotBytes = offsetof(QivKsrVoice, directTaps) + sizeof(QivKestoMixTap);
constexpr std::size_t kKsrColdBytes = sizeof(QivKsrVoice) - kKsrHotBytes + 512;

// One block of the voice into the context's scratch buffers; the samples
// produced. The caller holds the voice's lock.
std::int32_t ProcessBlock(QivKsrVoice* v, const QivKsrVoiceContext* context, std::int64_t rackTime)
{
    if ((v->status & QIVKSR_VOICE_PLAYING) == 0 || (v->status & QIVKSR_VOICE_PAUSED) != 0)
        return 0;
    const std::int32_t n = context->samples;
    const std::int32_t channels = v->inputChannels;
    float* const* buffers = context->buffers;
    std::int32_t lead = 0;
    if (v->startTime > 0 && rackTime < v->startTime) {
        lead = std::int32_t(std::min<std::int64_t>(v->startTime - rackTime, n));
        Silence(buffers, channels, 0, lead);
    }
    std::int32_t silent = lead;
    if (v->delaySamples > 0) {
        const std::int32_t d = std::int32_t(std::min<std::uint32_t>(v->delaySamples, std::uint32_t(n - silent)));
        Silence(buffers, channels, silent, d);
        v->delaySamples -= std::uint32_t(d);
        silent += d;
    }
    std::int32_t produced = silent + (n > silent ? Pull(v, channels, buffers, silent, n - silent) : 0);
    if ((v->status & QIVKSR_VOICE_END_OF_DATA) == 0) {
        if (produced < n) {
            v->status |= QIVKSR_VOICE_STARVING;
            if (v->latencySamples > 0)
                v->latencySamples -= std::min(v->latencySamples, InputNeeded(v, n - produced));
        } else if ((v->status & QIVKSR_VOICE_STARVING) != 0) {
            if ((v->packetFlags & QIVKSR_PACKET_NO_UNDERRUN_WARNING) == 0)
                qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2015080610:Voice buffer underrun.");
            v->status &= ~QIVKSR_VOICE_STARVING;
        }
    } else if (produced == 0) {
        if (v->latencySamples == 0) {
            EndPlaying(v);
            return 0;
        }
        Silence(buffers, std::max<std::int32_t>(channels, v->rackChannels), 0, n);
        produced = n;
        v->latencySamples -= std::min(v->latencySamples, InputNeeded(v, n));
    }
    SetPlayed(v);
    const std::uint32_t shaping = v->status & (QIVKSR_VOICE_ENVELOPE_ON | QIVKSR_VOICE_BIQUAD_ON | QIVKSR_VOICE_BANDPASS_ON);
    if ((shaping & QIVKSR_VOICE_ENVELOPE_ON) != 0)
        qivKsrVoiceEnvelope_Advance(v->envelope, std::uint32_t(produced - lead));
    if (shaping > QIVKSR_VOICE_ENVELOPE_ON) {
        std::int32_t filteredChannels = 0;
        if ((shaping & QIVKSR_VOICE_BIQUAD_ON) != 0) {
            if (v->biquadChanged != 0) {
                qivKsrVoiceBiquad_Update(v->biquad);
                v->biquadChanged = 0;
            }
            qivKsrVoiceFilter_Process(v->biquad, channels, produced, buffers, n, &filteredChannels, &produced);
        }
        if ((shaping & QIVKSR_VOICE_BANDPASS_ON) != 0) {
            if (v->bandPassChanged != 0) {
                qivKsrVoiceBandPass_Update(v->bandPass);
                v->bandPassChanged = 0;
            }
            qivKsrVoiceFilter_Process(v->bandPass, channels, produced, buffers, n, &filteredChannels, &produced);
        }
    }
    if ((v->status & QIVKSR_VOICE_PAUSE_REQUESTED) != 0)
        v->status = (v->status & ~QIVKSR_VOICE_PAUSE_REQUESTED) | QIVKSR_VOICE_PAUSED;
    float volume = (v->status & QIVKSR_VOICE_STOPPING) != 0 ? 0.0F : 1.0F;
    if ((shaping & QIVKSR_VOICE_ENVELOPE_ON) != 0) {
        volume = qivKsrVoiceEnvelope_GetLevel(v->envelope);
        if (qivKsrVoiceEnvelope_IsSilentEnd(v->envelope)) {
            EndPlaying(v);
            v->consumed = 0;
            v->finishCode = QIVKSR_FINISH_ENVELOPE;
        }
    }
    qivKsrSendRouter_SetVolume(v->router, (v->status & QIVKSR_VOICE_PAUSED) != 0 ? 0.0F : volume);
    if (v->pcmCallback != nullptr)
        v->pcmCallback(v->pcmData, v->rackChannels, buffers, produced);
    return produced;
}

// The direct mix: a block whose samples need nothing but the owner's data
// and the router's gains is added from the owner's data straight into the
// buses, with what ProcessBlock and the router's mix do to the voice for a
// whole block; false, with nothing changed, for any other block.
constexpr std::uint32_t kDirectStatusMask = QIVKSR_VOICE_PLAYING | QIVKSR_VOICE_STOPPING | QIVKSR_VOICE_PAUSED |
                                            QIVKSR_VOICE_PAUSE_REQUESTED | QIVKSR_VOICE_END_OF_DATA |
                                            QIVKSR_VOICE_STARVING | QIVKSR_VOICE_ENVELOPE_ON | QIVKSR_VOICE_BIQUAD_ON |
                                            QIVKSR_VOICE_BANDPASS_ON;

// Taps for the mixer's buses, when the voice plays at the rack's rate and
// its router is at rest at full volume (a block at another volume would
// ramp).
bool TakeDirectTaps(QivKsrVoice* v, QivKsrBusMixer* mixer)
{
    const QivKsrSendRouter* r = v->router;
    if (v->mixCallback == nullptr || v->resampler->step != QIVKESTO_RESAMPLER_UNITY || r->changed != 0 ||
        r->targetVolume != 1.0F)
        return false;
    v->directTapCount = qivKsrSendRouter_GetTaps(r, mixer, v->inputChannels, v->directTaps, QIVKSR_VOICE_DIRECT_TAPS,
                                                 v->directBuses, QIVKSR_VOICE_DIRECT_BUSES, &v->directBusCount);
    if (v->directTapCount < 0)
        return false;
    v->directMixer = mixer;
    return true;
}

bool MixDirectly(QivKsrVoice* v, const QivKsrVoiceContext* context, std::int64_t rackTime)
{
    const std::int32_t n = context->samples;
    if ((v->status & kDirectStatusMask) != QIVKSR_VOICE_PLAYING || v->head != nullptr || v->pcmCallback != nullptr ||
        v->delaySamples != 0 || n <= 0 || (v->startTime > 0 && rackTime < v->startTime))
        return false;
    if (v->directMixer != context->mixer && !TakeDirectTaps(v, context->mixer))
        return false;
    if (v->mixCallback(v->mixData, v, v->directTaps, v->directTapCount, n) != n)
        return false;
    v->packetFlags = 0;
    v->consumed += std::uint32_t(n);
    SetPlayed(v);
    qivKsrSendRouter_MarkMixed(v->directBuses, v->directBusCount, n);
    return true;
}

void KsrPrefetchVoice(const QivKsrVoice* v)
{
    qivAlign_Prefetch(v, kKsrHotBytes);
}

// The owner's record, and what a block that does not mix directly reads.
void KsrPrefetchVoiceLinks(const QivKsrVoice* v)
{
    __builtin_prefetch(v->mixCallback != nullptr ? v->mixData : v->requestData);
    if (v->directMixer == nullptr) {
        qivAlign_Prefetch(reinterpret_cast<const char*>(v) + kKsrHotBytes, kKsrColdBytes);
        __builtin_prefetch(v->head);
    }
}

void KsrPrefetchPacketData(const QivKestoBufferRecord* packet)
{
    if (packet == nullptr)
        return;
    const std::int32_t bytes = std::min(packet->remaining, 1024);
    for (std::int32_t c = 0; c < std::min<std::int32_t>(packet->numChannels, 2); ++c)
        qivAlign_Prefetch(packet->channels[c], std::size_t(std::max(bytes, 0)));
}
} // namespace

void qivKsrVoiceList_Process(QivKsrVoiceList* list, const QivKsrVoiceContext* context, std::int64_t rackTime)
{
    Locked lock(list->lock);
    for (QivKsrVoice* v = list->head; v != nullptr;) {
        QivKsrVoice* next = v->next;
        // With thousands of voices their records no longer stay in the cache:
        // while this voice is processed, fetch what the ones after it will
        // read, each link from a record that was asked for one voice
        // earlier: the record four on, the packet and request records of the
        // third, the packet data of the second.
        if (next != nullptr && next->next != nullptr) {
            const QivKsrVoice* second = next->next;
            if (const QivKsrVoice* third = second->next; third != nullptr) {
                if (third->next != nullptr)
                    KsrPrefetchVoice(third->next);
                KsrPrefetchVoiceLinks(third);
            }
            KsrPrefetchPacketData(second->head);
        }
        {
            Locked voiceLock(v->lock);
            if (!MixDirectly(v, context, rackTime)) {
                const std::int32_t produced = ProcessBlock(v, context, rackTime);
                qivKsrSendRouter_Mix(v->router, context->mixer, v->inputChannels, produced, context->buffers);
                DropDirectTaps(v);
            }
        }
        if ((v->status & (QIVKSR_VOICE_PLAYING | QIVKSR_VOICE_PREPARED)) == 0)
            qivKsrVoiceList_Unlink(list, v);
        v = next;
    }
}

void qivKsrVoiceList_Clear(QivKsrVoiceList* list)
{
    Locked lock(list->lock);
    while (list->head != nullptr)
        qivKsrVoiceList_Unlink(list, list->head);
}
