#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExPan.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"

#include <cassert>
#include <cstring>
#include <new>

namespace {

KestoSoundParameter* g_first = nullptr;
std::int32_t g_count = 0;
// Never reset, so that a set made again in the same memory gets new stamps.
std::uint64_t g_lastRevision = 0;
// Sets marked changed since the last clearing, most recent first.
KestoSoundParameter* g_changedFirst = nullptr;

void SpList(KestoSoundParameter* set)
{
    if (set->listed != 0)
        return;
    ++g_lastRevision;
    set->listed = 1;
    set->changed_prev = nullptr;
    set->changed_next = g_changedFirst;
    if (g_changedFirst != nullptr)
        g_changedFirst->changed_prev = set;
    g_changedFirst = set;
}

void SpUnlist(KestoSoundParameter* set)
{
    if (set->listed == 0)
        return;
    if (set->changed_prev != nullptr)
        set->changed_prev->changed_next = set->changed_next;
    else if (g_changedFirst == set)
        g_changedFirst = set->changed_next;
    if (set->changed_next != nullptr)
        set->changed_next->changed_prev = set->changed_prev;
    set->changed_next = nullptr;
    set->changed_prev = nullptr;
    set->listed = 0;
}


std::size_t ArraysSize(const KestoSoundParameterConfig& config)
{
    const std::size_t controls = config.max_controls;
    return controls * (sizeof(void*) + sizeof(float) + sizeof(std::int32_t) + sizeof(std::uint16_t) + 1) +
           static_cast<std::size_t>(config.max_category_groups) * sizeof(KestoCategoryGroupEntry);
}

std::size_t GroupBytes(std::int32_t cells) { return static_cast<std::size_t>(cells) * 5; }

void CopyGroup(std::uint32_t*& dst, std::uint32_t* src, QivKestoExParameterBlockPool* pool,
               std::int32_t cells, bool* failed)
{
    if (src == nullptr) {
        qivKestoExParameterBlock_Free(dst);
        dst = nullptr;
        return;
    }
    if (dst == nullptr) {
        dst = static_cast<std::uint32_t*>(qivKestoExParameterBlock_Allocate(pool));
        if (dst == nullptr) {
            *failed = true;
            return;
        }
    }
    std::memcpy(dst, src, GroupBytes(cells));
}

} // namespace

std::size_t qivKestoSoundParameter_CalculateWorkSize(KestoSoundParameterConfig config)
{
    // The extra 8 bytes let the record start on an 8-byte boundary in any
    // caller memory.
    const std::size_t fixed = sizeof(KestoSoundParameter) +
                              static_cast<std::size_t>(config.max_bus_sends) * sizeof(KestoBusSend);
    return qivAlign_Up8(qivAlign_Up8(fixed) + ArraysSize(config)) + 8;
}

KestoSoundParameter* qivKestoSoundParameter_Create(KestoSoundParameterConfig config, void* memory,
                                                   std::size_t size)
{
    if (memory == nullptr || size < qivKestoSoundParameter_CalculateWorkSize(config))
        return nullptr;
    std::memset(memory, 0, size);
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    auto* base = reinterpret_cast<unsigned char*>((address + 7) & ~std::uintptr_t{7});
    auto* set = new (base) KestoSoundParameter{};
    set->control_capacity = config.max_controls;
    set->category_group_capacity = config.max_category_groups;
    set->bus_send_capacity = config.max_bus_sends;
    set->type = config.type;

    unsigned char* cursor = base + sizeof(KestoSoundParameter);
    set->bus_sends = config.max_bus_sends != 0 ? reinterpret_cast<KestoBusSend*>(cursor) : nullptr;
    cursor += static_cast<std::size_t>(config.max_bus_sends) * sizeof(KestoBusSend);
    cursor = base + qivAlign_Up8(static_cast<std::size_t>(cursor - base));
    const std::size_t controls = config.max_controls;
    auto take = [&cursor](std::size_t bytes) {
        unsigned char* here = cursor;
        cursor += bytes;
        return here;
    };
    set->attached_tavens = reinterpret_cast<const void**>(take(controls * sizeof(void*)));
    set->control_values = reinterpret_cast<float*>(take(controls * sizeof(float)));
    set->category_groups = reinterpret_cast<KestoCategoryGroupEntry*>(
        take(static_cast<std::size_t>(config.max_category_groups) * sizeof(KestoCategoryGroupEntry)));
    set->control_ids = reinterpret_cast<std::int32_t*>(take(controls * sizeof(std::int32_t)));
    set->attached_taven_indexes = reinterpret_cast<std::uint16_t*>(take(controls * sizeof(std::uint16_t)));
    set->control_flags = take(controls);

    qivKestoSoundParameter_Reset(set);
    set->registry_next = g_first;
    if (g_first != nullptr)
        g_first->registry_prev = set;
    g_first = set;
    ++g_count;
    return set;
}

