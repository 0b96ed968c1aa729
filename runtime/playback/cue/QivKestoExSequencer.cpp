#include "runtime/playback/cue/QivKestoExSequencer.h"

#include <cstddef>
#include <cstring>

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/voice/QivKestoCore.h"

namespace {

constexpr std::int32_t kSeqOwnerShared = 26;
constexpr std::int32_t kSeqOwnerSequence = 8;
constexpr std::int32_t kSeqOwnerTrack = 9;
constexpr std::uint32_t kSeqLogCategory = 4;

// A first-in first-out free list of records linked through their first
// pointer.
struct SeqFreeList {
    void* head;
    void* tail;
    std::int32_t count;
    std::int32_t capacity;
    unsigned char* base;
    std::size_t stride;
};

void*& SeqNextOf(void* record) { return *static_cast<void**>(record); }

void SeqPush(SeqFreeList& list, void* record)
{
    SeqNextOf(record) = nullptr;
    if (list.tail != nullptr)
        SeqNextOf(list.tail) = record;
    else
        list.head = record;
    list.tail = record;
    ++list.count;
}

void* SeqPop(SeqFreeList& list)
{
    void* record = list.head;
    if (record == nullptr)
        return nullptr;
    list.head = SeqNextOf(record);
    if (list.head == nullptr)
        list.tail = nullptr;
    SeqNextOf(record) = nullptr;
    --list.count;
    return record;
}

struct SeqState {
    QivKestoExSequencerConfig config;
    std::int32_t initCount;
    void* ownBlock;
    SeqFreeList actionTargets, blockItems, sequenceItems, trackItems, playlistItems, infos, actionParameters;
    QivKestoExSequenceInfo* runningHead;
    QivKestoExSequenceInfo* runningTail;
    std::int32_t runningCount;
    QivKestoExSeqPlaylistItem* pendingHead;
    QivKestoExSeqPlaylistItem* pendingTail;
    QivKestoExSeqPlaylistItem* readyHead;
    std::int64_t lastStepTime;
    std::int64_t currentTime;
    std::uint64_t rackSamples;
    std::uint32_t rackRate;
    std::int64_t period;
    std::size_t setSize;
    KestoSoundParameter* shared;
    float prepareRatio;
    std::int32_t categoryOverride;
    std::int32_t started;
    // A cue sheet found registered, while the registry is as it was then:
    // every sequence of a frame asks after its cue sheet, most of them the
    // same one.
    QivKestoExKcbHn registeredSeen;
    std::uint32_t registeredGeneration;
};

SeqState g_seq{};
QivKestoExSeqTrackHooks g_seqTrackHooks{};
// Outside the state: it never goes back, across finalisations too, so a
// count kept from before one is never met again.
std::uint64_t g_seqLayoutGeneration = 0;

KestoSoundParameterConfig SeqSetConfig(const QivKestoExSequencerConfig& c, std::int32_t owner)
{
    return KestoSoundParameterConfig{c.max_tavens, static_cast<std::uint8_t>(c.categories_per_playback),
                                     c.max_bus_sends, owner};
}

std::size_t SeqSetSize(const QivKestoExSequencerConfig& c)
{
    return qivAlign_Up8(qivKestoSoundParameter_CalculateWorkSize(SeqSetConfig(c, kSeqOwnerSequence)));
}

// Sequence items, track items and sequence infos start on a cache line:
// the fields a settled sequence's step reads lead them (see their structs),
// so each takes as few lines as it can in every frame.
static_assert(offsetof(QivKestoExSequenceItem, position_us) + sizeof(std::int64_t) <= 2 * kQivCacheLine,
              "a settled sequence's step reads the first two lines of its item");
static_assert(offsetof(QivKestoExSeqTrackItem, settled_pending) + sizeof(std::int16_t) <= 2 * kQivCacheLine,
              "a settled sequence's step reads the first two lines of its tracks");
static_assert(sizeof(QivKestoExSequenceInfo) <= kQivCacheLine, "a sequence info fills one line");

constexpr std::size_t kSeqInfoStride = qivAlign_UpLine(sizeof(QivKestoExSequenceInfo));

std::size_t SeqSequenceStride(const QivKestoExSequencerConfig& c)
{
    return qivAlign_UpLine(qivAlign_Up8(sizeof(QivKestoExSequenceItem)) + SeqSetSize(c) +
                           qivAlign_Up8(16U * c.max_tavens));
}

std::size_t SeqTrackStride(const QivKestoExSequencerConfig& c)
{
    return qivAlign_UpLine(qivAlign_Up8(sizeof(QivKestoExSeqTrackItem)) + SeqSetSize(c) +
                           qivAlign_Up8(16U * c.max_tavens) + qivAlign_Up8(2U * c.max_tavens) * 2);
}

bool SeqValid(const QivKestoExSequencerConfig& c)
{
    return c.num_sequences >= 0 && c.num_tracks >= 0 && c.num_track_items >= 0 && c.categories_per_playback >= 0 &&
           c.categories_per_playback <= 255;
}

void SeqLogLine(const char* api, const QivKestoExPlaybackInfo* playback, std::uint32_t value, bool hex)
{
    const auto now = static_cast<long long>(qivKestoLog_GetTimeStamp());
    const auto thread = static_cast<long long>(qivThread_GetCurrentId());
    if (playback == nullptr) {
        qivKestoLog_Print(kSeqLogCategory, "%s, %lld, %lld, %s, %d", "#QIVKESTO", now, thread, api,
                          static_cast<int>(value));
        return;
    }
    const auto id = static_cast<unsigned>(qivKestoExPlaybackId_FromInfo(playback));
    qivKestoLog_Print(kSeqLogCategory, hex ? "%s, %lld, %lld, %s, P:0x%08X, 0x%08X" : "%s, %lld, %lld, %s, P:0x%08X, %d",
                      "#QIVKESTO", now, thread, api, id, value);
}

void SeqResetTrack(QivKestoExSeqTrackItem* t)
{
    // The track's own fields come back to their start values there; the
    // pool keeps the parameter set, the TAVEN area and the links.
    qivKestoSeqTrack_Reset(t);
    if (t->parameters != nullptr) {
        qivKestoSoundParameter_Release(t->parameters);
        t->parameters = nullptr;
    }
    for (std::int32_t i = 0; i < g_seq.config.max_tavens; ++i) {
        t->taven_ids[i] = -1;
        t->taven_values[i] = 0;
        t->auto_modulations[i] = QivKestoExSeqAutoModulation{0, 0, 0xFFFF, 0, 0, 0};
    }
    t->next = nullptr;
    t->command = QivKestoExCommandTrackItem{};
    t->active = 0;
    t->pending_item_type = 0;
    t->cuts_previous = 0;
    std::memset(t->user, 0, sizeof t->user);
    t->settled_mark = 0;
    t->settled_head = t->settled_tail = nullptr;
    t->settled_count = t->settled_state = 0;
    t->settled_pending = -1;
}

template <typename T>
T* SeqRecordAt(const SeqFreeList& list, std::int32_t index)
{
    return reinterpret_cast<T*>(list.base + list.stride * static_cast<std::size_t>(index));
}

// A pool whose stride is a whole number of lines starts on a line.
unsigned char* SeqCarve(unsigned char*& cursor, SeqFreeList& list, std::int32_t count, std::size_t stride)
{
    if (stride % kQivCacheLine == 0)
        cursor = reinterpret_cast<unsigned char*>(qivAlign_UpLine(reinterpret_cast<std::uintptr_t>(cursor)));
    list = SeqFreeList{nullptr, nullptr, 0, count, cursor, stride};
    unsigned char* base = cursor;
    cursor += stride * static_cast<std::size_t>(count);
    return base;
}

QivKestoExSequenceItem* SeqLookup(const SeqFreeList& list, std::uint32_t id, std::int32_t kind)
{
    if (list.base == nullptr || (id & QIVKESTOEX_SEQ_ITEM_ID_IN_USE) == 0)
        return nullptr;
    const std::uint32_t index = id & 0xFFFFU;
    if (index >= static_cast<std::uint32_t>(list.capacity))
        return nullptr;
    auto* item = SeqRecordAt<QivKestoExSequenceItem>(list, static_cast<std::int32_t>(index));
    if ((item->id & QIVKESTOEX_SEQ_ITEM_ID_IN_USE) == 0 || item->kind != kind)
        return nullptr;
    return item;
}

void SeqReleaseInfoItems(QivKestoExSequenceInfo* info)
{
    ++g_seqLayoutGeneration;
    while (QivKestoExSequenceItem* item = info->items_head) {
        info->items_head = item->next;
        qivKestoExSequencer_FreeAnyItem(item);
    }
    info->items_tail = nullptr;
    info->item_count = 0;
}

void SeqUnlinkRunning(QivKestoExSequenceInfo* info, QivKestoExSequenceInfo* previous)
{
    if (previous != nullptr)
        previous->next = info->next;
    else
        g_seq.runningHead = info->next;
    if (g_seq.runningTail == info)
        g_seq.runningTail = previous;
    info->next = nullptr;
    info->running = 0;
    --g_seq.runningCount;
}

// Thousands of running sequences no longer stay in the cache. While one is
// stepped, fetch what the next ones will read, each link from a record that
// was asked for a step earlier: the record three on, the first item of the
// one after next, the first track of the next one.
void SeqPrefetchAhead(const QivKestoExSequenceInfo* next)
{
    if (next == nullptr)
        return;
    // The lines a settled sequence's step reads lead each object.
    if (next->playback != nullptr)
        qivAlign_Prefetch(&next->playback->serial, kQivCacheLine);
    if (const QivKestoExSequenceItem* item = next->items_head; item != nullptr && item->tracks_head != nullptr)
        qivAlign_Prefetch(item->tracks_head, 2 * kQivCacheLine);
    const QivKestoExSequenceInfo* second = next->next;
    if (second == nullptr)
        return;
    if (second->items_head != nullptr)
        qivAlign_Prefetch(second->items_head, 2 * kQivCacheLine);
    if (second->next != nullptr)
        qivAlign_Prefetch(second->next, sizeof(QivKestoExSequenceInfo));
}

// The playback a sequence belongs to, or null when it was freed under it.
QivKestoExPlaybackInfo* SeqLivePlayback(const QivKestoExSequenceInfo* info)
{
    if (info->playback == nullptr)
        return nullptr;
    return qivKestoExPlaybackId_Names(static_cast<QivKestoExPlaybackId>(info->playback_id), info->playback)
               ? info->playback
               : nullptr;
}

std::int32_t SeqFindRegistered(void* user, QivKestoExKcbHn kcb)
{
    auto* wanted = static_cast<QivKestoExKcbHn*>(user);
    if (kcb != *wanted)
        return 1;
    *wanted = nullptr;
    return 0;
}

bool SeqIsRegistered(QivKestoExKcbHn kcb)
{
    const std::uint32_t generation = qivKestoExKcb_GetRegistryGeneration();
    if (kcb == g_seq.registeredSeen && generation == g_seq.registeredGeneration)
        return true;
    QivKestoExKcbHn wanted = kcb;
    qivKestoExKcb_ForEachRegistered(SeqFindRegistered, &wanted);
    if (wanted != nullptr)
        return false;
    g_seq.registeredSeen = kcb;
    g_seq.registeredGeneration = generation;
    return true;
}

void SeqForgetVoices(QivKestoExSequenceItem* item)
{
    // Nested sequences and blocks reach the player through their playback too.
    ++g_seqLayoutGeneration;
    item->playback = nullptr;
    for (QivKestoExSeqTrackItem* track = item->tracks_head; track != nullptr; track = track->next)
        for (QivKestoExSeqPlaylistItem* p = track->items_head; p != nullptr; p = p->next) {
            p->voice = nullptr;
            p->delivered = -1;
        }
    for (QivKestoExSequenceItem* child = item->children_head; child != nullptr; child = child->next)
        SeqForgetVoices(child);
}

void SeqForgetCueSheet(QivKestoExSequenceItem* item)
{
    item->cue_sheet = nullptr;
    for (QivKestoExSequenceItem* child = item->children_head; child != nullptr; child = child->next)
        SeqForgetCueSheet(child);
}

void SeqReleaseCueSheet(QivKestoExSequenceItem* item, std::int32_t reason)
{
    SeqForgetCueSheet(item);
    qivKestoSequence_Mark(item, 0, reason);
}

std::int64_t SeqHookSize(const QivKestoExConfig* config)
{
    const QivKestoExSequencerConfig c = qivKestoExSequencer_ConfigOf(config);
    return qivKestoExSequencer_CalculateWorkSize(&c);
}

bool SeqHookInit(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    const QivKestoExSequencerConfig c = qivKestoExSequencer_ConfigOf(config);
    qivKestoExSequencer_Initialize(&c, work, size, config->server_frequency);
    qivKestoExSequencer_SetPrepareRatio(config->sequence_prepare_ratio);
    qivKestoExSequencer_SetCategoryOverride(config->enable_category_override_by_ex_player);
    return true;
}

} // namespace

