#include "runtime/voice/QivKestoSgVoice.h"

#include "runtime/codec/QivKestoCurve.h"
#include "runtime/voice/QivKestoSgRender.h"
#include "runtime/dsp/QivKfxIirFilter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

QivKestoSgModule* g_module = nullptr;

constexpr std::int32_t kFreeList = 0;
// A rendered block the real voice refused, offered again before the next.
constexpr std::int32_t kRefusedList = 1;
constexpr std::int32_t kBufferCount = 2;
// The voice record, its two buffer records and alignment slack.
constexpr std::int32_t kVoiceFixedBytes = 480;
constexpr double kTwoPow32 = 4294967296.0;

static_assert(sizeof(QivKestoSgModule) + 7 <= QIVKESTO_SG_MODULE_WORK_SIZE);
static_assert(7 + sizeof(QivKestoSgVoice) + kBufferCount * qivKestoStreamBuffer_RecordSize(1) <= kVoiceFixedBytes);

void* AlignUp(void* pointer, std::uintptr_t alignment)
{
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    return reinterpret_cast<void*>((address + alignment - 1) & ~(alignment - 1));
}

QivKestoSgVoice* Voice(QivKestoVoiceHn handle) { return static_cast<QivKestoSgVoice*>(handle); }

// Milliseconds to whole samples; nothing negative or beyond the counters.
std::int32_t Samples(std::int32_t rate, double ms)
{
    const double samples = static_cast<double>(rate) * ms * 0.001;
    if (!(samples > 0.0))
        return 0;
    return samples >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(samples);
}

const QivKestoSgEnvelopeParams kDefaultParams = {0, 0, 0, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

void SetEnvelopeDefaults(QivKestoSgEnvelope* envelope)
{
    envelope->state = QIVKESTO_SG_ENV_FINISHED;
    envelope->active = kDefaultParams;
    envelope->pending = kDefaultParams;
}

// The voice configuration the real renderer voice is made with: one
// channel at the module's rate, with no renderer code that could lead the
// request back to this module.
QivKestoVoiceConfig RealConfig(const QivKestoVoiceConfig* config)
{
    QivKestoVoiceConfig real{};
    if (config != nullptr)
        real = *config;
    real.channels = 1;
    real.samplingRate = g_module->samplingRate;
    real.rendererCode = 0;
    if (real.serverFrequency <= 0.0f)
        real.serverFrequency = 60.0f;
    return real;
}

void Unlink(QivKestoSgVoice* voice)
{
    QivKestoSgVoice* previous = nullptr;
    for (QivKestoSgVoice* v = g_module->head; v != nullptr; previous = v, v = v->next) {
        if (v != voice)
            continue;
        if (previous != nullptr)
            previous->next = v->next;
        else
            g_module->head = v->next;
        if (g_module->tail == v)
            g_module->tail = previous;
        --g_module->count;
        break;
    }
    voice->next = nullptr;
}

// Slot 8 of the table: the player's preparation carries no tone, so the
// voice takes the default one.
std::int32_t SetUp(QivKestoVoiceHn handle, std::int32_t, std::int32_t, std::int32_t* outputId)
{
    QivKestoSgVoice* voice = Voice(handle);
    if (qivKestoSgVoice_Prepare(voice, nullptr) == 0)
        return 0;
    QivKestoVoice* real = voice->realVoice;
    if (real->ops->setUp == nullptr)
        return 1;
    return real->ops->setUp(real->handle, 1, g_module->samplingRate, outputId);
}

void Nothing() {}
void NothingWithVoice(QivKestoVoiceHn) {}
std::int32_t ZeroWithVoice(QivKestoVoiceHn) { return 0; }
std::int32_t One(QivKestoVoiceHn, float) { return 1; }
std::int32_t LayoutCode(QivKestoVoiceHn) { return 9; }
QivKestoVoiceHn NoVoice(QivKestoVoiceHn) { return nullptr; }
std::int32_t NoObjectMessage(QivKestoVoiceHn, std::int32_t, void*) { return 0; }

QivKestoBufferRecord* ReturnPacket(QivKestoVoiceHn, QivKestoBufferRecord* packet)
{
    qivKestoVoice_ReturnBuffer(packet);
    return nullptr;
}

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = qivKestoSgVoice_GetModuleWorkSize;
    ops.initializeLibrary = qivKestoSgVoice_InitializeModule;
    ops.finalizeLibrary = qivKestoSgVoice_FinalizeModule;
    ops.beginServerCycle = Nothing;
    ops.endServerCycle = Nothing;
    ops.calculateWorkSize = qivKestoSgVoice_CalculateWorkSize;
    ops.create = qivKestoSgVoice_Create;
    ops.destroy = qivKestoSgVoice_Destroy;
    ops.setUp = SetUp;
    ops.start = qivKestoSgVoice_Start;
    ops.stop = qivKestoSgVoice_Stop;
    ops.endOfData = NothingWithVoice;
    ops.execute = qivKestoSgVoice_Execute;
    ops.addFirstPacket = ReturnPacket;
    ops.addPacket = ReturnPacket;
    ops.pause = qivKestoSgVoice_SetPause;
    ops.isPlaying = qivKestoSgVoice_IsActive;
    ops.getTime = qivKestoSgVoice_GetCounts;
    ops.setFrequency = One;
    ops.setSendLevels = qivKestoSgVoice_SetOutputLevel;
    ops.enableParameterGroup = qivKestoSgVoice_SetParameterInt;
    ops.setParameter = qivKestoSgVoice_SetParameterFloat;
    ops.getSendCount = ZeroWithVoice;
    ops.getRackOutputVoice = NoVoice;
    ops.getLayoutCode = LayoutCode;
    ops.getPendingSamples = ZeroWithVoice;
    ops.isFinished = ZeroWithVoice;
    ops.getFinishCode = ZeroWithVoice;
    ops.getAvailableObjects = ZeroWithVoice;
    ops.sendObjectMessage = NoObjectMessage;
    return ops;
}();

} // namespace

