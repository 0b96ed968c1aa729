#pragma once

#include "runtime/data/QivKestoExPan.h"

#include <cstdint>

// The send matrix of a voice from its pan settings, its input channel
// configuration and the output layout.

// What the voice's parameter set holds besides the pan settings: explicit
// rows set by the application (cells with the bit pattern 0x7FFFFFFF are
// unset), per-speaker send levels and offsets, and the channel
// configuration overrides.
struct QivKestoExPanMatrixSources {
    std::uint8_t hasExplicitRow[8];
    float explicitRows[8][16];
    std::uint8_t hasSpeakerLevels;
    std::uint8_t hasSpeakerOffsets;
    float speakerLevels[16];
    float speakerOffsets[16];
    QivKestoExChannelConfigOverrides overrides;
};

// The application's pan callback: 1 decides the matrix, 0 discards what it
// wrote, other results keep it and panning goes on.
struct QivKestoExPanCallbackInfo {
    float angle;
    float elevation;
    std::int32_t value;
};
using QivKestoExPanSpeakerCbFunc = std::int32_t (*)(void* user, std::int32_t inputs, std::uint32_t inputConfig,
                                                    std::int32_t outputs, std::int32_t outputLayoutType,
                                                    const QivKestoExPanCallbackInfo* info, void* userData,
                                                    float* const* rows);
// Installed by the library core; null removes it.
void qivKestoExPan_SetSpeakerCallback(QivKestoExPanSpeakerCbFunc callback, void* user);
// The library's ambisonic channel convention (0 FuMa, 1 SN3D, 2 N3D).
void qivKestoExPan_SetAmbisonicConvention(std::int32_t convention);

inline constexpr std::uint32_t QIVKESTOEX_CONFIG_AMBISONIC_1 = 0x7F000001;
inline constexpr std::uint32_t QIVKESTOEX_CONFIG_AMBISONIC_3 = 0x7F000003;
bool qivKestoExPan_IsAmbisonicConfig(std::uint32_t config);

struct QivKestoExPanSpeaker {
    std::int32_t angleIndex;
    std::int32_t output;
    float gain;
};

struct QivKestoExPanLayout {
    std::int32_t count;
    std::int32_t heightSpeakers;
    std::int32_t angleTable; // 0: six-channel angles, 1: eight-channel angles
    QivKestoExPanSpeaker speakers[8];
};

// 1 when anything was set, 0 when the identity was written.
std::int32_t qivKestoExPan_CalculateMatrix(const QivKestoExPanMatrixSources* sources,
                                           const QivKestoExPanSettings* settings, void* userData, int panEnabled,
                                           QivKestoExPanMatrix* matrix);
void qivKestoExPan_CalculatePanMatrix(QivKestoExPanMatrix* matrix, const QivKestoExPanSettings* settings,
                                      const QivKestoExChannelConfigOverrides* overrides);
// The layout table (1 to 16) for the combination, with its variant.
std::int32_t qivKestoExPan_SelectLayout(std::int32_t inputs, std::uint32_t inputConfig, std::int32_t outputs,
                                        std::int32_t outputLayoutType, const QivKestoExPanSettings* settings,
                                        std::int32_t* variant);
const QivKestoExPanLayout* qivKestoExPan_GetLayout(std::int32_t table);
std::uint32_t qivKestoExPan_GetInputConfig(const QivKestoExChannelConfigOverrides* overrides, std::int32_t inputs);
// Angle index per input channel (-1 not panned, 127 back centre), or null.
const std::int32_t* qivKestoExPan_GetInputPositions(std::int32_t inputs, std::uint32_t inputConfig);
// Input channel per output channel (-1 none), or null.
const std::int32_t* qivKestoExPan_GetOutputMapping(std::int32_t inputs);
float qivKestoExPan_WrapAngle(float degrees);
float qivKestoExPan_GetSpeakerGain(float angle, const QivKestoExPanLayout* layout, std::int32_t speaker);
// The two neighbouring speakers of the angle: output channels and gains.
void qivKestoExPan_GetSpeakerPair(const QivKestoExPanLayout* layout, float angle, std::int32_t* output0,
                                  float* gain0, std::int32_t* output1, float* gain1);

// The mixer's entry: settings straight into the matrix record.
void qivKestoEx_ComputePanMatrix(QivKestoExPanMatrix* matrix, const QivKestoExPanSettings* settings,
                                 const QivKestoExChannelConfigOverrides* overrides);

float qivKesto3d_AmplitudeToDecibel(float value);
float qivKesto3d_BlockPeak(std::int32_t count, const float* samples);
float qivKesto3d_BlockSumOfSquares(std::int32_t count, const float* samples);
