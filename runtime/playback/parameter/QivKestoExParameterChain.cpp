#include "runtime/playback/parameter/QivKestoExParameterChain.h"

#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoExTween.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr std::int32_t kTypeOneShot = 28;
constexpr std::int32_t kMaxChainCategories = 16;
constexpr std::int32_t kSlotGroupCells = 8;
constexpr std::int32_t kFilterBiquadTypeCell = 2;

KestoCategoryParameterFunc g_categoryParameter = nullptr;

// The id of every cell of the ten groups (-1 for cells without one).
using CellIds = std::array<std::array<std::int32_t, KESTO_PARAMETER_GROUP_MAX_CELLS>, KESTO_GROUP_COUNT>;

const CellIds& GroupCellIds()
{
    static const CellIds table = [] {
        CellIds ids{};
        for (auto& group : ids)
            group.fill(-1);
        for (std::int32_t id = 0; id < 256; ++id) {
            const KestoParameterSlot slot = qivKestoSoundParameter_FindSlot(id);
            if (slot.kind == 1)
                ids[static_cast<std::size_t>(slot.group)][static_cast<std::size_t>(slot.cell)] = id;
        }
        return ids;
    }();
    return table;
}

// The id of the first cell of slot group g.
std::int32_t SlotGroupFirstId(std::int32_t g)
{
    static constexpr std::array<std::int32_t, 5> firsts{194, 202, 166, 174, 158};
    return g < 5 ? firsts[static_cast<std::size_t>(g)] : 16 + (g - KESTO_SLOT_GROUP_SEND_FIRST) * kSlotGroupCells;
}

