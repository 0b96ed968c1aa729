#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayerLog.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivSvm.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr std::int32_t kStopReasonDestroy = 60;
constexpr std::int32_t kListStopped = 0;
constexpr std::int32_t kListPlaying = 1;

struct PlayerList {
    QivKestoExPlayerLink* head = nullptr;
    QivKestoExPlayerLink* tail = nullptr;
    std::int32_t count = 0;
};

struct PlayerRegistry {
    PlayerList lists[2];
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE + 8] = {};
    QivCs* lock = nullptr;
    std::int32_t uses = 0;
    std::atomic<bool> stepping{false};
    // Raised after a player's update request, so that steps without any
    // request do not visit every player.
    std::atomic<bool> updatesRequested{false};
    // Raised after a stop request from any thread, so that a step in which
    // no playing player stopped or was asked to need not visit them again.
    std::atomic<bool> stopsRequested{false};
};

PlayerRegistry g_registry;
QivKestoExPlayerBackend g_backend{};


const char* ListName(const void* list)
{
    if (list == &g_registry.lists[kListStopped])
        return "stop";
    if (list == &g_registry.lists[kListPlaying])
        return "playing";
    return "other";
}

void Unlink(QivKestoExPlayerLink* link)
{
    auto* list = static_cast<PlayerList*>(link->list);
    if (list == nullptr)
        return;
    (link->previous != nullptr ? link->previous->next : list->head) = link->next;
    (link->next != nullptr ? link->next->previous : list->tail) = link->previous;
    link->next = link->previous = nullptr;
    link->list = nullptr;
    --list->count;
}

void Append(PlayerList* list, QivKestoExPlayerLink* link)
{
    link->previous = list->tail;
    link->next = nullptr;
    (list->tail != nullptr ? list->tail->next : list->head) = link;
    list->tail = link;
    link->list = list;
    ++list->count;
}

bool InGroup(QivKestoExPlayerHn player)
{
    return g_backend.isInGroup == nullptr || player->soundPlayer == nullptr ||
           g_backend.isInGroup(player->soundPlayer) != 0;
}

void ReportNotRegistered(const char* format, QivKestoExPlayerHn player)
{
    const std::int32_t error =
        g_backend.hasError != nullptr && player->soundPlayer != nullptr ? g_backend.hasError(player->soundPlayer) : 0;
    char text[256];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(player)),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(player->link.list)),
                  ListName(player->link.list), player->isPlayed, player->status, player->startRequested.load(),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(player->soundPlayer)), error);
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, text);
}

// Both run inside the registry lock.
void MoveToPlaying(QivKestoExPlayerHn player)
{
    if (!InGroup(player)) {
        ReportNotRegistered("E2022011101: Sound player is not registered. (player = 0x%llX, list = 0x%llX '%s', "
                            "is_played = %d, status = %d, async_start = %d, sound_player = 0x%llX, is_error = %d)",
                            player);
        return;
    }
    Unlink(&player->link);
    Append(&g_registry.lists[kListPlaying], &player->link);
    player->startRequested.store(0);
}

void MoveToStopped(QivKestoExPlayerHn player)
{
    if (!InGroup(player)) {
        ReportNotRegistered("E2022011401: Sound player is not registered. (player = 0x%llX, list = 0x%llX '%s', "
                            "is_played = %d, status = %d, async_start = %d, sound_player = 0x%llX, is_error = %d)",
                            player);
        return;
    }
    Unlink(&player->link);
    if (g_backend.leaveGroup != nullptr && player->soundPlayer != nullptr)
        g_backend.leaveGroup(player->soundPlayer);
    Append(&g_registry.lists[kListStopped], &player->link);
}

QivKestoExPlaybackId StartNow(QivKestoExPlayerHn player)
{
    qivKestoEx_EnterLock();
    const QivKestoExPlaybackId id = g_backend.start != nullptr ? g_backend.start(player) : QIVKESTOEX_INVALID_PLAYBACK_ID;
    player->startRequested.store(0);
    qivKestoEx_LeaveLock();
    return id;
}

void StopNow(QivKestoExPlayerHn player)
{
    if (g_backend.stop != nullptr) {
        g_backend.stop(player);
        return;
    }
    player->isPlayed = 0;
    player->status = QIVKESTOEXPLAYER_STATUS_STOP;
}

