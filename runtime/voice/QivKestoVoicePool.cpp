#include "runtime/voice/QivKestoVoicePool.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "platform/thread/Sleep.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/voice/QivKestoExApiLock.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <new>

struct QivKestoVoicePoolObj {
    QivKestoVoicePoolObj* next;
    bool registered;
    std::int32_t numVoices;
    std::int32_t numAdded;
    std::int32_t numUsed;
    std::uint64_t identifier;
    std::uint32_t formatBit;
    QivKestoPlayerConfig capabilities;
    std::int32_t minChannels;
    std::int32_t streamingOnly;
    std::int32_t kcfMark;
    void* allocatedWork;
    void* extra;
    QivKestoPoolVoice* voices;
};

namespace {

constexpr std::int32_t kFreeApiId = 24;
constexpr std::uint32_t kApiTextMask = 1u << (16 - 1);
// About 30 seconds of 10 ms waits.
constexpr int kFreePasses = 3000;

std::int32_t registryCount = 0;
QivKestoVoicePoolObj* firstPool = nullptr;
QivKestoVoiceStealCbFunc stealCallback = nullptr;
void* stealUser = nullptr;
std::int32_t nextInfoId = 1;

void PoolStep(void*) { qivKestoVoicePool_ExecuteFrame(); }

// Why a pool cannot take a request, in the order the checks run; 0 fits.
enum Mismatch {
    kFits = 0,
    kIdentifier,
    kFormat,
    kChannels,
    kSamplingRate,
    kStreamer,
    kRenderer,
    kMinChannels,
    kStreamingOnly,
};

Mismatch Check(const QivKestoVoicePoolObj* pool, const QivKestoVoiceSpec& spec)
{
    if (pool->identifier != spec.identifier)
        return kIdentifier;
    if ((pool->formatBit & spec.formatBit) == 0)
        return kFormat;
    if (spec.channels > pool->capabilities.maxChannels)
        return kChannels;
    if (spec.samplingRate > pool->capabilities.maxSamplingRate)
        return kSamplingRate;
    if (spec.streaming != 0 && pool->capabilities.streamingFlag == 0)
        return kStreamer;
    if (spec.soundRendererType != pool->capabilities.soundRendererType)
        return kRenderer;
    if (spec.channels < pool->minChannels)
        return kMinChannels;
    if (pool->streamingOnly != 0 && spec.streaming == 0)
        return kStreamingOnly;
    return kFits;
}

const char* FormatName(std::uint32_t bit)
{
    switch (bit) {
    case QIVKESTO_FORMAT_BIT_ZEL: return "ZEL";
    case QIVKESTO_FORMAT_BIT_XPA: return "XPA";
    case QIVKESTO_FORMAT_BIT_XPAMX: return "XPA-MX";
    case QIVKESTO_FORMAT_BIT_WAVE: return "WAVE";
    case QIVKESTO_FORMAT_BIT_AIFF: return "AIFF";
    case QIVKESTO_FORMAT_BIT_SOUND_GENERATOR: return "SOUND GENERATOR";
    case QIVKESTO_FORMAT_BIT_INSTRUMENT: return "INSTRUMENT";
    default: return "UNKNOWN";
    }
}

void Warn(const char* format, std::int64_t value, const void* pool)
{
    const char* text = qivErr_FormatMessage(format, value, reinterpret_cast<std::int64_t>(""));
    qivErr_NotifyCore(QIV_ERR_LEVEL_WARNING, text, value, 0, pool);
}

// One warning for a request no pool can take: the pool that passed the most
// checks tells what is missing.
void WarnMismatch(const QivKestoVoiceSpec& spec)
{
    if (firstPool == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2010072217:No voice pool was found.");
        return;
    }
    Mismatch best = kFits;
    const QivKestoVoicePoolObj* closest = nullptr;
    for (const QivKestoVoicePoolObj* pool = firstPool; pool != nullptr; pool = pool->next) {
        const Mismatch m = Check(pool, spec);
        if (m != kFits && (closest == nullptr || m > best)) {
            best = m;
            closest = pool;
        }
    }
    switch (best) {
    case kIdentifier: {
        const char* text = qivErr_FormatMessage("W2010072211:No voice pool matches the specified identifier.(Specified "
                                                "identifier is 0x%08X%08X, Pool address is stored in the last parameter.)",
                                                std::int64_t(spec.identifier >> 32), std::int64_t(spec.identifier & 0xFFFFFFFFu));
        qivErr_NotifyCore(QIV_ERR_LEVEL_WARNING, text, std::int64_t(spec.identifier >> 32),
                          std::int64_t(spec.identifier & 0xFFFFFFFFu), closest);
        break;
    }
    case kFormat: {
        const char* text = qivErr_FormatMessage("W2010072212:No voice pool can play specified format. (Specified format "
                                                "is '%s', Pool address is stored in the last parameter.) %s",
                                                reinterpret_cast<std::int64_t>(FormatName(spec.formatBit)),
                                                reinterpret_cast<std::int64_t>(""));
        qivErr_NotifyCore(QIV_ERR_LEVEL_WARNING, text, spec.formatBit, 0, closest);
        break;
    }
    case kChannels:
        Warn("W2010072213:No voice pool can play specified channels. Increase max_channels of the player pool config. "
             "(Specified number of channels is '%d', Pool address is stored in the last parameter.) %s",
             spec.channels, closest);
        break;
    case kSamplingRate:
        Warn("W2010072214:No voice pool can play specified sampling rate. Increase max_sampling_rate of the player pool "
             "config. (Specified sampling rate is '%d', Pool address is stored in the last parameter.) %s",
             spec.samplingRate, closest);
        break;
    case kStreamer:
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2010072215:No voice pool has streamer. (Enable streaming_flag of the player pool config.)");
        break;
    case kRenderer:
        Warn("W2012120601:No voice pool uses specified sound renderer. (Specified sound renderer is '%d', Pool address "
             "is stored in the last parameter.) %s",
             spec.soundRendererType, closest);
        break;
    case kMinChannels:
        Warn("W2023020751:No voice pool can play specified channels. Decrease min_channels of the player pool config. "
             "(Specified number of channels is '%d', Pool address is stored in the last parameter.) %s",
             spec.channels, closest);
        break;
    case kStreamingOnly:
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2023020752:All voice pools are for streaming only. (Disable is_streaming_only of the player "
                      "pool config.)");
        break;
    default: qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2010072216:No voice pool was found."); break;
    }
}

bool GivesWay(const QivKestoPoolVoice* victim, const QivKestoVoiceRequest& request)
{
    return request.control == 1 ? victim->priority < request.priority : victim->priority <= request.priority;
}

// Lower priority first; among equals the older request (the larger
// distance to the new request number); a later voice wins an exact tie.
bool Weaker(const QivKestoPoolVoice* candidate, const QivKestoPoolVoice* current, std::int32_t requestNumber)
{
    if (current == nullptr)
        return true;
    if (candidate->priority != current->priority)
        return candidate->priority < current->priority;
    const std::uint32_t ageCandidate = std::uint32_t(requestNumber) - std::uint32_t(candidate->requestNumber);
    const std::uint32_t ageCurrent = std::uint32_t(requestNumber) - std::uint32_t(current->requestNumber);
    return ageCandidate >= ageCurrent;
}

QivKestoPoolVoice* GroupVictim(const QivKestoVoiceRequest& request)
{
    if (request.group == nullptr)
        return nullptr;
    QivKestoPoolVoice* victim = nullptr;
    for (std::int32_t i = 0; i < request.group->count; ++i) {
        QivKestoPoolVoice* v = request.group->voices[i];
        if (v != nullptr && Weaker(v, victim, request.requestNumber))
            victim = v;
    }
    return victim != nullptr && GivesWay(victim, request) ? victim : nullptr;
}

bool IsIdle(const QivKestoPoolVoice& v)
{
    const std::int32_t status = qivKestoPlayer_GetStatus(v.player);
    return status == QIVKESTO_PLAYER_STATUS_STOP || status == QIVKESTO_PLAYER_STATUS_PLAYEND;
}

// The first unowned voice whose player is idle, else the last unowned one;
// null when the pool has no room.
QivKestoPoolVoice* FreeVoiceOf(QivKestoVoicePoolObj* pool)
{
    if (pool->numUsed >= pool->numVoices)
        return nullptr;
    QivKestoPoolVoice* lastFree = nullptr;
    for (std::int32_t i = 0; i < pool->numAdded; ++i) {
        QivKestoPoolVoice* v = &pool->voices[i];
        if (v->soundVoice != nullptr)
            continue;
        if (IsIdle(*v))
            return v;
        lastFree = v;
    }
    return lastFree;
}

void Bind(QivKestoPoolVoice* v, const QivKestoVoiceRequest& request)
{
    if (v->soundVoice == nullptr)
        ++v->pool->numUsed;
    v->soundVoice = request.soundVoice != nullptr ? request.soundVoice : v;
    v->release = request.release;
    v->priority = request.priority;
    v->requestNumber = request.requestNumber;
    v->entryValue = request.entryValue;
    v->infoId = nextInfoId++;
}

void Unbind(QivKestoPoolVoice* v, std::int32_t reason, bool stolen)
{
    if (v->soundVoice == nullptr)
        return;
    void* owner = v->soundVoice;
    QivKestoVoiceReleaseCbFunc release = v->release;
    // Its sound voice loses it.
    qivKestoEx_NoteChange();
    v->soundVoice = nullptr;
    v->release = nullptr;
    v->input = nullptr;
    v->priority = 0;
    --v->pool->numUsed;
    if (release != nullptr)
        release(owner, v, reason);
    if (stolen && stealCallback != nullptr)
        stealCallback(stealUser, v, reason);
}

void StopPlayer(QivKestoPoolVoice* v)
{
    const std::int32_t status = qivKestoPlayer_GetStatus(v->player);
    if (status != QIVKESTO_PLAYER_STATUS_STOP)
        qivKestoPlayer_ForceStop(v->player);
}

} // namespace

