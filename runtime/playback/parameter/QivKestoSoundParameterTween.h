#pragma once

#include <cstdint>

// Tweens attached to a sound parameter set, and the entry points that
// start, query and advance its parameter transitions.

struct KestoSoundParameter;
struct QivKestoExTween;

// 1 when attached (or already attached); 0 with "E2013102360" when eight
// are attached.
std::int32_t qivKestoSoundParameter_AttachTween(KestoSoundParameter* set, QivKestoExTween* tween);
void qivKestoSoundParameter_DetachAllTweens(KestoSoundParameter* set);

void qivKestoSoundParameter_StartTransition(KestoSoundParameter* set, std::int32_t id, float target,
                                            std::uint32_t duration, std::int32_t curveType, float curveStrength);
void qivKestoSoundParameter_StartTransitionEx(KestoSoundParameter* set, std::int32_t id, float target,
                                              std::uint32_t duration, std::int32_t curveType,
                                              float curveStrength, std::uint8_t repeat, std::uint8_t paused);
// "E2013102477" for a velocity below 0.0001 per second.
void qivKestoSoundParameter_StartTransitionAtVelocity(KestoSoundParameter* set, std::int32_t id, float target,
                                                      float velocity, std::int32_t curveType,
                                                      float curveStrength, std::int32_t bus);
// 0 none, 1 running, 2 paused.
std::int32_t qivKestoSoundParameter_GetTransitionState(const KestoSoundParameter* set, std::int32_t id);
void qivKestoSoundParameter_AdvanceAllTransitions(std::uint32_t now, std::uint32_t timeValue);
