#include "runtime/voice/QivKestoDeviceOutput.h"

#include "platform/audio/AudioOutput.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/voice/QivInterlock.h"
#include "runtime/voice/QivKestoResampler.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

constexpr std::int32_t kBytesPerSample = 4;
constexpr std::int32_t kMaxChannels = 16;
constexpr std::int32_t kInterleaveFrames = 256;

struct DeviceVoice {
    DeviceVoice* next;
    QivKestoRenderRequestFunc request;
    void* requestData;
    std::int32_t requestEnabled;
    std::int32_t samplingRate;
    float serverFrequency;
    std::int32_t channels;
    std::int32_t started;
    std::int32_t outputEnabled;
    std::int32_t paused;
    std::int32_t unavailable;
    std::int64_t played;
    float interleaved[kInterleaveFrames * kMaxChannels];
};

struct Module {
    std::int32_t useCount = 0;
    QivCs* lock = nullptr;
    alignas(8) std::uint8_t lockWork[QIV_CS_WORK_SIZE] = {};
    std::int32_t inServerStep = 0;
    std::int32_t devicesChanged = 0;
    DeviceVoice* devices = nullptr;
    QivKestoDeviceChangeFunc callbacks[2] = {};
    void* callbackData[2] = {};
    Qivx::Platform::AudioOutputDevice* device = nullptr;
    std::unique_ptr<Qivx::Platform::AudioOutputDevice> nullDevice;
};

Module& M()
{
    static Module module;
    return module;
}

Qivx::Platform::AudioOutputDevice* Device()
{
    Module& m = M();
    if (m.device != nullptr)
        return m.device;
    if (!m.nullDevice)
        m.nullDevice = Qivx::Platform::CreateNullAudioOutput();
    return m.nullDevice.get();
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

DeviceVoice* Voice(QivKestoVoiceHn handle) { return static_cast<DeviceVoice*>(handle); }

bool Reopen(DeviceVoice* v)
{
    Qivx::Platform::AudioOutputDevice* device = Device();
    v->unavailable = device->Open(v->samplingRate, v->channels) ? 0 : 1;
    return v->unavailable == 0;
}

std::int32_t LibraryWorkSize(const void*) { return qivKestoDeviceOutput_CalculateWorkSize(0); }
std::int32_t LibraryInitialize(const void*, void*, std::int32_t) { return qivKestoDeviceOutput_Initialize(); }

std::int32_t WorkSize(const QivKestoVoiceConfig*) { return std::int32_t(sizeof(DeviceVoice) + 8); }

QivKestoVoiceHn Create(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    if (work == nullptr || size < WorkSize(config))
        return nullptr;
    const auto address = (reinterpret_cast<std::uintptr_t>(work) + 7) & ~std::uintptr_t{7};
    auto* v = new (reinterpret_cast<void*>(address)) DeviceVoice{};
    v->samplingRate = config != nullptr && config->samplingRate > 0 ? config->samplingRate : 48000;
    v->serverFrequency = config != nullptr && config->serverFrequency > 0.0F ? config->serverFrequency : 60.0F;
    v->channels = config != nullptr ? std::clamp(config->channels, 1, kMaxChannels) : 2;
    v->outputEnabled = 1;
    v->unavailable = 1;
    ModuleLock lock;
    v->next = M().devices;
    M().devices = v;
    return v;
}

void Destroy(QivKestoVoiceHn handle)
{
    DeviceVoice* v = Voice(handle);
    ModuleLock lock;
    for (DeviceVoice** p = &M().devices; *p != nullptr; p = &(*p)->next) {
        if (*p == v) {
            *p = v->next;
            break;
        }
    }
    if (v->started)
        Device()->Stop();
    Device()->Close();
}

std::int32_t SetUp(QivKestoVoiceHn handle, std::int32_t channels, std::int32_t, std::int32_t*)
{
    DeviceVoice* v = Voice(handle);
    v->channels = std::clamp(channels, 1, kMaxChannels);
    Reopen(v);
    return 1;
}

void Start(QivKestoVoiceHn handle)
{
    DeviceVoice* v = Voice(handle);
    v->started = 1;
    if (v->unavailable == 0 && v->paused == 0)
        Device()->Start();
}

void Stop(QivKestoVoiceHn handle)
{
    DeviceVoice* v = Voice(handle);
    if (v->started && v->unavailable == 0)
        Device()->Stop();
    v->started = 0;
}

std::int32_t Execute(QivKestoVoiceHn) { return 1; }

std::int32_t IsPlaying(QivKestoVoiceHn handle) { return Voice(handle)->started; }

void Pause(QivKestoVoiceHn handle, std::int32_t on) { Voice(handle)->paused = on != 0 ? 1 : 0; }

void GetTime(QivKestoVoiceHn handle, std::int64_t* samples, std::int32_t* rate)
{
    if (samples != nullptr)
        *samples = Voice(handle)->played;
    if (rate != nullptr)
        *rate = Voice(handle)->samplingRate;
}

// Writes what the device accepts; a device that cannot play consumes the
// packet, so time runs on. The packet comes back when part of it is left.
QivKestoBufferRecord* AddPacket(QivKestoVoiceHn handle, QivKestoBufferRecord* packet)
{
    DeviceVoice* v = Voice(handle);
    const std::int32_t channels = std::min<std::int32_t>(packet->numChannels, v->channels);
    while (packet->remaining >= kBytesPerSample) {
        const std::int32_t frames = std::min(packet->remaining / kBytesPerSample, kInterleaveFrames);
        std::int32_t taken = frames;
        if (v->unavailable == 0) {
            for (std::int32_t f = 0; f < frames; ++f)
                for (std::int32_t c = 0; c < v->channels; ++c)
                    v->interleaved[f * v->channels + c] =
                        c < channels ? reinterpret_cast<const float*>(packet->channels[c])[f] : 0.0F;
            taken = Device()->Write(v->interleaved, frames);
        }
        qivKestoStreamBuffer_Advance(packet, taken * kBytesPerSample);
        v->played += taken;
        if (taken < frames)
            return packet;
    }
    qivKestoVoice_ReturnBuffer(packet);
    return nullptr;
}

std::int32_t Pending(QivKestoVoiceHn) { return 0; }

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = LibraryWorkSize;
    ops.initializeLibrary = LibraryInitialize;
    ops.finalizeLibrary = qivKestoDeviceOutput_Finalize;
    ops.beginServerCycle = qivKestoDeviceOutput_BeginServerStep;
    ops.endServerCycle = qivKestoDeviceOutput_EndServerStep;
    ops.calculateWorkSize = WorkSize;
    ops.create = Create;
    ops.destroy = Destroy;
    ops.setUp = SetUp;
    ops.start = Start;
    ops.stop = Stop;
    ops.execute = Execute;
    ops.addFirstPacket = AddPacket;
    ops.addPacket = AddPacket;
    ops.pause = Pause;
    ops.isPlaying = IsPlaying;
    ops.getTime = GetTime;
    ops.getPendingSamples = Pending;
    return ops;
}();

} // namespace