QivKestoExSequencerConfig qivKestoExSequencer_ConfigOf(const QivKestoExConfig* config)
{
    const QivKestoExConfig c = config != nullptr ? *config : QivKestoExConfig{};
    return QivKestoExSequencerConfig{qivAlign_AddCounts(c.max_virtual_voices, c.max_sequences),
                                     qivAlign_AddCounts(c.max_virtual_voices, c.max_tracks),
                                     qivAlign_AddCounts(c.max_virtual_voices, c.max_track_items),
                                     c.categories_per_playback, c.max_tavens, c.max_bus_sends};
}

std::int64_t qivKestoExSequencer_CalculateWorkSize(const QivKestoExSequencerConfig* config)
{
    if (config == nullptr || !SeqValid(*config))
        return 0;
    const QivKestoExSequencerConfig& c = *config;
    QivKestoExSequencerConfig shared = c;
    shared.categories_per_playback = 16;
    const auto seqs = static_cast<std::size_t>(c.num_sequences);
    const auto tracks = static_cast<std::size_t>(c.num_tracks);
    const auto items = static_cast<std::size_t>(c.num_track_items);
    std::size_t size = qivAlign_Up8(sizeof(SeqState)) + SeqSetSize(shared) + 8;
    size += seqs * qivAlign_Up8(sizeof(QivKestoExSeqActionTargetItem));
    size += seqs * qivAlign_Up8(sizeof(QivKestoExSequenceItem)); // block items
    size += seqs * SeqSequenceStride(c) + kQivCacheLine;
    size += tracks * SeqTrackStride(c) + kQivCacheLine;
    size += items * qivAlign_Up8(sizeof(QivKestoExSeqPlaylistItem));
    size += seqs * kSeqInfoStride + kQivCacheLine;
    size += tracks * qivAlign_Up8(sizeof(QivKestoExSeqActionParameterItem));
    return static_cast<std::int64_t>(size);
}

