#include "runtime/playback/category/QivKestoExCategory.h"

#include <cmath>
#include <cstring>

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/category/QivKestoExCategoryInternal.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/category/QivKestoExCueLimit.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/category/QivKestoExSoundObject.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "runtime/voice/QivKestoCore.h"

QivKestoExCategoryModule* g_qivCategoryModule = nullptr;

namespace {

constexpr std::uint16_t kCatNone = 0xFFFF;
constexpr std::uint32_t kCatTraceMask = 128;
// The control kind of a TAVEN whose control is a game variable.
constexpr std::uint8_t kCatControlTypeGameVariable = 6;

QivKestoExCategoryModule g_catModuleStorage{};
void* g_catAllocated = nullptr;
// API-log categories of the category records.
constexpr std::uint8_t kCatLogCueLimit = 6;
constexpr std::uint8_t kCatLogCounts = 8;

std::size_t CatAlign(std::size_t size) { return static_cast<std::size_t>(qivAlign_Up8(static_cast<std::int64_t>(size))); }

KestoSoundParameterConfig CatParameterConfig(const QivKestoExCategoryLimits& limits)
{
    KestoSoundParameterConfig config{};
    config.max_controls = limits.maxTavens;
    config.max_category_groups = static_cast<std::uint8_t>(limits.perPlayback);
    config.max_bus_sends = limits.maxBusSends;
    config.type = 4;
    return config;
}

std::uint64_t CatReadU64(const std::uint8_t* p)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | p[i];
    return value;
}

void CatWriteU64(std::uint8_t* p, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

bool CatRegistered(const char* message)
{
    if (qivKestoExKcf_IsRegistered(0) != 0 && g_qivCategoryModule != nullptr)
        return true;
    if (message != nullptr)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
    return false;
}

// A stream of the KCF's command table; writable only when the registered
// bytes are the caller's own writable memory.
bool CatCommandBytes(std::int32_t index, QivKestoExCommandBytes* out)
{
    QivKestoExKcbBytes stream{};
    if (index < 0 || qivKestoExKcf_GetCommand(index, &stream) == 0 || stream.data == nullptr)
        return false;
    const QivKestoExKcfReader* reader = qivKestoExKcf_GetRegistered();
    out->data = stream.data;
    out->size = stream.size;
    out->writable = reader != nullptr && reader->writable != 0 ? const_cast<std::uint8_t*>(stream.data) : nullptr;
    return true;
}

void CatTraceCount(const char* api, std::uint16_t index, const QivKestoExCategory& c, QivKestoExPlaybackInfo* playback)
{
    qivKestoLog_Print(kCatTraceMask, "%s, %lld, %lld, %s, %d, %d, %d, %d, P:0x%08X", "ExCategory",
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), api, static_cast<int>(index),
                      static_cast<int>(c.NumAllPlaybacks), static_cast<int>(c.NumAllPlaybacksForKavun),
                      static_cast<int>(c.NumPlaybacks), static_cast<unsigned>(qivKestoExPlaybackId_FromInfo(playback)));
    QivKestoLogRecord(kCatLogCounts)
        .Int("Index", index)
        .Int("NumAllPlaybacks", c.NumAllPlaybacks)
        .Int("NumAllPlaybacksForKavun", c.NumAllPlaybacksForKavun)
        .Int("NumPlaybacks", c.NumPlaybacks)
        .Int("QivKestoExPlaybackId", qivKestoExPlaybackId_FromInfo(playback))
        .Int("ExPlaybackId_unique64", static_cast<std::int64_t>(playback != nullptr ? playback->unique_id : 0))
        .Write(api);
}

void CatListAppend(QivKestoExKcfCueLimitList* list, QivKestoExKcfCueLimitNode* node)
{
    node->next = nullptr;
    node->previous = list->tail;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
}

void CatListRemove(QivKestoExKcfCueLimitList* list, QivKestoExKcfCueLimitNode* node)
{
    (node->previous != nullptr ? node->previous->next : list->head) = node->next;
    (node->next != nullptr ? node->next->previous : list->tail) = node->previous;
    node->next = node->previous = nullptr;
}

float CatDistanceOf(const QivKestoExPlaybackInfo* playback)
{
    float distance = -1.0F;
    if (qivKestoExPlayback_GetDistanceForCueLimit(playback, &distance) == 0)
        return -1.0F;
    return distance;
}

void CatApplyTavens(QivKestoExCategory& c, const QivKestoExKcbBytes& tavens, std::int32_t maxTavens)
{
    for (std::uint32_t i = 0; tavens.data != nullptr && i + 2 <= tavens.size; i += 2) {
        std::uint16_t id = static_cast<std::uint16_t>((tavens.data[i] << 8) | tavens.data[i + 1]);
        QivKestoExKcfTavenInfo info{};
        if (qivKestoExKcf_GetTaven(id, &info) == 0)
            continue;
        if ((tavens.data[i] & 0x80) == 0)
            id |= KESTO_TAVEN_CONFIGURATION_FIRST;
        if (qivKestoSoundParameter_AttachTaven(c.parameters, id, nullptr) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2011092808:This sound uses TAVEN more than %d.", maxTavens);
            continue;
        }
        // A TAVEN that follows a game variable makes the category's set
        // follow the global one, where game-variable changes are flagged.
        if (info.controlType == kCatControlTypeGameVariable &&
            qivKestoExGameVariable_IsControlId(KESTO_CONTROL_GAME_VARIABLE + info.controlId) != 0)
            c.parameters->global_link = 1;
        const std::int32_t control = KESTO_CONTROL_CUE_SHEET + info.controlId;
        if (info.autoModulationIndex < 0) {
            if (info.hasDefault != 0 && qivKestoSoundParameter_FindControl(c.parameters, control) < 0)
                qivKestoSoundParameter_SetControl(c.parameters, control, info.defaultControl, 1);
            continue;
        }
        // Key-triggered modulations wait for their key; others run at once.
        for (std::int32_t s = 0; s < QIVKESTOEX_CATEGORY_MODULATION_SLOTS; ++s) {
            QivKestoExCategoryModulationSlot& slot = c.modulations[s];
            if (slot.used != 0)
                continue;
            slot.used = 1;
            slot.entry[0] = static_cast<std::uint8_t>(info.autoModulationIndex >> 8);
            slot.entry[1] = static_cast<std::uint8_t>(info.autoModulationIndex);
            slot.tavenId = id;
            break;
        }
    }
}

} // namespace

