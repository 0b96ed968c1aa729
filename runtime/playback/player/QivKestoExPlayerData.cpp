#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerLog.h"

#include <cstdio>

#include <array>
#include <cstring>

// What a player plays: a cue by id, name or index, a sequence, a file or a
// note, with the raw-data settings of files and waveforms.

namespace {

struct FormatBit {
    std::int32_t format;
    std::int32_t bit;
};
constexpr std::array<FormatBit, 13> kFormats{{{1, 0x1},
                                              {3, 0x4},
                                              {4, 0x8},
                                              {5, 0x20},
                                              {6, 0x40},
                                              {7, 0x80},
                                              {8, 0x100},
                                              {9, 0x200},
                                              {10, 0x400},
                                              {256, 0x2000},
                                              {65537, 0x10000},
                                              {65538, 0x20000},
                                              {65539, 0x40000}}};

constexpr std::int32_t kMaxRawChannels = 127;

// Selections always change inside the API lock: a start requested from
// another thread may otherwise read a selection half written.
class ApiLock {
public:
    ApiLock() { qivKestoEx_EnterLock(); }
    ~ApiLock() { qivKestoEx_LeaveLock(); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;
};

bool IsCueKind(std::int32_t kind)
{
    return kind == QIVKESTOEXPLAYER_DATA_CUE_ID || kind == QIVKESTOEXPLAYER_DATA_CUE_NAME ||
           kind == QIVKESTOEXPLAYER_DATA_CUE_INDEX;
}

bool IsRawKind(std::int32_t kind)
{
    return kind != QIVKESTOEXPLAYER_DATA_NONE && !IsCueKind(kind) && kind != QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX;
}

void Select(QivKestoExPlayerHn player, std::int32_t kind, void* handle, std::int32_t value, const char* text)
{
    qivKestoExPlayer_ClearDataSelection(player);
    player->selection = QivKestoExPlayerDataSelection{kind, handle, value, text};
}

void ClearLocked(QivKestoExPlayerHn player)
{
    ApiLock lock;
    qivKestoExPlayer_ClearDataSelection(player);
}

std::int64_t Text(const char* text) { return reinterpret_cast<std::intptr_t>(text); }


// The text line and record of a cue selection by number.
void LogCueNumber(const char* api, const char* parameter, QivKestoExPlayerHn player, QivKestoExKcbObj* kcb,
                  std::int32_t number)
{
    char line[96];
    std::snprintf(line, sizeof line, "0x%08X, 0x%08X, %d", qivKestoExPlayer_LogHandle(player),
                  qivKestoExPlayer_LogHandle(kcb), number);
    qivKestoExPlayer_PrintLogLine(QIVKESTOEX_PLAYER_TEXT_CATEGORY, api, line);
    const char* name = kcb != nullptr ? qivKestoExKcb_GetName(kcb) : nullptr;
    qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, api,
                                    {{"QivKestoExPlayerHn", static_cast<const void*>(player)},
                                     {"QivKestoExKcbHn", static_cast<const void*>(kcb)},
                                     {"Kcb Name", name != nullptr ? name : ""},
                                     {parameter, number}});
}

// The text line and record of a selection by text.
void LogText(const char* api, const char* handleName, const char* parameter, QivKestoExPlayerHn player,
             const void* handle, const char* text)
{
    char line[600];
    std::snprintf(line, sizeof line, "0x%08X, 0x%08X, %.500s", qivKestoExPlayer_LogHandle(player),
                  qivKestoExPlayer_LogHandle(handle), text != nullptr ? text : "(null)");
    qivKestoExPlayer_PrintLogLine(QIVKESTOEX_PLAYER_TEXT_CATEGORY, api, line);
    qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, api,
                                    {{"QivKestoExPlayerHn", static_cast<const void*>(player)}, {handleName, handle}, {parameter, text}});
}

// Hands a raw-data setting to the element already on the sound player.
void ApplyRaw(QivKestoExPlayerHn player, const QivKestoExPlayerBackend& backend)
{
    if (!IsRawKind(player->selection.kind) || backend.applyRawSettings == nullptr)
        return;
    ApiLock lock;
    backend.applyRawSettings(player);
}

} // namespace

