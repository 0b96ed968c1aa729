#include "runtime/playback/player/QivKestoExFader.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/codec/QivKestoCurve.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/category/QivKestoExSoundObject.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/voice/QivKestoCore.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr std::int32_t kFaderApiAttach = 35;
constexpr std::int32_t kFaderApiDetach = 36;
constexpr std::int32_t kFaderApiConfig = 111;
constexpr std::int32_t kFaderApiHn = 113;
constexpr std::int32_t kFaderApiSetFadeInTime = 285;
constexpr std::int32_t kFaderApiSetFadeOutTime = 286;
constexpr std::uint16_t kFaderParamPlayer = 42;
constexpr std::uint16_t kFaderParamWork = 47;
constexpr std::uint16_t kFaderParamWorkSize = 48;
constexpr std::uint16_t kFaderParamConfig = 52;
constexpr std::uint16_t kFaderParamReserved = 107;
constexpr std::uint16_t kFaderParamHn = 108;
constexpr std::uint16_t kFaderParamTimeMs = 149;
constexpr std::uint8_t kFaderLogCategory = 1;
constexpr std::uint32_t kFaderPrintCategory = 16;
constexpr std::uint32_t kFaderPause = QIVKESTOEX_PAUSE_HELD;

struct FaderPool {
    std::int32_t size = 0;
    QivKestoExFaderObj* base = nullptr;
    QivKestoExFaderObj* head = nullptr;
    QivKestoExFaderObj* tail = nullptr;
    std::int32_t numFree = 0;
};
FaderPool g_faderPool;

void FaderWrite(std::uint64_t at, std::uint64_t by, std::int32_t api, std::initializer_list<QivKestoLogParam> params)
{
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kFaderLogCategory, 0, by, at, api,
                            static_cast<std::int32_t>(params.size()), params.begin());
}

unsigned FaderLow32(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 0xFFFFFFFFU); }

void FaderSetDefaults(QivKestoExFaderObj* f)
{
    f->curveType = 0;
    f->startOffset = 0;
    f->fadeOutTime = QIVKESTO_FADER_DEFAULT_FADE_OUT_MS;
    f->fadeInTime = 0;
    f->fadeOutEndDelay = QIVKESTO_FADER_DEFAULT_FADE_OUT_MS;
}

float FaderCurve(const QivKestoExFaderObj* f, float volume)
{
    return qivKesto_CalculateCurveSimple(f->curveType, volume);
}

void FaderSetVolume(QivKestoExPlaybackId id, float volume)
{
    if (QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id))
        qivKestoExPlaybackInfo_SetParameter(info, QIVKESTOEX_FADER_VOLUME_PARAMETER, volume);
}

void FaderStopPlayback(QivKestoExPlaybackId id)
{
    if (QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id)) {
        KestoSoundApiLock lock;
        qivKestoExPlaybackInfo_StopImmediately(info, QIVKESTOEX_STOP_REASON_FADER);
    }
}

void FaderMark(QivKestoExPlaybackId id, bool fadeIn)
{
    if (fadeIn)
        qivKestoExPlayback_ExcludeFromTargets(id);
    else
        qivKestoExPlayback_MarkFadedOut(id);
}

// Callbacks of the low-level fader, all with the fader as user pointer.
void FaderOutVolume(void* user, float volume)
{
    auto* f = static_cast<QivKestoExFaderObj*>(user);
    FaderSetVolume(f->previous, FaderCurve(f, volume));
}
void FaderOutFinished(void* user) { FaderStopPlayback(static_cast<QivKestoExFaderObj*>(user)->previous); }
bool FaderOutDone(void* user)
{
    return qivKestoExPlayback_GetStatusCore(static_cast<QivKestoExFaderObj*>(user)->previous) !=
           QIVKESTOEX_PLAYBACK_STATUS_PLAYING;
}
void FaderInVolume(void* user, float volume)
{
    auto* f = static_cast<QivKestoExFaderObj*>(user);
    FaderSetVolume(f->current, FaderCurve(f, volume));
}
bool FaderInReady(void* user)
{
    return qivKestoExPlayback_GetStatusCore(static_cast<QivKestoExFaderObj*>(user)->current) !=
           QIVKESTOEX_PLAYBACK_STATUS_PREPARING;
}
void FaderInStart(void* user)
{
    if (QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(static_cast<QivKestoExFaderObj*>(user)->current)) {
        KestoSoundApiLock lock;
        qivKestoExPlaybackInfo_SetPauseFlags(info, kFaderPause, false);
    }
}

