#include "runtime/output/QivLorvWasapiOutput.h"

#include "platform/audio/AudioOutput.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivEvent.h"
#include "runtime/base/QivThread.h"
#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivInterlock.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoResampler.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

using Qivx::Platform::AudioEndpointFormat;
using Qivx::Platform::AudioOutputDevice;

namespace {

constexpr std::int32_t kMaxChannels = 16;
constexpr std::int32_t kScratchFrames = 2049;
constexpr std::int32_t kChunkFrames = 256;
constexpr std::int32_t kDataLine = 1;
constexpr std::int32_t kMaxClaims = 8;
constexpr std::int32_t kHapticDevice = 4;
constexpr std::int32_t kThreadPriorityTimeCritical = 15;
// The system's codes have no meaning here; failures report the generic one.
constexpr std::int64_t kFailureCode = 0x80004005;
constexpr const char* kThreadName = "QIV Lorvoice WASAPI Output";

} // namespace

struct QivLorvWasapiOutput {
    QivLorvWasapiOutput* self;
    QivLorvWasapiOutput* next;
    QivLorvWasapiOutput* previous;
    std::uint8_t state; // 0 idle, 1 playing, 2 ended
    std::uint8_t started;
    std::uint8_t paused;
    std::uint8_t endOfData;
    std::uint8_t notReady;
    std::uint8_t deviceChannels;
    std::uint8_t rackChannels;
    std::uint8_t inputChannels;
    std::uint32_t sourceRate;
    // The rate the rack renders at, so an endpoint taking any rate is
    // opened at it and nothing is resampled.
    std::uint32_t preferredRate;
    float serverFrequency;
    QivKestoResampler* resampler;
    AudioEndpointFormat mixFormat;
    AudioEndpointFormat endpointFormat;
    // The "audio client": the device the endpoint was found on.
    AudioOutputDevice* client;
    std::int32_t hasRenderClient;
    AudioOutputDevice* ownDevice;
    std::uint8_t sampleType;
    std::uint8_t deviceIndex;
    std::uint32_t bufferFrames;
    QivKestoBufferQueue queue;
    alignas(8) std::uint8_t queueLockWork[QIV_CS_WORK_SIZE];
    QivEvent* event;
    alignas(8) std::uint8_t eventWork[QIV_EVENT_WORK_SIZE];
    QivThread* thread;
    alignas(8) std::uint8_t threadWork[QIV_THREAD_WORK_SIZE];
    std::int32_t threadCommand;
    std::uint32_t periodFrames;
    QivLorvWasapiRenderCallback renderCallback;
    std::uint32_t eventMode;
    QivKestoVoicePcmCbFunc pcmCallback;
    void* pcmData;
    alignas(16) std::uint8_t interleaved[kChunkFrames * kMaxChannels * 4];
};

namespace {

struct Claim {
    AudioOutputDevice* device;
    QivLorvWasapiOutput* owner;
};

struct Module {
    std::int32_t references = 0;
    QivCs* lock = nullptr;
    alignas(8) std::uint8_t lockWork[QIV_CS_WORK_SIZE] = {};
    QivLorvWasapiOutput* head = nullptr;
    QivLorvWasapiOutput* tail = nullptr;
    std::int32_t count = 0;
    std::int32_t deviceChanged = 0;
    std::int32_t cycleBegun = 0;
    AudioEndpointFormat streamFormat;
    // Shared by every output: fills run under the module lock, or on the
    // server thread alone in pushed mode.
    alignas(16) float scratch[kMaxChannels][kScratchFrames] = {};
    alignas(16) float silent[kScratchFrames] = {};
    QivLorvWasapiDeviceChangeFunc callbacks[2] = {};
    void* callbackData[2] = {};
    std::int32_t spatialEnabled[4] = {1, 1, 1, 1};
    AudioOutputDevice* device = nullptr;
    std::unique_ptr<AudioOutputDevice> nullDevice;
    Claim claims[kMaxClaims] = {};
};

Module& M()
{
    static Module module;
    return module;
}

struct ModuleLock {
    ModuleLock() : cs(M().lock)
    {
        if (cs != nullptr)
            qivCs_Enter(cs);
    }
    ~ModuleLock()
    {
        if (cs != nullptr)
            qivCs_Leave(cs);
    }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
    QivCs* cs;
};

std::int32_t Load(std::int32_t* value) { return qivInterlock_Add(value, 0); }

void RaiseDeviceChanged(void*) { qivInterlock_Exchange(&M().deviceChanged, 1); }

AudioOutputDevice* DeviceOf(const QivLorvWasapiOutput* out)
{
    Module& m = M();
    if (out->ownDevice != nullptr)
        return out->ownDevice;
    if (m.device != nullptr)
        return m.device;
    if (!m.nullDevice)
        m.nullDevice = Qivx::Platform::CreateNullAudioOutput();
    return m.nullDevice.get();
}

QivLorvWasapiOutput* OwnerOf(const AudioOutputDevice* device)
{
    for (const Claim& c : M().claims)
        if (c.device == device)
            return c.owner;
    return nullptr;
}

void SetClaim(AudioOutputDevice* device, QivLorvWasapiOutput* owner)
{
    Module& m = M();
    for (Claim& c : m.claims) {
        if (owner == nullptr && c.device == device) {
            c = Claim{};
            return;
        }
        if (owner != nullptr && c.device == nullptr) {
            c = Claim{device, owner};
            return;
        }
    }
}

// Layout code of a channel count for downmixing; the alternative 8-channel
// mapping has its own code.
std::int32_t LayoutOf(std::int32_t channels)
{
    if (channels >= 8 && channels <= 9)
        return qivKesto_GetChannelMask(8) == 789519u ? 6 : 5;
    return qivKestoOutputVoice_GetLayoutCode(channels);
}

// Layout code of an endpoint channel count.
std::int32_t DeviceLayoutOf(std::int32_t channels)
{
    if (channels >= 8)
        return 5;
    if (channels >= 6)
        return 4;
    if (channels >= 4)
        return 3;
    return channels >= 2 ? 1 : 0;
}

void Warn(const char* format, std::int64_t code, const AudioOutputDevice* device)
{
    std::string text = qivErr_FormatMessage(format, code, 0);
    const std::string reason = device != nullptr ? device->DescribeFailure() : std::string();
    if (!reason.empty())
        text += "(" + reason + ")";
    qivErr_Notify(QIV_ERR_LEVEL_WARNING, text.c_str());
}

// --- endpoint and client ---

bool OpenEndpoint(QivLorvWasapiOutput* out)
{
    if (out->deviceIndex == kHapticDevice) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023120400:Device ID should be set to create Haptic Ksr Rack.");
        return false;
    }
    AudioOutputDevice* device = DeviceOf(out);
    // A device that was missing says so when it comes back; the hook only
    // raises a flag, so it may stay on the device.
    device->SetDeviceChangeHook(RaiseDeviceChanged, nullptr);
    const QivLorvWasapiOutput* owner = OwnerOf(device);
    if ((owner != nullptr && owner != out) ||
        !device->GetMixFormat(std::int32_t(out->preferredRate), &out->mixFormat)) {
        Warn("W2017060605:Audio device not found. Kesto library operates without sound output. (HRESULT = 0x%08X) ",
             kFailureCode, owner != nullptr && owner != out ? nullptr : device);
        return false;
    }
    out->client = device;
    return true;
}