void qivKestoVoicePool_StartRegistry()
{
    qivKesto_EnterServerLock();
    if (registryCount++ == 0)
        qivKesto_AddServerStep(PoolStep, nullptr);
    qivKesto_LeaveServerLock();
}

void qivKestoVoicePool_StopRegistry()
{
    qivKesto_EnterServerLock();
    if (registryCount > 0 && --registryCount == 0) {
        qivKesto_RemoveServerStep(PoolStep, nullptr);
        while (firstPool != nullptr) {
            QivKestoVoicePoolObj* pool = firstPool;
            qivKestoVoicePool_Unlink(pool);
            void* block = pool->allocatedWork;
            qivKestoVoicePool_ReleasePlayers(pool);
            qivKesto_SafeFree(block);
        }
    }
    qivKesto_LeaveServerLock();
}

bool qivKestoVoicePool_IsRegistryStarted() { return registryCount > 0; }

void qivKestoVoicePool_Register(QivKestoVoicePoolHn pool)
{
    if (pool == nullptr || pool->registered)
        return;
    qivKesto_EnterServerLock();
    pool->next = nullptr;
    QivKestoVoicePoolObj** at = &firstPool;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = pool;
    pool->registered = true;
    qivKesto_LeaveServerLock();
}

void qivKestoVoicePool_LogRecord(QivKestoVoicePoolHn pool)
{
    if (pool == nullptr)
        return;
    const std::int32_t format = static_cast<std::int32_t>(pool->formatBit);
    const QivKestoLogParam params[] = {{38, &pool}, {241, &format}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 5, 0, qivThread_GetCurrentId(), qivKestoLog_GetTimeStamp(), 80,
                            2, params);
}