std::int32_t qivKestoExSequencer_Initialize(const QivKestoExSequencerConfig* config, void* work, std::int64_t size,
                                            float serverFrequency)
{
    if (g_seq.initCount > 0) {
        ++g_seq.initCount;
        return 1;
    }
    const std::int64_t need = qivKestoExSequencer_CalculateWorkSize(config);
    if (need <= 0)
        return 0;
    void* own = nullptr;
    if (work == nullptr && size == 0) {
        own = qivKesto_Allocate(static_cast<std::uint64_t>(need));
        work = own;
        size = need;
    }
    if (work == nullptr || size < need)
        return 0;
    const QivKestoExSequencerConfig c = *config;
    g_seq = SeqState{};
    g_seq.config = c;
    g_seq.ownBlock = own;
    auto* cursor = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(work)));
    std::memset(cursor, 0, static_cast<std::size_t>(need) - 8);
    cursor += qivAlign_Up8(sizeof(SeqState));
    QivKestoExSequencerConfig sharedConfig = c;
    sharedConfig.categories_per_playback = 16;
    const std::size_t sharedSize = SeqSetSize(sharedConfig);
    g_seq.shared = qivKestoSoundParameter_Create(SeqSetConfig(sharedConfig, kSeqOwnerShared), cursor, sharedSize);
    cursor += sharedSize;
    g_seq.setSize = SeqSetSize(c);

    SeqCarve(cursor, g_seq.actionTargets, c.num_sequences, qivAlign_Up8(sizeof(QivKestoExSeqActionTargetItem)));
    for (std::int32_t i = 0; i < c.num_sequences; ++i) {
        auto* a = SeqRecordAt<QivKestoExSeqActionTargetItem>(g_seq.actionTargets, i);
        a->self = a;
        SeqPush(g_seq.actionTargets, a);
    }
    SeqCarve(cursor, g_seq.blockItems, c.num_sequences, qivAlign_Up8(sizeof(QivKestoExSequenceItem)));
    for (std::int32_t i = 0; i < c.num_sequences; ++i) {
        auto* b = SeqRecordAt<QivKestoExSequenceItem>(g_seq.blockItems, i);
        qivKestoSequence_Reset(b);
        b->id = static_cast<std::uint32_t>(i);
        b->kind = 1;
        SeqPush(g_seq.blockItems, b);
    }
    SeqCarve(cursor, g_seq.sequenceItems, c.num_sequences, SeqSequenceStride(c));
    for (std::int32_t i = 0; i < c.num_sequences; ++i) {
        auto* s = SeqRecordAt<QivKestoExSequenceItem>(g_seq.sequenceItems, i);
        auto* bytes = reinterpret_cast<unsigned char*>(s);
        qivKestoSequence_Reset(s);
        s->id = static_cast<std::uint32_t>(i);
        s->parameter_area = bytes + qivAlign_Up8(sizeof(QivKestoExSequenceItem));
        s->taven_area = bytes + qivAlign_Up8(sizeof(QivKestoExSequenceItem)) + g_seq.setSize;
        SeqPush(g_seq.sequenceItems, s);
    }
    SeqCarve(cursor, g_seq.trackItems, c.num_tracks, SeqTrackStride(c));
    for (std::int32_t i = 0; i < c.num_tracks; ++i) {
        auto* t = SeqRecordAt<QivKestoExSeqTrackItem>(g_seq.trackItems, i);
        auto* bytes = reinterpret_cast<unsigned char*>(t) + qivAlign_Up8(sizeof(QivKestoExSeqTrackItem));
        t->index = static_cast<std::uint32_t>(i);
        t->parameter_area = bytes;
        t->auto_modulations = reinterpret_cast<QivKestoExSeqAutoModulation*>(bytes + g_seq.setSize);
        bytes += g_seq.setSize + qivAlign_Up8(16U * c.max_tavens);
        t->taven_ids = reinterpret_cast<std::int16_t*>(bytes);
        t->taven_values = reinterpret_cast<std::uint16_t*>(bytes + qivAlign_Up8(2U * c.max_tavens));
        SeqResetTrack(t);
        SeqPush(g_seq.trackItems, t);
    }
    SeqCarve(cursor, g_seq.playlistItems, c.num_track_items, qivAlign_Up8(sizeof(QivKestoExSeqPlaylistItem)));
    for (std::int32_t i = 0; i < c.num_track_items; ++i) {
        auto* p = SeqRecordAt<QivKestoExSeqPlaylistItem>(g_seq.playlistItems, i);
        p->self = p;
        SeqPush(g_seq.playlistItems, p);
    }
    SeqCarve(cursor, g_seq.infos, c.num_sequences, kSeqInfoStride);
    for (std::int32_t i = 0; i < c.num_sequences; ++i) {
        auto* info = SeqRecordAt<QivKestoExSequenceInfo>(g_seq.infos, i);
        info->index = static_cast<std::uint32_t>(i);
        SeqPush(g_seq.infos, info);
    }
    SeqCarve(cursor, g_seq.actionParameters, c.num_tracks, qivAlign_Up8(sizeof(QivKestoExSeqActionParameterItem)));
    for (std::int32_t i = 0; i < c.num_tracks; ++i) {
        auto* a = SeqRecordAt<QivKestoExSeqActionParameterItem>(g_seq.actionParameters, i);
        a->index = static_cast<std::uint32_t>(i);
        a->target = -1;
        SeqPush(g_seq.actionParameters, a);
    }
    const float frequency = serverFrequency > 0.0F ? serverFrequency : 60.0F;
    g_seq.period = static_cast<std::int64_t>(1000000.0F / frequency);
    g_seq.prepareRatio = 1.5F;
    g_seq.rackRate = 48000;
    g_seq.initCount = 1;
    return 1;
}

