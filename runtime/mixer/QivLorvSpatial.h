#pragma once

#include "runtime/dsp/QivLorvSpatializerInterface.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The spatial voice, renderer type 16: one source played through up to 17
// sub-voices of other renderer types at once, each fed through a
// spatializer. The voice's mode (its configuration's device index) decides
// which sub-voices exist; the global binaural mode decides which of them
// sound, and changing it switches a playing voice over without stopping it.
// The module also keeps the registry of the six spatializer types.

inline constexpr std::int32_t QIVLORV_SPATIAL_RENDERER_TYPE = 16;
inline constexpr std::int32_t QIVLORV_SPATIAL_MAX_SUBVOICES = 17;
inline constexpr std::int32_t QIVLORV_SPATIAL_OBJECTS = 16;

// Spatializer types of the registry.
inline constexpr std::int32_t QIVLORV_SPATIALIZER_OBJECT_BINAURALIZER = 1;
inline constexpr std::int32_t QIVLORV_SPATIALIZER_OBJECT_PANNER = 2;
inline constexpr std::int32_t QIVLORV_SPATIALIZER_OBJECT_SELECTOR = 3;
inline constexpr std::int32_t QIVLORV_SPATIALIZER_AMBISONICS_BINAURALIZER = 4;
inline constexpr std::int32_t QIVLORV_SPATIALIZER_AMBISONICS_DECODER = 5;
inline constexpr std::int32_t QIVLORV_SPATIALIZER_CHANNEL_BINAURALIZER = 6;

// Voice states.
inline constexpr std::int32_t QIVLORV_SPATIAL_STOPPED = 0;
inline constexpr std::int32_t QIVLORV_SPATIAL_PLAYING = 1;
inline constexpr std::int32_t QIVLORV_SPATIAL_STOPPING = 2;
inline constexpr std::int32_t QIVLORV_SPATIAL_STARTING = 3;
inline constexpr std::int32_t QIVLORV_SPATIAL_SWITCHING = 4;

// The payload of object messages (slot 41): the object and its value.
struct QivLorvSpatialObjectMessage {
    std::int32_t index;
    union {
        float real;
        std::int32_t integer;
    } value;
};

// The voice-interface table of renderer type 16.
const QivKestoVoiceInterface* qivLorvSpatial_GetInterface();

// --- the spatializer registry ---

// Type 1 to 6; a null interface clears the slot, no flag means enabled.
// Another type reports "E2022101800".
void qivLorvSpatial_RegisterSpatializer(std::int32_t type, const QivLorvSpatializerInterface* spatializer,
                                        const std::int32_t* enabled);
// The interface registered (or filled in by default) for a type, or null.
const QivLorvSpatializerInterface* qivLorvSpatial_GetSpatializer(std::int32_t type);
// 1 selects the binaural sub-voices; read by every voice at its execute.
void qivLorvSpatial_SetBinauralMode(std::int32_t mode);
std::int32_t qivLorvSpatial_GetBinauralMode();
std::int32_t qivLorvSpatial_GetVoiceCount();

// --- the table's operations ---

std::int32_t qivLorvSpatial_CalculateWorkSize(const void* config);
// Counted: every start needs its finalisation.
bool qivLorvSpatial_IsInitialized();
std::int32_t qivLorvSpatial_Initialize(const void* config, void* work, std::int32_t size);
void qivLorvSpatial_Finalize();
std::int32_t qivLorvSpatial_CalculateVoiceWorkSize(const QivKestoVoiceConfig* config);
QivKestoVoiceHn qivLorvSpatial_CreateVoice(const QivKestoVoiceConfig* config, void* work, std::int32_t size);
void qivLorvSpatial_DestroyVoice(QivKestoVoiceHn voice);
std::int32_t qivLorvSpatial_SetupVoice(QivKestoVoiceHn voice, std::int32_t channels, std::int32_t samplingRate,
                                       std::int32_t* rackId);
void qivLorvSpatial_StartVoice(QivKestoVoiceHn voice);
void qivLorvSpatial_StopVoice(QivKestoVoiceHn voice);
std::int32_t qivLorvSpatial_ExecuteVoice(QivKestoVoiceHn voice);
QivKestoBufferRecord* qivLorvSpatial_AddPacket(QivKestoVoiceHn voice, QivKestoBufferRecord* packet);
std::int32_t qivLorvSpatial_IsPlaying(QivKestoVoiceHn voice);
std::int32_t qivLorvSpatial_SetObjectValue(QivKestoVoiceHn voice, std::int32_t code, void* payload);

// For tests and the profiler's views: the state, the switch step and the
// sub-voices (renderer type, spatializer type, whether it sounds now).
struct QivLorvSpatialSubVoiceInfo {
    std::int32_t rendererType;
    std::int32_t spatializerType;
    std::int32_t active;
    std::int32_t channels;
    QivKestoVoice* voice;
};
std::int32_t qivLorvSpatial_GetState(QivKestoVoiceHn voice, std::int32_t* switchStep);
std::int32_t qivLorvSpatial_GetSubVoiceCount(QivKestoVoiceHn voice);
bool qivLorvSpatial_GetSubVoice(QivKestoVoiceHn voice, std::int32_t index, QivLorvSpatialSubVoiceInfo* info);
