#pragma once

#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The platform output as a sound-output module: its voices play the
// underlying output rack into the audio device, and its server-step entries
// recover after a device change and keep time while the device cannot play.

namespace Qivx::Platform {
class AudioOutputDevice;
}

// Renders up to `samples` samples into the voice that asked; the samples
// rendered.
using QivKestoRenderRequestFunc = std::int32_t (*)(void* data, std::int32_t samples);
using QivKestoDeviceChangeFunc = void (*)(void* data);

// Counted: the first use sets the module up; 1, or 0 when the system audio
// layer cannot be used (the runtime then runs without sound output).
std::int32_t qivKestoDeviceOutput_Initialize();
void qivKestoDeviceOutput_Finalize();
void qivKestoDeviceOutput_BeginServerStep();
void qivKestoDeviceOutput_EndServerStep();
std::int32_t qivKestoDeviceOutput_CalculateWorkSize(std::int32_t threadModel);

// The device the platform output plays into (not owned); none selects a
// device that discards what it is given.
void qivKestoDeviceOutput_SetDevice(Qivx::Platform::AudioOutputDevice* device);
// The endpoint-change notification; taken at the next begin step.
void qivKestoDeviceOutput_NotifyDevicesChanged();
// Slots 0 and 1; none clears the slot.
void qivKestoDeviceOutput_SetDeviceChangeCallback(std::int32_t slot, QivKestoDeviceChangeFunc callback, void* data);

// The output interface of the platform, registered for renderer types 1,
// 13, 14 and 17.
const QivKestoVoiceInterface* qivKestoDeviceOutput_GetInterface();
void qivKestoDeviceOutput_RegisterInterfaces();
// A voice of this interface asks the rack through this request at every
// end step while its device cannot play by itself.
void qivKestoDeviceOutput_SetRenderRequest(QivKestoVoiceHn voice, QivKestoRenderRequestFunc request, void* data);