void qivKestoVoicePool_Unlink(QivKestoVoicePoolHn pool)
{
    if (pool == nullptr || !pool->registered)
        return;
    qivKesto_EnterServerLock();
    for (QivKestoVoicePoolObj** at = &firstPool; *at != nullptr; at = &(*at)->next) {
        if (*at == pool) {
            *at = pool->next;
            break;
        }
    }
    pool->next = nullptr;
    pool->registered = false;
    qivKesto_LeaveServerLock();
}

QivKestoVoicePoolHn qivKestoVoicePool_First() { return firstPool; }
QivKestoVoicePoolHn qivKestoVoicePool_Next(QivKestoVoicePoolHn pool) { return pool != nullptr ? pool->next : nullptr; }

std::int32_t qivKestoVoicePool_CalculateBaseWorkSize(std::int32_t voices)
{
    if (voices < QIVKESTOEX_MIN_VOICES_PER_POOL || voices > QIVKESTOEX_MAX_VOICES_PER_POOL) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E2023042100:The number of voices in the voice pool must be between "
                       "QIVKESTOEX_MIN_VOICES_PER_POOL(%d) to QIVKESTOEX_MAX_VOICES_PER_POOL(%d).",
                       QIVKESTOEX_MIN_VOICES_PER_POOL, QIVKESTOEX_MAX_VOICES_PER_POOL);
        return -1;
    }
    const std::size_t bytes = (sizeof(QivKestoVoicePoolObj) + 15) / 16 * 16 +
                              (std::size_t(voices) * sizeof(QivKestoPoolVoice) + 15) / 16 * 16 + 16;
    return static_cast<std::int32_t>(bytes);
}

