#pragma once

#include "runtime/codec/QivKestoMixTap.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/mixer/QivKsrVoiceEnvelope.h"
#include "runtime/mixer/QivKsrVoiceFilter.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <cstdint>

// The renderer's software voice: takes decoded float packets, converts them
// to the rack's rate, runs them through its envelope and two filters, and
// hands each block to its send router, which mixes it into the rack's
// buses. A rack keeps its voices in a voice list.

struct QivCs;
struct QivKestoResampler;
struct QivWorkArea;
struct QivKsrBusMixer;
struct QivKsrSendRouter;
struct QivKsrVoiceList;

inline constexpr std::uint32_t QIVKSR_VOICE_PLAYING = 0x1;
inline constexpr std::uint32_t QIVKSR_VOICE_STOPPING = 0x2;
inline constexpr std::uint32_t QIVKSR_VOICE_PAUSED = 0x4;
inline constexpr std::uint32_t QIVKSR_VOICE_PAUSE_REQUESTED = 0x8;
inline constexpr std::uint32_t QIVKSR_VOICE_END_OF_DATA = 0x10;
inline constexpr std::uint32_t QIVKSR_VOICE_PREPARED = 0x40;
inline constexpr std::uint32_t QIVKSR_VOICE_STARVING = 0x80;
inline constexpr std::uint32_t QIVKSR_VOICE_ENVELOPE_ON = 0x400;
inline constexpr std::uint32_t QIVKSR_VOICE_BIQUAD_ON = 0x800;
inline constexpr std::uint32_t QIVKSR_VOICE_BANDPASS_ON = 0x1000;
inline constexpr std::uint32_t QIVKSR_VOICE_BALANCE_ON = 0x4000;

// Packet flag that keeps a starved voice quiet about the underrun.
inline constexpr std::uint8_t QIVKSR_PACKET_NO_UNDERRUN_WARNING = 0x20;

// Asks for more packets: (data, voice, samples needed).
struct QivKsrVoice;
using QivKsrVoiceRequestFunc = void (*)(void* data, QivKsrVoice* voice, std::int32_t samples);
// Writes up to `samples` samples straight into `channels` buffers; the number
// written.
using QivKsrVoiceDecodeFunc = std::int32_t (*)(void* data, QivKsrVoice* voice, float* const* buffers,
                                               std::int32_t channels, std::int32_t samples);
// Adds exactly `samples` samples of the owner's channels into the taps'
// outputs at their gains and returns `samples`, or does nothing and returns
// 0 when it cannot give that many that way; it may hand over the frames
// that follow as a run. The voice is passed untyped, as the voice
// interface's owners take it.
using QivKsrVoiceMixFunc = std::int32_t (*)(void* data, void* voice, const QivKestoMixTap* taps, std::int32_t count,
                                            std::int32_t samples, QivKestoMixRun* run);
// Takes back the frames of a run that the voice did not mix.
using QivKsrVoiceReturnFunc = void (*)(void* data, void* voice, const QivKestoMixRun* run);
using QivKsrVoicePcmFunc = void (*)(void* data, std::int32_t channels, float* const* samples, std::int32_t frames);

inline constexpr std::int32_t QIVKSR_MAX_VOICE_CHANNELS = 16;

// Finish codes.
inline constexpr std::uint32_t QIVKSR_FINISH_NONE = 0;
inline constexpr std::uint32_t QIVKSR_FINISH_ENVELOPE = 1;
inline constexpr std::uint32_t QIVKSR_FINISH_NO_OBJECT_SLOT = 2;

// Taps and buses of a direct mix that a voice keeps between blocks.
inline constexpr std::int32_t QIVKSR_VOICE_DIRECT_TAPS = 8;
inline constexpr std::int32_t QIVKSR_VOICE_DIRECT_BUSES = 2;

// What the voice's setters leave for the rendering thread: they write it
// under the voice's lock, and the rendering thread takes it over at the
// start of its next block, so that a block reads the voice without a lock.
struct QivKsrVoiceStaged {
    std::uint32_t parts; // QIVKSR_STAGED_* below
    std::int32_t sourceRate;
    std::uint32_t enableOn;  // status bits switched on
    std::uint32_t enableOff; // and off
    std::uint8_t biquadSet;  // parameter bits
    std::uint8_t bandPassSet;
    std::uint16_t envelopeSet;
    std::uint8_t biquadChanged;
    std::uint8_t bandPassChanged;
    float biquad[QIVKSR_BIQUAD_PARAMETERS];
    float bandPass[QIVKSR_BANDPASS_PARAMETERS];
    float envelope[QIVKSR_ENVELOPE_NUM_PARAMETERS];
    // The sends and the output matrix as the setters left them; slots given
    // a destination since the voice took them start at their level.
    QivKsrSendRouter* router;
    std::uint64_t freshSlots;
    QivKestoBufferRecord* head;
    QivKestoBufferRecord* tail;
    QivKsrVoicePcmFunc pcmCallback;
    void* pcmData;
    QivKsrVoiceRequestFunc requestCallback;
    QivKsrVoiceDecodeFunc decodeCallback;
    QivKsrVoiceMixFunc mixCallback;
    QivKsrVoiceReturnFunc returnCallback;
    void* requestData;
    void* mixData;
};

