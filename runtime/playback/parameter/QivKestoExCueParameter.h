#pragma once

#include <cstddef>
#include <cstdint>

// Cue parameters: sound parameter sets that belong to a cue rather than to
// a playback. Playback infos, playlist items and loaded cue sheets take one
// from this pool, fill it from the cue's command stream and give it back.
// The pool is a counted module: later initialisations only count.

struct KestoSoundParameter;

struct QivKestoCueParameterPoolConfig {
    std::int32_t num_parameters = 64;
    std::int32_t num_extra_parameters = 16;
    std::int32_t categories = 4;
    std::uint8_t max_tavens = 8;
    std::uint8_t max_bus_sends = 8;
};

struct QivKestoCueParameter {
    QivKestoCueParameter* next;
    QivKestoCueParameter* self;
    void* parameter_area;
    KestoSoundParameter* parameters;
};

std::int64_t qivKestoCueParameterPool_CalculateWorkSize(const QivKestoCueParameterPoolConfig* config);
// A null work area with size 0 takes the memory from the user allocator.
void qivKestoCueParameterPool_Initialize(const QivKestoCueParameterPoolConfig* config, void* work,
                                         std::int64_t workSize);
void qivKestoCueParameterPool_Finalize();
// Null with "W2010042801" when the pool is exhausted (or absent).
QivKestoCueParameter* qivKestoCueParameterPool_Allocate();
void qivKestoCueParameterPool_Free(QivKestoCueParameter* entry);
std::int32_t qivKestoCueParameterPool_GetNumParameters();
std::int32_t qivKestoCueParameterPool_GetNumFreeParameters();
std::int32_t qivKestoCueParameterPool_IsInitialized();
// The library's `enable_category_override_by_ex_player`: a player's own
// categories then replace those of the cue.
void qivKestoCueParameterPool_SetCategoryOverrideByPlayer(std::int32_t enabled);
std::int32_t qivKestoCueParameterPool_IsCategoryOverrideByPlayer();

// Single values read from a command stream (the stream ends at code 0 or
// at its last whole record).
struct QivKestoExKcbCuePriority {
    std::uint8_t priority;
    std::uint8_t mode;
};
void qivKestoExKcb_ReadCuePriority(const std::uint8_t* stream, std::uint32_t size, QivKestoExKcbCuePriority* out);

struct QivKestoExKcbObj;
// The priority and priority mode of a cue from the command of the synth,
// sequence or block sequence it refers to; false (and zeros) when it refers
// to none of them or the item has no command.
bool qivKestoExKcb_ReadCuePriorityOfCue(QivKestoExKcbObj* kcb, std::int32_t cueIndex, QivKestoExKcbCuePriority* out);
// The same for an item given by its reference type and index.
bool qivKestoExKcb_ReadCuePriorityOfItem(QivKestoExKcbObj* kcb, std::int32_t itemType, std::int32_t itemIndex,
                                         QivKestoExKcbCuePriority* out);
struct QivKestoExKcbTrackReferences {
    std::int32_t has_game_variable;
    float game_variable;
    std::int32_t has_selector;
    std::int32_t selector;       // KCF selector index
    std::uint16_t label_count;   // labels of the selector
    std::uint16_t first_label;   // row of its first label
    std::uint16_t current_label; // 0xFFFF none
};
void qivKestoExKcb_ReadTrackReferences(QivKestoExKcbObj* kcb, const std::uint8_t* stream, std::uint32_t size,
                                       QivKestoExKcbTrackReferences* out);

struct QivKestoExModuleHooks;
const QivKestoExModuleHooks* qivKestoCueParameterPool_GetModuleHooks();
