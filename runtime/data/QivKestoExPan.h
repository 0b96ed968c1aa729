#pragma once

#include <cstdint>

// The library's pan defaults: the default pan speaker type and the speaker
// angle tables (degrees) that the pan matrix reads. Angle indexes: front
// left, front right, centre, LFE, surround left and right, back left and
// right.

inline constexpr std::int32_t QIVKESTOEX_SPEAKER_SYSTEM_5_1 = 0;
inline constexpr std::int32_t QIVKESTOEX_SPEAKER_SYSTEM_7_1 = 1;

std::int32_t qivKestoExPan_GetDefaultSpeakerType();
void qivKestoExPan_SetDefaultSpeakerType(std::int32_t type);
// Both angle tables back to their defaults.
void qivKestoExPan_ResetDefaults();
// Changes with every change of the defaults above, so that results derived
// from them can tell when to be derived again.
std::uint32_t qivKestoExPan_GetDefaultsVersion();
// 6 (5.1) or 8 (7.1) angles into the table, null for its defaults; false for
// another speaker system.
bool qivKestoExSpeaker_SetAngles(std::int32_t system, const float* angles);
// The table of the speaker system (6 or 8 angles), null for another one.
const float* qivKestoExSpeaker_GetAngles(std::int32_t system);

// A voice's send levels: row = input channel, column = output channel.
// Output layout types 9 to 11 are ambisonic (orders 1 to 3), 12 sums into
// one channel, 13 is direct.
struct QivKestoExPanMatrix {
    std::int32_t inputs;
    std::int32_t outputs;
    std::int32_t layoutType;
    float cells[16][16];
};

// The pan settings of a voice. Wideness and spread hold the unset bit
// pattern 0x7FFFFFFF when the sound sets none.
struct QivKestoExPanSettings {
    float angle;            // degrees
    float elevation;        // degrees
    float interiorDistance; // negative: turned by 180 degrees
    float volume;
    float centerLevel;
    float lfeLevel;
    std::int32_t speakerType;
    std::int32_t algorithm;
    float wideness;
    float spread;
    float yaw, pitch, roll; // degrees, ambisonic input
    std::int32_t callbackValue;
};

inline constexpr std::int32_t QIVKESTOEX_PAN_MAX_CHANNELS = 16;

// Channel configuration overrides per input count (index 0 to 16); the
// value 0x7FFFFFFF leaves the low-level default.
struct QivKestoExChannelConfigOverrides {
    std::uint32_t byInputs[QIVKESTOEX_PAN_MAX_CHANNELS + 1];
};

// Adds the centre and LFE sends of the settings to every panned input
// channel (outputs 2 and 3); nothing for outputs that sum or pass through
// (layout types 12 and 13) or for ambisonic input.
void qivKestoExPan_AddCenterLfeSends(QivKestoExPanMatrix* matrix, const QivKestoExPanSettings* settings,
                                     const QivKestoExChannelConfigOverrides* overrides);
