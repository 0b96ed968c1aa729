#include "runtime/playback/player/QivKestoExPlayerStart.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

constexpr std::int32_t kApiPlayerStart = 48;
constexpr std::int32_t kApiPlayerStop = 50;
constexpr std::int32_t kApiPlayerStopWithoutRelease = 51;
constexpr std::int32_t kApiPlayerPause = 54;
constexpr std::int32_t kApiPlayerUpdateAll = 199;
constexpr std::uint16_t kParamPlayerHn = 42;
constexpr std::uint16_t kParamSw = 65;
constexpr std::uint8_t kCategoryPlayer = 1;
constexpr std::int32_t kModulePlayer = 0;
constexpr std::int32_t kReasonSoundPlayerError = 34;
constexpr std::int32_t kReasonNoSoundEntry = 39;
constexpr std::int32_t kReasonPlayerDestroyed = 60;
// Marks a playback that an action track started.
constexpr std::int32_t kPlayerStartActionTargetParam = 151;

constexpr std::int32_t kCodecFormatBits[25] = {1,     0,      4,     16,    65536, 65536,  8,     65536, 131072,
                                               65536, 65536,  131072, 65536, 65536, 1,      1,     4,     4,
                                               131072, 512,   32,    32,    2048,  4096,   65536};

QivKestoExCueStartFunc g_cueStarter = nullptr;
QivKestoExPlayerFaderHooks g_faderHooks{};

KestoSoundPlayer* SoundPlayerOf(QivKestoExPlayerHn player)
{
    return static_cast<KestoSoundPlayer*>(player->soundPlayer);
}

void PlayerRecord(std::int32_t api, QivKestoExPlayerHn player, const std::int32_t* sw = nullptr)
{
    const void* handle = player;
    const QivKestoLogParam params[2] = {{kParamPlayerHn, &handle}, {kParamSw, sw}};
    qivKestoLog_Print(1, "%s, %lld, %lld, %s, 0x%08X", "#QIVKESTO", static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), qivKestoMonitor_GetApiName(api),
                      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(player)));
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCategoryPlayer, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), api, sw != nullptr ? 2 : 1, params);
}

// The player's playbacks, linked through the node the pool uses only for
// free records.
QivKestoExPlaybackInfo* FirstPlayback(QivKestoExPlayerHn player)
{
    return static_cast<QivKestoExPlaybackInfo*>(player->playbackHead);
}

void AppendPlayback(QivKestoExPlayerHn player, QivKestoExPlaybackInfo* info)
{
    info->pool_node.next = nullptr;
    auto* tail = static_cast<QivKestoExPlaybackInfo*>(player->playbackTail);
    (tail != nullptr ? tail->pool_node.next : reinterpret_cast<QivKestoExPlaybackInfo*&>(player->playbackHead)) = info;
    player->playbackTail = info;
    ++player->playbackCount;
}

// A playback that started joins its player, which prepares from now on.
QivKestoExPlaybackId JoinStartedPlayback(QivKestoExPlayerHn player, QivKestoExPlaybackInfo* info,
                                         QivKestoExPlaybackId id)
{
    AppendPlayback(player, info);
    player->status = QIVKESTOEXPLAYER_STATUS_PREP;
    player->playingTimeMs = 0;
    player->lastPlaybackId = id;
    if (g_faderHooks.started != nullptr)
        g_faderHooks.started(player, info);
    return id;
}

QivKestoExPlaybackInfo* TakeFirstPlayback(QivKestoExPlayerHn player)
{
    QivKestoExPlaybackInfo* info = FirstPlayback(player);
    if (info == nullptr)
        return nullptr;
    player->playbackHead = info->pool_node.next;
    if (player->playbackHead == nullptr)
        player->playbackTail = nullptr;
    --player->playbackCount;
    info->pool_node.next = nullptr;
    return info;
}

void ApplyPlayerParameters(KestoSoundParameter* set, const void* store)
{
    qivKestoExPlayerParameter_ApplyTo(set, static_cast<const QivKestoExPlayerParameter*>(store), 1);
}

void AddDefaultBusSend(QivKestoExPlayerHn player, KestoSoundParameter* set)
{
    if (set != nullptr && qivKestoExPlayerParameter_HasDefaultBusSend(player->parameter) == 0)
        qivKestoSoundParameter_SetBusSendLevel(set, qivKestoExKcf_GetDefaultBusIndex(), 1.0F, KESTO_BUS_BY_KEY);
}

bool IsCueKind(std::int32_t kind)
{
    return kind == QIVKESTOEXPLAYER_DATA_CUE_ID || kind == QIVKESTOEXPLAYER_DATA_CUE_NAME ||
           kind == QIVKESTOEXPLAYER_DATA_CUE_INDEX || kind == QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX;
}

// Puts a file or wave-bank selection on the sound player; -1 when none fits.
std::int32_t AddSelection(QivKestoExPlayerHn player, KestoSoundPlayer* sp)
{
    const QivKestoExPlayerDataSelection& s = player->selection;
    std::int32_t index = -1;
    if (s.kind == QIVKESTOEXPLAYER_DATA_FILE)
        index = qivKestoSoundPlayer_AddFile(sp, s.handle, s.text);
    else if (s.kind == QIVKESTOEXPLAYER_DATA_BANK_WAVE)
        index = qivKestoSoundPlayer_AddBankWave(sp, static_cast<QivKestoKwbHn>(s.handle), s.value);
    if (index < 0)
        return -1;
    qivKestoSoundPlayer_SetElementFormat(sp, index, static_cast<std::uint32_t>(player->formatBit));
    qivKestoSoundPlayer_SetElementChannelCount(sp, index, player->numChannels);
    qivKestoSoundPlayer_SetElementSamplingRate(sp, index, player->samplingRate);
    qivKestoSoundPlayer_SetElementVoiceLimitGroup(sp, index, -1);
    qivKestoSoundPlayer_SetElementControlByte(sp, index, 0);
    qivKestoSoundPlayer_SetElementIntSetting(sp, index, 0);
    return index;
}