std::int32_t qivKestoExPlayer_FormatToBit(std::int32_t format)
{
    for (const FormatBit& entry : kFormats)
        if (entry.format == format)
            return entry.bit;
    return 0;
}

void qivKestoExPlayer_ClearDataSelection(QivKestoExPlayerHn player)
{
    if (player == nullptr)
        return;
    player->selection = QivKestoExPlayerDataSelection{};
    qivKestoCue_ResetCachedLookup(player);
    const QivKestoExPlayerBackend& backend = qivKestoExPlayer_GetBackend();
    if (backend.clearElements != nullptr && player->soundPlayer != nullptr)
        backend.clearElements(player->soundPlayer);
    player->note = QivKestoExPlayerNote{};
}

void qivKestoExPlayer_SetCueId(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::int32_t cueId)
{
    LogCueNumber("ExPlayer_SetCueId", "QivKestoExCueId", player, kcb, cueId);
    if (player == nullptr || cueId < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021531", -2);
        if (player != nullptr)
            ClearLocked(player);
        return;
    }
    ApiLock lock;
    if (kcb == nullptr)
        kcb = qivKestoExKcb_FindByCueId(cueId);
    if (kcb != nullptr && qivKestoExKcb_HasCueId(kcb, cueId) != 0) {
        Select(player, QIVKESTOEXPLAYER_DATA_CUE_ID, kcb, cueId, nullptr);
        return;
    }
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010040101:Cannot find specified cue ID. (Specified ID is '%d'.)", cueId);
    qivKestoExPlayer_ClearDataSelection(player);
}

void qivKestoExPlayer_SetCueIndex(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::int32_t cueIndex)
{
    LogCueNumber("ExPlayer_SetCueIndex", "QivKestoExCueIndex", player, kcb, cueIndex);
    if (player == nullptr || cueIndex < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010030903", -2);
        if (player != nullptr)
            ClearLocked(player);
        return;
    }
    ApiLock lock;
    if (kcb == nullptr && cueIndex <= 0xFFFF)
        kcb = qivKestoExKcb_FindByCueIndex(cueIndex);
    if (kcb != nullptr && cueIndex <= 0xFFFF && cueIndex < qivKestoExKcb_GetNumCues(kcb)) {
        Select(player, QIVKESTOEXPLAYER_DATA_CUE_INDEX, kcb, cueIndex, nullptr);
        return;
    }
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                   "E2010040103:Cannot find specified cue index. (Specified cue index is '%d'.)", cueIndex);
    qivKestoExPlayer_ClearDataSelection(player);
}

void qivKestoExPlayer_SetCueName(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, const char* cueName)
{
    LogText("ExPlayer_SetCueName", "QivKestoExKcbHn", "cue_name", player, kcb, cueName);
    if (player == nullptr || cueName == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010030901", -2);
        if (player != nullptr)
            ClearLocked(player);
        return;
    }
    ApiLock lock;
    if (kcb == nullptr)
        kcb = qivKestoExKcb_FindByCueName(cueName);
    const std::int32_t index =
        kcb != nullptr && qivKestoExKcb_HasCueName(kcb, cueName) != 0 ? qivKestoExKcb_FindCueIndexByName(kcb, cueName)
                                                                       : -1;
    const char* own = index >= 0 ? qivKestoExKcb_GetCueNameByIndex(kcb, index) : nullptr;
    if (own != nullptr) {
        Select(player, QIVKESTOEXPLAYER_DATA_CUE_NAME, kcb, index, own);
        return;
    }
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010040102:Cannot find specified cue name. (Specified cue name is '%s'.)",
                   Text(cueName));
    qivKestoExPlayer_ClearDataSelection(player);
}

bool qivKestoExPlayer_SetSequenceIndex(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::uint32_t index)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022012503", -2);
        return false;
    }
    if (kcb == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022012504", -2);
        return false;
    }
    ApiLock lock;
    const std::int32_t sequence = static_cast<std::int32_t>(index & 0xFFFFU);
    if (sequence < qivKestoExKcb_GetNumSequences(kcb)) {
        Select(player, QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX, kcb, sequence, nullptr);
        return true;
    }
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                   "E2022012505:Cannot find specified sequence index. (Specified sequence index is '%d'.)", sequence);
    qivKestoExPlayer_ClearDataSelection(player);
    return false;
}

