#include "runtime/mixer/QivKsrVoice.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/voice/QivInterlock.h"
#include "runtime/voice/QivKestoResampler.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr std::int32_t kBytesPerSample = 4;
constexpr std::int32_t kRouterOutputs = 16;

static_assert(offsetof(QivKsrVoice, ahead) + sizeof(QivKsrVoice*) == 64 && offsetof(QivKsrVoice, directBuses) == 64 &&
                  offsetof(QivKsrVoice, directTaps) == 96,
              "a directly mixing block reads the voice's first two cache lines");
static_assert(QIVKSR_VOICE_DIRECT_TAPS * QIVKSR_MAX_VOICE_CHANNELS <= 128);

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

void SetPlayed(QivKsrVoice* v)
{
    const std::int64_t played = std::max<std::int64_t>(0, std::int64_t(v->consumed) - std::int64_t(v->latencySamples));
    StorePlayed(v, std::int32_t(std::min<std::int64_t>(played, INT32_MAX)));
}

// What is left of the owner's run goes back before anything else reads the
// owner's data.
void ReturnRun(QivKsrVoice* v)
{
    if (v->run.frames > 0 && v->returnCallback != nullptr)
        v->returnCallback(v->mixData, v, &v->run);
    v->run = QivKestoMixRun{};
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

void ReleaseList(QivKestoBufferRecord*& head, QivKestoBufferRecord*& tail)
{
    while (head != nullptr) {
        QivKestoBufferRecord* packet = head;
        head = packet->next;
        packet->next = nullptr;
        qivKestoVoice_ReturnBuffer(packet);
    }
    tail = nullptr;
}

// Marks staged changes for the rendering thread; the caller holds the lock.
void Stage(QivKsrVoice* v, std::uint32_t part)
{
    v->staged.parts |= part;
    std::atomic_ref<std::uint8_t>(v->changes).store(1, std::memory_order_release);
}

// The staged router's targets become the voice's; a slot given a
// destination since the last time starts at its level, as a new send does.
void TakeRouter(QivKsrVoice* v)
{
    QivKsrSendRouter* to = v->router;
    QivKsrSendRouter* from = v->staged.router;
    bool moved = from->changed != 0;
    for (std::int32_t s = 0; s < to->numSlots; ++s) {
        if (s < 64 && (v->staged.freshSlots >> s & 1u) != 0)
            to->currentLevels[s] = from->currentLevels[s];
        to->destinations[s] = from->destinations[s];
        to->types[s] = from->types[s];
        to->targetLevels[s] = from->targetLevels[s];
    }
    std::copy(from->targetMatrix, from->targetMatrix + to->numInputs * to->numOutputs, to->targetMatrix);
    if (moved)
        to->changed = 1;
    from->changed = 0;
    v->staged.freshSlots = 0;
}

// The caller holds the lock.
void AppendStagedPackets(QivKsrVoice* v)
{
    QivKsrVoiceStaged& st = v->staged;
    if (st.head == nullptr)
        return;
    if (v->tail != nullptr)
        v->tail->next = st.head;
    else
        v->head = st.head;
    v->tail = st.tail;
    st.head = st.tail = nullptr;
    DropDirectTaps(v);
}

void TakePackets(QivKsrVoice* v)
{
    Locked lock(v->lock);
    AppendStagedPackets(v);
}

// Takes over what the setters staged, in the order they are applied when
// set one after another: a reset before the parameters set after it.
void TakeStaged(QivKsrVoice* v)
{
    QivKsrVoiceStaged& st = v->staged;
    const std::uint32_t parts = st.parts;
    st.parts = 0;
    std::atomic_ref<std::uint8_t>(v->changes).store(0, std::memory_order_relaxed);
    if ((parts & QIVKSR_STAGED_CALLBACKS) != 0) {
        ReturnRun(v);
        v->requestCallback = st.requestCallback;
        v->decodeCallback = st.decodeCallback;
        v->mixCallback = st.mixCallback;
        v->returnCallback = st.returnCallback;
        v->requestData = st.requestData;
        v->mixData = st.mixData;
        DropDirectTaps(v);
    }
    if ((parts & QIVKSR_STAGED_RATE) != 0) {
        qivKestoResampler_SetRatio(v->resampler, st.sourceRate, std::int32_t(v->rackRate));
        DropDirectTaps(v);
    }
    if ((parts & QIVKSR_STAGED_RESET) != 0) {
        const float rate = float(v->rackRate);
        qivKsrVoiceFilter_SetParameter(v->biquad, 1, rate);
        qivKsrVoiceFilter_SetParameter(v->biquad, 2, 1.0F);
        qivKsrVoiceFilter_SetParameter(v->biquad, 3, 1.0F);
        qivKsrVoiceFilter_SetParameter(v->bandPass, 1, 0.0F);
        qivKsrVoiceFilter_SetParameter(v->bandPass, 2, rate);
        qivKsrVoiceEnvelope_Reset(v->envelope);
        v->status &= ~(QIVKSR_VOICE_BIQUAD_ON | QIVKSR_VOICE_BANDPASS_ON | QIVKSR_VOICE_ENVELOPE_ON);
        v->delaySamples = 0;
    }
    if ((parts & QIVKSR_STAGED_PARAMETERS) != 0) {
        for (std::int32_t i = 0; i < QIVKSR_BIQUAD_PARAMETERS; ++i)
            if ((st.biquadSet >> i & 1u) != 0)
                qivKsrVoiceFilter_SetParameter(v->biquad, i, st.biquad[i]);
        for (std::int32_t i = 0; i < QIVKSR_BANDPASS_PARAMETERS; ++i)
            if ((st.bandPassSet >> i & 1u) != 0)
                qivKsrVoiceFilter_SetParameter(v->bandPass, i, st.bandPass[i]);
        for (std::int32_t i = 0; i < QIVKSR_ENVELOPE_NUM_PARAMETERS; ++i)
            if ((st.envelopeSet >> i & 1u) != 0)
                qivKsrVoiceEnvelope_SetParameter(v->envelope, i, st.envelope[i]);
        v->status = (v->status | st.enableOn) & ~st.enableOff;
        v->biquadChanged |= st.biquadChanged;
        v->bandPassChanged |= st.bandPassChanged;
        st.biquadSet = st.bandPassSet = 0;
        st.envelopeSet = 0;
        st.enableOn = st.enableOff = 0;
        st.biquadChanged = st.bandPassChanged = 0;
    }
    if ((parts & QIVKSR_STAGED_ROUTER) != 0) {
        TakeRouter(v);
        DropDirectTaps(v);
    }
    if ((parts & QIVKSR_STAGED_PCM) != 0) {
        v->pcmCallback = st.pcmCallback;
        v->pcmData = st.pcmData;
        DropDirectTaps(v);
    }
    if ((parts & QIVKSR_STAGED_PACKETS) != 0)
        AppendStagedPackets(v);
}

// Takes over the staged changes, if any. Only the rendering thread, or a
// caller that the renderer's locks keep apart from it, may.
void Drain(QivKsrVoice* v)
{
    if (std::atomic_ref<std::uint8_t>(v->changes).load(std::memory_order_acquire) == 0)
        return;
    Locked lock(v->lock);
    TakeStaged(v);
}

// The packets go back to their queues outside the voice's lock: a queue
// may hand its source the returned packet, and the source queues the next
// one on the voice (its lock after the queue's); those go back too.
void ReleaseAllPackets(QivKsrVoice* v)
{
    for (;;) {
        QivKestoBufferRecord* staged = nullptr;
        QivKestoBufferRecord* stagedTail = nullptr;
        {
            Locked lock(v->lock);
            std::swap(staged, v->staged.head);
            std::swap(stagedTail, v->staged.tail);
        }
        if (v->head == nullptr && staged == nullptr)
            return;
        ReleaseList(v->head, v->tail);
        ReleaseList(staged, stagedTail);
    }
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
        // A packet queued while the block runs (a source that refills as a
        // packet comes back to it) is read in this block.
        if (v->head == nullptr && std::atomic_ref<std::uint8_t>(v->changes).load(std::memory_order_acquire) != 0)
            TakePackets(v);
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
            TakePackets(v);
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
    return std::int32_t(sizeof(QivKsrVoice)) + 64 + 2 * (router + 16) + qivKestoResampler_CalculateWorkSize(channels) +
           8 + QIVKSR_ENVELOPE_WORK_SIZE + 8 + 2 * QIVKSR_VOICE_FILTER_WORK_SIZE;
}

std::int32_t qivKsrVoice_CalculateRecordSize(std::int32_t channels, std::int32_t maxRoutes)
{
    const std::int32_t router = qivKsrSendRouter_CalculateWorkSize(maxRoutes, channels, kRouterOutputs);
    if (router < 0 || channels <= 0 || channels > QIVKSR_MAX_VOICE_CHANNELS)
        return -1;
    return std::int32_t(sizeof(QivKsrVoice) + alignof(QivKsrVoice)) + router + 16 +
           qivKestoResampler_CalculateWorkSize(channels) + 8;
}

QivKsrVoice* qivKsrVoice_Create(std::int32_t channels, std::int32_t sourceRate, std::int32_t maxRoutes,
                                std::uint64_t ownerData, void* work, std::int32_t workSize, QivWorkArea* records)
{
    const std::int32_t routerSize = qivKsrSendRouter_CalculateWorkSize(maxRoutes, channels, kRouterOutputs);
    if (routerSize < 0 || channels <= 0 || channels > QIVKSR_MAX_VOICE_CHANNELS)
        return nullptr;
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(std::max(workSize, 0)), &area);
    const std::size_t resamplerSize = std::size_t(qivKestoResampler_CalculateWorkSize(channels));
    // What every block reads goes to the records when they have room for it
    // all; the work area still holds a place for it, so that its size does
    // not depend on where the records went.
    void* recordWork = nullptr;
    void* routerRecord = nullptr;
    void* resamplerRecord = nullptr;
    if (records != nullptr) {
        QivWorkArea taken = *records;
        recordWork = qivWorkArea_TryAllocate(&taken, sizeof(QivKsrVoice), alignof(QivKsrVoice));
        routerRecord = qivWorkArea_TryAllocate(&taken, std::size_t(routerSize), 16);
        resamplerRecord = qivWorkArea_TryAllocate(&taken, resamplerSize, 8);
        if (recordWork != nullptr && routerRecord != nullptr && resamplerRecord != nullptr)
            *records = taken;
        else
            recordWork = routerRecord = resamplerRecord = nullptr;
    }
    auto* v = static_cast<QivKsrVoice*>(qivWorkArea_Allocate(&area, sizeof(QivKsrVoice), alignof(QivKsrVoice)));
    void* routerWork = qivWorkArea_Allocate(&area, std::size_t(routerSize), 16);
    void* stagedRouterWork = qivWorkArea_Allocate(&area, std::size_t(routerSize), 16);
    void* resamplerWork = qivWorkArea_Allocate(&area, resamplerSize, 8);
    if (recordWork != nullptr) {
        v = v != nullptr ? static_cast<QivKsrVoice*>(recordWork) : nullptr;
        routerWork = routerWork != nullptr ? routerRecord : nullptr;
        resamplerWork = resamplerWork != nullptr ? resamplerRecord : nullptr;
    }
    void* envelopeWork = qivWorkArea_Allocate(&area, QIVKSR_ENVELOPE_WORK_SIZE, 8);
    void* biquadWork = qivWorkArea_Allocate(&area, QIVKSR_VOICE_FILTER_WORK_SIZE, 1);
    void* bandPassWork = qivWorkArea_Allocate(&area, QIVKSR_VOICE_FILTER_WORK_SIZE, 1);
    if (v == nullptr || routerWork == nullptr || stagedRouterWork == nullptr || resamplerWork == nullptr ||
        envelopeWork == nullptr || biquadWork == nullptr || bandPassWork == nullptr)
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
    v->staged.router = qivKsrSendRouter_Create(maxRoutes, channels, kRouterOutputs, stagedRouterWork, routerSize);
    v->resampler = qivKestoResampler_Initialize(channels, resamplerWork);
    if (v->router == nullptr || v->staged.router == nullptr || v->resampler == nullptr)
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
    // Destruction unlinks whatever the voice is doing: a freed voice left in
    // its list would be processed by the next rack cycle. The rack cycle
    // reads the voice under the list's lock until then.
    if (v->list != nullptr) {
        QivKsrVoiceList* list = v->list;
        Locked lock(list->lock);
        qivKsrVoiceList_Unlink(list, v);
    }
    v->pcmCallback = nullptr;
    v->run = QivKestoMixRun{};
    ReleaseAllPackets(v);
    qivCs_Destroy(v->lock);
}

