#include "runtime/output/QivLorvSasapiVoice.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/output/QivLorvWasapiOutput.h"
#include "runtime/voice/QivInterlock.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoResampler.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr std::int32_t kMaxChannels = 16;
constexpr std::int32_t kPacketFrames = 256;
constexpr std::int32_t kScratchFrames = 480;
constexpr std::int32_t kFreeLine = 0;
constexpr std::int32_t kDataLine = 1;
constexpr std::int32_t kDevices = 4;
constexpr std::uint32_t kDefaultCategory = 6;
constexpr float kHalfPower = 0.70710677F;
constexpr float kDegrees = 0.017453294F;
constexpr const char* kThreadName = "QIV Kesto Spatial Audio";

struct Stream;

} // namespace

struct QivLorvSasapiVoice {
    QivLorvSasapiVoice* self;
    QivLorvSasapiVoice* next;
    QivLorvSasapiVoice* previous;
    Stream* stream;
    std::uint8_t started;
    std::uint8_t paused;
    std::uint8_t endOfData;
    std::uint8_t ranDry;
    std::uint8_t objectCount;
    std::uint8_t channels;
    std::uint8_t dataChannels;
    std::uint8_t alternative8;
    std::uint8_t objectsActive;
    std::uint32_t category;
    float categoryParameter;
    std::uint32_t sourceRate;
    float serverFrequency;
    QivKestoResampler* resampler;
    QivLorvSasapiObject* objects[kMaxChannels];
    std::uint32_t played;
    QivKestoBufferQueue queue;
    QivCs* lock;
    alignas(8) std::uint8_t lockWork[QIV_CS_WORK_SIZE];
    float azimuth, elevation, distance, volume, gain;
    float x, y, z, objectVolume;
    std::uint32_t ownsRenderCall;
    std::uint32_t eventMode;
    QivLorvSasapiRenderCallback renderCallback;
    QivKestoVoicePcmCbFunc pcmCallback;
    void* pcmData;
    std::int32_t packets;
    alignas(16) float scratch[kMaxChannels][kScratchFrames];
};