bool AddSound(QivKestoExPlaybackInfo* info, std::int32_t soundId)
{
    QivKestoExPlaybackSound* sound = qivKestoExPlaybackInfo_AllocateSound(info->pool);
    if (sound == nullptr)
        return false;
    sound->complex_info_id = soundId;
    qivKestoExPlaybackInfo_AddSound(info, sound);
    return true;
}

QivKestoExPlaybackId StartLocked(QivKestoExPlayerHn player)
{
    player->playingTimeMs = -1;
    player->isPlayed = 1;
    player->lastPlaybackId = QIVKESTOEX_INVALID_PLAYBACK_ID;
    if (player->selection.kind == QIVKESTOEXPLAYER_DATA_NONE && player->note.set == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2010021604:Need to set data before starting playback.");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    QivKestoExPlaybackInfoPool* pool = qivKestoExPlaybackInfo_GetPool(0);
    if (qivKestoExPlaybackInfo_GetNumFreeInfos(pool) == 0) {
        qivKestoExPlayer_ExecuteServer();
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2013051610:Virtual voice is lacking. Server function has been executed on the main thread. "
                      "(To avoid this warning, increase max_virtual_voices of QivKestoExConfig.)");
    }
    const QivKestoExPlaybackParameterSource source{ApplyPlayerParameters, player->parameter, player, nullptr};
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(pool, &source, kModulePlayer);
    if (info == nullptr)
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(info);
    info->player = player;
    info->pause_flags = player->paused != 0 ? QIVKESTOEX_PAUSE_BY_APPLICATION : 0;
    info->status = QIVKESTOEX_PLAYBACK_STATUS_PREPARING;
    KestoSoundPlayer* sp = SoundPlayerOf(player);
    sp->element_defaults.playback_id = id;
    sp->element_defaults.playback_info = info;
    sp->element_defaults.unique_id = info->unique_id;
    auto fail = [&] {
        qivKestoExPlaybackInfo_Free(info);
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    };
    if (player->note.set != 0 && player->selection.kind == QIVKESTOEXPLAYER_DATA_NONE) {
        QivKestoExKcbNoteInfo note{};
        if (!qivKestoExKcb_FindNote(player->note.kcb, player->note.program, player->note.note, &note)) {
            char which[1024];
            std::snprintf(which, sizeof which, "%s/%d/%d", qivKestoExKcb_GetName(player->note.kcb),
                          static_cast<int>(player->note.program), static_cast<int>(player->note.note));
            char message[1200];
            std::snprintf(message, sizeof message,
                          "E2023021401AP:Cannot find specified Note. (Specified ProgramNo/NoteNo is '%s'.)", which);
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
            return fail();
        }
        QivKestoKwbHn bank = qivKestoExKcb_GetMemoryBank(player->note.kcb);
        if (bank == nullptr || note.waveId < 0)
            return fail();
        if (const std::int32_t bit = qivKestoExPlayer_FormatToBit(note.format); bit != 0)
            player->formatBit = bit;
        player->numChannels = note.numChannels;
        player->samplingRate = note.samplingRate;
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank, note.waveId, nullptr};
        // A note playback reads its cue sheet's bank: releasing the cue
        // sheet finds it by this.
        info->cue_sheet = player->note.kcb;
    }
    info->data_kind = player->selection.kind;
    // The playback keeps what it was started as: later selections of the
    // player find their own playbacks by it.
    if (player->selection.kind == QIVKESTOEXPLAYER_DATA_CUE_ID)
        info->cue_id = player->selection.value;
    else if (player->selection.kind == QIVKESTOEXPLAYER_DATA_CUE_NAME)
        info->cue_name = player->selection.text;
    if (qivKestoExCategory_AttachAtPlayerStart(player, info, IsCueKind(player->selection.kind) ? 1 : 0) == 0)
        return fail();
    if (IsCueKind(player->selection.kind)) {
        info->cue_sheet = static_cast<QivKestoExKcbHn>(player->selection.handle);
        if (player->outputPorts[0] != nullptr)
            for (std::int32_t i = 0; i < QIVKESTOEX_PLAYER_NUM_OUTPUT_PORTS; ++i)
                info->output_ports[i] = player->outputPorts[i];
        if (player->rackIds[0] != 0xFF)
            std::memcpy(info->rack_ids, player->rackIds, sizeof info->rack_ids);
        if (g_cueStarter == nullptr || !g_cueStarter(player, info))
            return fail();
    } else {
        qivKestoLog_WritePlaybackId(info, nullptr);
        AddDefaultBusSend(player, info->parameters);
        if (info->parameters != nullptr && player->rackIds[0] != 0xFF)
            qivKestoSoundParameter_SetInt(info->parameters, 184, player->rackIds[0]);
        if (qivKestoExPlayer_ApplyDataToSoundPlayer(player) < 0)
            return fail();
        // A fader releases the sound when its fade-in begins.
        const bool held = player->paused != 0 || player->faderStart != nullptr;
        const std::int32_t sound = held ? qivKestoSoundPlayer_StartWithPause(sp, info->parameters, 1)
                                        : qivKestoSoundPlayer_StartDefault(sp, info->parameters);
        qivKestoSoundPlayer_ClearElements(sp);
        if (sound == -1)
            return fail();
        if (!AddSound(info, sound)) {
            qivKestoSoundPlayer_StopPlayback(sp, sound, kReasonNoSoundEntry);
            return fail();
        }
    }
    sp->element_defaults.playback_info = nullptr;
    qivKestoSoundPlayer_JoinGroup(sp);
    return JoinStartedPlayback(player, info, id);
}