void SetResamplerRates(QivLorvWasapiOutput* out)
{
    if (out->sourceRate != 0 && out->hasRenderClient != 0)
        qivKestoResampler_SetRatio(out->resampler, std::int32_t(out->sourceRate), out->endpointFormat.samplingRate);
}

// A failure here is reported once and waits for the next device change:
// retrying at every cycle would only repeat the warning.
bool InitializeClient(QivLorvWasapiOutput* out)
{
    AudioOutputDevice* device = out->client;
    const AudioEndpointFormat mix = out->mixFormat;
    if (mix.channels <= 0 || mix.samplingRate <= 0) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E2017060639:Output device do not support audio output. ( %d ch, %d Hz )",
                       mix.channels, mix.samplingRate);
        return false;
    }
    if (qivLorvWasapi_GetPcmType(mix) == 0)
        return false;
    AudioEndpointFormat format = mix;
    format.channels = out->rackChannels;
    if (format.channels == 2)
        format.channelMask = 0x3;
    else if (format.channels == 6)
        format.channelMask = 0x3F;
    else if (format.channels == 8)
        format.channelMask = 0x63F;
    format = Qivx::Platform::WithDerivedSizes(format);
    if (qivLorvWasapi_GetPcmType(format) == 0)
        return false;
    AudioEndpointFormat closest;
    const std::int32_t check = device->CheckFormat(format, &closest);
    if (check == 1)
        format = closest;
    else if (check < 0)
        format = mix;
    const bool event = out->eventMode != 0;
    const std::int64_t duration =
        event ? 0 : 4 * (10000000 / std::max<std::int64_t>(1, std::int64_t(out->serverFrequency)));
    bool ok = device->InitializeStream(format, event, duration);
    if (!ok) {
        format = mix;
        ok = device->InitializeStream(format, event, duration);
    }
    if (!ok) {
        Warn(event ? "W2021042600:Failed to initialize AudioClient. (HRESULT = 0x%08X)."
                   : "W2017060607:Failed to initialize AudioClient. (HRESULT = 0x%08X).",
             kFailureCode, device);
        return false;
    }
    out->deviceChannels = std::uint8_t(std::clamp(format.channels, 1, kMaxChannels));
    const std::int32_t frames = device->GetBufferFrames();
    if (frames <= 0) {
        Warn("W2017060608:Failed to get buffer size. (HRESULT = 0x%08X).", kFailureCode, device);
        device->Close();
        return false;
    }
    out->bufferFrames = std::uint32_t(frames);
    out->sampleType = std::uint8_t(qivLorvWasapi_GetPcmType(format));
    out->endpointFormat = format;
    out->hasRenderClient = 1;
    SetClaim(device, out);
    SetResamplerRates(out);
    return true;
}

void ReleaseClient(QivLorvWasapiOutput* out)
{
    if (out->hasRenderClient != 0) {
        out->client->Stop();
        out->client->Close();
        SetClaim(out->client, nullptr);
    }
    out->hasRenderClient = 0;
    out->client = nullptr;
    out->notReady = 1;
}