void FaderInstallInterface(QivKestoExFaderObj* f, float startVolume)
{
    QivKestoFaderInterface sides;
    sides.fadeOutUser = f;
    sides.startVolume = startVolume;
    sides.fadeOutVolume = FaderOutVolume;
    sides.fadeOutFinished = FaderOutFinished;
    sides.fadeOutDone = FaderOutDone;
    sides.fadeInUser = f;
    sides.endVolume = 1.0F;
    sides.fadeInVolume = FaderInVolume;
    sides.fadeInReady = FaderInReady;
    sides.fadeInStart = FaderInStart;
    qivKestoFader_SetInterface(f->lowLevelHn, &sides);
}

bool FaderRunning(const QivKestoExFaderObj* f)
{
    const std::int32_t s = qivKestoFader_GetStatus(f->lowLevelHn);
    return s == QIVKESTO_FADER_STATUS_STARTING || s == QIVKESTO_FADER_STATUS_FADING;
}

void FaderPoolAppend(QivKestoExFaderObj* f)
{
    f->self = f;
    f->next = nullptr;
    (g_faderPool.tail != nullptr ? g_faderPool.tail->next : g_faderPool.head) = f;
    g_faderPool.tail = f;
    ++g_faderPool.numFree;
}

// The player's two fader callbacks.
void FaderStartCallback(QivKestoExPlayerHn, void* user, QivKestoExPlaybackId id)
{
    qivKestoExFader_OnPlaybackStart(static_cast<QivKestoExFaderObj*>(user), id);
}
void FaderStopCallback(QivKestoExPlayerHn player, void* user)
{
    qivKestoExFader_OnPlayerStop(player, static_cast<QivKestoExFaderObj*>(user));
}

void FaderUnbind(QivKestoExPlayerHn player)
{
    player->faderStart = nullptr;
    player->faderStartUser = nullptr;
    player->faderStop = nullptr;
    player->faderStopUser = nullptr;
    player->fader = nullptr;
}

// A fader that data bound to the player goes back to the pool.
void FaderReleasePoolFader(QivKestoExPlayerHn player)
{
    auto* f = static_cast<QivKestoExFaderObj*>(player->fader);
    if (f == nullptr || f->origin != QIVKESTOEX_FADER_ORIGIN_POOL)
        return;
    qivKestoFader_Stop(f->lowLevelHn);
    FaderUnbind(player);
    f->player = nullptr;
    qivKestoExFader_ReturnToPool(f);
}

// ---- hooks into the player's start, stop and update ----

void FaderOnStarted(QivKestoExPlayerHn player, QivKestoExPlaybackInfo* info)
{
    if (info->fader_use == 0)
        return;
    if (player->faderStart == nullptr && info->fader_use == 2) {
        if (QivKestoExFaderObj* f = qivKestoExFader_AllocateFromPool())
            qivKestoExFader_Bind(f, player);
    }
    if (player->fader == nullptr || player->faderStart == nullptr)
        return;
    qivKestoExPlaybackInfo_SetPauseFlags(info, kFaderPause, true);
    qivKestoExFader_SetPause(static_cast<QivKestoExFaderObj*>(player->fader), player->paused);
    player->faderStart(player, player->faderStartUser, qivKestoExPlaybackId_FromInfo(info));
}

void FaderOnStopped(QivKestoExPlayerHn player, bool immediate)
{
    if (player->fader != nullptr && player->faderStop != nullptr)
        player->faderStop(player, player->faderStopUser);
    if (immediate)
        FaderReleasePoolFader(player);
}

void FaderOnEmptied(QivKestoExPlayerHn player) { FaderReleasePoolFader(player); }

std::int32_t FaderIsPreparing(void* fader)
{
    return qivKestoExFader_IsNotStarting(static_cast<QivKestoExFaderObj*>(fader)) ? 0 : 1;
}

void FaderDetachForDestroy(QivKestoExPlayerHn player)
{
    if (void* object = player->soundObject)
        qivKestoExSoundObject_RemovePlayer(static_cast<QivKestoExSoundObjectHn>(object), player);
    auto* f = static_cast<QivKestoExFaderObj*>(player->fader);
    if (f == nullptr)
        return;
    if (f->origin == QIVKESTOEX_FADER_ORIGIN_POOL) {
        FaderReleasePoolFader(player);
        return;
    }
    // An application fader would otherwise stay registered for the server
    // step with a player that no longer exists.
    FaderUnbind(player);
    qivKestoExFader_Destroy(f);
}

