#pragma once

#include "runtime/voice/QivKestoStreamBuffer.h"

#include <cstdint>

// A player's decoded audio waiting for its output voice: a fixed number of
// equal multichannel buffers cut from the player's work area, circulating
// between the free list (0) and the filled lists (1 and 2) of the set's
// queue. Every set registers with the one shared coordinator that exists
// while the runtime runs with the output-driven thread model.

struct QivKestoPcmBufferCoordinator;

struct QivKestoPcmBufferSetConfig {
    float serverFrequency = 60.0F;
    std::int32_t channels = 2;
    std::int32_t maxSamplingRate = 48000;
    std::int32_t buffering = 1; // 0 or less: a set without buffers
    void* owner = nullptr;
    // Tells the owner's decoder to start over after a flush; may be null.
    void (*resetDecoder)(void* owner) = nullptr;
};

// Samples-queued notification: the set's user and the list a buffer joined.
using QivKestoPcmBufferSetCbFunc = void (*)(void* user, int list);

struct QivKestoPcmBufferSet {
    QivKestoPcmBufferCoordinator* coordinator;
    void* owner;
    void (*resetDecoder)(void* owner);
    std::uint8_t channels;
    std::uint8_t flag;
    std::int32_t numBuffers;
    QivKestoStreamBuffer** buffers;
    std::int32_t capacity;    // samples per channel of a buffer
    std::int32_t blockLength; // the same, as the block handed on
    std::uint8_t format[4];
    QivKestoBufferQueue queue; // also holds the samples-queued callback
    std::int32_t state;        // active above 0
};

// The record and its alignment fit the work of a set without buffers.
static_assert(sizeof(QivKestoPcmBufferSet) <= 168);

inline constexpr int QIVKESTO_PCM_BUFFERSET_FREE = 0;
inline constexpr int QIVKESTO_PCM_BUFFERSET_FILLED = 1;
inline constexpr int QIVKESTO_PCM_BUFFERSET_FILLED_2 = 2;

// The sizing, in 32-bit integer steps as the work size needs them.
struct QivKestoPcmBufferSetLayout {
    std::int32_t d;          // samples per server period and channel, rounded up to 128
    std::int32_t numBuffers; // N
    std::int32_t blocks;     // b: 128-sample blocks of one buffer
    std::int32_t samples;    // D: samples per buffer and channel
};

// False for a configuration without buffers or one out of range.
bool qivKestoPcmBufferSet_CalculateLayout(const QivKestoPcmBufferSetConfig* config, QivKestoPcmBufferSetLayout* layout);
// 176 for a set without buffers; -1 for a configuration that cannot be sized.
std::int32_t qivKestoPcmBufferSet_CalculateWorkSize(const QivKestoPcmBufferSetConfig* config);
// Null when the work is too small or the coordinator refuses the set.
QivKestoPcmBufferSet* qivKestoPcmBufferSet_Create(const QivKestoPcmBufferSetConfig* config, void* work,
                                                  std::int32_t workSize);
// Leaves the coordinator.
void qivKestoPcmBufferSet_Release(QivKestoPcmBufferSet* set);
// Samples queued on the filled lists (their bytes / 4); 0 while not active.
std::int32_t qivKestoPcmBufferSet_GetQueuedSamples(QivKestoPcmBufferSet* set);
bool qivKestoPcmBufferSet_IsFreeListEmpty(QivKestoPcmBufferSet* set);
// More than three buffers filled.
bool qivKestoPcmBufferSet_IsEnoughQueued(QivKestoPcmBufferSet* set);
// Every buffer back to the free list; the owner's decoder starts over.
void qivKestoPcmBufferSet_Flush(QivKestoPcmBufferSet* set);
void qivKestoPcmBufferSet_SetCallback(QivKestoPcmBufferSet* set, QivKestoPcmBufferSetCbFunc callback, void* user);

// The shared coordinator, counted: the first create makes it in the given
// area (at least QIVKESTO_PCM_BUFFER_COORDINATOR_WORK_SIZE bytes), the last
// destroy ends it.
inline constexpr std::int32_t QIVKESTO_PCM_BUFFER_COORDINATOR_WORK_SIZE = 32;
using QivKestoPcmBufferCoordinatorFunc = void (*)(void* user);
bool qivKestoPcmBufferCoordinator_Create(void* work, std::int32_t workSize, QivKestoPcmBufferCoordinatorFunc perCycle,
                                         QivKestoPcmBufferCoordinatorFunc release, void* user);
void qivKestoPcmBufferCoordinator_Destroy();
// Runs the coordinator's per-cycle callback when it exists.
void qivKestoPcmBufferCoordinator_Notify();
// Sets registered while it exists; -1 without a coordinator.
std::int32_t qivKestoPcmBufferCoordinator_GetNumSets();
