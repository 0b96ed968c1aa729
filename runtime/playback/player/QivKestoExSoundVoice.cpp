#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/codec/QivKestoCodec.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExApiLock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <initializer_list>
#include <vector>

namespace {

// A voice given back to its pool falls silent first: after a stop that
// ended, its player is already stopped; after an immediate stop, a
// virtualisation or a bank's release it would go on feeding the rack with
// no owner left to stop it.
void SoundVoiceGiveBack(QivKestoPoolVoice* voice, std::int32_t reason)
{
    if (qivKestoPlayer_GetStatus(voice->player) != QIVKESTO_PLAYER_STATUS_STOP)
        qivKestoPlayer_ForceStop(voice->player);
    qivKestoVoicePool_FreeVoice(voice, reason);
}

constexpr std::int32_t kScratchOwnerKind = 27;
constexpr std::int32_t kDefaultNoVoiceReason = 36;
constexpr std::int32_t kReasonVirtualized = 38;
constexpr std::int32_t kReasonPreviousUse = 37;

// Log record ids and their parameter ids.
constexpr std::int32_t kApiPoolPlayerInfo = 114;
constexpr std::int32_t kApiFreeVoice = 126;
constexpr std::int32_t kApiAllocate = 131;
constexpr std::int32_t kApiVirtualize = 152;
constexpr std::int32_t kApiUnVirtualize = 153;
constexpr std::int32_t kApiVolumeChanged = 125;
constexpr std::int32_t kApiCalcFinal = 182;
constexpr std::uint16_t kParamVolume = 120;
constexpr std::uint16_t kParamPlaybackId = 51;
constexpr std::uint16_t kParamInfoId = 124;
constexpr std::uint16_t kParamStreamType = 188;
constexpr std::uint16_t kParamStopReason = 219;
constexpr std::uint16_t kParamRackId = 250;
constexpr std::uint16_t kParamUniqueId = 456;
constexpr std::uint16_t kParamSoundVoiceId = 459;
constexpr std::uint16_t kParamPosition = 164;
constexpr std::uint8_t kCategorySoundVoice = 3;
constexpr std::uint8_t kCategoryCalcFinal = 10;

struct GroupRecord {
    std::int32_t limit;
    std::int32_t held;
};

struct Module {
    bool up = false;
    std::int32_t limit = 0; // max virtual voices
    std::int32_t inUse = 0;
    std::int32_t groups = 0;
    std::int32_t requestCounter = 0;
    GroupRecord* table = nullptr;
    KestoSoundVoice* head = nullptr;
    KestoSoundVoice* tail = nullptr;
    std::int32_t count = 0;
    float maxRatio = 1.0F;
    KestoSoundParameter* scratch = nullptr;
    std::uint64_t idCounter = 0;
};

Module g_sv;
// Moves on whenever the racks' bus names map to other buses.
std::atomic<std::uint32_t> g_busLayoutEpoch{0};


KestoSoundParameterConfig ScratchConfig(std::int32_t maxTavens, std::int32_t maxBusSends)
{
    return KestoSoundParameterConfig{static_cast<std::uint8_t>(maxTavens), 16, static_cast<std::uint8_t>(maxBusSends),
                                     kScratchOwnerKind};
}

void WriteSoundVoiceRecordAt(std::uint64_t threadId, std::uint64_t timeStamp, std::int32_t apiId, const KestoSoundVoice* sv,
                   std::initializer_list<QivKestoLogParam> extra)
{
    std::vector<QivKestoLogParam> params{{kParamSoundVoiceId, &sv->id}, {kParamPlaybackId, &sv->playback_id}};
    params.insert(params.end(), extra.begin(), extra.end());
    params.push_back({kParamUniqueId, &sv->unique_id});
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCategorySoundVoice, 0, threadId, timeStamp, apiId,
                            static_cast<std::int32_t>(params.size()), params.data());
}

void WriteRecord(std::int32_t apiId, const KestoSoundVoice* sv, std::initializer_list<QivKestoLogParam> extra)
{
    WriteSoundVoiceRecordAt(qivThread_GetCurrentId(), qivKestoLog_GetTimeStamp(), apiId, sv, extra);
}

GroupRecord* FindGroup(std::int32_t group)
{
    if (group < 0 || group >= g_sv.groups || g_sv.table == nullptr)
        return nullptr;
    return &g_sv.table[group];
}

KestoSoundVoiceGroupScope g_soundVoiceGroupScope{};

// The held count and limit of the voice's group, in its scope or globally.
bool SoundVoiceGroupCounter(const KestoSoundVoice* sv, std::int32_t** held, std::int32_t* limit)
{
    if (sv->group_scope != nullptr && g_soundVoiceGroupScope.counter != nullptr &&
        g_soundVoiceGroupScope.counter(sv->group_scope, sv->group, held, limit))
        return true;
    GroupRecord* record = FindGroup(sv->group);
    if (record == nullptr)
        return false;
    *held = &record->held;
    *limit = record->limit;
    return true;
}

void OnVoiceReleased(void* owner, QivKestoPoolVoice* voice, std::int32_t)
{
    qivKestoEx_NoteChange();
    auto* sv = static_cast<KestoSoundVoice*>(owner);
    if (sv == nullptr || sv->voice != voice)
        return;
    sv->voice = nullptr;
    std::int32_t* held = nullptr;
    std::int32_t limit = 0;
    if (SoundVoiceGroupCounter(sv, &held, &limit))
        --*held;
}

float SilentFactor(const KestoSoundVoice* sv)
{
    const bool allSilent = sv->silent_volumes[0] <= KESTO_SOUND_SILENCE_THRESHOLD &&
                           sv->silent_volumes[1] <= KESTO_SOUND_SILENCE_THRESHOLD &&
                           sv->silent_volumes[2] <= KESTO_SOUND_SILENCE_THRESHOLD;
    return sv->multi_position != 0 && allSilent ? sv->silent_volumes[0] : 1.0F;
}

void ReadSilentSettings(KestoSoundVoice* sv)
{
    qivKestoEx_NoteChange();
    const KestoSoundVoiceSettings defaults;
    const KestoSoundVoiceSettings& s = sv->source.settings != nullptr ? *sv->source.settings : defaults;
    sv->silent_mode = s.silent_mode;
    sv->length_limit_ms = s.silent_mode == 4 ? -1 : s.length_limit_ms;
}

// What the silence checks read: the volume with every position's gain.
float SetVolume(const KestoSoundVoice* sv) { return sv->silent_volumes[0]; }

const char* CueName(const KestoSoundVoice* sv)
{
    switch (sv->source_kind) {
    case KESTO_SOUND_SOURCE_DATA:
        return "(Not Cue)DATA";
    case KESTO_SOUND_SOURCE_FILE:
        return "(Not Cue)FILE";
    case KESTO_SOUND_SOURCE_BANK_WAVE:
    case KESTO_SOUND_SOURCE_BANK_WAVE_PAIR:
    case KESTO_SOUND_SOURCE_WAVE_ID:
        return "(Not Cue)Wave ID";
    case KESTO_SOUND_SOURCE_INPUT:
        return "(Not Cue)InputPort";
    default:
        return "";
    }
}

