#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"

// Categories of the registered KCF: one sound parameter set per category
// that every playback in it chains in, three playing counts, cue limits,
// multiple-playback prohibition, KAVUN rules that let one category's
// playing act on another, and the control functions by id and name. The
// table exists while a KCF is registered with the library running.

struct KestoSoundParameter;
struct QivKestoExPlayerParameter;
struct QivKestoExKavunRule;

inline constexpr std::int32_t QIVKESTOEX_CATEGORY_MODULATION_SLOTS = 8;
inline constexpr std::int32_t QIVKESTOEX_CATEGORY_KEYS_PER_CATEGORY = 2;

// Stop reasons given by categories.
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_CUE_LIMIT = 47;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_KCF_UNREGISTERED = 59;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_CATEGORY = 65;

// Parameter ids a category acts through.
inline constexpr std::int32_t QIVKESTOEX_CATEGORY_PARAMETER_VOLUME = 0;
inline constexpr std::int32_t QIVKESTOEX_CATEGORY_PARAMETER_FADE_LEVEL = 151;
inline constexpr std::int32_t QIVKESTOEX_CATEGORY_PARAMETER_PAUSE = 153;

// Control states.
inline constexpr std::uint8_t QIVKESTOEX_CATEGORY_FADING_TO_PAUSE = 0;
inline constexpr std::uint8_t QIVKESTOEX_CATEGORY_SETTLED = 1;
inline constexpr std::uint8_t QIVKESTOEX_CATEGORY_FADING_TO_STOP = 2;

// The pair of cue-limit lists of a category or of a sound object's scope;
// the nodes' `item` is the playback that holds them.
struct QivKestoExCategoryCueLimitLists {
    QivKestoExKcfCueLimitList* playing;
    QivKestoExKcfCueLimitList* free;
    std::int32_t limit;
    std::int32_t distanceRule;
};

struct QivKestoExCategoryModulationSlot {
    std::uint8_t entry[2];
    std::uint8_t used;
    std::uint32_t values[2];
    std::uint16_t tavenId;
};

struct QivKestoExCategoryKey {
    std::uint16_t key;
    std::int32_t countdown;
    QivKestoExCategoryKey* next;
};

struct QivKestoExCategoryGroup;

struct QivKestoExCategory {
    QivKestoExCategory* groupNext;
    QivKestoExCategoryGroup* group;
    KestoSoundParameter* parameters;
    std::uint8_t* prohibitionStamp; // big-endian microseconds inside the KCF's command data, or null
    QivKestoExCategoryModulationSlot* modulations;
    std::uint16_t fadeInMs;
    std::uint16_t fadeOutMs;
    std::uint8_t controlState;
    std::uint8_t solo;
    std::uint8_t mute;
    float volume;
    std::uint16_t NumAllPlaybacks;
    std::uint16_t NumAllPlaybacksForKavun;
    std::uint16_t NumPlaybacks;
    std::uint16_t prohibitionMs;
    QivKestoExKavunRule* kavunHead;
    QivKestoExKavunRule* kavunTail;
    std::int32_t kavunCount;
    QivKestoExCategoryKey* keyHead;
    QivKestoExCategoryKey* keyTail;
    std::int32_t keyCount;
    QivKestoExCategoryCueLimitLists cueLimit;
};

struct QivKestoExCategoryGroup {
    QivKestoExCategory* head;
    QivKestoExCategory* tail;
    std::int32_t count;
    std::int32_t soloCount;
    float level;
};

struct QivKestoExCategoryLimits {
    std::int32_t groups;
    std::int32_t categories;
    std::int32_t perPlayback;
    std::int32_t kavunRules;
    std::uint8_t maxTavens;
    std::uint8_t maxBusSends;
};

// --- Module life ----------------------------------------------------------------

std::size_t qivKestoExCategory_CalculateWorkSize(const QivKestoExCategoryLimits* limits);
std::int32_t qivKestoExCategory_SetupWork(const QivKestoExCategoryLimits* limits, void* work, std::size_t size);
// Builds groups, categories and KAVUN rules from the registered KCF.
std::int32_t qivKestoExCategory_Build(std::int32_t numGroups, std::int32_t numCategories);
std::int32_t qivKestoExCategory_GetLimits(std::int32_t* groups, std::int32_t* categories, std::int32_t* perPlayback);
void qivKestoExCategory_Release();
void qivKestoExCategory_Finalize();
// Installs the category module's hooks into the KCF registration, the frame,
// the parameter chains, the command stream and the playback infos.
void qivKestoExCategory_InstallHooks();

// --- Lookups ------------------------------------------------------------------

std::int32_t qivKestoExCategory_GetNumCategories();
QivKestoExCategory* qivKestoExCategory_GetCategory(std::int32_t index);
KestoSoundParameter* qivKestoExCategory_GetParameterSet(std::uint16_t index);
std::int32_t qivKestoExCategory_GetCueLimit(std::uint16_t index);

// --- Counting -----------------------------------------------------------------

void qivKestoExCategory_AddNumAllPlaybacks(std::uint16_t index);
void qivKestoExCategory_SubNumAllPlaybacks(std::uint16_t index);
void qivKestoExCategory_IncrementNumPlaybackCues(std::uint16_t index, std::int32_t countPlaying, std::int32_t countAll,
                                                 QivKestoExPlaybackInfo* playback);