// Endpoint and client for an output; it is ready only with both.
void Connect(QivLorvWasapiOutput* out)
{
    out->notReady = 1;
    if (!OpenEndpoint(out))
        return;
    if (!InitializeClient(out)) {
        out->client = nullptr;
        return;
    }
    out->notReady = 0;
}

void StartClient(QivLorvWasapiOutput* out)
{
    if (out->hasRenderClient == 0)
        return;
    if (!out->client->Start()) {
        Warn("W2017060610:Failed to start audio client. (HRESULT = 0x%08X).", kFailureCode, out->client);
        return;
    }
    if (out->eventMode != 0) {
        qivInterlock_Exchange(&out->threadCommand, QIVLORV_WASAPI_COMMAND_START);
        qivEvent_Set(out->event);
    }
}

void StopClient(QivLorvWasapiOutput* out)
{
    if (out->eventMode != 0) {
        qivInterlock_Exchange(&out->threadCommand, QIVLORV_WASAPI_COMMAND_STOP);
        qivEvent_Set(out->event);
    }
    if (out->hasRenderClient != 0)
        out->client->Stop();
}

// --- writing ---

void ReleasePacket(QivKestoBufferRecord* packet) { qivKestoVoice_ReturnBuffer(packet); }

// Places K channels on the endpoint's channels: silence beyond K, the
// endpoint's layout, and the order an 8-channel endpoint expects.
std::int32_t PlaceChannels(const QivLorvWasapiOutput* out, float** ptrs, std::int32_t k, std::int32_t frames)
{
    Module& m = M();
    const std::int32_t e = out->deviceChannels;
    for (std::int32_t c = k; c < kMaxChannels; ++c)
        ptrs[c] = m.silent;
    if (k == 1) {
        // Mono plays on both front channels.
        if (e >= 2)
            ptrs[1] = ptrs[0];
        return e >= 2 ? 2 : 1;
    }
    if (k > e) {
        qivKestoChannelMapping_Convert(ptrs, frames, LayoutOf(k), DeviceLayoutOf(e));
        k = e;
    }
    if (e == 8 && k == 8) {
        std::swap(ptrs[4], ptrs[6]);
        std::swap(ptrs[5], ptrs[7]);
    } else if (e == 8 && k == 6) {
        ptrs[6] = ptrs[4];
        ptrs[7] = ptrs[5];
        ptrs[4] = m.silent;
        ptrs[5] = m.silent;
        k = 8;
    }
    return k;
}

void Emit(QivLorvWasapiOutput* out, float** ptrs, std::int32_t k, std::int32_t frames)
{
    k = PlaceChannels(out, ptrs, k, frames);
    if (out->pcmCallback != nullptr)
        out->pcmCallback(out->pcmData, k, ptrs, frames);
    const std::int32_t e = out->deviceChannels;
    const std::int32_t bytes = out->sampleType == Qivx::Platform::kAudioSampleInt16 ? 2 : 4;
    const std::int32_t chunk = std::max(1, std::int32_t(sizeof out->interleaved) / (e * bytes));
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(chunk, frames - done);
        const float* part[kMaxChannels];
        for (std::int32_t c = 0; c < kMaxChannels; ++c)
            part[c] = ptrs[c] + done;
        if (qivLorvWasapi_ConvertToDeviceFormat(out->sampleType, part, k, n, e, out->interleaved) != n)
            return;
        if (out->client->WriteSamples(out->interleaved, n) < n)
            return;
        done += n;
    }
}

// Writes up to `frames` endpoint frames (source frames when not emitting)
// from the data lane; `ask` lets the renderer fill the lane first.
void WriteFrames(QivLorvWasapiOutput* out, std::int64_t frames, bool ask, bool emit)
{
    Module& m = M();
    const bool resampling = emit && qivKestoResampler_IsActive(out->resampler) != 0;
    while (frames > 0) {
        // At most one scratch buffer of frames at a time: the silent
        // channels are that long.
        const std::int32_t want = std::int32_t(std::min<std::int64_t>(frames, kScratchFrames - 1));
        const std::int32_t needed = resampling ? qivKestoResampler_GetInputCount(out->resampler, want) : want;
        if (qivKestoBufferQueue_Count(&out->queue, kDataLine) == 0) {
            if (!ask || out->renderCallback.function == nullptr)
                return;
            out->renderCallback.function(out->renderCallback.data, needed);
        }
        QivKestoBufferRecord* packet = qivKestoBufferQueue_Take(&out->queue, kDataLine);
        if (packet == nullptr) {
            if (ask && out->eventMode != 0 && out->renderCallback.function != nullptr)
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022102845:Rendering Failed.");
            return;
        }
        const std::int32_t available = packet->remaining / 4;
        const std::int32_t used = std::min(available, std::max(needed, 1));
        std::int32_t k = std::min<std::int32_t>(packet->numChannels, kMaxChannels);
        if (out->inputChannels != 0)
            k = std::min<std::int32_t>(k, out->inputChannels);
        std::int32_t produced = used;
        if (emit && k > 0 && used > 0) {
            float* ptrs[kMaxChannels];
            for (std::int32_t c = 0; c < k; ++c)
                ptrs[c] = reinterpret_cast<float*>(packet->channels[c]);
            if (resampling) {
                float* outputs[kMaxChannels];
                for (std::int32_t c = 0; c < k; ++c)
                    outputs[c] = m.scratch[c];
                std::int32_t channels = 0;
                produced = want;
                qivKestoResampler_Process(out->resampler, k, used, ptrs, &channels, &produced, outputs);
                if (produced == 0)
                    qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2022102722:Resampling Failed.");
                for (std::int32_t c = 0; c < k; ++c)
                    ptrs[c] = outputs[c];
            }
            if (out->rackChannels < k) {
                qivKestoChannelMapping_Convert(ptrs, produced, LayoutOf(k), LayoutOf(out->rackChannels));
                k = out->rackChannels;
            }
            if (produced > 0)
                Emit(out, ptrs, k, produced);
        }
        qivKestoStreamBuffer_Advance(packet, used * 4);
        if (packet->remaining >= 4)
            qivKestoBufferQueue_PushFront(&out->queue, packet);
        else
            ReleasePacket(packet);
        if (produced <= 0 && used <= 0)
            return;
        frames -= produced > 0 ? produced : used;
    }
}

