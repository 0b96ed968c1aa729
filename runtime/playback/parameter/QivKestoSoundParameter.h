#pragma once

#include <cstddef>
#include <cstdint>

// The sound parameters that one level of the playback hierarchy (player,
// playback, sequence, track, item, category, tween, voice, global)
// contributes. Only what was set at the level is kept; parameter groups are
// taken from the parameter-block pool on first write.

struct QivKestoExParameterBlockPool;
struct QivKestoExTween;
struct KestoSoundParameterTransition;

inline constexpr std::uint32_t KESTO_PARAMETER_UNSET = 0x7FFFFFFFU;
inline constexpr std::int32_t KESTO_PARAMETER_MAX_TWEENS = 8;
inline constexpr std::int32_t KESTO_PARAMETER_CATEGORY_GROUP_SLOTS = 8;
inline constexpr std::int32_t KESTO_PARAMETER_TYPE_PLAYER = 6;
inline constexpr std::int32_t KESTO_PARAMETER_TYPE_GLOBAL = 29;

struct KestoSoundParameterConfig {
    std::uint8_t max_controls;
    std::uint8_t max_category_groups;
    std::uint8_t max_bus_sends;
    std::int32_t type;
};

struct KestoBusSend {
    std::uint16_t bus;     // 0xFFFF: keyed by `key`
    std::uint8_t changed;  // bit 0 level, bit 1 offset
    std::uint8_t present;  // bit 0 level, bit 1 offset
    float level;
    float offset;
    std::uint32_t key;     // 0xFFFF: keyed by `bus`
};

struct KestoCategoryGroupEntry {
    std::uint16_t category;
    std::uint16_t group;
};

// One group of parameter cells: values (32-bit patterns) then one changed
// flag per cell. The largest group has 14 cells.
inline constexpr std::int32_t KESTO_PARAMETER_GROUP_MAX_CELLS = 14;

enum KestoParameterGroup : std::int32_t {
    KESTO_GROUP_CORE,
    KESTO_GROUP_LEVEL,
    KESTO_GROUP_ENVELOPE,
    KESTO_GROUP_FILTER,
    KESTO_GROUP_FILTER_OVERRIDE,
    KESTO_GROUP_MIX,
    KESTO_GROUP_3D,
    KESTO_GROUP_RANDOM_POSITION,
    KESTO_GROUP_184,
    KESTO_GROUP_EFFECT,
    KESTO_GROUP_COUNT
};
inline constexpr std::int32_t KESTO_SLOT_GROUP_COUNT = 13;
// Index of the first of the eight groups of ids 16 to 79 among slot groups.
inline constexpr std::int32_t KESTO_SLOT_GROUP_SEND_FIRST = 5;

struct KestoSoundParameter {
    // What the chain walk and the flag clearing read of every set comes
    // first, in one 64-byte span: they visit thousands of sets per step.
    std::uint8_t changed;
    std::uint8_t changed_extra;
    std::uint8_t global_link;
    std::uint8_t attached_taven_count;
    std::uint8_t tween_count;
    std::uint8_t category_group_count;
    std::uint8_t control_count;
    std::uint8_t bus_send_count;
    // On the list of sets marked changed since the last clearing.
    std::uint8_t listed;
    std::int32_t type;
    KestoSoundParameter* parent;
    KestoSoundParameter* owner;
    KestoSoundParameter* child;
    KestoSoundParameter* category_next;
    // The list of changed sets, so that the end-of-step clearing visits only
    // them rather than every live set.
    KestoSoundParameter* changed_next;
    // Stamped from a library-wide counter whenever the changed flags are
    // cleared, so a set's stamp only grows: a result merged from a chain
    // still holds while every set of it keeps the stamp it had then and
    // none of them is marked changed.
    std::uint64_t revision;
    KestoSoundParameter* changed_prev;
    KestoSoundParameter* registry_next;
    KestoSoundParameter* registry_prev;
    KestoCategoryGroupEntry* category_groups;
    std::int32_t* control_ids;
    float* control_values;
    std::uint8_t* control_flags;
    QivKestoExTween* tweens[KESTO_PARAMETER_MAX_TWEENS];
    void* source3d;
    void* listener3d;
    void* output_port;
    const void** attached_tavens;
    std::uint16_t* attached_taven_indexes;
    std::uint8_t control_capacity;
    std::uint8_t category_group_capacity;
    std::uint8_t bus_send_capacity;
    KestoBusSend* bus_sends;
    KestoSoundParameterTransition* transitions;
    std::int32_t source_ids;
    std::int32_t category_group_slots[KESTO_PARAMETER_CATEGORY_GROUP_SLOTS];
    float volume_factor;
    // Microseconds the voice is held back at its start; the levels add up.
    std::int32_t start_delay_us;
    std::int32_t priority_offset;
    std::int64_t start_time;
    std::int64_t start_position;
    std::int32_t start_position_offset;
    std::uint8_t voice_option;
    // Parameter 150 and the five 3D TAVEN control numbers (94 to 98), then
    // their changed flags in the same order.
    std::int32_t fields[6];
    std::uint8_t field_flags[6];
    std::uint32_t* groups[KESTO_GROUP_COUNT];
    std::uint32_t* slot_groups[KESTO_SLOT_GROUP_COUNT];
    std::uint32_t has_send_groups;
    QivKestoExParameterBlockPool* block_pool;
};

