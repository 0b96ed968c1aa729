#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/base/QivAlign.h"

#include <cstring>
#include <new>

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/voice/QivKestoCore.h"

namespace {

constexpr std::int32_t kOwnerCueParameter = 10;
constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kEntryHeaderSize = 32;

struct Pool {
    void* own_block;
    QivKestoCueParameter* free_head;
    QivKestoCueParameter* free_tail;
    std::int32_t free_count;
    std::int32_t init_count;
    std::int32_t entry_count;
};
static_assert(sizeof(Pool) <= kHeaderSize);
static_assert(sizeof(QivKestoCueParameter) <= kEntryHeaderSize);

Pool* g_pool = nullptr;
QivKestoCueParameterPoolConfig g_config{};
std::int32_t g_categoryOverride = 0;


KestoSoundParameterConfig SetConfig(const QivKestoCueParameterPoolConfig& c)
{
    return KestoSoundParameterConfig{c.max_tavens, static_cast<std::uint8_t>(c.categories), c.max_bus_sends,
                                     kOwnerCueParameter};
}

std::size_t EntrySize(const QivKestoCueParameterPoolConfig& c)
{
    return qivAlign_Up8(kEntryHeaderSize + qivKestoSoundParameter_CalculateWorkSize(SetConfig(c)));
}

bool ValidConfig(const QivKestoCueParameterPoolConfig& c)
{
    return c.num_parameters >= 0 && c.num_extra_parameters >= 0 && c.categories >= 0 && c.categories <= 255 &&
           static_cast<std::int64_t>(c.num_parameters) + c.num_extra_parameters > 0;
}

} // namespace

std::int64_t qivKestoCueParameterPool_CalculateWorkSize(const QivKestoCueParameterPoolConfig* config)
{
    const QivKestoCueParameterPoolConfig c = config != nullptr ? *config : QivKestoCueParameterPoolConfig{};
    if (!ValidConfig(c))
        return 0;
    const auto entries = static_cast<std::int64_t>(c.num_parameters) + c.num_extra_parameters;
    // The extra 8 bytes let the header start on an 8-byte boundary.
    return entries * static_cast<std::int64_t>(EntrySize(c)) + static_cast<std::int64_t>(kHeaderSize) + 8;
}

void qivKestoCueParameterPool_Initialize(const QivKestoCueParameterPoolConfig* config, void* work,
                                         std::int64_t workSize)
{
    if (g_pool != nullptr) {
        ++g_pool->init_count;
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010022403:QIV Kesto Cue Parameter Pool library has been initialized twice.");
        return;
    }
    const QivKestoCueParameterPoolConfig c = config != nullptr ? *config : QivKestoCueParameterPoolConfig{};
    const std::int64_t size = qivKestoCueParameterPool_CalculateWorkSize(&c);
    if (size <= 0)
        return;
    void* own = nullptr;
    if (work == nullptr && workSize == 0) {
        own = qivKesto_Allocate(static_cast<std::uint64_t>(size));
        work = own;
        workSize = size;
    }
    if (work == nullptr || workSize < size) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010022400", -3);
        qivKesto_SafeFree(own);
        return;
    }
    g_config = c;
    std::memset(work, 0, static_cast<std::size_t>(workSize));
    auto* base = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::uintptr_t>(work)));
    auto* pool = new (base) Pool{};
    pool->own_block = own;
    const std::size_t entrySize = EntrySize(c);
    const std::int32_t entries = c.num_parameters + c.num_extra_parameters;
    unsigned char* cursor = base + kHeaderSize;
    for (std::int32_t i = 0; i < entries; ++i, cursor += entrySize) {
        auto* entry = new (cursor) QivKestoCueParameter{};
        entry->self = entry;
        entry->parameter_area = cursor + kEntryHeaderSize;
        if (pool->free_tail != nullptr)
            pool->free_tail->next = entry;
        else
            pool->free_head = entry;
        pool->free_tail = entry;
        ++pool->free_count;
    }
    pool->init_count = 1;
    pool->entry_count = entries;
    g_pool = pool;
}

void qivKestoCueParameterPool_Finalize()
{
    if (g_pool == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010022404:QIV Kesto Cue Parameter Pool library has been finalized before initialization.");
        return;
    }
    if (g_pool->init_count != 1) {
        --g_pool->init_count;
        return;
    }
    if (g_pool->free_count != g_pool->entry_count) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2012010601:qivKestoCueParameterPool is finalized though it is still used.");
        // Sets of entries still held leave the registry of live sets, whose
        // memory goes away with the pool.
        unsigned char* cursor = reinterpret_cast<unsigned char*>(g_pool) + kHeaderSize;
        for (std::int32_t i = 0; i < g_pool->entry_count; ++i, cursor += EntrySize(g_config)) {
            auto* entry = reinterpret_cast<QivKestoCueParameter*>(cursor);
            if (entry->parameters != nullptr)
                qivKestoSoundParameter_Release(entry->parameters);
            entry->parameters = nullptr;
        }
    }
    void* own = g_pool->own_block;
    g_pool = nullptr;
    qivKesto_SafeFree(own);
}