namespace {

struct Stream {
    Stream* next;
    Stream* previous;
    QivLorvSasapiStream* render;
    std::int32_t users;
    std::uint8_t deviceIndex;
    std::uint8_t started;
    std::int32_t stopRequest; // interlocked
    std::uint8_t sampleType;
    std::uint8_t bytesPerSample;
    std::int32_t samplingRate;
    QivLorvSasapiVoice* head;
    QivLorvSasapiVoice* tail;
    std::int32_t count;
    QivCs* lock;
    alignas(8) std::uint8_t lockWork[QIV_CS_WORK_SIZE];
    QivThread* thread;
    alignas(8) std::uint8_t threadWork[QIV_THREAD_WORK_SIZE];
    std::uint32_t dynamic;
    std::uint32_t availableObjects; // interlocked
};

struct Module {
    std::int32_t references = 0;
    Stream* head = nullptr;
    std::int32_t count = 0;
    std::int32_t deviceChanged = 0;
    std::int32_t cycleBegun = 0;
    QivLorvSasapiBackend* backend = nullptr;
    Stream shared[kDevices] = {};
};

Module& M()
{
    static Module module;
    return module;
}

std::int32_t Load(std::int32_t* value) { return qivInterlock_Add(value, 0); }

void RaiseDeviceChanged(void*) { qivInterlock_Exchange(&M().deviceChanged, 1); }

struct Guard {
    explicit Guard(QivCs* cs) : cs_(cs)
    {
        if (cs_ != nullptr)
            qivCs_Enter(cs_);
    }
    ~Guard()
    {
        if (cs_ != nullptr)
            qivCs_Leave(cs_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    QivCs* cs_;
};

std::int32_t PacketCount(const QivKestoVoiceConfig* config)
{
    if (qivKesto_IsInitialized() != 0 && qivKesto_GetThreadModel() == 4)
        return 3;
    const float frequency = config->serverFrequency > 0.0F ? config->serverFrequency : 60.0F;
    const auto perCycle = std::int32_t(std::lround(float(config->samplingRate) / frequency));
    return std::max(1, 4 * ((perCycle + kPacketFrames - 1) / kPacketFrames));
}

std::int32_t ObjectChannels(std::int32_t channels) { return channels == 1 ? 1 : kMaxChannels; }

std::int32_t PacketBytes(std::int32_t channels)
{
    return std::int32_t(qivKestoStreamBuffer_CalculateWorkSize(channels)) + channels * kPacketFrames * 4;
}

// Configured channel count, or 0 when refused.
std::int32_t AcceptedChannels(std::int32_t channels)
{
    if (channels > 15)
        return kMaxChannels;
    switch (channels) {
    case 1: case 2: case 6: case 8: case 10: case 12: return channels;
    default: return 0;
    }
}

void ReleaseObjects(QivLorvSasapiVoice* v)
{
    for (QivLorvSasapiObject*& object : v->objects) {
        if (object != nullptr && v->stream->render != nullptr)
            v->stream->render->ReleaseObject(object);
        object = nullptr;
    }
    v->objectsActive = 0;
}

void ActivateObjects(QivLorvSasapiVoice* v)
{
    QivLorvSasapiStream* render = v->stream->render;
    if (render == nullptr)
        return;
    for (std::int32_t i = 0; i < v->objectCount; ++i) {
        std::int32_t result = 0;
        const std::uint32_t type = v->objectCount == 1 ? 1u : 2u << i;
        v->objects[i] = render->ActivateObject(type, &result);
        if (v->objects[i] == nullptr || result != 0) {
            if (result != QIVLORV_SASAPI_OBJECT_LIMIT)
                qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                               "W2019061730:Failed to activate spatial audio object (HRESULT = 0x%x).", result);
            ReleaseObjects(v);
            return;
        }
    }
    if (v->sourceRate != 0)
        qivKestoResampler_SetRatio(v->resampler, std::int32_t(v->sourceRate), v->stream->samplingRate);
    v->objectsActive = 1;
}

// --- the stream thread ---

void ZeroBuffers(std::uint8_t* const* buffers, std::int32_t count, std::int32_t offset, std::int32_t bytes)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (buffers[i] != nullptr)
            std::memset(buffers[i] + offset, 0, std::size_t(bytes));
}

// Spreads the data channels over the configured ones.
std::int32_t MapChannels(QivLorvSasapiVoice* v, float** ch, std::int32_t k, std::int32_t frames)
{
    if (k > v->channels) {
        qivKestoChannelMapping_Convert(ch, frames, qivKestoOutputVoice_GetLayoutCode(k),
                                       qivKestoOutputVoice_GetLayoutCode(v->channels));
        k = v->channels;
    }
    if (v->objectCount > 1 && k == 1) {
        // Mono on a bed: both front channels at half power.
        float* mono = v->scratch[1];
        for (std::int32_t i = 0; i < frames; ++i) {
            mono[i] = ch[0][i] * kHalfPower;
            v->scratch[0][i] = mono[i];
        }
        ch[0] = v->scratch[0];
        ch[1] = mono;
        return 2;
    }
    if (k == 10 || (k == 8 && v->alternative8 != 0)) {
        const std::int32_t from = k == 10 ? 8 : 6;
        float* top[4] = {v->scratch[8], v->scratch[9],
                         v->scratch[10], v->scratch[11]};
        for (std::int32_t i = 0; i < frames; ++i) {
            top[0][i] = top[2][i] = ch[from][i] * kHalfPower;
            top[1][i] = top[3][i] = ch[from + 1][i] * kHalfPower;
        }
        for (std::int32_t c = 0; c < 4; ++c)
            ch[8 + c] = top[c];
        if (k == 8) {
            std::fill(v->scratch[6], v->scratch[6] + frames, 0.0F);
            std::fill(v->scratch[7], v->scratch[7] + frames, 0.0F);
            ch[6] = v->scratch[6];
            ch[7] = v->scratch[7];
        }
        return 12;
    }
    return k;
}

void RenderVoice(QivLorvSasapiVoice* v, Stream* s)
{
    if (v->objectsActive == 0)
        return;
    std::uint8_t* buffers[kMaxChannels] = {};
    std::uint32_t smallest = UINT32_MAX;
    for (std::int32_t i = 0; i < v->objectCount; ++i) {
        std::uint32_t bytes = 0;
        const std::int32_t r = v->objects[i]->GetBuffer(&buffers[i], &bytes);
        if (r != 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2019061760:Failed to get buffer (HRESULT = 0x%x).", r);
            return;
        }
        smallest = std::min(smallest, bytes);
    }
    std::int32_t f = std::int32_t(smallest / s->bytesPerSample);
    if (v->started == 0 || v->paused != 0) {
        ZeroBuffers(buffers, v->objectCount, 0, f * s->bytesPerSample);
        return;
    }
    std::int32_t offset = 0;
    while (f > 0) {
        if (qivKestoBufferQueue_Count(&v->queue, kDataLine) == 0) {
            if (v->eventMode == 0) {
                if (v->renderCallback.tag != 1)
                    qivKesto_WarnWhenPlaying(QIV_ERR_LEVEL_WARNING, "W2022081800:[SASAPI] Voice buffer underrun.");
            } else if (v->ownsRenderCall != 0 && v->renderCallback.function != nullptr &&
                       v->renderCallback.function(v->renderCallback.data, f) == 0) {
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022081801:Rendering Failed.");
            }
        }
        QivKestoBufferRecord* packet = qivKestoBufferQueue_Take(&v->queue, kDataLine);
        if (packet == nullptr) {
            v->ranDry = 1;
            ZeroBuffers(buffers, v->objectCount, offset * s->bytesPerSample, f * s->bytesPerSample);
            return;
        }
        const std::int32_t want = std::min(f, kScratchFrames);
        std::int32_t k = std::min<std::int32_t>(v->dataChannels != 0 ? v->dataChannels : packet->numChannels,
                                                packet->numChannels);
        float* ch[kMaxChannels];
        std::int32_t used = 0;
        std::int32_t frames = 0;
        if (qivKestoResampler_IsActive(v->resampler) != 0) {
            const float* in[kMaxChannels];
            for (std::int32_t c = 0; c < k; ++c) {
                in[c] = reinterpret_cast<const float*>(packet->channels[c]);
                ch[c] = v->scratch[c];
            }
            used = std::min(packet->remaining / 4, qivKestoResampler_GetInputCount(v->resampler, want));
            std::int32_t channels = 0;
            frames = want;
            qivKestoResampler_Process(v->resampler, k, used, in, &channels, &frames, ch);
        } else {
            used = frames = std::min(packet->remaining / 4, want);
            for (std::int32_t c = 0; c < k; ++c) {
                std::memcpy(v->scratch[c], packet->channels[c], std::size_t(frames) * 4);
                ch[c] = v->scratch[c];
            }
        }
        qivKestoStreamBuffer_Advance(packet, used * 4);
        if (packet->remaining > 3)
            qivKestoBufferQueue_PushFront(&v->queue, packet);
        else
            qivKestoVoice_ReturnBuffer(packet);
        if (frames <= 0)
            continue;
        k = MapChannels(v, ch, k, frames);
        if (v->pcmCallback != nullptr)
            v->pcmCallback(v->pcmData, v->channels, ch, frames);
        for (std::int32_t i = 0; i < v->objectCount; ++i) {
            std::uint8_t* at = buffers[i] + offset * s->bytesPerSample;
            if (i < k) {
                const float* one[1] = {ch[i]};
                qivLorvWasapi_ConvertToDeviceFormat(s->sampleType, one, 1, frames, 1, at);
            } else {
                std::memset(at, 0, std::size_t(frames * s->bytesPerSample));
            }
        }
        v->played += std::uint32_t(frames);
        offset += frames;
        f -= frames;
    }
    if (v->objectCount == 1) {
        if (const std::int32_t r = v->objects[0]->SetVolume(v->objectVolume))
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2019061901:Failed to set volume (HRESULT = 0x%x).", r);
        if (const std::int32_t r = v->objects[0]->SetPosition(v->x, v->y, -v->z))
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2019061902:Failed to set position (HRESULT = 0x%x).", r);
    }
}

void StreamThread(void* argument)
{
    auto* s = static_cast<Stream*>(argument);
    QivLorvSasapiStream* render = s->render;
    if (const std::int32_t r = render->Start()) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2019061713:Failed to start spatial audio stream (HRESULT = 0x%x).", r);
        return;
    }
    while (Load(&s->stopRequest) == 0) {
        if (!render->WaitForEvent(100)) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023021701:Audio processing stalled for more than 100 millisecond.");
            const std::int32_t r = render->Reset();
            if (r == 0 || r == QIVLORV_SASAPI_RESET_PENDING)
                continue;
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2019061720:Failed to reset spatial audio stream (HRESULT = 0x%x).", r);
            break;
        }
        std::uint32_t available = 0;
        if (const std::int32_t r = render->BeginUpdating(&available)) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                           "W2019061721:BeginUpdatingAudioObjects failed (HRESULT = 0x%x). Can be ignored if no "
                           "audiable artifacts.",
                           r);
            break;
        }
        if (s->dynamic != 0)
            qivInterlock_Exchange(reinterpret_cast<std::int32_t*>(&s->availableObjects), std::int32_t(available));
        {
            Guard streamLock(s->lock);
            const void* previous = nullptr;
            for (QivLorvSasapiVoice* v = s->head; v != nullptr; v = v->next) {
                v->ownsRenderCall = v->renderCallback.function != nullptr && v->renderCallback.data != previous;
                previous = v->renderCallback.data;
                Guard voiceLock(v->eventMode == 0 ? v->lock : nullptr);
                RenderVoice(v, s);
            }
        }
        if (const std::int32_t r = render->EndUpdating()) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2019061722:EndUpdatingAudioObjects failed (HRESULT = 0x%x).", r);
            break;
        }
    }
    render->Stop();
    {
        Guard streamLock(s->lock);
        for (QivLorvSasapiVoice* v = s->head; v != nullptr; v = v->next)
            v->objectsActive = 0;
    }
    if (Load(&s->stopRequest) == 0 && render->EndpointExists())
        RaiseDeviceChanged(nullptr);
}

