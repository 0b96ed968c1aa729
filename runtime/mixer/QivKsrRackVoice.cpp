#include "runtime/mixer/QivKsrRackVoice.h"

#include "runtime/base/QivErr.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr std::int32_t kDefaultRoutes = 8;

QivKsrVoice* V(QivKestoVoiceHn handle) { return static_cast<QivKsrVoice*>(handle); }

std::int32_t Routes(const QivKestoVoiceConfig* config)
{
    if (config == nullptr || config->extraConfig == nullptr)
        return kDefaultRoutes;
    return *static_cast<const std::int32_t*>(config->extraConfig);
}

std::int32_t Channels(const QivKestoVoiceConfig* config)
{
    std::int32_t channels = config != nullptr ? config->channels : 2;
    if (config != nullptr && config->layoutCode != 0) {
        static constexpr std::int32_t kLayoutChannels[] = {0, 1, 2, 6, 8, 8, 10, 12, 16, 4, 9, 16, 16, 16};
        if (config->layoutCode > 0 && config->layoutCode <= 13)
            channels = std::max(channels, kLayoutChannels[config->layoutCode]);
    }
    return channels;
}

constexpr std::int32_t kObjectLayoutCode = 12;

std::atomic<bool> rackWarningGiven{false};

// The rack an object rack falls back to, -1 when it names none that exists.
std::int32_t FallbackOf(std::int32_t rackId)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr || rack->fallbackRackId < 0 || qivKestoKsr_GetRack(rack->fallbackRackId) == nullptr)
        return -1;
    return rack->fallbackRackId;
}

void JoinRack(QivKsrVoice* v, std::int32_t rackId)
{
    v->rackId = rackId;
    if (QivKsrRack* rack = qivKestoKsr_GetRack(rackId); rack != nullptr)
        qivKsrVoiceList_Add(&rack->mixer->voices, v);
}

void LeaveRack(QivKsrVoice* v)
{
    if (v->list != nullptr)
        qivKsrVoiceList_Remove(v->list, v);
}

} // namespace

std::int32_t qivKsrRackVoice_CalculateWorkSize(const QivKestoVoiceConfig* config)
{
    return qivKsrVoice_CalculateWorkSize(Channels(config), config != nullptr ? config->samplingRate : 48000,
                                         Routes(config));
}

std::int32_t qivKsrRackVoice_CalculateRecordSize(const QivKestoVoiceConfig* config)
{
    return qivKsrVoice_CalculateRecordSize(Channels(config), Routes(config));
}

QivKestoVoiceHn qivKsrRackVoice_Create(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    if (!qivKestoKsr_IsInitialized()) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E10033103LV:The KSR is not Initialized.");
        return nullptr;
    }
    QivKsrVoice* v = qivKsrVoice_Create(Channels(config), config != nullptr ? config->samplingRate : 48000,
                                        Routes(config), config != nullptr ? config->ownerData : 0, work, size,
                                        config != nullptr ? config->records : nullptr);
    if (v != nullptr)
        qivKsrVoice_AddRoute(v, 0, 0, 1.0F);
    return v;
}

void qivKsrRackVoice_Destroy(QivKestoVoiceHn handle) { qivKsrVoice_Destroy(V(handle)); }

std::int32_t qivKsrRackVoice_Setup(QivKestoVoiceHn handle, std::int32_t channels, std::int32_t, std::int32_t* rackId)
{
    QivKsrVoice* v = V(handle);
    std::int32_t id = rackId != nullptr ? *rackId : 0;
    if (qivKestoKsr_GetRack(id) == nullptr) {
        const std::int32_t redirect = qivKestoKsr_GetAlternateRackId(id);
        if (qivKestoKsr_GetRack(redirect) == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E12061802LV:Invalid Rack ID has been set.");
            return 0;
        }
        if (!rackWarningGiven.exchange(true))
            qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                           "W2014052601:Specified rack ID (= %d) was not found. Output rack is changed to the rack %d.",
                           id, redirect);
        id = redirect;
        if (rackId != nullptr)
            *rackId = id;
    }
    if (channels > 16) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022051801:The number of channels of input audio data exceeds the number of KSR channels.");
        return 0;
    }
    qivKsrVoice_Prepare(v, channels, qivKestoKsr_GetRackChannels(id), qivKestoKsr_GetRackSamplingRate(id));
    v->rackId = id;
    v->objectSlot = -1;
    v->objectMode = 0;
    if (qivKestoKsr_GetRackLayoutCode(id) != kObjectLayoutCode) {
        v->objectRack = -1;
        return 1;
    }
    if (channels != 1)
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2023101001:%d ch audio is played as Object based audio.", channels);
    v->objectRack = id;
    if (qivKestoKsr_GetFreeObjectSlots(id) > 0)
        v->objectSlot = qivKestoKsr_AllocateObjectSlot(id);
    if (v->objectSlot >= 0) {
        v->objectMode = 1;
    } else {
        const std::int32_t fallback = FallbackOf(id);
        v->rackId = fallback >= 0 ? fallback : 0;
    }
    return 1;
}

