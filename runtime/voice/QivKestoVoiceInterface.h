#pragma once

#include "runtime/base/QivWorkArea.h"
#include "runtime/codec/QivKestoMixTap.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <cstdint>

// Voice-output interfaces: each sound-renderer type registers one table of
// operations, and players reach their output voice only through it. Packets
// handed to a voice are buffer records; one that the voice returns was not
// taken and is offered again later.

// A renderer's own voice object.
using QivKestoVoiceHn = void*;

// Sound-renderer types 1 to 17; the table has one entry more so the type is
// its index.
inline constexpr int QIVKESTO_VOICE_NUM_TYPES = 18;
inline constexpr int QIVKESTO_VOICE_TYPE_MIN = 1;
inline constexpr int QIVKESTO_VOICE_TYPE_MAX = 17;

struct QivKestoVoiceConfig {
    float serverFrequency;
    std::int32_t channels;
    std::int32_t layoutCode; // 0 = none
    std::int32_t samplingRate;
    std::int32_t rendererCode;
    std::int32_t deviceIndex; // or mode
    // First word: maximum sends. The spatial voice takes two pointers here.
    const void* extraConfig;
    std::uint64_t ownerData;
    // When set, the voice takes its records (what it reads in every block)
    // from here as far as they fit, and its work area keeps the rest: a
    // caller with thousands of voices packs their records together, apart
    // from their buffers, so that a render walking them touches few pages.
    QivWorkArea* records = nullptr;
};

// The render or request callback of slot 37. `decode`, when set, writes up
// to `frames` samples of the owner's data straight into the voice's
// `channels` buffers and returns how many it wrote (0 when the owner has
// none to give that way): a voice that plays at its source's rate reads
// them without a packet in between.
struct QivKestoVoiceRequestCallback {
    std::int32_t word;
    void* data;
    void (*function)(void* data, QivKestoVoiceHn voice);
    std::int32_t (*decode)(void* data, QivKestoVoiceHn voice, float* const* outputs, std::int32_t channels,
                           std::int32_t frames);
    // What an output voice calls instead: render `frames` samples into it
    // through its packets; the samples rendered.
    std::int32_t (*render)(void* data, std::int32_t frames);
    // When set, what `decode` and adding its channels into the taps' outputs
    // at their gains do, in one pass: exactly `frames` samples (returned),
    // or nothing (0) when the owner cannot give that many that way. With
    // `run`, the owner may also hand over the frames that follow as a run
    // (an empty one when it gives none), which the voice mixes from before
    // it asks again.
    std::int32_t (*mix)(void* data, QivKestoVoiceHn voice, const QivKestoMixTap* taps, std::int32_t count,
                        std::int32_t frames, QivKestoMixRun* run) = nullptr;
    // Takes back what is left of a run that `mix` handed over, before the
    // voice reads anything else; with `mix`.
    void (*returnRun)(void* data, QivKestoVoiceHn voice, const QivKestoMixRun* run) = nullptr;
};

// Called with the samples a voice renders, one pointer per channel.
using QivKestoVoicePcmCbFunc = void (*)(void* data, std::int32_t channels, float* const* samples,
                                        std::int32_t frames);

// Slots not used by any renderer keep their place so the table stays 44 wide.
using QivKestoVoiceUnusedFunc = void (*)();