// Opens the render stream and its thread; false when any step fails.
bool StartStream(Stream* s, const QivLorvSasapiVoice* v)
{
    if (s->started != 0)
        return true;
    s->started = 1;
    QivLorvSasapiBackend* backend = M().backend;
    QivLorvSasapiStream* render = backend != nullptr ? backend->OpenStream(s->deviceIndex) : nullptr;
    if (render == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2019061701:Failed to get IMMDevice. Spatial Audio is not available.");
        return false;
    }
    s->samplingRate = render->GetSamplingRate();
    s->sampleType = std::uint8_t(render->GetSampleType());
    if (s->sampleType == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019061710:Unsupported PCM format.");
        backend->CloseStream(render);
        return false;
    }
    s->bytesPerSample = s->sampleType == 1 ? 2 : 4;
    QivLorvSasapiActivation activation{0x1FFFE, 0, s->dynamic != 0 ? render->GetMaxDynamicObjects() : 0,
                                       s->dynamic != 0 ? kDefaultCategory : v->category};
    if (s->dynamic != 0 && v->category != kDefaultCategory)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2024031500:Audio Stream Category is not supported for dynamic object.");
    if (const std::int32_t r = render->Activate(activation)) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                       "W2019061712:Failed to activate ISpatialAudioObjectRenderStream (HRESULT = 0x%x).", r);
        backend->CloseStream(render);
        return false;
    }
    s->render = render;
    qivInterlock_Exchange(&s->stopRequest, 0);
    QivThreadSettings settings;
    if (QivServerThread* server = qivKesto_GetServerThreadSettings()) {
        settings.priority = server->thread.priority;
        settings.affinityMask = server->thread.affinityMask;
    }
    s->thread = qivThread_CreateCore(s->threadWork, sizeof s->threadWork, StreamThread, s, kThreadName, settings);
    if (s->thread == nullptr) {
        backend->CloseStream(render);
        s->render = nullptr;
        return false;
    }
    return true;
}