const QivKestoVoiceInterface* qivKestoSoundGenerator_GetVoiceInterface() { return &kInterface; }

bool qivKestoSgVoice_IsValidModuleConfig(const QivKestoSgModuleConfig* config)
{
    // The block size divides the rate by the whole server frequency.
    return config->samplingRate > 0 && config->serverFrequency >= 1.0f &&
           config->serverFrequency <= static_cast<float>(config->samplingRate);
}
const QivKestoSgModule* qivKestoSgVoice_GetModule() { return g_module; }

std::int32_t qivKestoSgVoice_GetModuleWorkSize(const void*) { return QIVKESTO_SG_MODULE_WORK_SIZE; }

std::int32_t qivKestoSgVoice_InitializeModule(const void* config, void* work, std::int32_t size)
{
    const auto* moduleConfig = static_cast<const QivKestoSgModuleConfig*>(config);
    if (moduleConfig == nullptr || work == nullptr || size < QIVKESTO_SG_MODULE_WORK_SIZE ||
        !qivKestoSgVoice_IsValidModuleConfig(moduleConfig))
        return 0;
    std::memset(work, 0, static_cast<std::size_t>(size));
    auto* module = new (AlignUp(work, 8)) QivKestoSgModule{};
    for (std::int32_t i = 0; i <= QIVKESTO_SG_SINE_TABLE_SIZE; ++i)
        module->sine[i] = static_cast<float>(std::sin(i * 6.283185307179586 / QIVKESTO_SG_SINE_TABLE_SIZE));
    module->rendererType = moduleConfig->soundRendererType;
    module->samplingRate = moduleConfig->samplingRate;
    const std::int32_t perStep = moduleConfig->samplingRate / static_cast<std::int32_t>(moduleConfig->serverFrequency);
    module->blockSamples = (perStep * 105 / 100 + 31) / 32 * 32;
    module->blockBytes = module->blockSamples * 4;
    g_module = module;
    return 1;
}

void qivKestoSgVoice_FinalizeModule()
{
    if (g_module == nullptr)
        return;
    while (g_module->head != nullptr)
        qivKestoSgVoice_Destroy(g_module->head);
    g_module = nullptr;
}

std::int32_t qivKestoSgVoice_CalculateWorkSize(const QivKestoVoiceConfig* config)
{
    if (g_module == nullptr)
        return -1;
    const QivKestoVoiceConfig real = RealConfig(config);
    const std::int32_t realSize = qivKestoVoice_CalculateWorkSize(g_module->rendererType, &real);
    if (realSize < 0)
        return -1;
    return realSize + 2 * g_module->blockBytes + kVoiceFixedBytes;
}