void WarnPitch(const char* format, float ratio, const KestoSoundVoice* sv)
{
    char text[512];
    const auto cents = static_cast<std::int32_t>(std::log2(ratio) * 1200.0F);
    std::snprintf(text, sizeof(text), format, cents, CueName(sv));
    qivErr_Notify(QIV_ERR_LEVEL_WARNING, text);
}

void ClearPushed(KestoSoundVoice* sv)
{
    qivKestoEx_NoteChange();
    sv->push_settled = 0;
    sv->pushed_volume = -1.0F;
    sv->pushed_ratio = -1.0F;
    sv->pushed_priority = INT32_MIN;
    sv->pushed_hold = 0;
    sv->send_count = -1;
}

} // namespace

std::int32_t qivKestoSoundVoice_CalculateWorkSize(std::int32_t virtualVoices, std::int32_t groups,
                                                  std::int32_t maxTavens, std::int32_t maxBusSends)
{
    (void)virtualVoices;
    if (groups < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2023080901:Invalid value (%d): Max Groups needs more than 0.", groups);
        return -1;
    }
    if (maxTavens > 255) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2023080902:Invalid value (%d): Max Tavens needs more than 0 and less than UINT8_MAX.",
                       maxTavens);
        return -1;
    }
    if (maxBusSends > 255) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2023080903:Invalid value (%d): Max Bus Sends needs more than 0 and less than UINT8_MAX.",
                       maxBusSends);
        return -1;
    }
    const auto set = static_cast<std::int64_t>(
        qivKestoSoundParameter_CalculateWorkSize(ScratchConfig(maxTavens, maxBusSends)));
    return static_cast<std::int32_t>(qivAlign_Up8<std::int64_t>(set) + 8 * std::int64_t{groups} + qivAlign_Up8<std::int64_t>(set) + 8);
}

namespace {
constexpr QivKestoExKcfVoiceLimitTarget kVoiceLimitTarget{qivKestoSoundVoice_IsInitialized,
                                                          qivKestoSoundVoice_SetGroupLimits};
} // namespace

bool qivKestoSoundVoice_Initialize(std::int32_t virtualVoices, std::int32_t groups, std::int32_t maxTavens,
                                   std::int32_t maxBusSends, void* work, std::int64_t size)
{
    // A KCF registered from here on gives the sound voices its voice-limit groups.
    qivKestoExKcf_SetVoiceLimitTarget(&kVoiceLimitTarget);
    const std::int32_t needed = qivKestoSoundVoice_CalculateWorkSize(virtualVoices, groups, maxTavens, maxBusSends);
    if (needed < 0 || work == nullptr || size < needed)
        return false;
    std::memset(work, 0, static_cast<std::size_t>(size));
    g_sv = Module{};
    g_sv.limit = virtualVoices;
    g_sv.groups = groups;
    auto* cursor = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(work)));
    g_sv.table = reinterpret_cast<GroupRecord*>(cursor);
    cursor += 8 * std::int64_t{groups};
    qivKestoVoicePool_StartRegistry();
    const KestoSoundParameterConfig config = ScratchConfig(maxTavens, maxBusSends);
    const std::size_t setSize = qivKestoSoundParameter_CalculateWorkSize(config);
    g_sv.scratch = qivKestoSoundParameter_Create(config, cursor, setSize);
    qivKestoVoicePool_SetStealCallback(nullptr, nullptr);
    g_sv.maxRatio = 1.0F;
    g_sv.up = true;
    return true;
}

void qivKestoSoundVoice_Finalize()
{
    if (!g_sv.up)
        return;
    if (g_sv.scratch != nullptr)
        qivKestoSoundParameter_Release(g_sv.scratch);
    qivKestoVoicePool_StopRegistry();
    g_sv = Module{};
}

void qivKestoSoundVoice_SetGroupScope(const KestoSoundVoiceGroupScope* scope)
{
    g_soundVoiceGroupScope = scope != nullptr ? *scope : KestoSoundVoiceGroupScope{};
}

bool qivKestoSoundVoice_IsInitialized() { return g_sv.up; }

bool qivKestoSoundVoice_SetGroupLimits(std::int32_t count, const std::int32_t* limits)
{
    if (count > g_sv.groups) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010022701:Too many groups. (Increase max_voice_limit_groups of QivKestoExConfig.)");
        return false;
    }
    if (count > 0 && limits == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010022702", -2);
        return false;
    }
    for (std::int32_t g = 0; g < g_sv.groups; ++g)
        g_sv.table[g].limit = g < count ? limits[g] : 0;
    return true;
}

std::int32_t qivKestoSoundVoice_GetGroupLimit(std::int32_t group)
{
    if (group >= g_sv.groups) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010022740:Invalid group number.");
        return -1;
    }
    return group < 0 ? g_sv.limit : g_sv.table[group].limit;
}

std::int32_t qivKestoSoundVoice_GetGroupFreeCount(std::int32_t group)
{
    if (group >= g_sv.groups) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010022740:Invalid group number.");
        return -1;
    }
    return group < 0 ? g_sv.limit - g_sv.inUse : g_sv.table[group].limit - g_sv.table[group].held;
}

bool qivKestoSoundVoice_SetMaxPitch(float cents)
{
    if (cents < 0.0F || std::isnan(cents)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011051101", -2);
        return false;
    }
    g_sv.maxRatio = std::exp2(cents / 1200.0F);
    return true;
}

float qivKestoSoundVoice_GetMaxFrequencyRatio() { return g_sv.maxRatio; }
std::int32_t qivKestoSoundVoice_GetNumAllocated() { return g_sv.inUse; }
std::int32_t qivKestoSoundVoice_NextRequestNumber() { return g_sv.requestCounter++; }