QivKestoVoicePoolHn qivKestoVoicePool_CreateBase(std::int32_t voices, void* work, std::int32_t workSize)
{
    if (!qivKestoVoicePool_IsRegistryStarted()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012020811", -6);
        return nullptr;
    }
    if (voices < QIVKESTOEX_MIN_VOICES_PER_POOL || voices > QIVKESTOEX_MAX_VOICES_PER_POOL) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E2023042101:The number of voices in the voice pool must be between "
                       "QIVKESTOEX_MIN_VOICES_PER_POOL(%d) to QIVKESTOEX_MAX_VOICES_PER_POOL(%d).",
                       QIVKESTOEX_MIN_VOICES_PER_POOL, QIVKESTOEX_MAX_VOICES_PER_POOL);
        return nullptr;
    }
    const std::int32_t needed = qivKestoVoicePool_CalculateBaseWorkSize(voices);
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    if (work == nullptr || workSize < needed || address % 8 != 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020202", -3);
        return nullptr;
    }
    qivMem_Clear(work, std::size_t(needed));
    auto* pool = new (work) QivKestoVoicePoolObj{};
    const std::uintptr_t voicesAt = (address + sizeof(QivKestoVoicePoolObj) + 15) / 16 * 16;
    pool->voices = reinterpret_cast<QivKestoPoolVoice*>(voicesAt);
    for (std::int32_t i = 0; i < voices; ++i)
        new (&pool->voices[i]) QivKestoPoolVoice{nullptr, pool, nullptr, nullptr, 0, 0, 0, 0, nullptr};
    pool->numVoices = voices;
    pool->minChannels = 1;
    return pool;
}

void qivKestoVoicePool_AddPlayer(QivKestoVoicePoolHn pool, QivKestoPlayerHn player)
{
    if (pool != nullptr && pool->numAdded < pool->numVoices)
        pool->voices[pool->numAdded++].player = player;
}

void qivKestoVoicePool_ReleasePlayers(QivKestoVoicePoolHn pool)
{
    if (pool == nullptr)
        return;
    for (std::int32_t i = 0; i < pool->numAdded; ++i) {
        Unbind(&pool->voices[i], 0, false);
        qivKestoPlayer_Destroy(pool->voices[i].player);
        pool->voices[i].player = nullptr;
    }
    pool->numAdded = 0;
}

void qivKestoVoicePool_SetIdentity(QivKestoVoicePoolHn pool, std::uint64_t identifier, std::uint32_t formatBit,
                                   const QivKestoPlayerConfig* capabilities)
{
    if (pool == nullptr)
        return;
    pool->identifier = identifier;
    pool->formatBit = formatBit;
    if (capabilities != nullptr)
        pool->capabilities = *capabilities;
}

void qivKestoVoicePool_SetMinChannels(QivKestoVoicePoolHn pool, std::int32_t channels)
{
    if (pool != nullptr)
        pool->minChannels = channels;
}

void qivKestoVoicePool_SetStreamingOnly(QivKestoVoicePoolHn pool, std::int32_t flag)
{
    if (pool != nullptr)
        pool->streamingOnly = flag != 0 ? 1 : 0;
}