void FaderPatchBackend()
{
    QivKestoExPlayerBackend backend = qivKestoExPlayer_GetBackend();
    backend.isFaderPreparing = FaderIsPreparing;
    backend.detachForDestroy = FaderDetachForDestroy;
    qivKestoExPlayer_SetBackend(&backend);
    const QivKestoExPlayerFaderHooks hooks{FaderOnStarted, FaderOnStopped, FaderOnEmptied};
    qivKestoExPlayer_SetFaderHooks(&hooks);
}

std::int64_t FaderModuleSize(const QivKestoExConfig* config)
{
    return qivKestoExFader_CalculatePoolWorkSize(config != nullptr ? config->max_faders : 0);
}

bool FaderModuleInit(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    FaderPatchBackend();
    qivKestoExSoundObject_Initialize();
    qivKestoExFader_Initialize(config != nullptr ? config->max_faders : 0, work, size);
    return true;
}

void FaderModuleFinalize()
{
    qivKestoExFader_Finalize();
    qivKestoExSoundObject_Finalize();
    qivKestoExPlayer_SetFaderHooks(nullptr);
}

} // namespace

std::int32_t qivKestoExFader_CalculateWorkSize() { return static_cast<std::int32_t>(sizeof(QivKestoExFaderObj)); }

std::int64_t qivKestoExFader_CalculatePoolWorkSize(std::int32_t poolSize)
{
    if (poolSize <= 0)
        return 0;
    return static_cast<std::int64_t>(poolSize) * static_cast<std::int64_t>(sizeof(QivKestoExFaderObj)) + 8;
}

namespace {

// The pool is built while the library starts, before anyone else can reach
// it: its faders are made without the API lock, which the start must not
// take under its own mutex.
QivKestoExFaderHn FaderCreateUnlocked(void* work, std::int32_t workSize)
{
    void* owned = nullptr;
    if (work == nullptr && workSize == 0) {
        owned = qivKesto_Allocate(sizeof(QivKestoExFaderObj) + 8);
        work = owned;
        workSize = owned != nullptr ? static_cast<std::int32_t>(sizeof(QivKestoExFaderObj) + 8) : 0;
    }
    const std::intptr_t start = work != nullptr ? qivAlign_Up8(reinterpret_cast<std::intptr_t>(work)) : 0;
    const std::int64_t usable = work != nullptr ? workSize - (start - reinterpret_cast<std::intptr_t>(work)) : 0;
    if (work == nullptr || usable < static_cast<std::int64_t>(sizeof(QivKestoExFaderObj))) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010092703", -3);
        qivKesto_SafeFree(owned);
        return nullptr;
    }
    std::memset(reinterpret_cast<void*>(start), 0, sizeof(QivKestoExFaderObj));
    auto* f = reinterpret_cast<QivKestoExFaderObj*>(start);
    f->lowLevelHn = qivKestoFader_Create(&f->lowLevel);
    if (f->lowLevelHn == nullptr) {
        qivKesto_SafeFree(owned);
        return nullptr;
    }
    FaderSetDefaults(f);
    f->current = QIVKESTOEX_INVALID_PLAYBACK_ID;
    f->previous = QIVKESTOEX_INVALID_PLAYBACK_ID;
    f->owned = owned;
    return f;
}

} // namespace

void qivKestoExFader_Initialize(std::int32_t poolSize, void* work, std::int64_t workSize)
{
    qivKestoFader_InitializeModule();
    g_faderPool = FaderPool{};
    if (poolSize <= 0 || work == nullptr || workSize < qivKestoExFader_CalculatePoolWorkSize(poolSize))
        return;
    std::memset(work, 0, static_cast<std::size_t>(workSize));
    auto* base = reinterpret_cast<QivKestoExFaderObj*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(work)));
    g_faderPool.base = base;
    g_faderPool.size = poolSize;
    for (std::int32_t i = 0; i < poolSize; ++i) {
        QivKestoExFaderObj* f = FaderCreateUnlocked(base + i, static_cast<std::int32_t>(sizeof(QivKestoExFaderObj)));
        if (f == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013121614:Failed to create fader");
            g_faderPool.size = i;
            return;
        }
        f->origin = QIVKESTOEX_FADER_ORIGIN_POOL;
        FaderPoolAppend(f);
    }
}