void StopStream(Stream* s)
{
    if (s->thread != nullptr) {
        qivInterlock_Exchange(&s->stopRequest, 1);
        qivThread_Destroy(s->thread);
        s->thread = nullptr;
    }
    if (s->render != nullptr) {
        M().backend->CloseStream(s->render);
        s->render = nullptr;
    }
    s->started = 0;
}

// Consumes a period of data without output.
void ConsumePeriod(QivLorvSasapiVoice* v)
{
    const float frequency = v->serverFrequency > 0.0F ? v->serverFrequency : 60.0F;
    std::int32_t frames = std::int32_t(std::lround(float(v->sourceRate) / frequency));
    if (v->eventMode != 0 && v->ownsRenderCall != 0 && v->renderCallback.function != nullptr)
        v->renderCallback.function(v->renderCallback.data, frames);
    while (frames > 0) {
        QivKestoBufferRecord* packet = qivKestoBufferQueue_Take(&v->queue, kDataLine);
        if (packet == nullptr)
            return;
        const std::int32_t n = std::min(frames, packet->remaining / 4);
        qivKestoStreamBuffer_Advance(packet, n * 4);
        if (packet->remaining > 3)
            qivKestoBufferQueue_PushFront(&v->queue, packet);
        else
            qivKestoVoice_ReturnBuffer(packet);
        v->played += std::uint32_t(n);
        frames -= n;
    }
}

// --- the voice table ---

QivLorvSasapiVoice* V(QivKestoVoiceHn h) { return static_cast<QivLorvSasapiVoice*>(h); }