void qivKestoExPlayer_SetFile(QivKestoExPlayerHn player, QivFsBinderObj* binder, const char* path)
{
    LogText("ExPlayer_SetFile", "QivFsBinderHn", "path", player, binder, path);
    if (player == nullptr || path == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021535", -2);
        if (player != nullptr)
            ClearLocked(player);
        return;
    }
    ApiLock lock;
    const std::size_t length = std::strlen(path);
    if (length > static_cast<std::size_t>(player->maxPath)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010021550:Cannot store path. (Increase max_path of QivKestoExPlayerConfig.)");
        qivKestoExPlayer_ClearDataSelection(player);
        return;
    }
    const QivKestoExPlayerBackend& backend = qivKestoExPlayer_GetBackend();
    for (std::int32_t i = 0; i < player->numPathSlots; ++i) {
        char* slot = player->pathSlots[i];
        if (backend.isPathInUse != nullptr && player->soundPlayer != nullptr &&
            backend.isPathInUse(player->soundPlayer, slot) != 0)
            continue;
        std::memcpy(slot, path, length + 1);
        Select(player, QIVKESTOEXPLAYER_DATA_FILE, binder, 0, slot);
        return;
    }
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010021551:No more space to store path string. (Increase max_path_strings of "
                                       "QivKestoExPlayerConfig.)");
    qivKestoExPlayer_ClearDataSelection(player);
}

void qivKestoExPlayer_SetFormat(QivKestoExPlayerHn player, std::int32_t format)
{
    qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, "ExPlayer_SetFormat", {{"QivKestoExPlayerHn", static_cast<const void*>(player)}, {"Format", format}});
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021538", -2);
        return;
    }
    const std::int32_t bit = qivKestoExPlayer_FormatToBit(format);
    if (bit == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010041912", -2);
        return;
    }
    player->formatBit = bit;
    ApplyRaw(player, qivKestoExPlayer_GetBackend());
}

void qivKestoExPlayer_SetNumChannels(QivKestoExPlayerHn player, std::int32_t numChannels)
{
    qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, "ExPlayer_SetNumChannels", {{"QivKestoExPlayerHn", static_cast<const void*>(player)}, {"NumCh", numChannels}});
    if (player == nullptr || numChannels < 1 || numChannels > kMaxRawChannels) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021539", -2);
        return;
    }
    player->numChannels = numChannels;
    ApplyRaw(player, qivKestoExPlayer_GetBackend());
}

void qivKestoExPlayer_SetSamplingRate(QivKestoExPlayerHn player, std::int32_t samplingRate)
{
    qivKestoExPlayer_WriteLogRecord(QIVKESTOEX_PLAYER_LOG_CATEGORY, "ExPlayer_SetSamplingRate", {{"QivKestoExPlayerHn", static_cast<const void*>(player)}, {"SamplingRate", samplingRate}});
    if (player == nullptr || samplingRate <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021540", -2);
        return;
    }
    player->samplingRate = samplingRate;
    ApplyRaw(player, qivKestoExPlayer_GetBackend());
}

void qivKestoExPlayer_SetNote(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::uint32_t programNo,
                              std::uint32_t noteNo)
{
    if (player == nullptr || kcb == nullptr || programNo >= 128 || noteNo >= 128) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2020042100", -2);
        if (player != nullptr)
            ClearLocked(player);
        return;
    }
    ApiLock lock;
    qivKestoExPlayer_ClearDataSelection(player);
    player->note = QivKestoExPlayerNote{1, kcb, programNo, noteNo};
}

void qivKestoExPlayer_GetDataSelection(QivKestoExPlayerHn player, QivKestoExPlayerDataSelection* out)
{
    if (player == nullptr || out == nullptr)
        return;
    *out = player->selection;
}

QivKestoExKcbObj* qivKestoExPlayer_GetSelectedKcb(QivKestoExPlayerHn player)
{
    if (player == nullptr ||
        !(IsCueKind(player->selection.kind) || player->selection.kind == QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX))
        return nullptr;
    return static_cast<QivKestoExKcbObj*>(player->selection.handle);
}