// --- Module life ------------------------------------------------------------------------

std::size_t qivKestoExCategory_CalculateWorkSize(const QivKestoExCategoryLimits* limits)
{
    if (limits == nullptr)
        return 0;
    const std::size_t sets = CatAlign(qivKestoSoundParameter_CalculateWorkSize(CatParameterConfig(*limits)));
    std::size_t size = CatAlign(sizeof(QivKestoExCategoryModule));
    size += static_cast<std::size_t>(limits->groups) * CatAlign(sizeof(QivKestoExCategoryGroup));
    size += static_cast<std::size_t>(limits->categories) *
            (CatAlign(sizeof(QivKestoExCategory)) +
             CatAlign(QIVKESTOEX_CATEGORY_MODULATION_SLOTS * sizeof(QivKestoExCategoryModulationSlot)) +
             QIVKESTOEX_CATEGORY_KEYS_PER_CATEGORY * CatAlign(sizeof(QivKestoExCategoryKey)) + sets);
    size += qivKestoExCategory_KavunWorkSize(limits->kavunRules, limits->maxBusSends);
    return size + 8;
}

std::int32_t qivKestoExCategory_SetupWork(const QivKestoExCategoryLimits* limits, void* work, std::size_t size)
{
    if (limits == nullptr || work == nullptr || size < qivKestoExCategory_CalculateWorkSize(limits))
        return 0;
    std::memset(work, 0, size);
    auto* at = reinterpret_cast<std::uint8_t*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(work)));
    QivKestoExCategoryModule* m = &g_catModuleStorage;
    *m = QivKestoExCategoryModule{};
    m->limits = *limits;
    m->work = work;
    m->workSize = size;
    m->keyFree = nullptr;
    auto* keys = reinterpret_cast<QivKestoExCategoryKey*>(at);
    const std::int32_t numKeys = QIVKESTOEX_CATEGORY_KEYS_PER_CATEGORY * limits->categories;
    for (std::int32_t i = numKeys - 1; i >= 0; --i) {
        keys[i].key = 0;
        keys[i].countdown = -1;
        keys[i].next = m->keyFree;
        m->keyFree = &keys[i];
    }
    at += static_cast<std::size_t>(numKeys) * CatAlign(sizeof(QivKestoExCategoryKey));
    m->groups = reinterpret_cast<QivKestoExCategoryGroup*>(at);
    at += static_cast<std::size_t>(limits->groups) * CatAlign(sizeof(QivKestoExCategoryGroup));
    m->categories = reinterpret_cast<QivKestoExCategory*>(at);
    at += static_cast<std::size_t>(limits->categories) * CatAlign(sizeof(QivKestoExCategory));
    m->modulations = reinterpret_cast<QivKestoExCategoryModulationSlot*>(at);
    at += static_cast<std::size_t>(limits->categories) *
          CatAlign(QIVKESTOEX_CATEGORY_MODULATION_SLOTS * sizeof(QivKestoExCategoryModulationSlot));
    m->parameterWork = at;
    m->parameterSize = CatAlign(qivKestoSoundParameter_CalculateWorkSize(CatParameterConfig(*limits)));
    at += static_cast<std::size_t>(limits->categories) * m->parameterSize;
    m->kavunWork = at;
    m->kavunSize = qivKestoExCategory_KavunWorkSize(limits->kavunRules, limits->maxBusSends);
    g_qivCategoryModule = m;
    return 1;
}

std::int32_t qivKestoExCategory_GetLimits(std::int32_t* groups, std::int32_t* categories, std::int32_t* perPlayback)
{
    if (g_qivCategoryModule == nullptr)
        return 0;
    if (groups != nullptr)
        *groups = g_qivCategoryModule->limits.groups;
    if (categories != nullptr)
        *categories = g_qivCategoryModule->limits.categories;
    if (perPlayback != nullptr)
        *perPlayback = g_qivCategoryModule->limits.perPlayback;
    return 1;
}