void StopImmediately(QivKestoExPlayerHn player, std::int32_t reason)
{
    if (g_backend.stopImmediately != nullptr) {
        g_backend.stopImmediately(player, reason);
        return;
    }
    player->startRequested.store(0);
    player->isPlayed = 0;
    player->playingTimeMs = 0;
    player->status = QIVKESTOEXPLAYER_STATUS_STOP;
}

void DestroyCore(QivKestoExPlayerHn player)
{
    if (g_backend.detachForDestroy != nullptr)
        g_backend.detachForDestroy(player);
    player->soundObject = nullptr;
    if (player->status != QIVKESTOEXPLAYER_STATUS_STOP && player->status != QIVKESTOEXPLAYER_STATUS_PLAYEND)
        StopImmediately(player, kStopReasonDestroy);
    qivKestoExPlayer_ClearDataSelection(player);
    qivKestoEx_EnterLock();
    qivKestoExPlayer_LockRegistry();
    Unlink(&player->link);
    qivKestoExPlayer_UnlockRegistry();
    qivKestoExPlayerParameter_Finalize(player->parameter);
    qivKestoExPlayer_ReleaseOutputPortSlots(player->outputPorts);
    qivKestoExPlayer_ReleaseOutputPortSlots(player->preferredOutputPorts);
    if (player->soundPlayer != nullptr) {
        if (g_backend.leaveGroup != nullptr && InGroup(player))
            g_backend.leaveGroup(player->soundPlayer);
        if (g_backend.destroySoundPlayer != nullptr)
            g_backend.destroySoundPlayer(player->soundPlayer);
        player->soundPlayer = nullptr;
    }
    qivKestoEx_LeaveLock();
    if (player->serverRng != nullptr)
        qivKestoRandom_Destroy(player->serverRng);
    if (player->rng != nullptr)
        qivKestoRandom_Destroy(player->rng);
    void* allocated = player->allocated;
    player->~QivKestoExPlayerObj();
    qivKesto_SafeFree(allocated);
}

void RequestedUpdatesStage(void*, std::int32_t) { qivKestoExPlayer_ExecuteRequestedUpdates(); }
void ServerStepStage(void*, std::int32_t) { qivKestoExPlayer_ExecuteServer(); }

std::int32_t SoundPlayerSize()
{
    return g_backend.soundPlayerWorkSize != nullptr ? g_backend.soundPlayerWorkSize() : 0;
}

std::int64_t PathSlotBytes(const QivKestoExPlayerConfig& config)
{
    return 8 * ((static_cast<std::int64_t>(config.max_path) + 8) / 8);
}

std::int32_t PathSlots(const QivKestoExPlayerConfig& config)
{
    if (config.max_path <= 0 || config.max_path_strings <= 0)
        return 0;
    return config.max_path_strings < QIVKESTOEX_PLAYER_MAX_PATH_SLOTS ? config.max_path_strings
                                                                       : QIVKESTOEX_PLAYER_MAX_PATH_SLOTS;
}

} // namespace

void qivKestoExPlayer_SetBackend(const QivKestoExPlayerBackend* backend)
{
    g_backend = backend != nullptr ? *backend : QivKestoExPlayerBackend{};
}

const QivKestoExPlayerBackend& qivKestoExPlayer_GetBackend() { return g_backend; }

void qivKestoExPlayer_ReleaseOutputPortSlots(QivKestoExOutputPortObj** ports)
{
    for (std::int32_t i = 0; i < QIVKESTOEX_PLAYER_NUM_OUTPUT_PORTS; ++i) {
        if (ports[i] != nullptr)
            qivKestoExOutputPort_Release(ports[i]);
        ports[i] = nullptr;
    }
}

std::int32_t qivKestoExPlayer_CalculateWorkSize(const QivKestoExPlayerConfig* config)
{
    const QivKestoExPlayerConfig c = config != nullptr ? *config : QivKestoExPlayerConfig{};
    const std::int64_t rng = qivAlign_Up8(qivKestoRandom_CalculateWorkSize());
    if (rng < 0 || 2 * rng > 2147483647)
        return -1;
    // The player starts on a cache line of the area.
    std::int64_t size = static_cast<std::int64_t>(kQivCacheLine) +
                        qivAlign_Up8<std::int64_t>(sizeof(QivKestoExPlayerObj)) + 2 * rng +
                        qivAlign_Up8<std::int64_t>(SoundPlayerSize()) +
                        static_cast<std::int64_t>(qivKestoExPlayerParameter_CalculateWorkSize(&c));
    size += static_cast<std::int64_t>(PathSlots(c)) * (8 + PathSlotBytes(c));
    return size > 2147483647 ? -1 : static_cast<std::int32_t>(size);
}

