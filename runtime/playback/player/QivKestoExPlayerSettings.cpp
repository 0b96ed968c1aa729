#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExPan.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerLog.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

// The parameters a player gives to the playbacks it starts, kept in its
// parameter store, and its output ports.

namespace {

constexpr std::int32_t kPublicVolume = 0;
constexpr std::int32_t kPublicPitch = 1;
constexpr std::int32_t kPublicPan3dAngle = 2;
constexpr std::int32_t kMaxRackId = 127;
constexpr std::int64_t kMaxStartTimeMs = 4294967295LL;
constexpr std::uint8_t kRackUnset = 255;

// Stores a public parameter (below 65536, mapped to its internal id) or a
// TAVEN control id (65536 + n) in the player's store; false when a public
// id has no internal one.
bool StoreParameter(QivKestoExPlayerHn player, std::int32_t id, float value)
{
    std::int32_t internal = id;
    if (id < QIVKESTOEX_PLAYER_PARAMETER_CONTROL_FIRST) {
        internal = qivKestoSoundParameter_MapPublicId(id);
        if (internal < 0)
            return false;
    }
    // An integer parameter (pan type, speaker type, ...) keeps the value as
    // an integer: its float bits would read as a huge number.
    if (internal < QIVKESTOEX_PLAYER_PARAMETER_CONTROL_FIRST && qivKestoSoundParameter_IsIntegerId(internal) != 0)
        qivKestoExPlayerParameter_SetInt32(player->parameter, internal, static_cast<std::int32_t>(std::lround(value)));
    else
        qivKestoExPlayerParameter_SetFloat32(player->parameter, internal, value);
    return true;
}

void ForEachPlayer(void (*visit)(QivKestoExPlayerHn player, void* user), void* user)
{
    for (std::int32_t list = 0; list < 2; ++list) {
        for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(list); link != nullptr;) {
            QivKestoExPlayerLink* next = link->next;
            if (link->player == nullptr)
                qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2018061801", -2);
            else
                visit(link->player, user);
            link = next;
        }
    }
}

constexpr std::uint32_t kText3d = 512;

// The record of a player function: the player, then the given values.
void Log(const char* api, QivKestoExPlayerHn player, std::initializer_list<QivKestoExPlayerLogValue> more = {})
{
    constexpr std::int32_t kMax = 4;
    const QivKestoExPlayerLogValue first{"QivKestoExPlayerHn", static_cast<const void*>(player)};
    QivKestoExPlayerLogValue values[kMax] = {first, first, first, first};
    std::int32_t n = 1;
    for (const QivKestoExPlayerLogValue& value : more)
        if (n < kMax)
            values[n++] = value;
    qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, api, values, n);
}

void Log3d(const char* api, const char* parameter, QivKestoExPlayerHn player, const void* object)
{
    char line[64];
    std::snprintf(line, sizeof line, "0x%08x, 0x%08x", qivKestoExPlayer_LogHandle(player),
                  qivKestoExPlayer_LogHandle(object));
    qivKestoExPlayer_PrintLogLine(kText3d, api, line);
    Log(api, player, {{parameter, object}});
}

std::int64_t Hex(const void* handle) { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(handle)); }

} // namespace

void qivKestoExPlayer_SetParameterFloat32(QivKestoExPlayerHn player, std::int32_t id, float value)
{
    char line[128];
    std::snprintf(line, sizeof line, "SetParameter of id %d for %x with float %f", id, qivKestoExPlayer_LogHandle(player),
                  static_cast<double>(value));
    qivKestoExPlayer_PrintLogLine(QIVKESTOEX_PLAYER_TEXT_CATEGORY, "ExPlayer_SetParameterFloat32", line);
    Log("ExPlayer_SetParameterFloat32", player, {{"Param_Id", id}, {"Param_Float32", value}});
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013080230", -2);
        return;
    }
    if (id < 0 || !StoreParameter(player, id, value))
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013080231", -2);
}

void qivKestoExPlayer_SetVolume(QivKestoExPlayerHn player, float volume)
{
    Log("ExPlayer_SetVolume", player, {{"volume", volume}});
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010022322", -2);
        return;
    }
    if (std::isnan(volume)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021102801", -2);
        return;
    }
    StoreParameter(player, kPublicVolume, volume);
}