void qivKsrRackVoice_Start(QivKestoVoiceHn handle)
{
    QivKsrVoice* v = V(handle);
    const std::int32_t rackId = std::int32_t(v->rackId);
    JoinRack(v, rackId);
    const std::int32_t latency = qivKestoKsr_GetOutputLatency(rackId);
    const std::int32_t rate = qivKestoKsr_GetRackSamplingRate(rackId);
    v->latencyMs = qivKestoKsr_GetRack(rackId) != nullptr && latency > 0 && rate > 0
                       ? float(double(latency) / double(rate) * 1000.0)
                       : 0.0F;
    qivKsrVoice_Start(v);
}

std::int32_t qivKsrRackVoice_Execute(QivKestoVoiceHn handle)
{
    QivKsrVoice* v = V(handle);
    // Only a playing voice takes or gives up a slot: one that ended must not
    // grab a slot back at its next cycle.
    if ((v->status & QIVKSR_VOICE_PLAYING) != 0) {
        if (v->objectMode == 1 && qivKestoKsr_GetFreeObjectSlots(v->objectRack) < 0) {
            // The output allows fewer objects than are in use.
            qivKestoKsr_FreeObjectSlot(v->objectRack, v->objectSlot);
            v->objectSlot = -1;
            v->objectMode = 0;
            const std::int32_t fallback = FallbackOf(v->objectRack);
            if (fallback < 0) {
                qivKsrVoice_Stop(v);
                return 1;
            }
            LeaveRack(v);
            JoinRack(v, fallback);
        } else if (v->objectMode == 0 && v->objectRack >= 0) {
            if (qivKestoKsr_GetFreeObjectSlots(v->objectRack) > 0) {
                const std::int32_t slot = qivKestoKsr_AllocateObjectSlot(v->objectRack);
                if (slot >= 0) {
                    LeaveRack(v);
                    v->objectSlot = slot;
                    v->objectMode = 1;
                    JoinRack(v, v->objectRack);
                }
            } else if (FallbackOf(v->objectRack) < 0) {
                qivKsrVoice_Stop(v);
                v->finishCode = QIVKSR_FINISH_NO_OBJECT_SLOT;
            }
        }
    }
    qivKsrVoice_Execute(v);
    return 1;
}

void qivKsrRackVoice_EndServerCycle() { qivKestoKsr_ProcessAllRacks(); }

void qivKsrRackVoice_SetSendLevels(QivKestoVoiceHn handle, std::int32_t rows, std::int32_t columns,
                                   const float* const* levels)
{
    QivKsrVoice* v = V(handle);
    rows = std::clamp(rows, 0, 16);
    columns = std::clamp(columns, 0, 16);
    float matrix[16 * 16] = {};
    const std::int32_t column = v->objectMode == 1 ? v->objectSlot & 15 : 0;
    // An object's levels go to its slot's column of the 16 an object rack
    // has.
    const std::int32_t width = column != 0 ? 16 : columns;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c)
            matrix[r * width + c] = levels[r][c];
        if (column != 0) {
            matrix[r * width + column] = matrix[r * width];
            matrix[r * width] = 0.0F;
        }
    }
    qivKsrVoice_SetSendMatrix(v, rows, width, matrix);
}

