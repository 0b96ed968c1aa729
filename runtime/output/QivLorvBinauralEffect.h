#pragma once

#include "runtime/effects/QivKfxInterface.h"

#include <cstdint>

// What both binauralizers do with their binaural effect: size and create it
// for a bed of `inputs` channels onto two outputs at 48 kHz, run it with the
// input's silence flag (zeroing both outputs when it reports silence), and
// pass the binauralizer setting on to the plug-in effect that takes it.

const KfxInterface* qivLorvBinauralEffect_GetBuiltIn();
std::int32_t qivLorvBinauralEffect_CalculateWorkSize(const KfxInterface* effect, std::int32_t inputs,
                                                     std::int32_t layout);
KfxHn qivLorvBinauralEffect_Create(const KfxInterface* effect, std::int32_t inputs, std::int32_t layout, void* work,
                                   std::int32_t size);
// A missing input channel counts as silence.
void qivLorvBinauralEffect_Process(const KfxInterface* effect, KfxHn handle, std::int32_t inputs,
                                   std::int32_t frames, const float* const* in, float* const* out);
void qivLorvBinauralEffect_SetParameter(const KfxInterface* effect, KfxHn handle, std::int32_t code,
                                        const void* value);