// Pushed mode: as much as the endpoint's buffer takes.
void FillPushed(QivLorvWasapiOutput* out)
{
    while (qivKestoBufferQueue_Count(&out->queue, kDataLine) > 0) {
        if (out->notReady != 0 || out->hasRenderClient == 0) {
            WriteFrames(out, INT64_MAX, false, false);
            return;
        }
        const std::int32_t padding = out->client->GetPadding();
        if (padding < 0) {
            Warn("W2017060612:Failed to get padding size. (HRESULT = 0x%08X).", kFailureCode, out->client);
            RaiseDeviceChanged(nullptr);
            return;
        }
        const std::int64_t free = std::int64_t(out->bufferFrames) - padding;
        const std::int64_t frames = std::min<std::int64_t>(free, out->endpointFormat.samplingRate);
        if (frames <= 0)
            return;
        const std::int32_t before = qivKestoBufferQueue_GetBytes(&out->queue, kDataLine);
        WriteFrames(out, frames, false, true);
        if (qivKestoBufferQueue_GetBytes(&out->queue, kDataLine) == before)
            return;
    }
}

// One period of an event-mode output's thread, under the module lock.
void FillFromThread(QivLorvWasapiOutput* out)
{
    if (out->hasRenderClient == 0 || out->notReady != 0 || !out->client->PlaysBySelf())
        return;
    const std::int32_t padding = out->client->GetPadding();
    if (padding < 0) {
        RaiseDeviceChanged(nullptr);
        return;
    }
    const std::int32_t frames = std::int32_t(out->bufferFrames) - padding;
    out->periodFrames = std::uint32_t(std::max(frames, 0));
    if (frames > 0)
        WriteFrames(out, frames, true, true);
}

// Whether the server cycle, not the endpoint, sets this output's pace.
bool PacedByCycle(const QivLorvWasapiOutput* out)
{
    return out->notReady != 0 || out->hasRenderClient == 0 || !out->client->PlaysBySelf();
}

void ConsumePeriod(QivLorvWasapiOutput* out)
{

    const float frequency = out->serverFrequency > 0.0F ? out->serverFrequency : 60.0F;
    if (out->notReady == 0 && out->hasRenderClient != 0) {
        const auto frames = std::int64_t(std::lround(float(out->endpointFormat.samplingRate) / frequency));
        WriteFrames(out, frames, true, true);
        return;
    }
    const std::uint32_t rate = out->sourceRate != 0 ? out->sourceRate : out->preferredRate;
    WriteFrames(out, std::int64_t(std::lround(float(rate) / frequency)), true, false);
}

void OutputThread(void* argument)
{
    auto* out = static_cast<QivLorvWasapiOutput*>(argument);
    for (;;) {
        qivEvent_Wait(out->event, 20000);
        std::int32_t command = Load(&out->threadCommand);
        switch (command) {
        case QIVLORV_WASAPI_COMMAND_RUNNING: {
            ModuleLock lock;
            FillFromThread(out);
            break;
        }
        case QIVLORV_WASAPI_COMMAND_START:
            qivInterlock_CompareExchange(&out->threadCommand, &command, QIVLORV_WASAPI_COMMAND_RUNNING);
            break;
        case QIVLORV_WASAPI_COMMAND_STOP:
            qivInterlock_CompareExchange(&out->threadCommand, &command, QIVLORV_WASAPI_COMMAND_IDLE);
            break;
        case QIVLORV_WASAPI_COMMAND_EXIT:
            return;
        default:
            break;
        }
    }
}

void Link(QivLorvWasapiOutput* out)
{
    Module& m = M();
    out->previous = m.tail;
    out->next = nullptr;
    if (m.tail != nullptr)
        m.tail->next = out;
    else
        m.head = out;
    m.tail = out;
    ++m.count;
}

void Unlink(QivLorvWasapiOutput* out)
{
    Module& m = M();
    if (out->previous != nullptr)
        out->previous->next = out->next;
    else if (m.head == out)
        m.head = out->next;
    if (out->next != nullptr)
        out->next->previous = out->previous;
    else if (m.tail == out)
        m.tail = out->previous;
    out->next = out->previous = nullptr;
    --m.count;
}