std::int32_t LibraryWorkSize(const void*) { return 0; }
std::int32_t LibraryInitialize(const void*, void*, std::int32_t) { return qivLorvSasapi_Initialize(); }
QivKestoVoiceHn CreateVoice(const QivKestoVoiceConfig* c, void* work, std::int32_t size)
{
    return qivLorvSasapi_CreateVoice(c, work, size);
}
void DestroyVoice(QivKestoVoiceHn h) { qivLorvSasapi_DestroyVoice(V(h)); }
std::int32_t SetUp(QivKestoVoiceHn h, std::int32_t channels, std::int32_t, std::int32_t*)
{
    return qivLorvSasapi_SetupVoice(V(h), channels);
}
void Start(QivKestoVoiceHn h) { qivLorvSasapi_StartVoice(V(h)); }
void Stop(QivKestoVoiceHn h) { qivLorvSasapi_StopVoice(V(h)); }
void EndOfData(QivKestoVoiceHn h) { qivLorvSasapi_SetEndOfData(V(h)); }
std::int32_t Execute(QivKestoVoiceHn h) { return qivLorvSasapi_ExecuteVoice(V(h)); }
QivKestoBufferRecord* AddPacket(QivKestoVoiceHn h, QivKestoBufferRecord* p) { return qivLorvSasapi_AddPacket(V(h), p); }
void Pause(QivKestoVoiceHn h, std::int32_t on) { qivLorvSasapi_PauseVoice(V(h), on); }
std::int32_t IsPlaying(QivKestoVoiceHn h) { return qivLorvSasapi_IsPlaying(V(h)); }
void GetTime(QivKestoVoiceHn h, std::int64_t* s, std::int32_t* r) { qivLorvSasapi_GetTime(V(h), s, r); }
std::int32_t SetFrequency(QivKestoVoiceHn h, float hz) { return qivLorvSasapi_SetFrequency(V(h), std::int32_t(hz)); }
void SetParameter(QivKestoVoiceHn h, std::int32_t g, std::int32_t i, float value)
{
    qivLorvSasapi_SetParameter(V(h), g, i, value);
}
std::int32_t Layout(QivKestoVoiceHn h) { return qivLorvSasapi_GetSpeakerLayout(V(h)); }
void SetRequest(QivKestoVoiceHn h, const QivKestoVoiceRequestCallback* c)
{
    const QivLorvSasapiRenderCallback record{c != nullptr ? c->word : 0, c != nullptr ? c->data : nullptr,
                                             c != nullptr ? c->render : nullptr};
    qivLorvSasapi_SetRenderCallback(V(h), &record);
}
std::int32_t Objects(QivKestoVoiceHn h) { return qivLorvSasapi_GetAvailableObjects(V(h)); }
void SetPcm(QivKestoVoiceHn h, QivKestoVoicePcmCbFunc f, void* d) { qivLorvSasapi_SetPcmCallback(V(h), f, d); }
void GetPcm(QivKestoVoiceHn h, QivKestoVoicePcmCbFunc* f, void** d) { qivLorvSasapi_GetPcmCallback(V(h), f, d); }

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = LibraryWorkSize;
    ops.initializeLibrary = LibraryInitialize;
    ops.finalizeLibrary = qivLorvSasapi_Finalize;
    ops.beginServerCycle = qivLorvSasapi_BeginServerCycle;
    ops.endServerCycle = qivLorvSasapi_EndServerCycle;
    ops.calculateWorkSize = qivLorvSasapi_CalculateWorkSize;
    ops.create = CreateVoice;
    ops.destroy = DestroyVoice;
    ops.setUp = SetUp;
    ops.start = Start;
    ops.stop = Stop;
    ops.endOfData = EndOfData;
    ops.execute = Execute;
    ops.addFirstPacket = AddPacket;
    ops.addPacket = AddPacket;
    ops.pause = Pause;
    ops.isPlaying = IsPlaying;
    ops.getTime = GetTime;
    ops.setFrequency = SetFrequency;
    ops.setParameter = SetParameter;
    ops.getLayoutCode = Layout;
    ops.setRequestCallback = SetRequest;
    ops.getAvailableObjects = Objects;
    ops.setPcmCallback = SetPcm;
    ops.getPcmCallback = GetPcm;
    return ops;
}();

} // namespace

void qivLorvSasapi_SetBackend(QivLorvSasapiBackend* backend) { M().backend = backend; }

bool qivLorvSasapi_RegisterPlatformOutput()
{
    QivLorvSasapiBackend* backend = M().backend;
    const bool available = backend != nullptr && backend->IsAvailable();
    qivLorvWasapi_RegisterInterfaces(available);
    if (available) {
        qivKestoOutput_SetInterface(1, &kInterface);
        qivKestoOutput_SetInterface(13, &kInterface);
        qivKestoOutput_SetDefaultInterface(&kInterface);
    } else {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2023100501:Microsoft Spatial Sound is not available on this platform. Uses WASAPI instead.");
    }
    return available;
}