void StopImmediatelyLocked(QivKestoExPlayerHn player, std::int32_t reason)
{
    player->startRequested.store(0);
    KestoSoundPlayer* sp = SoundPlayerOf(player);
    if (sp != nullptr) {
        qivKestoSoundPlayer_ClearError(sp);
        qivKestoSoundPlayer_StopAll(sp, reason);
    }
    player->isPlayed = 0;
    while (QivKestoExPlaybackInfo* info = TakeFirstPlayback(player)) {
        qivKestoExPlaybackInfo_StopImmediately(info, reason);
        qivKestoExPlaybackInfo_Free(info);
    }
    player->playingTimeMs = 0;
    if (g_faderHooks.stopped != nullptr)
        g_faderHooks.stopped(player, true);
    player->status = QIVKESTOEXPLAYER_STATUS_STOP;
}

void StopWithRelease(QivKestoExPlayerHn player)
{
    // The status is read inside the locks: the server thread writes it.
    KestoSoundPlayerLock lock;
    const std::int32_t status = qivKestoExPlayer_GetStatus(player);
    if (status == QIVKESTOEXPLAYER_STATUS_STOP) {
        player->stopRequested.store(0);
        return;
    }
    if (SoundPlayerOf(player) != nullptr)
        qivKestoSoundPlayer_ClearError(SoundPlayerOf(player));
    player->isPlayed = 0;
    if (status != QIVKESTOEXPLAYER_STATUS_PLAYEND) {
        player->startRequested.store(0);
        // The fader fades its two playbacks out itself.
        for (QivKestoExPlaybackInfo* info = FirstPlayback(player); info != nullptr; info = info->pool_node.next) {
            if (info->fade_in_target != 0)
                continue;
            if (info->fade_out_target != 0) {
                qivKestoExPlaybackInfo_StopSequences(info, QIVKESTOEX_STOP_REASON_PLAYER);
                if (const auto freeBeatSync = qivKestoExPlaybackInfo_GetReleaseHooks().free_beat_sync)
                    freeBeatSync(info);
                for (QivKestoExPlaybackInfo* c = info->children.head; c != nullptr; c = c->child_node.next)
                    qivKestoExPlaybackInfo_Stop(c, QIVKESTOEX_STOP_REASON_PLAYER);
                continue;
            }
            qivKestoExPlaybackInfo_Stop(info, QIVKESTOEX_STOP_REASON_PLAYER);
        }
        if (g_faderHooks.stopped != nullptr)
            g_faderHooks.stopped(player, false);
    }
    if (status == QIVKESTOEXPLAYER_STATUS_PLAYEND || player->status == QIVKESTOEXPLAYER_STATUS_PLAYEND) {
        player->status = QIVKESTOEXPLAYER_STATUS_STOP;
        player->playingTimeMs = 0;
    }
    player->stopRequested.store(0);
}

// ---- backend ----

// The sound player and, behind it, when and where its player was made: the
// log's state dump repeats the creation records with these.
struct SoundPlayerArea {
    KestoSoundPlayer soundPlayer;
    std::uint64_t createdAt;
    std::uint64_t createdBy;
};

std::int32_t BackendSize() { return static_cast<std::int32_t>(sizeof(SoundPlayerArea)); }

void* BackendCreate(QivKestoExPlayerHn player, void* work, std::int32_t size, QivKestoExRngHn)
{
    if (work == nullptr || size < BackendSize())
        return nullptr;
    auto* area = new (work) SoundPlayerArea{};
    area->createdAt = qivKestoLog_GetTimeStamp();
    area->createdBy = qivThread_GetCurrentId();
    KestoSoundPlayer* sp = &area->soundPlayer;
    qivKestoSoundPlayer_Initialize(sp, 0);
    sp->sync_with_audio = player->audioSyncedTimer;
    sp->element_defaults.may_be_virtual =
        player->config.voice_allocation_method == QIVKESTOEXPLAYER_RETRY_VOICE_ALLOCATION ? 1 : 0;
    return sp;
}

// The players call these from any thread, some without the API lock.
void BackendDestroy(void* soundPlayer)
{
    KestoSoundApiLock lock;
    auto* sp = static_cast<KestoSoundPlayer*>(soundPlayer);
    qivKestoSoundPlayer_StopAll(sp, kReasonPlayerDestroyed);
    qivKestoSoundPlayer_ClearElements(sp);
    reinterpret_cast<SoundPlayerArea*>(sp)->~SoundPlayerArea();
}

std::int32_t BackendIsInGroup(void* sp) { return qivKestoSoundPlayer_IsInGroup(static_cast<KestoSoundPlayer*>(sp)) ? 1 : 0; }
void BackendLeaveGroup(void* sp)
{
    KestoSoundApiLock lock;
    qivKestoSoundPlayer_LeaveGroup(static_cast<KestoSoundPlayer*>(sp));
}
std::int32_t BackendHasError(void* sp)
{
    KestoSoundApiLock lock;
    return static_cast<KestoSoundPlayer*>(sp)->error;
}
void BackendClearElements(void* sp)
{
    KestoSoundApiLock lock;
    qivKestoSoundPlayer_ClearElements(static_cast<KestoSoundPlayer*>(sp));
}
std::int32_t BackendIsPathInUse(void*, const char* path)
{
    KestoSoundApiLock lock;
    return qivKestoSoundPlayer_IsFilePathInUse(path) ? 1 : 0;
}
std::int32_t BackendAddDataElement(QivKestoExPlayerHn player)
{
    KestoSoundApiLock lock;
    return SoundPlayerOf(player) != nullptr ? AddSelection(player, SoundPlayerOf(player)) : -1;
}