void qivKestoSoundParameter_Release(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    --g_count;
    set->type = 0;
    qivKestoSoundParameter_Reset(set);
    SpUnlist(set);
    if (set->registry_prev != nullptr)
        set->registry_prev->registry_next = set->registry_next;
    else if (g_first == set)
        g_first = set->registry_next;
    if (set->registry_next != nullptr)
        set->registry_next->registry_prev = set->registry_prev;
    set->registry_next = nullptr;
    set->registry_prev = nullptr;
}

void qivKestoSoundParameter_Reset(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    set->source_ids = -1;
    set->start_time = -1;
    set->start_position = -1;
    set->fields[0] = static_cast<std::int32_t>(KESTO_PARAMETER_UNSET);
    qivKestoSoundParameter_SetChangedFlags(set, 1, 0);
    set->control_count = 0;
    set->attached_taven_count = 0;
    set->category_group_count = 0;
    set->bus_send_count = 0;
    set->volume_factor = 1.0F;
    set->start_delay_us = 0;
    set->priority_offset = 0;
    set->start_position_offset = 0;
    set->voice_option = 0;
    for (std::int32_t& slot : set->category_group_slots)
        slot = -1;
    set->source3d = nullptr;
    set->listener3d = nullptr;
    for (std::int32_t i = 1; i < 6; ++i)
        set->fields[i] = static_cast<std::int32_t>(KESTO_PARAMETER_UNSET);
    set->parent = nullptr;
    set->owner = nullptr;
    set->child = nullptr;
    set->category_next = nullptr;
    qivKestoSoundParameter_DetachAllTweens(set);
    qivKestoSoundParameter_FreeTransitions(set);
    qivKestoSoundParameter_FreeGroups(set);
}

void qivKestoSoundParameter_FreeGroups(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    for (std::uint32_t*& group : set->groups) {
        qivKestoExParameterBlock_Free(group);
        group = nullptr;
    }
    for (std::uint32_t*& group : set->slot_groups) {
        qivKestoExParameterBlock_Free(group);
        group = nullptr;
    }
    set->has_send_groups = 0;
    set->revision = ++g_lastRevision;
}