void qivKestoExSequencer_Finalize()
{
    if (g_seq.initCount == 0)
        return;
    if (g_seq.initCount > 1) {
        --g_seq.initCount;
        return;
    }
    qivKestoExSequencer_ExecuteServerStep();
    if (g_seq.runningCount > 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2011121212:QIV Kesto Sequencer library has been finalized before all sequences stop.");
        while (QivKestoExSequenceInfo* info = g_seq.runningHead) {
            SeqUnlinkRunning(info, nullptr);
            for (QivKestoExSequenceItem* item = info->items_head; item != nullptr; item = item->next)
                qivKestoSequence_StopAll(item, 0);
            qivKestoExSequencer_FreeSequenceInfo(info);
        }
    }
    qivKestoExSequencer_DropQueuedItems();
    if (g_seq.shared != nullptr)
        qivKestoSoundParameter_Release(g_seq.shared);
    void* own = g_seq.ownBlock;
    g_seq = SeqState{};
    qivKesto_SafeFree(own);
}

std::int32_t qivKestoExSequencer_IsInitialized() { return g_seq.initCount > 0 ? 1 : 0; }

std::uint64_t qivKestoExSequencer_GetLayoutGeneration() { return g_seqLayoutGeneration; }

void qivKestoExSequencer_NoteLayoutChange() { ++g_seqLayoutGeneration; }