void qivKestoExPlayer_SetPitch(QivKestoExPlayerHn player, float cents)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010022305", -2);
        return;
    }
    if (std::isnan(cents)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021102802", -2);
        return;
    }
    if (cents != 0.0F && player->audioSyncedTimer != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2016011501:Pitch should not be modified for a player with audio synced time calculation.");
        return;
    }
    StoreParameter(player, kPublicPitch, cents);
}

void qivKestoExPlayer_SetPan3dAngle(QivKestoExPlayerHn player, float angle)
{
    Log("ExPlayer_SetPan3dAngle", player, {{"PanAngle", angle}});
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010031210", -2);
        return;
    }
    if (std::isnan(angle)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022051923", -2);
        return;
    }
    StoreParameter(player, kPublicPan3dAngle, angle);
}

void qivKestoExPlayer_SetTavenControlValue(QivKestoExPlayerHn player, std::uint32_t controlId, float value)
{
    if (qivKestoExKcf_IsRegistered(0) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017111601:Taven Control needs KCF registration.");
        return;
    }
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010030914", -2);
        return;
    }
    // A value that is not a number is taken as 0, like any value below it.
    value = !(value > 0.0F) ? 0.0F : (value > 1.0F ? 1.0F : value);
    if (controlId > 0xFFFFU) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010030905", -2);
        return;
    }
    const char* name = qivKestoExKcf_GetTavenControlName(nullptr, static_cast<std::int32_t>(controlId));
    Log("ExPlayer_SetTavenControlValue", player,
        {{"TavenControlId", controlId}, {"TavenControlName", name != nullptr ? name : ""}, {"TavenControlValue", value}});
    qivKestoExPlayerParameter_SetFloat32(player->parameter,
                                         QIVKESTOEX_PLAYER_PARAMETER_CONTROL_FIRST + static_cast<std::int32_t>(controlId),
                                         value);
}

void qivKestoExPlayer_SetKsrRackId(QivKestoExPlayerHn player, std::int32_t rackId)
{
    Log("ExPlayer_SetKsrRackId", player, {{"RackId", rackId}});
    if (player == nullptr || rackId < 0 || rackId > kMaxRackId) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012061820", -2);
        return;
    }
    std::memset(player->rackIds, kRackUnset, sizeof(player->rackIds));
    player->rackIds[0] = static_cast<std::uint8_t>(rackId);
}

void qivKestoExPlayer_SetBusSendLevel(QivKestoExPlayerHn player, std::int32_t busIndex, float level)
{
    Log("ExPlayer_SetBusSendLevel", player, {{"BusIndex", busIndex}, {"BusSendLevel", level}});
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010031811", -2);
        return;
    }
    if (busIndex < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010031812", -2);
        return;
    }
    qivKestoEx_EnterLock();
    // The index is a bus of rack 0's DSP bus setting (or of the fixed names
    // without one), reached by its name in the KCF.
    const char* name =
        busIndex <= 0xFFFF ? qivKestoExKsr_GetBusNameOfNumber(static_cast<std::uint16_t>(busIndex)) : nullptr;
    const std::int32_t bus = name != nullptr ? qivKestoExKcf_GetSendBusIndexByName(name) : -1;
    if (bus < 0)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2014101410:Specified bus index '%d' is not found.", busIndex);
    else
        qivKestoExPlayerParameter_SetBusSendLevel(player->parameter, bus, level, -1);
    qivKestoEx_LeaveLock();
}

void qivKestoExPlayer_SetStartTime(QivKestoExPlayerHn player, std::int64_t milliseconds)
{
    Log("ExPlayer_SetStartTime", player, {{"TimeMs", milliseconds}});
    if (player == nullptr || milliseconds < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010042001", -2);
        return;
    }
    if (milliseconds > kMaxStartTimeMs)
        milliseconds = kMaxStartTimeMs;
    player->startTimeUs = milliseconds * 1000;
    qivKestoExPlayerParameter_SetStartTime(player->parameter, player->startTimeUs);
}

void qivKestoExPlayer_SetFirstBlockIndex(QivKestoExPlayerHn player, std::int32_t blockIndex)
{
    Log("ExPlayer_SetFirstBlockIndex", player, {{"BlockIndex", blockIndex}});
    if (player != nullptr)
        player->firstBlockIndex.exchange(blockIndex);
}