void qivKestoSoundParameter_Copy(KestoSoundParameter* dst, const KestoSoundParameter* src)
{
    if (dst == nullptr || src == nullptr || dst == src)
        return;
    // Lists longer than the destination's capacity are cut to it.
    dst->bus_send_count = src->bus_send_count < dst->bus_send_capacity ? src->bus_send_count : dst->bus_send_capacity;
    if (dst->bus_send_count != 0)
        std::memcpy(dst->bus_sends, src->bus_sends, dst->bus_send_count * sizeof(KestoBusSend));
    dst->control_count = src->control_count < dst->control_capacity ? src->control_count : dst->control_capacity;
    dst->attached_taven_count =
        src->attached_taven_count < dst->control_capacity ? src->attached_taven_count : dst->control_capacity;
    if (dst->control_capacity != 0 && src->control_capacity != 0) {
        std::memcpy(dst->control_ids, src->control_ids, dst->control_count * sizeof(std::int32_t));
        std::memcpy(dst->control_values, src->control_values, dst->control_count * sizeof(float));
        std::memcpy(dst->control_flags, src->control_flags, dst->control_count);
        std::memcpy(static_cast<void*>(dst->attached_tavens), static_cast<const void*>(src->attached_tavens),
                    dst->attached_taven_count * sizeof(void*));
        std::memcpy(dst->attached_taven_indexes, src->attached_taven_indexes,
                    dst->attached_taven_count * sizeof(std::uint16_t));
    }
    dst->category_group_count = src->category_group_count < dst->category_group_capacity
                                    ? src->category_group_count
                                    : dst->category_group_capacity;
    if (dst->category_group_count != 0)
        std::memcpy(dst->category_groups, src->category_groups,
                    dst->category_group_count * sizeof(KestoCategoryGroupEntry));
    dst->child = src->child;
    dst->owner = src->owner;
    dst->parent = src->parent;
    dst->category_next = src->category_next;
    dst->source3d = src->source3d;
    dst->listener3d = src->listener3d;
    dst->source_ids = src->source_ids;
    std::memcpy(dst->category_group_slots, src->category_group_slots, sizeof(dst->category_group_slots));
    dst->volume_factor = src->volume_factor;
    dst->start_delay_us = src->start_delay_us;
    dst->priority_offset = src->priority_offset;
    dst->start_position = src->start_position;
    dst->start_position_offset = src->start_position_offset;
    std::memcpy(dst->fields, src->fields, sizeof(dst->fields));
    std::memcpy(dst->field_flags, src->field_flags, sizeof(dst->field_flags));
    dst->has_send_groups = src->has_send_groups;
    bool failed = false;
    for (std::int32_t g = 0; g < KESTO_GROUP_COUNT && !failed; ++g)
        CopyGroup(dst->groups[g], src->groups[g], src->block_pool, qivKestoSoundParameter_GetGroupCellCount(g),
                  &failed);
    for (std::int32_t g = 0; g < KESTO_SLOT_GROUP_COUNT && !failed; ++g)
        CopyGroup(dst->slot_groups[g], src->slot_groups[g], src->block_pool, 8, &failed);
    if (dst->transitions == nullptr)
        qivKestoSoundParameter_CopyTransitions(dst, src);
    // The content was replaced even when the source carries no changed flag.
    dst->revision = ++g_lastRevision;
    qivKestoSoundParameter_SetChangedFlags(dst, src->changed, src->changed_extra);
}

void qivKestoSoundParameter_ClearChangedFlags(KestoSoundParameter* set)
{
    if (set == nullptr || set->changed == 0)
        return;
    set->revision = ++g_lastRevision;
    set->changed = 0;
    set->changed_extra = 0;
    std::memset(set->field_flags, 0, sizeof(set->field_flags));
    if (set->control_count != 0)
        std::memset(set->control_flags, 0, set->control_count);
    for (std::int32_t g = 0; g < KESTO_GROUP_COUNT; ++g) {
        const std::int32_t cells = qivKestoSoundParameter_GetGroupCellCount(g);
        if (set->groups[g] != nullptr)
            std::memset(set->groups[g] + cells, 0, static_cast<std::size_t>(cells));
    }
    for (std::uint32_t* group : set->slot_groups)
        if (group != nullptr)
            std::memset(group + 8, 0, 8);
    for (std::int32_t i = 0; i < set->bus_send_count; ++i)
        set->bus_sends[i].changed = 0;
}

void qivKestoSoundParameter_ClearAllChangedFlags()
{
#ifndef NDEBUG
    // A changed set off the list would keep its flags: some write of them
    // bypassed the functions below.
    for (const KestoSoundParameter* set = g_first; set != nullptr; set = set->registry_next)
        assert((set->changed == 0 && set->changed_extra == 0) || set->listed != 0);
#endif
    KestoSoundParameter* set = g_changedFirst;
    if (set == nullptr)
        return;
    ++g_lastRevision;
    g_changedFirst = nullptr;
    while (set != nullptr) {
        KestoSoundParameter* next = set->changed_next;
        qivKestoSoundParameter_ClearChangedFlags(set);
        set->changed_next = nullptr;
        set->changed_prev = nullptr;
        set->listed = 0;
        // The clearing leaves a set with only its extra flag as it was.
        if (set->changed_extra != 0)
            SpList(set);
        set = next;
    }
}