QivKestoVoiceHn qivKestoSgVoice_Create(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    if (g_module == nullptr || work == nullptr || size < qivKestoSgVoice_CalculateWorkSize(config))
        return nullptr;
    std::memset(work, 0, static_cast<std::size_t>(size));
    auto* bytes = static_cast<std::uint8_t*>(AlignUp(work, 8));
    auto* voice = new (bytes) QivKestoSgVoice{};
    voice->envelope = &voice->envelopeRecord;
    SetEnvelopeDefaults(voice->envelope);
    qivKestoSgEnvelope_Update(voice->envelope, g_module->samplingRate, g_module->blockSamples);
    voice->envelope->enabled = 1;

    bytes += sizeof(QivKestoSgVoice);
    bytes = static_cast<std::uint8_t*>(AlignUp(bytes, 8));
    qivKestoBufferQueue_Initialize(&voice->queue);
    std::uint8_t* samples = bytes + kBufferCount * qivKestoStreamBuffer_RecordSize(1);
    for (std::int32_t i = 0; i < kBufferCount; ++i) {
        auto* buffer = reinterpret_cast<QivKestoStreamBuffer*>(bytes + i * qivKestoStreamBuffer_RecordSize(1));
        qivKestoStreamBuffer_Initialize(buffer, 1);
        buffer->homeQueue = &voice->queue;
        buffer->homeList = kFreeList;
        qivKestoStreamBuffer_SetChannel(buffer, 0, samples + i * g_module->blockBytes);
        qivKestoStreamBuffer_SetSize(buffer, g_module->blockBytes);
        voice->buffers[i] = buffer;
        qivKestoBufferQueue_Append(&voice->queue, kFreeList, buffer);
    }

    auto* realWork = samples + kBufferCount * g_module->blockBytes;
    const auto used = static_cast<std::int32_t>(realWork - static_cast<std::uint8_t*>(work));
    const QivKestoVoiceConfig real = RealConfig(config);
    voice->realVoice = qivKestoVoice_Create(g_module->rendererType, &real, realWork, size - used);
    if (voice->realVoice == nullptr) {
        voice->envelope->enabled = 0;
        return nullptr;
    }

    voice->frequency = 440.0f;
    voice->phaseStep = qivKestoSgVoice_CalculatePhaseStep(voice->frequency, g_module->samplingRate);
    voice->sine = g_module->sine;
    voice->waveform = QIVKESTO_SG_WAVE_SINE;
    voice->outputLevel = 1.0f;
    qivKestoSoundGenerator_ResetFilter(voice);
    voice->state = QIVKESTO_SG_STATE_STOPPED;
    if (g_module->tail != nullptr)
        g_module->tail->next = voice;
    else
        g_module->head = voice;
    g_module->tail = voice;
    ++g_module->count;
    voice->inUse = 1;
    return voice;
}

void qivKestoSgVoice_Destroy(QivKestoVoiceHn handle)
{
    QivKestoSgVoice* voice = Voice(handle);
    if (voice == nullptr || voice->inUse == 0)
        return;
    qivKestoSgVoice_Stop(voice);
    voice->envelope->enabled = 0;
    qivKestoVoice_Destroy(voice->realVoice);
    voice->realVoice = nullptr;
    Unlink(voice);
    // Without its real voice it can no longer release.
    voice->state = QIVKESTO_SG_STATE_STOPPED;
    voice->inUse = 0;
}

std::uint32_t qivKestoSgVoice_CalculatePhaseStep(float frequency, std::int32_t samplingRate)
{
    if (samplingRate <= 0 || !std::isfinite(frequency))
        return 0;
    double fraction = static_cast<double>(frequency) / samplingRate;
    fraction -= std::floor(fraction);
    return static_cast<std::uint32_t>(fraction * kTwoPow32);
}

std::int32_t qivKestoSgVoice_Prepare(QivKestoSgVoice* voice, const QivKestoSgPrepareRecord* record)
{
    if (voice == nullptr || g_module == nullptr)
        return 0;
    voice->frequency = record != nullptr ? record->frequency : 440.0f;
    voice->waveform = record != nullptr ? record->waveform : QIVKESTO_SG_WAVE_SINE;
    voice->phase = 0;
    voice->phaseStep = qivKestoSgVoice_CalculatePhaseStep(voice->frequency, g_module->samplingRate);
    return 1;
}

