#pragma once

#include "runtime/mixer/QivKsrVoice.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The voice interface of renderer type 2: players play into the renderer's
// racks through software voices. A voice handle of this interface is its
// QivKsrVoice.

const QivKestoVoiceInterface* qivKsrRackVoice_GetInterface();

// The table's own operations.
std::int32_t qivKsrRackVoice_CalculateWorkSize(const QivKestoVoiceConfig* config);
// Bytes of the configuration's records that a created voice takes.
std::int32_t qivKsrRackVoice_CalculateRecordSize(const QivKestoVoiceConfig* config);
// Null with "E10033103LV" while the renderer is not initialised.
QivKestoVoiceHn qivKsrRackVoice_Create(const QivKestoVoiceConfig* config, void* work, std::int32_t size);
void qivKsrRackVoice_Destroy(QivKestoVoiceHn voice);
// Picks and checks the rack (a missing one is redirected once with a
// warning, and the id written back) and, on an object rack, takes an
// object slot or plays on the fallback rack; 1, or 0 when refused.
std::int32_t qivKsrRackVoice_Setup(QivKestoVoiceHn voice, std::int32_t channels, std::int32_t samplingRate,
                                   std::int32_t* rackId);
void qivKsrRackVoice_Start(QivKestoVoiceHn voice);
// Moves an object voice between its object rack and the fallback rack as
// slots come and go, then runs the voice's cycle; 1.
std::int32_t qivKsrRackVoice_Execute(QivKestoVoiceHn voice);
void qivKsrRackVoice_EndServerCycle();
// levels[row][column], at most 16 × 16; an object voice's column 0 goes to
// its slot's column.
void qivKsrRackVoice_SetSendLevels(QivKestoVoiceHn voice, std::int32_t rows, std::int32_t columns,
                                   const float* const* levels);
// Object positions (group 29) of an object voice also go to the rack's
// output voice.
void qivKsrRackVoice_SetParameter(QivKestoVoiceHn voice, std::int32_t group, std::int32_t index, float value);

// What an object voice tells its rack's output voice: its slot and a value.
struct QivKsrRackVoiceObjectMessage {
    std::int32_t slot;
    union {
        float real;
        std::int32_t integer;
    } value;
};

// -1 for a null voice.
std::int32_t qivKsrRackVoice_GetRackId(QivKestoVoiceHn voice);
// Rack samples at which sound begins; a null voice is ignored.
void qivKsrRackVoice_SetStartTime(QivKestoVoiceHn voice, std::int64_t rackSamples);
