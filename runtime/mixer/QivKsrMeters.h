#pragma once

#include <cstdint>

// The renderer's meter modules: the bus level analyser (RMS, peak and peak
// hold per channel), the loudness meter (K-weighted momentary, short-term
// and gated integrated loudness in LUFS) and the true-peak meter (four times
// oversampled, in dBTP). Each lives in a work area, never allocates, and
// passes its input through unchanged.

struct QivKsrMeterInterface;

// Every instance begins with this header.
struct QivKsrMeter {
    const QivKsrMeterInterface* ops;
    std::int32_t kind;
    std::int32_t numResults;
    float* results;
};

struct QivKsrMeterInterface {
    std::int32_t (*workSize)(const void* config);
    QivKsrMeter* (*create)(const void* config, void* work, std::int32_t workSize);
    void (*destroy)(QivKsrMeter* meter);
    void (*reset)(QivKsrMeter* meter);
    // Measures `samples` samples of `channels` inputs (null inputs, or null
    // channels, count as silence) and copies them to the outputs when those
    // differ.
    void (*process)(QivKsrMeter* meter, std::int32_t channels, std::int32_t samples, const float* const* in,
                    std::int32_t* outChannels, std::int32_t* outSamples, float* const* out);
    void (*unused)(QivKsrMeter* meter);
};

inline constexpr std::int32_t QIVKSR_METER_KIND_LOUDNESS = 24;
inline constexpr std::int32_t QIVKSR_METER_KIND_TRUE_PEAK = 25;
inline constexpr std::int32_t QIVKSR_METER_KIND_LEVEL = 27;
inline constexpr float QIVKSR_METER_FLOOR_DB = -96.0F;

// Level analyser: 48 results, RMS of channels 0 to 15, peak of 0 to 15,
// peak hold of 0 to 15, linear amplitudes.
struct QivKsrLevelAnalyzerConfig {
    std::int32_t channels = 16;
    std::int32_t samplingRate = 48000;
};
inline constexpr std::int32_t QIVKSR_LEVEL_ANALYZER_WORK_SIZE = 512;
const QivKsrMeterInterface* qivKsrLevelAnalyzer_GetInterface();
// Interval and hold time in milliseconds (50 and 1000 at creation).
void qivKsrLevelAnalyzer_SetTimes(QivKsrMeter* meter, float intervalMs, float holdMs);
// The analysis of `valid` samples of data followed by `total - valid`
// samples of silence.
void qivKsrLevelAnalyzer_Analyze(QivKsrMeter* meter, std::int32_t channels, std::int32_t valid, std::int32_t total,
                                 const float* const* in);

// Loudness meter: 4 results, the number of 192-sample blocks, momentary,
// short-term and integrated loudness.
struct QivKsrLoudnessMeterConfig {
    std::int32_t channels = 2;
    std::int32_t samplingRate = 48000;
    float shortTermSeconds = 3.0F;
    float integratedSeconds = 600.0F;
};
const QivKsrMeterInterface* qivKsrLoudnessMeter_GetInterface();

// True-peak meter: 32 results, the true peak of channels 0 to 15 over the
// last interval and its hold, in dBTP.
struct QivKsrTruePeakMeterConfig {
    std::int32_t samplingRate = 48000;
    std::int32_t clip = 0;
    float intervalMs = 50.0F;
    float holdMs = 1000.0F;
};
const QivKsrMeterInterface* qivKsrTruePeakMeter_GetInterface();