QivKestoCueParameter* qivKestoCueParameterPool_Allocate()
{
    QivKestoCueParameter* entry = g_pool != nullptr ? g_pool->free_head : nullptr;
    if (entry == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2010042801:QivKestoCueParameterPool's config parameter 'num_parameters' is not enough.");
        return nullptr;
    }
    g_pool->free_head = entry->next;
    if (g_pool->free_head == nullptr)
        g_pool->free_tail = nullptr;
    --g_pool->free_count;
    entry->next = nullptr;
    QivKestoCueParameterPoolConfig c = g_config;
    c.max_tavens = static_cast<std::uint8_t>(qivKestoEx_GetMaxTavens());
    c.max_bus_sends = static_cast<std::uint8_t>(qivKestoEx_GetMaxBusSends());
    // The area was sized for the pool's own limits; the library's cannot be
    // larger than those it configured the pool with.
    if (c.max_tavens > g_config.max_tavens || c.max_tavens == 0)
        c.max_tavens = g_config.max_tavens;
    if (c.max_bus_sends > g_config.max_bus_sends || c.max_bus_sends == 0)
        c.max_bus_sends = g_config.max_bus_sends;
    entry->parameters = qivKestoSoundParameter_Create(SetConfig(c), entry->parameter_area,
                                                       qivKestoSoundParameter_CalculateWorkSize(SetConfig(g_config)));
    return entry;
}

void qivKestoCueParameterPool_Free(QivKestoCueParameter* entry)
{
    // An entry that is not in use (no set) is not put back twice.
    if (entry == nullptr || g_pool == nullptr || entry->self != entry || entry->parameters == nullptr)
        return;
    qivKestoSoundParameter_Release(entry->parameters);
    entry->parameters = nullptr;
    entry->next = g_pool->free_head;
    g_pool->free_head = entry;
    if (g_pool->free_tail == nullptr)
        g_pool->free_tail = entry;
    ++g_pool->free_count;
}

std::int32_t qivKestoCueParameterPool_GetNumParameters() { return g_pool != nullptr ? g_pool->entry_count : 0; }
std::int32_t qivKestoCueParameterPool_GetNumFreeParameters() { return g_pool != nullptr ? g_pool->free_count : 0; }
std::int32_t qivKestoCueParameterPool_IsInitialized() { return g_pool != nullptr ? 1 : 0; }

void qivKestoCueParameterPool_SetCategoryOverrideByPlayer(std::int32_t enabled)
{
    g_categoryOverride = enabled != 0 ? 1 : 0;
}
std::int32_t qivKestoCueParameterPool_IsCategoryOverrideByPlayer() { return g_categoryOverride; }

void qivKestoExKcb_ReadCuePriority(const std::uint8_t* stream, std::uint32_t size, QivKestoExKcbCuePriority* out)
{
    if (out == nullptr)
        return;
    *out = QivKestoExKcbCuePriority{};
    QivKestoExCommandReader reader{stream, size};
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    while (reader.Header(&code, &length)) {
        const std::uint32_t fixed = code == 72 || code == 81 ? 1U : code == 80 ? 2U : length;
        const std::uint8_t* p = reader.Take(fixed);
        if (p == nullptr)
            break;
        if (code == 72) {
            out->priority = static_cast<std::uint8_t>(out->priority + p[0]);
        } else if (code == 80) {
            out->mode = p[0];
            out->priority = static_cast<std::uint8_t>(out->priority + p[1]);
        } else if (code == 81) {
            out->mode = p[0];
        }
    }
}