void qivKestoVoicePool_SetAllocatedWork(QivKestoVoicePoolHn pool, void* block)
{
    if (pool != nullptr)
        pool->allocatedWork = block;
}

void qivKestoVoicePool_SetExtra(QivKestoVoicePoolHn pool, void* extra)
{
    if (pool != nullptr)
        pool->extra = extra;
}

void* qivKestoVoicePool_GetExtra(QivKestoVoicePoolHn pool) { return pool != nullptr ? pool->extra : nullptr; }

QivKestoPoolVoice* qivKestoVoicePool_AcquireVoice(const QivKestoVoiceRequest* request, std::int32_t* reason)
{
    if (reason != nullptr)
        *reason = 0;
    if (request == nullptr)
        return nullptr;
    qivKesto_EnterServerLock();
    QivKestoPoolVoice* victim = request->groupFull ? GroupVictim(*request) : nullptr;
    QivKestoPoolVoice* chosen = nullptr;
    if (request->groupFull && victim == nullptr) {
        qivKesto_LeaveServerLock();
        return nullptr;
    }
    // (2) a free voice of the first pool that fits and has room
    bool anyFits = false;
    for (QivKestoVoicePoolObj* pool = firstPool; pool != nullptr && chosen == nullptr; pool = pool->next) {
        if (Check(pool, request->spec) != kFits)
            continue;
        anyFits = true;
        chosen = FreeVoiceOf(pool);
    }
    if (!anyFits)
        WarnMismatch(request->spec);
    if (chosen != nullptr) {
        if (victim != nullptr) {
            StopPlayer(victim);
            Unbind(victim, QIVKESTO_VOICE_REASON_GROUP_VICTIM_FREED, true);
        }
    } else if (victim != nullptr && Check(victim->pool, request->spec) == kFits) {
        // (3) the group's victim hands its voice over
        StopPlayer(victim);
        Unbind(victim, QIVKESTO_VOICE_REASON_GROUP_VICTIM_REUSED, true);
        chosen = victim;
        if (reason != nullptr)
            *reason = QIVKESTO_VOICE_REASON_GROUP_VICTIM_REUSED;
    } else if (anyFits) {
        // (4) the weakest voice of every pool that fits
        QivKestoPoolVoice* weakest = nullptr;
        for (QivKestoVoicePoolObj* pool = firstPool; pool != nullptr; pool = pool->next) {
            if (Check(pool, request->spec) != kFits)
                continue;
            for (std::int32_t i = 0; i < pool->numAdded; ++i) {
                QivKestoPoolVoice* v = &pool->voices[i];
                if (v->soundVoice != nullptr && Weaker(v, weakest, request->requestNumber))
                    weakest = v;
            }
        }
        if (weakest != nullptr && GivesWay(weakest, *request)) {
            StopPlayer(weakest);
            Unbind(weakest, QIVKESTO_VOICE_REASON_STOLEN, true);
            if (victim != nullptr && victim != weakest) {
                StopPlayer(victim);
                Unbind(victim, QIVKESTO_VOICE_REASON_STOLEN_GROUP, true);
            }
            chosen = weakest;
            if (reason != nullptr)
                *reason = QIVKESTO_VOICE_REASON_STOLEN;
        }
    }
    if (chosen == nullptr) {
        if (reason != nullptr)
            *reason = QIVKESTO_VOICE_REASON_NONE_FOUND;
    } else {
        Bind(chosen, *request);
    }
    qivKesto_LeaveServerLock();
    return chosen;
}

QivKestoPoolVoice* qivKestoVoicePool_AcquireInputVoice(std::uint64_t poolKey, std::int32_t requestNumber,
                                                       std::int32_t entryValue, const void* input,
                                                       QivKestoVoiceReleaseCbFunc release, void* inputRecord)
{
    if (input == nullptr)
        return nullptr;
    qivKesto_EnterServerLock();
    QivKestoPoolVoice* chosen = nullptr;
    for (QivKestoVoicePoolObj* pool = firstPool; pool != nullptr && chosen == nullptr; pool = pool->next) {
        if (pool->identifier == poolKey)
            chosen = FreeVoiceOf(pool);
    }
    if (chosen != nullptr) {
        QivKestoVoiceRequest request;
        request.requestNumber = requestNumber;
        request.entryValue = entryValue;
        request.release = release;
        request.soundVoice = inputRecord;
        Bind(chosen, request);
        chosen->input = input;
    }
    qivKesto_LeaveServerLock();
    return chosen;
}