void qivKestoExPlayer_SetSelectorLabel(QivKestoExPlayerHn player, const char* selector, const char* label)
{
    Log("ExPlayer_SetSelectorLabel", player, {{"SelectorName", selector}, {"LabelName", label}});
    if (qivKestoExKcf_IsRegistered(0) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017111623:Selector Label needs KCF registration.");
        return;
    }
    if (player == nullptr || selector == nullptr || label == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR,
                          player == nullptr ? "E2013082002" : (selector == nullptr ? "E2013082003" : "E2013082004"),
                          -2);
        return;
    }
    std::int32_t selectorIndex = -1;
    std::int32_t labelIndex = -1;
    qivKestoExKcf_FindSelectorLabel(selector, label, &selectorIndex, &labelIndex);
    if (selectorIndex >= 0 && labelIndex >= 0)
        qivKestoExPlayerParameter_SetSelectorLabel(player->parameter, static_cast<std::uint16_t>(selectorIndex),
                                                   static_cast<std::uint16_t>(labelIndex));
}

void qivKestoExPlayer_ResetParameters(QivKestoExPlayerHn player)
{
    Log("ExPlayer_ResetParameters", player);
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010032500", -2);
        return;
    }
    qivKestoExPlayerParameter_Reset(player->parameter);
    player->startTimeUs = 0;
    player->firstBlockIndex.exchange(0);
    std::memset(player->rackIds, kRackUnset, sizeof(player->rackIds));
    qivKestoExPlayer_ReleaseOutputPortSlots(player->outputPorts);
    qivKestoExPlayer_ReleaseOutputPortSlots(player->preferredOutputPorts);
}

std::int32_t qivKestoExPlayer_GetNumCategories(QivKestoExPlayerHn player)
{
    if (qivKestoExKcf_IsRegistered(0) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017111609:Category control needs KCF registration.");
        return 0;
    }
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012092402", -2);
        return 0;
    }
    return qivKestoExPlayerParameter_GetNumCategories(player->parameter);
}

bool qivKestoExPlayer_GetCategoryInfo(QivKestoExPlayerHn player, std::uint32_t index, QivKestoExKcfCategoryInfo* out)
{
    if (qivKestoExKcf_IsRegistered(0) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017111610:Category control needs KCF registration.");
        return false;
    }
    if (player == nullptr || out == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012092403", -2);
        return false;
    }
    if (index >= static_cast<std::uint32_t>(qivKestoExPlayerParameter_GetNumCategories(player->parameter))) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013092742", -2);
        return false;
    }
    return qivKestoExKcf_GetCategoryInfo(
               qivKestoExPlayerParameter_GetCategory(player->parameter, static_cast<std::int32_t>(index)), out) != 0;
}

void qivKestoExPlayer_Set3dListenerHn(QivKestoExPlayerHn player, QivKestoEx3dListenerObj* listener)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010120621", -2);
        return;
    }
    Log3d("Set3dListenerSource", "QivKestoEx3dListenerHn", player, listener);
    qivKestoExPlayerParameter_Set3dListener(player->parameter, listener);
}

void qivKestoExPlayer_Set3dSourceHn(QivKestoExPlayerHn player, QivKestoEx3dSourceObj* source)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010120620", -2);
        return;
    }
    if (source != nullptr && source->owningList != nullptr) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E2017022701:This source (0x%08x) already exists in source_list (0x%08x). If you want to set "
                       "it, please remove it from source_list.",
                       Hex(source), Hex(source->owningList));
        return;
    }
    Log3d("Set3dSoundSource", "QivKestoEx3dSourceHn", player, source);
    qivKestoExPlayerParameter_Set3dSource(player->parameter, source);
}