void qivKestoExFader_Finalize()
{
    if (g_faderPool.numFree != g_faderPool.size)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013121605:Library gets finalized though Fader is still used.");
    for (QivKestoExFaderObj* f = g_faderPool.head; f != nullptr; f = f->next)
        if (f->lowLevelHn != nullptr)
            qivKestoFader_Destroy(f->lowLevelHn);
    g_faderPool = FaderPool{};
    qivKestoFader_FinalizeModule();
}

QivKestoExFaderHn qivKestoExFader_AllocateFromPool()
{
    QivKestoExFaderObj* f = g_faderPool.head;
    if (f == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2013121605:Cannot allocate fader. (Increase max_faders of QivKestoExConfig.)");
        return nullptr;
    }
    g_faderPool.head = f->next;
    if (g_faderPool.head == nullptr)
        g_faderPool.tail = nullptr;
    --g_faderPool.numFree;
    f->next = nullptr;
    FaderSetDefaults(f);
    f->current = QIVKESTOEX_INVALID_PLAYBACK_ID;
    f->previous = QIVKESTOEX_INVALID_PLAYBACK_ID;
    return f;
}

void qivKestoExFader_ReturnToPool(QivKestoExFaderHn fader)
{
    if (fader != nullptr)
        FaderPoolAppend(fader);
}

QivKestoExFaderHn qivKestoExFader_Create(void* work, std::int32_t workSize)
{
    KestoSoundApiLock lock;
    return FaderCreateUnlocked(work, workSize);
}

void qivKestoExFader_Destroy(QivKestoExFaderHn fader)
{
    if (fader == nullptr)
        return;
    void* owned = nullptr;
    {
        KestoSoundApiLock lock;
        if (fader->lowLevelHn != nullptr)
            qivKestoFader_Destroy(fader->lowLevelHn);
        fader->lowLevelHn = nullptr;
        owned = fader->owned;
    }
    qivKesto_SafeFree(owned);
}

void qivKestoExFader_Bind(QivKestoExFaderHn fader, QivKestoExPlayerHn player)
{
    fader->player = player;
    player->fader = fader;
    player->faderStart = FaderStartCallback;
    player->faderStartUser = fader;
    player->faderStop = FaderStopCallback;
    player->faderStopUser = fader;
}

void qivKestoExFader_Detach(QivKestoExPlayerHn player)
{
    if (player == nullptr || player->fader == nullptr)
        return;
    auto* f = static_cast<QivKestoExFaderObj*>(player->fader);
    if (f->origin == QIVKESTOEX_FADER_ORIGIN_POOL) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014051205:Cannot detach fader that was attached by data.");
        return;
    }
    qivKestoExPlayer_StopImmediately(player, QIVKESTOEX_STOP_REASON_FADER_DETACH);
    FaderUnbind(player);
    qivKestoExFader_Destroy(f);
}

void qivKestoExPlayer_AttachFader(QivKestoExPlayerHn player, const QivKestoExFaderConfig* config, void* work,
                                  std::int32_t workSize)
{
    const std::uint64_t at = qivKestoLog_GetTimeStamp();
    const std::uint64_t by = qivThread_GetCurrentId();
    const void* handle = player;
    const void* configPtr = config;
    const void* workPtr = work;
    FaderWrite(at, by, kFaderApiAttach,
               {{kFaderParamPlayer, &handle},
                {kFaderParamConfig, &configPtr},
                {kFaderParamWork, &workPtr},
                {kFaderParamWorkSize, &workSize}});
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010092801", -2);
        return;
    }
    auto* old = static_cast<QivKestoExFaderObj*>(player->fader);
    if (old != nullptr && old->origin == QIVKESTOEX_FADER_ORIGIN_POOL) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2014051204:Failed to create fader. This player already have a fader by data.");
        return;
    }
    qivKestoExPlayer_StopImmediately(player, QIVKESTOEX_STOP_REASON_FADER_ATTACH);
    if (old != nullptr) {
        FaderUnbind(player);
        qivKestoExFader_Destroy(old);
    }
    QivKestoExFaderObj* f = qivKestoExFader_Create(work, workSize);
    if (f == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010092704:Failed to create fader");
        return;
    }
    f->origin = QIVKESTOEX_FADER_ORIGIN_APPLICATION;
    qivKestoExFader_Bind(f, player);
    f->config = config;
    f->work = work;
    f->workSize = workSize;
    f->configReserved = 0;
    f->attachTimeStamp = at;
    f->attachThread = by;
    const void* faderPtr = f;
    FaderWrite(at, by, kFaderApiConfig, {{kFaderParamReserved, &f->configReserved}});
    FaderWrite(at, by, kFaderApiHn, {{kFaderParamPlayer, &handle}, {kFaderParamHn, &faderPtr}});
}