void qivKestoExCategory_DecrementNumPlaybackCues(std::uint16_t index, std::int32_t countPlaying, std::int32_t countAll,
                                                 QivKestoExPlaybackInfo* playback);

// --- Prohibition and cue limits -----------------------------------------------------

std::int32_t qivKestoExCategory_IsStartProhibited(QivKestoExPlaybackInfo* playback);
std::int32_t qivKestoExCategory_IsPlayerStartProhibited(const QivKestoExPlayerParameter* playerParameter);
// 1 when the playback may play, 0 when refused.
std::int32_t qivKestoExCategory_AcquireCueLimit(std::uint16_t index, QivKestoExPlaybackInfo* playback);
std::int32_t qivKestoExCategoryCueLimit_Acquire(QivKestoExCategoryCueLimitLists* lists,
                                                QivKestoExPlaybackInfo* playback);
void qivKestoExCategory_ReleaseCueLimit(std::uint16_t index, QivKestoExPlaybackInfo* playback);
void qivKestoExCategoryCueLimit_Release(QivKestoExCategoryCueLimitLists* lists, QivKestoExPlaybackInfo* playback);
// 1 with the distance between the playback's 3D source and its listener.
std::int32_t qivKestoExPlayback_GetDistanceForCueLimit(const QivKestoExPlaybackInfo* playback, float* distance);

// --- Playbacks ----------------------------------------------------------------

// Attaches the player's categories to a starting playback: counts them and
// takes their cue-limit nodes; 0 when the attachment fails.
std::int32_t qivKestoExPlayback_AttachCategories(QivKestoExPlaybackInfo* playback,
                                                 const QivKestoExPlayerParameter* playerParameter);
// A player's start: refuses data other than cues while a category of the
// player forbids another playback, then attaches the player's categories,
// judged with the priority of the cue's data; 0 fails the start.
std::int32_t qivKestoExCategory_AttachAtPlayerStart(QivKestoExPlayerObj* player, QivKestoExPlaybackInfo* playback,
                                                    std::int32_t isCue);
// The per-frame playing-count bookkeeping of a playback and its children.
void qivKestoExPlayback_UpdateCategoryCounts(QivKestoExPlaybackInfo* playback);
// Stops every top-level playback holding the category (reason 65).
void qivKestoExPlayer_StopPlaybacksOfCategory(std::int32_t category, std::int32_t mark, std::int32_t immediate);

// --- Per frame ----------------------------------------------------------------

void qivKestoExCategory_ExecuteFrame();

// --- KAVUN rules --------------------------------------------------------------

std::size_t qivKestoExCategory_KavunWorkSize(std::int32_t rules, std::uint8_t maxBusSends);
std::int32_t qivKestoExCategory_BuildKavunRules(void* work, std::size_t size);
void qivKestoExCategory_StartKavunRules(QivKestoExCategory* source);
void qivKestoExCategory_ReleaseKavunRules(QivKestoExCategory* source);
void qivKestoExCategory_ExecuteKavunRules(std::uint16_t index);
void qivKestoExCategory_ReleaseKavunParameters();
void qivKestoExCategory_DestroyKavunRules();
std::int32_t qivKestoExCategory_HasModulationKey(std::uint16_t index, std::int32_t key);
// The KAVUN rule's state (0 idle, 1 entry, 2 hold, 3 exit), -1 when unknown.
std::int32_t qivKestoExCategory_GetKavunState(std::int32_t rule);

// --- Control API ----------------------------------------------------------------

void qivKestoExCategory_SetTavenControlById(std::uint32_t categoryId, std::uint32_t controlId, float value);
void qivKestoExCategory_SetTavenControlByName(const char* categoryName, const char* controlName, float value);
void qivKestoExCategorySetVolumeById(std::uint32_t categoryId, float volume);
void qivKestoExCategorySetVolumeByName(const char* categoryName, float volume);
void qivKestoExCategory_StopById(std::uint32_t categoryId);
void qivKestoExCategory_StopByName(const char* categoryName);
void qivKestoExCategory_SetTavenControlByIndex(std::uint16_t index, std::uint32_t controlParameter, float value);
void qivKestoExCategory_SetParameterByIndex(std::uint16_t index, std::int32_t parameterId, float value);
void qivKestoExCategory_SetVolumeByIndex(std::uint16_t index, float volume);
std::int32_t qivKestoExCategory_PauseByIndex(std::uint16_t index, std::int32_t pause);
std::int32_t qivKestoExCategory_PauseWithFadeByIndex(std::uint16_t index, std::uint32_t fadeTimeMs,
                                                     std::int32_t curveType, float strength, std::int32_t pause);
void qivKestoExCategory_PauseWithFade(QivKestoExCategory* category, std::uint32_t fadeTimeMs, std::int32_t curveType,
                                      float strength, std::int32_t pause);
void qivKestoExCategory_StopWithFadeByIndex(std::uint16_t index, std::uint32_t fadeTimeMs, std::int32_t curveType,
                                            float strength);
