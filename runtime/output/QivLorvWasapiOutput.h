#pragma once

#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The platform output voice: one stream of a rack's final mix to an audio
// endpoint of platform/audio. Under thread model 4 each output owns a
// thread that asks the renderer for what the endpoint can take (event
// mode); otherwise the server hands it packets (pushed mode). An endpoint
// that is missing, failed or does not play by itself is consumed at the
// pace of the server cycles, so rack time runs on without a sound card.

namespace Qivx::Platform {
class AudioOutputDevice;
struct AudioEndpointFormat;
} // namespace Qivx::Platform

struct QivLorvWasapiOutput;

// The renderer's request for samples: `function(data, samples)` renders
// into the output through its packets and returns the samples rendered.
struct QivLorvWasapiRenderCallback {
    std::int32_t tag;
    void* data;
    std::int32_t (*function)(void* data, std::int32_t samples);
};

using QivLorvWasapiDeviceChangeFunc = void (*)(void* data);

// Thread commands of an event-mode output.
inline constexpr std::int32_t QIVLORV_WASAPI_COMMAND_IDLE = 0;
inline constexpr std::int32_t QIVLORV_WASAPI_COMMAND_RUNNING = 1;
inline constexpr std::int32_t QIVLORV_WASAPI_COMMAND_START = 2;
inline constexpr std::int32_t QIVLORV_WASAPI_COMMAND_STOP = 3;
inline constexpr std::int32_t QIVLORV_WASAPI_COMMAND_EXIT = 4;

// --- module ---

// Counted; 1, or 0 when the system offers no audio.
std::int32_t qivLorvWasapi_Initialize();
void qivLorvWasapi_Finalize();
// Device-change recovery, at most once between two cycle ends.
void qivLorvWasapi_BeginServerCycle();
// Outputs that cannot play by themselves consume one server period.
void qivLorvWasapi_EndServerCycle();

// The device new outputs play into (not owned); none selects one that
// discards what it is given. One output streams to a device at a time.
void qivLorvWasapi_SetDevice(Qivx::Platform::AudioOutputDevice* device);
// Gives one output a device of its own (not owned) and opens it at once;
// none goes back to the module's device.
void qivLorvWasapi_SetOutputDevice(QivLorvWasapiOutput* output, Qivx::Platform::AudioOutputDevice* device);
// Raises the device-changed flag; safe from any thread.
void qivLorvWasapi_NotifyDeviceChanged();
// Slots 0 and 1, called after a rebuild; none clears the slot.
void qivLorvWasapi_SetDeviceChangeCallback(std::int32_t slot, QivLorvWasapiDeviceChangeFunc function, void* data);
// code = device index × 65536 + renderer type; only type 1 with a device
// index below 4 is valid (others report E2023060601 and read as off).
std::int32_t qivLorvWasapi_IsSpatialAudioEnabled(std::int32_t code);
void qivLorvWasapi_SetSpatialAudioEnabled(std::int32_t code, std::int32_t enabled);

// 1 16-bit, 2 24-bit in 32-bit containers, 3 float; 0 with E2017060626.
std::int32_t qivLorvWasapi_GetPcmType(const Qivx::Platform::AudioEndpointFormat& format);
// Interleaves `channels` buffers of `frames` into `endpointChannels`
// endpoint samples of the type; missing channels are silent. The frames
// written, 0 with E2017060618 for an unknown type.
std::int32_t qivLorvWasapi_ConvertToDeviceFormat(std::int32_t pcmType, const float* const* buffers,
                                                 std::int32_t channels, std::int32_t frames,
                                                 std::int32_t endpointChannels, void* target);

// --- outputs ---

std::int32_t qivLorvWasapi_CalculateOutputWorkSize(const QivKestoVoiceConfig* config);
QivLorvWasapiOutput* qivLorvWasapi_CreateOutput(const QivKestoVoiceConfig* config, void* work, std::int32_t size);
void qivLorvWasapi_DestroyOutput(QivLorvWasapiOutput* output);
std::int32_t qivLorvWasapi_SetupOutput(QivLorvWasapiOutput* output, std::int32_t channels);
void qivLorvWasapi_StartOutput(QivLorvWasapiOutput* output);
void qivLorvWasapi_StopOutput(QivLorvWasapiOutput* output);
void qivLorvWasapi_SetEndOfData(QivLorvWasapiOutput* output);
std::int32_t qivLorvWasapi_ExecuteOutput(QivLorvWasapiOutput* output);
// The packet the output gives back (offered again later), or null.
QivKestoBufferRecord* qivLorvWasapi_AddPacket(QivLorvWasapiOutput* output, QivKestoBufferRecord* packet);
void qivLorvWasapi_PauseOutput(QivLorvWasapiOutput* output, std::int32_t on);
std::int32_t qivLorvWasapi_IsPlaying(QivLorvWasapiOutput* output);
void qivLorvWasapi_GetTime(QivLorvWasapiOutput* output, std::int64_t* samples, std::int32_t* rate);
std::int32_t qivLorvWasapi_SetFrequency(QivLorvWasapiOutput* output, std::int32_t rate);
std::int32_t qivLorvWasapi_GetSpeakerLayout(QivLorvWasapiOutput* output);
std::int32_t qivLorvWasapi_GetQueuedSamples(QivLorvWasapiOutput* output);
// 1, or 0 with E2023032700 (record, data or function missing) or
// E2021042801 (no output).
std::int32_t qivLorvWasapi_SetRenderCallback(QivLorvWasapiOutput* output, const QivLorvWasapiRenderCallback* callback);
void qivLorvWasapi_SetPcmCallback(QivLorvWasapiOutput* output, QivKestoVoicePcmCbFunc function, void* data);
void qivLorvWasapi_GetPcmCallback(QivLorvWasapiOutput* output, QivKestoVoicePcmCbFunc* function, void** data);

// What callers outside the voice table read of an output.
std::int32_t qivLorvWasapi_GetThreadCommand(QivLorvWasapiOutput* output);
std::int32_t qivLorvWasapi_IsReady(QivLorvWasapiOutput* output);
std::int32_t qivLorvWasapi_IsEventMode(QivLorvWasapiOutput* output);
std::int32_t qivLorvWasapi_GetDeviceChannels(QivLorvWasapiOutput* output);
// Whether the renderer should wait to be asked through the render
// callback rather than hand packets each cycle.
std::int32_t qivLorvWasapi_IsPulled(QivLorvWasapiOutput* output);

// The voice table of renderer types 14 and 17, and of 1 and 13 while
// spatial sound is not available.
const QivKestoVoiceInterface* qivLorvWasapi_GetInterface();
void qivLorvWasapi_RegisterInterfaces(bool spatialSoundAvailable);
// The output of a voice made through the table, or null for a voice of
// another table.
QivLorvWasapiOutput* qivLorvWasapi_FromVoice(const QivKestoVoice* voice);