void qivKestoExPlayer_DetachFader(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010092802", -2);
        return;
    }
    if (player->fader == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010092808:No fader is attached.");
        return;
    }
    const void* handle = player;
    const void* faderPtr = player->fader;
    FaderWrite(qivKestoLog_GetTimeStamp(), qivThread_GetCurrentId(), kFaderApiDetach,
               {{kFaderParamPlayer, &handle}, {kFaderParamHn, &faderPtr}});
    qivKestoExFader_Detach(player);
}

QivKestoExFaderHn qivKestoExFader_GetAttached(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010092804", -2);
        return nullptr;
    }
    if (player->fader == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010092805:Attach the fader before calling this function.");
        return nullptr;
    }
    return static_cast<QivKestoExFaderObj*>(player->fader);
}

void qivKestoExPlayer_SetFadeInTime(QivKestoExPlayerHn player, std::int32_t ms)
{
    const void* handle = player;
    FaderWrite(qivKestoLog_GetTimeStamp(), qivThread_GetCurrentId(), kFaderApiSetFadeInTime,
               {{kFaderParamPlayer, &handle}, {kFaderParamTimeMs, &ms}});
    qivKestoExFader_SetFadeInTimeByData(player, ms);
}

void qivKestoExPlayer_SetFadeOutTime(QivKestoExPlayerHn player, std::int32_t ms)
{
    const void* handle = player;
    FaderWrite(qivKestoLog_GetTimeStamp(), qivThread_GetCurrentId(), kFaderApiSetFadeOutTime,
               {{kFaderParamPlayer, &handle}, {kFaderParamTimeMs, &ms}});
    qivKestoExFader_SetFadeOutTimeByData(player, ms);
}

void qivKestoExFader_SetFadeInTimeByData(QivKestoExPlayerHn player, std::int32_t ms)
{
    if (QivKestoExFaderObj* f = qivKestoExFader_GetAttached(player))
        f->fadeInTime = ms;
}

void qivKestoExFader_SetFadeOutTimeByData(QivKestoExPlayerHn player, std::int32_t ms)
{
    if (QivKestoExFaderObj* f = qivKestoExFader_GetAttached(player))
        f->fadeOutTime = ms;
}

void qivKestoExFader_SetCurveByData(QivKestoExPlayerHn player, std::int32_t curveType)
{
    if (QivKestoExFaderObj* f = qivKestoExFader_GetAttached(player))
        f->curveType = curveType;
}

void qivKestoExFader_OnPlaybackStart(QivKestoExFaderHn f, QivKestoExPlaybackId id)
{
    if (f == nullptr || f->lowLevelHn == nullptr)
        return;
    bool continuing = false;
    if (FaderRunning(f))
        qivKestoFader_Stop(f->lowLevelHn);
    if (f->current == QIVKESTOEX_INVALID_PLAYBACK_ID)
        continuing = qivKestoFader_GetFadeOutVolume(f->lowLevelHn) > 0.0F;
    else
        FaderStopPlayback(f->previous);
    float startVolume = 0.0F;
    if (continuing) {
        startVolume = qivKestoFader_GetFadeOutVolume(f->lowLevelHn);
    } else {
        f->previous = f->current;
        startVolume = qivKestoFader_GetFadeInVolume(f->lowLevelHn);
    }
    f->current = id;
    FaderInstallInterface(f, startVolume);
    qivKestoFader_SetFadeInTime(f->lowLevelHn, f->fadeInTime);
    if (!continuing) {
        qivKestoFader_SetFadeOutTime(f->lowLevelHn, f->fadeOutTime);
        qivKestoFader_SetStartOffset(f->lowLevelHn, f->startOffset);
        qivKestoFader_SetFadeOutEndDelay(f->lowLevelHn, f->fadeOutEndDelay);
    }
    FaderSetVolume(f->current, FaderCurve(f, f->fadeInTime < 1 ? 1.0F : 0.0F));
    FaderSetVolume(f->previous, FaderCurve(f, startVolume));
    qivKestoFader_Start(f->lowLevelHn);
    FaderMark(f->current, true);
    FaderMark(f->previous, false);
}