// Format settings made after the selection reach its element.
void BackendApplyRawSettings(QivKestoExPlayerHn player)
{
    KestoSoundApiLock lock;
    KestoSoundPlayer* sp = SoundPlayerOf(player);
    if (sp == nullptr || qivKestoSoundPlayer_GetNumElements(sp) == 0)
        return;
    qivKestoSoundPlayer_SetElementFormat(sp, 0, static_cast<std::uint32_t>(player->formatBit));
    qivKestoSoundPlayer_SetElementChannelCount(sp, 0, player->numChannels);
    qivKestoSoundPlayer_SetElementSamplingRate(sp, 0, player->samplingRate);
}

QivKestoExPlaybackId BackendStart(QivKestoExPlayerHn player) { return StartLocked(player); }
void BackendStop(QivKestoExPlayerHn player) { StopWithRelease(player); }
void BackendStopImmediately(QivKestoExPlayerHn player, std::int32_t reason)
{
    KestoSoundPlayerLock lock;
    StopImmediatelyLocked(player, reason);
}
void BackendUpdateAll(QivKestoExPlayerHn player)
{
    for (QivKestoExPlaybackInfo* info = FirstPlayback(player); info != nullptr; info = info->pool_node.next)
        qivKestoExPlaybackInfo_ReapplyParameters(info, player->parameter);
}

// ---- log records ----

constexpr std::int32_t kApiPlayerCreate = 25;
constexpr std::uint32_t kPlayerFormatBitSourceObject = 256;
constexpr std::uint32_t kPlayerFormatBitSourceHandle = 1024;
constexpr std::uint32_t kPlayerFormatBitData = 4096;
constexpr std::int32_t kPlayerSoundRackParameter = 184;
constexpr std::int32_t kApiPlayerConfig = 105;
constexpr std::int32_t kApiPlayerHn = 81;
constexpr std::int32_t kApiPlayerCreateSuccess = 536;
constexpr std::int32_t kApiSet3dSource = 197;
constexpr std::int32_t kApiSet3dListener = 198;
constexpr std::int32_t kApiSetCueId = 71;
constexpr std::int32_t kApiSetCueName = 72;
constexpr std::int32_t kApiSetCueIndex = 73;
constexpr std::uint8_t kCategoryPlayerCreation = 5;
constexpr std::uint16_t kParamPlayerWork = 47;
constexpr std::uint16_t kParamPlayerWorkSize = 48;
constexpr std::uint16_t kParamPlayerConfig = 92;
constexpr std::uint16_t kParamMaxPath = 30;
constexpr std::uint16_t kParamAllocationMethod = 39;
constexpr std::uint16_t kParamMaxPathStrings = 40;
constexpr std::uint16_t kParamUpdatesTime = 41;
constexpr std::uint16_t kParam3dSource = 49;
constexpr std::uint16_t kParam3dListener = 50;
constexpr std::uint16_t kParamKcbHn = 64;
constexpr std::uint16_t kParamCueId = 71;
constexpr std::uint16_t kParamCueName = 72;
constexpr std::uint16_t kParamCueIndex = 73;
constexpr std::uint16_t kParamKcbName = 123;
constexpr std::uint16_t kParamMaxTavens = 248;
constexpr std::uint16_t kParamAudioSyncedTimer = 471;
constexpr std::uint16_t kParamVoiceAllocationMethod = 472;

void DumpPlaybackTree(const QivKestoExPlaybackInfo* info, const QivKestoExPlaybackInfo* parent)
{
    qivKestoLog_WritePlaybackId(info, parent);
    for (const QivKestoExPlaybackInfo* child = info->children.head; child != nullptr; child = child->child_node.next)
        DumpPlaybackTree(child, info);
}

