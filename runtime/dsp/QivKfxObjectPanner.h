#pragma once

#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>

// "QIVTONE/ObjectPanner": up to 16 mono objects onto 16 loudspeaker
// channels, each object through the up to four loudspeakers that the
// loudspeaker-triple panner finds for its direction.

inline constexpr std::int32_t QIVKFX_OBJECT_PANNER_OBJECTS = 16;
inline constexpr std::int32_t QIVKFX_OBJECT_PANNER_OUTPUTS = 16;
inline constexpr std::int32_t QIVKFX_OBJECT_PANNER_WORK_SIZE = 520;

const QivLorvSpatializerInterface* qivkfx_object_panner_get_interface();
const char* qivkfx_object_panner_get_name();
std::int32_t qivkfx_object_panner_calc_work_size(const QivLorvSpatializerConfig* config,
                                                 const QivLorvSpatializerInterface* self);
// Null with "E2023021601" (code -2) without work, "E2023021602" (code -3)
// for less than 520 bytes.
void* qivkfx_object_panner_create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                  const QivLorvSpatializerInterface* self);
void qivkfx_object_panner_bind_object(void* instance, const QivLorvSpatialObject* object);
// Inputs: one per object (null for none); outputs: 16 loudspeaker channels.
void qivkfx_object_panner_process(void* instance, std::int32_t frames, const float* const* inputs,
                                  float* const* outputs);