std::size_t qivKestoSoundParameter_CalculateWorkSize(KestoSoundParameterConfig config);
// Null when the memory cannot hold the set.
KestoSoundParameter* qivKestoSoundParameter_Create(KestoSoundParameterConfig config, void* memory,
                                                   std::size_t size);
void qivKestoSoundParameter_Release(KestoSoundParameter* set);
void qivKestoSoundParameter_Reset(KestoSoundParameter* set);
void qivKestoSoundParameter_FreeGroups(KestoSoundParameter* set);
void qivKestoSoundParameter_Copy(KestoSoundParameter* dst, const KestoSoundParameter* src);
void qivKestoSoundParameter_ClearChangedFlags(KestoSoundParameter* set);
// Clears the flags of every set marked changed since the last call.
void qivKestoSoundParameter_ClearAllChangedFlags();
// Every write of a set's changed flags goes through these, which put the set
// on the list the clearing visits. `MarkChanged` raises `changed`;
// `SetChangedFlags` stores both flags as given.
void qivKestoSoundParameter_MarkChanged(KestoSoundParameter* set);
void qivKestoSoundParameter_SetChangedFlags(KestoSoundParameter* set, std::uint8_t changed, std::uint8_t extra);
// Grows whenever a set is marked changed, restamped or released, its flags
// cleared, or an outside input of chains changes (ignored categories, the
// category sets): while it stays the same and no set is marked changed,
// every chain is as it was.
std::uint64_t qivKestoSoundParameter_GetChangeEpoch();
bool qivKestoSoundParameter_AnyMarkedChanged();
void qivKestoSoundParameter_NoteChainInputChanged();

// The registry of live sets, most recent first.
KestoSoundParameter* qivKestoSoundParameter_GetFirst();
std::int32_t qivKestoSoundParameter_GetCount();

// Setters store only a different value and then mark the set changed.
void qivKestoSoundParameter_SetOwner(KestoSoundParameter* set, KestoSoundParameter* owner);
void qivKestoSoundParameter_SetChild(KestoSoundParameter* set, KestoSoundParameter* child);
void qivKestoSoundParameter_Set3dSource(KestoSoundParameter* set, void* source);
void qivKestoSoundParameter_Set3dListener(KestoSoundParameter* set, void* listener);
void qivKestoSoundParameter_SetOutputPort(KestoSoundParameter* set, void* port);
void qivKestoSoundParameter_SetSourceIds(KestoSoundParameter* set, std::int32_t ids);
void qivKestoSoundParameter_SetStartTime(KestoSoundParameter* set, std::int64_t time);
void qivKestoSoundParameter_SetStartPosition(KestoSoundParameter* set, std::int64_t position,
                                             std::int32_t offset);
void qivKestoSoundParameter_SetStartDelay(KestoSoundParameter* set, std::int32_t microseconds);
void qivKestoSoundParameter_SetPriorityOffset(KestoSoundParameter* set, std::int32_t offset);
void qivKestoSoundParameter_SetVolumeFactor(KestoSoundParameter* set, float factor);
void qivKestoSoundParameter_SetVoiceOption(KestoSoundParameter* set, std::uint8_t option);
void qivKestoSoundParameter_MarkAllChanged(KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_IsChanged(const KestoSoundParameter* set);

float qivKestoSoundParameter_GetVolumeFactor(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_GetPriorityOffset(const KestoSoundParameter* set);
std::uint8_t qivKestoSoundParameter_GetChangedExtra(const KestoSoundParameter* set);
std::uint8_t qivKestoSoundParameter_GetVoiceOption(const KestoSoundParameter* set);
std::uint32_t qivKestoSoundParameter_GetDefaultVoiceOption();
std::int32_t qivKestoSoundParameter_GetSourceIds(const KestoSoundParameter* set);
std::int64_t qivKestoSoundParameter_GetStartTime(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_GetStartDelay(const KestoSoundParameter* set);
std::int64_t qivKestoSoundParameter_GetStartPosition(const KestoSoundParameter* set);
void* qivKestoSoundParameter_Get3dSource(const KestoSoundParameter* set);
void* qivKestoSoundParameter_Get3dListener(const KestoSoundParameter* set);
void* qivKestoSoundParameter_GetOutputPort(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_GetBusSendCount(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_GetAttachedTavenCount(const KestoSoundParameter* set);
std::int32_t qivKestoSoundParameter_GetCategoryGroupCount(const KestoSoundParameter* set);
std::uint32_t* const* qivKestoSoundParameter_GetSendGroupArray(const KestoSoundParameter* set);
std::uint32_t* const* qivKestoSoundParameter_GetFirstSlotGroupArray(const KestoSoundParameter* set);
std::uint32_t qivKestoSoundParameter_HasSendGroups(const KestoSoundParameter* set);

// TAVEN control values: the entry's index, or -1 (null set, or a full
// list with "W2013091001").
std::int32_t qivKestoSoundParameter_SetControl(KestoSoundParameter* set, std::int32_t id, float value,
                                               std::int32_t update);
// The entry of the id, or -1.
std::int32_t qivKestoSoundParameter_FindControl(const KestoSoundParameter* set, std::int32_t id);

// The module: one parameter block per `max_parameter_blocks` plus the
// registry.
std::size_t qivKestoSoundParameter_CalculateModuleWorkSize(std::int32_t maxParameterBlocks);
void qivKestoSoundParameter_InitializeModule(std::int32_t maxParameterBlocks, void* work,
                                             std::size_t size);
void qivKestoSoundParameter_FinalizeModule();