namespace {

constexpr std::uint8_t kLogCreate = 5;
constexpr std::uint32_t kTextCreate = 16;

QivKestoExPlayerHn CreateCore(const QivKestoExPlayerConfig* config, void* work, std::int32_t workSize);

} // namespace

QivKestoExPlayerHn qivKestoExPlayer_Create(const QivKestoExPlayerConfig* config, void* work, std::int32_t workSize)
{
    char line[160];
    std::snprintf(line, sizeof line, "0x%08X, 0x%08X, %d", qivKestoExPlayer_LogHandle(config),
                  qivKestoExPlayer_LogHandle(work), workSize);
    qivKestoExPlayer_PrintLogLine(kTextCreate, "ExPlayer_Create", line);
    qivKestoExPlayer_WriteLogRecord(kLogCreate, "ExPlayer_Create",
                                    {{"QivKestoExPlayerConfig", static_cast<const void*>(config)},
                                     {"work", static_cast<const void*>(work)},
                                     {"work_size", workSize}});
    QivKestoExPlayerHn player = CreateCore(config, work, workSize);
    if (player != nullptr) {
        player->givenConfig = config;
        player->givenWork = work;
        player->givenWorkSize = workSize;
        const QivKestoExPlayerConfig& c = player->config;
        std::snprintf(line, sizeof line, "%s, %d, %d, %s",
                      qivKestoMonitor_GetAllocationMethodName(static_cast<std::int32_t>(c.voice_allocation_method)),
                      c.max_path_strings, c.max_path, c.updates_time ? "TRUE" : "FALSE");
        qivKestoExPlayer_PrintLogLine(kTextCreate, "ExPlayerConfig", line);
        qivKestoExPlayer_WriteLogRecord(kLogCreate, "ExPlayerConfig",
                                        {{"allocation_method", c.voice_allocation_method},
                                         {"max_path_strings", c.max_path_strings},
                                         {"max_path", c.max_path},
                                         {"updates_time", std::int32_t{c.updates_time ? 1 : 0}},
                                         {"QivKestoExPlayerHn", static_cast<const void*>(player)}});
        std::snprintf(line, sizeof line, "0x%08X", qivKestoExPlayer_LogHandle(player));
        qivKestoExPlayer_PrintLogLine(kTextCreate, "ExPlayerHn", line);
        qivKestoExPlayer_WriteLogRecord(kLogCreate, "ExPlayerHn",
                                        {{"QivKestoExPlayerHn", static_cast<const void*>(player)}});
    }
    if (config != nullptr)
        qivKestoExPlayer_WriteLogRecord(
            kLogCreate, "ExPlayer_Create_Success",
            {{"EnableAudioSyncedTimer", std::int32_t{config->enable_audio_synced_timer ? 1 : 0}},
             {"MaxTavens", std::int32_t{config->max_tavens}},
             {"max_path", config->max_path},
             {"max_path_strings", config->max_path_strings},
             {"updates_time", std::int32_t{config->updates_time ? 1 : 0}},
             {"VoiceAllocationMethod", config->voice_allocation_method},
             {"QivKestoExPlayerHn", static_cast<const void*>(player)}});
    else
        qivKestoExPlayer_WriteLogRecord(kLogCreate, "ExPlayer_Create_Success",
                                        {{"QivKestoExPlayerHn", static_cast<const void*>(player)}});
    return player;
}