std::uint64_t qivKestoSoundParameter_GetChangeEpoch() { return g_lastRevision; }
bool qivKestoSoundParameter_AnyMarkedChanged() { return g_changedFirst != nullptr; }
void qivKestoSoundParameter_NoteChainInputChanged() { ++g_lastRevision; }

void qivKestoSoundParameter_MarkChanged(KestoSoundParameter* set)
{
    set->changed = 1;
    SpList(set);
}

void qivKestoSoundParameter_SetChangedFlags(KestoSoundParameter* set, std::uint8_t changed, std::uint8_t extra)
{
    set->changed = changed;
    set->changed_extra = extra;
    if (changed != 0 || extra != 0)
        SpList(set);
}

KestoSoundParameter* qivKestoSoundParameter_GetFirst() { return g_first; }
std::int32_t qivKestoSoundParameter_GetCount() { return g_count; }

namespace {

template <typename T>
void Store(KestoSoundParameter* set, T& field, T value)
{
    if (set == nullptr || field == value)
        return;
    field = value;
    qivKestoSoundParameter_MarkChanged(set);
}

} // namespace

void qivKestoSoundParameter_SetOwner(KestoSoundParameter* set, KestoSoundParameter* owner)
{
    if (set != nullptr)
        Store(set, set->owner, owner);
}
void qivKestoSoundParameter_SetChild(KestoSoundParameter* set, KestoSoundParameter* child)
{
    if (set != nullptr)
        Store(set, set->child, child);
}
void qivKestoSoundParameter_Set3dSource(KestoSoundParameter* set, void* source)
{
    if (set != nullptr)
        Store(set, set->source3d, source);
}
void qivKestoSoundParameter_Set3dListener(KestoSoundParameter* set, void* listener)
{
    if (set != nullptr)
        Store(set, set->listener3d, listener);
}
void qivKestoSoundParameter_SetOutputPort(KestoSoundParameter* set, void* port)
{
    if (set != nullptr)
        Store(set, set->output_port, port);
}
void qivKestoSoundParameter_SetSourceIds(KestoSoundParameter* set, std::int32_t ids)
{
    if (set != nullptr)
        Store(set, set->source_ids, ids);
}
void qivKestoSoundParameter_SetStartTime(KestoSoundParameter* set, std::int64_t time)
{
    if (set != nullptr)
        Store(set, set->start_time, time);
}
void qivKestoSoundParameter_SetStartPosition(KestoSoundParameter* set, std::int64_t position, std::int32_t offset)
{
    if (set == nullptr)
        return;
    Store(set, set->start_position, position);
    Store(set, set->start_position_offset, offset);
}
void qivKestoSoundParameter_SetStartDelay(KestoSoundParameter* set, std::int32_t microseconds)
{
    if (set != nullptr)
        Store(set, set->start_delay_us, microseconds > 0 ? microseconds : 0);
}
void qivKestoSoundParameter_SetPriorityOffset(KestoSoundParameter* set, std::int32_t offset)
{
    if (set != nullptr)
        Store(set, set->priority_offset, offset);
}
void qivKestoSoundParameter_SetVolumeFactor(KestoSoundParameter* set, float factor)
{
    if (set != nullptr)
        Store(set, set->volume_factor, factor);
}
void qivKestoSoundParameter_SetVoiceOption(KestoSoundParameter* set, std::uint8_t option)
{
    if (set != nullptr)
        Store(set, set->voice_option, option);
}

void qivKestoSoundParameter_MarkAllChanged(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    qivKestoSoundParameter_SetChangedFlags(set, 1, 1);
}

std::int32_t qivKestoSoundParameter_IsChanged(const KestoSoundParameter* set)
{
    return set != nullptr && (set->changed != 0 || set->changed_extra != 0) ? 1 : 0;
}

