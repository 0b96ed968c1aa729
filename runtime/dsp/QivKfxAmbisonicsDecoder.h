#pragma once

#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>

// The inner ambisonics decoder the spatializers share (first- to
// third-order input, formats 0 to 2, onto the runtime's loudspeaker layouts
// 0 to 7), and "QIVTONE/AmbisonicsDecoder", the spatializer around it.

struct QivKfxAmbisonicsRecord {
    std::int32_t format; // 0 to 2
    std::int32_t layout; // 0 to 7
};

inline constexpr std::int32_t QIVKFX_AMBISONICS_WORK_SIZE = 2920;

// 2,920 bytes for every format and layout.
std::int32_t qivkfx_ambisonics_calc_work_size(std::int32_t format, std::int32_t layout);
// The decoder at the work area rounded up to 16 bytes, or null with
// "E2022093001" (code -3) for a missing or short area.
void* qivkfx_ambisonics_create(const QivKfxAmbisonicsRecord* record, void* work, std::int32_t workSize);
void qivkfx_ambisonics_process(void* decoder, const float* const* inputs, float* const* outputs,
                               std::int32_t samples);
std::int32_t qivkfx_ambisonics_get_output_channels(const void* decoder);

// The spatializer: its creation record is {ambisonic format code, output
// layout code}.
const QivLorvSpatializerInterface* qivkfx_ambisonics_decoder_get_interface();
const char* qivkfx_ambisonics_decoder_get_name();
std::int32_t qivkfx_ambisonics_decoder_initialize_library(std::int32_t enabled, void* work, std::int32_t size,
                                                          const QivLorvSpatializerInterface* self);
void qivkfx_ambisonics_decoder_finalize_library();
std::int32_t qivkfx_ambisonics_decoder_calc_work_size(const QivLorvSpatializerConfig* config,
                                                      const QivLorvSpatializerInterface* self);
void* qivkfx_ambisonics_decoder_create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                       const QivLorvSpatializerInterface* self);
void qivkfx_ambisonics_decoder_destroy(void* instance);
void qivkfx_ambisonics_decoder_process(void* instance, std::int32_t frames, const float* const* inputs,
                                       float* const* outputs);
