#pragma once

#include <cstdint>

#include "runtime/base/QivAlign.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"

// Element infos (one sound voice each) and complex infos (the elements of
// one playback, started and timed together), with their fixed pools.

struct KestoElementInfoPool;
struct KestoComplexInfoPool;

struct KestoElementInfo {
    KestoElementInfo* self;
    KestoElementInfo* next;
    KestoElementInfoPool* pool;
    std::uint8_t stop_requested;
    std::uint8_t selection_flag;
    std::uint16_t index;
    std::uint16_t number;
    std::uint16_t serial;
    std::int32_t stop_reason;
    std::uint32_t selection_value;
    KestoSoundVoice* sound_voice; // null when its allocation failed
    // Last: it is large, and the fields above are read every server step.
    KestoSoundVoice voice_record;
};

// Records start on a cache line: the step of a settled group reads and
// writes only the first.
struct alignas(kQivCacheLine) KestoComplexInfo {
    KestoComplexInfo* next;
    std::int64_t start_time;
    std::int64_t last_time;
    std::int64_t played_total;
    std::int64_t start_offset;
    std::int32_t length_limit_ms;
    std::uint8_t previous_pause;
    std::uint8_t pause;
    std::uint8_t length_reached;
    std::uint32_t serial;
    std::int32_t phase; // 0 allocated, 1 wait for idle voices, 2 start, 3 first update, 4 playing
    KestoComplexInfoPool* pool;
    KestoComplexInfo* self;
    KestoElementInfo* head;
    KestoElementInfo* tail;
    std::int32_t count;
    std::uint32_t sync_with_audio;
    KestoSoundParameter* parameter;
};

std::int32_t qivKestoElementInfo_CalculateWorkSize(std::int32_t count);
bool qivKestoElementInfo_Initialize(std::int32_t count, void* work, std::int64_t size);
void qivKestoElementInfo_Finalize();
KestoElementInfo* qivKestoElementInfo_Allocate(KestoElementInfoPool* pool, const KestoSoundPlaybackRequest* request,
                                               const KestoSoundElement* entry, KestoSoundParameter* fallback,
                                               std::uint64_t playbackKey);
void qivKestoElementInfo_Free(KestoElementInfo* element, std::int32_t reason);
void qivKestoElementInfo_Stop(KestoElementInfo* element, std::int32_t reason);
std::int32_t qivKestoElementInfo_ExecuteRequest(KestoElementInfo* element, std::int32_t request, bool lengthReached,
                                                bool paused, std::int64_t elapsedUs, std::int32_t elements,
                                                bool* error);
std::int32_t qivKestoElementInfo_GetNumInfos();
std::int32_t qivKestoElementInfo_GetNumFreeInfos();

std::int32_t qivKestoComplexInfo_CalculateWorkSize(std::int32_t count);
bool qivKestoComplexInfo_Initialize(std::int32_t count, void* work, std::int64_t size);
void qivKestoComplexInfo_Finalize();
KestoComplexInfo* qivKestoComplexInfo_Allocate(KestoComplexInfoPool* pool, KestoSoundParameter* set);
void qivKestoComplexInfo_AddElement(KestoComplexInfo* complex, KestoElementInfo* element);
void qivKestoComplexInfo_Free(KestoComplexInfo* complex, std::int32_t reason);
// A count that moves whenever a complex is taken or freed or its phase
// changes: while it stands, every playback's status by id reads as before.
// Under the library's lock.
std::uint64_t qivKestoComplexInfo_GetGeneration();
// The step of a complex in phase 4 whose every element would answer an
// update as idle: only its clock moves on to `now`.
void qivKestoComplexInfo_StepSettled(KestoComplexInfo* complex, std::int64_t now);
void qivKestoComplexInfo_NoteStateChange();
KestoComplexInfo* qivKestoComplexInfo_GetById(std::int32_t id);
std::int32_t qivKestoComplexInfo_GetId(const KestoComplexInfo* complex);
// Result 1 while running; 14 or 15 once no element is left. `now` is the
// server step's time in microseconds.
std::int32_t qivKestoComplexInfo_ExecuteServerStep(KestoComplexInfo* complex, std::int64_t now, bool step,
                                                   bool* error);
std::int64_t qivKestoComplexInfo_GetTime(const KestoComplexInfo* complex);
void qivKestoComplexInfo_SetPause(KestoComplexInfo* complex, std::uint32_t mask, std::uint32_t value);
void qivKestoComplexInfo_SetSyncWithAudio(KestoComplexInfo* complex, std::uint32_t flag);
void qivKestoComplexInfo_StopElements(KestoComplexInfo* complex, std::int32_t reason);
void qivKestoComplexInfo_StopElement(KestoComplexInfo* complex, std::int32_t index, std::int32_t reason);
bool qivKestoComplexInfo_IsElementActive(const KestoComplexInfo* complex, std::int32_t index);
// Raises the signal flag of the low-level player of the element with that
// index, when its sound voice holds a voice.
void qivKestoComplexInfo_SignalElement(const KestoComplexInfo* complex, std::int32_t index);
QivKestoPlayerHn qivKestoComplexInfo_GetFirstStreamPlayer(const KestoComplexInfo* complex);
// Every element's sound voice writes its allocation record again.
void qivKestoComplexInfo_RelogVoices(const KestoComplexInfo* complex);
std::int32_t qivKestoComplexInfo_GetNumFree();
