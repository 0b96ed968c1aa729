#pragma once

#include <cstdint>

#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/player/QivKestoExPlayer.h"

// Sound objects group players so that limits apply inside the group: with
// the voice-limit scope the voice-limit groups count only the voices of
// the object's players, with the category cue-limit scope the category cue
// limits count only the object's cues. A player belongs to at most one
// sound object.

struct QivKestoExSoundObjectConfig {
    std::int32_t EnableVoiceLimitScope = 0;
    std::int32_t EnableCategoryCueLimitScope = 0;
};

// One voice-limit group inside an object: its limit and the voices held.
struct QivKestoExSoundObjectVoiceLimitEntry {
    std::uint32_t value;
    std::int32_t count;
};

struct QivKestoExSoundObjectObj {
    void* allocated;
    QivKestoExSoundObjectObj* next;
    QivKestoExSoundObjectObj* previous;
    QivKestoExPlayerLink* playerHead;
    QivKestoExPlayerLink* playerTail;
    std::int32_t playerCount;
    QivKestoExSoundObjectVoiceLimitEntry* voiceLimits;
    std::int32_t numVoiceLimits;
    QivKestoExCategoryCueLimitLists* cueLimits; // one per category, null without the scope
    std::int32_t numCueLimits;
};
using QivKestoExSoundObjectHn = QivKestoExSoundObjectObj*;

// Stop reasons given by sound objects.
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_SOUND_OBJECT_ADD = 56;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_SOUND_OBJECT_REMOVE = 57;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_SOUND_OBJECT_REMOVE_ALL = 58;

// Where the category scope takes the categories' cue limits from: the
// count of categories and each one's limit (0 or less: none). The default
// is the category table; tests put limits of their own.
struct QivKestoExSoundObjectCategorySource {
    std::int32_t (*num_categories)();
    std::int32_t (*cue_limit)(std::int32_t category);
};
void qivKestoExSoundObject_SetCategorySource(const QivKestoExSoundObjectCategorySource* source);

std::int32_t qivKestoExSoundObject_Initialize();
void qivKestoExSoundObject_Finalize();
std::int32_t qivKestoExSoundObject_CalculateWorkSize(const QivKestoExSoundObjectConfig* config);
QivKestoExSoundObjectHn qivKestoExSoundObject_Create(const QivKestoExSoundObjectConfig* config, void* work,
                                                     std::int32_t workSize);
void qivKestoExSoundObject_Destroy(QivKestoExSoundObjectHn object);
void qivKestoExSoundObject_AddPlayer(QivKestoExSoundObjectHn object, QivKestoExPlayerHn player);
void qivKestoExSoundObject_RemovePlayer(QivKestoExSoundObjectHn object, QivKestoExPlayerHn player);
void qivKestoExSoundObject_RemoveAllPlayers(QivKestoExSoundObjectHn object);
using QivKestoExSoundObjectPlayerFunc = void (*)(void* userData, QivKestoExPlayerHn player);
void qivKestoExSoundObject_EnumeratePlayers(QivKestoExSoundObjectHn object, QivKestoExSoundObjectPlayerFunc function,
                                            void* userData);
QivKestoExSoundObjectVoiceLimitEntry* qivKestoExSoundObject_GetVoiceLimitGroupEntry(QivKestoExSoundObjectHn object,
                                                                                    std::int32_t index);
QivKestoExCategoryCueLimitLists* qivKestoExSoundObject_GetCueLimitLists(QivKestoExSoundObjectHn object);
// The sound object of the playback's player when it keeps category cue
// limits itself, else null.
QivKestoExSoundObjectHn qivKestoExSoundObject_OfCategoryScope(const QivKestoExPlaybackInfo* playback);
std::int32_t qivKestoExSoundObject_AcquireCueLimit(QivKestoExSoundObjectHn object, std::uint16_t category,
                                                   QivKestoExPlaybackInfo* playback);
void qivKestoExSoundObject_ReleaseCueLimit(QivKestoExSoundObjectHn object, std::uint16_t category,
                                           QivKestoExPlaybackInfo* playback);