std::int32_t qivLorvSasapi_Initialize()
{
    Module& m = M();
    if (m.references++ > 0)
        return 1;
    m.head = nullptr;
    m.count = 0;
    qivLorvWasapi_Initialize();
    qivLorvWasapi_SetDeviceChangeCallback(1, RaiseDeviceChanged, nullptr);
    return 1;
}

void qivLorvSasapi_Finalize()
{
    Module& m = M();
    if (m.references <= 0 || --m.references > 0)
        return;
    qivLorvWasapi_SetDeviceChangeCallback(1, nullptr, nullptr);
    qivLorvWasapi_Finalize();
    if (m.count != 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022110832:SASAPI has been finalized though some devices are still active.");
}

void qivLorvSasapi_BeginServerCycle()
{
    Module& m = M();
    if (m.cycleBegun != 0)
        return;
    m.cycleBegun = 1;
    std::int32_t expected = 1;
    if (qivInterlock_CompareExchange(&m.deviceChanged, &expected, 0) == 0)
        return;
    for (Stream* s = m.head; s != nullptr; s = s->next) {
        if (s->started == 0)
            continue;
        {
            Guard lock(s->lock);
            for (QivLorvSasapiVoice* v = s->head; v != nullptr; v = v->next)
                ReleaseObjects(v);
        }
        StopStream(s);
        if (s->tail != nullptr && StartStream(s, s->tail)) {
            Guard lock(s->lock);
            for (QivLorvSasapiVoice* v = s->head; v != nullptr; v = v->next)
                ActivateObjects(v);
        }
    }
}

void qivLorvSasapi_EndServerCycle()
{
    Module& m = M();
    if (m.cycleBegun == 0)
        return;
    m.cycleBegun = 0;
    for (Stream* s = m.head; s != nullptr; s = s->next) {
        Guard lock(s->lock);
        for (QivLorvSasapiVoice* v = s->head; v != nullptr; v = v->next)
            if (v->objectsActive == 0 && v->started != 0 && v->paused == 0)
                ConsumePeriod(v);
    }
}

std::int32_t qivLorvSasapi_CalculateWorkSize(const QivKestoVoiceConfig* config)
{
    if (config == nullptr || AcceptedChannels(config->channels) == 0)
        return -1;
    const std::int32_t channels = ObjectChannels(AcceptedChannels(config->channels));
    const std::int32_t own = channels == 1 ? 0 : std::int32_t(sizeof(Stream)) + 8;
    return std::int32_t(sizeof(QivLorvSasapiVoice)) + 16 + own + qivKestoResampler_CalculateWorkSize(kMaxChannels) +
           PacketCount(config) * PacketBytes(channels);
}

QivLorvSasapiVoice* qivLorvSasapi_CreateVoice(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    const std::int32_t channels = config != nullptr ? AcceptedChannels(config->channels) : 0;
    if (channels == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2019061970:Unsupported channel configuration (%d).",
                       config != nullptr ? config->channels : 0);
        return nullptr;
    }
    if (config->deviceIndex < 0 || config->deviceIndex >= kDevices) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022102710:Invalid device index (%d).", config->deviceIndex);
        return nullptr;
    }
    if (work == nullptr || size < qivLorvSasapi_CalculateWorkSize(config)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019061731", -3);
        return nullptr;
    }
    auto* base = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(work) + 15) & ~std::uintptr_t{15});
    auto* v = new (base) QivLorvSasapiVoice{};
    std::uint8_t* at = base + sizeof(QivLorvSasapiVoice);
    v->self = v;
    v->serverFrequency = config->serverFrequency;
    v->resampler = qivKestoResampler_Initialize(kMaxChannels, at);
    if (v->resampler == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019061742:Failed to create resampler.");
        return nullptr;
    }
    at += qivKestoResampler_CalculateWorkSize(kMaxChannels);
    v->lock = qivCs_Create(v->lockWork, sizeof v->lockWork);
    qivKestoBufferQueue_Initialize(&v->queue);
    v->channels = std::uint8_t(channels);
    v->objectCount = std::uint8_t(ObjectChannels(channels));
    v->packets = PacketCount(config);
    for (std::int32_t p = 0; p < v->packets; ++p) {
        const std::size_t record = qivKestoStreamBuffer_CalculateWorkSize(v->objectCount);
        QivKestoBufferRecord* packet = qivKestoStreamBuffer_InitializeInWork(at, record, v->objectCount);
        auto* samples = reinterpret_cast<std::uint8_t*>(at + record);
        for (std::int32_t c = 0; c < v->objectCount; ++c)
            qivKestoStreamBuffer_SetChannel(packet, c, samples + c * kPacketFrames * 4);
        packet->homeQueue = &v->queue;
        packet->homeList = kFreeLine;
        qivKestoBufferQueue_Append(&v->queue, kFreeLine, packet);
        at += PacketBytes(v->objectCount);
    }
    Module& m = M();
    Stream* s = nullptr;
    if (channels == 1) {
        s = &m.shared[config->deviceIndex];
        s->dynamic = 1;
    } else {
        s = new (reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(at) + 7) & ~std::uintptr_t{7})) Stream{};
    }
    v->stream = s;
    const auto* extra = static_cast<const std::uint32_t*>(config->extraConfig);
    v->category = extra != nullptr ? extra[0] : kDefaultCategory;
    if (extra != nullptr)
        std::memcpy(&v->categoryParameter, extra + 1, sizeof(float));
    if (s->users++ == 0) {
        s->deviceIndex = std::uint8_t(config->deviceIndex);
        s->lock = qivCs_Create(s->lockWork, sizeof s->lockWork);
        s->next = m.head;
        s->previous = nullptr;
        if (m.head != nullptr)
            m.head->previous = s;
        m.head = s;
        ++m.count;
        StartStream(s, v);
    }
    Guard lock(s->lock);
    if (s->render != nullptr)
        ActivateObjects(v);
    v->volume = v->gain = v->objectVolume = 1.0F;
    v->eventMode = qivKesto_IsInitialized() != 0 && qivKesto_GetThreadModel() == 4 ? 1 : 0;
    v->previous = s->tail;
    if (s->tail != nullptr)
        s->tail->next = v;
    else
        s->head = v;
    s->tail = v;
    ++s->count;
    return v;
}

