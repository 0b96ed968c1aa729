#pragma once

#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>

// "QIVTONE/ObjectBinauralizer": the object panner onto a 12-channel
// loudspeaker bed (7.1.4), rendered to two headphone channels by the channel
// binauralizer, in chunks of at most 256 samples.

inline constexpr std::int32_t QIVKFX_OBJECT_BINAURALIZER_CHUNK = 256;

const QivLorvSpatializerInterface* qivkfx_object_binauralizer_get_interface();
const char* qivkfx_object_binauralizer_get_name();
std::int32_t qivkfx_object_binauralizer_calc_library_work_size(std::int32_t enabled,
                                                               const QivLorvSpatializerInterface* self);
std::int32_t qivkfx_object_binauralizer_initialize_library(std::int32_t enabled, void* work, std::int32_t size,
                                                           const QivLorvSpatializerInterface* self);
void qivkfx_object_binauralizer_finalize_library();
std::int32_t qivkfx_object_binauralizer_calc_work_size(const QivLorvSpatializerConfig* config,
                                                       const QivLorvSpatializerInterface* self);
void* qivkfx_object_binauralizer_create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                        const QivLorvSpatializerInterface* self);
void qivkfx_object_binauralizer_destroy(void* instance);
void qivkfx_object_binauralizer_bind_object(void* instance, const QivLorvSpatialObject* object);
void qivkfx_object_binauralizer_process(void* instance, std::int32_t frames, const float* const* inputs,
                                        float* const* outputs);
void qivkfx_object_binauralizer_set_parameter(void* instance, std::int32_t code, const void* value);
