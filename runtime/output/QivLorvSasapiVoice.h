#pragma once

#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The spatial sound output: a one-channel voice is one dynamic audio object
// with its own position and volume, a voice of 2 to 16 channels a bed of
// static channel objects. Streams are opened per endpoint through an
// object-stream back-end, each rendered by its own thread. No back-end
// exists on this system, so spatial sound is not available and the
// platform output serves renderer types 1 and 13 instead.

// Results of the back-end's calls: 0 success, others are failures; these
// two have a meaning of their own.
inline constexpr std::int32_t QIVLORV_SASAPI_OBJECT_LIMIT = std::int32_t(0x88890103u);
inline constexpr std::int32_t QIVLORV_SASAPI_RESET_PENDING = std::int32_t(0x8889010Au);

// One audio object of a stream.
class QivLorvSasapiObject {
public:
    virtual ~QivLorvSasapiObject() = default;
    // The object's buffer for this update and its size in bytes.
    virtual std::int32_t GetBuffer(std::uint8_t** buffer, std::uint32_t* bytes) = 0;
    virtual std::int32_t SetPosition(float x, float y, float z) = 0;
    virtual std::int32_t SetVolume(float volume) = 0;
};

// What a stream is activated with.
struct QivLorvSasapiActivation {
    std::uint32_t staticObjectMask; // 0x1FFFE: all sixteen channel types
    std::uint32_t minDynamicObjects;
    std::uint32_t maxDynamicObjects;
    std::uint32_t category;
};

// One object render stream on one endpoint.
class QivLorvSasapiStream {
public:
    virtual ~QivLorvSasapiStream() = default;
    virtual std::int32_t GetSamplingRate() = 0;
    // 1 16-bit, 2 24-bit in 32-bit containers, 3 float; 0 unsupported.
    virtual std::int32_t GetSampleType() = 0;
    virtual std::uint32_t GetMaxDynamicObjects() = 0;
    virtual std::int32_t Activate(const QivLorvSasapiActivation& activation) = 0;
    virtual std::int32_t Start() = 0;
    virtual std::int32_t Stop() = 0;
    virtual std::int32_t Reset() = 0;
    // True when the stream asks for the next update, false on a time-out.
    virtual bool WaitForEvent(std::int32_t timeoutMs) = 0;
    virtual std::int32_t BeginUpdating(std::uint32_t* availableDynamicObjects) = 0;
    virtual std::int32_t EndUpdating() = 0;
    // Type 1 dynamic, 2 to 65536 the static channel types.
    virtual QivLorvSasapiObject* ActivateObject(std::uint32_t type, std::int32_t* result) = 0;
    virtual void ReleaseObject(QivLorvSasapiObject* object) = 0;
    // Whether the endpoint the stream was opened on is still there.
    virtual bool EndpointExists() = 0;
};

// The system's spatial sound service.
class QivLorvSasapiBackend {
public:
    virtual ~QivLorvSasapiBackend() = default;
    virtual bool IsAvailable() = 0;
    // A stream on the endpoint of a device index (0 to 3), or null.
    virtual QivLorvSasapiStream* OpenStream(std::int32_t deviceIndex) = 0;
    virtual void CloseStream(QivLorvSasapiStream* stream) = 0;
};

struct QivLorvSasapiVoice;

// The render callback: `function(data, frames)` renders into the voice;
// false when it could not. Tag 1 silences the underrun warning.
struct QivLorvSasapiRenderCallback {
    std::int32_t tag;
    void* data;
    std::int32_t (*function)(void* data, std::int32_t frames);
};

// The service the module uses (not owned); none: not available.
void qivLorvSasapi_SetBackend(QivLorvSasapiBackend* backend);
// Decides which table serves renderer types 1 and 13: this module's when
// spatial sound works, else the platform output's, after warning
// "W2023100501". The platform output serves 14 and 17 either way. Returns
// whether spatial sound is used.
bool qivLorvSasapi_RegisterPlatformOutput();

std::int32_t qivLorvSasapi_Initialize();
void qivLorvSasapi_Finalize();
void qivLorvSasapi_BeginServerCycle();
void qivLorvSasapi_EndServerCycle();
// The extra configuration (optional): {category, category parameter}.
std::int32_t qivLorvSasapi_CalculateWorkSize(const QivKestoVoiceConfig* config);
QivLorvSasapiVoice* qivLorvSasapi_CreateVoice(const QivKestoVoiceConfig* config, void* work, std::int32_t size);
void qivLorvSasapi_DestroyVoice(QivLorvSasapiVoice* voice);
std::int32_t qivLorvSasapi_SetupVoice(QivLorvSasapiVoice* voice, std::int32_t channels);
void qivLorvSasapi_StartVoice(QivLorvSasapiVoice* voice);
void qivLorvSasapi_StopVoice(QivLorvSasapiVoice* voice);
void qivLorvSasapi_SetEndOfData(QivLorvSasapiVoice* voice);
std::int32_t qivLorvSasapi_ExecuteVoice(QivLorvSasapiVoice* voice);
QivKestoBufferRecord* qivLorvSasapi_AddPacket(QivLorvSasapiVoice* voice, QivKestoBufferRecord* packet);
void qivLorvSasapi_PauseVoice(QivLorvSasapiVoice* voice, std::int32_t on);
std::int32_t qivLorvSasapi_IsPlaying(QivLorvSasapiVoice* voice);
void qivLorvSasapi_GetTime(QivLorvSasapiVoice* voice, std::int64_t* samples, std::int32_t* rate);
std::int32_t qivLorvSasapi_SetFrequency(QivLorvSasapiVoice* voice, std::int32_t rate);
// Group 29: 20 azimuth, 21 elevation (degrees), 25 distance, 27 volume, 28 gain.
void qivLorvSasapi_SetParameter(QivLorvSasapiVoice* voice, std::int32_t group, std::int32_t index, float value);
std::int32_t qivLorvSasapi_GetSpeakerLayout(QivLorvSasapiVoice* voice);
std::int32_t qivLorvSasapi_SetRenderCallback(QivLorvSasapiVoice* voice, const QivLorvSasapiRenderCallback* callback);
std::int32_t qivLorvSasapi_GetAvailableObjects(QivLorvSasapiVoice* voice);
void qivLorvSasapi_SetPcmCallback(QivLorvSasapiVoice* voice, QivKestoVoicePcmCbFunc function, void* data);
void qivLorvSasapi_GetPcmCallback(QivLorvSasapiVoice* voice, QivKestoVoicePcmCbFunc* function, void** data);

// The voice's object position as execute computed it: (x, y, z).
void qivLorvSasapi_GetPosition(QivLorvSasapiVoice* voice, float* x, float* y, float* z);
// Whether the voice's objects are active on a running stream.
std::int32_t qivLorvSasapi_AreObjectsActive(QivLorvSasapiVoice* voice);

const QivKestoVoiceInterface* qivLorvSasapi_GetInterface();