const QivKestoExModuleHooks* qivKestoExSequencer_GetModuleHooks()
{
    static const QivKestoExModuleHooks hooks{SeqHookSize, SeqHookInit, qivKestoExSequencer_Finalize};
    return &hooks;
}

void qivKestoExSequencer_ExecuteServerStep()
{
    if (g_seq.initCount == 0)
        return;
    std::int64_t samples = 0;
    std::int32_t rate = 0;
    qivKestoExKsrRack_GetSampleCount(0, &samples, &rate);
    g_seq.currentTime = qivKestoExKsrRack_GetTime(0);
    g_seq.rackSamples = static_cast<std::uint64_t>(samples);
    g_seq.rackRate = rate > 0 ? static_cast<std::uint32_t>(rate) : 48000U;
    const QivKestoSequenceFrame frame{g_seq.currentTime, qivKestoExSequencer_GetStepWindowUs(),
                                      qivKestoSequence_GetLookaheadEdge()};

    QivKestoExSequenceInfo* previous = nullptr;
    QivKestoExSequenceInfo* info = g_seq.runningHead;
    while (info != nullptr) {
        QivKestoExSequenceInfo* next = info->next;
        SeqPrefetchAhead(next);
        QivKestoExPlaybackInfo* playback = SeqLivePlayback(info);
        QivKestoExSequenceItem* blockSeen = nullptr;
        QivKestoExSequenceItem* prevItem = nullptr;
        for (QivKestoExSequenceItem* item = info->items_head; item != nullptr;) {
            QivKestoExSequenceItem* nextItem = item->next;
            // A playback freed or stopped under its sequence takes the
            // sequence with it.
            if (playback == nullptr && info->playback != nullptr) {
                // Its voices went with the playback's player: nothing may
                // read them any more.
                SeqForgetVoices(item);
                item->playback = nullptr;
                qivKestoSequence_Mark(item, 0, 0);
            } else if (playback != nullptr && playback->stop_requested != 0 && item->stopped == 0) {
                qivKestoSequence_Mark(item, 0, 0);
            }
            // What plays from a cue sheet that was released stops and no
            // longer reads its data.
            if (item->cue_sheet != nullptr && !SeqIsRegistered(item->cue_sheet))
                SeqReleaseCueSheet(item, kQivKestoExSeqReasonCueSheetReleased);
            std::int64_t elapsed = 0;
            std::int32_t alive = 1;
            if (item->kind == 0 && blockSeen == nullptr && qivKestoExSequencer_HasQueuedItems() == 0 &&
                qivKestoSequence_StepSettled(item, frame, &elapsed))
                g_seq.started = 0;
            else
                alive = item->kind != 0 ? qivKestoBlockContainer_Step(item, item, &elapsed)
                                        : qivKestoSequence_Step(item, blockSeen, &elapsed);
            if (item->kind != 0)
                blockSeen = item;
            info->time_us += elapsed;
            if (alive == 0) {
                if (prevItem != nullptr)
                    prevItem->next = nextItem;
                else
                    info->items_head = nextItem;
                if (info->items_tail == item)
                    info->items_tail = prevItem;
                --info->item_count;
                item->next = nullptr;
                qivKestoExSequencer_FreeAnyItem(item);
            } else {
                prevItem = item;
            }
            item = nextItem;
        }
        if (info->items_head == nullptr) {
            SeqUnlinkRunning(info, previous);
            if (playback != nullptr && playback->sequence == info)
                playback->sequence = nullptr;
            qivKestoExSequencer_FreeSequenceInfo(info);
        } else {
            previous = info;
        }
        info = next;
    }
    g_seq.lastStepTime = g_seq.currentTime;
}

QivKestoExSequenceInfo* qivKestoExSequencer_AllocateSequenceInfo(QivKestoExPlaybackInfo* playback)
{
    ++g_seqLayoutGeneration;
    auto* info = static_cast<QivKestoExSequenceInfo*>(SeqPop(g_seq.infos));
    if (info == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2012092603:Cannot allocate work of sequence item. (Increase max_sequences of QivKestoExConfig.)");
        return nullptr;
    }
    info->time_us = 0;
    info->items_head = info->items_tail = nullptr;
    info->item_count = 0;
    info->running = 0;
    info->playback = playback;
    info->playback_id = playback != nullptr ? static_cast<std::uint32_t>(qivKestoExPlaybackId_FromInfo(playback)) : 0;
    SeqLogLine("ExSequence_AllocateSequenceInfo", playback, info->index, false);
    return info;
}

void qivKestoExSequencer_StartSequenceInfo(QivKestoExSequenceInfo* info)
{
    if (info == nullptr || info->running != 0)
        return;
    info->next = nullptr;
    if (g_seq.runningTail != nullptr)
        g_seq.runningTail->next = info;
    else
        g_seq.runningHead = info;
    g_seq.runningTail = info;
    info->running = 1;
    ++g_seq.runningCount;
}

void qivKestoExSequencer_FreeSequenceInfo(QivKestoExSequenceInfo* info)
{
    ++g_seqLayoutGeneration;
    if (info == nullptr)
        return;
    if (info->running != 0) {
        QivKestoExSequenceInfo* previous = nullptr;
        for (QivKestoExSequenceInfo* i = g_seq.runningHead; i != nullptr && i != info; i = i->next)
            previous = i;
        SeqUnlinkRunning(info, previous);
    }
    SeqLogLine("ExSequence_FreeSequenceInfo", nullptr, info->index, false);
    SeqReleaseInfoItems(info);
    info->playback = nullptr;
    SeqPush(g_seq.infos, info);
}