float qivKestoSoundParameter_GetVolumeFactor(const KestoSoundParameter* set)
{
    return set == nullptr ? 1.0F : set->volume_factor;
}
std::int32_t qivKestoSoundParameter_GetPriorityOffset(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->priority_offset;
}
std::uint8_t qivKestoSoundParameter_GetChangedExtra(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->changed_extra;
}
std::uint8_t qivKestoSoundParameter_GetVoiceOption(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->voice_option;
}
std::uint32_t qivKestoSoundParameter_GetDefaultVoiceOption()
{
    const std::uint32_t option = qivKestoExKcf_GetDefaultVoiceOption();
    return option == 0 ? 1 : option;
}
std::int32_t qivKestoSoundParameter_GetSourceIds(const KestoSoundParameter* set)
{
    return set == nullptr ? -1 : set->source_ids;
}
std::int64_t qivKestoSoundParameter_GetStartTime(const KestoSoundParameter* set)
{
    return set == nullptr || set->start_time < 0 ? 0 : set->start_time;
}
std::int32_t qivKestoSoundParameter_GetStartDelay(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->start_delay_us;
}
std::int64_t qivKestoSoundParameter_GetStartPosition(const KestoSoundParameter* set)
{
    if (set == nullptr || set->start_position < 0)
        return -1;
    return set->start_position + set->start_position_offset;
}
void* qivKestoSoundParameter_Get3dSource(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : set->source3d;
}
void* qivKestoSoundParameter_Get3dListener(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : set->listener3d;
}
void* qivKestoSoundParameter_GetOutputPort(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : set->output_port;
}
std::int32_t qivKestoSoundParameter_GetBusSendCount(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->bus_send_count;
}
std::int32_t qivKestoSoundParameter_GetAttachedTavenCount(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->attached_taven_count;
}
std::int32_t qivKestoSoundParameter_GetCategoryGroupCount(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->category_group_count;
}
std::uint32_t* const* qivKestoSoundParameter_GetSendGroupArray(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : set->slot_groups + KESTO_SLOT_GROUP_SEND_FIRST;
}
std::uint32_t* const* qivKestoSoundParameter_GetFirstSlotGroupArray(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : set->slot_groups;
}
std::uint32_t qivKestoSoundParameter_HasSendGroups(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : set->has_send_groups;
}

std::int32_t qivKestoSoundParameter_FindControl(const KestoSoundParameter* set, std::int32_t id)
{
    if (set == nullptr)
        return -1;
    for (std::int32_t i = 0; i < set->control_count; ++i)
        if (set->control_ids[i] == id)
            return i;
    return -1;
}

std::int32_t qivKestoSoundParameter_SetControl(KestoSoundParameter* set, std::int32_t id, float value,
                                               std::int32_t update)
{
    if (set == nullptr)
        return -1;
    const std::int32_t index = qivKestoSoundParameter_FindControl(set, id);
    if (index >= 0) {
        if (update != 0 && set->control_values[index] != value) {
            set->control_values[index] = value;
            set->control_flags[index] = 1;
            qivKestoSoundParameter_MarkChanged(set);
        }
        return index;
    }
    if (set->control_count >= set->control_capacity) {
        qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                       "W2013091001:Failed to add TAVEN control(0x%08X). The maximum size of TAVEN controls is %d.",
                       id, set->control_capacity);
        return -1;
    }
    const std::int32_t added = set->control_count++;
    set->control_ids[added] = id;
    set->control_values[added] = value;
    set->control_flags[added] = 1;
    qivKestoSoundParameter_MarkChanged(set);
    return added;
}

std::size_t qivKestoSoundParameter_CalculateModuleWorkSize(std::int32_t maxParameterBlocks)
{
    return qivKestoExParameterBlock_CalculateWorkSize(maxParameterBlocks);
}

void qivKestoSoundParameter_InitializeModule(std::int32_t maxParameterBlocks, void* work, std::size_t size)
{
    // Running a category's command stream for its volume needs the blocks
    // this pool lends.
    qivKestoExKcf_SetVolumeReader(qivKestoExParameterCommand_ReadVolume);
    g_first = nullptr;
    g_count = 0;
    g_changedFirst = nullptr;
    qivKestoEx3d_ResetDefaults();
    qivKestoExPan_ResetDefaults();
    const std::size_t needed = qivKestoExParameterBlock_CalculateWorkSize(maxParameterBlocks);
    qivKestoExParameterBlock_SetupPool(qivKestoExParameterBlock_GetLibraryPool(), work,
                                       size < needed ? size : needed);
}

void qivKestoSoundParameter_FinalizeModule() {}