// --- the voice table ---

QivLorvWasapiOutput* Out(QivKestoVoiceHn handle) { return static_cast<QivLorvWasapiOutput*>(handle); }

std::int32_t LibraryWorkSize(const void*) { return 0; }
std::int32_t LibraryInitialize(const void*, void*, std::int32_t) { return qivLorvWasapi_Initialize(); }
QivKestoVoiceHn CreateVoice(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    return qivLorvWasapi_CreateOutput(config, work, size);
}
void DestroyVoice(QivKestoVoiceHn h) { qivLorvWasapi_DestroyOutput(Out(h)); }
std::int32_t SetUpVoice(QivKestoVoiceHn h, std::int32_t channels, std::int32_t, std::int32_t*)
{
    return qivLorvWasapi_SetupOutput(Out(h), channels);
}
void StartVoice(QivKestoVoiceHn h) { qivLorvWasapi_StartOutput(Out(h)); }
void StopVoice(QivKestoVoiceHn h) { qivLorvWasapi_StopOutput(Out(h)); }
void EndOfData(QivKestoVoiceHn h) { qivLorvWasapi_SetEndOfData(Out(h)); }
std::int32_t ExecuteVoice(QivKestoVoiceHn h) { return qivLorvWasapi_ExecuteOutput(Out(h)); }
QivKestoBufferRecord* AddPacketVoice(QivKestoVoiceHn h, QivKestoBufferRecord* packet)
{
    return qivLorvWasapi_AddPacket(Out(h), packet);
}
void PauseVoice(QivKestoVoiceHn h, std::int32_t on) { qivLorvWasapi_PauseOutput(Out(h), on); }
std::int32_t IsPlayingVoice(QivKestoVoiceHn h) { return qivLorvWasapi_IsPlaying(Out(h)); }
void GetTimeVoice(QivKestoVoiceHn h, std::int64_t* samples, std::int32_t* rate)
{
    qivLorvWasapi_GetTime(Out(h), samples, rate);
}
std::int32_t SetFrequencyVoice(QivKestoVoiceHn h, float hz)
{
    return qivLorvWasapi_SetFrequency(Out(h), std::int32_t(hz));
}
std::int32_t LayoutVoice(QivKestoVoiceHn h) { return qivLorvWasapi_GetSpeakerLayout(Out(h)); }
std::int32_t QueuedVoice(QivKestoVoiceHn h) { return qivLorvWasapi_GetQueuedSamples(Out(h)); }
void SetRequestVoice(QivKestoVoiceHn h, const QivKestoVoiceRequestCallback* callback)
{
    if (callback == nullptr) {
        qivLorvWasapi_SetRenderCallback(Out(h), nullptr);
        return;
    }
    const QivLorvWasapiRenderCallback record{callback->word, callback->data, callback->render};
    qivLorvWasapi_SetRenderCallback(Out(h), &record);
}
void SetPcmVoice(QivKestoVoiceHn h, QivKestoVoicePcmCbFunc function, void* data)
{
    qivLorvWasapi_SetPcmCallback(Out(h), function, data);
}
void GetPcmVoice(QivKestoVoiceHn h, QivKestoVoicePcmCbFunc* function, void** data)
{
    qivLorvWasapi_GetPcmCallback(Out(h), function, data);
}

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = LibraryWorkSize;
    ops.initializeLibrary = LibraryInitialize;
    ops.finalizeLibrary = qivLorvWasapi_Finalize;
    ops.beginServerCycle = qivLorvWasapi_BeginServerCycle;
    ops.endServerCycle = qivLorvWasapi_EndServerCycle;
    ops.calculateWorkSize = qivLorvWasapi_CalculateOutputWorkSize;
    ops.create = CreateVoice;
    ops.destroy = DestroyVoice;
    ops.setUp = SetUpVoice;
    ops.start = StartVoice;
    ops.stop = StopVoice;
    ops.endOfData = EndOfData;
    ops.execute = ExecuteVoice;
    ops.addFirstPacket = AddPacketVoice;
    ops.addPacket = AddPacketVoice;
    ops.pause = PauseVoice;
    ops.isPlaying = IsPlayingVoice;
    ops.getTime = GetTimeVoice;
    ops.setFrequency = SetFrequencyVoice;
    ops.getLayoutCode = LayoutVoice;
    ops.getPendingSamples = QueuedVoice;
    ops.setRequestCallback = SetRequestVoice;
    ops.setPcmCallback = SetPcmVoice;
    ops.getPcmCallback = GetPcmVoice;
    return ops;
}();

} // namespace

// --- module ---

std::int32_t qivLorvWasapi_Initialize()
{
    Module& m = M();
    if (m.references++ > 0)
        return 1;
    m.lock = qivCs_Create(m.lockWork, sizeof m.lockWork);
    m.streamFormat = Qivx::Platform::WithDerivedSizes(AudioEndpointFormat{});
    m.head = m.tail = nullptr;
    m.count = 0;
    // The warm-up brings a clocked-down processor up to speed before the
    // first period is due; an endpoint paced by the server cycle has no
    // period to miss.
    AudioOutputDevice* device = m.device;
    if (device != nullptr && device->PlaysBySelf())
        Qivx::Platform::RunOutputWarmUp();
    return 1;
}

