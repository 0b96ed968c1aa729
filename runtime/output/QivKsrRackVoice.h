#pragma once

#include "runtime/output/QivKsrVoice.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The voice interface of renderer type 2: players play into the renderer's
// racks through software voices. A voice handle of this interface is its
// QivKsrVoice.

const QivKestoVoiceInterface* qivKsrRackVoice_GetInterface();

// -1 for a null voice.
std::int32_t qivKsrRackVoice_GetRackId(QivKestoVoiceHn voice);
// Rack samples at which sound begins; a null voice is ignored.
void qivKsrRackVoice_SetStartTime(QivKestoVoiceHn voice, std::int64_t rackSamples);
