#pragma once

#include "runtime/effects/QivKfxInterface.h"
#include "runtime/mixer/QivKsrBusMixer.h"

#include <cstdint>

// The public bus operations of a rack, by rack id and bus number. A rack
// that does not exist is reported with the operation's id and code -6; a
// bus number beyond the rack's buses with "E09091401KS". Every operation
// holds the rack's mixer lock, so it is safe while the rack renders; values
// set are picked up by the next chunk and ramped over it.

// Enables the bus's level analyser with an interval and a peak hold time.
void qivKestoExKsrRack_AttachBusAnalyzer(std::int32_t rackId, std::int32_t bus, std::int32_t intervalMs,
                                         std::int32_t peakHoldMs);
// The levels that reach each of the rack's channels from the bus.
void qivKestoExKsrRack_GetBusAnalyzeInfo(std::int32_t rackId, std::int32_t bus, QivKestoExKsrBusAnalyzeInfo* info);
void qivKestoExKsrRack_SetBusVolume(std::int32_t rackId, std::int32_t bus, float volume);
// Ignored when the bus has no send to the destination.
void qivKestoExKsrRack_SetBusSendLevel(std::int32_t rackId, std::int32_t bus, std::int32_t destination,
                                       float level);
// "W2021012700" and 0.0 when the bus has no send to the destination.
float qivKestoExKsrRack_GetBusSendLevel(std::int32_t rackId, std::int32_t bus, std::int32_t destination);
// Angle, distance and volume; spread and wideness stay.
void qivKestoExKsrRack_SetBusPan3d(std::int32_t rackId, std::int32_t bus, float angle, float distance, float volume);
void qivKestoExKsrRack_SetBusPanInfo(std::int32_t rackId, std::int32_t bus, const QivKsrBusPanInfo* pan);
void qivKestoExKsrRack_GetBusPan3d(std::int32_t rackId, std::int32_t bus, float* angle, float* distance,
                                   float* volume);
void qivKestoExKsrRack_GetBusPanInfo(std::int32_t rackId, std::int32_t bus, QivKsrBusPanInfo* pan);
// -1 ("E2015071022") for a rack that does not exist.
std::int32_t qivKestoExKsrRack_GetNumBuses(std::int32_t rackId);
// The bus number the attached DSP bus setting gives the name; 0xFFFF when
// no bus of the rack goes by it.
std::uint16_t qivKestoExKsrRack_GetBusNumber(std::int32_t rackId, const char* busName);
// The KCF bus the bus was set up from, 0xFFFF when none.
std::uint16_t qivKestoExKsrRack_GetBusSettingIndex(std::int32_t rackId, std::int32_t bus);
// Bypass on resets the effect, so it starts clean when the bypass ends.
void qivKestoExKsrRack_SetEffectBypass(std::int32_t rackId, std::int32_t bus, const char* effectName,
                                       std::int32_t on);
// Sets `count` parameters of the bus's effect from `first` on and applies
// them; 1 when the bus has the effect.
std::int32_t qivKestoExKsrRack_SetEffectParameters(std::int32_t rackId, std::int32_t bus, const char* effectName,
                                                   std::uint32_t first, std::uint32_t count, const float* values);
// Replaces the instance in a slot of the named bus (the caller owns both).
void qivKestoExKsrRack_SetDspObjectByName(std::int32_t rackId, const char* busName, std::int32_t slot,
                                          const char* effectName, KfxHn instance);
