#pragma once

#include <cstdint>

// The meters on a rack's output: level (RMS, peak and peak hold per
// channel), loudness (momentary, short-term and integrated, in LUFS) and
// true peak (in dBTP), processed in that order on every rendered chunk. A
// rack has its loudness meter from its creation. Attaching and detaching
// hold the server lock and the rack lock; reading holds the rack lock.
// Without a work area and with size 0 the meter's memory comes from the
// runtime's allocator.

struct QivKestoExKsrLoudnessMeterConfig {
    float short_term_time = 3.0F;   // seconds
    float integrated_time = 600.0F; // seconds
};
struct QivKestoExKsrLoudnessMeterInfo {
    std::int32_t num_processed_blocks;
    float momentary;
    float short_term;
    float integrated;
};

struct QivKestoExKsrLevelMeterConfig {
    float interval_ms = 50.0F;
    float hold_ms = 1000.0F;
};
struct QivKestoExKsrLevelMeterInfo {
    std::int32_t num_channels;
    float rms_levels[16];
    float peak_levels[16];
    float peak_hold_levels[16];
};

struct QivKestoExKsrTruePeakMeterConfig {
    std::int32_t clip = 0;
    float interval_ms = 50.0F;
    float hold_ms = 1000.0F;
};
struct QivKestoExKsrTruePeakMeterInfo {
    std::int32_t num_channels;
    float true_peak[16]; // dBTP
    float peak_hold[16];
};

void qivKestoExKsrRack_AttachLoudnessMeter(std::int32_t rackId, const QivKestoExKsrLoudnessMeterConfig* config,
                                           void* work, std::int32_t workSize);
void qivKestoExKsrRack_DetachLoudnessMeter(std::int32_t rackId);
void qivKestoExKsrRack_ResetLoudnessMeter(std::int32_t rackId);
void qivKestoExKsrRack_GetLoudnessMeterInfo(std::int32_t rackId, QivKestoExKsrLoudnessMeterInfo* info);

void qivKestoExKsrRack_AttachLevelMeter(std::int32_t rackId, const QivKestoExKsrLevelMeterConfig* config, void* work,
                                        std::int32_t workSize);
void qivKestoExKsrRack_DetachLevelMeter(std::int32_t rackId);
void qivKestoExKsrRack_ResetLevelMeter(std::int32_t rackId);
void qivKestoExKsrRack_GetLevelMeterInfo(std::int32_t rackId, QivKestoExKsrLevelMeterInfo* info);

void qivKestoExKsrRack_AttachTruePeakMeter(std::int32_t rackId, const QivKestoExKsrTruePeakMeterConfig* config,
                                           void* work, std::int32_t workSize);
void qivKestoExKsrRack_DetachTruePeakMeter(std::int32_t rackId);
void qivKestoExKsrRack_ResetTruePeakMeter(std::int32_t rackId);
void qivKestoExKsrRack_GetTruePeakMeterInfo(std::int32_t rackId, QivKestoExKsrTruePeakMeterInfo* info);