namespace {

QivKestoExPlayerHn CreateCore(const QivKestoExPlayerConfig* config, void* work, std::int32_t workSize)
{
    if (qivKestoExPlayer_IsRegistryInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012020821", -6);
        return nullptr;
    }
    const QivKestoExPlayerConfig c = config != nullptr ? *config : QivKestoExPlayerConfig{};
    const std::int32_t size = qivKestoExPlayer_CalculateWorkSize(&c);
    if (size < 0)
        return nullptr;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(static_cast<std::uint64_t>(size));
        work = allocated;
        workSize = size;
    }
    if (work == nullptr || workSize < size) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021522", -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    std::memset(work, 0, static_cast<std::size_t>(workSize));
    auto* cursor = reinterpret_cast<unsigned char*>(qivAlign_UpLine(reinterpret_cast<std::uintptr_t>(work)));
    auto* player = new (cursor) QivKestoExPlayerObj{};
    cursor += qivAlign_Up8<std::int64_t>(sizeof(QivKestoExPlayerObj));
    player->allocated = allocated;
    const std::int32_t rngSize = qivKestoRandom_CalculateWorkSize();
    player->rng = qivKestoRandom_Create(cursor, rngSize);
    if (player->rng == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011020411:Failed to create QivKestoExRngHn");
        player->~QivKestoExPlayerObj();
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    cursor += qivAlign_Up8(rngSize);
    player->serverRng = qivKestoRandom_Create(cursor, rngSize);
    if (player->serverRng == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011020417:Failed to create QivKestoExRngHn");
        qivKestoRandom_Destroy(player->rng);
        player->~QivKestoExPlayerObj();
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    cursor += qivAlign_Up8(rngSize);
    QivKestoExRngHn library = qivKestoEx_GetRng();
    for (QivKestoExRngHn rng : {player->rng, player->serverRng})
        qivKestoRandom_SetSeed(rng, library != nullptr
                                        ? static_cast<std::uint32_t>(qivKestoRandom_GetRange(library, 0, 0x7FFFFFFF))
                                        : 0U);
    const std::int32_t soundPlayerSize = SoundPlayerSize();
    if (g_backend.createSoundPlayer != nullptr) {
        player->soundPlayer = g_backend.createSoundPlayer(player, cursor, soundPlayerSize, player->serverRng);
        if (player->soundPlayer == nullptr) {
            qivKestoRandom_Destroy(player->serverRng);
            qivKestoRandom_Destroy(player->rng);
            player->~QivKestoExPlayerObj();
            qivKesto_SafeFree(allocated);
            return nullptr;
        }
    }
    cursor += qivAlign_Up8(soundPlayerSize);
    player->maxPath = c.max_path > 0 ? c.max_path : 0;
    player->numPathSlots = PathSlots(c);
    player->pathSlots = reinterpret_cast<char**>(cursor);
    cursor += 8 * static_cast<std::int64_t>(player->numPathSlots);
    for (std::int32_t i = 0; i < player->numPathSlots; ++i) {
        player->pathSlots[i] = reinterpret_cast<char*>(cursor);
        cursor += PathSlotBytes(c);
    }
    player->parameter = qivKestoExPlayerParameter_Create(&c, cursor);
    player->link.player = player;
    player->status = QIVKESTOEXPLAYER_STATUS_STOP;
    player->formatBit = 1;
    player->numChannels = 2;
    player->samplingRate = 48000;
    std::memset(player->rackIds, 0xFF, sizeof(player->rackIds));
    player->updatesTime = c.updates_time ? 1 : 0;
    player->audioSyncedTimer = c.enable_audio_synced_timer ? 1 : 0;
    player->playingTimeMs = -1;
    player->lastPlaybackId = QIVKESTOEX_INVALID_PLAYBACK_ID;
    player->config = c;
    player->soundObjectLink.player = player;
    qivKestoExPlayer_LockRegistry();
    Append(&g_registry.lists[kListStopped], &player->link);
    qivKestoExPlayer_UnlockRegistry();
    return player;
}

} // namespace

void qivKestoExPlayer_Destroy(QivKestoExPlayerHn player)
{
    char line[32];
    std::snprintf(line, sizeof line, "0x%08X", qivKestoExPlayer_LogHandle(player));
    qivKestoExPlayer_PrintLogLine(kTextCreate, "ExPlayer_Destroy", line);
    qivKestoExPlayer_WriteLogRecord(kLogCreate, "ExPlayer_Destroy",
                                    {{"QivKestoExPlayerHn", static_cast<const void*>(player)}});
    if (qivKestoExPlayer_IsRegistryInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012020822", -6);
        return;
    }
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021530", -2);
        return;
    }
    DestroyCore(player);
}