void DumpPlayer(QivKestoExPlayerHn player)
{
    const auto* area = static_cast<const SoundPlayerArea*>(player->soundPlayer);
    if (area == nullptr)
        return;
    const std::uint64_t at = area->createdAt;
    const std::uint64_t by = area->createdBy;
    auto write = [at, by](std::uint8_t category, std::int32_t api, std::initializer_list<QivKestoLogParam> params) {
        qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, category, 0, by, at, api,
                                static_cast<std::int32_t>(params.size()), params.begin());
    };
    const void* handle = player;
    const QivKestoExPlayerConfig& c = player->config;
    const auto method = static_cast<std::uint8_t>(c.voice_allocation_method);
    const auto methodWide = static_cast<std::int32_t>(c.voice_allocation_method);
    const auto maxPath = static_cast<std::int16_t>(c.max_path);
    const auto strings = static_cast<std::int16_t>(c.max_path_strings);
    const std::uint8_t updates = c.updates_time ? 1 : 0;
    const std::int32_t synced = c.enable_audio_synced_timer ? 1 : 0;
    const void* givenConfig = player->givenConfig;
    write(kCategoryPlayerCreation, kApiPlayerCreate,
          {{kParamPlayerConfig, &givenConfig}, {kParamPlayerWork, &player->givenWork}, {kParamPlayerWorkSize, &player->givenWorkSize}});
    write(kCategoryPlayerCreation, kApiPlayerConfig,
          {{kParamAllocationMethod, &method},
           {kParamMaxPathStrings, &strings},
           {kParamMaxPath, &maxPath},
           {kParamUpdatesTime, &updates},
           {kParamPlayerHn, &handle}});
    write(kCategoryPlayerCreation, kApiPlayerHn, {{kParamPlayerHn, &handle}});
    // As at creation: without a configuration only the handle.
    if (player->givenConfig != nullptr)
        write(kCategoryPlayerCreation, kApiPlayerCreateSuccess,
              {{kParamAudioSyncedTimer, &synced},
               {kParamMaxTavens, &c.max_tavens},
               {kParamMaxPath, &maxPath},
               {kParamMaxPathStrings, &strings},
               {kParamUpdatesTime, &updates},
               {kParamVoiceAllocationMethod, &methodWide},
               {kParamPlayerHn, &handle}});
    else
        write(kCategoryPlayerCreation, kApiPlayerCreateSuccess, {{kParamPlayerHn, &handle}});
    const void* source = player->parameter != nullptr ? player->parameter->source : nullptr;
    const void* listener = player->parameter != nullptr ? player->parameter->listener : nullptr;
    write(kCategoryPlayer, kApiSet3dSource, {{kParamPlayerHn, &handle}, {kParam3dSource, &source}});
    write(kCategoryPlayer, kApiSet3dListener, {{kParamPlayerHn, &handle}, {kParam3dListener, &listener}});
    qivKestoLog_DumpFader(player);
    for (const QivKestoExPlaybackInfo* info = FirstPlayback(player); info != nullptr; info = info->pool_node.next)
        DumpPlaybackTree(info, nullptr);
    qivKestoSoundPlayer_RelogVoices(&area->soundPlayer);
    const QivKestoExPlayerDataSelection& s = player->selection;
    if (s.kind != QIVKESTOEXPLAYER_DATA_CUE_ID && s.kind != QIVKESTOEXPLAYER_DATA_CUE_NAME &&
        s.kind != QIVKESTOEXPLAYER_DATA_CUE_INDEX)
        return;
    auto* kcb = static_cast<QivKestoExKcbHn>(s.handle);
    const void* kcbHandle = kcb;
    const char* kcbName = kcb != nullptr ? qivKestoExKcb_GetName(kcb) : "";
    const char* api = qivKestoMonitor_GetApiName(s.kind == QIVKESTOEXPLAYER_DATA_CUE_NAME ? kApiSetCueName
                                                 : s.kind == QIVKESTOEXPLAYER_DATA_CUE_ID ? kApiSetCueId
                                                                                          : kApiSetCueIndex);
    const auto now = static_cast<long long>(qivKestoLog_GetTimeStamp());
    const auto thread = static_cast<long long>(qivThread_GetCurrentId());
    const auto player32 = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(player));
    const auto kcb32 = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(kcb));
    if (s.kind == QIVKESTOEXPLAYER_DATA_CUE_NAME) {
        qivKestoLog_Print(1, "%s, %lld, %lld, %s, 0x%08X, 0x%08X, %s", "#QIVKESTO", now, thread, api, player32, kcb32,
                          s.text != nullptr ? s.text : "");
        write(kCategoryPlayer, kApiSetCueName,
              {{kParamPlayerHn, &handle}, {kParamKcbHn, &kcbHandle}, {kParamKcbName, kcbName}, {kParamCueName, s.text}});
        return;
    }
    qivKestoLog_Print(1, "%s, %lld, %lld, %s, 0x%08X, 0x%08X, %d", "#QIVKESTO", now, thread, api, player32, kcb32,
                      s.value);
    write(kCategoryPlayer, s.kind == QIVKESTOEXPLAYER_DATA_CUE_ID ? kApiSetCueId : kApiSetCueIndex,
          {{kParamPlayerHn, &handle},
           {kParamKcbHn, &kcbHandle},
           {kParamKcbName, kcbName},
           {s.kind == QIVKESTOEXPLAYER_DATA_CUE_ID ? kParamCueId : kParamCueIndex, &s.value}});
}

void DumpPlayersHook(void*) { qivKestoLog_DumpPlayers(); }

// An update of a player playing one settled playback (no children, its
// sounds and sequence as they were) finds every status as the last one did
// while no complex info was taken, freed or moved on, no sound player's
// start or error flag changed and the sequencer's layout stood: it would
// change nothing.
bool UpdateFindsAlike(const QivKestoExPlayerObj* player, std::uint64_t generation)
{
    const QivKestoExPlayerSettledUpdate& last = player->settled;
    if (last.generation != generation + 1 || player->status != QIVKESTOEXPLAYER_STATUS_PLAYING ||
        player->playbackCount != 1 || player->playbackHead != last.playback)
        return false;
    const auto* info = static_cast<const QivKestoExPlaybackInfo*>(player->playbackHead);
    return info->status == QIVKESTOEX_PLAYBACK_STATUS_PLAYING && info->has_played != 0 &&
           info->sounds_head == last.soundsHead && info->sounds_tail == last.soundsTail &&
           info->sound_count == last.soundCount && info->children.head == nullptr && info->sequence == last.sequence;
}

void NoteUpdate(QivKestoExPlayerObj* player, std::uint64_t generation)
{
    QivKestoExPlayerSettledUpdate& last = player->settled;
    last = QivKestoExPlayerSettledUpdate{};
    const auto* info = static_cast<const QivKestoExPlaybackInfo*>(player->playbackHead);
    if (player->status != QIVKESTOEXPLAYER_STATUS_PLAYING || player->playbackCount != 1 || info == nullptr ||
        info->status != QIVKESTOEX_PLAYBACK_STATUS_PLAYING || info->has_played == 0 || info->children.head != nullptr)
        return;
    last.generation = generation + 1;
    last.playback = info;
    last.soundsHead = info->sounds_head;
    last.soundsTail = info->sounds_tail;
    last.soundCount = info->sound_count;
    last.sequence = info->sequence;
    last.sequenceStart = info->sequence != nullptr ? qivKestoExPlaybackInfo_GetSequenceOrigin(info) : 0;
    last.lastPlaybackId = qivKestoExPlaybackId_GetInfo(player->lastPlaybackId) == info ? player->lastPlaybackId
                                                                                       : QIVKESTOEX_INVALID_PLAYBACK_ID;
}