KestoSoundVoice* qivKestoSoundVoice_Allocate(KestoSoundVoice* sv, const KestoSoundPlaybackRequest* request,
                                             const KestoSoundElement* entry, KestoSoundParameter* fallback,
                                             std::uint64_t playbackKey, std::int32_t* outcome)
{
    qivKestoEx_NoteChange();
    *outcome = 0;
    if (entry->group >= 0) {
        if (entry->group >= g_sv.groups) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009120702:Invalid group number.");
            return nullptr;
        }
        if (g_sv.table[entry->group].limit < 1) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2011012702:Specified group is limiting the number of voices to 0.");
            return nullptr;
        }
    }
    const std::uint16_t serial = sv->serial;
    std::memset(static_cast<void*>(sv), 0, sizeof(*sv));
    ++g_sv.inUse;
    sv->serial = static_cast<std::uint16_t>(serial + 1);
    sv->id = ++g_sv.idCounter;
    sv->source = *entry;
    sv->group = entry->group;
    sv->control = entry->control;
    sv->entry_value = entry->int_setting;
    sv->may_be_virtual = request->may_be_virtual;
    sv->length_limit_ms = -1;
    sv->channels = entry->channels;
    sv->layout[0] = 16;
    sv->layout[1] = 16;
    sv->playback_info = request->playback_info;
    sv->group_scope = g_soundVoiceGroupScope.scope_of != nullptr && sv->group >= 0
                          ? g_soundVoiceGroupScope.scope_of(sv)
                          : nullptr;
    sv->playback_id = request->playback_id;
    sv->unique_id = request->unique_id;
    sv->streaming_cache = request->streaming_cache;
    sv->playback_key = playbackKey;
    for (std::int16_t& bus : sv->send_buses)
        bus = -1;
    sv->parameter = entry->parameter != nullptr ? entry->parameter : fallback;
    ClearPushed(sv);
    switch (entry->kind) {
    case 1:
        sv->source_kind = KESTO_SOUND_SOURCE_WAVE_ID;
        break;
    case 2:
        sv->source_kind = KESTO_SOUND_SOURCE_FILE;
        break;
    case 4:
        sv->source_kind = KESTO_SOUND_SOURCE_BANK_WAVE;
        break;
    case 5:
        sv->source_kind = KESTO_SOUND_SOURCE_BANK_WAVE_PAIR;
        break;
    case 8:
        sv->source_kind = KESTO_SOUND_SOURCE_DATA;
        break;
    default:
        sv->source_kind = KESTO_SOUND_SOURCE_NONE;
        break;
    }
    const std::int32_t requestNumber = qivKestoSoundVoice_NextRequestNumber();

    qivKestoSoundVoice_UpdateParameters(sv, true);
    if (sv->valid != 0) {
        ReadSilentSettings(sv);
        if (sv->silent_mode != 0)
            *outcome = qivKestoSoundVoice_CheckSilence(sv, SetVolume(sv) * SilentFactor(sv)) != 0
                           ? (sv->silent_mode == 1 ? 12 : 1)
                           : 0;
    }

    const KestoSoundVoiceSettings defaults;
    const KestoSoundVoiceSettings& s = entry->settings != nullptr ? *entry->settings : defaults;
    // An output port routes the voice to its rack; without one the set's
    // rack parameter does.
    std::int32_t rack = -1;
    if (const auto port = static_cast<QivKestoExOutputPortHn>(qivKestoSoundParameter_GetOutputPort(sv->parameter)))
        rack = qivKestoExOutputPort_GetRackId(port);
    if (rack < 0) {
        rack = 0;
        qivKestoSoundParameter_GetGroup184Value(sv->parameter, 0, &rack, 0);
    }
    sv->rack_id = rack;
    sv->pool_key = (std::uint64_t{s.pool_identifier} << 32) | entry->format;
    sv->stream_type = s.stream_type == 1 && qivKesto_GetThreadModel() == 4 ? 2 : s.stream_type;
    sv->spec = QivKestoVoiceSpec{};
    sv->spec.identifier = s.pool_identifier;
    sv->spec.formatBit = entry->format;
    sv->spec.channels = entry->channels;
    sv->spec.samplingRate = entry->sampling_rate;
    sv->spec.streaming = entry->streaming;
    sv->thread_id = qivThread_GetCurrentId();
    sv->time_stamp = qivKestoLog_GetTimeStamp();
    qivKestoSoundVoice_RelogAllocation(sv);

    if (*outcome == 0) {
        std::int32_t reason = kDefaultNoVoiceReason;
        QivKestoPoolVoice* voice = qivKestoSoundVoice_AcquireVoice(sv, requestNumber, sv->control, &reason);
        if (voice != nullptr) {
            qivKestoSoundVoice_BindVoice(sv, voice);
            qivKestoPlayer_SwitchStage(voice->player, 37, 0);
        } else if (sv->may_be_virtual == 0) {
            qivKestoSoundVoice_FreeVoice(sv, reason);
            return nullptr;
        } else {
            WriteRecord(kApiVirtualize, sv, {});
        }
    }
    sv->prev = g_sv.tail;
    sv->next = nullptr;
    if (g_sv.tail != nullptr)
        g_sv.tail->next = sv;
    else
        g_sv.head = sv;
    g_sv.tail = sv;
    ++g_sv.count;
    return sv;
}

QivKestoPoolVoice* qivKestoSoundVoice_AcquireVoice(KestoSoundVoice* sv, std::int32_t requestNumber,
                                                   std::uint8_t control, std::int32_t* reason)
{
    qivKestoEx_NoteChange();
    std::int32_t* held = nullptr;
    std::int32_t limit = 0;
    const bool counted = SoundVoiceGroupCounter(sv, &held, &limit);
    // The pools choose a victim among the voices the group holds.
    std::vector<QivKestoPoolVoice*> members;
    if (counted)
        for (KestoSoundVoice* other = g_sv.head; other != nullptr; other = other->next)
            if (other != sv && other->group == sv->group && other->group_scope == sv->group_scope &&
                other->voice != nullptr)
                members.push_back(other->voice);
    const QivKestoVoiceGroup group{members.data(), static_cast<std::int32_t>(members.size())};
    QivKestoVoiceRequest request;
    request.spec = sv->spec;
    request.groupFull = counted && *held >= limit;
    request.group = counted ? &group : nullptr;
    request.priority = static_cast<std::int16_t>(sv->priority);
    request.requestNumber = requestNumber;
    request.control = control;
    request.entryValue = sv->entry_value;
    request.release = OnVoiceReleased;
    request.soundVoice = sv;
    QivKestoPoolVoice* voice = qivKestoVoicePool_AcquireVoice(&request, reason);
    if (voice == nullptr)
        return nullptr;
    qivKestoLog_Print(4, "%llu, %llu, PlayerPoolPlayerInfo, %llu, %u", static_cast<unsigned long long>(sv->time_stamp),
                      static_cast<unsigned long long>(sv->thread_id), static_cast<unsigned long long>(sv->id),
                      sv->playback_id);
    WriteRecord(kApiPoolPlayerInfo, sv, {{kParamInfoId, &voice->infoId}});
    qivKestoPlayer_SetPlaybackId(voice->player, sv->playback_id);
    qivKestoVoicePool_PrepareVoice(voice, kReasonPreviousUse);
    return voice;
}

void qivKestoSoundVoice_BindVoice(KestoSoundVoice* sv, QivKestoPoolVoice* voice)
{
    qivKestoEx_NoteChange();
    sv->voice = voice;
    voice->soundVoice = sv;
    voice->release = OnVoiceReleased;
    voice->priority = static_cast<std::int16_t>(sv->priority);
    voice->entryValue = sv->entry_value;
    std::int32_t* held = nullptr;
    std::int32_t limit = 0;
    if (SoundVoiceGroupCounter(sv, &held, &limit))
        ++*held;
    ClearPushed(sv);
}

void qivKestoSoundVoice_FreeVoice(KestoSoundVoice* sv, std::int32_t reason)
{
    qivKestoEx_NoteChange();
    if (sv->voice != nullptr)
        SoundVoiceGiveBack(sv->voice, reason);
    sv->voice = nullptr;
    sv->group = -1;
    sv->may_be_virtual = 0;
    sv->is_virtual = 0;
    --g_sv.inUse;
    qivKestoLog_Print(4, "%llu, %llu, qivkestosoundvoice_FreeVoice, %llu, %u, %d",
                      static_cast<unsigned long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<unsigned long long>(qivThread_GetCurrentId()),
                      static_cast<unsigned long long>(sv->id), sv->playback_id, reason);
    WriteRecord(kApiFreeVoice, sv, {{kParamStopReason, &reason}});
    sv->started = 0;
    ++sv->serial;
}

