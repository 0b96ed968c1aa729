#pragma once

#include "runtime/codec/QivXpa.h"

#include <cstdint>

// The XPA-MX mixing core: one sub-frame of every connected stream is decoded
// to spectral coefficients, weighted per stream channel and output into one
// accumulator per output, and each output runs a single inverse transform.
// Many streams thus cost one transform per output. The mixer lives in a
// caller work area and has no lock: its owner calls it from one thread.

inline constexpr int QIVXPAMX_OK = 0;
inline constexpr int QIVXPAMX_ERR_INVALID = 1;
inline constexpr int QIVXPAMX_ERR_RANGE = 2;
inline constexpr int QIVXPAMX_ERR_NOT_INITIALIZED = 5;
inline constexpr int QIVXPAMX_ERR_NO_ROOM = 7;
inline constexpr int QIVXPAMX_ERR_LAYOUT = 8;

inline constexpr int QIVXPAMX_MAX_CHANNELS_PER_STREAM = 255;

struct QivXpaMxMixer;

// One connected stream. The owner writes gains, volume and the paused flag
// directly.
struct QivXpaMxSlot {
    QivXpaHn decoder; // null: free
    QivXpaMxMixer* mixer;
    float* gains; // channels per stream x outputs; stream channel i to output j at i * outputs + j
    float volume;
    std::int32_t firstCoefficient;
    std::int32_t coefficientCount;
    std::int32_t paused;
    std::int32_t index;
};

int qivXpaMx_InitializeLibrary();
int qivXpaMx_FinalizeLibrary();
int qivXpaMx_CalculateWorkSize(std::int32_t slots, std::int32_t channelsPerStream, std::int32_t outputs,
                               std::int32_t* workSize);
int qivXpaMx_Create(std::int32_t slots, std::int32_t channelsPerStream, std::int32_t outputs, void* work,
                    std::int32_t workSize, QivXpaMxMixer** mixer);
int qivXpaMx_Destroy(QivXpaMxMixer* mixer);
int qivXpaMx_Reset(QivXpaMxMixer* mixer);
int qivXpaMx_AddStream(QivXpaMxMixer* mixer, QivXpaHn decoder, std::int32_t* slotIndex);
int qivXpaMx_RemoveStream(QivXpaMxMixer* mixer, std::int32_t slotIndex);
int qivXpaMx_SetStreamBand(QivXpaMxMixer* mixer, std::int32_t slotIndex, std::int32_t firstCoefficient,
                           std::int32_t coefficientCount);
// One block of 128 samples per output into the buffers; 0 samples (and
// cleared transform states) when no stream gave a sub-frame.
int qivXpaMx_Mix(QivXpaMxMixer* mixer, float** outputs, std::int32_t outputCount, std::int32_t blockLength,
                 std::int32_t* samples);

// Null for an index outside the table.
QivXpaMxSlot* qivXpaMx_GetSlot(QivXpaMxMixer* mixer, std::int32_t slotIndex);
std::int32_t qivXpaMx_GetSlotCount(const QivXpaMxMixer* mixer);
std::int32_t qivXpaMx_GetChannelsPerStream(const QivXpaMxMixer* mixer);
std::int32_t qivXpaMx_GetOutputCount(const QivXpaMxMixer* mixer);
// The overlap kept by an output's inverse transform (128 values), or null.
const float* qivXpaMx_GetTransformState(const QivXpaMxMixer* mixer, std::int32_t output);