std::int32_t qivKestoDeviceOutput_Initialize()
{
    Module& m = M();
    if (m.useCount++ > 0)
        return 1;
    m.lock = qivCs_Create(m.lockWork, sizeof(m.lockWork));
    Device();
    return 1;
}

void qivKestoDeviceOutput_Finalize()
{
    Module& m = M();
    if (m.useCount <= 0 || --m.useCount > 0)
        return;
    if (m.devices != nullptr)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017060722:WASAPI has been finalized though some handles are still active.");
    m.callbacks[0] = m.callbacks[1] = nullptr;
    qivCs_Destroy(m.lock);
    m.lock = nullptr;
}

void qivKestoDeviceOutput_BeginServerStep()
{
    Module& m = M();
    if (m.inServerStep != 0)
        return;
    m.inServerStep = 1;
    // Take and clear the flag in one step: a change notified meanwhile is
    // handled at the next step.
    std::int32_t expected = 1;
    const bool changed = qivInterlock_CompareExchange(&m.devicesChanged, &expected, 0) != 0;
    if (!changed)
        return;
    {
        ModuleLock lock;
        Qivx::Platform::AudioOutputDevice* device = Device();
        for (DeviceVoice* v = m.devices; v != nullptr; v = v->next) {
            if (v->unavailable == 0) {
                device->Stop();
                device->Close();
            }
            v->unavailable = 1;
            if (Reopen(v) && v->started && v->paused == 0)
                device->Start();
        }
    }
    for (int slot = 0; slot < 2; ++slot)
        if (m.callbacks[slot] != nullptr)
            m.callbacks[slot](m.callbackData[slot]);
}

void qivKestoDeviceOutput_EndServerStep()
{
    Module& m = M();
    if (m.inServerStep == 0)
        return;
    m.inServerStep = 0;
    const bool playsBySelf = Device()->PlaysBySelf();
    for (DeviceVoice* v = m.devices; v != nullptr; v = v->next) {
        if (v->request == nullptr || v->requestEnabled == 0 || v->outputEnabled == 0 || v->paused != 0)
            continue;
        if (v->unavailable == 0 && playsBySelf)
            continue;
        // One server step of samples, so time advances with no device.
        std::int32_t n = std::int32_t(float(v->samplingRate) / v->serverFrequency + 0.5F);
        while (n > 0) {
            const std::int32_t rendered = v->request(v->requestData, n);
            if (rendered <= 0)
                break;
            n -= rendered;
        }
    }
}

std::int32_t qivKestoDeviceOutput_CalculateWorkSize(std::int32_t threadModel)
{
    const std::int32_t own = threadModel == 4 ? 4096 : 1024;
    return qivKestoResampler_CalculateWorkSize(16) + own;
}

void qivKestoDeviceOutput_SetDevice(Qivx::Platform::AudioOutputDevice* device) { M().device = device; }

void qivKestoDeviceOutput_NotifyDevicesChanged() { qivInterlock_Exchange(&M().devicesChanged, 1); }

void qivKestoDeviceOutput_SetDeviceChangeCallback(std::int32_t slot, QivKestoDeviceChangeFunc callback, void* data)
{
    if (slot < 0 || slot > 1)
        return;
    M().callbacks[slot] = callback;
    M().callbackData[slot] = data;
}

const QivKestoVoiceInterface* qivKestoDeviceOutput_GetInterface() { return &kInterface; }

void qivKestoDeviceOutput_RegisterInterfaces()
{
    for (std::int32_t type : {1, 13, 14, 17})
        qivKestoOutput_SetInterface(type, &kInterface);
}

void qivKestoDeviceOutput_SetRenderRequest(QivKestoVoiceHn voice, QivKestoRenderRequestFunc request, void* data)
{
    DeviceVoice* v = Voice(voice);
    v->request = request;
    v->requestData = data;
    v->requestEnabled = request != nullptr ? 1 : 0;
}
