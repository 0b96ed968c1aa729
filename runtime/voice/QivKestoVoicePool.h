#pragma once

#include "runtime/voice/QivKestoPlayer.h"

#include <cstdint>

// Voice pools: sets of low-level players of one kind that playback borrows
// voices from, and the registry that every pool joins.

inline constexpr std::int32_t QIVKESTOEX_MIN_VOICES_PER_POOL = 1;
inline constexpr std::int32_t QIVKESTOEX_MAX_VOICES_PER_POOL = 32767;
// A voice whose priority says it is being stopped.
inline constexpr std::int16_t QIVKESTO_VOICE_PRIORITY_STOPPING = -32768;

inline constexpr std::uint32_t QIVKESTO_FORMAT_BIT_ZEL = 1;
inline constexpr std::uint32_t QIVKESTO_FORMAT_BIT_XPA = 4;
inline constexpr std::uint32_t QIVKESTO_FORMAT_BIT_XPAMX = 8;
inline constexpr std::uint32_t QIVKESTO_FORMAT_BIT_WAVE = 32;
inline constexpr std::uint32_t QIVKESTO_FORMAT_BIT_AIFF = 128;
inline constexpr std::uint32_t QIVKESTO_FORMAT_BIT_SOUND_GENERATOR = 1024;
inline constexpr std::uint32_t QIVKESTO_FORMAT_BIT_INSTRUMENT = 4096;

// Reasons a voice is freed or not found.
inline constexpr std::int32_t QIVKESTO_VOICE_REASON_GROUP_VICTIM_FREED = 14;
inline constexpr std::int32_t QIVKESTO_VOICE_REASON_GROUP_VICTIM_REUSED = 13;
inline constexpr std::int32_t QIVKESTO_VOICE_REASON_STOLEN = 15;
inline constexpr std::int32_t QIVKESTO_VOICE_REASON_STOLEN_GROUP = 16;
inline constexpr std::int32_t QIVKESTO_VOICE_REASON_NONE_FOUND = 85;

struct QivKestoVoicePoolObj;
using QivKestoVoicePoolHn = QivKestoVoicePoolObj*;
using QivKestoExVoicePoolHn = QivKestoVoicePoolHn;

struct QivKestoPoolVoice;
// Runs when a voice leaves its sound voice: (sound voice, voice, reason).
using QivKestoVoiceReleaseCbFunc = void (*)(void* soundVoice, QivKestoPoolVoice* voice, std::int32_t reason);
using QivKestoVoiceStealCbFunc = void (*)(void* user, QivKestoPoolVoice* voice, std::int32_t reason);

struct QivKestoPoolVoice {
    QivKestoPlayerHn player;
    QivKestoVoicePoolObj* pool;
    void* soundVoice; // the owner; null while free
    QivKestoVoiceReleaseCbFunc release;
    std::int16_t priority;
    std::int32_t requestNumber;
    std::int32_t entryValue;
    std::int32_t infoId;
    const void* input; // the input source of an input voice, else null
};

// What a sound needs of a voice.
struct QivKestoVoiceSpec {
    std::uint64_t identifier = 0;
    std::uint32_t formatBit = 0;
    std::int32_t channels = 1;
    std::int32_t samplingRate = 48000;
    std::int32_t streaming = 0;
    std::int32_t soundRendererType = 2;
};

// The voices a voice-limit group holds.
struct QivKestoVoiceGroup {
    QivKestoPoolVoice* const* voices;
    std::int32_t count;
};

struct QivKestoVoiceRequest {
    QivKestoVoiceSpec spec;
    bool groupFull = false;
    const QivKestoVoiceGroup* group = nullptr;
    std::int16_t priority = 0;
    std::int32_t requestNumber = 0;
    std::uint8_t control = 0; // 1: only a strictly lower priority gives way
    std::int32_t entryValue = 0;
    QivKestoVoiceReleaseCbFunc release = nullptr;
    void* soundVoice = nullptr;
};

