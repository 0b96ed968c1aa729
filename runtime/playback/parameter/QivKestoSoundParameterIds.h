#pragma once

#include <cstdint>

// Internal parameter ids of sound parameter sets: where each is stored, its
// default, and how values combine at one level (accumulation) and across
// levels (merge).

struct KestoSoundParameter;

inline constexpr std::int32_t KESTO_CONTROL_ID_FIRST = 0x10000;
inline constexpr std::uint16_t KESTO_BUS_FROM_CONFIGURATION = 0xFFFF;

// Where an id lives: nowhere, a group, a slot group or a field of the set.
struct KestoParameterSlot {
    std::int8_t kind; // 0 none, 1 group, 2 slot group, 3 field
    std::int8_t group;
    std::int8_t cell;
};
KestoParameterSlot qivKestoSoundParameter_FindSlot(std::int32_t id);
std::int32_t qivKestoSoundParameter_GetGroupCellCount(std::int32_t group);
std::int32_t qivKestoSoundParameter_IsIntegerId(std::int32_t id);

// The cells of the id, allocating its group (all cells unset) when needed;
// 0 for an id without a slot or when the pool is exhausted.
std::int32_t qivKestoSoundParameter_Locate(KestoSoundParameter* set, std::int32_t id,
                                           std::uint32_t** value, std::uint8_t** flag);
// The cells of the id without allocating; 0 when the group does not exist.
std::int32_t qivKestoSoundParameter_Find(const KestoSoundParameter* set, std::int32_t id,
                                         const std::uint32_t** value, const std::uint8_t** flag);

void qivKestoSoundParameter_SetValue(KestoSoundParameter* set, std::int32_t id, std::uint32_t value,
                                     std::int32_t bus);
void qivKestoSoundParameter_SetFloat(KestoSoundParameter* set, std::int32_t id, float value);
void qivKestoSoundParameter_SetInt(KestoSoundParameter* set, std::int32_t id, std::int32_t value);
void qivKestoSoundParameter_Accumulate(KestoSoundParameter* set, std::int32_t id, std::uint32_t value);
void qivKestoSoundParameter_ApplyValue(KestoSoundParameter* set, std::int32_t id, std::uint32_t value);
std::uint32_t qivKestoSoundParameter_GetRaw(KestoSoundParameter* set, std::int32_t id);
std::int32_t qivKestoSoundParameter_GetCurrent(KestoSoundParameter* set, std::int32_t id, std::int32_t bus,
                                               std::uint32_t* value);
std::uint32_t qivKestoSoundParameter_GetDefault(std::int32_t id);
std::int32_t qivKestoSoundParameter_MapPublicId(std::int32_t publicId);

// Accumulation of the incoming pattern `b` into the existing pattern `a`.
std::uint32_t qivKestoSoundParameter_Combine(std::int32_t id, std::uint32_t a, std::uint32_t b);
// Merges an incoming cell of a deeper level's set into the result cell;
// `incomingType` is the type of the incoming set.
void qivKestoSoundParameter_MergeCell(std::int32_t id, std::uint32_t* cell, std::uint8_t* flag,
                                      std::uint32_t incoming, std::uint8_t incomingFlag,
                                      std::int32_t incomingType);

// Filter overrides of waveform regions.
std::uint32_t* qivKestoSoundParameter_AllocateFilterOverride(KestoSoundParameter* set);
void qivKestoSoundParameter_SetOverrideBandpassLow(KestoSoundParameter* set, float value);
void qivKestoSoundParameter_SetOverrideBandpassHigh(KestoSoundParameter* set, float value);
void qivKestoSoundParameter_SetOverrideBiquadType(KestoSoundParameter* set, std::int32_t value);
void qivKestoSoundParameter_SetOverrideBiquadFrequency(KestoSoundParameter* set, float value);
void qivKestoSoundParameter_SetOverrideBiquadQ(KestoSoundParameter* set, float value);
void qivKestoSoundParameter_SetOverrideBiquadGain(KestoSoundParameter* set, float value);
void qivKestoSoundParameter_ClearFilterOverride(KestoSoundParameter* set);
void qivKestoSoundParameter_ClearPair123(KestoSoundParameter* set);
const std::uint32_t* qivKestoSoundParameter_GetGroup166To173Cells(const KestoSoundParameter* set);
const std::uint32_t* qivKestoSoundParameter_GetGroup174To181Cells(const KestoSoundParameter* set);