void qivKsrRackVoice_SetParameter(QivKestoVoiceHn handle, std::int32_t group, std::int32_t index, float value)
{
    QivKsrVoice* v = V(handle);
    qivKsrVoice_SetParameter(v, group, index, value);
    if (group != 29 || v->objectMode != 1)
        return;
    std::int32_t code = 0;
    switch (index) {
    case 20: code = 0x20002; break;
    case 21: code = 0x30002; break;
    case 25: code = 0x10002; break;
    case 29: code = 0x10004; break;
    default: return;
    }
    QivKsrRack* rack = qivKestoKsr_GetRack(std::int32_t(v->rackId));
    if (rack == nullptr || rack->outputVoice == nullptr || rack->outputVoice->ops->sendObjectMessage == nullptr)
        return;
    QivKsrRackVoiceObjectMessage message{v->objectSlot & 15, {}};
    if (code == 0x10004)
        message.value.integer = std::int32_t(value);
    else
        message.value.real = value;
    rack->outputVoice->ops->sendObjectMessage(rack->outputVoice->handle, code, &message);
}

namespace {

void Stop(QivKestoVoiceHn handle) { qivKsrVoice_Stop(V(handle)); }
void EndOfData(QivKestoVoiceHn handle) { qivKsrVoice_SetEndOfData(V(handle)); }

QivKestoBufferRecord* AddPacket(QivKestoVoiceHn handle, QivKestoBufferRecord* packet)
{
    qivKsrVoice_AddPacket(V(handle), packet);
    return nullptr;
}

void Pause(QivKestoVoiceHn handle, std::int32_t on) { qivKsrVoice_SetPause(V(handle), on); }

std::int32_t IsPlaying(QivKestoVoiceHn handle) { return (V(handle)->status & QIVKSR_VOICE_PLAYING) != 0 ? 1 : 0; }

void GetTime(QivKestoVoiceHn handle, std::int64_t* samples, std::int32_t* rate)
{
    if (samples != nullptr)
        *samples = qivKsrVoice_GetPlayed(V(handle));
    if (rate != nullptr)
        *rate = std::int32_t(V(handle)->sourceRate);
}

std::int32_t SetFrequency(QivKestoVoiceHn handle, float hz)
{
    qivKsrVoice_SetFrequency(V(handle), std::int32_t(hz));
    return 1;
}

void EnableGroup(QivKestoVoiceHn handle, std::int32_t group, std::int32_t on) { qivKsrVoice_EnableGroup(V(handle), group, on); }
void ResetParameters(QivKestoVoiceHn handle) { qivKsrVoice_ResetParameters(V(handle)); }
void MarkChanged(QivKestoVoiceHn handle, std::int32_t group) { qivKsrVoice_MarkGroupChanged(V(handle), group); }
void AddSend(QivKestoVoiceHn handle, std::int32_t bus, std::int32_t type, float level)
{
    qivKsrVoice_AddRoute(V(handle), bus, type, level);
}
void ClearSends(QivKestoVoiceHn handle) { qivKsrVoice_ClearRoutes(V(handle)); }
std::int32_t SendCount(QivKestoVoiceHn handle) { return qivKsrVoice_GetRouteCount(V(handle)); }

QivKestoVoiceHn RackOutputVoice(QivKestoVoiceHn)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(0);
    return rack != nullptr && rack->outputVoice != nullptr ? rack->outputVoice->handle : nullptr;
}

std::int32_t LayoutCode(QivKestoVoiceHn handle)
{
    switch (qivKestoKsr_GetRackLayoutCode(std::int32_t(V(handle)->rackId))) {
    case 1: return 0;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 9;
    case 9: return 10;
    case 10: return 11;
    case 11: return 12;
    case 12: return 17;
    case 13: return 18;
    default: return 1;
    }
}

std::int32_t Zero(QivKestoVoiceHn) { return 0; }

std::int32_t Pending(QivKestoVoiceHn handle)
{
    const QivKsrVoice* v = V(handle);
    return std::int32_t(std::min(v->consumed, v->latencySamples));
}

// The interface's request record: the voice keeps it beside itself and
// calls it whenever it runs out of packets.
void CallOwnerRequest(void* data, QivKsrVoice* voice, std::int32_t)
{
    const auto* record = static_cast<const QivKestoVoiceRequestCallback*>(data);
    if (record->function != nullptr)
        record->function(record->data, voice);
}

std::int32_t CallOwnerDecode(void* data, QivKsrVoice* voice, float* const* buffers, std::int32_t channels,
                             std::int32_t samples)
{
    const auto* record = static_cast<const QivKestoVoiceRequestCallback*>(data);
    return record->decode(record->data, voice, buffers, channels, samples);
}

