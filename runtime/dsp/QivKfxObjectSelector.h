#pragma once

#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>

// "QIVTONE/ObjectSelector": passes the one object it is bound to through
// to a mono output.

inline constexpr std::int32_t QIVKFX_OBJECT_SELECTOR_WORK_SIZE = 12;

const QivLorvSpatializerInterface* qivkfx_object_selector_get_interface();
const char* qivkfx_object_selector_get_name();
std::int32_t qivkfx_object_selector_calc_work_size(const QivLorvSpatializerConfig* config,
                                                   const QivLorvSpatializerInterface* self);
// Null with "E2023080322" (code -2) without work, "E2023080323" (code -3)
// for less than 12 bytes.
void* qivkfx_object_selector_create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                    const QivLorvSpatializerInterface* self);
void qivkfx_object_selector_bind_object(void* instance, const QivLorvSpatialObject* object);
void qivkfx_object_selector_process(void* instance, std::int32_t frames, const float* const* inputs,
                                    float* const* outputs);