void qivLorvWasapi_Finalize()
{
    Module& m = M();
    if (m.references <= 0 || --m.references > 0)
        return;
    if (m.count != 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017060722:WASAPI has been finalized though some handles are still active.");
    m.callbacks[0] = m.callbacks[1] = nullptr;
    m.callbackData[0] = m.callbackData[1] = nullptr;
    qivCs_Destroy(m.lock);
    m.lock = nullptr;
}

void qivLorvWasapi_BeginServerCycle()
{
    Module& m = M();
    if (m.cycleBegun != 0)
        return;
    m.cycleBegun = 1;
    // Taken and cleared in one step: a change raised meanwhile is handled
    // at the next cycle.
    std::int32_t expected = 1;
    if (qivInterlock_CompareExchange(&m.deviceChanged, &expected, 0) == 0)
        return;
    {
        ModuleLock lock;
        for (QivLorvWasapiOutput* out = m.head; out != nullptr; out = out->next)
            ReleaseClient(out);
        for (QivLorvWasapiOutput* out = m.head; out != nullptr; out = out->next) {
            Connect(out);
            if (out->notReady == 0 && out->state == 1 && out->paused == 0)
                StartClient(out);
        }
    }
    for (int slot = 0; slot < 2; ++slot)
        if (m.callbacks[slot] != nullptr)
            m.callbacks[slot](m.callbackData[slot]);
}

void qivLorvWasapi_EndServerCycle()
{
    // The table serves several renderer types, each of which ends the
    // cycle: only the first end after a begin counts.
    Module& m = M();
    if (m.cycleBegun == 0)
        return;
    m.cycleBegun = 0;
    ModuleLock lock;
    for (QivLorvWasapiOutput* out = m.head; out != nullptr; out = out->next)
        if (out->started != 0 && out->paused == 0 && PacedByCycle(out))
            ConsumePeriod(out);
}

void qivLorvWasapi_SetDevice(AudioOutputDevice* device)
{
    M().device = device;
    // No device means the null one, which keeps no clock either.
    qivFs_SetOutputPacedByServer(device == nullptr || !device->PlaysBySelf());
}

void qivLorvWasapi_SetOutputDevice(QivLorvWasapiOutput* output, AudioOutputDevice* device)
{
    if (output == nullptr)
        return;
    ModuleLock lock;
    ReleaseClient(output);
    output->ownDevice = device;
    Connect(output);
    if (output->notReady == 0 && output->state == 1 && output->paused == 0)
        StartClient(output);
}

void qivLorvWasapi_NotifyDeviceChanged() { RaiseDeviceChanged(nullptr); }

void qivLorvWasapi_SetDeviceChangeCallback(std::int32_t slot, QivLorvWasapiDeviceChangeFunc function, void* data)
{
    if (slot < 0 || slot > 1)
        return;
    M().callbacks[slot] = function;
    M().callbackData[slot] = data;
}

namespace {

std::int32_t* SpatialSwitch(std::int32_t code)
{
    const std::int32_t device = code >> 16;
    if ((code & 0xFFFF) != 1 || device < 0 || device >= 4) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023060601", -2);
        return nullptr;
    }
    return &M().spatialEnabled[device];
}

} // namespace

std::int32_t qivLorvWasapi_IsSpatialAudioEnabled(std::int32_t code)
{
    std::int32_t* flag = SpatialSwitch(code);
    return flag != nullptr ? Load(flag) : 0;
}

void qivLorvWasapi_SetSpatialAudioEnabled(std::int32_t code, std::int32_t enabled)
{
    if (std::int32_t* flag = SpatialSwitch(code))
        qivInterlock_Exchange(flag, enabled != 0 ? 1 : 0);
}

std::int32_t qivLorvWasapi_GetPcmType(const AudioEndpointFormat& format)
{
    const std::int32_t type = Qivx::Platform::GetAudioSampleType(format);
    if (type == 0)
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E2017060626:Unsupported mixer format. (wFormatTag = 0x%04X, wBitsPerSample = %d)",
                       format.formatTag, format.bitsPerSample);
    return type;
}

std::int32_t qivLorvWasapi_ConvertToDeviceFormat(std::int32_t pcmType, const float* const* buffers,
                                                 std::int32_t channels, std::int32_t frames,
                                                 std::int32_t endpointChannels, void* target)
{
    const std::int32_t k = std::min(channels, endpointChannels);
    switch (pcmType) {
    case Qivx::Platform::kAudioSampleInt16:
        return qivKestoPcm_InterleaveInt16(k, buffers, frames, endpointChannels, target,
                                           frames * endpointChannels * 2);
    case Qivx::Platform::kAudioSampleInt24In32:
        return qivKestoPcm_InterleaveInt24(k, buffers, frames, endpointChannels, target,
                                           frames * endpointChannels * 4);
    case Qivx::Platform::kAudioSampleFloat32:
        return qivKestoPcm_InterleaveFloat(k, buffers, frames, endpointChannels, target,
                                           frames * endpointChannels * 4);
    default:
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2017060618:Invalid PCM format. (pcm_type = %d)", pcmType);
        return 0;
    }
}

