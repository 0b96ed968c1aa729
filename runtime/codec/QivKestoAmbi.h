#pragma once

#include <cstdint>

// Ambisonic building blocks. Coefficient sets are in ACN channel order
// (n² + n + m) with N3D normalisation, orders 0 to 7 (up to 64 floats).
// Azimuth is positive towards the left, elevation positive upwards, both in
// radians.

inline constexpr std::int32_t QIVKESTO_AMBI_MAX_ORDER = 7;
inline constexpr std::int32_t QIVKESTO_AMBI_MAX_CHANNELS = 64;

// Channel conventions of ambisonic input.
inline constexpr std::int32_t QIVKESTO_AMBI_CONVENTION_FUMA = 0;
inline constexpr std::int32_t QIVKESTO_AMBI_CONVENTION_SN3D = 1;
inline constexpr std::int32_t QIVKESTO_AMBI_CONVENTION_N3D = 2;

// Writes channels 0 to (order + 1)² − 1; order outside 1..7 writes nothing.
void qivKestoAmbi_Encode(std::int32_t order, float azimuth, float elevation, float* coefficients);
float qivKestoAmbi_GetOrderGain(std::int32_t fromOrder, std::int32_t toOrder);
float qivKestoAmbi_GetInPhaseWeight(std::int32_t order, std::int32_t channel);
// The ACN channel of a channel in the convention, with the gain that brings
// it to N3D.
std::int32_t qivKestoAmbi_ConvertChannel(std::int32_t convention, std::int32_t channel, float* gain);
// The order of a channel count, or -1 with "E2024080510".
std::int32_t qivKestoAmbi_GetOrderFromChannels(std::int32_t channels);
// In place, about the vertical axis: equals encoding at azimuth + angle.
void qivKestoAmbi_RotateAboutZ(std::int32_t order, float angle, float* coefficients);
// In place, the quarter turn that takes direction (x, y, z) to (−z, y, x)
// (front to up); with RotateAboutZ it gives any rotation.
void qivKestoAmbi_TiltY90(std::int32_t order, float* coefficients);

// Decoder from first-, second- or third-order input (formats 0 to 2) to one
// of eight speaker formats (0 to 7) through 18 virtual speakers.
struct QivKestoAmbiDecoder;
struct QivKestoAmbiDecoderConfig {
    std::int32_t inputFormat;
    std::int32_t outputFormat;
};

inline constexpr std::int32_t QIVKESTO_AMBI_DECODER_WORK_SIZE = 2920;

std::int32_t qivKestoAmbiDecoder_CalculateWorkSize();
QivKestoAmbiDecoder* qivKestoAmbiDecoder_Create(const QivKestoAmbiDecoderConfig* config, void* work,
                                                std::int32_t workSize);
std::int32_t qivKestoAmbiDecoder_GetInputChannels(const QivKestoAmbiDecoder* decoder);
std::int32_t qivKestoAmbiDecoder_GetOutputChannels(const QivKestoAmbiDecoder* decoder);
// `input` holds the format's input channels, `output` its output channels.
void qivKestoAmbiDecoder_Process(QivKestoAmbiDecoder* decoder, const float* const* input, float* const* output,
                                 std::int32_t samples);