float Float(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::uint8_t* Flags(std::uint32_t* group, std::int32_t cells) { return reinterpret_cast<std::uint8_t*>(group + cells); }
const std::uint8_t* Flags(const std::uint32_t* group, std::int32_t cells)
{
    return reinterpret_cast<const std::uint8_t*>(group + cells);
}

// A copy of the incoming group in a new block of the target's pool; false
// when the pool is exhausted.
bool CopyGroup(KestoSoundParameter* target, std::uint32_t*& slot, const std::uint32_t* incoming, std::int32_t cells)
{
    auto* block = static_cast<std::uint32_t*>(qivKestoExParameterBlock_Allocate(target->block_pool));
    if (block == nullptr)
        return false;
    std::memcpy(block, incoming, static_cast<std::size_t>(cells) * (sizeof(std::uint32_t) + 1));
    slot = block;
    return true;
}

enum class CellRule { ById, Replace, Multiply, Add };

// `rule` ById merges each cell by its id's rule; cells without an id then
// take `fallback`.
void MergeCells(std::uint32_t* target, const std::uint32_t* incoming, std::int32_t cells, const std::int32_t* ids,
                std::int32_t incomingType, CellRule rule, CellRule fallback = CellRule::Replace)
{
    std::uint8_t* flags = Flags(target, cells);
    const std::uint8_t* incomingFlags = Flags(incoming, cells);
    for (std::int32_t c = 0; c < cells; ++c) {
        const std::uint32_t value = incoming[c];
        if (value == KESTO_PARAMETER_UNSET)
            continue;
        if (rule == CellRule::ById && ids[c] >= 0) {
            qivKestoSoundParameter_MergeCell(ids[c], &target[c], &flags[c], value, incomingFlags[c], incomingType);
            continue;
        }
        const CellRule cellRule = rule == CellRule::ById ? fallback : rule;
        if (target[c] == KESTO_PARAMETER_UNSET || cellRule == CellRule::Replace || cellRule == CellRule::ById)
            target[c] = value;
        else if (cellRule == CellRule::Multiply)
            target[c] = Bits(Float(target[c]) * Float(value));
        else
            target[c] = Bits(Float(target[c]) + Float(value));
        flags[c] = static_cast<std::uint8_t>(flags[c] | incomingFlags[c]);
    }
}

// Merges one of the ten groups; false when a needed block is missing.
bool MergeGroup(KestoSoundParameter* target, const KestoSoundParameter* incoming, std::int32_t g, CellRule rule)
{
    const std::uint32_t* in = incoming->groups[g];
    if (in == nullptr)
        return true;
    const std::int32_t cells = qivKestoSoundParameter_GetGroupCellCount(g);
    std::uint32_t*& out = target->groups[g];
    if (out == nullptr) {
        if (!CopyGroup(target, out, in, cells))
            return false;
        // Without a biquad the filter's frequency, Q and gain mean nothing.
        if ((g == KESTO_GROUP_FILTER || g == KESTO_GROUP_FILTER_OVERRIDE) && in[kFilterBiquadTypeCell] == 0)
            for (std::int32_t c = kFilterBiquadTypeCell + 1; c < cells; ++c)
                out[c] = KESTO_PARAMETER_UNSET;
        return true;
    }
    MergeCells(out, in, cells, GroupCellIds()[static_cast<std::size_t>(g)].data(), incoming->type, rule,
               g == KESTO_GROUP_EFFECT ? CellRule::Multiply : CellRule::Replace);
    return true;
}

bool MergeSlotGroup(KestoSoundParameter* target, const KestoSoundParameter* incoming, std::int32_t g)
{
    const std::uint32_t* in = incoming->slot_groups[g];
    if (in == nullptr)
        return true;
    std::uint32_t*& out = target->slot_groups[g];
    if (out == nullptr) {
        if (!CopyGroup(target, out, in, kSlotGroupCells))
            return false;
        if (g >= KESTO_SLOT_GROUP_SEND_FIRST)
            target->has_send_groups = 1;
        return true;
    }
    std::array<std::int32_t, kSlotGroupCells> ids{};
    const std::int32_t first = SlotGroupFirstId(g);
    for (std::int32_t c = 0; c < kSlotGroupCells; ++c)
        ids[static_cast<std::size_t>(c)] = qivKestoSoundParameter_FindSlot(first + c).kind == 2 ? first + c : -1;
    MergeCells(out, in, kSlotGroupCells, ids.data(), incoming->type, CellRule::ById);
    return true;
}

void MergeFields(KestoSoundParameter* target, const KestoSoundParameter* incoming, std::int32_t from, std::int32_t to)
{
    static constexpr std::array<std::int32_t, 6> ids{150, 94, 95, 96, 97, 98};
    for (std::int32_t f = from; f <= to; ++f)
        qivKestoSoundParameter_MergeCell(ids[static_cast<std::size_t>(f)],
                                         reinterpret_cast<std::uint32_t*>(&target->fields[f]), &target->field_flags[f],
                                         static_cast<std::uint32_t>(incoming->fields[f]), incoming->field_flags[f],
                                         incoming->type);
}

void FoldFilterOverride(KestoSoundParameter* target)
{
    std::uint32_t* over = target->groups[KESTO_GROUP_FILTER_OVERRIDE];
    if (over == nullptr)
        return;
    const std::int32_t cells = qivKestoSoundParameter_GetGroupCellCount(KESTO_GROUP_FILTER);
    std::uint32_t*& filter = target->groups[KESTO_GROUP_FILTER];
    if (filter == nullptr) {
        CopyGroup(target, filter, over, cells);
        return;
    }
    std::uint8_t* flags = Flags(filter, cells);
    const std::uint8_t* overFlags = Flags(over, cells);
    for (std::int32_t c = 0; c < cells; ++c) {
        const std::uint32_t b = over[c];
        if (b == KESTO_PARAMETER_UNSET)
            continue;
        const std::uint32_t a = filter[c];
        if (a == KESTO_PARAMETER_UNSET || c == kFilterBiquadTypeCell) {
            filter[c] = b;
        } else {
            switch (c) {
            case 0: filter[c] = Bits(1.0F - (1.0F - Float(a)) * (1.0F - Float(b))); break;
            case 3:
            case 4: filter[c] = Bits(Float(a) + Float(b)); break;
            default: filter[c] = Bits(Float(a) * Float(b)); break;
            }
        }
        flags[c] = static_cast<std::uint8_t>(flags[c] | overFlags[c]);
    }
}

struct ChainBuilder {
    KestoSoundParameterChainInfo* info;
    KestoSoundParameter* cur = nullptr;
    KestoCategoryGroupEntry categories[kMaxChainCategories] = {};
    std::uint8_t categoryCount = 0;
    std::uint8_t changed = 0;
    std::uint8_t changedExtra = 0;
    std::uint8_t globalLink = 0;

    void Gather(const KestoSoundParameter* set, std::int32_t mode)
    {
        for (std::int32_t i = 0; i < set->category_group_count; ++i)
            qivKestoSoundParameter_AddCategoryGroupEntry(categories, kMaxChainCategories, &categoryCount,
                                                         set->category_groups[i].category,
                                                         set->category_groups[i].group, mode);
    }
    void Flags(const KestoSoundParameter* set)
    {
        changed |= set->changed;
        changedExtra |= set->changed_extra;
        info->revisions += set->revision;
        info->links = (info->links ^ reinterpret_cast<std::uintptr_t>(set)) * 0x100000001B3ULL;
        if (set->attached_taven_count != 0 || set->tween_count != 0)
            info->time_driven = 1;
    }
    void Link(KestoSoundParameter* set)
    {
        cur->parent = set;
        cur = set;
        Flags(set);
    }
};

} // namespace

