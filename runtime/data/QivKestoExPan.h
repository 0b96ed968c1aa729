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
// 6 (5.1) or 8 (7.1) angles into the table, null for its defaults; false for
// another speaker system.
bool qivKestoExSpeaker_SetAngles(std::int32_t system, const float* angles);
// The table of the speaker system (6 or 8 angles), null for another one.
const float* qivKestoExSpeaker_GetAngles(std::int32_t system);