namespace {

bool KcbInUse(QivKestoExKcbObj* kcb)
{
    return qivKestoExPlayer_StopPlaybacksOfKcb(kcb, 0, 0) || qivKestoExPlayer_StopNotePlaybacksOfKcb(kcb, 0, 0);
}

// What still plays from a cue sheet being freed stops reading it now; the
// sequencer would otherwise take a sheet loaded at the same place for it.
void KcbFreeing(QivKestoExKcbObj* kcb)
{
    qivKestoEx_EnterLock();
    qivKestoExSequencer_NotifyCueSheet(kcb, kQivKestoExSeqReasonCueSheetReleased);
    qivKestoEx_LeaveLock();
}

constexpr QivKestoExKcbPlayerHooks kKcbHooks{KcbInUse, qivKestoExPlayer_ForgetKcb, KcbFreeing};

} // namespace

void qivKestoExPlayer_InitializeRegistry()
{
    // Before the first player: a cue sheet released from here on asks the
    // players whether they use it.
    qivKestoExKcb_SetPlayerHooks(&kKcbHooks);
    if (g_registry.uses++ > 0)
        return;
    g_registry.lock = qivCs_Create(g_registry.lockArea, sizeof(g_registry.lockArea));
    g_registry.lists[kListStopped] = PlayerList{};
    g_registry.lists[kListPlaying] = PlayerList{};
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_PLAYER_UPDATES, RequestedUpdatesStage, nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_PLAYER_SERVER_STEP, ServerStepStage, nullptr);
}

void qivKestoExPlayer_FinalizeRegistry()
{
    if (g_registry.uses == 0)
        return;
    for (PlayerList& list : g_registry.lists)
        while (list.head != nullptr)
            DestroyCore(list.head->player);
    if (--g_registry.uses > 0)
        return;
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_PLAYER_UPDATES, nullptr, nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_PLAYER_SERVER_STEP, nullptr, nullptr);
    qivCs_Destroy(g_registry.lock);
    g_registry.lock = nullptr;
}

std::int32_t qivKestoExPlayer_IsRegistryInitialized() { return g_registry.uses > 0 ? 1 : 0; }

void qivKestoExPlayer_LockRegistry()
{
    if (g_registry.lock != nullptr)
        qivCs_Enter(g_registry.lock);
}

void qivKestoExPlayer_UnlockRegistry()
{
    if (g_registry.lock != nullptr)
        qivCs_Leave(g_registry.lock);
}

namespace {

bool Ended(const QivKestoExPlayerObj* player)
{
    return player->status == QIVKESTOEXPLAYER_STATUS_STOP || player->status == QIVKESTOEXPLAYER_STATUS_PLAYEND;
}

// What the pass after the updates does something for: a player that ended
// or was asked to stop.
bool EndsOrStops(const QivKestoExPlayerObj* player)
{
    return Ended(player) || player->stopRequested.load(std::memory_order_relaxed) != 0;
}

// The players of a frame's update lie apart in memory, and the update of a
// settled player reads its player's two lines and its playback's line in
// turn. While one player updates, the records of the next two are asked for
// a level at a time (a level's address is read from the record asked for
// one player earlier), so that the walk does not wait on each.
void PrefetchForUpdate(const QivKestoExPlayerLink* link)
{
    const QivKestoExPlayerLink* first = link->next;
    if (first == nullptr)
        return;
    const QivKestoExPlayerLink* second = first->next;
    if (second != nullptr) {
        qivAlign_Prefetch(second->next, 64);
        const QivKestoExPlayerObj* player = second->player;
        qivAlign_Prefetch(&player->settled, sizeof(player->settled));
        if (const auto* info = static_cast<const QivKestoExPlaybackInfo*>(player->playbackHead); info != nullptr)
            qivAlign_Prefetch(&info->serial, kQivCacheLine);
    }
}

} // namespace

