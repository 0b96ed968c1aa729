#pragma once

#include "runtime/mixer/QivKsrDspRegistry.h"
#include "runtime/mixer/QivKsrVoice.h"

#include <cstdint>

// The bus mixer of a rack: up to 72 buses whose inputs the rack's voices
// mix into, processed deepest first so that every bus runs after the buses
// that send into it. Each bus runs its eight-slot effect chain, its level
// analyser and then its sends; bus 0 is the master bus and the rack's
// output.

struct QivCs;
struct QivKsrMeter;
struct QivKsrSendRouter;

inline constexpr std::int32_t QIVKSR_MAX_BUSES = 72;
inline constexpr std::int32_t QIVKSR_MAX_CHANNELS = 16;
inline constexpr std::int32_t QIVKSR_BLOCK_SAMPLES = 256;
inline constexpr std::uint16_t QIVKSR_NO_KCF_BUS = 0xFFFF;

// Volume, angle, distance, spread, wideness; the defaults leave the signal
// unpanned.
struct QivKsrBusPanInfo {
    float volume = 1.0F;
    float angle = 0.0F;
    float distance = 1.0F;
    float spread = 1.0F;
    float wideness = 0.0F;
};

struct QivKsrBus {
    float* channels[QIVKSR_MAX_CHANNELS]; // numChannels blocks of 256 samples
    std::int32_t numChannels;             // max(8, channels of the layout)
    std::int32_t dataChannels;            // channels holding data
    std::int32_t validSamples;
    QivKsrSendRouter* router;
    std::uint8_t depth;
    std::uint8_t visiting;
    std::uint16_t kcfBusIndex; // QIVKSR_NO_KCF_BUS when not set up from a KCF bus
    QivKsrBusPanInfo pan;
    QivKsrMeter* analyzer;
    std::int32_t analyzerEnabled;
    QivKsrDspChain chain;
};

// What qivKsrSendRouter_Mix notes on the buses it wrote `samples` samples
// into. Inline: a directly mixed voice notes it in every block.
inline void qivKsrSendRouter_MarkMixed(const QivKsrMixedBus* buses, std::int32_t busCount, std::int32_t samples)
{
    const std::int32_t valid = (samples + 31) & ~31;
    for (std::int32_t b = 0; b < busCount; ++b) {
        QivKsrBus* bus = buses[b].bus;
        const std::int32_t channels = (buses[b].highest + 2) & ~1;
        if (bus->dataChannels < channels)
            bus->dataChannels = channels;
        if (bus->validSamples < valid)
            bus->validSamples = valid;
    }
}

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
    // bus 0's valid samples after the last cycle: the rack's output.
    std::int32_t outputSamples;
};

// The bus analysis record: per output channel the RMS, peak and peak-hold
// levels that reach the rack through the bus's output matrix and volume.
struct QivKestoExKsrBusAnalyzeInfo {
    std::int32_t num_channels;
    float rms_levels[QIVKSR_MAX_CHANNELS];
    float peak_levels[QIVKSR_MAX_CHANNELS];
    float peak_hold_levels[QIVKSR_MAX_CHANNELS];
};
static_assert(sizeof(QivKestoExKsrBusAnalyzeInfo) == 196);

// Channels of a speaker-layout code, -1 for an unknown code.
std::int32_t qivKsr_GetLayoutChannels(std::int32_t layoutCode);
// The layout code that an output channel count implies (code 0).
std::int32_t qivKsr_GetLayoutFromChannels(std::int32_t channels);
// The layout's speaker mask as the effects see it; 0 for the masks a rack's
// layout does not have.
std::uint32_t qivKsr_GetLayoutMask(std::int32_t layoutCode);

std::int32_t qivKsrBusMixer_CalculateWorkSize(std::int32_t layoutCode, std::int32_t samplingRate,
                                              std::int32_t numBuses);
QivKsrBusMixer* qivKsrBusMixer_Create(std::int32_t layoutCode, std::int32_t samplingRate, std::int32_t numBuses,
                                      void* work, std::int32_t workSize);
void qivKsrBusMixer_Destroy(QivKsrBusMixer* mixer);
// Null for a bus number the mixer does not have.
QivKsrBus* qivKsrBusMixer_GetBus(QivKsrBusMixer* mixer, std::int32_t bus);
// The bus, or null after "E09091401KS" for a number beyond the mixer's buses.
QivKsrBus* qivKsrBusMixer_CheckedBus(QivKsrBusMixer* mixer, std::int32_t bus);
void qivKsrBusMixer_RebuildOrder(QivKsrBusMixer* mixer);
// One mixer cycle of `samples` (at most 256) at the rack's sample
// position; the result is in bus 0's buffer, its valid samples returned.
std::int32_t qivKsrBusMixer_Process(QivKsrBusMixer* mixer, std::int32_t samples, std::int64_t samplePosition);

// The mixer lock: every bus operation holds it, rendering too.
void qivKsrBusMixer_Lock(QivKsrBusMixer* mixer);
void qivKsrBusMixer_Unlock(QivKsrBusMixer* mixer);

// Bus operations by mixer: a missing bus number reports "E09091401KS" and
// does nothing. Each takes the mixer lock.
void qivKsrBusMixer_SetBusVolume(QivKsrBusMixer* mixer, std::int32_t bus, float volume);
float qivKsrBusMixer_GetBusVolume(QivKsrBusMixer* mixer, std::int32_t bus);
void qivKsrBusMixer_SetBusSend(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t destination,
                               std::int32_t type, float level);
void qivKsrBusMixer_SetBusSendLevel(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t destination, float level);
// "W2021012700" and 0.0 without such a send.
float qivKsrBusMixer_GetBusSendLevel(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t destination);
void qivKsrBusMixer_SetBusMatrix(QivKsrBusMixer* mixer, std::int32_t bus, std::int32_t rows, std::int32_t columns,
                                 const float* values);
// Replaces the five pan values and recomputes the bus's output matrix.
void qivKsrBusMixer_SetBusPan(QivKsrBusMixer* mixer, std::int32_t bus, const QivKsrBusPanInfo& pan);
// Every bus back to volume 1.0 and identity with its effects destroyed;
// sends freed except bus 0's send to itself.
void qivKsrBusMixer_ResetBuses(QivKsrBusMixer* mixer);