void qivKestoSgVoice_Start(QivKestoVoiceHn handle)
{
    QivKestoSgVoice* voice = Voice(handle);
    if (voice->inUse == 0)
        return;
    // A block refused before a stop belongs to the old sound.
    while (QivKestoStreamBuffer* stale = qivKestoBufferQueue_Take(&voice->queue, kRefusedList))
        qivKestoBufferQueue_Append(&voice->queue, kFreeList, stale);
    QivKestoSgEnvelope* envelope = voice->envelope;
    voice->state = QIVKESTO_SG_STATE_PLAYING;
    envelope->state = QIVKESTO_SG_ENV_ATTACK;
    envelope->elapsed = g_module->blockSamples;
    envelope->progress = 0.0f;
    voice->envelopeCounter = envelope->enabled != 0 ? 0 : -1;
    voice->filterState[0] = 0.0f;
    voice->filterState[1] = 0.0f;
    if (voice->realVoice->ops->start != nullptr)
        voice->realVoice->ops->start(voice->realVoice->handle);
}

void qivKestoSgVoice_Stop(QivKestoVoiceHn handle)
{
    QivKestoSgVoice* voice = Voice(handle);
    QivKestoSgEnvelope* envelope = voice->envelope;
    // A voice that already stopped stays stopped rather than releasing again.
    if (voice->paused == 0 && envelope->enabled != 0 && voice->state != QIVKESTO_SG_STATE_STOPPED) {
        voice->state = QIVKESTO_SG_STATE_RELEASING;
        if (envelope->state != QIVKESTO_SG_ENV_RELEASE) {
            envelope->state = QIVKESTO_SG_ENV_RELEASE;
            envelope->progress = 0.0f;
            envelope->releaseStartLevel = envelope->level;
        }
        return;
    }
    qivKestoSoundGenerator_Stop(voice);
}

std::int32_t qivKestoSgVoice_Execute(QivKestoVoiceHn handle)
{
    QivKestoSgVoice* voice = Voice(handle);
    if (voice->inUse == 0 || voice->paused != 0 ||
        (voice->state != QIVKESTO_SG_STATE_PLAYING && voice->state != QIVKESTO_SG_STATE_RELEASING))
        return 1;
    QivKestoVoice* real = voice->realVoice;
    if (real->ops->addPacket == nullptr)
        return 1;
    if (QivKestoStreamBuffer* refused = qivKestoBufferQueue_Take(&voice->queue, kRefusedList)) {
        if (real->ops->addPacket(real->handle, refused) != nullptr) {
            qivKestoBufferQueue_Append(&voice->queue, kRefusedList, refused);
            return 1;
        }
    }
    QivKestoStreamBuffer* buffer = qivKestoBufferQueue_Take(&voice->queue, kFreeList);
    if (buffer == nullptr)
        return 1;
    // A packet comes back advanced by what its voice consumed.
    qivKestoStreamBuffer_SetSize(buffer, g_module->blockBytes);
    auto* samples = reinterpret_cast<float*>(buffer->channels[0]);
    std::fill_n(samples, g_module->blockSamples, 0.0f);
    const std::int32_t written = qivKestoSoundGenerator_Render(voice, samples, g_module->blockSamples);
    qivKestoStreamBuffer_SetSize(buffer, written * 4);
    if (written <= 0) {
        qivKestoBufferQueue_Append(&voice->queue, kFreeList, buffer);
        return 1;
    }
    // A full voice gives the packet back; it keeps its samples and is
    // offered again next step, so no block is lost.
    if (real->ops->addPacket(real->handle, buffer) != nullptr)
        qivKestoBufferQueue_Append(&voice->queue, kRefusedList, buffer);
    return 1;
}

void qivKestoSgVoice_SetPause(QivKestoVoiceHn handle, std::int32_t on)
{
    QivKestoSgVoice* voice = Voice(handle);
    if (voice->inUse == 0)
        return;
    voice->paused = on != 0 ? 1 : 0;
    if (voice->realVoice->ops->pause != nullptr)
        voice->realVoice->ops->pause(voice->realVoice->handle, on);
}

std::int32_t qivKestoSgVoice_IsActive(QivKestoVoiceHn handle)
{
    const std::uint8_t state = Voice(handle)->state;
    return state == QIVKESTO_SG_STATE_PLAYING || state == QIVKESTO_SG_STATE_RELEASING ? 1 : 0;
}

void qivKestoSgVoice_GetCounts(QivKestoVoiceHn, std::int64_t* first, std::int32_t* second)
{
    if (first != nullptr)
        *first = 0;
    if (second != nullptr)
        *second = 0;
}