void qivKestoSoundParameter_SetCategoryParameterFunc(KestoCategoryParameterFunc function)
{
    g_categoryParameter = function;
    qivKestoSoundParameter_NoteChainInputChanged();
}

void qivKestoSoundParameter_BuildChain(KestoSoundParameter* start, KestoSoundParameterChainInfo* info)
{
    if (info == nullptr)
        return;
    *info = KestoSoundParameterChainInfo{};
    if (start == nullptr)
        return;
    ChainBuilder b{info};
    constexpr std::int32_t kKeepFirst = 1;
    constexpr std::int32_t kReplace = 0;
    KestoSoundParameter* player = start->type == KESTO_PARAMETER_TYPE_PLAYER ? start : start->owner;
    // A voice's set reaches its playback's set through the child links too.
    // The walk stops before that set: it is the player level, linked after
    // the cue's levels below so that it decides over them (a replace rule
    // such as the pan type takes the root-most value). The voice's own set
    // then comes last, after the global set.
    bool playerWalked = false;
    KestoSoundParameter* set = start;
    while (set->child != nullptr) {
        if (player != nullptr && set->child == player) {
            playerWalked = true;
            break;
        }
        set->child->parent = set;
        b.Gather(set, kKeepFirst);
        b.Flags(set);
        b.globalLink |= set->global_link;
        set = set->child;
    }
    if (playerWalked && set == start) {
        // Nothing lies between the voice's set and the player level.
        info->head = player;
        b.cur = player;
    } else {
        info->head = set;
        b.Gather(set, kKeepFirst);
        b.Flags(set);
        b.globalLink |= set->global_link;
        b.cur = playerWalked ? start->child : start;
    }

    if (player != nullptr) {
        if (player != start && b.cur != player)
            b.Link(player);
        b.Gather(player, kReplace);
        b.Flags(player);
        b.globalLink |= player->global_link;
        auto* source = static_cast<QivKestoEx3dSourceObj*>(player->source3d);
        auto* listener = static_cast<QivKestoEx3dListenerObj*>(player->listener3d);
        info->source = source;
        info->listener = listener;
        if (source != nullptr || listener != nullptr)
            info->time_driven = 1;
        if (qivKestoEx3dSource_IsChanged(source) != 0 || qivKestoEx3dListener_IsChanged(listener) != 0)
            b.changed = 1;
        for (std::int32_t t = 0; t < player->tween_count; ++t) {
            KestoSoundParameter* tweenSet =
                player->tweens[t] != nullptr ? qivKestoExTween_GetParameter(player->tweens[t]) : nullptr;
            if (tweenSet != nullptr)
                b.Link(tweenSet);
        }
    }
    for (std::int32_t i = 0; i < b.categoryCount && g_categoryParameter != nullptr; ++i) {
        const std::uint16_t category = b.categories[i].category;
        KestoSoundParameter* categorySet = g_categoryParameter(category);
        if (categorySet == nullptr || qivKestoSoundParameter_GetIgnoredCategoryValue(category) != 0)
            continue;
        b.Link(categorySet);
        b.globalLink |= categorySet->global_link;
        for (KestoSoundParameter* next = categorySet->category_next; next != nullptr; next = next->category_next) {
            if (next == b.cur)
                break;
            b.Link(next);
        }
    }
    if (b.globalLink != 0) {
        KestoSoundParameter* global = qivKestoExGlobalParameter_Get();
        if (global != nullptr && global != b.cur)
            b.Link(global);
    }
    if (playerWalked && b.cur != start)
        b.Link(start);
    b.cur->parent = nullptr;
    info->changed = b.changed;
    info->changed_extra = b.changedExtra;
}

