#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"

// TAVEN control values and attached TAVENs of sound parameter sets: the
// control-id spaces, the lookup of a control value through a chain and
// through TAVENs that drive each other, the graph types and the parameters
// they drive, random TAVENs and automatic control ramps.

struct KestoSoundParameter;
struct KestoSoundParameterChainInfo;

// Control-id spaces.
inline constexpr std::int32_t KESTO_CONTROL_CUE_SHEET = 0x10000;
inline constexpr std::int32_t KESTO_CONTROL_AUTO_MODULATION = 0x30000;
inline constexpr std::int32_t KESTO_CONTROL_AUTO_MODULATION_HIGH = 0x40000;
inline constexpr std::int32_t KESTO_CONTROL_AUTO_MODULATION_LOW = 0x50000;
inline constexpr std::int32_t KESTO_CONTROL_GAME_VARIABLE = 0x60000;
// TAVEN indexes from here up are configuration-level TAVENs.
inline constexpr std::uint16_t KESTO_TAVEN_CONFIGURATION_FIRST = 0x4000;
// Hops a control lookup may take through TAVENs.
inline constexpr std::int32_t KESTO_TAVEN_MAX_DEPTH = 16;

// Removes every control id of 0x10000 and above (the last entry fills the
// hole).
void qivKestoSoundParameter_RemoveAllControls(KestoSoundParameter* set);
// 1 when attached (or attached already); 0 when the list is full.
std::int32_t qivKestoSoundParameter_AttachTaven(KestoSoundParameter* set, std::uint16_t index, const void* owner);
void qivKestoSoundParameter_DetachAllTavens(KestoSoundParameter* set);
// 0xFFFF when `i` is out of range.
std::uint16_t qivKestoSoundParameter_GetAttachedTavenIndex(const KestoSoundParameter* set, std::int32_t i);

// 1 with the value found through the chain (the root-most level that knows
// the control wins), 0 with 0.0.
std::int32_t qivKestoSoundParameter_GetControlValue(KestoSoundParameter* set, std::int32_t id, std::int32_t depth,
                                                    float* value);
// Applies the TAVENs attached to `source` (without random range) to
// `target`, their control values looked up from `target`.
void qivKestoSoundParameter_ApplyAttachedTavens(KestoSoundParameter* target, const KestoSoundParameter* source);
// Once per voice: every random TAVEN of the chain draws its control value
// and applies its graphs to `target`.
void qivKestoSoundParameter_ApplyRandomTavens(KestoSoundParameter* target, const KestoSoundParameterChainInfo* chain,
                                              QivKestoExRngHn rng);
float qivKestoSoundParameter_Randomize(float value, float range, QivKestoExRngHn rng);

struct KestoAutoModulationRecord {
    std::uint8_t mode; // 2 repeats
    std::uint32_t duration; // milliseconds
};
// The control the key names, or 0 for a null set.
std::int32_t qivKestoSoundParameter_StartAutoModulation(KestoSoundParameter* set, std::uint16_t key,
                                                        const KestoAutoModulationRecord* record);
std::int32_t qivKestoSoundParameter_AutoModulationControlId(std::uint16_t key);

// Graph types 1 to 56 and the parameters they drive; -1 when invalid.
// Types 54 and 55 name their target in the graph and give -1 here too, with
// `arbitrary` set.
std::int32_t qivKestoSoundParameter_GraphTypeToParameter(std::int32_t graphType, std::int32_t* arbitrary);
// The graph type that drives the parameter, 0 when none does.
std::int32_t qivKestoSoundParameter_ParameterToGraphType(std::int32_t id);

float qivKestoSoundParameter_CalculateCurve(std::int32_t type, float x, float strength);
float qivKestoSoundParameter_CalculateCurveSimple(std::int32_t type, float x);
