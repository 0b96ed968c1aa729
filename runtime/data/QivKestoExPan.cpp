#include "runtime/data/QivKestoExPan.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr float kDefault6[6] = {-30.0f, 30.0f, 0.0f, 0.0f, -120.0f, 120.0f};
constexpr float kDefault8[8] = {-30.0f, 30.0f, 0.0f, 0.0f, -110.0f, 110.0f, -150.0f, 150.0f};

struct PanDefaults {
    PanDefaults()
    {
        std::copy(std::begin(kDefault6), std::end(kDefault6), angles6);
        std::copy(std::begin(kDefault8), std::end(kDefault8), angles8);
    }
    std::int32_t speakerType = 0;
    float angles6[6];
    float angles8[8];
};

PanDefaults defaults_;

} // namespace

std::int32_t qivKestoExPan_GetDefaultSpeakerType()
{
    return defaults_.speakerType;
}

void qivKestoExPan_SetDefaultSpeakerType(std::int32_t type)
{
    defaults_.speakerType = type;
}

void qivKestoExPan_ResetDefaults()
{
    std::copy(std::begin(kDefault6), std::end(kDefault6), defaults_.angles6);
    std::copy(std::begin(kDefault8), std::end(kDefault8), defaults_.angles8);
}

bool qivKestoExSpeaker_SetAngles(std::int32_t system, const float* angles)
{
    if (system == QIVKESTOEX_SPEAKER_SYSTEM_5_1) {
        std::copy_n(angles != nullptr ? angles : kDefault6, 6, defaults_.angles6);
        return true;
    }
    if (system == QIVKESTOEX_SPEAKER_SYSTEM_7_1) {
        std::copy_n(angles != nullptr ? angles : kDefault8, 8, defaults_.angles8);
        return true;
    }
    return false;
}

const float* qivKestoExSpeaker_GetAngles(std::int32_t system)
{
    if (system == QIVKESTOEX_SPEAKER_SYSTEM_5_1)
        return defaults_.angles6;
    if (system == QIVKESTOEX_SPEAKER_SYSTEM_7_1)
        return defaults_.angles8;
    return nullptr;
}