void qivKestoSoundVoice_Unlink(KestoSoundVoice* sv, std::int32_t reason)
{
    qivKestoEx_NoteChange();
    if (sv->prev != nullptr)
        sv->prev->next = sv->next;
    else if (g_sv.head == sv)
        g_sv.head = sv->next;
    if (sv->next != nullptr)
        sv->next->prev = sv->prev;
    else if (g_sv.tail == sv)
        g_sv.tail = sv->prev;
    sv->next = sv->prev = nullptr;
    --g_sv.count;
    qivKestoSoundVoice_FreeVoice(sv, reason);
}

void qivKestoSoundVoice_Virtualize(KestoSoundVoice* sv)
{
    qivKestoEx_NoteChange();
    if (sv->is_virtual != 0)
        return;
    sv->position_at_virtualisation_ms = 0;
    if (sv->voice != nullptr) {
        WriteRecord(kApiVirtualize, sv, {});
        const std::int64_t played = qivKestoPlayer_GetPlayedTimeMs(sv->voice->player);
        sv->position_at_virtualisation_ms = played > 0 ? played : 0;
        SoundVoiceGiveBack(sv->voice, kReasonVirtualized);
        sv->voice = nullptr;
    } else {
        WriteRecord(kApiVirtualize, sv, {});
    }
    sv->is_virtual = 1;
}

bool qivKestoSoundVoice_IsActive(const KestoSoundVoice* sv)
{
    return sv->voice != nullptr || sv->may_be_virtual != 0 || sv->is_virtual != 0;
}

void qivKestoSoundVoice_SetPriority(KestoSoundVoice* sv, std::int32_t priority)
{
    if (sv->voice != nullptr)
        sv->voice->priority = static_cast<std::int16_t>(priority);
}

void qivKestoSoundVoice_SetPlayerCallbacks(KestoSoundVoice* sv, QivKestoPlayerDataEndCbFunc dataEnd, void* dataEndUser,
                                           QivKestoPlayerStatusCbFunc status, void* statusUser)
{
    if (sv->voice == nullptr)
        return;
    qivKestoPlayer_SetDataEndCallback(sv->voice->player, dataEnd, dataEndUser);
    qivKestoPlayer_SetStatusCallback(sv->voice->player, status, statusUser);
}

bool qivKestoSoundVoice_IsDataInUse(const void* address)
{
    for (const KestoSoundVoice* sv = g_sv.head; sv != nullptr; sv = sv->next)
        if (sv->source_kind == KESTO_SOUND_SOURCE_DATA && sv->source.args.data.address == address)
            return true;
    return false;
}

bool qivKestoSoundVoice_IsFilePathInUse(const char* path)
{
    for (const KestoSoundVoice* sv = g_sv.head; sv != nullptr; sv = sv->next)
        if (sv->source_kind == KESTO_SOUND_SOURCE_FILE && sv->source.args.file.path == path)
            return true;
    return false;
}

void qivKestoSoundVoice_ReleaseWaveBank(const void* bank, std::int32_t reason)
{
    qivKestoEx_NoteChange();
    for (KestoSoundVoice* sv = g_sv.head; sv != nullptr; sv = sv->next) {
        if (sv->source_kind != KESTO_SOUND_SOURCE_BANK_WAVE || sv->source.args.wave.source != bank)
            continue;
        if (sv->voice != nullptr)
            SoundVoiceGiveBack(sv->voice, reason);
        sv->voice = nullptr;
        sv->may_be_virtual = 0;
        sv->is_virtual = 0;
    }
}

void qivKestoSoundVoice_RelogAllocation(const KestoSoundVoice* sv)
{
    const std::int32_t streamType = sv->stream_type;
    WriteSoundVoiceRecordAt(sv->thread_id, sv->time_stamp, kApiAllocate, sv,
                  {{kParamStreamType, &streamType}, {kParamRackId, &sv->rack_id}});
}

void qivKestoEx_ResolvePlayerBusSends()
{
    // Every voice computes its final sends again at its next update.
    g_busLayoutEpoch.fetch_add(1, std::memory_order_relaxed);
}

void qivKestoSoundVoice_ReapplySends()
{
    qivKestoEx_NoteChange();
    constexpr std::int32_t kReappliedSends = 8;
    for (KestoSoundVoice* sv = g_sv.head; sv != nullptr; sv = sv->next) {
        if (sv->voice == nullptr || sv->started == 0)
            continue;
        QivKestoPlayerHn player = sv->voice->player;
        qivKestoPlayer_ClearSends(player);
        QivKsrBusMixer* mixer = qivKestoExKsrRack_GetHandle(sv->rack_id);
        for (std::int32_t i = 0; i < sv->send_count && i < kReappliedSends; ++i)
            if (mixer == nullptr || qivKsrBusMixer_GetBus(mixer, sv->send_buses[i]) != nullptr)
                qivKestoPlayer_SetSendLevel(player, sv->send_buses[i], sv->send_levels[i]);
    }
}

void qivKestoLog_WriteCalcFinalVoiceParam(const KestoSoundVoice* sv, const KestoSoundParameter* values)
{
    auto* source = values != nullptr ? static_cast<QivKestoEx3dSourceObj*>(values->source3d) : nullptr;
    QivKestoEx3dSourceParameter current{};
    const QivKestoExVector position =
        qivKestoEx3dSource_CopyCurrent(source, &current) ? current.position : QivKestoExVector{};
    const QivKestoLogParam params[] = {{kParamSoundVoiceId, &sv->id},
                                       {kParamPlaybackId, &sv->playback_id},
                                       {kParamPosition, &position},
                                       {kParamUniqueId, &sv->unique_id}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCategoryCalcFinal, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), kApiCalcFinal, 4, params);
}

// ---- final parameters ----

namespace {

// The cue sheet of the playback the sound belongs to, found by the
// playback's id (an ended playback's finds nothing); a part of a cue knows
// it through the cue's playback.
const char* CueSheetName(const KestoSoundVoice* sv)
{
    const QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(sv->playback_id);
    for (; info != nullptr; info = info->parent)
        if (const char* name = qivKestoExPlaybackInfo_GetCueSheetName(info))
            return name;
    return "";
}

void CalcFinalSends(KestoSoundVoice* sv, const KestoSoundParameter* values)
{
    sv->final_send_count = 0;
    // A send to a bus that the rack does not have is heard on the rack's
    // output rather than nowhere: once, at the largest level of such sends
    // and of a send of its own to the output.
    float toOutput = 0.0F;
    const std::int32_t sends = qivKestoSoundParameter_GetBusSendCount(values);
    for (std::int32_t i = 0; i < sends && sv->final_send_count < 32; ++i) {
        KestoBusSend send{};
        if (qivKestoSoundParameter_GetBusSend(values, i, &send) == 0)
            continue;
        const std::uint32_t named = send.bus != KESTO_BUS_BY_KEY ? send.bus : send.key;
        bool missing = false;
        const std::uint16_t bus =
            named < KESTO_BUS_BY_KEY
                ? qivKestoExKsrRack_GetSendBusOfNameIndex(sv->rack_id, std::uint16_t(named), &missing)
                : QIVKSR_NO_BUS;
        if (bus == QIVKSR_NO_BUS)
            continue;
        float level = (send.present & 1U) != 0 ? send.level : (bus == 0 && !missing ? 1.0F : 0.0F);
        if ((send.present & 2U) != 0)
            level += send.offset;
        if (missing) {
            if (level > 0.0F) {
                qivKestoExKsrRack_WarnMissingBus(sv->rack_id, std::uint16_t(named), CueSheetName(sv));
                toOutput = std::max(toOutput, level);
            }
            continue;
        }
        sv->final_buses[sv->final_send_count] = static_cast<std::int16_t>(bus);
        sv->final_levels[sv->final_send_count] = level;
        ++sv->final_send_count;
    }
    if (toOutput <= 0.0F)
        return;
    // The voice keeps the last of several sends to one bus.
    for (std::int32_t i = sv->final_send_count - 1; i >= 0; --i)
        if (sv->final_buses[i] == 0) {
            sv->final_levels[i] = std::max(sv->final_levels[i], toOutput);
            return;
        }
    if (sv->final_send_count < 32) {
        sv->final_buses[sv->final_send_count] = 0;
        sv->final_levels[sv->final_send_count] = toOutput;
        ++sv->final_send_count;
    }
}

} // namespace