void qivKestoExPlayer_AddOutputPort(QivKestoExPlayerHn player, QivKestoExOutputPortObj* port)
{
    Log("ExPlayer_AddOutputPort", player, {{"ExOutputPortHn", static_cast<const void*>(port)}});
    if (player == nullptr || port == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021101401", -2);
        return;
    }
    for (QivKestoExOutputPortObj* held : player->outputPorts)
        if (held == port)
            return;
    for (QivKestoExOutputPortObj*& slot : player->outputPorts) {
        if (slot == nullptr) {
            slot = port;
            qivKestoExOutputPort_AddRef(port);
            return;
        }
    }
    qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                   "W2021101403:Failed to add Output port to QivKestoExPlayerHn (0x%08x).Up to %d "
                   "QivKestoExOutputPortHn can be set to QivKestoExPlayerHn.",
                   Hex(player), QIVKESTOEX_PLAYER_NUM_OUTPUT_PORTS);
}

void qivKestoExPlayer_ClearOutputPorts(QivKestoExPlayerHn player)
{
    Log("ExPlayer_ClearOutputPorts", player);
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021101400", -2);
        return;
    }
    qivKestoExPlayer_ReleaseOutputPortSlots(player->outputPorts);
}

void qivKestoExPlayer_ClearPreferredOutputPorts(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021120922", -2);
        return;
    }
    qivKestoExPlayer_ReleaseOutputPortSlots(player->preferredOutputPorts);
}

QivKestoExOutputPortObj* const* qivKestoExPlayer_GetPreferredOutputPorts(QivKestoExPlayerHn player)
{
    return player == nullptr ? nullptr : player->preferredOutputPorts;
}

void qivKestoExPlayer_ChangeDefaultPanSpeakerType(std::int32_t type)
{
    qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, "ExPlayer_ChangeDefaultPanSpeakerType", {{"pan_speaker_type", type}});
    struct Mapping {
        std::int32_t value;
        std::int32_t internal;
    };
    static constexpr std::array<Mapping, 8> kTypes{
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 7}, {10, 12}, {11, 13}}};
    for (const Mapping& m : kTypes) {
        if (m.value == type) {
            // The server thread reads the defaults in its frame, under the
            // lock; entering it also tells settled voices to look again.
            qivKestoEx_EnterLock();
            qivKestoExPan_SetDefaultSpeakerType(m.internal);
            qivKestoEx_LeaveLock();
            return;
        }
    }
    qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015052602", -2);
}

void qivKestoExPlayer_ReleaseKcfDependentParameters()
{
    qivKestoEx_EnterLock();
    qivKestoExPlayer_LockRegistry();
    ForEachPlayer([](QivKestoExPlayerHn player, void*) { qivKestoExPlayerParameter_PartialReset(player->parameter); },
                  nullptr);
    qivKestoExPlayer_UnlockRegistry();
    qivKestoEx_LeaveLock();
}

void qivKestoExPlayer_ForgetKcb(QivKestoExKcbObj* kcb)
{
    if (kcb == nullptr)
        return;
    qivKestoEx_EnterLock();
    qivKestoExPlayer_LockRegistry();
    ForEachPlayer(
        [](QivKestoExPlayerHn player, void* user) {
            // Sequence and note selections point into the cue sheet too.
            const std::int32_t kind = player->selection.kind;
            const bool cue = (kind >= QIVKESTOEXPLAYER_DATA_CUE_ID && kind <= QIVKESTOEXPLAYER_DATA_CUE_INDEX) ||
                             kind == QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX;
            if ((cue && player->selection.handle == user) || (player->note.set != 0 && player->note.kcb == user)) {
                player->startRequested.store(0);
                qivKestoExPlayer_ClearDataSelection(player);
            }
        },
        kcb);
    qivKestoExPlayer_UnlockRegistry();
    qivKestoEx_LeaveLock();
}

void qivKestoExPlayer_SetPlaybackTrackInfoNotificationCallback(QivKestoExPlayerHn player,
                                                               QivKestoExPlayerTrackInfoFunc callback, void* user)
{
    if (player == nullptr)
        return;
    qivKestoEx_EnterLock();
    player->trackInfoCallback = callback;
    player->trackInfoUser = user;
    qivKestoEx_LeaveLock();
}

void qivKestoExPlayer_SetBlockTransitionCallback(QivKestoExPlayerHn player, QivKestoExPlayerBlockTransitionFunc callback,
                                                 void* user)
{
    if (player == nullptr)
        return;
    qivKestoEx_EnterLock();
    player->blockTransitionCallback = callback;
    player->blockTransitionUser = user;
    qivKestoEx_LeaveLock();
}