std::int32_t qivKestoExCategory_Build(std::int32_t numGroups, std::int32_t numCategories)
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr)
        return 0;
    m->numGroups = numGroups;
    for (std::int32_t g = 0; g < numGroups; ++g)
        m->groups[g] = QivKestoExCategoryGroup{nullptr, nullptr, 0, 0, 1.525e-5F};
    const KestoSoundParameterConfig config = CatParameterConfig(m->limits);
    QivKestoExKcfCueLimitList* listPool = qivKestoExKcf_GetCueLimitListPool();
    std::int32_t numLists = 0;
    qivKestoExKcf_GetCueLimitWorkCounts(&numLists, nullptr);
    for (std::int32_t i = 0; i < numCategories; ++i) {
        QivKestoExCategory& c = m->categories[i];
        c = QivKestoExCategory{};
        c.modulations = m->modulations + i * QIVKESTOEX_CATEGORY_MODULATION_SLOTS;
        QivKestoExKcfCategoryRow row{};
        qivKestoExKcf_GetCategoryRow(i, &row);
        if (row.groupIndex < numGroups) {
            QivKestoExCategoryGroup& group = m->groups[row.groupIndex];
            c.group = &group;
            (group.tail != nullptr ? group.tail->groupNext : group.head) = &c;
            group.tail = &c;
            ++group.count;
        }
        c.parameters = qivKestoSoundParameter_Create(config, m->parameterWork + static_cast<std::size_t>(i) * m->parameterSize,
                                                     m->parameterSize);
        QivKestoExCueLimitRecord record{0, 0xFFFF, 0, nullptr, 0, 0};
        for (const std::int32_t command : {row.commandIndex, row.secondCommandIndex}) {
            QivKestoExCommandBytes stream{};
            if (c.parameters != nullptr && CatCommandBytes(command, &stream))
                qivKestoExParameterCommand_Apply(c.parameters, &stream, nullptr, &record, QIVKESTO_COMMAND_MODE_CATEGORY,
                                                 nullptr);
        }
        float volume = 1.0F;
        if (c.parameters != nullptr && qivKestoSoundParameter_GetVolume(c.parameters, &volume, 1) == 0) {
            volume = 1.0F;
            qivKestoSoundParameter_SetFloat(c.parameters, QIVKESTOEX_CATEGORY_PARAMETER_VOLUME, 1.0F);
        }
        c.volume = volume;
        const std::uint32_t* pauseCell = nullptr;
        const std::uint8_t* pauseFlag = nullptr;
        if (c.parameters != nullptr &&
            (qivKestoSoundParameter_Find(c.parameters, QIVKESTOEX_CATEGORY_PARAMETER_PAUSE, &pauseCell, &pauseFlag) == 0 ||
             *pauseCell == KESTO_PARAMETER_UNSET))
            qivKestoSoundParameter_SetInt(c.parameters, QIVKESTOEX_CATEGORY_PARAMETER_PAUSE, 0);
        c.prohibitionMs = record.prohibition_ms;
        c.prohibitionStamp = record.prohibition_ms > 0 ? record.stamp : nullptr;
        if (c.parameters != nullptr)
            CatApplyTavens(c, row.tavens, m->limits.maxTavens);
        c.controlState = QIVKESTOEX_CATEGORY_SETTLED;
        if (record.count > 0 && record.list_index != 0xFFFF && listPool != nullptr &&
            2 * static_cast<std::int32_t>(record.list_index) + 1 < 2 * numLists) {
            c.cueLimit.playing = &listPool[2 * record.list_index];
            c.cueLimit.free = &listPool[2 * record.list_index + 1];
            *c.cueLimit.playing = QivKestoExKcfCueLimitList{};
            *c.cueLimit.free = QivKestoExKcfCueLimitList{};
            for (std::int32_t n = 0; n < record.count; ++n) {
                QivKestoExKcfCueLimitNode* node = qivKestoExKcf_TakeCueLimitNode();
                if (node == nullptr)
                    break;
                CatListAppend(c.cueLimit.free, node);
            }
            c.cueLimit.limit = record.count;
            c.cueLimit.distanceRule = record.cue_limit_type == 1 ? 1 : 0;
        }
    }
    m->numCategories = numCategories;
    qivKestoExCategory_BuildKavunRules(m->kavunWork, m->kavunSize);
    return 1;
}

void qivKestoExCategory_Release()
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr)
        return;
    qivKestoExCategory_DestroyKavunRules();
    for (std::int32_t i = 0; i < m->numCategories; ++i) {
        QivKestoExCategory& c = m->categories[i];
        if (c.parameters != nullptr)
            qivKestoSoundParameter_Release(c.parameters);
        c.parameters = nullptr;
        c.kavunHead = c.kavunTail = nullptr;
        c.kavunCount = 0;
    }
    for (std::int32_t g = 0; g < m->numGroups; ++g)
        m->groups[g] = QivKestoExCategoryGroup{};
    m->numCategories = 0;
}

void qivKestoExCategory_Finalize()
{
    qivKestoExCategory_Release();
    g_qivCategoryModule = nullptr;
}

// --- Lookups --------------------------------------------------------------------------------

std::int32_t qivKestoExCategory_GetNumCategories()
{
    return g_qivCategoryModule != nullptr ? g_qivCategoryModule->numCategories : 0;
}

QivKestoExCategory* qivKestoExCategory_GetCategory(std::int32_t index)
{
    if (!CatRegistered("E2017122158:KCF is not registered."))
        return nullptr;
    if (index < 0 || index >= g_qivCategoryModule->numCategories) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019013022", -2);
        return nullptr;
    }
    return &g_qivCategoryModule->categories[index];
}

KestoSoundParameter* qivKestoExCategory_GetParameterSet(std::uint16_t index)
{
    if (!CatRegistered("E2017122115:KCF is not registered."))
        return nullptr;
    if ((index & 0x8000) != 0 || index >= g_qivCategoryModule->numCategories)
        return nullptr;
    return g_qivCategoryModule->categories[index].parameters;
}

std::int32_t qivKestoExCategory_GetCueLimit(std::uint16_t index)
{
    qivKestoEx_EnterLock();
    std::int32_t limit = 0;
    if (CatRegistered("E2024080522:KCF is not registered.") && (index & 0x8000) == 0 &&
        index < g_qivCategoryModule->numCategories)
        limit = g_qivCategoryModule->categories[index].cueLimit.limit;
    qivKestoEx_LeaveLock();
    return limit;
}

// --- Counting ---------------------------------------------------------------------------------

namespace {

QivKestoExCategory* CatAt(std::uint16_t index)
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr || index >= m->numCategories)
        return nullptr;
    return &m->categories[index];
}

} // namespace

void qivKestoExCategory_AddNumAllPlaybacks(std::uint16_t index)
{
    if (QivKestoExCategory* c = CatAt(index))
        ++c->NumAllPlaybacks;
}

void qivKestoExCategory_SubNumAllPlaybacks(std::uint16_t index)
{
    QivKestoExCategory* c = CatAt(index);
    if (c == nullptr)
        return;
    if (c->NumAllPlaybacks == 0) {
        // A count never goes below 0: report once and keep 0.
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2015090400:The playing count of Category became the negative value. 'Category index:%d'",
                       index);
        return;
    }
    --c->NumAllPlaybacks;
}