bool qivKestoSoundVoice_UpdateParameters(KestoSoundVoice* sv, bool force)
{
    if (sv->computed != 0 && (!force || sv->valid != 0))
        return false;
    qivKestoSoundVoice_CalcFinalParameters(sv);
    sv->computed = 1;
    return true;
}

namespace {

// What the final parameters read besides the chain: the voice, its rack's
// layout and the library's pan defaults. A rack keeps its layout while it
// exists, so the racks' epoch stands for the layout of the voice's rack.
using SvSharedInputs = KestoSoundVoiceSharedInputs;

SvSharedInputs SvReadSharedInputs()
{
    return SvSharedInputs{qivKestoKsr_GetRackEpoch(), std::uint32_t(qivKestoExPan_GetDefaultsVersion()),
                          g_busLayoutEpoch.load(std::memory_order_relaxed), qivKestoSoundParameter_GetChangeEpoch(),
                          qivKestoSoundParameter_AnyMarkedChanged()};
}

// The shared inputs as a run of idle updates found them: read once for the
// run instead of once per voice. Anything but an idle answer may move them,
// so every other step forgets it.
struct SvIdleRun {
    bool open = false;
    bool known = false;
    SvSharedInputs inputs;
};
SvIdleRun g_idleRun;

std::uint64_t SvFinalInputs(const KestoSoundVoice* sv, const SvSharedInputs& shared)
{
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const std::uint64_t part :
         {std::uint64_t(reinterpret_cast<std::uintptr_t>(sv->voice)),
          std::uint64_t(reinterpret_cast<std::uintptr_t>(sv->source.settings)), std::uint64_t(shared.rackEpoch),
          (std::uint64_t(std::uint32_t(sv->rack_id)) << 32) | std::uint32_t(sv->channels),
          std::uint64_t(shared.panDefaults), std::uint64_t(reinterpret_cast<std::uintptr_t>(sv->parameter)),
          std::uint64_t(shared.busLayout)})
        h = (h ^ part) * 0x100000001B3ULL;
    return h;
}

// A chain that neither moves by itself nor had a set marked changed when
// it was last walked.
bool SvChainSettled(const KestoSoundParameterChainInfo& chain)
{
    return chain.head != nullptr && chain.time_driven == 0 && chain.changed == 0 && chain.changed_extra == 0;
}

// No set anywhere changed since the last walk found this chain settled, and
// nothing else the final parameters read moved: the walk would find the
// same, so it is not repeated.
bool SvFinalUnchanged(const KestoSoundVoice* sv, const SvSharedInputs& shared, std::uint64_t inputs)
{
    return shared.changeEpoch == sv->final_epoch && inputs == sv->final_inputs && SvChainSettled(sv->final_chain) &&
           !shared.anyMarked;
}

} // namespace

void qivKestoSoundVoice_CalcFinalParameters(KestoSoundVoice* sv)
{
    qivKestoEx_NoteChange();
    // The chain of the playback's levels folds into the scratch set.
    KestoSoundParameter* scratch = g_sv.scratch;
    const KestoSoundParameter* values = sv->parameter;
    if (scratch != nullptr && sv->parameter != nullptr) {
        const SvSharedInputs shared = SvReadSharedInputs();
        const std::uint64_t inputs = SvFinalInputs(sv, shared);
        const std::uint64_t epoch = shared.changeEpoch;
        if (SvFinalUnchanged(sv, shared, inputs)) {
            sv->valid = 1;
            return;
        }
        KestoSoundParameterChainInfo info{};
        qivKestoSoundParameter_BuildChain(sv->parameter, &info);
        sv->final_epoch = epoch;
        // Nothing the last result came from changed: it still holds.
        if (qivKestoSoundParameter_ChainUnchanged(sv->final_chain, info) &&
            inputs == sv->final_inputs) {
            sv->valid = 1;
            return;
        }
        sv->final_chain = info;
        sv->final_inputs = inputs;
        qivKestoSoundParameter_Reset(scratch);
        qivKestoSoundParameter_AttachChain(scratch, &info);
        qivKestoSoundParameter_MergeChain(scratch);
        values = scratch;
    }
    sv->push_settled = 0;
    float volume = 1.0F;
    qivKestoSoundParameter_GetVolume(values, &volume, 1);
    sv->volume = volume;
    sv->accumulated_volume = volume;
    sv->fader_volume = 1.0F;
    qivKestoSoundParameter_GetLevel151(values, &sv->fader_volume, 1);
    float further = 1.0F;
    sv->further_volume = qivKestoSoundParameter_GetLevel183(values, &further, 1) != 0 ? further : -1.0F;
    sv->mute = 0;
    qivKestoSoundParameter_GetMute(values, &sv->mute, 1);
    sv->ratio = 1.0F;
    qivKestoSoundParameter_GetPitchRatio(values, 1.0F, 1, &sv->ratio, 1);
    // Positions scale the send matrix; the ratio takes their Doppler shift.
    qivKestoSoundVoice_CalcPositions(sv, values == scratch ? scratch : nullptr);
    sv->start_time_us = qivKestoSoundParameter_GetStartTime(values);
    sv->start_position = qivKestoSoundParameter_GetStartPosition(values);
    if (qivKestoSoundParameter_GetLevel149(values, &sv->start_delay_ms, 1) == 0)
        sv->start_delay_ms = 0.0F;
    sv->start_delay_us = qivKestoSoundParameter_GetStartDelay(values);
    KestoSoundVoiceShaping& shaping = sv->shaping;
    shaping.envelope = qivKestoSoundParameter_GetEnvelopeAttack(values, &shaping.attack, 1) |
                       qivKestoSoundParameter_GetEnvelopeDecay(values, &shaping.decay, 1) |
                       qivKestoSoundParameter_GetEnvelopeRelease(values, &shaping.release, 1) |
                       qivKestoSoundParameter_GetEnvelopeHold(values, &shaping.hold_ms, 1) |
                       qivKestoSoundParameter_GetEnvelopeSustain(values, &shaping.sustain, 1);
    if (qivKestoSoundParameter_GetBiquad(values, &shaping.biquad, 1) == 0)
        shaping.biquad.enabled = 0;
    if (qivKestoSoundParameter_GetBandpass(values, &shaping.bandpass, 1) == 0)
        shaping.bandpass.enabled = 0;
    // Sends: an explicit level, else 1.0 to bus 0 and 0.0 to others, plus
    // the offset. A send names a bus of the KCF (by index, or by key for a
    // send by name); the DSP bus setting of the rack gives its number there.
    CalcFinalSends(sv, values);
    const KestoSoundVoiceSettings defaults;
    const KestoSoundVoiceSettings& s = sv->source.settings != nullptr ? *sv->source.settings : defaults;
    sv->priority = s.priority + qivKestoSoundParameter_GetPriorityOffset(values);
    sv->valid = 1;
}

