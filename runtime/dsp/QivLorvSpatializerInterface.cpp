#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <cstdint>

std::int32_t qivLorvSpatializer_GetLayoutChannels(std::int32_t layoutCode)
{
    switch (layoutCode) {
    case QIVLORV_LAYOUT_STEREO: return 2;
    case QIVLORV_LAYOUT_MONO: return 1;
    case QIVLORV_LAYOUT_5_1: return 6;
    case QIVLORV_LAYOUT_7_1: return 8;
    case QIVLORV_LAYOUT_7_1_4: return 12;
    case QIVLORV_LAYOUT_7_1_ALT: return 8;
    case QIVLORV_LAYOUT_7_1_2: return 10;
    case QIVLORV_LAYOUT_16: return 16;
    case QIVLORV_LAYOUT_AMBISONICS_1: return 4;
    case QIVLORV_LAYOUT_AMBISONICS_2: return 9;
    case QIVLORV_LAYOUT_AMBISONICS_3: return 16;
    default: return 0;
    }
}

bool qivLorvSpatializer_IsSilent(const float* const* inputs, std::int32_t channels, std::int32_t frames)
{
    if (inputs == nullptr)
        return true;
    for (std::int32_t c = 0; c < channels; ++c) {
        const float* input = inputs[c];
        if (input == nullptr)
            continue;
        for (std::int32_t i = 0; i < frames; ++i)
            if (input[i] != 0.0F)
                return false;
    }
    return true;
}