void qivKestoExCategory_IncrementNumPlaybackCues(std::uint16_t index, std::int32_t countPlaying, std::int32_t countAll,
                                                 QivKestoExPlaybackInfo* playback)
{
    QivKestoExCategory* c = CatAt(index);
    if (c == nullptr)
        return;
    if (countAll == 1)
        ++c->NumAllPlaybacksForKavun;
    if (countPlaying == 1)
        ++c->NumPlaybacks;
    if (c->NumAllPlaybacksForKavun < c->NumPlaybacks)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2018060101:The playing count of Category became illegal value. 'Category index:%d'", index);
    if (countAll == 1 || countPlaying == 1) {
        CatTraceCount("ExCategory_IncrementNumPlaybackCues", index, *c, playback);
        qivKestoExCategory_StartKavunRules(c);
    }
}

void qivKestoExCategory_DecrementNumPlaybackCues(std::uint16_t index, std::int32_t countPlaying, std::int32_t countAll,
                                                 QivKestoExPlaybackInfo* playback)
{
    QivKestoExCategory* c = CatAt(index);
    if (c == nullptr)
        return;
    if (countAll == 1) {
        if (c->NumAllPlaybacksForKavun == 0)
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2012092800:The playing count of Category became the negative value. 'Category index:%d'",
                           index);
        else
            --c->NumAllPlaybacksForKavun;
    }
    if (countPlaying == 1 && c->NumPlaybacks > 0)
        --c->NumPlaybacks;
    if (c->NumAllPlaybacksForKavun < c->NumPlaybacks)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2018060100:The playing count of Category became illegal value. 'Category index:%d'", index);
    CatTraceCount("ExCategory_DecrementNumPlaybackCues", index, *c, playback);
    qivKestoExCategory_ReleaseKavunRules(c);
}

// --- Prohibition ----------------------------------------------------------------------------------

namespace {

std::int32_t CatProhibited(const std::uint16_t* categories, std::int32_t count)
{
    const std::uint64_t now = qivKestoLog_GetTimeStamp();
    for (std::int32_t i = 0; i < count; ++i) {
        const QivKestoExCategory* c = CatAt(categories[i]);
        if (c == nullptr || c->prohibitionMs == 0 || c->prohibitionStamp == nullptr)
            continue;
        const std::uint64_t stamp = CatReadU64(c->prohibitionStamp);
        if (stamp != 0 && now >= stamp && now - stamp < static_cast<std::uint64_t>(c->prohibitionMs) * 1000U)
            return 1;
    }
    // Only an admitted start renews the stamps.
    for (std::int32_t i = 0; i < count; ++i) {
        const QivKestoExCategory* c = CatAt(categories[i]);
        if (c != nullptr && c->prohibitionMs > 0 && c->prohibitionStamp != nullptr)
            CatWriteU64(c->prohibitionStamp, now);
    }
    return 0;
}

} // namespace

std::int32_t qivKestoExCategory_IsStartProhibited(QivKestoExPlaybackInfo* playback)
{
    if (!CatRegistered("E2017122171:KCF is not registered."))
        return 0;
    if (playback == nullptr || playback->categories == nullptr || playback->pool == nullptr)
        return 0;
    const std::int32_t slots = qivKestoExPlaybackInfo_GetCategoriesPerPlayback(playback->pool);
    std::int32_t count = 0;
    while (count < slots && playback->categories[count] != kCatNone)
        ++count;
    return CatProhibited(playback->categories, count);
}

std::int32_t qivKestoExCategory_IsPlayerStartProhibited(const QivKestoExPlayerParameter* playerParameter)
{
    if (!CatRegistered("E2017122170:KCF is not registered."))
        return 0;
    if (playerParameter == nullptr)
        return 0;
    return CatProhibited(playerParameter->categories, playerParameter->categoryCount);
}

// --- Cue limits ---------------------------------------------------------------------------------------

namespace {

// The parameter set of the playback's first sequence: its own, or that of
// its first child that plays one.
const KestoSoundParameter* CatSequenceParameters(const QivKestoExPlaybackInfo* playback)
{
    // A playback's `sequence` is its running sequences' record; their items
    // hold the parameters.
    for (const QivKestoExPlaybackInfo* p = playback; p != nullptr; p = p->children.head)
        if (const auto* sequences = static_cast<const QivKestoExSequenceInfo*>(p->sequence); sequences != nullptr)
            for (const QivKestoExSequenceItem* item = sequences->items_head; item != nullptr; item = item->next)
                if (item->parameters != nullptr)
                    return item->parameters;
    return nullptr;
}

} // namespace

namespace {

constexpr std::int32_t kCatPanType3d = 1;
constexpr std::int32_t kCatPanTypeAuto = 2;

// The pan type that decides whether a distance counts: the playback's own
// when set, else its sequence's; unset is not 3D, and auto is 3D while
// positioning is active.
std::int32_t CatPanTypeOf(const KestoSoundParameter* const (&sets)[2], QivKestoEx3dSourceHn source,
                          QivKestoEx3dListenerHn listener)
{
    std::int32_t type = 0;
    for (const KestoSoundParameter* set : sets)
        if (set != nullptr && qivKestoSoundParameter_GetPanType(set, &type, 1) != 0)
            break;
    if (type == kCatPanTypeAuto)
        type = qivKestoEx3d_IsPositioningActive(source, listener) != 0 ? kCatPanType3d : 0;
    return type;
}

} // namespace

std::int32_t qivKestoExPlayback_GetDistanceForCueLimit(const QivKestoExPlaybackInfo* playback, float* distance)
{
    if (distance != nullptr)
        *distance = -1.0F;
    if (playback == nullptr || distance == nullptr)
        return 0;
    // The playback's own 3D settings win over its sequence's.
    const KestoSoundParameter* sets[2] = {playback->parameters, CatSequenceParameters(playback)};
    QivKestoEx3dSourceHn source = nullptr;
    QivKestoEx3dListenerHn listener = nullptr;
    for (const KestoSoundParameter* set : sets) {
        if (set == nullptr)
            continue;
        if (source == nullptr)
            source = static_cast<QivKestoEx3dSourceHn>(qivKestoSoundParameter_Get3dSource(set));
        if (listener == nullptr)
            listener = static_cast<QivKestoEx3dListenerHn>(qivKestoSoundParameter_Get3dListener(set));
    }
    // Copies: an application thread may move the source meanwhile.
    QivKestoEx3dSourceParameter s{};
    if (!qivKestoEx3dSource_CopyCurrent(source, &s))
        return 0;
    // Without a listener of its own a source is heard by its nearest one.
    if (listener == nullptr)
        listener = qivKestoEx3d_FindNearestListener(&s);
    QivKestoEx3dListenerParameter l{};
    if (!qivKestoEx3dListener_CopyCurrent(listener, &l) || CatPanTypeOf(sets, source, listener) != kCatPanType3d)
        return 0;
    *distance = qivKestoEx3d_GetDistance(&s.position, &l.position, 1.0F);
    return 1;
}