void qivKestoExPlayer_ExecuteServer()
{
    if (qivKestoExPlayer_IsRegistryInitialized() == 0 || g_registry.stepping.exchange(true))
        return;
    // Starts and stops below take the registry lock; the API lock must come
    // first, and the library's frame holds it already.
    assert(qivKestoEx_IsLockHeldByCurrentThread() != 0);
    qivKestoExPlayer_LockRegistry();
    for (QivKestoExPlayerLink* link = g_registry.lists[kListStopped].head; link != nullptr;) {
        QivKestoExPlayerLink* next = link->next;
        QivKestoExPlayerHn player = link->player;
        player->stopRequested.store(0);
        if (player->startRequested.load() != 0) {
            const QivKestoExPlaybackId id = StartNow(player);
            if (QivKestoExPlaybackId* result = player->asyncResult; result != nullptr) {
                *result = id;
                player->asyncResult = nullptr;
            }
        }
        // A player started from the application's thread waits here too.
        if (player->status == QIVKESTOEXPLAYER_STATUS_PREP || player->status == QIVKESTOEXPLAYER_STATUS_PLAYING)
            MoveToPlaying(player);
        link = next;
    }
    qivKestoExPlayer_UnlockRegistry();

    qivKestoMonitor_LockSendBuffer();
    // Inside the frame's own lock: an update notes what it changes.
    qivKestoEx_EnterFrameLock();
    bool anyEnded = g_backend.update == nullptr;
    if (g_backend.update != nullptr)
        for (QivKestoExPlayerLink* link = g_registry.lists[kListPlaying].head; link != nullptr; link = link->next) {
            PrefetchForUpdate(link);
            QivKestoExPlayerHn player = link->player;
            g_backend.update(player);
            anyEnded = anyEnded || EndsOrStops(player);
        }
    qivKestoEx_LeaveLock();
    qivKestoMonitor_UnlockSendBuffer();

    // A request raised after the exchange is seen by the next step's.
    if (!g_registry.stopsRequested.exchange(false) && !anyEnded) {
        g_registry.stepping.store(false);
        return;
    }
    qivKestoExPlayer_LockRegistry();
    for (QivKestoExPlayerLink* link = g_registry.lists[kListPlaying].head; link != nullptr;) {
        QivKestoExPlayerLink* next = link->next;
        QivKestoExPlayerHn player = link->player;
        // Read before it is exchanged: an exchange of every playing player
        // in every frame would fence each one.
        if (player->stopRequested.load(std::memory_order_relaxed) != 0 && player->stopRequested.exchange(0) != 0)
            StopNow(player);
        if (Ended(player))
            MoveToStopped(player);
        link = next;
    }
    qivKestoExPlayer_UnlockRegistry();
    g_registry.stepping.store(false);
}

void qivKestoExPlayer_ExecuteRequestedUpdates()
{
    if (qivKestoExPlayer_IsRegistryInitialized() == 0 || !g_registry.updatesRequested.exchange(false))
        return;
    qivKestoEx_EnterLock();
    qivKestoExPlayer_LockRegistry();
    for (PlayerList& list : g_registry.lists) {
        for (QivKestoExPlayerLink* link = list.head; link != nullptr; link = link->next) {
            if (link->player->updateRequested.load() == 0)
                continue;
            if (g_backend.updateAll != nullptr)
                g_backend.updateAll(link->player);
            link->player->updateRequested.store(0);
        }
    }
    qivKestoExPlayer_UnlockRegistry();
    qivKestoEx_LeaveLock();
}

QivKestoExPlayerStatus qivKestoExPlayer_GetStatus(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021545", -2);
        return QIVKESTOEXPLAYER_STATUS_ERROR;
    }
    // The server thread writes the status under these locks.
    qivKestoEx_EnterLock();
    qivKestoExPlayer_LockRegistry();
    const auto status = static_cast<QivKestoExPlayerStatus>(player->status);
    qivKestoExPlayer_UnlockRegistry();
    qivKestoEx_LeaveLock();
    if (player->fader != nullptr && status == QIVKESTOEXPLAYER_STATUS_PLAYING)
        return g_backend.isFaderPreparing != nullptr && g_backend.isFaderPreparing(player->fader) != 0
                   ? QIVKESTOEXPLAYER_STATUS_PREP
                   : QIVKESTOEXPLAYER_STATUS_PLAYING;
    if ((status == QIVKESTOEXPLAYER_STATUS_STOP || status == QIVKESTOEXPLAYER_STATUS_PLAYEND) &&
        player->startRequested.load() != 0)
        return QIVKESTOEXPLAYER_STATUS_PREP;
    return status;
}