void SetRequestCallback(QivKestoVoiceHn handle, const QivKestoVoiceRequestCallback* callback)
{
    QivKsrVoice* v = V(handle);
    if (callback == nullptr || callback->function == nullptr) {
        qivKsrVoice_SetRequestCallback(v, nullptr, nullptr);
        return;
    }
    // The caller's record lives as long as its player, as the voice does.
    qivKsrVoice_SetRequestCallback(v, CallOwnerRequest, const_cast<QivKestoVoiceRequestCallback*>(callback),
                                   callback->decode != nullptr ? CallOwnerDecode : nullptr, callback->mix,
                                   callback->data, callback->returnRun);
}

// A voice that played out its data has ended too, not only one that was
// cut short: players wait on this to leave their playing state.
std::int32_t IsFinished(QivKestoVoiceHn handle)
{
    const QivKsrVoice* v = V(handle);
    return v->finishCode != 0 || (v->status & (QIVKSR_VOICE_PLAYING | QIVKSR_VOICE_PREPARED)) == 0 ? 1 : 0;
}
std::int32_t FinishCode(QivKestoVoiceHn handle) { return std::int32_t(V(handle)->finishCode); }

void SetPcm(QivKestoVoiceHn handle, QivKestoVoicePcmCbFunc function, void* data)
{
    if (handle != nullptr)
        qivKsrVoice_SetPcmCallback(V(handle), function, data);
}

void GetPcm(QivKestoVoiceHn handle, QivKestoVoicePcmCbFunc* function, void** data)
{
    void* stored = nullptr;
    QivKestoVoicePcmCbFunc fn = handle != nullptr ? qivKsrVoice_GetPcmCallback(V(handle), &stored) : nullptr;
    if (function != nullptr)
        *function = fn;
    if (data != nullptr)
        *data = stored;
}

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = [](const void*) { return std::int32_t{0}; };
    ops.initializeLibrary = [](const void*, void*, std::int32_t) { return std::int32_t{1}; };
    ops.endServerCycle = qivKsrRackVoice_EndServerCycle;
    ops.calculateWorkSize = qivKsrRackVoice_CalculateWorkSize;
    ops.calculateRecordSize = qivKsrRackVoice_CalculateRecordSize;
    ops.create = qivKsrRackVoice_Create;
    ops.destroy = qivKsrRackVoice_Destroy;
    ops.setUp = qivKsrRackVoice_Setup;
    ops.start = qivKsrRackVoice_Start;
    ops.stop = Stop;
    ops.endOfData = EndOfData;
    ops.execute = qivKsrRackVoice_Execute;
    ops.addFirstPacket = AddPacket;
    ops.addPacket = AddPacket;
    ops.pause = Pause;
    ops.isPlaying = IsPlaying;
    ops.getTime = GetTime;
    ops.setFrequency = SetFrequency;
    ops.setSendLevels = qivKsrRackVoice_SetSendLevels;
    ops.enableParameterGroup = EnableGroup;
    ops.setParameter = qivKsrRackVoice_SetParameter;
    ops.resetParameters = ResetParameters;
    ops.markGroupChanged = MarkChanged;
    ops.addSend = AddSend;
    ops.clearSends = ClearSends;
    ops.getSendCount = SendCount;
    ops.getRackOutputVoice = RackOutputVoice;
    ops.getLayoutCode = LayoutCode;
    ops.getPendingSamples = Pending;
    ops.setRequestCallback = SetRequestCallback;
    ops.isFinished = IsFinished;
    ops.getFinishCode = FinishCode;
    ops.getAvailableObjects = Zero;
    ops.setPcmCallback = SetPcm;
    ops.getPcmCallback = GetPcm;
    return ops;
}();

} // namespace

const QivKestoVoiceInterface* qivKsrRackVoice_GetInterface() { return &kInterface; }

std::int32_t qivKsrRackVoice_GetRackId(QivKestoVoiceHn voice)
{
    return voice != nullptr ? std::int32_t(V(voice)->rackId) : -1;
}

void qivKsrRackVoice_SetStartTime(QivKestoVoiceHn voice, std::int64_t rackSamples)
{
    if (voice != nullptr)
        qivKsrVoice_SetStartTime(V(voice), rackSamples);
}