// Typed readers: the default is written first; 0 when the value is not
// set, otherwise `force` ORed with the cell's changed flag.
std::int32_t qivKestoSoundParameter_GetVolume(const KestoSoundParameter* set, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetPitchRatio(const KestoSoundParameter* set, float baseRatio,
                                                  std::int32_t mode, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetPitchOffsetRatio(const KestoSoundParameter* set, float* out,
                                                        std::int32_t force);
std::int32_t qivKestoSoundParameter_GetLevel151(const KestoSoundParameter* set, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetLevel183(const KestoSoundParameter* set, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetLevel165(const KestoSoundParameter* set, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetLevel149(const KestoSoundParameter* set, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetMute(const KestoSoundParameter* set, std::int32_t* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetInt122(const KestoSoundParameter* set, std::int32_t* out,
                                              std::int32_t force);
std::int32_t qivKestoSoundParameter_GetPair(const KestoSoundParameter* set, std::int64_t* out, std::int32_t force);
struct KestoEnvelopeStage {
    std::int32_t curve_type;
    float curve_strength;
    float time;
};
std::int32_t qivKestoSoundParameter_GetEnvelopeAttack(const KestoSoundParameter* set, KestoEnvelopeStage* out,
                                                      std::int32_t force);
std::int32_t qivKestoSoundParameter_GetEnvelopeDecay(const KestoSoundParameter* set, KestoEnvelopeStage* out,
                                                     std::int32_t force);
std::int32_t qivKestoSoundParameter_GetEnvelopeRelease(const KestoSoundParameter* set, KestoEnvelopeStage* out,
                                                       std::int32_t force);
std::int32_t qivKestoSoundParameter_GetEnvelopeHold(const KestoSoundParameter* set, float* out,
                                                    std::int32_t force);
std::int32_t qivKestoSoundParameter_GetEnvelopeSustain(const KestoSoundParameter* set, float* out,
                                                       std::int32_t force);
struct KestoBandpass {
    float low_hz;
    float high_hz;
    std::int32_t enabled;
};
std::int32_t qivKestoSoundParameter_GetBandpass(const KestoSoundParameter* set, KestoBandpass* out,
                                                std::int32_t force);
struct KestoBiquad {
    std::int32_t type;
    float frequency_hz;
    float q;
    float gain;
    std::int32_t enabled;
};
std::int32_t qivKestoSoundParameter_GetBiquad(const KestoSoundParameter* set, KestoBiquad* out,
                                              std::int32_t force);
// Integer or float cells read as stored, with their changed flag.
std::int32_t qivKestoSoundParameter_GetPanType(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force);
std::int32_t qivKestoSoundParameter_GetCore157(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force);
std::int32_t qivKestoSoundParameter_GetCore152(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force);
std::int32_t qivKestoSoundParameter_GetCore1(const KestoSoundParameter* set, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetCore2(const KestoSoundParameter* set, float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetCore153(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force);
float qivKestoSoundParameter_Get3dAttribute99(const KestoSoundParameter* set);
float qivKestoSoundParameter_GetMinAttenuationDistance(const KestoSoundParameter* set);
float qivKestoSoundParameter_GetMaxAttenuationDistance(const KestoSoundParameter* set);
// Value n (0..4) of ids 184 to 188.
std::int32_t qivKestoSoundParameter_GetGroup184Value(const KestoSoundParameter* set, std::int32_t n,
                                                     std::int32_t* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetEffectParameter(const KestoSoundParameter* set, std::int32_t n,
                                                       float* out, std::int32_t force);
std::int32_t qivKestoSoundParameter_GetEffectBypass(const KestoSoundParameter* set, std::int32_t* out,
                                                    std::int32_t force);
std::int32_t qivKestoSoundParameter_GetSlot158(const KestoSoundParameter* set, std::int32_t n, float* out,
                                               std::int32_t force);
std::int32_t qivKestoSoundParameter_GetInt150(const KestoSoundParameter* set, std::int32_t base,
                                              std::int32_t mode, std::int32_t* out, std::int32_t force);

// Pan type 101 of one set, 0 when unset.
std::int32_t qivKestoSoundParameter_GetEffectivePanTypeOfSet(const KestoSoundParameter* set);

float qivKestoSoundParameter_CutoffToHz(float normalised);
float qivKestoSoundParameter_CentsToRatio(float cents);
void qivKestoSoundParameter_HalfAnglesToRadians(float* inner, float* outer, float innerDegrees,
                                                float outerDegrees);