void qivKestoExPlayer_RequestStart(QivKestoExPlayerHn player, QivKestoExPlaybackId* result)
{
    if (player == nullptr)
        return;
    player->asyncResult = result;
    player->startRequested.exchange(1);
}

void qivKestoExPlayer_RequestStop(QivKestoExPlayerHn player)
{
    if (player == nullptr)
        return;
    player->stopRequested.exchange(1);
    g_registry.stopsRequested.store(true);
}

void qivKestoExPlayer_RequestUpdate(QivKestoExPlayerHn player)
{
    if (player == nullptr)
        return;
    player->updateRequested.exchange(1);
    g_registry.updatesRequested.store(true);
}

QivKestoExPlayerLink* qivKestoExPlayer_GetListHead(std::int32_t list)
{
    return list == kListStopped || list == kListPlaying ? g_registry.lists[list].head : nullptr;
}

std::int32_t qivKestoExPlayer_GetListCount(std::int32_t list)
{
    return list == kListStopped || list == kListPlaying ? g_registry.lists[list].count : 0;
}

std::int32_t qivKestoExPlayer_GetListOf(QivKestoExPlayerHn player)
{
    if (player == nullptr)
        return -1;
    if (player->link.list == &g_registry.lists[kListStopped])
        return kListStopped;
    if (player->link.list == &g_registry.lists[kListPlaying])
        return kListPlaying;
    return -1;
}

void* qivKestoExPlayer_GetSoundPlayer(QivKestoExPlayerHn player)
{
    return player == nullptr ? nullptr : player->soundPlayer;
}

QivKestoExPlayerParameter* qivKestoExPlayer_GetParameter(QivKestoExPlayerHn player)
{
    return player == nullptr ? nullptr : player->parameter;
}

void* qivKestoExPlayer_GetFader(QivKestoExPlayerHn player) { return player == nullptr ? nullptr : player->fader; }

void qivKestoExPlayer_SetFader(QivKestoExPlayerHn player, void* fader)
{
    if (player != nullptr)
        player->fader = fader;
}

void* qivKestoExPlayer_GetSoundObject(QivKestoExPlayerHn player)
{
    return player == nullptr ? nullptr : player->soundObject;
}

std::int32_t qivKestoExPlayer_IsPlayed(QivKestoExPlayerHn player) { return player == nullptr ? 0 : player->isPlayed; }

std::int32_t qivKestoExPlayer_GetFirstBlockIndex(QivKestoExPlayerHn player)
{
    return player == nullptr ? 0 : player->firstBlockIndex.load();
}

std::int64_t* qivKestoExPlayer_GetPlayingTimeField(QivKestoExPlayerHn player)
{
    return player == nullptr ? nullptr : &player->playingTimeMs;
}

QivKestoExRngHn qivKestoExPlayer_GetRng(QivKestoExPlayerHn player)
{
    if (player == nullptr)
        return nullptr;
    QivServerThread* server = qivSvm_GetServerThread();
    if (server != nullptr && qivThread_GetServerThreadId(server) == qivThread_GetCurrentId())
        return player->serverRng;
    return player->rng;
}

std::int32_t qivKestoExPlayer_GetPreviewContext(QivKestoExPlayerHn player)
{
    return player == nullptr ? 0 : player->previewContext;
}

void qivKestoExPlayer_SetPreviewContext(QivKestoExPlayerHn player, std::int32_t context)
{
    if (player != nullptr)
        player->previewContext = context;
}

QivKestoExPlayerLink* qivKestoExPlayer_AttachToSoundObject(QivKestoExPlayerHn player, void* object)
{
    if (player == nullptr || object == nullptr)
        return nullptr;
    if (player->soundObject != nullptr && player->soundObject != object)
        qivKestoExPlayer_DetachFromSoundObject(player, player->soundObject);
    player->soundObject = object;
    return &player->soundObjectLink;
}

QivKestoExPlayerLink* qivKestoExPlayer_DetachFromSoundObject(QivKestoExPlayerHn player, void* object)
{
    if (player == nullptr || object == nullptr)
        return nullptr;
    if (player->soundObject == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013061216:The player has not been added to any sound object.");
        return nullptr;
    }
    if (player->soundObject != object) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013061217:The player has been added to an other sound object.");
        return nullptr;
    }
    player->soundObject = nullptr;
    return &player->soundObjectLink;
}