float qivKestoSoundVoice_GetFinalVolume(const KestoSoundVoice* sv)
{
    const float factor = sv->further_volume >= 0.0F ? sv->further_volume : (sv->mute == 1 ? 0.0F : 1.0F);
    const float result = sv->fader_volume * sv->accumulated_volume * factor;
    return result <= KESTO_SOUND_SILENCE_THRESHOLD ? 0.0F : result;
}

float qivKestoSoundVoice_GetFinalRatio(const KestoSoundVoice* sv) { return sv->ratio; }

// ---- server requests ----

namespace {

void LimitedRatio(KestoSoundVoice* sv, float ratio, const char* warning, float* out)
{
    if (ratio > g_sv.maxRatio) {
        WarnPitch(warning, ratio, sv);
        ratio = g_sv.maxRatio;
    }
    *out = ratio;
}

void WriteSendMatrix(KestoSoundVoice* sv, QivKestoPlayerHn player, float volume);

// Groups of the voice interface: 1 biquad, 2 band-pass, 14 envelope.
void ApplyShaping(const KestoSoundVoiceShaping& s, QivKestoPlayerHn player)
{
    if (s.envelope != 0) {
        const float values[] = {s.attack.time,  float(s.attack.curve_type),  s.attack.curve_strength, s.hold_ms,
                                s.decay.time,   float(s.decay.curve_type),   s.decay.curve_strength,  s.sustain,
                                s.release.time, float(s.release.curve_type), s.release.curve_strength};
        for (std::int32_t i = 0; i < std::int32_t(std::size(values)); ++i)
            qivKestoPlayer_SetInstrumentParameter(player, 14, i, values[i]);
        qivKestoPlayer_SwitchStage(player, 14, 1);
    }
    // The cue's biquad types count from 1 (0 is off); the voice's from 0.
    if (s.biquad.enabled != 0 && s.biquad.type > 0) {
        const float values[] = {float(s.biquad.type - 1), s.biquad.frequency_hz, s.biquad.q, s.biquad.gain};
        for (std::int32_t i = 0; i < 4; ++i)
            qivKestoPlayer_SetInstrumentParameter(player, 1, i, values[i]);
        qivKestoPlayer_ApplyInstrumentParameters(player, 1);
        qivKestoPlayer_SwitchStage(player, 1, 1);
    }
    if (s.bandpass.enabled != 0) {
        qivKestoPlayer_SetInstrumentParameter(player, 2, 1, s.bandpass.low_hz);
        qivKestoPlayer_SetInstrumentParameter(player, 2, 2, s.bandpass.high_hz);
        qivKestoPlayer_ApplyInstrumentParameters(player, 2);
        qivKestoPlayer_SwitchStage(player, 2, 1);
    }
}

void ApplyStartSettings(KestoSoundVoice* sv, QivKestoPlayerHn player)
{
    qivKestoEx_NoteChange();
    // A voice used again starts without the stages and sends an earlier
    // sound left on it.
    qivKestoPlayer_ResetStages(player);
    qivKestoPlayer_ClearSends(player);
    sv->send_count = -1;
    sv->push_settled = 0;
    qivKestoSoundVoice_UpdateParameters(sv, true);
    ApplyShaping(sv->shaping, player);
    qivKestoPlayer_SetStartTime(player, sv->start_time_us);
    const KestoSoundVoiceSettings defaults;
    const KestoSoundVoiceSettings& s = sv->source.settings != nullptr ? *sv->source.settings : defaults;
    qivKestoPlayer_SetLoopLimit(player, s.loop_limit == 0 ? -2 : s.loop_limit);
    // Whole milliseconds go to stage 15, the rest in microseconds to stage
    // 36. Written at every start, so a voice used again does not keep an
    // earlier sound's delay.
    qivKestoPlayer_SetStartDelay(player, sv->start_delay_ms + static_cast<float>(sv->start_delay_us / 1000),
                                 static_cast<float>(sv->start_delay_us % 1000));
    float soundMax = g_sv.maxRatio;
    if (s.max_pitch_cents >= 0.0F) {
        const float wanted = std::exp2(s.max_pitch_cents / 1200.0F);
        if (wanted > g_sv.maxRatio)
            WarnPitch("W2020033002:Specified max frequency ratio exceeds max_pitch specified during initialization. "
                      "Increase max_pitch of QivKestoExConfig up to %d.(Cue: %s)",
                      wanted, sv);
        soundMax = wanted < g_sv.maxRatio ? wanted : g_sv.maxRatio;
    }
    sv->max_ratio = soundMax < 1.0F ? 1.0F : soundMax;
    qivKestoPlayer_SetMaxFrequencyRatio(player, sv->max_ratio);
    float ratio = 1.0F;
    LimitedRatio(sv,
                 qivKestoSoundVoice_GetFinalRatio(sv),
                 "W2020033001:Specified frequency ratio exceeds max_pitch specified during initialization. Increase "
                 "max_pitch of QivKestoExConfig up to %d.(Cue: %s)",
                 &ratio);
    // The first server step never plays slower than the original rate.
    ratio = ratio < 1.0F ? 1.0F : ratio;
    qivKestoPlayer_SetFrequencyRatio(player, ratio);
    sv->pushed_ratio = ratio;
    if (sv->start_position >= 0)
        qivKestoPlayer_SetStartSample(player, sv->start_position);
    // The first block the voice renders already has the sound's volume.
    sv->pushed_volume = qivKestoSoundVoice_GetFinalVolume(sv);
    qivKestoPlayer_SetVolume(player, sv->pushed_volume);
    WriteSendMatrix(sv, player, sv->pushed_volume);
}

void ApplySource(KestoSoundVoice* sv, QivKestoPlayerHn player)
{
    const KestoSoundElement& e = sv->source;
    switch (sv->source_kind) {
    case KESTO_SOUND_SOURCE_DATA:
        qivKestoPlayer_SetData(player, e.args.data.address, e.args.data.size);
        break;
    case KESTO_SOUND_SOURCE_FILE:
        qivKestoPlayer_SetFile(player, static_cast<QivFsBinderHn>(e.args.file.binder), e.args.file.path);
        break;
    case KESTO_SOUND_SOURCE_BANK_WAVE:
        qivKestoPlayer_SetWaveId(player, static_cast<QivKestoKwbHn>(e.args.wave.source), e.args.wave.id);
        break;
    case KESTO_SOUND_SOURCE_BANK_WAVE_PAIR:
        qivKestoPlayer_SetWaveIdWithSecondBank(player, static_cast<QivKestoKwbHn>(e.args.pair.bank),
                                               static_cast<QivKestoKwbHn>(e.args.pair.second), e.args.pair.id,
                                               e.args.pair.second_id);
        break;
    default:
        break;
    }
}

void StartPlayer(KestoSoundVoice* sv, std::int64_t elapsedUs)
{
    QivKestoPlayerHn player = sv->voice->player;
    ApplyStartSettings(sv, player);
    // Written at every start, so a voice used again reads with its own cue
    // sheet's key (none keeps the decoders' defaults).
    const auto* info = static_cast<const QivKestoExPlaybackInfo*>(sv->playback_info);
    QivKestoDecrypter decrypter{};
    qivKestoDecrypter_Create(info != nullptr ? qivKestoExKcb_GetKey(info->cue_sheet) : 0, &decrypter);
    qivKestoPlayer_SetDecrypter(player, &decrypter);
    qivKestoPlayer_SetStreamingCacheId(player, sv->streaming_cache);
    ApplySource(sv, player);
    if (sv->may_be_virtual != 0 || sv->silent_mode > 1) {
        const std::int64_t startUs = sv->start_time_us;
        if (sv->silent_mode == 2)
            qivKestoPlayer_SetStartTime(player, elapsedUs + startUs);
        else if (sv->silent_mode == 4)
            qivKestoPlayer_SetStartTime(player, sv->position_at_virtualisation_ms * 1000);
    }
    qivKestoPlayer_SetRackId(player, sv->rack_id);
    qivKestoPlayer_SetMixerId(player, sv->mixer_id);
    qivKestoPlayer_Start(player);
    sv->started = 1;
}

// The send matrix of the positions, scaled by the voice's volume, which is
// where the rack's voices apply it.
void WriteSendMatrix(KestoSoundVoice* sv, QivKestoPlayerHn player, float volume)
{
    const QivKestoVoice* out = qivKestoPlayer_GetVoice(player);
    if (out == nullptr || out->ops->setSendLevels == nullptr)
        return;
    if (sv->pan.inputs <= 0)
        qivKestoSoundVoice_CalcPositions(sv, nullptr);
    float rows[16][16] = {};
    const float* pointers[16];
    for (std::int32_t r = 0; r < sv->pan.inputs; ++r) {
        for (std::int32_t c = 0; c < sv->pan.outputs; ++c)
            rows[r][c] = sv->pan.cells[r][c] * volume;
        pointers[r] = rows[r];
    }
    out->ops->setSendLevels(out->handle, sv->pan.inputs, sv->pan.outputs, pointers);
    sv->pan_changed = 0;
}

void LogVolume(const KestoSoundVoice* sv, float volume)
{
    qivKestoLog_Print(2048, "%s, %llu, %llu, %llu, %f, %u", "soundvoice_parameter_update_on_changed:volume",
                      static_cast<unsigned long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<unsigned long long>(qivThread_GetCurrentId()),
                      static_cast<unsigned long long>(sv->id), static_cast<double>(volume), sv->playback_id);
    WriteRecord(kApiVolumeChanged, sv, {{kParamVolume, &volume}});
}

void SvPushHold(KestoSoundVoice* sv, QivKestoPlayerHn player, std::uint8_t hold)
{
    const QivKestoVoice* out = qivKestoPlayer_GetVoice(player);
    if (out != nullptr && out->ops->pause != nullptr)
        out->ops->pause(out->handle, hold);
    sv->pushed_hold = hold;
}

bool SvSendsPushed(const KestoSoundVoice* sv)
{
    bool same = sv->send_count == sv->final_send_count;
    for (std::int32_t i = 0; i < sv->final_send_count && same; ++i)
        same = sv->send_buses[i] == sv->final_buses[i] && sv->send_levels[i] == sv->final_levels[i];
    return same;
}

std::int32_t PushParameters(KestoSoundVoice* sv, bool paused, bool layoutChanged)
{
    qivKestoEx_NoteChange();
    qivKestoSoundVoice_UpdateParameters(sv, layoutChanged);
    const bool settled = sv->push_settled != 0 && !layoutChanged;
    QivKestoPlayerHn player = sv->voice->player;
    std::int32_t answer = 0;
    if (!settled) {
        const float volume = qivKestoSoundVoice_GetFinalVolume(sv);
        if (volume != sv->pushed_volume || layoutChanged || sv->pan_changed != 0) {
            qivKestoPlayer_SetVolume(player, volume);
            qivKestoPlayer_SetInstrumentParameter(player, 29, 28, volume);
            WriteSendMatrix(sv, player, volume);
            if (volume != sv->pushed_volume)
                LogVolume(sv, volume);
            sv->pushed_volume = volume;
        }
    }
    if (sv->silent_mode != 0)
        answer = qivKestoSoundVoice_CheckSilence(sv, SetVolume(sv));
    if (sv->voice == nullptr)
        return answer;
    const std::uint8_t hold = paused || sv->hold != 0 ? 1 : 0;
    if (settled) {
        if (hold != sv->pushed_hold)
            SvPushHold(sv, player, hold);
        return answer;
    }
    float ratio = 1.0F;
    const float wanted = qivKestoSoundVoice_GetFinalRatio(sv);
    if (wanted != sv->pushed_ratio) {
        LimitedRatio(sv, wanted,
                     "W2020033003:Specified frequency ratio exceeds max_pitch specified during initialization. "
                     "Increase max_pitch of QivKestoExConfig up to %d.(Cue: %s)",
                     &ratio);
        // A warned ratio is remembered as asked so that it warns once.
        qivKestoPlayer_SetFrequencyRatio(player, ratio);
        sv->pushed_ratio = wanted;
    }
    if (hold != sv->pushed_hold)
        SvPushHold(sv, player, hold);
    if (!SvSendsPushed(sv)) {
        qivKestoPlayer_ClearSends(player);
        for (std::int32_t i = 0; i < sv->final_send_count; ++i) {
            qivKestoPlayer_SetSendLevel(player, sv->final_buses[i], sv->final_levels[i]);
            sv->send_buses[i] = sv->final_buses[i];
            sv->send_levels[i] = sv->final_levels[i];
        }
        sv->send_count = sv->final_send_count;
    }
    if (sv->voice->priority != QIVKESTO_VOICE_PRIORITY_STOPPING && sv->priority != sv->pushed_priority) {
        sv->voice->priority = static_cast<std::int16_t>(sv->priority);
        sv->pushed_priority = sv->priority;
    }
    sv->push_settled = static_cast<std::uint8_t>(
        sv->pan_changed == 0 && sv->pushed_volume == qivKestoSoundVoice_GetFinalVolume(sv) &&
                sv->pushed_ratio == qivKestoSoundVoice_GetFinalRatio(sv) && sv->priority == sv->pushed_priority &&
                SvSendsPushed(sv)
            ? 1
            : 0);
    return answer;
}

std::int32_t StartRequest(KestoSoundVoice* sv, std::int32_t status, std::int64_t elapsedUs, bool paused)
{
    if (status == QIVKESTO_PLAYER_STATUS_STOP) {
        StartPlayer(sv, elapsedUs);
        return KESTO_SOUND_BUSY;
    }
    if (status == QIVKESTO_PLAYER_STATUS_PREP)
        return KESTO_SOUND_BUSY;
    QivKestoCodecHeaderInfo info{};
    if (qivKestoPlayer_GetFormatInfo(sv->voice->player, &info) && info.numChannels > 0 &&
        info.numChannels != sv->channels) {
        // The matrix has a row per channel of the data.
        sv->channels = info.numChannels;
        sv->computed = 0;
    }
    return PushParameters(sv, paused, true);
}

std::int32_t UpdateRequest(KestoSoundVoice* sv, std::int32_t status, bool paused, std::int64_t elapsedUs)
{
    if (status > QIVKESTO_PLAYER_STATUS_STOP) {
        bool layoutChanged = false;
        const std::int32_t rack = qivKestoPlayer_GetRackId(sv->voice->player);
        if (rack >= 0 && rack != sv->rack_id) {
            sv->rack_id = rack;
            layoutChanged = true;
        }
        return PushParameters(sv, paused, layoutChanged);
    }
    // A voice its pool takes away (the pool is freed) is not started again:
    // the pool lets it go once it stopped.
    if (sv->is_virtual != 0 || sv->voice->priority == QIVKESTO_VOICE_PRIORITY_STOPPING)
        return KESTO_SOUND_BUSY;
    qivKestoSoundVoice_UpdateParameters(sv, true);
    if (qivKestoSoundVoice_CheckSilence(sv, SetVolume(sv) * SilentFactor(sv)) == 0 && sv->voice != nullptr) {
        StartPlayer(sv, elapsedUs);
        PushParameters(sv, paused, true);
    }
    return KESTO_SOUND_BUSY;
}

} // namespace

