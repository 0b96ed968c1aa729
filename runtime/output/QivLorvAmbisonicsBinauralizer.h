#pragma once

#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>

struct KfxInterface;

// "QIVTONE/AmbisonicsBinauralizer": first- to third-order ambisonics decoded
// onto a 16-channel loudspeaker bed, which the binaural effect renders to
// two headphone channels.

const QivLorvSpatializerInterface* qivLorvAmbisonicsBinauralizer_GetInterface();
void qivLorvAmbisonicsBinauralizer_SetEffect(const KfxInterface* effect);
const KfxInterface* qivLorvAmbisonicsBinauralizer_GetEffect();

const char* qivLorvAmbisonicsBinauralizer_GetName();
std::int32_t qivLorvAmbisonicsBinauralizer_InitializeLibrary(std::int32_t enabled, void* work, std::int32_t size,
                                                             const QivLorvSpatializerInterface* self);
// -1 for anything but the three ambisonic codes.
std::int32_t qivLorvAmbisonicsBinauralizer_CalculateWorkSize(const QivLorvSpatializerConfig* config,
                                                             const QivLorvSpatializerInterface* self);
void* qivLorvAmbisonicsBinauralizer_Create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                           const QivLorvSpatializerInterface* self);
void qivLorvAmbisonicsBinauralizer_Destroy(void* instance);
void qivLorvAmbisonicsBinauralizer_Process(void* instance, std::int32_t frames, const float* const* inputs,
                                           float* const* outputs);
void qivLorvAmbisonicsBinauralizer_SetParameter(void* instance, std::int32_t code, const void* value);
// The ambisonic channels an instance reads (4, 9 or 16).
std::int32_t qivLorvAmbisonicsBinauralizer_GetInputChannels(const void* instance);