void qivKestoExSequencer_AddItem(QivKestoExSequenceInfo* info, QivKestoExSequenceItem* item)
{
    ++g_seqLayoutGeneration;
    item->next = nullptr;
    if (info->items_tail != nullptr)
        info->items_tail->next = item;
    else
        info->items_head = item;
    info->items_tail = item;
    ++info->item_count;
}

QivKestoExSequenceItem* qivKestoExSequencer_AllocateSequenceItem(QivKestoExKcbObj* cueSheet,
                                                                 QivKestoExPlaybackInfo* playback)
{
    ++g_seqLayoutGeneration;
    auto* item = static_cast<QivKestoExSequenceItem*>(SeqPop(g_seq.sequenceItems));
    if (item == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2012092602:Cannot allocate work of sequence item. (Increase max_sequences of QivKestoExConfig.)");
        return nullptr;
    }
    qivKestoSequence_Reset(item);
    item->id += QIVKESTOEX_SEQ_ITEM_ID_IN_USE;
    item->generation += 0x10000U;
    item->playback = playback;
    item->playback_id = playback != nullptr ? static_cast<std::uint32_t>(qivKestoExPlaybackId_FromInfo(playback)) : 0;
    item->cue_sheet = cueSheet;
    item->depth = playback != nullptr ? playback->depth : 0;
    item->parameters = qivKestoExSequencer_CreateParameterSet(item->parameter_area, kSeqOwnerSequence);
    if (item->parameters != nullptr && playback != nullptr && playback->parameters != nullptr) {
        qivKestoSoundParameter_SetOwner(item->parameters, playback->parameters);
        qivKestoSoundParameter_SetChild(item->parameters, playback->parameters);
    }
    SeqLogLine("ExSequence_AllocateSequenceBlock", playback, item->id, true);
    return item;
}

void qivKestoExSequencer_FreeSequenceItem(QivKestoExSequenceItem* item)
{
    ++g_seqLayoutGeneration;
    if (item == nullptr || (item->id & QIVKESTOEX_SEQ_ITEM_ID_IN_USE) == 0)
        return;
    if (item->playback != nullptr)
        SeqLogLine("ExSequence_FreeSequenceBlock", item->playback, item->id, true);
    while (QivKestoExSeqTrackItem* track = item->tracks_head) {
        item->tracks_head = track->next;
        qivKestoExSequencer_FreeTrackItem(track, item->playback);
    }
    item->tracks_tail = nullptr;
    item->track_count = 0;
    while (QivKestoExSequenceItem* child = item->children_head) {
        item->children_head = child->next;
        qivKestoExSequencer_FreeAnyItem(child);
    }
    if (item->parameters != nullptr)
        qivKestoSoundParameter_Release(item->parameters);
    item->parameters = nullptr;
    item->cue_sheet = nullptr;
    item->id -= QIVKESTOEX_SEQ_ITEM_ID_IN_USE;
    item->playback = nullptr;
    SeqPush(g_seq.sequenceItems, item);
}

QivKestoExSequenceItem* qivKestoExSequencer_AllocateBlockItem()
{
    ++g_seqLayoutGeneration;
    auto* item = static_cast<QivKestoExSequenceItem*>(SeqPop(g_seq.blockItems));
    if (item == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2012092601:Cannot allocate work of sequence item. (Increase max_sequences of QivKestoExConfig.)");
        return nullptr;
    }
    item->id += QIVKESTOEX_SEQ_ITEM_ID_IN_USE;
    return item;
}

void qivKestoExSequencer_FreeBlockItem(QivKestoExSequenceItem* item)
{
    ++g_seqLayoutGeneration;
    if (item == nullptr || (item->id & QIVKESTOEX_SEQ_ITEM_ID_IN_USE) == 0)
        return;
    while (QivKestoExSequenceItem* child = item->children_head) {
        item->children_head = child->next;
        qivKestoExSequencer_FreeAnyItem(child);
    }
    const std::uint32_t id = item->id - QIVKESTOEX_SEQ_ITEM_ID_IN_USE;
    qivKestoSequence_Reset(item);
    item->id = id;
    item->kind = 1;
    SeqPush(g_seq.blockItems, item);
}

void qivKestoExSequencer_FreeAnyItem(QivKestoExSequenceItem* item)
{
    ++g_seqLayoutGeneration;
    if (item == nullptr)
        return;
    if (item->kind != 0)
        qivKestoExSequencer_FreeBlockItem(item);
    else
        qivKestoExSequencer_FreeSequenceItem(item);
}

QivKestoExSequenceItem* qivKestoExSequencer_GetSequenceItem(std::uint32_t id)
{
    return SeqLookup(g_seq.sequenceItems, id, 0);
}

QivKestoExSequenceItem* qivKestoExSequencer_GetBlockItem(std::uint32_t id) { return SeqLookup(g_seq.blockItems, id, 1); }

QivKestoExSeqTrackItem* qivKestoExSequencer_AllocateTrackItem()
{
    auto* track = static_cast<QivKestoExSeqTrackItem*>(SeqPop(g_seq.trackItems));
    if (track == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2012092600:Cannot allocate work of sequence track item. (Increase max_tracks of "
                      "QivKestoExConfig.)");
        return nullptr;
    }
    track->state = 2;
    track->parameters = qivKestoExSequencer_CreateParameterSet(track->parameter_area, kSeqOwnerTrack);
    return track;
}