inline constexpr std::uint32_t QIVKSR_STAGED_RATE = 0x1;
inline constexpr std::uint32_t QIVKSR_STAGED_RESET = 0x2;
inline constexpr std::uint32_t QIVKSR_STAGED_PARAMETERS = 0x4;
inline constexpr std::uint32_t QIVKSR_STAGED_ROUTER = 0x8;
inline constexpr std::uint32_t QIVKSR_STAGED_PACKETS = 0x10;
inline constexpr std::uint32_t QIVKSR_STAGED_PCM = 0x20;
inline constexpr std::uint32_t QIVKSR_STAGED_CALLBACKS = 0x40;

struct alignas(64) QivKsrVoice {
    // The first two cache lines hold all that a block of a voice mixing
    // from its owner's data reads and writes: with thousands of voices none
    // stays in the cache from one block to the next.
    std::uint32_t status;
    // Non-zero while `staged` holds changes; read without the lock.
    std::uint8_t changes;
    std::int8_t directTapCount;
    std::int8_t directBusCount;
    std::uint8_t objectMode; // read by the execute of every server cycle, as is objectRack
    QivKsrVoice* next;
    // The router's taps at rest as the direct mix last took them, for
    // `directMixer`'s buses; none while it is null. Whatever may move the
    // router's current gains or the rate, or puts anything between the
    // owner's data and the buses, drops them.
    QivKsrBusMixer* directMixer;
    QivKestoMixRun run; // what the owner handed over and the voice has not mixed
    std::uint32_t consumed;
    std::int32_t played; // written by the rendering thread, read by any
    std::uint32_t latencySamples;
    std::int32_t objectRack;
    // The voice that followed this one a few places on in its list's last
    // cycle: fetched this early, its record is in the cache in time, where
    // following the links one by one would wait for each.
    QivKsrVoice* ahead;
    QivKsrMixedBus directBuses[QIVKSR_VOICE_DIRECT_BUSES];
    QivKestoMixTap directTaps[QIVKSR_VOICE_DIRECT_TAPS];
    QivKsrVoiceMixFunc mixCallback; // null when the owner has no direct mix
    QivKsrVoiceReturnFunc returnCallback;
    void* mixData;

    QivKsrVoiceList* list;
    QivKsrVoice* previous;
    std::uint16_t inputChannels;
    std::uint16_t rackChannels;
    std::int64_t startTime; // rack samples; -1 at once
    QivKestoBufferRecord* head;
    QivKestoBufferRecord* tail;
    QivKsrVoicePcmFunc pcmCallback;
    void* pcmData;
    std::uint32_t delaySamples;
    std::uint64_t packetFlags;
    void* requestData;
    QivKsrVoiceRequestFunc requestCallback;
    QivKsrVoiceDecodeFunc decodeCallback; // with requestData; null when only packets come
    QivKsrSendRouter* router;
    std::uint32_t sourceRate;
    std::uint32_t rackRate;
    std::uint32_t finishCode;
    float delayMs;
    float delayUs;
    QivKestoResampler* resampler;
    QivKsrVoiceEnvelope* envelope;
    QivKsrVoiceBiquad* biquad;
    QivKsrVoiceBandPass* bandPass;
    std::uint8_t biquadChanged;
    std::uint8_t bandPassChanged;
    float latencyMs;
    std::int64_t rackId;
    std::uint64_t ownerData;
    std::int32_t objectSlot;
    std::uint32_t balanceMode;
    std::uint32_t balanceOn; // as the setters left it
    float balanceLeft;
    float balanceRight;
    // Guards `staged`, the balance and the delay parameters: the setters
    // write under it, and the rendering thread takes it only to take over
    // staged changes.
    QivCs* lock;
    alignas(8) std::uint8_t lockWork[72];
    QivKsrVoiceStaged staged;
};

struct QivKsrVoiceList {
    QivKsrVoice* head;
    QivKsrVoice* tail;
    std::int32_t count;
    QivCs* lock;
    alignas(8) std::uint8_t lockWork[72];
};