// --- outputs ---

std::int32_t qivLorvWasapi_CalculateOutputWorkSize(const QivKestoVoiceConfig*)
{
    return qivKestoResampler_CalculateWorkSize(kMaxChannels) + std::int32_t(sizeof(QivLorvWasapiOutput)) + 16;
}

QivLorvWasapiOutput* qivLorvWasapi_CreateOutput(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    if (work == nullptr || size < qivLorvWasapi_CalculateOutputWorkSize(config)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017060620", -3);
        return nullptr;
    }
    const auto address = (reinterpret_cast<std::uintptr_t>(work) + 15) & ~std::uintptr_t{15};
    auto* out = new (reinterpret_cast<void*>(address)) QivLorvWasapiOutput{};
    out->self = out;
    out->rackChannels = std::uint8_t(config != nullptr ? std::clamp(config->channels, 1, kMaxChannels) : 2);
    out->serverFrequency = config != nullptr ? config->serverFrequency : 60.0F;
    out->preferredRate = std::uint32_t(config != nullptr && config->samplingRate > 0 ? config->samplingRate : 48000);
    out->endpointFormat = M().streamFormat;
    out->deviceIndex = std::uint8_t(config != nullptr ? std::clamp(config->deviceIndex, 0, 255) : 0);
    out->resampler = qivKestoResampler_Initialize(kMaxChannels, reinterpret_cast<std::uint8_t*>(out) + sizeof *out);
    if (out->resampler == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017061202:Failed to create resampler.");
        return nullptr;
    }
    qivKestoBufferQueue_InitializeWithLock(&out->queue, out->queueLockWork, sizeof out->queueLockWork);
    out->eventMode = qivKesto_IsInitialized() != 0 && qivKesto_GetThreadModel() == 4 ? 1 : 0;
    if (out->eventMode != 0) {
        out->threadCommand = QIVLORV_WASAPI_COMMAND_IDLE;
        out->event = qivEvent_Create(out->eventWork, sizeof out->eventWork);
        if (out->event == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021042702:Failed to create event.");
            qivKestoBufferQueue_DestroyLock(&out->queue);
            return nullptr;
        }
        QivThreadSettings settings;
        settings.priority = kThreadPriorityTimeCritical;
        settings.affinityMask = qivKesto_GetDefaultAffinity();
        out->thread = qivThread_CreateCore(out->threadWork, sizeof out->threadWork, OutputThread, out, kThreadName,
                                           settings);
        if (out->thread == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021042703:Failed to create thread.");
            qivEvent_Destroy(out->event);
            qivKestoBufferQueue_DestroyLock(&out->queue);
            return nullptr;
        }
    }
    ModuleLock lock;
    Connect(out);
    Link(out);
    return out;
}

void qivLorvWasapi_DestroyOutput(QivLorvWasapiOutput* out)
{
    if (out == nullptr)
        return;
    {
        ModuleLock lock;
        Unlink(out);
    }
    if (out->eventMode != 0) {
        qivInterlock_Exchange(&out->threadCommand, QIVLORV_WASAPI_COMMAND_EXIT);
        qivEvent_Set(out->event);
        qivThread_Destroy(out->thread);
        qivEvent_Destroy(out->event);
        out->thread = nullptr;
        out->event = nullptr;
    }
    {
        ModuleLock lock;
        ReleaseClient(out);
    }
    while (QivKestoBufferRecord* packet = qivKestoBufferQueue_Take(&out->queue, kDataLine))
        ReleasePacket(packet);
    qivKestoBufferQueue_DestroyLock(&out->queue);
    out->self = nullptr;
}

std::int32_t qivLorvWasapi_SetupOutput(QivLorvWasapiOutput* out, std::int32_t channels)
{
    ModuleLock lock;
    out->inputChannels = std::uint8_t(std::clamp(channels, 0, kMaxChannels));
    out->state = 0;
    out->started = 0;
    out->endOfData = 0;
    StopClient(out);
    return 1;
}

void qivLorvWasapi_StartOutput(QivLorvWasapiOutput* out)
{
    ModuleLock lock;
    if (out->eventMode != 0 && out->renderCallback.function == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021042803:Failed to Start Lorvoice.");
        return;
    }
    out->state = 1;
    out->started = 1;
    if (out->paused == 0)
        StartClient(out);
}

void qivLorvWasapi_StopOutput(QivLorvWasapiOutput* out)
{
    ModuleLock lock;
    out->state = 0;
    out->started = 0;
    out->endOfData = 0;
    StopClient(out);
}

void qivLorvWasapi_SetEndOfData(QivLorvWasapiOutput* out)
{
    ModuleLock lock;
    out->endOfData = 1;
}

std::int32_t qivLorvWasapi_ExecuteOutput(QivLorvWasapiOutput* out)
{
    ModuleLock lock;
    if (out->state == 1 && out->endOfData != 0) {
        const std::int32_t padding = out->hasRenderClient != 0 ? out->client->GetPadding() : 0;
        if (padding <= 0) {
            StopClient(out);
            out->endOfData = 0;
            out->state = 2;
        }
    }
    return 1;
}