void qivKsrVoice_Prepare(QivKsrVoice* v, std::int32_t inputChannels, std::int32_t rackChannels, std::int32_t rackRate)
{
    Drain(v);
    ReleaseAllPackets(v);
    // A new playback: the owner has started its data afresh.
    v->run = QivKestoMixRun{};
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
    Drain(v);
    ReturnRun(v);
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
    // Changes made before the stop are seen before it.
    Drain(v);
    v->status &= ~QIVKSR_VOICE_PREPARED;
    if ((v->status & QIVKSR_VOICE_PLAYING) == 0)
        return;
    // The blocks that fade the voice out read the owner's data as a voice
    // without a run would.
    ReturnRun(v);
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
    QivKsrVoiceStaged& st = v->staged;
    packet->next = nullptr;
    if (st.tail != nullptr)
        st.tail->next = packet;
    else
        st.head = packet;
    st.tail = packet;
    Stage(v, QIVKSR_STAGED_PACKETS);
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
    v->staged.sourceRate = sourceRate;
    Stage(v, QIVKSR_STAGED_RATE);
}

namespace {

template <std::size_t N, typename Mask>
void StageParameter(QivKsrVoice* v, float (&values)[N], Mask& set, std::int32_t index, float value)
{
    if (index < 0 || index >= std::int32_t(N))
        return;
    values[index] = value;
    set = Mask(set | (1u << index));
    Stage(v, QIVKSR_STAGED_PARAMETERS);
}

} // namespace