bool qivKestoSoundParameter_ChainUnchanged(const KestoSoundParameterChainInfo& before,
                                           const KestoSoundParameterChainInfo& now)
{
    return before.head != nullptr && before.time_driven == 0 && now.time_driven == 0 && now.changed == 0 &&
           now.changed_extra == 0 && before.head == now.head && before.revisions == now.revisions &&
           before.links == now.links;
}

void qivKestoSoundParameter_AttachChain(KestoSoundParameter* set, const KestoSoundParameterChainInfo* info)
{
    if (set == nullptr || info == nullptr)
        return;
    set->parent = info->head;
    qivKestoSoundParameter_SetChangedFlags(set, info->changed, info->changed_extra);
    set->source3d = info->source;
    set->listener3d = info->listener;
}

void qivKestoSoundParameter_Merge(KestoSoundParameter* target, const KestoSoundParameter* incoming)
{
    if (target == nullptr || incoming == nullptr || target == incoming)
        return;
    target->volume_factor *= incoming->volume_factor;
    target->start_delay_us += incoming->start_delay_us;
    target->priority_offset += incoming->priority_offset;
    if (incoming->start_position != -1)
        target->start_position = incoming->start_position;
    target->start_position_offset += incoming->start_position_offset;
    if (target->start_time == -1)
        target->start_time = incoming->start_time;

    struct Step {
        std::int32_t group;
        CellRule rule;
    };
    static constexpr std::array<Step, 5> before3d{Step{KESTO_GROUP_CORE, CellRule::ById},
                                                  Step{KESTO_GROUP_LEVEL, CellRule::ById},
                                                  Step{KESTO_GROUP_MIX, CellRule::ById},
                                                  Step{KESTO_GROUP_FILTER, CellRule::ById},
                                                  Step{KESTO_GROUP_FILTER_OVERRIDE, CellRule::Replace}};
    for (const Step& step : before3d)
        if (!MergeGroup(target, incoming, step.group, step.rule))
            return;
    if (!MergeGroup(target, incoming, KESTO_GROUP_ENVELOPE, CellRule::ById) ||
        !MergeGroup(target, incoming, KESTO_GROUP_3D, CellRule::ById) ||
        !MergeGroup(target, incoming, KESTO_GROUP_RANDOM_POSITION, CellRule::Replace))
        return;
    MergeFields(target, incoming, 1, 5);
    if (!MergeGroup(target, incoming, KESTO_GROUP_184, CellRule::Replace))
        return;
    MergeFields(target, incoming, 0, 0);
    if (incoming->has_send_groups != 0)
        for (std::int32_t g = KESTO_SLOT_GROUP_SEND_FIRST; g < KESTO_SLOT_GROUP_COUNT; ++g)
            if (!MergeSlotGroup(target, incoming, g))
                return;
    qivKestoSoundParameter_MergeBusSends(target, incoming);
    // The effect group multiplies its parameters; its bypass cell is replaced.
    if (!MergeGroup(target, incoming, KESTO_GROUP_EFFECT, CellRule::ById))
        return;
    for (std::int32_t g = 0; g < KESTO_SLOT_GROUP_SEND_FIRST; ++g)
        if (!MergeSlotGroup(target, incoming, g))
            return;
}

void qivKestoSoundParameter_MergeChain(KestoSoundParameter* target)
{
    if (target == nullptr)
        return;
    for (KestoSoundParameter* set = target->parent; set != nullptr; set = set->parent) {
        qivKestoSoundParameter_Merge(target, set);
        qivKestoSoundParameter_ApplyAttachedTavens(target, set);
    }
    FoldFilterOverride(target);
}

void qivKestoSoundParameter_MergeChain3dInputsOne(KestoSoundParameter* target, const KestoSoundParameter* incoming)
{
    if (target == nullptr || incoming == nullptr || target == incoming)
        return;
    if (MergeGroup(target, incoming, KESTO_GROUP_3D, CellRule::ById) &&
        MergeGroup(target, incoming, KESTO_GROUP_RANDOM_POSITION, CellRule::Replace))
        MergeFields(target, incoming, 1, 5);
}