std::int32_t qivKestoExCategoryCueLimit_Acquire(QivKestoExCategoryCueLimitLists* lists,
                                                QivKestoExPlaybackInfo* playback)
{
    if (lists == nullptr || lists->free == nullptr || lists->playing == nullptr || playback == nullptr)
        return 1;
    if (lists->free->head == nullptr) {
        float newDistance = -1.0F;
        const bool byDistance =
            lists->distanceRule != 0 && qivKestoExPlayback_GetDistanceForCueLimit(playback, &newDistance) != 0;
        QivKestoExKcfCueLimitNode* victim = lists->playing->head;
        float victimDistance = victim != nullptr ? CatDistanceOf(static_cast<QivKestoExPlaybackInfo*>(victim->item)) : -1.0F;
        for (QivKestoExKcfCueLimitNode* node = victim != nullptr ? victim->next : nullptr; node != nullptr;
             node = node->next) {
            const auto* candidate = static_cast<QivKestoExPlaybackInfo*>(victim->item);
            const auto* other = static_cast<QivKestoExPlaybackInfo*>(node->item);
            const float otherDistance = byDistance ? CatDistanceOf(other) : -1.0F;
            if (other->cue_priority < candidate->cue_priority ||
                (other->cue_priority == candidate->cue_priority && byDistance && otherDistance > victimDistance)) {
                victim = node;
                victimDistance = otherDistance;
            }
        }
        if (victim == nullptr)
            return 1;
        auto* victimPlayback = static_cast<QivKestoExPlaybackInfo*>(victim->item);
        bool refuse = false;
        if (victimPlayback->cue_priority > playback->cue_priority)
            refuse = true;
        else if (victimPlayback->cue_priority == playback->cue_priority) {
            if (byDistance && victimDistance >= 0.0F && victimDistance != newDistance)
                refuse = newDistance > victimDistance;
            else
                refuse = playback->cue_limit_flag != 0;
        }
        if (refuse) {
            const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(playback);
            qivKestoExPlaybackCancel_Notify(QIVKESTOEX_CANCEL_BY_CATEGORY_CUE_LIMIT, playback->player, id);
            qivKestoLog_Print(kCatTraceMask, "%s, %lld, %lld, %s, P:0x%08X", "ExCategory",
                              static_cast<long long>(qivKestoLog_GetTimeStamp()),
                              static_cast<long long>(qivThread_GetCurrentId()), "ExCategory_CancelCuePlayback",
                              static_cast<unsigned>(id));
            QivKestoLogRecord(kCatLogCueLimit)
                .Int("QivKestoExPlaybackId", id)
                .Int("ExPlaybackId_unique64", static_cast<std::int64_t>(playback->unique_id))
                .Write("ExCategory_CancelCuePlayback");
            return 0;
        }
        // The stop is synchronous: the victim's node is free again at once.
        qivKestoCueLimit_StopByLimit(victimPlayback, playback, QIVKESTOEX_STOP_REASON_CUE_LIMIT);
        qivKestoExCategoryCueLimit_Release(lists, victimPlayback);
        if (lists->free->head == nullptr)
            return 1;
    }
    QivKestoExKcfCueLimitNode* node = lists->free->head;
    CatListRemove(lists->free, node);
    if (playback->stop_requested != 0) {
        CatListAppend(lists->free, node);
        return 1;
    }
    node->item = playback;
    CatListAppend(lists->playing, node);
    return 1;
}

void qivKestoExCategoryCueLimit_Release(QivKestoExCategoryCueLimitLists* lists, QivKestoExPlaybackInfo* playback)
{
    if (lists == nullptr || lists->playing == nullptr || lists->free == nullptr)
        return;
    for (QivKestoExKcfCueLimitNode* node = lists->playing->head; node != nullptr; node = node->next) {
        if (node->item != playback)
            continue;
        CatListRemove(lists->playing, node);
        node->item = nullptr;
        CatListAppend(lists->free, node);
        return;
    }
}

std::int32_t qivKestoExCategory_AcquireCueLimit(std::uint16_t index, QivKestoExPlaybackInfo* playback)
{
    // A player in a sound object that keeps category cue limits counts there.
    if (QivKestoExSoundObjectHn object = qivKestoExSoundObject_OfCategoryScope(playback))
        return qivKestoExSoundObject_AcquireCueLimit(object, index, playback);
    QivKestoExCategory* c = CatAt(index);
    if (c == nullptr)
        return g_qivCategoryModule != nullptr ? 1 : 0;
    return qivKestoExCategoryCueLimit_Acquire(&c->cueLimit, playback);
}

void qivKestoExCategory_ReleaseCueLimit(std::uint16_t index, QivKestoExPlaybackInfo* playback)
{
    if (QivKestoExSoundObjectHn object = qivKestoExSoundObject_OfCategoryScope(playback))
        qivKestoExSoundObject_ReleaseCueLimit(object, index, playback);
    else if (QivKestoExCategory* c = CatAt(index))
        qivKestoExCategoryCueLimit_Release(&c->cueLimit, playback);
}

// --- Playbacks ---------------------------------------------------------------------------------------------

