#include "runtime/playback/player/QivKestoExNoteOnPlayer.h"

#include <cstring>
#include <new>

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/voice/QivKestoCore.h"

namespace {

constexpr std::int32_t kNoteOnRecordSize = 1336;
static_assert(sizeof(QivKestoExNoteOnPlayerObj) + 7 <= kNoteOnRecordSize);

constexpr std::int32_t kNoteOnBusSelect = 16;
constexpr std::int32_t kNoteOnBusLevel = 17;
constexpr std::int32_t kNoteOnResetAll = 121;
constexpr std::int32_t kNoteOnStopReason = 83;
constexpr std::uint32_t kNoteOnRange = 128;

void NoteOnReport(const char* id)
{
    qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, id, -2);
}

void NoteOnReset(QivKestoExNoteOnPlayerObj* n)
{
    for (QivKestoExNoteOnBusSend& send : n->bus_sends)
        send = QivKestoExNoteOnBusSend{QIVKESTOEX_NOTE_ON_BUS_FREE, 127};
    n->bus_sends[0].bus = 0;
    n->controllers[7] = 100;
    n->controllers[10] = 64;
    n->controllers[11] = 127;
    n->controllers[kNoteOnBusSelect] = 0;
    n->controllers[kNoteOnBusLevel] = 127;
    n->pitch_bend = 0;
    n->bend_sensitivity = 2;
}

// The player's parameters from the controllers, for a note of `velocity`.
void NoteOnApplyParameters(QivKestoExNoteOnPlayerObj* n, std::uint32_t velocity)
{
    QivKestoExPlayerHn player = n->player;
    // The reset of the player's parameters, without the API's log record.
    qivKestoExPlayerParameter_Reset(player->parameter);
    player->startTimeUs = 0;
    player->firstBlockIndex.exchange(0);
    std::memset(player->rackIds, 0xFF, sizeof(player->rackIds));
    qivKestoExPlayer_ReleaseOutputPortSlots(player->outputPorts);
    qivKestoExPlayer_ReleaseOutputPortSlots(player->preferredOutputPorts);

    const float volume = static_cast<float>(velocity) * static_cast<float>(n->controllers[7]) *
                         static_cast<float>(n->controllers[11]) * 4.881899e-7F;
    qivKestoExPlayer_SetVolume(player, volume);
    qivKestoExPlayer_SetPitch(player, static_cast<float>(n->pitch_bend) * 0.012207031F *
                                          static_cast<float>(n->bend_sensitivity));
    qivKestoExPlayer_SetPan3dAngle(player, (static_cast<float>(n->controllers[10]) - 64.0F) * 0.46875F);
    for (const QivKestoExNoteOnBusSend& send : n->bus_sends)
        if (send.bus != QIVKESTOEX_NOTE_ON_BUS_FREE)
            qivKestoExPlayer_SetBusSendLevel(player, send.bus, static_cast<float>(send.level) * 0.007874016F);
}

bool NoteOnIsAlive(QivKestoExPlaybackId id)
{
    return id != QIVKESTOEX_INVALID_PLAYBACK_ID &&
           qivKestoExPlayback_GetStatus(id) != QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
}

} // namespace

std::int32_t qivKestoExNoteOnPlayer_CalculateWorkSize(const QivKestoExNoteOnPlayerConfig* config)
{
    const QivKestoExPlayerConfig* playerConfig = config != nullptr ? config->player_config : nullptr;
    const std::int32_t playerSize = qivKestoExPlayer_CalculateWorkSize(playerConfig);
    return playerSize < 0 ? -1 : playerSize + kNoteOnRecordSize;
}