// What the player's settled record and the playbacks' statuses are read
// against: both counts only go up, so their sum stands only while each does.
std::uint64_t UpdateGeneration()
{
    return qivKestoComplexInfo_GetGeneration() + qivKestoExSequencer_GetLayoutGeneration();
}

} // namespace

void qivKestoLog_DumpPlayers()
{
    KestoSoundPlayerLock lock;
    for (std::int32_t list = 0; list < 2; ++list)
        for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(list); link != nullptr; link = link->next)
            DumpPlayer(link->player);
}

void qivKestoExPlayer_SetCueStarter(QivKestoExCueStartFunc function) { g_cueStarter = function; }

QivKestoExCueStartFunc qivKestoExPlayer_GetCueStarter() { return g_cueStarter; }

void qivKestoExPlayer_SetFaderHooks(const QivKestoExPlayerFaderHooks* hooks)
{
    g_faderHooks = hooks != nullptr ? *hooks : QivKestoExPlayerFaderHooks{};
}

void qivKestoExPlayer_InstallPlaybackBackend()
{
    QivKestoExPlayerBackend backend{};
    backend.soundPlayerWorkSize = BackendSize;
    backend.createSoundPlayer = BackendCreate;
    backend.destroySoundPlayer = BackendDestroy;
    backend.isInGroup = BackendIsInGroup;
    backend.leaveGroup = BackendLeaveGroup;
    backend.hasError = BackendHasError;
    backend.clearElements = BackendClearElements;
    backend.isPathInUse = BackendIsPathInUse;
    backend.applyRawSettings = BackendApplyRawSettings;
    backend.addDataElement = BackendAddDataElement;
    backend.start = BackendStart;
    backend.update = qivKestoExPlayer_Update;
    backend.stop = BackendStop;
    backend.stopImmediately = BackendStopImmediately;
    backend.updateAll = BackendUpdateAll;
    qivKestoExPlayer_SetBackend(&backend);
    static const bool dumper = qivKestoLog_AddStateDumper(DumpPlayersHook, nullptr);
    (void)dumper;
}

QivKestoExPlaybackId qivKestoExPlayer_Start(QivKestoExPlayerHn player)
{
    {
        KestoSoundApiLock lock;
        if (player != nullptr)
            PlayerRecord(kApiPlayerStart, player);
    }
    return qivKestoExPlayer_StartCore(player);
}

QivKestoExPlaybackId qivKestoExPlayer_StartCore(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021536S", -2);
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    if (player->soundPlayer == nullptr)
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    KestoSoundPlayerLock lock;
    const QivKestoExPlaybackId id = StartLocked(player);
    player->startRequested.store(0);
    return id;
}

void qivKestoExPlayer_Stop(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021537", -2);
        return;
    }
    PlayerRecord(kApiPlayerStop, player);
    StopWithRelease(player);
}

void qivKestoExPlayer_StopWithoutReleaseTime(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010052103", -2);
        return;
    }
    PlayerRecord(kApiPlayerStopWithoutRelease, player);
    KestoSoundPlayerLock lock;
    const std::int32_t status = qivKestoExPlayer_GetStatus(player);
    if (status == QIVKESTOEXPLAYER_STATUS_STOP)
        return;
    if (status == QIVKESTOEXPLAYER_STATUS_PLAYEND) {
        StopWithRelease(player);
        return;
    }
    StopImmediatelyLocked(player, QIVKESTOEX_STOP_REASON_IMMEDIATE);
}

void qivKestoExPlayer_StopImmediately(QivKestoExPlayerHn player, std::int32_t reason)
{
    if (player == nullptr)
        return;
    KestoSoundPlayerLock lock;
    StopImmediatelyLocked(player, reason);
}

void qivKestoExPlayer_StopAllWithReason(std::int32_t reason)
{
    KestoSoundPlayerLock lock;
    for (std::int32_t list = 0; list < 2; ++list)
        for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(list); link != nullptr; link = link->next)
            StopImmediatelyLocked(link->player, reason);
}

void qivKestoExPlayer_Pause(QivKestoExPlayerHn player, std::int32_t sw)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010042120", -2);
        return;
    }
    KestoSoundPlayerLock lock;
    PlayerRecord(kApiPlayerPause, player, &sw);
    player->paused = sw != 0 ? 1 : 0;
    for (QivKestoExPlaybackInfo* info = FirstPlayback(player); info != nullptr; info = info->pool_node.next)
        qivKestoExPlaybackInfo_SetPauseFlags(info, sw != 0 ? QIVKESTOEX_PAUSE_BY_APPLICATION : 0xFFFFU, sw != 0);
}

void qivKestoExPlayer_UpdateAll(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010022750", -2);
        return;
    }
    KestoSoundApiLock lock;
    PlayerRecord(kApiPlayerUpdateAll, player);
    BackendUpdateAll(player);
}

void qivKestoExPlayer_UpdateByPlaybackId(QivKestoExPlayerHn player, QivKestoExPlaybackId id)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021546", -2);
        return;
    }
    KestoSoundApiLock lock;
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    if (info != nullptr && info->player == player)
        qivKestoExPlaybackInfo_ReapplyParameters(info, player->parameter);
}