// Counted; the last stop destroys every pool still registered.
void qivKestoVoicePool_StartRegistry();
void qivKestoVoicePool_StopRegistry();
bool qivKestoVoicePool_IsRegistryStarted();
void qivKestoVoicePool_Register(QivKestoVoicePoolHn pool);
// The pool's API-log record: its handle and format bit.
void qivKestoVoicePool_LogRecord(QivKestoVoicePoolHn pool);
void qivKestoVoicePool_Unlink(QivKestoVoicePoolHn pool);
QivKestoVoicePoolHn qivKestoVoicePool_First();
QivKestoVoicePoolHn qivKestoVoicePool_Next(QivKestoVoicePoolHn pool);

std::int32_t qivKestoVoicePool_CalculateBaseWorkSize(std::int32_t voices);
QivKestoVoicePoolHn qivKestoVoicePool_CreateBase(std::int32_t voices, void* work, std::int32_t workSize);
void qivKestoVoicePool_AddPlayer(QivKestoVoicePoolHn pool, QivKestoPlayerHn player);
void qivKestoVoicePool_ReleasePlayers(QivKestoVoicePoolHn pool);
void qivKestoVoicePool_SetIdentity(QivKestoVoicePoolHn pool, std::uint64_t identifier, std::uint32_t formatBit,
                                   const QivKestoPlayerConfig* capabilities);
void qivKestoVoicePool_SetMinChannels(QivKestoVoicePoolHn pool, std::int32_t channels);
void qivKestoVoicePool_SetStreamingOnly(QivKestoVoicePoolHn pool, std::int32_t flag);
// Work blocks of the runtime allocator freed with the pool.
void qivKestoVoicePool_SetAllocatedWork(QivKestoVoicePoolHn pool, void* block);
void qivKestoVoicePool_SetExtra(QivKestoVoicePoolHn pool, void* extra);
void* qivKestoVoicePool_GetExtra(QivKestoVoicePoolHn pool);

QivKestoPoolVoice* qivKestoVoicePool_AcquireVoice(const QivKestoVoiceRequest* request, std::int32_t* reason);
// A voice that plays an input source instead of encoded data: the first
// free voice, preferably idle, of the first pool with the key that has
// room. An input takes no voice away from a sound; null when none is free.
// The release callback receives the input record.
QivKestoPoolVoice* qivKestoVoicePool_AcquireInputVoice(std::uint64_t poolKey, std::int32_t requestNumber,
                                                       std::int32_t entryValue, const void* input,
                                                       QivKestoVoiceReleaseCbFunc release, void* inputRecord);
void qivKestoVoicePool_PrepareVoice(QivKestoPoolVoice* voice, std::int32_t reason);
void qivKestoVoicePool_FreeVoice(QivKestoPoolVoice* voice, std::int32_t reason);
void qivKestoVoicePool_SetStealCallback(QivKestoVoiceStealCbFunc callback, void* user);
// Gives back voices that were asked to stop once their player stopped.
void qivKestoVoicePool_ExecuteFrame();

std::int32_t qivKestoVoicePool_StopVoices(QivKestoVoicePoolHn pool);
bool qivKestoVoicePool_IsStopped(QivKestoVoicePoolHn pool);
void qivKestoVoicePool_Destroy(QivKestoVoicePoolHn pool);
std::int32_t qivKestoVoicePool_GetFreeCount(QivKestoVoicePoolHn pool);
std::int32_t qivKestoVoicePool_GetNumVoices(QivKestoVoicePoolHn pool);
QivKestoPoolVoice* qivKestoVoicePool_GetVoice(QivKestoVoicePoolHn pool, std::int32_t index);
std::int32_t qivKestoVoicePool_IsKcfPool(QivKestoVoicePoolHn pool);
std::int32_t qivKestoVoicePool_GetMinChannels(QivKestoVoicePoolHn pool);
const QivKestoPlayerConfig* qivKestoVoicePool_GetCapabilities(QivKestoVoicePoolHn pool);

// Application-facing release: stops the voices, waits for them, destroys
// the pool and frees what the runtime allocated for it.
void qivKestoExVoicePool_Free(QivKestoExVoicePoolHn pool);
// Every pool except those the KCF registration made.
void qivKestoExVoicePool_FreeAll();
void qivKestoExVoicePool_MarkKcfPool(QivKestoExVoicePoolHn pool);
void qivKestoExVoicePool_GetNumUsedVoices(QivKestoExVoicePoolHn pool, std::int32_t* used, std::int32_t* total);
