#include "runtime/data/QivKestoExPan.h"

#include "runtime/data/QivKestoExPanMatrix.h"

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
    std::uint32_t version = 0;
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
    ++defaults_.version;
}

std::uint32_t qivKestoExPan_GetDefaultsVersion()
{
    return defaults_.version;
}

void qivKestoExPan_ResetDefaults()
{
    std::copy(std::begin(kDefault6), std::end(kDefault6), defaults_.angles6);
    std::copy(std::begin(kDefault8), std::end(kDefault8), defaults_.angles8);
    ++defaults_.version;
}

bool qivKestoExSpeaker_SetAngles(std::int32_t system, const float* angles)
{
    if (system == QIVKESTOEX_SPEAKER_SYSTEM_5_1) {
        std::copy_n(angles != nullptr ? angles : kDefault6, 6, defaults_.angles6);
        ++defaults_.version;
        return true;
    }
    if (system == QIVKESTOEX_SPEAKER_SYSTEM_7_1) {
        std::copy_n(angles != nullptr ? angles : kDefault8, 8, defaults_.angles8);
        ++defaults_.version;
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

void qivKestoExPan_AddCenterLfeSends(QivKestoExPanMatrix* matrix, const QivKestoExPanSettings* settings,
                                     const QivKestoExChannelConfigOverrides* overrides)
{
    if (matrix == nullptr || settings == nullptr)
        return;
    if (matrix->layoutType == 12 || matrix->layoutType == 13)
        return;
    const std::uint32_t config = qivKestoExPan_GetInputConfig(overrides, matrix->inputs);
    if (qivKestoExPan_IsAmbisonicConfig(config))
        return;
    const std::int32_t* positions = qivKestoExPan_GetInputPositions(matrix->inputs, config);
    if (positions == nullptr)
        return;
    const std::int32_t inputs = std::min(matrix->inputs, QIVKESTOEX_PAN_MAX_CHANNELS);
    for (std::int32_t i = 0; i < inputs; ++i) {
        if (positions[i] < 0)
            continue;
        if (matrix->outputs > 2)
            matrix->cells[i][2] += settings->centerLevel;
        if (matrix->outputs > 3)
            matrix->cells[i][3] += settings->lfeLevel;
    }
}