namespace {

// The update of a player whose playbacks changed since its last one: kept
// out of the update of a settled player, which runs for nearly every player
// in every frame.
[[gnu::noinline]] void UpdateChanged(QivKestoExPlayerHn player, std::uint64_t generation)
{
    player->settled.generation = 0;
    bool preparing = false;
    const std::int32_t count = player->playbackCount;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoExPlaybackInfo* info = TakeFirstPlayback(player);
        if (info == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2011011402:Some nodes are not available. Playback list might be broken.");
            break;
        }
        qivKestoExPlaybackInfo_UpdateStatus(info);
        if (info->status == QIVKESTOEX_PLAYBACK_STATUS_REMOVED) {
            qivKestoExPlaybackInfo_Free(info);
            continue;
        }
        AppendPlayback(player, info);
        preparing = preparing || info->status == QIVKESTOEX_PLAYBACK_STATUS_PREPARING;
    }
    KestoSoundPlayer* sp = SoundPlayerOf(player);
    if (player->playbackCount == 0) {
        if (player->isPlayed == 0) {
            player->status = QIVKESTOEXPLAYER_STATUS_STOP;
            player->playingTimeMs = 0;
        } else {
            player->status = QIVKESTOEXPLAYER_STATUS_PLAYEND;
        }
        if (g_faderHooks.emptied != nullptr)
            g_faderHooks.emptied(player);
        return;
    }
    if (sp != nullptr && qivKestoSoundPlayer_GetStatus(sp) == 4) {
        if (player->isPlayed != 0) {
            player->status = QIVKESTOEXPLAYER_STATUS_ERROR;
        } else {
            player->status = QIVKESTOEXPLAYER_STATUS_STOP;
            qivKestoSoundPlayer_StopAllElements(sp, kReasonSoundPlayerError);
        }
        return;
    }
    if (player->status == QIVKESTOEXPLAYER_STATUS_PREP &&
        ((sp != nullptr && qivKestoSoundPlayer_GetStatus(sp) == 2) || !preparing))
        player->status = QIVKESTOEXPLAYER_STATUS_PLAYING;
    NoteUpdate(player, generation);
}

} // namespace

void qivKestoExPlayer_Update(QivKestoExPlayerHn player)
{
    if (player->status == QIVKESTOEXPLAYER_STATUS_STOP || player->status == QIVKESTOEXPLAYER_STATUS_PLAYEND)
        return;
    // Read before the walk: a change it makes leaves the mark behind.
    const std::uint64_t generation = UpdateGeneration();
    const bool alike = UpdateFindsAlike(player, generation);
    if (player->lastPlaybackId != QIVKESTOEX_INVALID_PLAYBACK_ID && player->updatesTime != 0) {
        std::int64_t time = -1;
        if (alike && player->lastPlaybackId == player->settled.lastPlaybackId) {
            // The settled playback is still the one the id names, and its
            // sequence's items are as they were.
            time = player->settled.sequence != nullptr
                       ? qivKestoExPlaybackInfo_TimeSinceSequenceStart(player->settled.sequenceStart)
                       : qivKestoExPlaybackInfo_GetTime(
                             static_cast<const QivKestoExPlaybackInfo*>(player->playbackHead));
        } else if (const QivKestoExPlaybackInfo* last = qivKestoExPlaybackId_GetInfo(player->lastPlaybackId)) {
            time = qivKestoExPlaybackInfo_GetTime(last);
        }
        if (time >= 0)
            player->playingTimeMs = time;
    }
    if (!alike)
        UpdateChanged(player, generation);
}

std::int32_t qivKestoExPlayer_CodecToFormatBit(std::int32_t codec)
{
    return codec >= 0 && codec < 25 ? kCodecFormatBits[codec] : 0;
}