void qivKestoVoicePool_PrepareVoice(QivKestoPoolVoice* voice, std::int32_t reason)
{
    if (voice == nullptr || voice->player == nullptr)
        return;
    QivKestoPlayerHn player = voice->player;
    qivKestoPlayer_SwitchStage(player, 14, 0);
    qivKestoPlayer_SetStatusCallback(player, nullptr, nullptr);
    qivKestoPlayer_SetDataEndCallback(player, nullptr, nullptr);
    voice->entryValue = 0;
    // A voice taken over while it stops for its last user stops once.
    if (!IsIdle(*voice))
        qivKestoPlayer_StopUnlessStopping(player, reason);
}

void qivKestoVoicePool_FreeVoice(QivKestoPoolVoice* voice, std::int32_t reason)
{
    if (voice == nullptr)
        return;
    qivKesto_EnterServerLock();
    Unbind(voice, reason, false);
    qivKesto_LeaveServerLock();
}

void qivKestoVoicePool_SetStealCallback(QivKestoVoiceStealCbFunc callback, void* user)
{
    stealCallback = callback;
    stealUser = user;
}

void qivKestoVoicePool_ExecuteFrame()
{
    qivKesto_EnterServerLock();
    for (QivKestoVoicePoolObj* pool = firstPool; pool != nullptr; pool = pool->next)
        for (std::int32_t i = 0; i < pool->numAdded; ++i) {
            QivKestoPoolVoice* v = &pool->voices[i];
            if (v->soundVoice != nullptr && v->priority == QIVKESTO_VOICE_PRIORITY_STOPPING &&
                qivKestoPlayer_GetStatus(v->player) != QIVKESTO_PLAYER_STATUS_PLAYING &&
                qivKestoPlayer_GetStatus(v->player) != QIVKESTO_PLAYER_STATUS_PREP)
                Unbind(v, 0, false);
        }
    qivKesto_LeaveServerLock();
}

std::int32_t qivKestoVoicePool_StopVoices(QivKestoVoicePoolHn pool)
{
    if (!qivKestoVoicePool_IsRegistryStarted()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019082258", -6);
        return -6;
    }
    if (pool == nullptr)
        return -2;
    qivKesto_EnterServerLock();
    for (std::int32_t i = 0; i < pool->numAdded; ++i) {
        QivKestoPoolVoice* v = &pool->voices[i];
        const std::int32_t status = qivKestoPlayer_GetStatus(v->player);
        // The pool's free asks at every pass until its voices stopped.
        if (status == QIVKESTO_PLAYER_STATUS_PREP || status == QIVKESTO_PLAYER_STATUS_PLAYING)
            qivKestoPlayer_StopUnlessStopping(v->player, 0);
        if (v->soundVoice != nullptr)
            v->priority = QIVKESTO_VOICE_PRIORITY_STOPPING;
    }
    qivKesto_LeaveServerLock();
    return 0;
}

bool qivKestoVoicePool_IsStopped(QivKestoVoicePoolHn pool)
{
    if (pool == nullptr)
        return true;
    for (std::int32_t i = 0; i < pool->numAdded; ++i) {
        const std::int32_t status = qivKestoPlayer_GetStatus(pool->voices[i].player);
        if (status == QIVKESTO_PLAYER_STATUS_PREP || status == QIVKESTO_PLAYER_STATUS_PLAYING)
            return false;
    }
    return true;
}

void qivKestoVoicePool_Destroy(QivKestoVoicePoolHn pool)
{
    if (!qivKestoVoicePool_IsRegistryStarted()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012020812", -6);
        return;
    }
    if (pool == nullptr)
        return;
    qivKestoVoicePool_Unlink(pool);
    qivKestoVoicePool_ReleasePlayers(pool);
}

std::int32_t qivKestoVoicePool_GetFreeCount(QivKestoVoicePoolHn pool)
{
    return pool != nullptr ? pool->numVoices - pool->numUsed : 0;
}