struct QivKestoVoiceInterface {
    std::int32_t (*calculateLibraryWorkSize)(const void* config);                    // 0
    std::int32_t (*initializeLibrary)(const void* config, void* work, std::int32_t size); // 1
    void (*finalizeLibrary)();                                                        // 2
    void (*beginServerCycle)();                                                       // 3
    void (*endServerCycle)();                                                         // 4
    std::int32_t (*calculateWorkSize)(const QivKestoVoiceConfig* config);             // 5
    QivKestoVoiceHn (*create)(const QivKestoVoiceConfig* config, void* work, std::int32_t size); // 6
    void (*destroy)(QivKestoVoiceHn voice);                                            // 7
    // A failure makes the player's voice fail. The output or rack id may be rewritten.
    std::int32_t (*setUp)(QivKestoVoiceHn voice, std::int32_t channels, std::int32_t samplingRate,
                          std::int32_t* outputId);                                    // 8
    void (*start)(QivKestoVoiceHn voice);                                             // 9
    void (*stop)(QivKestoVoiceHn voice);                                              // 10
    // The last packet was handed over.
    void (*endOfData)(QivKestoVoiceHn voice);                                         // 11
    std::int32_t (*execute)(QivKestoVoiceHn voice);                                   // 12
    QivKestoBufferRecord* (*addFirstPacket)(QivKestoVoiceHn voice, QivKestoBufferRecord* packet); // 13
    QivKestoBufferRecord* (*addPacket)(QivKestoVoiceHn voice, QivKestoBufferRecord* packet);      // 14
    void (*pause)(QivKestoVoiceHn voice, std::int32_t on);                            // 15
    std::int32_t (*isPlaying)(QivKestoVoiceHn voice);                                 // 16
    // A rate of -1 means the voice cannot tell.
    void (*getTime)(QivKestoVoiceHn voice, std::int64_t* samples, std::int32_t* samplingRate); // 17
    std::int32_t (*setFrequency)(QivKestoVoiceHn voice, float hz);                    // 18
    // levels[input][output]
    void (*setSendLevels)(QivKestoVoiceHn voice, std::int32_t inputChannels, std::int32_t outputChannels,
                          const float* const* levels);                                // 19
    // Bytes of `records` that a voice of the configuration takes; none when
    // null.
    std::int32_t (*calculateRecordSize)(const QivKestoVoiceConfig* config);           // 20
    QivKestoVoiceUnusedFunc unused21;                                                 // 21
    void (*enableParameterGroup)(QivKestoVoiceHn voice, std::int32_t group, std::int32_t on); // 22
    void (*setParameter)(QivKestoVoiceHn voice, std::int32_t group, std::int32_t index, float value); // 23
    void (*resetParameters)(QivKestoVoiceHn voice);                                   // 24
    void (*markGroupChanged)(QivKestoVoiceHn voice, std::int32_t group);              // 25
    void (*addSend)(QivKestoVoiceHn voice, std::int32_t bus, std::int32_t sendType, float level); // 26
    void (*clearSends)(QivKestoVoiceHn voice);                                        // 27
    std::int32_t (*getSendCount)(QivKestoVoiceHn voice);                              // 28
    QivKestoVoiceUnusedFunc unused29;                                                 // 29
    QivKestoVoiceHn (*getRackOutputVoice)(QivKestoVoiceHn voice);                     // 30
    void (*setInsertionProcessor)(QivKestoVoiceHn voice, void* processor);            // 31
    QivKestoVoiceUnusedFunc unused32;                                                 // 32
    QivKestoVoiceUnusedFunc unused33;                                                 // 33
    std::int32_t (*getLayoutCode)(QivKestoVoiceHn voice);                             // 34
    QivKestoVoiceUnusedFunc unused35;                                                 // 35
    // Samples still in the output latency or queued.
    std::int32_t (*getPendingSamples)(QivKestoVoiceHn voice);                         // 36
    void (*setRequestCallback)(QivKestoVoiceHn voice, const QivKestoVoiceRequestCallback* callback); // 37
    std::int32_t (*isFinished)(QivKestoVoiceHn voice);                                // 38
    std::int32_t (*getFinishCode)(QivKestoVoiceHn voice);                             // 39
    std::int32_t (*getAvailableObjects)(QivKestoVoiceHn voice);                       // 40
    std::int32_t (*sendObjectMessage)(QivKestoVoiceHn voice, std::int32_t code, void* payload); // 41
    void (*setPcmCallback)(QivKestoVoiceHn voice, QivKestoVoicePcmCbFunc function, void* data); // 42
    void (*getPcmCallback)(QivKestoVoiceHn voice, QivKestoVoicePcmCbFunc* function, void** data); // 43
};