void qivLorvSasapi_DestroyVoice(QivLorvSasapiVoice* v)
{
    if (v == nullptr)
        return;
    Stream* s = v->stream;
    {
        Guard lock(s->lock);
        if (v->previous != nullptr)
            v->previous->next = v->next;
        else
            s->head = v->next;
        if (v->next != nullptr)
            v->next->previous = v->previous;
        else
            s->tail = v->previous;
        --s->count;
        v->pcmCallback = nullptr;
        ReleaseObjects(v);
    }
    if (--s->users == 0) {
        StopStream(s);
        Module& m = M();
        if (s->previous != nullptr)
            s->previous->next = s->next;
        else
            m.head = s->next;
        if (s->next != nullptr)
            s->next->previous = s->previous;
        --m.count;
        if (s->count != 0)
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019061732:SASAPI has been finalized though some handles are still active.");
        qivCs_Destroy(s->lock);
        *s = Stream{};
    }
    qivCs_Destroy(v->lock);
    v->self = nullptr;
}

std::int32_t qivLorvSasapi_SetupVoice(QivLorvSasapiVoice* v, std::int32_t channels)
{
    qivLorvSasapi_StopVoice(v);
    Guard lock(v->lock);
    v->dataChannels = std::uint8_t(std::clamp(channels, 0, kMaxChannels));
    v->alternative8 = v->dataChannels == 8 && qivKesto_GetChannelMask(8) == 789519u ? 1 : 0;
    v->endOfData = 0;
    return 1;
}

void qivLorvSasapi_StartVoice(QivLorvSasapiVoice* v)
{
    Guard lock(v->stream->lock);
    v->started = 1;
    v->ranDry = 0;
}

void qivLorvSasapi_StopVoice(QivLorvSasapiVoice* v)
{
    Guard lock(v->stream->lock);
    Guard voiceLock(v->lock);
    v->played = 0;
    v->started = 0;
    while (QivKestoBufferRecord* packet = qivKestoBufferQueue_Take(&v->queue, kDataLine))
        qivKestoBufferQueue_Append(&v->queue, kFreeLine, packet);
}

void qivLorvSasapi_SetEndOfData(QivLorvSasapiVoice* v)
{
    Guard lock(v->lock);
    v->endOfData = 1;
}

std::int32_t qivLorvSasapi_ExecuteVoice(QivLorvSasapiVoice* v)
{
    Guard lock(v->lock);
    const float az = v->azimuth * kDegrees;
    const float el = v->elevation * kDegrees;
    v->x = std::sin(az) * std::cos(el) * v->distance;
    v->y = std::sin(el) * v->distance;
    v->z = std::cos(az) * std::cos(el) * v->distance;
    v->objectVolume = v->volume * v->gain;
    return 1;
}

