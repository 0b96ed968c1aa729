#pragma once

#include "runtime/codec/QivKestoMixTap.h"

#include <cstdint>

// A send router: up to S sends to buses of the same rack, each with a type
// and a level, and an output matrix with a volume. Changes are targets that
// the next routed block ramps to, then they become current.

struct QivKsrBus;
struct QivKsrBusMixer;

struct QivKsrSendRouter {
    float currentVolume;
    float targetVolume;
    std::int32_t numSlots;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::uint8_t changed;
    std::uint8_t unity;
    std::uint8_t reserved[2];
    float* currentLevels;  // numSlots
    float* targetLevels;   // numSlots
    float* currentMatrix;  // numInputs × numOutputs, row = input channel
    float* targetMatrix;
    std::int8_t* destinations; // -1 when free
    std::uint8_t* types;       // 0 post-pan, 1 post-volume, 2 pre-volume
};

inline constexpr std::int32_t QIVKSR_SEND_POST_PAN = 0;
inline constexpr std::int32_t QIVKSR_SEND_POST_VOLUME = 1;
inline constexpr std::int32_t QIVKSR_SEND_PRE_VOLUME = 2;

std::int32_t qivKsrSendRouter_CalculateWorkSize(std::int32_t slots, std::int32_t inputs, std::int32_t outputs);
QivKsrSendRouter* qivKsrSendRouter_Create(std::int32_t slots, std::int32_t inputs, std::int32_t outputs, void* work,
                                          std::int32_t workSize);
void qivKsrSendRouter_Reset(QivKsrSendRouter* router);
void qivKsrSendRouter_ClearSends(QivKsrSendRouter* router);
// Target matrix ← rows × columns of values (row-major), cut to the router's
// size, the rest 0.
void qivKsrSendRouter_SetMatrix(QivKsrSendRouter* router, std::int32_t rows, std::int32_t columns,
                                const float* values);
// 1 set, 0 when every slot is taken by other destinations.
std::int32_t qivKsrSendRouter_SetSend(QivKsrSendRouter* router, std::int32_t destination, std::int32_t type,
                                      float level);
void qivKsrSendRouter_SetSendLevel(QivKsrSendRouter* router, std::int32_t destination, float level);
void qivKsrSendRouter_SetVolume(QivKsrSendRouter* router, float volume);
void qivKsrSendRouter_Commit(QivKsrSendRouter* router);
// Routes `samples` samples of `channels` source buffers into the
// destination buses of the mixer, ramping to the targets when changed.
void qivKsrSendRouter_Mix(QivKsrSendRouter* router, QivKsrBusMixer* mixer, std::int32_t channels,
                          std::int32_t samples, const float* const* sources);
// A bus that a direct mix wrote into and the highest channel it wrote.
struct QivKsrMixedBus {
    QivKsrBus* bus;
    std::int32_t highest;
};
// The taps of `channels` inputs of a router at rest (not changed), in the
// order qivKsrSendRouter_Mix adds them, with the buses they write; the tap
// count, or -1 when the router is ramping or more than `maxTaps` taps or
// `maxBuses` buses would be needed.
std::int32_t qivKsrSendRouter_GetTaps(const QivKsrSendRouter* router, QivKsrBusMixer* mixer, std::int32_t channels,
                                      QivKestoMixTap* taps, std::int32_t maxTaps, QivKsrMixedBus* buses,
                                      std::int32_t maxBuses, std::int32_t* busCount);
// qivKsrSendRouter_MarkMixed (QivKsrBusMixer.h): what qivKsrSendRouter_Mix
// notes on the buses it wrote into.
float qivKsrSendRouter_GetSendLevel(const QivKsrSendRouter* router, std::int32_t destination);
float qivKsrSendRouter_GetVolume(const QivKsrSendRouter* router);
float qivKsrSendRouter_GetCurrentVolume(const QivKsrSendRouter* router);
std::int32_t qivKsrSendRouter_GetNumSends(const QivKsrSendRouter* router);
std::int32_t qivKsrSendRouter_GetDestination(const QivKsrSendRouter* router, std::int32_t slot);
std::int32_t qivKsrSendRouter_IsChanged(const QivKsrSendRouter* router);
std::int32_t qivKsrSendRouter_IsUnity(const QivKsrSendRouter* router);