std::int32_t qivKestoSoundVoice_CheckSilence(KestoSoundVoice* sv, float volume)
{
    qivKestoEx_NoteChange();
    if (sv->silent_mode == 0)
        return 0;
    if (volume <= KESTO_SOUND_SILENCE_THRESHOLD) {
        if (sv->silent_mode == 1)
            return KESTO_SOUND_SILENT_STOP;
        qivKestoSoundVoice_Virtualize(sv);
        return KESTO_SOUND_BUSY;
    }
    sv->is_virtual = 0;
    return 0;
}

void qivKestoSoundVoice_OpenIdleRun(bool open)
{
    g_idleRun.open = open;
    g_idleRun.known = false;
}

void qivKestoSoundVoice_ForgetIdleRun() { g_idleRun.known = false; }

KestoSoundVoiceSharedInputs qivKestoSoundVoice_ReadSharedInputs() { return SvReadSharedInputs(); }

bool qivKestoSoundVoice_TakeIdleUpdate(KestoSoundVoice* sv, bool paused)
{
    // What PushParameters does for a settled voice whose parameters are
    // found unchanged, and the update request before it.
    const std::uint8_t hold = paused || sv->hold != 0 ? 1 : 0;
    if (sv->voice == nullptr || sv->push_settled == 0 || sv->silent_mode != 0 || hold != sv->pushed_hold ||
        g_sv.scratch == nullptr || sv->parameter == nullptr) {
        g_idleRun.known = false;
        return false;
    }
    QivKestoPlayerHn player = sv->voice->player;
    const std::int32_t status = qivKestoPlayer_GetStatus(player);
    if (status != QIVKESTO_PLAYER_STATUS_PREP && status != QIVKESTO_PLAYER_STATUS_PLAYING) {
        g_idleRun.known = false;
        return false;
    }
    if (!g_idleRun.known) {
        g_idleRun.inputs = SvReadSharedInputs();
        g_idleRun.known = g_idleRun.open;
    }
    const std::int32_t rack = qivKestoPlayer_GetRackId(player);
    if ((rack >= 0 && rack != sv->rack_id) ||
        !SvFinalUnchanged(sv, g_idleRun.inputs, SvFinalInputs(sv, g_idleRun.inputs))) {
        g_idleRun.known = false;
        return false;
    }
    sv->computed = 1;
    sv->valid = 1;
    return true;
}