// What a rack hands each voice per block.
struct QivKsrVoiceContext {
    std::int32_t samples;
    float* const* buffers; // 16 scratch buffers of at least one block
    QivKsrBusMixer* mixer;
    std::int64_t rackTime; // rack samples
};

std::int32_t qivKsrVoice_CalculateWorkSize(std::int32_t channels, std::int32_t sourceRate, std::int32_t maxRoutes);
// Bytes of `records` that qivKsrVoice_Create takes: the voice record, its
// router and its resampler, what a block reads. -1 as the work size.
std::int32_t qivKsrVoice_CalculateRecordSize(std::int32_t channels, std::int32_t maxRoutes);
// With `records`, the voice record, its router and its resampler come from
// there when they all fit (the work area's size stays the same).
QivKsrVoice* qivKsrVoice_Create(std::int32_t channels, std::int32_t sourceRate, std::int32_t maxRoutes,
                                std::uint64_t ownerData, void* work, std::int32_t workSize,
                                QivWorkArea* records = nullptr);
void qivKsrVoice_Destroy(QivKsrVoice* voice);
void qivKsrVoice_Prepare(QivKsrVoice* voice, std::int32_t inputChannels, std::int32_t rackChannels,
                         std::int32_t rackRate);
void qivKsrVoice_Start(QivKsrVoice* voice);
void qivKsrVoice_Stop(QivKsrVoice* voice);
void qivKsrVoice_Execute(QivKsrVoice* voice);
std::int32_t qivKsrVoice_AddPacket(QivKsrVoice* voice, QivKestoBufferRecord* packet);
void qivKsrVoice_SetEndOfData(QivKsrVoice* voice);
void qivKsrVoice_SetPause(QivKsrVoice* voice, std::int32_t on);
void qivKsrVoice_SetFrequency(QivKsrVoice* voice, std::int32_t sourceRate);
void qivKsrVoice_SetParameter(QivKsrVoice* voice, std::int32_t group, std::int32_t index, float value);
void qivKsrVoice_EnableGroup(QivKsrVoice* voice, std::int32_t group, std::int32_t on);
void qivKsrVoice_MarkGroupChanged(QivKsrVoice* voice, std::int32_t group);
void qivKsrVoice_SetSendMatrix(QivKsrVoice* voice, std::int32_t rows, std::int32_t columns, const float* levels);
void qivKsrVoice_AddRoute(QivKsrVoice* voice, std::int32_t bus, std::int32_t sendType, float level);
void qivKsrVoice_ClearRoutes(QivKsrVoice* voice);
std::int32_t qivKsrVoice_GetRouteCount(QivKsrVoice* voice);
void qivKsrVoice_ResetParameters(QivKsrVoice* voice);
void qivKsrVoice_SetPcmCallback(QivKsrVoice* voice, QivKsrVoicePcmFunc function, void* data);
QivKsrVoicePcmFunc qivKsrVoice_GetPcmCallback(QivKsrVoice* voice, void** data);
// `decode`, when given, is asked first (with `data`) while the voice plays
// at its source's rate; `function` when it gives nothing. `mix`, when given
// with `decode`, is asked (with `mixData`) before either for a whole block
// while nothing shapes, delays or ramps the voice; `giveBack` takes back
// what is left of the runs it hands over.
void qivKsrVoice_SetRequestCallback(QivKsrVoice* voice, QivKsrVoiceRequestFunc function, void* data,
                                    QivKsrVoiceDecodeFunc decode = nullptr, QivKsrVoiceMixFunc mix = nullptr,
                                    void* mixData = nullptr, QivKsrVoiceReturnFunc giveBack = nullptr);
// A start time in rack samples (-1 at once).
void qivKsrVoice_SetStartTime(QivKsrVoice* voice, std::int64_t rackSamples);
std::int32_t qivKsrVoice_GetPlayed(QivKsrVoice* voice);

void qivKsrVoiceList_Initialize(QivKsrVoiceList* list);
void qivKsrVoiceList_Finalize(QivKsrVoiceList* list);
void qivKsrVoiceList_Add(QivKsrVoiceList* list, QivKsrVoice* voice);
// Leaves a playing voice with owner data on a channel rack in the list.
void qivKsrVoiceList_Remove(QivKsrVoiceList* list, QivKsrVoice* voice);
// Unlinks the voice whatever its state; the caller holds the list's lock.
void qivKsrVoiceList_Unlink(QivKsrVoiceList* list, QivKsrVoice* voice);
// Processes every voice and routes its block into the context's buses.
void qivKsrVoiceList_Process(QivKsrVoiceList* list, const QivKsrVoiceContext* context, std::int64_t rackTime);
void qivKsrVoiceList_Clear(QivKsrVoiceList* list);