void qivKsrVoice_SetParameter(QivKsrVoice* v, std::int32_t group, std::int32_t index, float value)
{
    Locked lock(v->lock);
    QivKsrVoiceStaged& st = v->staged;
    switch (group) {
    case 1: StageParameter(v, st.biquad, st.biquadSet, index, value); break;
    case 2: StageParameter(v, st.bandPass, st.bandPassSet, index, value); break;
    case 14: StageParameter(v, st.envelope, st.envelopeSet, index, value); break;
    case 15:
        if (index == 0) {
            v->delayMs = std::max(value, 0.0F);
            StageParameter(v, st.envelope, st.envelopeSet, QIVKSR_ENVELOPE_DELAY_MS, v->delayMs);
        }
        break;
    case 36:
        if (index == 0) {
            v->delayUs = std::max(value, 0.0F);
            StageParameter(v, st.envelope, st.envelopeSet, QIVKSR_ENVELOPE_DELAY_US, v->delayUs);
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
    Locked lock(v->lock);
    QivKsrVoiceStaged& st = v->staged;
    if (group == 37)
        v->balanceOn = on != 0 ? 1 : 0;
    if (on != 0) {
        st.enableOn |= bit;
        st.enableOff &= ~bit;
    } else {
        st.enableOff |= bit;
        st.enableOn &= ~bit;
    }
    Stage(v, QIVKSR_STAGED_PARAMETERS);
}

void qivKsrVoice_MarkGroupChanged(QivKsrVoice* v, std::int32_t group)
{
    if (group != 1 && group != 2)
        return;
    Locked lock(v->lock);
    (group == 1 ? v->staged.biquadChanged : v->staged.bandPassChanged) = 1;
    Stage(v, QIVKSR_STAGED_PARAMETERS);
}

namespace {

// The staged router's matrix; a moved target ramps the router.
void SetMatrix(QivKsrVoice* v, std::int32_t rows, std::int32_t columns, const float* levels)
{
    qivKsrSendRouter_SetMatrix(v->staged.router, rows, columns, levels);
    if (v->staged.router->changed != 0)
        Stage(v, QIVKSR_STAGED_ROUTER);
}

} // namespace

void qivKsrVoice_SetSendMatrix(QivKsrVoice* v, std::int32_t rows, std::int32_t columns, const float* levels)
{
    Locked lock(v->lock);
    rows = std::clamp(rows, 0, QIVKSR_MAX_VOICE_CHANNELS);
    columns = std::clamp(columns, 0, QIVKSR_MAX_VOICE_CHANNELS);
    if (v->balanceOn == 0 || columns < 2) {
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
    QivKsrSendRouter* r = v->staged.router;
    const bool existed = [&] {
        for (std::int32_t s = 0; s < r->numSlots; ++s)
            if (r->destinations[s] == bus)
                return true;
        return false;
    }();
    const std::int32_t set = qivKsrSendRouter_SetSend(r, bus, sendType, level);
    if (set != 0 && !existed)
        for (std::int32_t s = 0; s < r->numSlots && s < 64; ++s)
            if (r->destinations[s] == bus)
                v->staged.freshSlots |= std::uint64_t(1) << s;
    if (r->changed != 0)
        Stage(v, QIVKSR_STAGED_ROUTER);
    if (set == 0)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2021121700:Failed to add route. The maximum size of route is %u. (Increase max_routes of "
                       "QivKestoPlayerConfig_KSR.)",
                       r->numSlots);
}

void qivKsrVoice_ClearRoutes(QivKsrVoice* v)
{
    Locked lock(v->lock);
    qivKsrSendRouter_ClearSends(v->staged.router);
    Stage(v, QIVKSR_STAGED_ROUTER);
}

std::int32_t qivKsrVoice_GetRouteCount(QivKsrVoice* v)
{
    Locked lock(v->lock);
    return qivKsrSendRouter_GetNumSends(v->staged.router);
}

void qivKsrVoice_ResetParameters(QivKsrVoice* v)
{
    Locked lock(v->lock);
    QivKsrVoiceStaged& st = v->staged;
    // What was staged before the reset is reset with it.
    st.biquadSet = st.bandPassSet = 0;
    st.envelopeSet = 0;
    constexpr std::uint32_t kReset = QIVKSR_VOICE_BIQUAD_ON | QIVKSR_VOICE_BANDPASS_ON | QIVKSR_VOICE_ENVELOPE_ON;
    st.enableOn &= ~kReset;
    st.enableOff &= ~kReset;
    v->delayMs = v->delayUs = 0.0F;
    Stage(v, QIVKSR_STAGED_RESET);
}

void qivKsrVoice_SetPcmCallback(QivKsrVoice* v, QivKsrVoicePcmFunc function, void* data)
{
    Locked lock(v->lock);
    v->staged.pcmCallback = function;
    v->staged.pcmData = data;
    Stage(v, QIVKSR_STAGED_PCM);
}

QivKsrVoicePcmFunc qivKsrVoice_GetPcmCallback(QivKsrVoice* v, void** data)
{
    Locked lock(v->lock);
    if (data != nullptr)
        *data = v->staged.pcmData;
    return v->staged.pcmCallback;
}

void qivKsrVoice_SetRequestCallback(QivKsrVoice* v, QivKsrVoiceRequestFunc function, void* data,
                                    QivKsrVoiceDecodeFunc decode, QivKsrVoiceMixFunc mix, void* mixData,
                                    QivKsrVoiceReturnFunc giveBack)
{
    Locked lock(v->lock);
    QivKsrVoiceStaged& st = v->staged;
    st.requestCallback = function;
    st.decodeCallback = function != nullptr ? decode : nullptr;
    st.mixCallback = st.decodeCallback != nullptr ? mix : nullptr;
    st.returnCallback = st.mixCallback != nullptr ? giveBack : nullptr;
    st.mixData = mixData;
    st.requestData = data;
    Stage(v, QIVKSR_STAGED_CALLBACKS);
}

void qivKsrVoice_SetStartTime(QivKsrVoice* v, std::int64_t rackSamples)
{
    v->startTime = rackSamples;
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
// What every block of a voice reads: its record's first two lines. The
// router and resampler follow the record in its work area; this much more
// covers them for up to two channels, read when the voice cannot mix
// directly.
constexpr std::size_t kKsrHotBytes = 128;
constexpr std::size_t kKsrColdBytes = sizeof(QivKsrVoice) - kKsrHotBytes + 512;

// One block of the voice into the context's scratch buffers; the samples
// produced.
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

// Taps for the mixer's buses, when nothing but the router's gains lies
// between the owner's data and the buses: the voice plays at the rack's rate
// with nothing queued, delayed or tapped, its start time has come, and its
// router is at rest at full volume (a block at another volume would ramp).
// What can change any of that afterwards drops the taps.
bool TakeDirectTaps(QivKsrVoice* v, QivKsrBusMixer* mixer, std::int64_t rackTime)
{
    const QivKsrSendRouter* r = v->router;
    if (v->mixCallback == nullptr || v->resampler->step != QIVKESTO_RESAMPLER_UNITY || r->changed != 0 ||
        r->targetVolume != 1.0F || v->head != nullptr || v->pcmCallback != nullptr || v->delaySamples != 0 ||
        (v->startTime > 0 && rackTime < v->startTime))
        return false;
    std::int32_t buses = 0;
    const std::int32_t taps = qivKsrSendRouter_GetTaps(r, mixer, v->inputChannels, v->directTaps,
                                                       QIVKSR_VOICE_DIRECT_TAPS, v->directBuses,
                                                       QIVKSR_VOICE_DIRECT_BUSES, &buses);
    if (taps < 0)
        return false;
    v->directTapCount = std::int8_t(taps);
    v->directBusCount = std::int8_t(buses);
    v->directMixer = mixer;
    return true;
}

void MixedDirectly(QivKsrVoice* v, std::int32_t n)
{
    v->consumed += std::uint32_t(n);
    SetPlayed(v);
    qivKsrSendRouter_MarkMixed(v->directBuses, v->directBusCount, n);
}

// The block from the owner: what is left of its run (fewer frames than the
// block) at the block's start and the owner's next frames after them, which
// it mixes first, handing over the run that follows.
bool MixFromOwner(QivKsrVoice* v, std::int32_t n)
{
    QivKestoMixRun left = v->run;
    const std::int32_t k = left.frames;
    const QivKestoMixTap* taps = v->directTaps;
    QivKestoMixTap shifted[QIVKSR_VOICE_DIRECT_TAPS];
    if (k > 0) {
        for (std::int32_t t = 0; t < v->directTapCount; ++t)
            shifted[t] = QivKestoMixTap{v->directTaps[t].output + k, v->directTaps[t].channel, v->directTaps[t].gain};
        taps = shifted;
    }
    QivKestoMixRun fresh{};
    if (v->mixCallback(v->mixData, v, taps, v->directTapCount, n - k, &fresh) != n - k)
        return false;
    if (k > 0)
        qivKestoMixRun_Mix(&left, v->directTaps, v->directTapCount, k);
    v->run = fresh;
    v->packetFlags = 0;
    MixedDirectly(v, n);
    return true;
}

bool MixDirectly(QivKsrVoice* v, const QivKsrVoiceContext* context, std::int64_t rackTime)
{
    const std::int32_t n = context->samples;
    if ((v->status & kDirectStatusMask) != QIVKSR_VOICE_PLAYING || n <= 0)
        return false;
    if (v->directMixer != context->mixer && !TakeDirectTaps(v, context->mixer, rackTime))
        return false;
    if (v->run.frames < n)
        return MixFromOwner(v, n);
    qivKestoMixRun_Mix(&v->run, v->directTaps, v->directTapCount, n);
    MixedDirectly(v, n);
    return true;
}

void KsrPrefetchVoice(const QivKsrVoice* v)
{
    qivAlign_Prefetch(v, kKsrHotBytes);
}

// The owner's record when the voice is about to ask it, and what a block
// that does not mix directly reads.
void KsrPrefetchVoiceLinks(const QivKsrVoice* v)
{
    if (v->directMixer == nullptr) {
        qivAlign_Prefetch(reinterpret_cast<const char*>(v) + kKsrHotBytes, kKsrColdBytes);
        __builtin_prefetch(v->mixData);
        if (const QivKestoBufferRecord* packet = v->head) {
            const std::int32_t bytes = std::min(packet->remaining, 1024);
            for (std::int32_t c = 0; c < std::min<std::int32_t>(packet->numChannels, 2); ++c)
                qivAlign_Prefetch(packet->channels[c], std::size_t(std::max(bytes, 0)));
        }
    } else if (v->run.frames < QIVKSR_BLOCK_SAMPLES) {
        __builtin_prefetch(v->mixData);
    }
}

// How far ahead a voice's record is fetched.
constexpr std::int32_t kAheadVoices = 8;
} // namespace

void qivKsrVoiceList_Process(QivKsrVoiceList* list, const QivKsrVoiceContext* context, std::int64_t rackTime)
{
    Locked lock(list->lock);
    // The voices of the last few places, to note for each which voice
    // follows it kAheadVoices places on.
    QivKsrVoice* behind[kAheadVoices] = {};
    std::int32_t place = 0;
    for (QivKsrVoice* v = list->head; v != nullptr; ++place) {
        QivKsrVoice* next = v->next;
        // With thousands of voices their records no longer stay in the cache:
        // fetch the record of the voice that followed kAheadVoices places on
        // in the last cycle, and, once it is near, what else that voice
        // reads.
        if (v->ahead != nullptr)
            KsrPrefetchVoice(v->ahead);
        if (next != nullptr && next->next != nullptr)
            KsrPrefetchVoiceLinks(next->next);
        QivKsrVoice*& slot = behind[place % kAheadVoices];
        if (slot != nullptr)
            slot->ahead = v;
        slot = v;
        // Whatever other threads changed is taken over at the block's start;
        // the block itself reads the voice without its lock.
        if (std::atomic_ref<std::uint8_t>(v->changes).load(std::memory_order_acquire) != 0) {
            Locked voiceLock(v->lock);
            TakeStaged(v);
        }
        if (!MixDirectly(v, context, rackTime)) {
            ReturnRun(v);
            const std::int32_t produced = ProcessBlock(v, context, rackTime);
            qivKsrSendRouter_Mix(v->router, context->mixer, v->inputChannels, produced, context->buffers);
            DropDirectTaps(v);
        }
        if ((v->status & (QIVKSR_VOICE_PLAYING | QIVKSR_VOICE_PREPARED)) == 0)
            qivKsrVoiceList_Unlink(list, v);
        v = next;
    }
    // The last voices have none that far behind them.
    for (QivKsrVoice* v : behind)
        if (v != nullptr)
            v->ahead = nullptr;
}

void qivKsrVoiceList_Clear(QivKsrVoiceList* list)
{
    Locked lock(list->lock);
    while (list->head != nullptr)
        qivKsrVoiceList_Unlink(list, list->head);
}
