#pragma once

#include <cstdint>

// Timed transitions of single parameters of a sound parameter set, each a
// block of the parameter-block pool, advanced once per server step.

struct KestoSoundParameter;

struct KestoSoundParameterTransition {
    KestoSoundParameterTransition* next;
    float change; // end - start
    float start_value;
    std::int32_t curve_type;
    float curve_strength;
    std::uint32_t start_time; // ms
    std::uint32_t duration;   // ms
    std::int32_t parameter;
    std::uint8_t looping;
    std::uint8_t paused;
    std::int16_t index; // the bus of parameters 210 and 211
};

// Starts or replaces the transition of the parameter; duration 0 writes the
// end value at once and removes a running one.
void qivKestoSoundParameter_SetTransition(KestoSoundParameter* set, std::int32_t parameter,
                                          std::uint32_t startTime, float startValue, float endValue,
                                          std::uint32_t duration, std::int32_t curveType, float curveStrength,
                                          std::uint8_t looping, std::uint8_t paused, std::int16_t index);
// Only into an empty list; the copy is in reverse order.
void qivKestoSoundParameter_CopyTransitions(KestoSoundParameter* destination, const KestoSoundParameter* source);
std::int32_t qivKestoSoundParameter_GetTransitionCount();
void qivKestoSoundParameter_FreeTransitions(KestoSoundParameter* set);
void qivKestoSoundParameter_StepTransitions(KestoSoundParameter* set, std::uint32_t now, std::uint32_t delta);
// The transition of the parameter (for 210 and 211, of the bus), or null.
KestoSoundParameterTransition* qivKestoSoundParameter_FindTransition(const KestoSoundParameter* set,
                                                                     std::int32_t parameter, std::int16_t index);