std::int32_t qivKestoSoundVoice_ExecuteRequest(KestoSoundVoice* sv, std::int32_t request, bool lengthReached,
                                               bool paused, std::int64_t elapsedUs, std::int32_t elements,
                                               std::int32_t stopReason, bool* error)
{
    (void)elements;
    *error = false;
    sv->computed = 0;
    sv->valid = 0;
    const std::int64_t elapsedMs = elapsedUs / 1000;
    if (sv->voice == nullptr) {
        if (lengthReached || request == KESTO_SOUND_REQUEST_STOP)
            return KESTO_SOUND_NO_VOICE_AT_END;
        if (sv->is_virtual != 0) {
            qivKestoSoundVoice_UpdateParameters(sv, true);
            if (sv->valid != 0)
                ReadSilentSettings(sv);
            qivKestoSoundVoice_CheckSilence(sv, SetVolume(sv) * SilentFactor(sv));
            if (sv->is_virtual != 0)
                return sv->length_limit_ms >= 0 && sv->length_limit_ms < elapsedMs ? KESTO_SOUND_VIRTUAL_LENGTH_PASSED
                                                                                  : KESTO_SOUND_DONE;
        } else if (sv->may_be_virtual == 0) {
            return KESTO_SOUND_NO_VOICE_NOT_VIRTUAL;
        } else {
            qivKestoSoundVoice_UpdateParameters(sv, true);
        }
        std::int32_t reason = 0;
        QivKestoPoolVoice* voice =
            qivKestoSoundVoice_AcquireVoice(sv, qivKestoSoundVoice_NextRequestNumber(), 1, &reason);
        if (voice == nullptr)
            return sv->length_limit_ms >= 0 && sv->length_limit_ms < elapsedMs ? KESTO_SOUND_NO_VOICE_LENGTH_PASSED
                                                                              : KESTO_SOUND_DONE;
        WriteRecord(kApiUnVirtualize, sv, {});
        qivKestoSoundVoice_BindVoice(sv, voice);
    }
    QivKestoPlayerHn player = sv->voice->player;
    const std::int32_t status = qivKestoPlayer_GetStatus(player);
    if (status == QIVKESTO_PLAYER_STATUS_PLAYEND)
        return KESTO_SOUND_VOICE_ENDED;
    if (status == QIVKESTO_PLAYER_STATUS_ERROR) {
        *error = true;
        return KESTO_SOUND_VOICE_ERROR;
    }
    switch (request) {
    case KESTO_SOUND_REQUEST_IDLE_QUERY:
        return status != QIVKESTO_PLAYER_STATUS_STOP ? KESTO_SOUND_BUSY : KESTO_SOUND_DONE;
    case KESTO_SOUND_REQUEST_START:
        return StartRequest(sv, status, elapsedUs, paused);
    case KESTO_SOUND_REQUEST_UPDATE:
        return UpdateRequest(sv, status, paused, elapsedUs);
    case KESTO_SOUND_REQUEST_STOP: {
        const std::int32_t answer = PushParameters(sv, paused, false);
        if (status == QIVKESTO_PLAYER_STATUS_STOP)
            return KESTO_SOUND_STOPPED;
        // Asked at every step until the voice stopped. The groups step twice
        // a frame and the players take a stop between the two: one asked in
        // the second step still runs at the next frame's first.
        if (sv->voice != nullptr)
            qivKestoPlayer_StopUnlessStopping(sv->voice->player, stopReason);
        return answer;
    }
    default:
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011051899:Invalid server request.");
        return KESTO_SOUND_INVALID_REQUEST;
    }
}