QivKestoBufferRecord* qivLorvSasapi_AddPacket(QivLorvSasapiVoice* v, QivKestoBufferRecord* packet)
{
    if (packet == nullptr)
        return nullptr;
    Guard lock(v->eventMode == 0 ? v->lock : nullptr);
    while (packet->remaining >= 4) {
        QivKestoBufferRecord* free = qivKestoBufferQueue_Take(&v->queue, kFreeLine);
        if (free == nullptr)
            return packet;
        const std::int32_t bytes = std::min(packet->remaining, kPacketFrames * 4);
        const std::int32_t channels = std::min<std::int32_t>(packet->numChannels, free->numChannels);
        for (std::int32_t c = 0; c < channels; ++c)
            std::memcpy(free->channels[c], packet->channels[c], std::size_t(bytes));
        free->flags = packet->flags;
        qivKestoStreamBuffer_SetSize(free, bytes);
        qivKestoBufferQueue_Append(&v->queue, kDataLine, free);
        qivKestoStreamBuffer_Advance(packet, bytes);
    }
    qivKestoVoice_ReturnBuffer(packet);
    return nullptr;
}

void qivLorvSasapi_PauseVoice(QivLorvSasapiVoice* v, std::int32_t on)
{
    Guard lock(v->stream->lock);
    v->paused = on != 0 ? 1 : 0;
}

std::int32_t qivLorvSasapi_IsPlaying(QivLorvSasapiVoice* v)
{
    Guard lock(v->lock);
    return v->started != 0 && !(v->endOfData != 0 && qivKestoBufferQueue_Count(&v->queue, kDataLine) == 0) ? 1 : 0;
}

void qivLorvSasapi_GetTime(QivLorvSasapiVoice* v, std::int64_t* samples, std::int32_t* rate)
{
    Guard lock(v->stream->lock);
    if (samples != nullptr)
        *samples = v->played;
    if (rate != nullptr)
        *rate = std::int32_t(v->sourceRate);
}

std::int32_t qivLorvSasapi_SetFrequency(QivLorvSasapiVoice* v, std::int32_t rate)
{
    if (rate <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019061752", -2);
        return 0;
    }
    Guard lock(v->stream->lock);
    v->sourceRate = std::uint32_t(rate);
    if (v->stream->samplingRate > 0)
        qivKestoResampler_SetRatio(v->resampler, rate, v->stream->samplingRate);
    return 1;
}

void qivLorvSasapi_SetParameter(QivLorvSasapiVoice* v, std::int32_t group, std::int32_t index, float value)
{
    if (group != 29)
        return;
    Guard lock(v->lock);
    switch (index) {
    case 20: v->azimuth = value; break;
    case 21: v->elevation = value; break;
    case 25: v->distance = value; break;
    case 27: v->volume = value; break;
    case 28: v->gain = value; break;
    default: break;
    }
}

std::int32_t qivLorvSasapi_GetSpeakerLayout(QivLorvSasapiVoice* v)
{
    switch (v->dataChannels) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 3;
    case 6: return 4;
    case 8: return v->alternative8 != 0 ? 6 : 5;
    case 10: return 7;
    case 12: return 8;
    case 16: return 9;
    default: return 5;
    }
}

std::int32_t qivLorvSasapi_SetRenderCallback(QivLorvSasapiVoice* v, const QivLorvSasapiRenderCallback* callback)
{
    if (callback == nullptr || callback->data == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023032701", -2);
        return 0;
    }
    Guard lock(v->stream->lock);
    v->renderCallback = *callback;
    return 1;
}

std::int32_t qivLorvSasapi_GetAvailableObjects(QivLorvSasapiVoice* v)
{
    Stream* s = v->stream;
    return s->dynamic != 0 ? Load(reinterpret_cast<std::int32_t*>(&s->availableObjects)) : 0;
}

void qivLorvSasapi_SetPcmCallback(QivLorvSasapiVoice* v, QivKestoVoicePcmCbFunc function, void* data)
{
    Guard lock(v->stream->lock);
    v->pcmCallback = function;
    v->pcmData = data;
}

void qivLorvSasapi_GetPcmCallback(QivLorvSasapiVoice* v, QivKestoVoicePcmCbFunc* function, void** data)
{
    Guard lock(v->stream->lock);
    if (function != nullptr)
        *function = v->pcmCallback;
    if (data != nullptr)
        *data = v->pcmData;
}

void qivLorvSasapi_GetPosition(QivLorvSasapiVoice* v, float* x, float* y, float* z)
{
    Guard lock(v->lock);
    *x = v->x;
    *y = v->y;
    *z = v->z;
}

std::int32_t qivLorvSasapi_AreObjectsActive(QivLorvSasapiVoice* v)
{
    Guard lock(v->stream->lock);
    return v->objectsActive;
}

const QivKestoVoiceInterface* qivLorvSasapi_GetInterface() { return &kInterface; }
