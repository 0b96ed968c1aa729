#pragma once

#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>

struct KfxInterface;

// "QIVTONE/ChannelBinauralizer": a loudspeaker bed (mono to 16 channels)
// rendered to two headphone channels through the binaural effect, the
// built-in headphone virtual surround unless another effect is set.

const QivLorvSpatializerInterface* qivLorvChannelBinauralizer_GetInterface();
// The binaural effect (null: the built-in one at the next library start).
void qivLorvChannelBinauralizer_SetEffect(const KfxInterface* effect);
const KfxInterface* qivLorvChannelBinauralizer_GetEffect();

const char* qivLorvChannelBinauralizer_GetName();
std::int32_t qivLorvChannelBinauralizer_InitializeLibrary(std::int32_t enabled, void* work, std::int32_t size,
                                                          const QivLorvSpatializerInterface* self);
// -1 without a message for a layout code it does not know.
std::int32_t qivLorvChannelBinauralizer_CalculateWorkSize(const QivLorvSpatializerConfig* config,
                                                          const QivLorvSpatializerInterface* self);
void* qivLorvChannelBinauralizer_Create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                        const QivLorvSpatializerInterface* self);
void qivLorvChannelBinauralizer_Destroy(void* instance);
void qivLorvChannelBinauralizer_Process(void* instance, std::int32_t frames, const float* const* inputs,
                                        float* const* outputs);
void qivLorvChannelBinauralizer_SetParameter(void* instance, std::int32_t code, const void* value);