std::int32_t qivKestoVoicePool_GetNumVoices(QivKestoVoicePoolHn pool) { return pool != nullptr ? pool->numVoices : 0; }

QivKestoPoolVoice* qivKestoVoicePool_GetVoice(QivKestoVoicePoolHn pool, std::int32_t index)
{
    return pool != nullptr && index >= 0 && index < pool->numAdded ? &pool->voices[index] : nullptr;
}

std::int32_t qivKestoVoicePool_IsKcfPool(QivKestoVoicePoolHn pool)
{
    if (pool == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023013102", -2);
        return 0;
    }
    return pool->kcfMark;
}

std::int32_t qivKestoVoicePool_GetMinChannels(QivKestoVoicePoolHn pool) { return pool != nullptr ? pool->minChannels : 0; }

const QivKestoPlayerConfig* qivKestoVoicePool_GetCapabilities(QivKestoVoicePoolHn pool)
{
    return pool != nullptr ? &pool->capabilities : nullptr;
}

void qivKestoExVoicePool_Free(QivKestoExVoicePoolHn pool)
{
    qivKestoLog_UpdateTimeStamp();
    qivKestoLog_Print(kApiTextMask, "%s, %lld, %lld, %s, 0x%08X", qivKestoMonitor_GetParameterName(1),
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), qivKestoMonitor_GetApiName(kFreeApiId),
                      unsigned(reinterpret_cast<std::uintptr_t>(pool) & 0xFFFFFFFFu));
    const QivKestoLogParam params[] = {{38, &pool}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 5, 0, qivThread_GetCurrentId(), qivKestoLog_GetTimeStamp(),
                            kFreeApiId, 1, params);
    if (pool == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010032901", -2);
        return;
    }
    void* block = pool->allocatedWork;
    // No new playback takes a voice of the pool from here on.
    qivKestoEx_EnterLock();
    qivKestoVoicePool_Unlink(pool);
    qivKestoEx_LeaveLock();
    bool stopped = false;
    for (int pass = 0; pass < kFreePasses && !stopped; ++pass) {
        qivKestoEx_EnterLock();
        qivKestoVoicePool_StopVoices(pool);
        stopped = qivKestoVoicePool_IsStopped(pool);
        qivKestoEx_LeaveLock();
        if (stopped)
            break;
        // The loop drives the server itself, so fades complete without a
        // server thread too.
        qivKesto_ExecuteServer();
        Qivx::Platform::SleepMilliseconds(10);
    }
    if (!stopped)
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                       "W2026121901:Voice pool (0x%08X) is destroyed while its voices have not stopped.",
                       unsigned(reinterpret_cast<std::uintptr_t>(pool) & 0xFFFFFFFFu));
    // Its sound voices let go of its voices first, under the API lock that
    // the server's steps read them under.
    qivKestoEx_EnterLock();
    for (std::int32_t i = 0; i < pool->numAdded; ++i)
        qivKestoVoicePool_FreeVoice(&pool->voices[i], 0);
    qivKestoEx_LeaveLock();
    qivKestoVoicePool_Destroy(pool);
    qivKesto_SafeFree(block);
}

void qivKestoExVoicePool_FreeAll()
{
    QivKestoVoicePoolObj* pool = firstPool;
    while (pool != nullptr) {
        QivKestoVoicePoolObj* next = pool->next;
        if (pool->kcfMark == 0)
            qivKestoExVoicePool_Free(pool);
        pool = next;
    }
}

void qivKestoExVoicePool_MarkKcfPool(QivKestoExVoicePoolHn pool)
{
    if (pool == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023013101", -2);
        return;
    }
    pool->kcfMark = 1;
}

void qivKestoExVoicePool_GetNumUsedVoices(QivKestoExVoicePoolHn pool, std::int32_t* used, std::int32_t* total)
{
    if (pool == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010032902", -2);
        if (used != nullptr)
            *used = 0;
        if (total != nullptr)
            *total = 0;
        return;
    }
    if (used != nullptr)
        *used = pool->numVoices - qivKestoVoicePool_GetFreeCount(pool);
    if (total != nullptr)
        *total = pool->numVoices;
}