static_assert(sizeof(QivKestoVoiceInterface) == 44 * sizeof(void (*)()));

// A created voice: its interface, the renderer's handle and the type it was
// created for. Sits at the start of the work area (or where its owner keeps
// it); the renderer's own voice follows it.
struct QivKestoVoice {
    const QivKestoVoiceInterface* ops;
    QivKestoVoiceHn handle;
    std::int32_t type;
};

inline constexpr std::int32_t QIVKESTO_VOICE_RECORD_SIZE = 24;
static_assert(sizeof(QivKestoVoice) <= QIVKESTO_VOICE_RECORD_SIZE);

// --- the table ---

// Stores the interface for a type (1 to 17); null clears the slot.
void qivKestoOutput_SetInterface(std::int32_t type, const QivKestoVoiceInterface* ops);
void qivKestoOutputVoice_RegisterInterface(std::int32_t type, const QivKestoVoiceInterface* ops);
// The registered interface; types 1 and 13 fall back to the default output.
const QivKestoVoiceInterface* qivKestoOutput_GetInterface(std::int32_t type);
// Start and stop the library behind a slot through slots 0 to 2.
std::int32_t qivKestoOutput_CalculateTypeWorkSize(std::int32_t type, const void* config);
bool qivKestoOutput_InitializeType(std::int32_t type, const void* config, void* work, std::int32_t size);
void qivKestoOutput_FinalizeType(std::int32_t type);

const QivKestoVoiceInterface* qivKestoOutput_GetDefaultInterface();
void qivKestoOutput_SetDefaultInterface(const QivKestoVoiceInterface* ops);
const QivKestoVoiceInterface* qivKestoOutputVoice_GetDefaultOutput();
void qivKestoOutputVoice_SetDefaultOutput(const QivKestoVoiceInterface* ops);

// The silent output consumes one server step of samples per step, so time
// runs as on a device without sound.
const QivKestoVoiceInterface* qivKestoOutput_GetSilentInterface();
void qivKestoOutput_SelectSilent();

// Server-cycle hooks of every registered type: begin in type order, end in
// reverse.
void qivKestoOutput_BeginServerCycle();
void qivKestoOutput_EndServerCycle();

// Empties the table and the default (tests only).
void qivKestoOutput_ResetForTest();

// --- voices ---

// The renderer type a request resolves to: configuration codes 4, 10, 12,
// 257 and 258 select 3, 8, 9, 10 and 11; type 1 with device 0 becomes 2.
std::int32_t qivKestoVoice_ConvertType(std::int32_t type, const QivKestoVoiceConfig* config);
// The renderer's work size plus the voice record, or -1 with the message.
std::int32_t qivKestoVoice_CalculateWorkSize(std::int32_t type, const QivKestoVoiceConfig* config);
std::int32_t qivKestoOutputVoice_CalculateWorkSize(std::int32_t type, const QivKestoVoiceConfig* config);
// Bytes of the configuration's `records` that a voice of the type takes; 0
// for an unknown type.
std::int32_t qivKestoVoice_CalculateRecordSize(std::int32_t type, const QivKestoVoiceConfig* config);
// A voice in the work area, or null with the message. With `record`, the
// voice record is there instead, where its owner reads it with its own.
QivKestoVoice* qivKestoVoice_Create(std::int32_t type, const QivKestoVoiceConfig* config, void* work,
                                    std::int32_t size, QivKestoVoice* record = nullptr);
QivKestoVoice* qivKestoOutputVoice_Create(std::int32_t type, const QivKestoVoiceConfig* config, void* work,
                                          std::int32_t size);
void qivKestoVoice_Destroy(QivKestoVoice* voice);

// Gives a packet back to the list of the queue it came from.
void qivKestoVoice_ReturnBuffer(QivKestoBufferRecord* packet);

// Speaker layout code of a channel count.
std::int32_t qivKestoOutputVoice_GetLayoutCode(std::int32_t channels);