QivKestoExNoteOnPlayerHn qivKestoExNoteOnPlayer_Create(const QivKestoExNoteOnPlayerConfig* config, void* work,
                                                      std::int32_t workSize)
{
    const QivKestoExPlayerConfig* playerConfig = config != nullptr ? config->player_config : nullptr;
    const std::int32_t size = qivKestoExNoteOnPlayer_CalculateWorkSize(config);
    if (size < 0)
        return nullptr;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(static_cast<std::uint64_t>(size));
        work = allocated;
        workSize = size;
    }
    if (work == nullptr || workSize < size) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021051700", -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    std::memset(work, 0, static_cast<std::size_t>(workSize));
    auto* base = static_cast<unsigned char*>(work);
    auto* record = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::uintptr_t>(base)));
    auto* n = new (record) QivKestoExNoteOnPlayerObj{};
    unsigned char* playerWork = base + kNoteOnRecordSize;
    n->player = qivKestoExPlayer_Create(playerConfig, playerWork, workSize - kNoteOnRecordSize);
    if (n->player == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021051701:Failed to create QivKestoExPlayerHn");
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    n->allocated = allocated;
    for (QivKestoExNoteOnSlot& slot : n->slots)
        slot = QivKestoExNoteOnSlot{QIVKESTOEX_INVALID_PLAYBACK_ID, 0};
    NoteOnReset(n);
    return n;
}

void qivKestoExNoteOnPlayer_Destroy(QivKestoExNoteOnPlayerHn noteOn)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2021051703");
        return;
    }
    qivKestoExPlayer_Destroy(noteOn->player);
    void* allocated = noteOn->allocated;
    noteOn->~QivKestoExNoteOnPlayerObj();
    qivKesto_SafeFree(allocated);
}

QivKestoExPlayerHn qivKestoExNoteOnPlayer_GetPlayer(QivKestoExNoteOnPlayerHn noteOn)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2022101438");
        return nullptr;
    }
    return noteOn->player;
}

void qivKestoExNoteOnPlayer_SetKcb(QivKestoExNoteOnPlayerHn noteOn, QivKestoExKcbHn kcb)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2022101385");
        return;
    }
    noteOn->kcb = kcb;
}

void qivKestoExNoteOnPlayer_SetCueSheet(QivKestoExNoteOnPlayerHn noteOn, QivKestoExKcbHn kcb)
{
    qivKestoExNoteOnPlayer_SetKcb(noteOn, kcb);
}

QivKestoExPlaybackId qivKestoExNoteOnPlayer_NoteOn(QivKestoExNoteOnPlayerHn noteOn, std::uint32_t note,
                                                   std::uint32_t velocity)
{
    // A null player is treated as a bad note: nothing to play it on.
    if (noteOn == nullptr || note >= kNoteOnRange) {
        NoteOnReport("E2022101310");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    if (velocity >= kNoteOnRange) {
        NoteOnReport("E2022101311");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    if (noteOn->kcb == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2021052000:Set KCB Handle before note on.");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    qivKestoExNoteOnPlayer_NoteOff(noteOn, note);
    if (velocity == 0)
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    QivKestoExNoteOnSlot& slot = noteOn->slots[note];
    qivKestoExPlayer_SetNote(noteOn->player, noteOn->kcb, noteOn->program, note);
    slot.velocity = velocity & 0xFFFFU;
    NoteOnApplyParameters(noteOn, slot.velocity);
    slot.playback_id = qivKestoExPlayer_StartCore(noteOn->player);
    return slot.playback_id;
}

void qivKestoExNoteOnPlayer_NoteOff(QivKestoExNoteOnPlayerHn noteOn, std::uint32_t note)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2022101312");
        return;
    }
    if (note >= kNoteOnRange) {
        NoteOnReport("E2022101313");
        return;
    }
    QivKestoExNoteOnSlot& slot = noteOn->slots[note];
    if (slot.playback_id == QIVKESTOEX_INVALID_PLAYBACK_ID)
        return;
    {
        KestoSoundApiLock lock;
        if (QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(slot.playback_id);
            info != nullptr && info->status != QIVKESTOEX_PLAYBACK_STATUS_REMOVED) {
            info->stopped_by_api = 1;
            qivKestoExPlaybackInfo_Stop(info, kNoteOnStopReason);
        }
    }
    slot.playback_id = QIVKESTOEX_INVALID_PLAYBACK_ID;
}

QivKestoExPlaybackId qivKestoExNoteOnPlayer_GetPlaybackId(QivKestoExNoteOnPlayerHn noteOn, std::uint32_t note)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2022101314");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    if (note >= kNoteOnRange) {
        NoteOnReport("E2022101315");
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    }
    return noteOn->slots[note].playback_id;
}