std::int32_t qivKestoExPlayer_HandleSoundRequest(std::int32_t request, QivKestoExSoundRequest* record,
                                                 QivKestoExPlaybackInfo* playback)
{
    if (record == nullptr || playback == nullptr)
        return -1;
    KestoSoundApiLock lock;
    KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(playback);
    if (sp == nullptr)
        return -1;
    std::int32_t index = -1;
    std::uint32_t format = 0;
    switch (request) {
    case QIVKESTOEX_SOUND_REQUEST_BANK_WAVE:
        switch (record->streaming_type) {
        case 0:
            index = qivKestoSoundPlayer_AddBankWave(sp, record->memory_bank, record->memory_wave_id);
            break;
        case 1:
            index = qivKestoSoundPlayer_AddBankWave(sp, record->stream_bank, record->stream_wave_id);
            break;
        case 2:
            index = qivKestoSoundPlayer_AddBankWavePair(sp, record->memory_bank, record->memory_wave_id,
                                                        record->stream_bank, record->stream_wave_id);
            break;
        default:
            return -1;
        }
        format = static_cast<std::uint32_t>(qivKestoExPlayer_CodecToFormatBit(record->codec));
        break;
    case QIVKESTOEX_SOUND_REQUEST_SOURCE_OBJECT:
        index = qivKestoSoundPlayer_AddSourceObject(sp, record->source);
        format = kPlayerFormatBitSourceObject;
        break;
    case QIVKESTOEX_SOUND_REQUEST_SOURCE_HANDLE:
        index = qivKestoSoundPlayer_AddSourceByHandle(sp, record->source);
        format = kPlayerFormatBitSourceHandle;
        break;
    case QIVKESTOEX_SOUND_REQUEST_DATA:
        if (record->data_description == nullptr)
            return -1;
        index = qivKestoSoundPlayer_AddData(sp, record->data_description);
        format = kPlayerFormatBitData;
        break;
    case QIVKESTOEX_SOUND_REQUEST_START:
        break;
    default:
        return -1;
    }
    if (request != QIVKESTOEX_SOUND_REQUEST_START) {
        if (index < 0)
            return -1;
        qivKestoSoundPlayer_SetElementSelectionFlag(sp, index, record->first_byte);
        if (record->group != 65535)
            qivKestoSoundPlayer_SetElementVoiceLimitGroup(sp, index, record->group);
        qivKestoSoundPlayer_SetElementControlByte(sp, index, record->second_byte);
        if (record->parameter != nullptr) {
            qivKestoSoundParameter_SetInt(record->parameter, kPlayerSoundRackParameter, record->rack);
            qivKestoSoundPlayer_SetElementParameter(sp, index, record->parameter);
        }
        qivKestoSoundPlayer_SetElementFormat(sp, index, format);
        if (request == QIVKESTOEX_SOUND_REQUEST_BANK_WAVE) {
            qivKestoSoundPlayer_SetElementPointerSetting(sp, index, record->settings, record->settings_value);
            qivKestoSoundPlayer_SetElementIntPair(sp, index, record->settings_pair[0], record->settings_pair[1]);
            qivKestoSoundPlayer_SetElementChannelCount(sp, index, record->channels);
            qivKestoSoundPlayer_SetElementSamplingRate(sp, index, record->sampling_rate);
            if (record->float_setting != 0.0F)
                qivKestoSoundPlayer_SetElementFloatSetting(sp, index, record->float_setting);
            qivKestoSoundPlayer_SetElementIntSetting(sp, index, record->value);
        }
        record->sound_player = sp;
        return index;
    }
    const std::int32_t sound = playback->pause_flags != 0
                                   ? qivKestoSoundPlayer_StartWithPause(sp, playback->parameters, 1)
                                   : qivKestoSoundPlayer_StartDefault(sp, playback->parameters);
    qivKestoSoundPlayer_ClearElements(sp);
    if (sound == -1)
        return -1;
    if (!AddSound(playback, sound)) {
        qivKestoSoundPlayer_StopPlayback(sp, sound, kReasonNoSoundEntry);
        return -1;
    }
    return sound;
}

void qivKestoExPlayer_AddCueDefaultBusSend(QivKestoExPlayerHn player, KestoSoundParameter* set)
{
    // A registered KCF names the buses a cue's data sends to, and the cue is
    // heard through those alone; without one nothing names a bus.
    if (player != nullptr && set != nullptr && qivKestoExKcf_IsRegistered(0) == 0 &&
        qivKestoSoundParameter_GetBusSendCount(set) == 0)
        AddDefaultBusSend(player, set);
}

QivKestoExPlaybackId qivKestoExPlayer_StartActionTrackTarget(QivKestoExPlayerHn player,
                                                             const KestoSoundParameter* parameters,
                                                             const std::uint8_t* data, std::uint32_t size,
                                                             QivKestoExKcbObj* kcb, std::int32_t cueIndex,
                                                             std::int32_t cueKind)
{
    if (player == nullptr)
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    if (kcb == nullptr || cueIndex < 0 || cueIndex >= 65535) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2013102101:Can't playback undesignated target cue.");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    const QivKestoExPlaybackParameterSource source{ApplyPlayerParameters, player->parameter, player, nullptr};
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(qivKestoExPlaybackInfo_GetPool(0), &source,
                                                                   kModulePlayer);
    if (info == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017121400:Cannot start target cue for action track.");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(info);
    if (info->parameters != nullptr) {
        if (parameters != nullptr)
            qivKestoSoundParameter_Copy(info->parameters, parameters);
        qivKestoSoundParameter_SetFloat(info->parameters, kPlayerStartActionTargetParam, 1.0F);
        qivKestoExPlayer_AddCueDefaultBusSend(player, info->parameters);
    }
    info->player = player;
    info->pause_flags = 0;
    info->status = QIVKESTOEX_PLAYBACK_STATUS_PREPARING;
    info->data_kind = cueKind;
    info->cue_sheet = kcb;
    info->cue_index = static_cast<std::uint16_t>(cueIndex);
    QivKestoExKcbCueRow row{};
    info->cue_id = cueKind == QIVKESTOEXPLAYER_DATA_CUE_ID && qivKestoExKcb_GetCueRow(kcb, cueIndex, &row) != 0
                       ? static_cast<std::int32_t>(row.cueId)
                       : -1;
    info->cue_name = cueKind == QIVKESTOEXPLAYER_DATA_CUE_NAME ? qivKestoExKcb_GetCueNameByIndex(kcb, cueIndex)
                                                               : nullptr;
    if (qivKestoExCategory_AttachAtPlayerStart(player, info, 1) == 0) {
        qivKestoExPlaybackInfo_Free(info);
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    KestoSoundPlayer* sp = SoundPlayerOf(player);
    // The action runs inside the caller's own start or step; its sound
    // player defaults are put back afterwards.
    const auto defaults = sp->element_defaults;
    sp->element_defaults.playback_id = id;
    sp->element_defaults.playback_info = info;
    sp->element_defaults.unique_id = info->unique_id;
    QivKestoCueStartRequest request{};
    request.voice_request = qivKestoCue_GetVoiceRequest();
    request.playback = info;
    request.cue_sheet = kcb;
    request.index = static_cast<std::uint16_t>(cueIndex);
    request.extra_parameters = QivKestoCueSourceRecord{size > 0 ? data : nullptr, size};
    qivKestoLog_WritePlaybackId(info, nullptr);
    qivKestoCue_StartCue(&request);
    sp->element_defaults = defaults;
    if (info->sound_count == 0 && info->sequence == nullptr) {
        qivKestoExPlaybackInfo_Free(info);
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    return JoinStartedPlayback(player, info, id);
}