void qivKestoExSequencer_FreeTrackItem(QivKestoExSeqTrackItem* track, QivKestoExPlaybackInfo* playback)
{
    if (track == nullptr)
        return;
    (void)playback;
    if (track->active > 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2013061905:Free sequence track function has been called though the track is still active.");
    while (QivKestoExSeqPlaylistItem* item = track->items_head) {
        track->items_head = item->next;
        qivKestoExSequencer_FreePlaylistItem(item);
    }
    SeqResetTrack(track);
    SeqPush(g_seq.trackItems, track);
}

void qivKestoExSequencer_AddTrack(QivKestoExSequenceItem* sequence, QivKestoExSeqTrackItem* track)
{
    track->next = nullptr;
    if (sequence->tracks_tail != nullptr)
        sequence->tracks_tail->next = track;
    else
        sequence->tracks_head = track;
    sequence->tracks_tail = track;
    ++sequence->track_count;
    if (track->parameters != nullptr && sequence->parameters != nullptr) {
        qivKestoSoundParameter_SetOwner(track->parameters, sequence->parameters);
        qivKestoSoundParameter_SetChild(track->parameters, sequence->parameters);
    }
}

QivKestoExSeqPlaylistItem* qivKestoExSequencer_AllocatePlaylistItem()
{
    auto* item = static_cast<QivKestoExSeqPlaylistItem*>(SeqPop(g_seq.playlistItems));
    if (item == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2010031500:Cannot allocate work of sequence playlist item. (Increase max_track_items of "
                      "QivKestoExConfig.)");
        return nullptr;
    }
    QivKestoExSeqPlaylistItem* self = item->self;
    *item = QivKestoExSeqPlaylistItem{};
    item->self = self;
    item->voice_id = -1;
    return item;
}

void qivKestoExSequencer_FreePlaylistItem(QivKestoExSeqPlaylistItem* item)
{
    if (item == nullptr)
        return;
    if (item->parameter_block != nullptr)
        qivKestoCueParameterPool_Free(item->parameter_block);
    QivKestoExSeqPlaylistItem* self = item->self;
    *item = QivKestoExSeqPlaylistItem{};
    item->self = self;
    SeqPush(g_seq.playlistItems, item);
}

void qivKestoExSequencer_QueuePlaylistItem(QivKestoExSeqPlaylistItem* item)
{
    item->next = nullptr;
    if (g_seq.pendingTail != nullptr)
        g_seq.pendingTail->next = item;
    else
        g_seq.pendingHead = item;
    g_seq.pendingTail = item;
}

void qivKestoExSequencer_CommitPlaylistItems()
{
    // Each pending item goes to the front, so the ready list holds the
    // newest first.
    while (QivKestoExSeqPlaylistItem* item = g_seq.pendingHead) {
        g_seq.pendingHead = item->next;
        item->next = g_seq.readyHead;
        g_seq.readyHead = item;
    }
    g_seq.pendingTail = nullptr;
}

void qivKestoExSequencer_AppendToTrack(QivKestoExSeqTrackItem* track, QivKestoExSeqPlaylistItem* item)
{
    item->next = nullptr;
    item->owner = track;
    if (track->items_tail != nullptr)
        track->items_tail->next = item;
    else
        track->items_head = item;
    track->items_tail = item;
    ++track->item_count;
}

void qivKestoExSequencer_DeliverPlaylistItems(std::int64_t value)
{
    while (QivKestoExSeqPlaylistItem* item = g_seq.readyHead) {
        g_seq.readyHead = item->next;
        item->delivered = value;
        if (item->owner != nullptr) {
            qivKestoExSequencer_AppendToTrack(item->owner, item);
            ++item->owner->active;
        } else {
            qivKestoExSequencer_FreePlaylistItem(item);
        }
    }
}

std::int32_t qivKestoExSequencer_HasQueuedItems()
{
    return g_seq.pendingHead != nullptr || g_seq.readyHead != nullptr ? 1 : 0;
}

void qivKestoExSequencer_DropQueuedItems()
{
    qivKestoExSequencer_CommitPlaylistItems();
    while (QivKestoExSeqPlaylistItem* item = g_seq.readyHead) {
        g_seq.readyHead = item->next;
        qivKestoExSequencer_FreePlaylistItem(item);
    }
}

QivKestoExSeqActionTargetItem* qivKestoExSequencer_AllocateActionTargetItem()
{
    auto* item = static_cast<QivKestoExSeqActionTargetItem*>(SeqPop(g_seq.actionTargets));
    if (item == nullptr)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2013050801:Cannot allocate work of sequence action target item. "
                                             "(Increase max_sequences of QivKestoExConfig.)");
    return item;
}

void qivKestoExSequencer_FreeActionTargetItem(QivKestoExSeqActionTargetItem* item)
{
    if (item == nullptr)
        return;
    item->targets = nullptr;
    item->state = 0;
    SeqPush(g_seq.actionTargets, item);
}

QivKestoExSeqActionParameterItem* qivKestoExSequencer_AllocateActionParameterItem()
{
    auto* item = static_cast<QivKestoExSeqActionParameterItem*>(SeqPop(g_seq.actionParameters));
    if (item == nullptr)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2013062411:Cannot allocate work of sequence action paramter item. "
                                             "(Increase max_tracks of QivKestoExConfig.)");
    return item;
}

void qivKestoExSequencer_FreeActionParameterItem(QivKestoExSeqActionParameterItem* item)
{
    if (item == nullptr)
        return;
    item->target = -1;
    SeqPush(g_seq.actionParameters, item);
}