QivKestoBufferRecord* qivLorvWasapi_AddPacket(QivLorvWasapiOutput* out, QivKestoBufferRecord* packet)
{
    if (packet == nullptr)
        return nullptr;
    qivKestoBufferQueue_Append(&out->queue, kDataLine, packet);
    // Outputs the renderer is asked for take what they are given and write
    // it when they fill; only a pushed output writes at once.
    if (out->eventMode != 0 || PacedByCycle(out))
        return nullptr;
    FillPushed(out);
    return qivKestoBufferQueue_Take(&out->queue, kDataLine);
}

void qivLorvWasapi_PauseOutput(QivLorvWasapiOutput* out, std::int32_t on)
{
    ModuleLock lock;
    const std::uint8_t value = on != 0 ? 1 : 0;
    if (value == out->paused)
        return;
    out->paused = value;
    if (out->started == 0)
        return;
    if (value != 0)
        StopClient(out);
    else
        StartClient(out);
}

std::int32_t qivLorvWasapi_IsPlaying(QivLorvWasapiOutput* out)
{
    qivLorvWasapi_ExecuteOutput(out);
    ModuleLock lock;
    return out->state == 1 || (out->eventMode != 0 && Load(&out->threadCommand) != 0) ? 1 : 0;
}

void qivLorvWasapi_GetTime(QivLorvWasapiOutput*, std::int64_t* samples, std::int32_t* rate)
{
    if (samples != nullptr)
        *samples = 0;
    if (rate != nullptr)
        *rate = -1;
}

std::int32_t qivLorvWasapi_SetFrequency(QivLorvWasapiOutput* out, std::int32_t rate)
{
    if (rate < 1 || rate > 384000) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017060632:Specified sampling rate is not available.");
        return 0;
    }
    ModuleLock lock;
    out->sourceRate = std::uint32_t(rate);
    SetResamplerRates(out);
    return 1;
}

std::int32_t qivLorvWasapi_GetSpeakerLayout(QivLorvWasapiOutput* out)
{
    const std::int32_t channels = out->deviceChannels != 0 ? out->deviceChannels : out->rackChannels;
    return DeviceLayoutOf(channels);
}

std::int32_t qivLorvWasapi_GetQueuedSamples(QivLorvWasapiOutput* out)
{
    if (out == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015091822", -2);
        return 0;
    }
    ModuleLock lock;
    const std::int32_t padding = out->hasRenderClient != 0 ? std::max(out->client->GetPadding(), 0) : 0;
    return qivKestoBufferQueue_GetBytes(&out->queue, kDataLine) / 4 + padding;
}

std::int32_t qivLorvWasapi_SetRenderCallback(QivLorvWasapiOutput* out, const QivLorvWasapiRenderCallback* callback)
{
    if (out == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021042801", -2);
        return 0;
    }
    if (callback == nullptr || callback->data == nullptr || callback->function == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023032700", -2);
        return 0;
    }
    ModuleLock lock;
    out->renderCallback = *callback;
    return 1;
}

void qivLorvWasapi_SetPcmCallback(QivLorvWasapiOutput* out, QivKestoVoicePcmCbFunc function, void* data)
{
    ModuleLock lock;
    out->pcmCallback = function;
    out->pcmData = data;
}

void qivLorvWasapi_GetPcmCallback(QivLorvWasapiOutput* out, QivKestoVoicePcmCbFunc* function, void** data)
{
    ModuleLock lock;
    if (function != nullptr)
        *function = out->pcmCallback;
    if (data != nullptr)
        *data = out->pcmData;
}

std::int32_t qivLorvWasapi_GetThreadCommand(QivLorvWasapiOutput* out) { return Load(&out->threadCommand); }

std::int32_t qivLorvWasapi_IsReady(QivLorvWasapiOutput* out)
{
    ModuleLock lock;
    return out->notReady == 0 ? 1 : 0;
}

std::int32_t qivLorvWasapi_IsEventMode(QivLorvWasapiOutput* out) { return out->eventMode != 0 ? 1 : 0; }

std::int32_t qivLorvWasapi_GetDeviceChannels(QivLorvWasapiOutput* out)
{
    ModuleLock lock;
    return out->deviceChannels;
}

std::int32_t qivLorvWasapi_IsPulled(QivLorvWasapiOutput* out)
{
    ModuleLock lock;
    return out->eventMode != 0 || PacedByCycle(out) ? 1 : 0;
}

const QivKestoVoiceInterface* qivLorvWasapi_GetInterface() { return &kInterface; }

void qivLorvWasapi_RegisterInterfaces(bool spatialSoundAvailable)
{
    qivKestoOutput_SetInterface(14, &kInterface);
    qivKestoOutput_SetInterface(17, &kInterface);
    if (!spatialSoundAvailable) {
        qivKestoOutput_SetInterface(1, &kInterface);
        qivKestoOutput_SetInterface(13, &kInterface);
        qivKestoOutput_SetDefaultInterface(&kInterface);
    }
}

QivLorvWasapiOutput* qivLorvWasapi_FromVoice(const QivKestoVoice* voice)
{
    return voice != nullptr && voice->ops == &kInterface ? Out(voice->handle) : nullptr;
}
