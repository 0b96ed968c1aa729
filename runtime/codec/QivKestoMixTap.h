#pragma once

#include <cstdint>

// One output of a direct mix: the samples of a voice's channel `channel`
// are added into `output` at `gain`, with no buffer in between.
struct QivKestoMixTap {
    float* output;
    std::int32_t channel;
    float gain;
};