void qivKestoSgVoice_SetOutputLevel(QivKestoVoiceHn handle, std::int32_t, std::int32_t, const float* const* levels)
{
    if (levels == nullptr || levels[0] == nullptr)
        return;
    Voice(handle)->outputLevel = std::sqrt(2.0f) * levels[0][0];
}

void qivKestoSgVoice_SetParameterInt(QivKestoVoiceHn handle, std::int32_t group, std::int32_t value)
{
    QivKestoSgVoice* voice = Voice(handle);
    QivKestoSgEnvelope* envelope = voice->envelope;
    if (group == QIVKESTO_SG_GROUP_FILTER) {
        voice->filterEnabled = value;
        return;
    }
    if (group != QIVKESTO_SG_GROUP_ENVELOPE)
        return;
    if (value == 1) {
        envelope->active = envelope->pending;
        envelope->enabled = 1;
    } else {
        if (envelope->enabled != 0 && qivKestoSgVoice_IsActive(voice) != 0)
            qivKestoSoundGenerator_Stop(voice);
        envelope->enabled = 0;
        SetEnvelopeDefaults(envelope);
    }
    qivKestoSgEnvelope_Update(envelope, g_module->samplingRate, g_module->blockSamples);
}

void qivKestoSgVoice_SetParameterFloat(QivKestoVoiceHn handle, std::int32_t group, std::int32_t index, float value)
{
    QivKestoSgVoice* voice = Voice(handle);
    if (group == QIVKESTO_SG_GROUP_FILTER) {
        switch (index) {
        case 0:
            // Types outside the six designs keep the current filter.
            if (!(value >= 0.0f && value < 6.0f))
                return;
            voice->filterType = static_cast<std::int32_t>(value);
            break;
        case 1: voice->filterCutoff = value; break;
        case 2: voice->filterQ = value; break;
        case 3: voice->filterGain = value; break;
        default: return;
        }
        qivKestoSgVoice_DesignFilter(voice);
        return;
    }
    if (group != QIVKESTO_SG_GROUP_ENVELOPE)
        return;
    QivKestoSgEnvelope* envelope = voice->envelope;
    QivKestoSgEnvelopeParams& pending = envelope->pending;
    const auto curve = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
    switch (index) {
    case 0: pending.attackMs = value; break;
    case 1: pending.attackCurve = curve; break;
    case 2: pending.attackStrength = value; break;
    case 3: pending.holdMs = value; break;
    case 4: pending.decayMs = value; break;
    case 5: pending.decayCurve = curve; break;
    case 6: pending.decayStrength = value; break;
    case 7: pending.sustain = value; break;
    case 8: pending.releaseMs = envelope->active.releaseMs = value; break;
    case 9: pending.releaseCurve = envelope->active.releaseCurve = curve; break;
    case 10: pending.releaseStrength = envelope->active.releaseStrength = value; break;
    default: return;
    }
    if (index >= 8)
        qivKestoSgEnvelope_UpdateRelease(envelope, g_module->samplingRate, g_module->blockSamples);
}

void qivKestoSgVoice_DesignFilter(QivKestoSgVoice* voice)
{
    const auto rate = static_cast<float>(g_module->samplingRate);
    float* den = voice->den;
    float* num = voice->num;
    switch (voice->filterType) {
    case 0: qivkfx_iir_filter_calc_lowpass(rate, voice->filterCutoff, voice->filterQ, den, num); break;
    case 1: qivkfx_iir_filter_calc_highpass(rate, voice->filterCutoff, voice->filterQ, den, num); break;
    case 2: qivkfx_iir_filter_calc_notch(rate, voice->filterCutoff, voice->filterQ, den, num); break;
    case 3:
        qivkfx_iir_filter_calc_lowshelf(rate, voice->filterCutoff, voice->filterQ, voice->filterGain, den, num);
        break;
    case 4:
        qivkfx_iir_filter_calc_highshelf(rate, voice->filterCutoff, voice->filterQ, voice->filterGain, den, num);
        break;
    case 5:
        qivkfx_iir_filter_calc_peaking(rate, voice->filterCutoff, voice->filterQ, voice->filterGain, den, num);
        break;
    default: return;
    }
    const float a0 = den[0];
    for (int i = 0; i < 3; ++i) {
        den[i] /= a0;
        num[i] /= a0;
    }
}