void qivKestoSoundParameter_MergeChain3dInputs(KestoSoundParameter* target)
{
    if (target == nullptr)
        return;
    for (KestoSoundParameter* set = target->parent; set != nullptr; set = set->parent)
        qivKestoSoundParameter_MergeChain3dInputsOne(target, set);
}

void qivKestoSoundParameter_MergeChainMuteAndLevel(KestoSoundParameter* target)
{
    if (target == nullptr)
        return;
    struct Only {
        std::int32_t group;
        std::int32_t id;
    };
    static constexpr std::array<Only, 2> only{Only{KESTO_GROUP_CORE, 153}, Only{KESTO_GROUP_LEVEL, 165}};
    for (KestoSoundParameter* set = target->parent; set != nullptr; set = set->parent) {
        for (const Only& o : only) {
            const std::uint32_t* in = set->groups[o.group];
            if (in == nullptr)
                continue;
            const std::int32_t cells = qivKestoSoundParameter_GetGroupCellCount(o.group);
            std::uint32_t*& out = target->groups[o.group];
            if (out == nullptr) {
                CopyGroup(target, out, in, cells);
                continue;
            }
            const std::int32_t cell = qivKestoSoundParameter_FindSlot(o.id).cell;
            qivKestoSoundParameter_MergeCell(o.id, &out[cell], &Flags(out, cells)[cell], in[cell],
                                             Flags(in, cells)[cell], set->type);
        }
        qivKestoSoundParameter_ApplyAttachedTavens(target, set);
    }
}

void qivKestoSoundParameter_InsertBeforePlayerLevel(KestoSoundParameter* set, KestoSoundParameter* other)
{
    if (set == nullptr || other == nullptr)
        return;
    KestoSoundParameter* at = set;
    while (at->parent != nullptr && at->parent->type != KESTO_PARAMETER_TYPE_PLAYER)
        at = at->parent;
    other->parent = at->parent;
    at->parent = other;
}

void qivKestoSoundParameter_RemoveType28(KestoSoundParameter* set)
{
    for (KestoSoundParameter* at = set; at != nullptr && at->parent != nullptr; at = at->parent) {
        if (at->parent->type == kTypeOneShot) {
            at->parent = at->parent->parent;
            return;
        }
    }
}

void qivKestoSoundParameter_AddCategoryLink(KestoSoundParameter* owner, KestoSoundParameter* set)
{
    if (owner == nullptr || set == nullptr)
        return;
    set->category_next = owner->category_next;
    owner->category_next = set;
    qivKestoSoundParameter_MarkChanged(owner);
}

KestoSoundParameter* qivKestoSoundParameter_RemoveCategoryLink(KestoSoundParameter* owner, KestoSoundParameter* set)
{
    if (owner == nullptr || set == nullptr)
        return nullptr;
    for (KestoSoundParameter* at = owner; at->category_next != nullptr; at = at->category_next) {
        if (at->category_next != set)
            continue;
        at->category_next = set->category_next;
        set->category_next = nullptr;
        qivKestoSoundParameter_MarkChanged(owner);
        return at->category_next;
    }
    return nullptr;
}

void qivKestoSoundParameter_SetWrappedControl(KestoSoundParameter* set, std::int32_t controlId, float target,
                                              float maxDelta)
{
    if (set == nullptr)
        return;
    const std::int32_t entry = qivKestoSoundParameter_FindControl(set, controlId);
    if (maxDelta < 1.0F && entry >= 0) {
        const float current = set->control_values[entry];
        float d = target - current;
        if (d != 0.0F) {
            if (d > 0.5F)
                d -= 1.0F;
            else if (d < -0.5F)
                d += 1.0F;
            if (d > maxDelta)
                d = maxDelta;
            if (d < -maxDelta)
                d = -maxDelta;
            target = current + d;
            if (target > 1.0F)
                target -= 1.0F;
            else if (target < 0.0F)
                target += 1.0F;
        }
    }
    qivKestoSoundParameter_SetValue(set->parent, controlId, Bits(target), -1);
}