std::int32_t qivKestoExPlayback_AttachCategories(QivKestoExPlaybackInfo* playback,
                                                 const QivKestoExPlayerParameter* playerParameter)
{
    if (playback == nullptr || playback->categories == nullptr || playback->pool == nullptr ||
        playerParameter == nullptr)
        return 1;
    const std::int32_t n = qivKestoExPlaybackInfo_GetCategoriesPerPlayback(playback->pool);
    std::int32_t b = 0;
    while (b < n && playback->categories[b] != kCatNone)
        ++b;
    const std::int32_t count = playerParameter->categoryCount;
    if (count + b > n) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E2019100900:Number of Categories per playback is %d. (%d categories exceeded.)",
                       n, count + b - n);
        return 0;
    }
    const bool held = (playback->pause_flags & QIVKESTOEX_PAUSE_RELEASES_CATEGORIES) != 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint16_t category = playerParameter->categories[i];
        if (!held) {
            if (playback->category_playing_count == 0)
                playback->category_playing_count = 1;
            qivKestoExCategory_AddNumAllPlaybacks(category);
            if (qivKestoExCategory_AcquireCueLimit(category, playback) == 0) {
                playback->categories[b++] = category;
                return 0;
            }
        } else {
            playback->category_registration = 2;
        }
        playback->categories[b++] = category;
        if (playback->parameters != nullptr) {
            QivKestoExKcfCategoryRow row{};
            const std::uint16_t group = qivKestoExKcf_GetCategoryRow(category, &row) != 0 ? row.groupIndex : kCatNone;
            qivKestoSoundParameter_AddCategory(playback->parameters, category, group);
        }
    }
    if (count > 0 && !held && playback->category_registration == 0)
        playback->category_registration = 1;
    return 1;
}

std::int32_t qivKestoExCategory_AttachAtPlayerStart(QivKestoExPlayerHn player, QivKestoExPlaybackInfo* playback,
                                                    std::int32_t isCue)
{
    const QivKestoExPlayerParameter* parameter = player != nullptr ? player->parameter : nullptr;
    if (playback == nullptr || parameter == nullptr || parameter->categoryCount <= 0)
        return 1;
    // A cue's set-up checks the prohibition over all its categories; other
    // data have only the player's.
    if (isCue == 0 && qivKestoExCategory_IsPlayerStartProhibited(parameter) != 0)
        return 0;
    if (isCue != 0) {
        // The priority the cue's data gives it, for the cue limits that the
        // player's categories apply before the cue's own set-up runs.
        QivKestoExKcbCuePriority priority{};
        QivKestoExKcbObj* kcb = nullptr;
        std::int32_t index = -1;
        if (qivKestoCue_ResolvePlayerSelection(player, &kcb, &index) != 0)
            qivKestoExKcb_ReadCuePriorityOfCue(kcb, index, &priority);
        else if (index >= 0)
            qivKestoExKcb_ReadCuePriorityOfItem(kcb, QIVKESTO_ITEM_SEQUENCE, index, &priority);
        playback->cue_priority = priority.priority;
        playback->cue_limit_flag = priority.mode;
    }
    const std::int32_t attached = qivKestoExPlayback_AttachCategories(playback, parameter);
    playback->cue_priority = 0;
    playback->cue_limit_flag = 0;
    return attached;
}

bool qivKestoExPlaybackInfo_OnPauseChanged(QivKestoExPlaybackInfo* playback, bool setting, std::uint32_t oldFlags,
                                           std::uint32_t newFlags)
{
    if (playback == nullptr || setting || oldFlags == newFlags || (oldFlags & QIVKESTOEX_PAUSE_PREPARED) == 0 ||
        (newFlags & QIVKESTOEX_PAUSE_PREPARED) != 0)
        return true;
    // The prepared state held no cue-limit place; a full group refuses it now.
    if (qivKestoCueLimit_CompletePending(playback) == 0) {
        qivKestoExPlaybackInfo_StopImmediately(playback, QIVKESTOEX_STOP_REASON_CUE_LIMIT_PENDING);
        return false;
    }
    if (playback->category_registration != 2 || playback->categories == nullptr || playback->pool == nullptr)
        return true;
    playback->category_registration = 1;
    const std::int32_t slots = qivKestoExPlaybackInfo_GetCategoriesPerPlayback(playback->pool);
    std::int32_t used = 0;
    while (used < slots && playback->categories[used] != kCatNone)
        ++used;
    for (std::int32_t i = 0; i < used; ++i)
        if (qivKestoExCategory_AcquireCueLimit(playback->categories[i], playback) == 0) {
            qivKestoExPlaybackInfo_StopImmediately(playback, QIVKESTOEX_STOP_REASON_CUE_LIMIT);
            return false;
        }
    if (playback->category_playing_count == 0) {
        playback->category_playing_count = 1;
        for (std::int32_t i = 0; i < used; ++i)
            qivKestoExCategory_AddNumAllPlaybacks(playback->categories[i]);
    }
    return true;
}

void qivKestoExPlaybackInfo_RemoveFromCategories(QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr || playback->no_category != 0 || playback->category_registration != 1 ||
        playback->categories == nullptr || playback->pool == nullptr)
        return;
    const std::int32_t slots = qivKestoExPlaybackInfo_GetCategoriesPerPlayback(playback->pool);
    for (std::int32_t i = 0; i < slots && playback->categories[i] != kCatNone; ++i)
        qivKestoExCategory_ReleaseCueLimit(playback->categories[i], playback);
    playback->category_registration = 0;
}

