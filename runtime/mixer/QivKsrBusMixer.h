#pragma once

#include "runtime/output/QivKsrVoice.h"

#include <cstdint>

// The bus mixer of a rack: up to 72 buses whose inputs the rack's voices
// mix into, processed deepest first so that every bus runs after the buses
// that send into it; bus 0 is the master bus and the rack's output.

struct QivCs;
struct QivKsrSendRouter;

inline constexpr std::int32_t QIVKSR_MAX_BUSES = 72;
inline constexpr std::int32_t QIVKSR_MAX_CHANNELS = 16;
inline constexpr std::int32_t QIVKSR_BLOCK_SAMPLES = 256;

struct QivKsrBus {
    float* channels[QIVKSR_MAX_CHANNELS]; // numChannels blocks of 256 samples
    std::int32_t numChannels;             // max(8, channels of the layout)
    std::int32_t dataChannels;            // channels holding data
    std::int32_t validSamples;
    QivKsrSendRouter* router;
    std::uint8_t depth;
    std::uint8_t visiting;
    std::uint16_t kcfBusIndex; // 0xFFFF: not set up from a KCF bus
    // Pan values; the defaults leave the signal unpanned.
    float panVolume, panAngle, panDistance, panSpread, panWideness;
};

struct QivKsrBusMixer {
    QivKsrBus* buses[QIVKSR_MAX_BUSES];
    QivKsrBus* order[QIVKSR_MAX_BUSES];
    std::int32_t numBuses;
    std::int32_t layoutCode;
    std::int32_t samplingRate;
    std::int32_t channels; // of the layout
    QivCs* lock;
    QivKsrVoiceList voices;
    float* scratch[QIVKSR_MAX_CHANNELS]; // 512 samples each
    // Where the last cycle's result lies: bus 0's buffer.
    std::int32_t outputSamples;
};

// Channels of a speaker-layout code, -1 for an unknown code.
std::int32_t qivKsr_GetLayoutChannels(std::int32_t layoutCode);
// The layout code that an output channel count implies (code 0).
std::int32_t qivKsr_GetLayoutFromChannels(std::int32_t channels);

std::int32_t qivKsrBusMixer_CalculateWorkSize(std::int32_t layoutCode, std::int32_t samplingRate,
                                              std::int32_t numBuses);
QivKsrBusMixer* qivKsrBusMixer_Create(std::int32_t layoutCode, std::int32_t samplingRate, std::int32_t numBuses,
                                      void* work, std::int32_t workSize);
void qivKsrBusMixer_Destroy(QivKsrBusMixer* mixer);
// Null for a bus number the mixer does not have.
QivKsrBus* qivKsrBusMixer_GetBus(QivKsrBusMixer* mixer, std::int32_t bus);
void qivKsrBusMixer_RebuildOrder(QivKsrBusMixer* mixer);
// One mixer cycle of `samples` (at most 256) at the rack's sample
// position; the result is in bus 0's buffer, its valid samples returned.
std::int32_t qivKsrBusMixer_Process(QivKsrBusMixer* mixer, std::int32_t samples, std::int64_t samplePosition);

// Public bus operations: a missing bus number reports "E09091401KS" and does
// nothing.
void qivKsrBusMixer_SetBusVolume(QivKsrBusMixer* mixer, std::int32_t bus, float volume);
void qivKsrBusMixer_SetBusSend(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t destination,
                               std::int32_t type, float level);
void qivKsrBusMixer_SetBusSendLevel(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t destination, float level);
float qivKsrBusMixer_GetBusSendLevel(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t destination);
void qivKsrBusMixer_SetBusMatrix(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t rows, std::int32_t columns,
                                 const float* values);
// Every bus back to volume 1.0 and identity; sends freed except bus 0's.
void qivKsrBusMixer_ResetBuses(QivKsrBusMixer* mixer);