std::int32_t qivKestoExPlayer_GetSelectedCueIndex(QivKestoExPlayerHn player)
{
    if (player == nullptr || !IsCueKind(player->selection.kind))
        return -1;
    auto* kcb = static_cast<QivKestoExKcbHn>(player->selection.handle);
    switch (player->selection.kind) {
    case QIVKESTOEXPLAYER_DATA_CUE_ID: return qivKestoExKcb_FindCueIndexById(kcb, player->selection.value);
    case QIVKESTOEXPLAYER_DATA_CUE_NAME: return qivKestoExKcb_FindCueIndexByName(kcb, player->selection.text);
    default: return qivKestoExKcb_CheckCueIndex(kcb, player->selection.value) != 0 ? player->selection.value : -1;
    }
}

std::int32_t qivKestoExPlayer_HasCue(QivKestoExPlayerHn player)
{
    return qivKestoExPlayer_GetSelectedCueIndex(player) >= 0 ? 1 : 0;
}

std::int32_t qivKestoExPlayer_GetCueReference(QivKestoExPlayerHn player, QivKestoExKcbCueRow* out)
{
    const std::int32_t index = qivKestoExPlayer_GetSelectedCueIndex(player);
    QivKestoExKcbCueRow row{};
    if (index < 0 || qivKestoExKcb_GetCueRow(static_cast<QivKestoExKcbHn>(player->selection.handle), index, &row) == 0)
        return 0;
    if (out != nullptr)
        *out = row;
    return 1;
}

void qivKestoExPlayer_SetNextBlockIndexOfCurrentCue(QivKestoExPlayerHn player, std::int32_t blockIndex)
{
    if (player == nullptr)
        return;
    ApiLock lock;
    const QivKestoExPlayerDataSelection& s = player->selection;
    if (!IsCueKind(s.kind))
        return;
    for (auto* info = static_cast<QivKestoExPlaybackInfo*>(player->playbackHead); info != nullptr;
         info = info->pool_node.next) {
        if (info->data_kind != s.kind || info->cue_sheet != s.handle)
            continue;
        const bool same = s.kind == QIVKESTOEXPLAYER_DATA_CUE_ID     ? info->cue_id == s.value
                          : s.kind == QIVKESTOEXPLAYER_DATA_CUE_NAME ? info->cue_name != nullptr && s.text != nullptr &&
                                                                           std::strcmp(info->cue_name, s.text) == 0
                                                                     : info->cue_index == s.value;
        if (same)
            info->block_setting = static_cast<std::int16_t>(blockIndex);
    }
}

std::int64_t qivKestoExPlayer_GetTime(QivKestoExPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010022310", -2);
        return -1;
    }
    // The server thread and the starts write the time under these locks.
    qivKestoEx_EnterLock();
    qivKestoExPlayer_LockRegistry();
    const std::int64_t time = player->updatesTime != 0 ? player->playingTimeMs : -1;
    qivKestoExPlayer_UnlockRegistry();
    qivKestoEx_LeaveLock();
    return time;
}

bool qivKestoExPlayer_GetSequence(QivKestoExPlayerHn player, QivKestoExKcbSequenceRow* out)
{
    if (player == nullptr || out == nullptr || player->selection.kind != QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX)
        return false;
    return qivKestoExKcb_GetSequence(static_cast<QivKestoExKcbHn>(player->selection.handle), player->selection.value,
                                     out) != 0;
}

std::int32_t qivKestoExPlayer_ApplyDataToSoundPlayer(QivKestoExPlayerHn player)
{
    constexpr std::int32_t kElementSetting188 = 188;
    if (player == nullptr || (player->selection.kind != QIVKESTOEXPLAYER_DATA_FILE &&
                              player->selection.kind != QIVKESTOEXPLAYER_DATA_BANK_WAVE))
        return -1;
    const QivKestoExPlayerBackend& backend = qivKestoExPlayer_GetBackend();
    const std::int32_t element = backend.addDataElement != nullptr ? backend.addDataElement(player) : -1;
    if (element >= 0)
        qivKestoExPlayerParameter_SetInt32(player->parameter, kElementSetting188, 0);
    return element;
}