namespace {

// Counting states of a playback's categories.
constexpr std::uint8_t kCatNotCounted = 0;
constexpr std::uint8_t kCatCountedPlaying = 1;
constexpr std::uint8_t kCatFinished = 2;
constexpr std::uint8_t kCatCountedPaused = 3;

void CatForEachCategory(QivKestoExPlaybackInfo* playback, std::int32_t countPlaying, std::int32_t countAll, bool increment)
{
    if (playback->categories == nullptr || playback->pool == nullptr)
        return;
    const std::int32_t slots = qivKestoExPlaybackInfo_GetCategoriesPerPlayback(playback->pool);
    for (std::int32_t i = 0; i < slots && playback->categories[i] != kCatNone; ++i) {
        if (increment)
            qivKestoExCategory_IncrementNumPlaybackCues(playback->categories[i], countPlaying, countAll, playback);
        else
            qivKestoExCategory_DecrementNumPlaybackCues(playback->categories[i], countPlaying, countAll, playback);
    }
}

void CatUpdateOne(QivKestoExPlaybackInfo* p)
{
    const std::uint32_t flags = p->pause_flags;
    const std::uint32_t before = p->previous_pause_flags;
    p->previous_pause_flags = flags;
    std::uint8_t& state = p->category_notification;
    if (state == kCatFinished || (flags & QIVKESTOEX_PAUSE_RELEASES_CATEGORIES) != 0)
        return;
    const bool ending = p->stop_requested != 0 || p->status == QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
    if (ending) {
        if (state == kCatCountedPlaying)
            CatForEachCategory(p, 1, 1, false);
        else if (state == kCatCountedPaused)
            CatForEachCategory(p, 0, 1, false);
        if (state != kCatNotCounted)
            state = kCatFinished;
        return;
    }
    if (flags == 0) {
        if (state == kCatNotCounted)
            CatForEachCategory(p, 1, 1, true);
        else if (state == kCatCountedPaused)
            CatForEachCategory(p, 1, 0, true);
        state = kCatCountedPlaying;
    } else if (state == kCatNotCounted) {
        CatForEachCategory(p, 0, 1, true);
        state = kCatCountedPaused;
    } else if (state == kCatCountedPlaying && before == 0) {
        CatForEachCategory(p, 1, 0, false);
        state = kCatCountedPaused;
    }
}

} // namespace

void qivKestoExPlayback_UpdateCategoryCounts(QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr)
        return;
    CatUpdateOne(playback);
    for (QivKestoExPlaybackInfo* child = playback->children.head; child != nullptr; child = child->child_node.next)
        qivKestoExPlayback_UpdateCategoryCounts(child);
}

void qivKestoExPlayer_StopPlaybacksOfCategory(std::int32_t category, std::int32_t mark, std::int32_t immediate)
{
    qivKestoExPlayer_LockRegistry();
    for (std::int32_t list = 0; list < 2; ++list) {
        for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(list); link != nullptr; link = link->next) {
            QivKestoExPlayerObj* player = link->player;
            for (auto* info = static_cast<QivKestoExPlaybackInfo*>(player->playbackHead); info != nullptr;
                 info = info->pool_node.next) {
                if (info->category_playing_count == 2 || info->categories == nullptr || info->pool == nullptr)
                    continue;
                const std::int32_t slots = qivKestoExPlaybackInfo_GetCategoriesPerPlayback(info->pool);
                bool holds = false;
                for (std::int32_t i = 0; i < slots && !holds; ++i)
                    holds = info->categories[i] == category;
                if (!holds)
                    continue;
                info->stopped_by_api = static_cast<std::uint8_t>(mark);
                if (immediate != 0)
                    qivKestoExPlaybackInfo_StopImmediately(info, QIVKESTOEX_STOP_REASON_CATEGORY);
                else
                    qivKestoExPlaybackInfo_Stop(info, QIVKESTOEX_STOP_REASON_CATEGORY);
            }
        }
    }
    qivKestoExPlayer_UnlockRegistry();
}

// --- Per frame ----------------------------------------------------------------------------------------------

void qivKestoExCategory_ExecuteFrame()
{
    QivKestoExCategoryModule* m = g_qivCategoryModule;
    if (m == nullptr)
        return;
    const double frequency = qivKestoEx_GetServerFrequency();
    m->frameMs = frequency > 0.0 ? static_cast<std::int32_t>(1000.0 / frequency) : 0;
    if (m->frameMs == 0)
        return;
    for (std::int32_t i = 0; i < m->numCategories; ++i) {
        QivKestoExCategory& c = m->categories[i];
        const bool fadeDone =
            qivKestoSoundParameter_GetTransitionState(c.parameters, QIVKESTOEX_CATEGORY_PARAMETER_FADE_LEVEL) == 0;
        if (c.controlState == QIVKESTOEX_CATEGORY_FADING_TO_PAUSE && fadeDone) {
            c.controlState = QIVKESTOEX_CATEGORY_SETTLED;
            qivKestoSoundParameter_SetInt(c.parameters, QIVKESTOEX_CATEGORY_PARAMETER_PAUSE, 1);
        } else if (c.controlState == QIVKESTOEX_CATEGORY_FADING_TO_STOP && fadeDone) {
            c.controlState = QIVKESTOEX_CATEGORY_SETTLED;
            qivKestoExPlayer_StopPlaybacksOfCategory(i, 0, 1);
            qivKestoSoundParameter_StartTransition(c.parameters, QIVKESTOEX_CATEGORY_PARAMETER_FADE_LEVEL, 1.0F, 0, 0,
                                                   1.0F);
        }
        qivKestoExCategory_ExecuteKavunRules(static_cast<std::uint16_t>(i));
        // Raised keys live for two steps.
        const std::int32_t present = c.keyCount;
        for (std::int32_t k = 0; k < present; ++k) {
            QivKestoExCategoryKey* key = c.keyHead;
            c.keyHead = key->next;
            if (c.keyHead == nullptr)
                c.keyTail = nullptr;
            --c.keyCount;
            key->next = nullptr;
            if (key->countdown-- <= 1) {
                key->countdown = -1;
                key->next = m->keyFree;
                m->keyFree = key;
            } else {
                (c.keyTail != nullptr ? c.keyTail->next : c.keyHead) = key;
                c.keyTail = key;
                ++c.keyCount;
            }
        }
    }
}

// --- Hooks ---------------------------------------------------------------------------------------------------------