void qivKestoExNoteOnPlayer_ControlChange(QivKestoExNoteOnPlayerHn noteOn, std::int32_t controller,
                                          std::uint32_t value)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2022101300");
        return;
    }
    // A negative controller has no entry either.
    if (controller < 0 || controller >= static_cast<std::int32_t>(kNoteOnRange)) {
        NoteOnReport("E2022101301");
        return;
    }
    if (value >= kNoteOnRange) {
        NoteOnReport("E2022101302");
        return;
    }
    switch (controller) {
    case kNoteOnResetAll:
        NoteOnReset(noteOn);
        break;
    case kNoteOnBusSelect: {
        bool present = false;
        for (const QivKestoExNoteOnBusSend& send : noteOn->bus_sends)
            present = present || send.bus == value;
        for (QivKestoExNoteOnBusSend& send : noteOn->bus_sends)
            if (!present && send.bus == QIVKESTOEX_NOTE_ON_BUS_FREE) {
                send.bus = static_cast<std::uint8_t>(value);
                break;
            }
        break;
    }
    case kNoteOnBusLevel:
        for (QivKestoExNoteOnBusSend& send : noteOn->bus_sends)
            if (send.bus == noteOn->controllers[kNoteOnBusSelect]) {
                send.level = static_cast<std::uint8_t>(value);
                break;
            }
        break;
    default:
        break;
    }
    noteOn->controllers[controller] = static_cast<std::uint16_t>(value);
}

void qivKestoExNoteOnPlayer_PitchBend(QivKestoExNoteOnPlayerHn noteOn, std::int32_t bend)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2022101303");
        return;
    }
    if (bend >= 8192) {
        NoteOnReport("E2022101304");
        return;
    }
    if (bend < -8192) {
        NoteOnReport("E2022101305");
        return;
    }
    noteOn->pitch_bend = static_cast<std::int16_t>(bend);
}

void qivKestoExNoteOnPlayer_ProgramChange(QivKestoExNoteOnPlayerHn noteOn, std::int32_t program)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2022101308");
        return;
    }
    noteOn->program = static_cast<std::uint16_t>(program);
}

void qivKestoExNoteOnPlayer_UpdateAll(QivKestoExNoteOnPlayerHn noteOn)
{
    if (noteOn == nullptr) {
        NoteOnReport("E2021051704");
        return;
    }
    for (const QivKestoExNoteOnSlot& slot : noteOn->slots) {
        if (!NoteOnIsAlive(slot.playback_id))
            continue;
        NoteOnApplyParameters(noteOn, slot.velocity);
        qivKestoExPlayer_UpdateByPlaybackId(noteOn->player, slot.playback_id);
    }
}

void qivKestoExNoteOnPlayer_Update(QivKestoExNoteOnPlayerHn noteOn)
{
    qivKestoExNoteOnPlayer_UpdateAll(noteOn);
}

std::int32_t qivKestoExNoteOnPlayer_GetBusSelectController()
{
    return kNoteOnBusSelect;
}

std::int32_t qivKestoExNoteOnPlayer_GetBusLevelController()
{
    return kNoteOnBusLevel;
}

std::int32_t qivKestoExNoteOnPlayer_GetFirstPresetControl()
{
    return kNoteOnBusSelect;
}

std::int32_t qivKestoExNoteOnPlayer_GetSecondPresetControl()
{
    return kNoteOnBusLevel;
}