void qivKestoExSequencer_ForEachSequenceItem(QivKestoExSequenceItem* head, QivKestoExSequenceItemFunc function,
                                             void* user)
{
    for (QivKestoExSequenceItem* item = head; item != nullptr;) {
        QivKestoExSequenceItem* next = item->next;
        if (item->kind == 0)
            function(item, user);
        else
            qivKestoExSequencer_ForEachSequenceItem(item->children_head, function, user);
        item = next;
    }
}

QivKestoExSequenceInfo* qivKestoExSequencer_GetFirstRunning() { return g_seq.runningHead; }

void qivKestoExSequencer_NotifyCueSheet(QivKestoExKcbObj* cueSheet, std::int32_t reason)
{
    for (QivKestoExSequenceInfo* info = g_seq.runningHead; info != nullptr; info = info->next)
        for (QivKestoExSequenceItem* item = info->items_head; item != nullptr; item = item->next)
            if (item->cue_sheet == cueSheet)
                SeqReleaseCueSheet(item, reason);
}
void qivKestoExSequencer_NotifyAll(QivKestoExKcbObj* cueSheet, std::uint16_t sequenceIndex)
{
    for (QivKestoExSequenceInfo* info = g_seq.runningHead; info != nullptr; info = info->next)
        for (QivKestoExSequenceItem* item = info->items_head; item != nullptr; item = item->next)
            qivKestoSequence_Refresh(item, cueSheet, sequenceIndex);
}

void qivKestoExSequencer_AttachTavens(std::int32_t count, const QivKestoExSeqAutoModulation* items,
                                      const QivKestoExPlaybackInfo* playback, KestoSoundParameter* set)
{
    if (items == nullptr || playback == nullptr || playback->categories == nullptr || set == nullptr)
        return;
    const std::int32_t limit = count < g_seq.config.max_tavens ? count : g_seq.config.max_tavens;
    for (std::int32_t i = 0; i < limit; ++i) {
        const QivKestoExSeqAutoModulation& item = items[i];
        if (item.active == 0)
            continue;
        for (std::int32_t slot = 0; slot < g_seq.config.categories_per_playback; ++slot) {
            const std::uint16_t category = playback->categories[slot];
            if (category == 0xFFFF ||
                qivKestoExCategory_HasModulationKey(category, static_cast<std::int32_t>(item.key)) == 0)
                continue;
            const KestoAutoModulationRecord record{static_cast<std::uint8_t>(item.mode), item.time_ms};
            qivKestoSoundParameter_StartAutoModulation(set, item.taven_id, &record);
            break;
        }
    }
}

std::int64_t qivKestoExSequencer_GetCurrentTime() { return g_seq.currentTime; }
std::int64_t qivKestoExSequencer_GetServerPeriod() { return g_seq.period; }
std::uint64_t qivKestoExSequencer_GetRackSampleCount() { return g_seq.rackSamples; }
std::uint32_t qivKestoExSequencer_GetRackSamplingRate() { return g_seq.rackRate; }
void qivKestoExSequencer_SetPrepareRatio(float ratio) { g_seq.prepareRatio = ratio; }
float qivKestoExSequencer_GetPrepareRatio() { return g_seq.prepareRatio; }

double qivKestoExSequencer_GetStepWindowUs()
{
    return static_cast<double>(g_seq.prepareRatio) * static_cast<double>(g_seq.period);
}
void qivKestoExSequencer_SetCategoryOverride(std::int32_t enabled) { g_seq.categoryOverride = enabled; }
void qivKestoExSequencer_ClearStartedCount() { g_seq.started = 0; }
void qivKestoExSequencer_CountStarted() { ++g_seq.started; }
std::int32_t qivKestoExSequencer_GetStartedCount() { return g_seq.started; }
std::size_t qivKestoExSequencer_GetParameterSetSize() { return g_seq.setSize; }

KestoSoundParameter* qivKestoExSequencer_CreateParameterSet(void* memory, std::int32_t ownerKind)
{
    if (memory == nullptr || g_seq.setSize == 0)
        return nullptr;
    return qivKestoSoundParameter_Create(SeqSetConfig(g_seq.config, ownerKind), memory, g_seq.setSize);
}

std::int32_t qivKestoExSequencer_GetNumSequences() { return g_seq.initCount > 0 ? g_seq.config.num_sequences : 0; }
std::int32_t qivKestoExSequencer_GetNumTracks() { return g_seq.initCount > 0 ? g_seq.config.num_tracks : 0; }
std::int32_t qivKestoExSequencer_GetNumTrackItems() { return g_seq.initCount > 0 ? g_seq.config.num_track_items : 0; }
std::int32_t qivKestoExSequencer_GetNumFreeSequenceInfos() { return g_seq.infos.count; }
std::int32_t qivKestoExSequencer_GetNumFreeSequenceItems() { return g_seq.sequenceItems.count; }
std::int32_t qivKestoExSequencer_GetNumFreeTrackItems() { return g_seq.trackItems.count; }
std::int32_t qivKestoExSequencer_GetNumFreePlaylistItems() { return g_seq.playlistItems.count; }
std::int32_t qivKestoExSequencer_GetNumFreeActionTargetItems() { return g_seq.actionTargets.count; }
std::int32_t qivKestoExSequencer_GetNumFreeActionParameterItems() { return g_seq.actionParameters.count; }

void qivKestoExSequencer_SetTrackHooks(const QivKestoExSeqTrackHooks* hooks)
{
    g_seqTrackHooks = hooks != nullptr ? *hooks : QivKestoExSeqTrackHooks{};
}

const QivKestoExSeqTrackHooks* qivKestoExSequencer_GetTrackHooks() { return &g_seqTrackHooks; }