bool qivKestoExKcb_ReadCuePriorityOfItem(QivKestoExKcbObj* kcb, std::int32_t itemType, std::int32_t itemIndex,
                                         QivKestoExKcbCuePriority* out)
{
    if (out == nullptr)
        return false;
    *out = QivKestoExKcbCuePriority{};
    std::int32_t table = QIVKESTOEX_KCB_TABLE_SEQ_COMMAND;
    std::int32_t command = -1;
    if (itemType == QIVKESTO_ITEM_SYNTH) {
        QivKestoExKcbSynthRow synth{};
        table = QIVKESTOEX_KCB_TABLE_SYNTH_COMMAND;
        if (qivKestoExKcb_GetSynthRow(kcb, itemIndex, &synth) != 0)
            command = synth.commandIndex;
    } else if (itemType == QIVKESTO_ITEM_SEQUENCE || itemType == QIVKESTO_ITEM_BLOCK_SEQUENCE) {
        QivKestoExKcbSequenceRow sequence{};
        const std::int32_t found = itemType == QIVKESTO_ITEM_SEQUENCE
                                       ? qivKestoExKcb_GetSequenceRow(kcb, itemIndex, &sequence)
                                       : qivKestoExKcb_GetBlockSequenceRow(kcb, itemIndex, &sequence);
        if (found != 0)
            command = sequence.commandIndex;
    }
    QivKestoExKcbBytes stream{};
    if (command < 0 || qivKestoExKcb_GetCommandStream(kcb, table, command, &stream) == 0)
        return false;
    qivKestoExKcb_ReadCuePriority(stream.data, stream.size, out);
    return true;
}

bool qivKestoExKcb_ReadCuePriorityOfCue(QivKestoExKcbObj* kcb, std::int32_t cueIndex, QivKestoExKcbCuePriority* out)
{
    QivKestoExKcbCueRow cue{};
    if (kcb == nullptr || qivKestoExKcb_GetCueRow(kcb, cueIndex, &cue) == 0) {
        if (out != nullptr)
            *out = QivKestoExKcbCuePriority{};
        return false;
    }
    return qivKestoExKcb_ReadCuePriorityOfItem(kcb, cue.referenceType, cue.referenceIndex, out);
}

void qivKestoExKcb_ReadTrackReferences(QivKestoExKcbObj* kcb, const std::uint8_t* stream, std::uint32_t size,
                                       QivKestoExKcbTrackReferences* out)
{
    if (out == nullptr)
        return;
    *out = QivKestoExKcbTrackReferences{};
    out->selector = -1;
    out->current_label = 0xFFFF;
    QivKestoExCommandReader reader{stream, size};
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    while (reader.Header(&code, &length)) {
        const bool reference = code == 91 || code == 92 || code == 99;
        const std::uint8_t* p = reader.Take(reference ? 2U : length);
        if (p == nullptr)
            break;
        if (!reference)
            continue;
        const auto value = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
        if (code == 91) {
            QivKestoExKcfGameVariable variable{};
            if (qivKestoExKcf_GetGameVariableById(value, &variable) != 0) {
                out->has_game_variable = 1;
                out->game_variable = variable.value;
            }
            continue;
        }
        const char* name = kcb != nullptr ? qivKestoExKcb_GetString(kcb, value) : nullptr;
        if (name == nullptr)
            continue;
        if (code == 92) {
            QivKestoExKcfGameVariable variable{};
            if (qivKestoExKcf_GetGameVariableByName(name, &variable) != 0) {
                out->has_game_variable = 1;
                out->game_variable = variable.value;
            }
            continue;
        }
        std::int32_t index = -1;
        QivKestoExKcfSelectorRow row{};
        if (qivKestoExKcf_FindSelectorByName(name, &index, &row) != 0 && index >= 0) {
            out->has_selector = 1;
            out->selector = index;
            out->label_count = row.numLabels;
            out->first_label = row.firstLabel;
            out->current_label = row.currentLabel;
        }
    }
}

namespace {

QivKestoCueParameterPoolConfig ModuleConfig(const QivKestoExConfig* config)
{
    QivKestoCueParameterPoolConfig c;
    c.num_parameters = 64;
    c.num_extra_parameters = config->max_virtual_voices > 0 ? config->max_virtual_voices : 0;
    c.categories = config->categories_per_playback < QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK
                       ? (config->categories_per_playback > 0 ? config->categories_per_playback : 0)
                       : QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK;
    c.max_tavens = config->max_tavens;
    c.max_bus_sends = config->max_bus_sends;
    return c;
}

std::int64_t ModuleSize(const QivKestoExConfig* config)
{
    const QivKestoCueParameterPoolConfig c = ModuleConfig(config);
    return qivKestoCueParameterPool_CalculateWorkSize(&c);
}

bool ModuleInitialize(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    const QivKestoCueParameterPoolConfig c = ModuleConfig(config);
    qivKestoCueParameterPool_Initialize(&c, work, size);
    qivKestoCueParameterPool_SetCategoryOverrideByPlayer(config->enable_category_override_by_ex_player);
    return qivKestoCueParameterPool_IsInitialized() != 0;
}

const QivKestoExModuleHooks kModuleHooks{ModuleSize, ModuleInitialize, qivKestoCueParameterPool_Finalize};

} // namespace

const QivKestoExModuleHooks* qivKestoCueParameterPool_GetModuleHooks() { return &kModuleHooks; }