namespace {

void CatInstallPlaybackHooks();

void CatOnRegistered()
{
    if (qivKestoEx_IsInitialized() == 0 || g_qivCategoryModule != nullptr)
        return;
    CatInstallPlaybackHooks();
    QivKestoExKcfSummary summary{};
    const QivKestoExKcfReader* reader = qivKestoExKcf_GetRegistered();
    if (reader == nullptr || qivKestoExKcf_GetSummary(reader, &summary) == 0)
        return;
    QivKestoExCategoryLimits limits{};
    limits.categories = qivKestoEx_GetMaxCategories();
    limits.groups = limits.categories;
    limits.perPlayback = qivKestoEx_GetCategoriesPerPlayback();
    limits.kavunRules = limits.categories;
    limits.maxTavens = static_cast<std::uint8_t>(qivKestoEx_GetMaxTavens());
    limits.maxBusSends = static_cast<std::uint8_t>(qivKestoEx_GetMaxBusSends());
    if (summary.numCategories > limits.categories) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010051300:Too many categories. (Increase max_categories of QivKestoExConfig.)");
        return;
    }
    std::int32_t numGroups = 0;
    for (std::int32_t i = 0; i < summary.numCategories; ++i) {
        QivKestoExKcfCategoryRow row{};
        if (qivKestoExKcf_GetCategoryRow(i, &row) != 0 && row.groupIndex != kCatNone && row.groupIndex + 1 > numGroups)
            numGroups = row.groupIndex + 1;
    }
    if (numGroups > limits.groups) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010051302:Too many category groups. (Increase max_categories of QivKestoExConfig.)");
        return;
    }
    const std::size_t size = qivKestoExCategory_CalculateWorkSize(&limits);
    g_catAllocated = qivKesto_Allocate(size);
    if (g_catAllocated == nullptr)
        return;
    if (qivKestoExCategory_SetupWork(&limits, g_catAllocated, size) == 0 ||
        qivKestoExCategory_Build(numGroups, summary.numCategories) == 0) {
        qivKestoExCategory_Finalize();
        qivKesto_Free(g_catAllocated);
        g_catAllocated = nullptr;
    }
}

void CatOnUnregistering()
{
    if (qivKestoExPlayer_IsRegistryInitialized() != 0)
        qivKestoExPlayer_StopAllWithReason(QIVKESTOEX_STOP_REASON_KCF_UNREGISTERED);
    if (g_qivCategoryModule == nullptr)
        return;
    qivKestoExCategory_Finalize();
    qivKesto_Free(g_catAllocated);
    g_catAllocated = nullptr;
}

// The playing counts follow every playback once per frame.
void CatFollowPlayers()
{
    if (g_qivCategoryModule == nullptr || qivKestoExPlayer_IsRegistryInitialized() == 0)
        return;
    qivKestoExPlayer_LockRegistry();
    for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(1); link != nullptr; link = link->next)
        for (auto* info = static_cast<QivKestoExPlaybackInfo*>(link->player->playbackHead); info != nullptr;
             info = info->pool_node.next)
            qivKestoExPlayback_UpdateCategoryCounts(info);
    qivKestoExPlayer_UnlockRegistry();
}

void CatFrameStage(void*, std::int32_t)
{
    CatFollowPlayers();
    qivKestoExCategory_ExecuteFrame();
}

KestoSoundParameter* CatParameterOf(std::uint16_t index)
{
    QivKestoExCategory* c = CatAt(index);
    return c != nullptr ? c->parameters : nullptr;
}

void CatCountCategory(QivKestoExPlaybackInfo*, std::uint16_t category) { qivKestoExCategory_AddNumAllPlaybacks(category); }

void CatReleaseCategories(QivKestoExPlaybackInfo* info)
{
    if (g_qivCategoryModule == nullptr || info->categories == nullptr || info->pool == nullptr)
        return;
    // A playback freed while counted leaves the counts it added.
    if (info->category_notification == kCatCountedPlaying)
        qivKestoExPlaybackInfo_ReleaseCategoryNotification(info);
    else if (info->category_notification == kCatCountedPaused)
        CatForEachCategory(info, 0, 1, false);
    const std::int32_t slots = qivKestoExPlaybackInfo_GetCategoriesPerPlayback(info->pool);
    for (std::int32_t i = 0; i < slots && info->categories[i] != kCatNone; ++i) {
        if (info->category_playing_count == 1)
            qivKestoExCategory_SubNumAllPlaybacks(info->categories[i]);
        qivKestoExCategory_ReleaseCueLimit(info->categories[i], info);
    }
}

std::int32_t CatAcquireForStream(QivKestoExPlaybackInfo* playback, std::uint16_t category)
{
    return qivKestoExCategory_AcquireCueLimit(category, playback);
}

// The playback layer's hooks, installed again at every registration so that
// a table built from the KCF is always the one playbacks reach.
void CatInstallPlaybackHooks()
{
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_CATEGORIES, CatFrameStage, nullptr);
    qivKestoSoundParameter_SetCategoryParameterFunc(CatParameterOf);
    QivKestoExCommandServices services = qivKestoExParameterCommand_GetServices();
    services.count_category = CatCountCategory;
    services.is_multiple_playback_prohibited = qivKestoExCategory_IsStartProhibited;
    services.acquire_category_cue_limit = CatAcquireForStream;
    qivKestoExParameterCommand_SetServices(&services);
    QivKestoExPlaybackReleaseHooks release = qivKestoExPlaybackInfo_GetReleaseHooks();
    release.release_categories = CatReleaseCategories;
    qivKestoExPlaybackInfo_SetReleaseHooks(&release);
}

} // namespace

void qivKestoExPlaybackInfo_ReleaseCategoryNotification(QivKestoExPlaybackInfo* info)
{
    if (info == nullptr || info->category_notification != kCatCountedPlaying)
        return;
    // A playback held in the prepared state never counted as playing.
    if ((info->pause_flags & QIVKESTOEX_PAUSE_PREPARED) == 0)
        CatForEachCategory(info, 1, 1, false);
    info->category_notification = kCatFinished;
}

void qivKestoExCategory_InstallHooks()
{
    const QivKestoExKcfRegistrationHooks kcf{CatOnRegistered, CatOnUnregistering};
    qivKestoExKcf_SetRegistrationHooks(&kcf);
    CatInstallPlaybackHooks();
}
