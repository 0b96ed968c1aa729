#pragma once

#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The platform output's entry points as the runtime's start, the preview
// and the tools use them: they reach the one output voice table of
// runtime/output/QivLorvWasapiOutput.h.

namespace Qivx::Platform {
class AudioOutputDevice;
}

// Renders up to `samples` samples into the voice that asked; the samples
// rendered.
using QivKestoRenderRequestFunc = std::int32_t (*)(void* data, std::int32_t samples);
using QivKestoDeviceChangeFunc = void (*)(void* data);

// Counted: 1, or 0 when the system audio layer cannot be used.
std::int32_t qivKestoDeviceOutput_Initialize();
void qivKestoDeviceOutput_Finalize();

// The device the platform output plays into (not owned); none selects a
// device that discards what it is given.
void qivKestoDeviceOutput_SetDevice(Qivx::Platform::AudioOutputDevice* device);
// The endpoint-change notification; taken at the next cycle begin.
void qivKestoDeviceOutput_NotifyDevicesChanged();
// Slots 0 and 1; none clears the slot.
void qivKestoDeviceOutput_SetDeviceChangeCallback(std::int32_t slot, QivKestoDeviceChangeFunc callback, void* data);

// The output voice table, registered for renderer types 14 and 17, and 1
// and 13 (no spatial sound here).
const QivKestoVoiceInterface* qivKestoDeviceOutput_GetInterface();
void qivKestoDeviceOutput_RegisterInterfaces();
// The renderer's request for samples of an output voice of this table.
void qivKestoDeviceOutput_SetRenderRequest(QivKestoVoiceHn voice, QivKestoRenderRequestFunc request, void* data);