void qivKestoSgEnvelope_Update(QivKestoSgEnvelope* envelope, std::int32_t samplingRate, std::int32_t block)
{
    const QivKestoSgEnvelopeParams& p = envelope->active;
    envelope->attackSamples = Samples(samplingRate, p.attackMs);
    envelope->holdEnd = Samples(samplingRate, static_cast<double>(p.attackMs) + p.holdMs);
    envelope->decayEnd = Samples(samplingRate, static_cast<double>(p.attackMs) + p.holdMs + p.decayMs);
    envelope->attackStep = envelope->attackSamples > 0 ? static_cast<float>(block) / envelope->attackSamples : 0.0f;
    // No decay at all jumps to the sustain level instead of stepping.
    const std::int64_t decaySpan = static_cast<std::int64_t>(envelope->decayEnd) - envelope->holdEnd;
    envelope->decayStep =
        envelope->decayEnd != 0 && decaySpan > 0 ? static_cast<float>(block) / static_cast<float>(decaySpan) : 0.0f;
    qivKestoSgEnvelope_UpdateRelease(envelope, samplingRate, block);
}

void qivKestoSgEnvelope_UpdateRelease(QivKestoSgEnvelope* envelope, std::int32_t samplingRate, std::int32_t block)
{
    envelope->releaseSamples = Samples(samplingRate, envelope->active.releaseMs);
    envelope->releaseStep =
        envelope->releaseSamples > 0 ? static_cast<float>(block) / envelope->releaseSamples : 0.0f;
}

bool qivKestoSgEnvelope_Step(QivKestoSgEnvelope* envelope, std::int32_t block, float target, float* startLevel,
                             float* levelStep)
{
    const QivKestoSgEnvelopeParams& p = envelope->active;
    if (envelope->state == QIVKESTO_SG_ENV_ATTACK && envelope->elapsed > envelope->attackSamples) {
        envelope->state = QIVKESTO_SG_ENV_HOLD;
        if (envelope->attackSamples == 0)
            envelope->level = target;
    }
    if (envelope->state == QIVKESTO_SG_ENV_HOLD && envelope->elapsed > envelope->holdEnd) {
        envelope->state = QIVKESTO_SG_ENV_DECAY;
        envelope->progress = 0.0f;
    }
    if (envelope->state == QIVKESTO_SG_ENV_DECAY && envelope->elapsed > envelope->decayEnd) {
        envelope->state = QIVKESTO_SG_ENV_SUSTAIN;
        if (envelope->decayEnd == envelope->holdEnd)
            envelope->level = target * p.sustain;
    }
    if (envelope->state == QIVKESTO_SG_ENV_RELEASE && (envelope->level == 0.0f || envelope->releaseStep == 0.0f))
        envelope->state = QIVKESTO_SG_ENV_FINISHED;

    const float old = envelope->level;
    float level = 0.0f;
    switch (envelope->state) {
    case QIVKESTO_SG_ENV_ATTACK:
        envelope->progress += envelope->attackStep;
        level = qivKesto_CalculateCurve(p.attackCurve, envelope->progress, p.attackStrength) * target;
        break;
    case QIVKESTO_SG_ENV_HOLD: level = target; break;
    case QIVKESTO_SG_ENV_DECAY:
        envelope->progress += envelope->decayStep;
        if (envelope->progress >= 1.0f)
            level = target * p.sustain;
        else
            level = target * ((1.0f - p.sustain) *
                                  (1.0f - qivKesto_CalculateCurve(p.decayCurve, envelope->progress, p.decayStrength)) +
                              p.sustain);
        break;
    case QIVKESTO_SG_ENV_SUSTAIN: level = target * p.sustain; break;
    case QIVKESTO_SG_ENV_RELEASE:
        envelope->progress += envelope->releaseStep;
        level = envelope->progress >= 1.0f
                    ? 0.0f
                    : (1.0f - qivKesto_CalculateCurve(p.releaseCurve, envelope->progress, p.releaseStrength)) *
                          envelope->releaseStartLevel;
        break;
    default:
        envelope->level = 0.0f;
        *startLevel = 0.0f;
        *levelStep = 0.0f;
        return false;
    }
    *startLevel = old;
    *levelStep = (level - old) / static_cast<float>(block);
    envelope->level = level;
    envelope->elapsed = envelope->elapsed > INT32_MAX - block ? INT32_MAX : envelope->elapsed + block;
    return true;
}