void qivKestoExFader_OnPlayerStop(QivKestoExPlayerHn, QivKestoExFaderHn f)
{
    if (f == nullptr || f->lowLevelHn == nullptr)
        return;
    qivKestoFader_SetPause(f->lowLevelHn, 0);
    if (FaderRunning(f)) {
        if (f->current == QIVKESTOEX_INVALID_PLAYBACK_ID)
            return;
        qivKestoFader_Stop(f->lowLevelHn);
        FaderStopPlayback(f->previous);
    }
    if (qivKestoExPlayback_GetStatusCore(f->current) == QIVKESTOEX_PLAYBACK_STATUS_REMOVED)
        return;
    const float volume = qivKestoFader_GetFadeInVolume(f->lowLevelHn);
    if (!(volume > 0.0F)) {
        FaderStopPlayback(f->current);
        return;
    }
    f->previous = f->current;
    f->current = QIVKESTOEX_INVALID_PLAYBACK_ID;
    FaderInstallInterface(f, volume);
    qivKestoFader_SetFadeInTime(f->lowLevelHn, 0);
    qivKestoFader_SetFadeOutTime(f->lowLevelHn, f->fadeOutTime);
    qivKestoFader_SetStartOffset(f->lowLevelHn, 0);
    qivKestoFader_SetFadeOutEndDelay(f->lowLevelHn, f->fadeOutEndDelay);
    qivKestoFader_Start(f->lowLevelHn);
    FaderMark(f->previous, false);
}

void qivKestoExFader_SetPause(QivKestoExFaderHn fader, std::int32_t flags)
{
    if (fader != nullptr && fader->lowLevelHn != nullptr)
        qivKestoFader_SetPause(fader->lowLevelHn, flags);
}

bool qivKestoExFader_IsFading(QivKestoExFaderHn fader)
{
    return fader != nullptr && fader->lowLevelHn != nullptr && FaderRunning(fader);
}

bool qivKestoExFader_IsNotStarting(QivKestoExFaderHn fader)
{
    return fader == nullptr || fader->lowLevelHn == nullptr ||
           qivKestoFader_GetStatus(fader->lowLevelHn) != QIVKESTO_FADER_STATUS_STARTING;
}

std::int32_t qivKestoExFader_GetNumFaders() { return g_faderPool.size; }
std::int32_t qivKestoExFader_GetNumFreeFaders() { return g_faderPool.numFree; }

void qivKestoLog_DumpFader(QivKestoExPlayerHn player)
{
    const auto* f = player != nullptr ? static_cast<const QivKestoExFaderObj*>(player->fader) : nullptr;
    if (f == nullptr)
        return;
    const void* handle = player;
    const void* configPtr = f->config;
    const void* workPtr = f->work;
    const void* faderPtr = f;
    FaderWrite(f->attachTimeStamp, f->attachThread, kFaderApiAttach,
               {{kFaderParamPlayer, &handle},
                {kFaderParamConfig, &configPtr},
                {kFaderParamWork, &workPtr},
                {kFaderParamWorkSize, &f->workSize}});
    FaderWrite(f->attachTimeStamp, f->attachThread, kFaderApiConfig, {{kFaderParamReserved, &f->configReserved}});
    FaderWrite(f->attachTimeStamp, f->attachThread, kFaderApiHn,
               {{kFaderParamPlayer, &handle}, {kFaderParamHn, &faderPtr}});
}

void qivKestoLog_PrintFader(QivKestoExPlayerHn player)
{
    const auto* f = player != nullptr ? static_cast<const QivKestoExFaderObj*>(player->fader) : nullptr;
    if (f == nullptr)
        return;
    const auto at = static_cast<long long>(f->attachTimeStamp);
    const auto by = static_cast<long long>(f->attachThread);
    qivKestoLog_Print(kFaderPrintCategory, "%s, %lld, %lld, %s, 0x%08X, 0x%08X, %d", "#QIVKESTO", at, by,
                      qivKestoMonitor_GetApiName(kFaderApiAttach), FaderLow32(player), FaderLow32(f->work),
                      f->workSize);
    qivKestoLog_Print(kFaderPrintCategory, "%s, %lld, %lld, %s, %d", "#QIVKESTO", at, by,
                      qivKestoMonitor_GetApiName(kFaderApiConfig), f->configReserved);
    qivKestoLog_Print(kFaderPrintCategory, "%s, %lld, %lld, %s, 0x%08X, 0x%08X", "#QIVKESTO", at, by,
                      qivKestoMonitor_GetApiName(kFaderApiHn), FaderLow32(player), FaderLow32(f));
}

const QivKestoExModuleHooks* qivKestoExFader_GetModuleHooks()
{
    static const QivKestoExModuleHooks hooks{FaderModuleSize, FaderModuleInit, FaderModuleFinalize};
    return &hooks;
}
