#include "runtime/playback/command/QivKestoExActionCommand.h"

#include <cstring>
#include <new>

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/command/QivKestoExSequenceCommand.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExTrackSetup.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"

namespace {

constexpr std::int32_t kActionCmdMuteParameter = 182;
constexpr std::int32_t kActionCmdBusParameter = 210;
constexpr std::int32_t kActionCmdNamedParameter = 211;
constexpr std::int32_t kActionCmdApiApplySnapshot = 538;
constexpr std::uint16_t kActionCmdLogKind = 107;
// The category of the sequence records, so that the record reaches the log.
constexpr std::uint8_t kActionCmdLogCategory = 3;
constexpr std::uint16_t kActionCmdParamSettingName = 379;
constexpr std::uint16_t kActionCmdParamSnapshotName = 150;
constexpr std::uint16_t kActionCmdParamTimeMs = 149;
constexpr std::int32_t kActionCmdMixerRacks = 128;

std::uint16_t ActionCmdBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t ActionCmdBe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The mark a playback carries while it is in a target list.
char g_actionCmdTargeted = 0;

bool ActionCmdEndsWith(const char* text, const char* tail)
{
    const std::size_t a = std::strlen(text);
    const std::size_t b = std::strlen(tail);
    return b <= a && std::strcmp(text + a - b, tail) == 0;
}

bool ActionCmdMatches(const QivKestoExActionTargetRequest& r, const QivKestoExPlaybackInfo* p)
{
    if (p->sequence_playback != 0 || p->data_kind < 1 || p->data_kind > 3 || p->cue_sheet == nullptr)
        return false;
    const char* wanted = r.cue_sheet_name != nullptr ? r.cue_sheet_name : "";
    if (wanted[0] != '\0' && std::strcmp(qivKestoExKcb_GetName(p->cue_sheet), wanted) != 0)
        return false;
    if (r.lookup == 2) {
        const char* pattern = r.pattern != nullptr ? r.pattern : "";
        const char* name = qivKestoExKcb_GetCueNameByIndex(p->cue_sheet, p->cue_index);
        if (r.match == 1)
            return name != nullptr && std::strncmp(name, pattern, std::strlen(pattern)) == 0;
        if (r.match == 2)
            return name != nullptr && ActionCmdEndsWith(name, pattern);
        return qivKestoExKcb_GetCueIndexByName(p->cue_sheet, pattern) == p->cue_index;
    }
    if (r.lookup == 1)
        return qivKestoExKcb_GetCueIndexById(p->cue_sheet, r.cue_id) == p->cue_index;
    return false;
}

void ActionCmdCollectPlayer(const QivKestoExActionTarget& t, QivKestoExPlayerObj* player,
                            QivKestoExActionTargetList* list)
{
    const QivKestoExActionTargetRequest request{list, t.cue_sheet_name, t.lookup, t.match, t.cue_id, t.cue_name};
    for (auto* p = static_cast<QivKestoExPlaybackInfo*>(player->playbackHead); p != nullptr; p = p->pool_node.next)
        qivKestoExPlaybackInfo_CollectActionTargets(p, &request);
}

// Calls `apply` for every playback of the list, emptying it.
template <typename Apply>
void ActionCmdEach(QivKestoExActionTargetList& list, Apply apply)
{
    while (QivKestoExPlaybackInfo* p = list.head) {
        list.head = p->target_node.next;
        p->target_node.next = nullptr;
        p->target_list = nullptr;
        --list.count;
        apply(p);
    }
    list.tail = nullptr;
}

template <typename Visit>
void ActionCmdEachSequence(QivKestoExPlaybackInfo* p, Visit visit)
{
    const auto* info = static_cast<const QivKestoExSequenceInfo*>(p->sequence);
    for (QivKestoExSequenceItem* s = info != nullptr ? info->items_head : nullptr; s != nullptr; s = s->next)
        visit(s);
}

QivKestoExRackSettingFunc g_actionCmdRackSetting = nullptr;

// What one command acts on.
struct ActionCmdScope {
    QivKestoCueEngineContext* context;
    QivKestoExSequenceItem* sequence;
    QivKestoExPlaybackInfo* own;
    QivKestoExKcbObj* cue_sheet;
    const QivKestoExActionTarget* target;
};

bool ActionCmdIsCue(const ActionCmdScope& s) { return s.target->type == QIVKESTO_ACTION_TARGET_CUE; }
bool ActionCmdIsCategory(const ActionCmdScope& s)
{
    return s.target->type == QIVKESTO_ACTION_TARGET_CATEGORY && s.target->index >= 0;
}

QivKestoExActionTargetList ActionCmdTargets(const ActionCmdScope& s)
{
    QivKestoExActionTargetList list{};
    qivKestoExActionTarget_Collect(s.target, s.own, &list);
    return list;
}

void ActionCmdStop(const ActionCmdScope& s)
{
    if (ActionCmdIsCue(s)) {
        QivKestoExActionTargetList list = ActionCmdTargets(s);
        ActionCmdEach(list, [](QivKestoExPlaybackInfo* p) { qivKestoExPlaybackInfo_Stop(p, QIVKESTO_STOP_BY_ACTION); });
    } else if (ActionCmdIsCategory(s)) {
        qivKestoExPlayer_StopPlaybacksOfCategory(s.target->index, 0, 0);
    }
}

// Track mute: every target takes an item before any is applied, so that a
// shortage leaves the later targets without one.
void ActionCmdTrackMute(const ActionCmdScope& s, const std::uint8_t* payload, std::uint32_t length)
{
    if (!ActionCmdIsCue(s) || length < 5)
        return;
    const std::uint16_t number = ActionCmdBe16(payload);
    const std::uint16_t fadeMs = ActionCmdBe16(payload + 2);
    const bool on = payload[4] != 0;
    QivKestoExActionTargetList list = ActionCmdTargets(s);
    std::int32_t synced = 0;
    for (const QivKestoExPlaybackInfo* p = list.head; p != nullptr; p = p->target_node.next)
        synced += p->beat_sync_head != nullptr ? 1 : 0;
    if (qivKestoExSequencer_GetNumFreeActionParameterItems() < 1 + synced) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2013122411:Cannot allocate work of sequence action paramter item. "
                                             "(Increase max_tracks of QivKestoExConfig.)");
        qivKestoExActionTarget_Release(&list);
        return;
    }
    QivKestoExSeqActionParameterItem* taken = nullptr;
    QivKestoExActionTargetList served{};
    ActionCmdEach(list, [&](QivKestoExPlaybackInfo* p) {
        QivKestoExSeqActionParameterItem* item =
            qivKestoExSequencer_GetNumFreeActionParameterItems() > 0 ? qivKestoExSequencer_AllocateActionParameterItem()
                                                                     : nullptr;
        if (item == nullptr)
            return;
        item->next = taken;
        taken = item;
        p->target_node.next = nullptr;
        (served.tail != nullptr ? served.tail->target_node.next : served.head) = p;
        served.tail = p;
    });
    const std::uint32_t bit = 1U << (s.target->action_track_number & 31U);
    QivKestoExSeqActionParameterItem* item = taken;
    for (QivKestoExPlaybackInfo* p = served.head; p != nullptr && item != nullptr; item = item->next) {
        QivKestoExPlaybackInfo* next = p->target_node.next;
        p->target_node.next = nullptr;
        item->track_number = number;
        item->fade_ms = fadeMs;
        item->on = on ? 1 : 0;
        item->bit = bit;
        qivKestoExPlaybackInfo_ApplyActionParameter(p, item);
        p = next;
    }
    while (taken != nullptr) {
        QivKestoExSeqActionParameterItem* next = taken->next;
        qivKestoExSequencer_FreeActionParameterItem(taken);
        taken = next;
    }
}

struct ActionCmdChange {
    std::int32_t parameter;
    std::uint32_t time_ms;
    float value;
    std::int32_t curve_type;
    float curve_strength;
    std::int16_t index;
};

// Parameter changes: 7103 fixed point, 7105 float, 7107 with a curve, 7116
// with a curve and a name. false when the operands do not fit.
bool ActionCmdReadChange(std::uint16_t code, const std::uint8_t* payload, std::uint32_t length, ActionCmdChange* out,
                         std::uint16_t* nameIndex)
{
    out->curve_type = 0;
    out->curve_strength = 1.0F;
    out->index = -1;
    std::uint32_t at = 0;
    if (code == 7107 || code == 7116) {
        if (length < 2)
            return false;
        out->curve_type = payload[0];
        out->curve_strength = static_cast<float>(payload[1]) * 0.01F;
        at = 2;
    }
    const std::uint32_t need = at + (code == 7103 ? 8 : 10) + (code == 7116 ? 2 : 0);
    if (length < need)
        return false;
    out->parameter = qivKestoSoundParameter_MapPublicId(ActionCmdBe16(payload + at));
    // The time operand counts ten-thousandths of a millisecond.
    out->time_ms = static_cast<std::uint32_t>(static_cast<double>(ActionCmdBe32(payload + at + 2)) * 0.0001);
    if (code == 7103) {
        out->value = static_cast<float>(ActionCmdBe16(payload + at + 6)) * 0.0001F;
    } else {
        const std::uint32_t bits = ActionCmdBe32(payload + at + 6);
        std::memcpy(&out->value, &bits, sizeof bits);
    }
    if (code == 7116)
        *nameIndex = ActionCmdBe16(payload + at + 10);
    return out->parameter >= 0;
}

void ActionCmdParameterChange(const ActionCmdScope& s, std::uint16_t code, const std::uint8_t* payload,
                              std::uint32_t length)
{
    ActionCmdChange change{};
    std::uint16_t nameIndex = 0xFFFF;
    if (!ActionCmdReadChange(code, payload, length, &change, &nameIndex))
        return;
    if (code == 7116 && (change.parameter == kActionCmdBusParameter || change.parameter == kActionCmdNamedParameter)) {
        const char* name = qivKestoExKcb_GetString(s.cue_sheet, nameIndex);
        if (change.parameter == kActionCmdNamedParameter) {
            const std::int32_t id =
                name != nullptr ? qivKestoExKcf_FindControlIdByName(qivKestoExKcf_GetRegistered(), name) : -1;
            if (id < 0) {
                qivErr_NotifyCode(QIV_ERR_LEVEL_WARNING, "W2024072402", -2);
                return;
            }
            change.parameter = id;
        } else {
            const std::int32_t bus = name != nullptr ? qivKestoExKcf_GetBusIndexByName(name) : -1;
            if (bus < 0) {
                qivErr_NotifyCode(QIV_ERR_LEVEL_WARNING, "W2024072403", -2);
                return;
            }
            change.index = static_cast<std::int16_t>(bus);
        }
    }
    const auto apply = [&change](KestoSoundParameter* set) {
        if (set == nullptr)
            return;
        std::uint32_t current = 0;
        if (qivKestoSoundParameter_GetCurrent(set, change.parameter, change.index, &current) == 0)
            return;
        float start = 0.0F;
        std::memcpy(&start, &current, sizeof start);
        qivKestoSoundParameter_SetTransition(set, change.parameter, static_cast<std::uint32_t>(qivKestoLog_GetTimeStamp() / 1000U),
                                             start, change.value, change.time_ms, change.curve_type,
                                             change.curve_strength, 0, 0, change.index);
    };
    if (ActionCmdIsCue(s)) {
        QivKestoExActionTargetList list = ActionCmdTargets(s);
        ActionCmdEach(list, [&](QivKestoExPlaybackInfo* p) { apply(p->parameters); });
    } else if (ActionCmdIsCategory(s)) {
        apply(qivKestoExCategory_GetParameterSet(static_cast<std::uint16_t>(s.target->index)));
    }
}

void ActionCmdSelectorLabel(const ActionCmdScope& s, const std::uint8_t* payload, std::uint32_t length)
{
    if (!ActionCmdIsCue(s) || length < 4)
        return;
    const char* selector = qivKestoExKcb_GetString(s.cue_sheet, ActionCmdBe16(payload));
    const char* label = qivKestoExKcb_GetString(s.cue_sheet, ActionCmdBe16(payload + 2));
    std::int32_t selectorIndex = -1;
    std::int32_t labelIndex = -1;
    if (selector == nullptr || label == nullptr ||
        qivKestoExKcf_FindSelectorLabel(selector, label, &selectorIndex, &labelIndex) == 0 || selectorIndex < 0 ||
        labelIndex < 0)
        return;
    QivKestoExActionTargetList list = ActionCmdTargets(s);
    ActionCmdEach(list, [&](QivKestoExPlaybackInfo* p) {
        if (p->player != nullptr)
            qivKestoExPlayerParameter_SetSelectorLabel(p->player->parameter, static_cast<std::uint16_t>(selectorIndex),
                                                       static_cast<std::uint16_t>(labelIndex));
    });
}

// Pause and resume go through the transition walks: a pause by id of the
// target and its sequences' fade level set at once.
void ActionCmdPause(const ActionCmdScope& s, bool pause)
{
    if (ActionCmdIsCue(s)) {
        const QivKestoExTransitionRequest request{pause ? 1 : 0, 0, 0, 1.0F};
        QivKestoExActionTargetList list = ActionCmdTargets(s);
        ActionCmdEach(list, [&request](QivKestoExPlaybackInfo* p) { qivKestoExPlaybackInfo_HoldForTransition(p, request); });
    } else if (ActionCmdIsCategory(s)) {
        qivKestoExCategory_PauseByIndex(static_cast<std::uint16_t>(s.target->index), pause ? 1 : 0);
    }
}

// Fades: 7110 fades the targets' sequences out and then stops them; 7111
// and 7112 fade their fade parameter to 0 (on) or 1 (off, resuming the
// playback). The rate of a fade over t ms is 1000 / t per second, which the
// sequences take as the time itself.
void ActionCmdFade(const ActionCmdScope& s, std::uint16_t code, const std::uint8_t* payload, std::uint32_t length)
{
    if (length < 4)
        return;
    const std::uint16_t ms = ActionCmdBe16(payload);
    const std::int32_t curve = payload[2];
    const float strength = static_cast<float>(payload[3]) * 0.01F;
    if (ActionCmdIsCategory(s)) {
        const auto index = static_cast<std::uint16_t>(s.target->index);
        if (code == 7110)
            qivKestoExCategory_StopWithFadeByIndex(index, ms, curve, strength);
        else
            qivKestoExCategory_PauseWithFadeByIndex(index, ms, curve, strength, code == 7111 ? 1 : 0);
        return;
    }
    if (!ActionCmdIsCue(s))
        return;
    const QivKestoExTransitionRequest request{code == 7111 ? 1 : 0, ms, curve, strength};
    QivKestoExActionTargetList list = ActionCmdTargets(s);
    ActionCmdEach(list, [&](QivKestoExPlaybackInfo* p) {
        if (code == 7110)
            qivKestoExPlaybackInfo_EndSequenceByAction(p, request);
        else
            qivKestoExPlaybackInfo_ReleaseFromTransition(p, request);
    });
}

// The block that a next-block command names, for the action's cue.
std::int32_t ActionCmdBlockByName(const ActionCmdScope& s, const char* name)
{
    QivKestoExKcbObj* kcb = s.cue_sheet;
    const char* wanted = s.target->cue_sheet_name;
    if (wanted != nullptr && wanted[0] != '\0' && std::strcmp(qivKestoExKcb_GetName(kcb), wanted) != 0)
        kcb = qivKestoExKcb_FindByName(wanted, -1, nullptr);
    if (kcb == nullptr || name == nullptr)
        return -1;
    std::int32_t cue = -1;
    if (s.target->lookup == 1)
        cue = qivKestoExKcb_GetCueIndexById(kcb, s.target->cue_id);
    else if (s.target->lookup == 2)
        cue = qivKestoExKcb_GetCueIndexByName(kcb, s.target->cue_name != nullptr ? s.target->cue_name : "");
    else if (s.target->lookup == 3)
        cue = s.target->cue_id;
    return cue >= 0 ? qivKestoExKcb_GetBlockIndexByName(kcb, cue, name) : -1;
}

// A block index past the target cue's blocks changes nothing.
bool ActionCmdBlockFits(const QivKestoExPlaybackInfo* p, std::int32_t block)
{
    QivKestoExKcbCueRow cue{};
    if (qivKestoExKcb_GetCueRow(p->cue_sheet, p->cue_index, &cue) == 0 || cue.referenceType != QIVKESTO_ITEM_BLOCK_SEQUENCE)
        return true;
    QivKestoExKcbSequenceRow row{};
    return qivKestoExKcb_GetBlockSequenceRow(p->cue_sheet, cue.referenceIndex, &row) != 0 && block < row.numBlocks;
}

void ActionCmdNextBlock(const ActionCmdScope& s, std::uint16_t code, const std::uint8_t* payload, std::uint32_t length)
{
    if (!ActionCmdIsCue(s) || length < 2)
        return;
    const std::int32_t block = code == 7113 ? ActionCmdBe16(payload)
                                            : ActionCmdBlockByName(s, qivKestoExKcb_GetString(s.cue_sheet,
                                                                                               ActionCmdBe16(payload)));
    QivKestoExActionTargetList list = ActionCmdTargets(s);
    ActionCmdEach(list, [block](QivKestoExPlaybackInfo* p) {
        if (block < 0 || ActionCmdBlockFits(p, block))
            p->block_setting = static_cast<std::int16_t>(block);
    });
}

void ActionCmdGlobalLabel(const ActionCmdScope& s, const std::uint8_t* payload, std::uint32_t length)
{
    if (s.target->type != QIVKESTO_ACTION_TARGET_SELECTOR || s.target->index < 0 || length < 2)
        return;
    const char* label = qivKestoExKcb_GetString(s.cue_sheet, ActionCmdBe16(payload));
    QivKestoExKcfSelectorRow row{};
    if (label == nullptr || qivKestoExKcf_GetSelectorRow(s.target->index, &row) == 0)
        return;
    for (std::int32_t i = 0; i < row.numLabels; ++i) {
        const char* selectorName = nullptr;
        const char* labelName = nullptr;
        if (qivKestoExKcf_GetSelectorNames(s.target->index, i, &selectorName, &labelName) != 0 && labelName != nullptr &&
            std::strcmp(labelName, label) == 0) {
            row.currentLabel = static_cast<std::uint16_t>(i);
            qivKestoExKcf_SetSelectorCurrentLabel(s.target->index, &row);
            return;
        }
    }
    qivErr_Notify2(QIV_ERR_LEVEL_WARNING, "W2021111501:Specified label(%s) was not found in the selector(%s).",
                   reinterpret_cast<std::intptr_t>(label), reinterpret_cast<std::intptr_t>(row.name != nullptr ? row.name : ""));
}

bool ActionCmdHasSnapshot(const QivKestoExKcfDspSettingName& setting, const char* snapshot)
{
    for (std::int32_t i = 0; i < setting.numSnapshots; ++i) {
        const char* name = nullptr;
        if (qivKestoExKcf_GetDspBusSnapshotName(setting.firstSnapshot + i, &name) != 0 && name != nullptr &&
            std::strcmp(name, snapshot) == 0)
            return true;
    }
    return false;
}

void ActionCmdApplyDspSetting(const ActionCmdScope& s, const std::uint8_t* payload, std::uint32_t length)
{
    if (qivKestoExKcf_GetRegistered() == nullptr || length < 6)
        return;
    if (s.target->type != QIVKESTO_ACTION_TARGET_DSP_SETTING || s.target->index < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2024080103:Specified DSP bus setting cannot be found.");
        return;
    }
    QivKestoExKcfDspSettingName setting{};
    if (qivKestoExKcf_GetDspBusSettingName(s.target->index, &setting) == 0 || setting.name == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2024080100:Specified DSP bus setting cannot be found.");
        return;
    }
    const std::uint16_t snapshotIndex = ActionCmdBe16(payload);
    const std::uint32_t timeMs = ActionCmdBe32(payload + 2);
    const char* snapshot = nullptr;
    if (snapshotIndex != 0xFFFF) {
        snapshot = qivKestoExKcb_GetString(s.cue_sheet, snapshotIndex);
        if (snapshot == nullptr || !ActionCmdHasSnapshot(setting, snapshot)) {
            qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                           "W2024080102:Specified DSP bus snapshot(%s) cannot be found in the DSP bus setting(%s).",
                           reinterpret_cast<std::intptr_t>(snapshot != nullptr ? snapshot : ""),
                           reinterpret_cast<std::intptr_t>(setting.name));
            return;
        }
    }
    // The racks apply the setting in the mixer's own round; this writes the
    // request to the log for every rack that uses the setting.
    for (std::int32_t rack = 0; rack < kActionCmdMixerRacks; ++rack) {
        const char* current = qivKestoExActionCommand_RackDspSetting(rack);
        if (current == nullptr || std::strcmp(current, setting.name) != 0)
            continue;
        const QivKestoLogParam params[3] = {{kActionCmdParamSettingName, setting.name},
                                            {kActionCmdParamSnapshotName, snapshot},
                                            {kActionCmdParamTimeMs, &timeMs}};
        qivKestoLog_WriteRecord(kActionCmdLogKind, kActionCmdLogCategory, 0, qivThread_GetCurrentId(),
                                qivKestoLog_GetTimeStamp(), kActionCmdApiApplySnapshot, 3, params);
    }
}

// The player's fader takes its fade-in and fade-out times from the data.
void ActionCmdFaderSetting(const ActionCmdScope& s, const std::uint8_t* payload, std::uint32_t length)
{
    if (length < 4 || s.own == nullptr || s.own->player == nullptr)
        return;
    qivKestoExFader_SetFadeInTimeByData(s.own->player, ActionCmdBe16(payload));
    qivKestoExFader_SetFadeOutTimeByData(s.own->player, ActionCmdBe16(payload + 2));
}

void ActionCmdRun(const ActionCmdScope& s, std::uint16_t code, const std::uint8_t* payload, std::uint32_t length)
{
    switch (code) {
    case 7106: ActionCmdFaderSetting(s, payload, length); break;
    case 7101: ActionCmdStop(s); break;
    case 7102: ActionCmdTrackMute(s, payload, length); break;
    case 7103:
    case 7105:
    case 7107:
    case 7116: ActionCmdParameterChange(s, code, payload, length); break;
    case 7104: ActionCmdSelectorLabel(s, payload, length); break;
    case 7108: ActionCmdPause(s, true); break;
    case 7109: ActionCmdPause(s, false); break;
    case 7110:
    case 7111:
    case 7112: ActionCmdFade(s, code, payload, length); break;
    case 7113:
    case 7114: ActionCmdNextBlock(s, code, payload, length); break;
    case 7115: ActionCmdGlobalLabel(s, payload, length); break;
    case 7117: ActionCmdApplyDspSetting(s, payload, length); break;
    default: break;
    }
}

} // namespace

QivKestoExActionTarget* qivKestoExActionTarget_Of(QivKestoExSeqActionTargetItem* item)
{
    static_assert(sizeof(QivKestoExActionTarget) + 7 <= sizeof item->reserved);
    if (item == nullptr)
        return nullptr;
    void* at = qivAlign_Pointer(item->reserved, sizeof item->reserved, alignof(QivKestoExActionTarget),
                                sizeof(QivKestoExActionTarget));
    return std::launder(static_cast<QivKestoExActionTarget*>(at));
}

QivKestoExActionTarget* qivKestoExActionTarget_OfTrack(const QivKestoExSeqTrackItem* track)
{
    return track != nullptr ? qivKestoExActionTarget_Of(static_cast<QivKestoExSeqActionTargetItem*>(track->action_target))
                            : nullptr;
}

void qivKestoExActionTarget_Collect(const QivKestoExActionTarget* target, QivKestoExPlaybackInfo* own,
                                    QivKestoExActionTargetList* list)
{
    if (target == nullptr || list == nullptr || target->type != QIVKESTO_ACTION_TARGET_CUE)
        return;
    if (target->scope == 1) {
        if (own != nullptr && own->player != nullptr)
            ActionCmdCollectPlayer(*target, own->player, list);
        return;
    }
    qivKestoExPlayer_LockRegistry();
    for (std::int32_t players = 0; players < 2; ++players)
        for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(players); link != nullptr; link = link->next)
            ActionCmdCollectPlayer(*target, link->player, list);
    qivKestoExPlayer_UnlockRegistry();
}

void qivKestoExPlaybackInfo_CollectActionTargets(QivKestoExPlaybackInfo* info,
                                                 const QivKestoExActionTargetRequest* request)
{
    if (info == nullptr || request == nullptr || request->list == nullptr)
        return;
    QivKestoExActionTargetList* list = request->list;
    // A playback already in a list stays where it is: an action reaches it once.
    if (info->target_list == nullptr && info->sequence != nullptr && ActionCmdMatches(*request, info)) {
        info->target_list = &g_actionCmdTargeted;
        info->target_node.next = nullptr;
        (list->tail != nullptr ? list->tail->target_node.next : list->head) = info;
        list->tail = info;
        ++list->count;
    }
    for (QivKestoExPlaybackInfo* child = info->children.head; child != nullptr; child = child->child_node.next)
        qivKestoExPlaybackInfo_CollectActionTargets(child, request);
}

void qivKestoExActionCommand_ApplyParameterItem(QivKestoExSequenceItem* sequence,
                                                const QivKestoExSeqActionParameterItem* item)
{
    if (sequence == nullptr || item == nullptr)
        return;
    for (QivKestoExSeqTrackItem* t = sequence->tracks_head; t != nullptr; t = t->next) {
        if (t->track_number != item->track_number)
            continue;
        t->mute_mask = item->on != 0 ? t->mute_mask | item->bit : t->mute_mask & ~item->bit;
        if (t->parameters != nullptr)
            qivKestoSoundParameter_StartTransition(t->parameters, kActionCmdMuteParameter,
                                                   t->mute_mask != 0 ? 1.0F : 0.0F, item->fade_ms, 0, 1.0F);
    }
    // A block sequence's tracks belong to its blocks.
    for (QivKestoExSequenceItem* child = sequence->children_head; child != nullptr; child = child->next)
        qivKestoExActionCommand_ApplyParameterItem(child, item);
}

void qivKestoExActionTarget_Release(QivKestoExActionTargetList* list)
{
    if (list != nullptr)
        ActionCmdEach(*list, [](QivKestoExPlaybackInfo*) {});
}

void qivKestoExActionCommand_SetRackSettingQuery(QivKestoExRackSettingFunc query) { g_actionCmdRackSetting = query; }

const char* qivKestoExActionCommand_RackDspSetting(std::int32_t rack)
{
    return g_actionCmdRackSetting != nullptr ? g_actionCmdRackSetting(rack) : nullptr;
}

void qivKestoExActionCommand_Execute(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                     QivKestoExSeqTrackItem* track, std::uint16_t code, const std::uint8_t* payload,
                                     std::uint32_t length)
{
    const QivKestoExActionTarget* target = qivKestoExActionTarget_OfTrack(track);
    if (target == nullptr || sequence == nullptr)
        return;
    const ActionCmdScope scope{context, sequence, sequence->playback, sequence->cue_sheet, target};
    if (code == 7099 || code == 7100) {
        qivKestoExActionCommand_StartTarget(context, sequence, target, payload, code == 7099 ? length : 0);
        return;
    }
    ActionCmdRun(scope, code, payload, length);
}

void qivKestoExActionCommand_RunTarget(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                       QivKestoExPlaybackInfo* own, QivKestoExKcbObj* cueSheet,
                                       const QivKestoExActionTarget* target, std::uint16_t code,
                                       const std::uint8_t* payload, std::uint32_t length)
{
    if (target == nullptr)
        return;
    ActionCmdRun(ActionCmdScope{context, sequence, own, cueSheet, target}, code, payload, length);
}

void qivKestoExActionCommand_StartTarget(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                         const QivKestoExActionTarget* target, const std::uint8_t* data,
                                         std::uint32_t length)
{
    if (target == nullptr || target->type != QIVKESTO_ACTION_TARGET_CUE || context == nullptr)
        return;
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(context, sequence);
    QivKestoExPlaybackInfo* own = sequence != nullptr ? sequence->playback : context->playback;
    if (own == nullptr || own->player == nullptr || (target->lookup != 1 && target->lookup != 2))
        return;
    // A target without a cue-sheet name lies in the action's own cue sheet.
    const char* sheet = target->cue_sheet_name;
    if ((sheet == nullptr || sheet[0] == '\0') && target->cue_sheet != nullptr)
        sheet = qivKestoExKcb_GetName(target->cue_sheet);
    struct Walk {
        const QivKestoExActionTarget* target;
        const char* sheet;
        QivKestoExKcbObj* kcb;
        std::int32_t index;
    } walk{target, sheet != nullptr ? sheet : "", nullptr, -1};
    qivKestoExKcb_ForEachRegistered(
        [](void* user, QivKestoExKcbHn kcb) -> std::int32_t {
            auto& w = *static_cast<Walk*>(user);
            const char* name = qivKestoExKcb_GetName(kcb);
            if (name == nullptr || std::strcmp(name, w.sheet) != 0)
                return 1;
            w.kcb = kcb;
            if (w.target->lookup == 1 ? qivKestoExKcb_FindCueById(kcb, w.target->cue_id, &w.index) == 0
                                      : w.target->cue_name == nullptr ||
                                            qivKestoExKcb_FindCueByName(kcb, w.target->cue_name, &w.index) == 0)
                w.index = -1;
            return 0;
        },
        &walk);
    if (walk.kcb == nullptr || walk.index < 0)
        return;
    qivKestoExPlayer_StartActionTrackTarget(own->player, nullptr, data, length, walk.kcb, walk.index,
                                            target->lookup == 1 ? QIVKESTOEXPLAYER_DATA_CUE_ID
                                                                : QIVKESTOEXPLAYER_DATA_CUE_NAME);
}

void qivKestoExActionCommand_MidiBroadcast(QivKestoExSeqTrackItem* track, QivKestoExPlaybackInfo* own,
                                           std::uint8_t channel, const std::uint8_t* block, std::uint32_t length)
{
    const QivKestoExActionTarget* target = qivKestoExActionTarget_OfTrack(track);
    if (target == nullptr)
        return;
    QivKestoExActionTargetList list{};
    qivKestoExActionTarget_Collect(target, own, &list);
    ActionCmdEach(list, [&](QivKestoExPlaybackInfo* p) {
        ActionCmdEachSequence(p, [&](QivKestoExSequenceItem* s) {
            if (s->kind != 0)
                return;
            for (QivKestoExSeqTrackItem* t = s->tracks_head; t != nullptr; t = t->next) {
                if (t->midi_channel != channel)
                    continue;
                // Records of a code, a length and the payload; one that
                // does not fit ends the block.
                for (std::uint32_t at = 0; at + 3 <= length;) {
                    const std::uint16_t code = ActionCmdBe16(block + at);
                    const std::uint32_t size = block[at + 2];
                    const std::uint8_t* data = block + at + 3;
                    if (at + 3 + size > length)
                        break;
                    if (code == 9220 && size >= 1)
                        t->program_number = data[0];
                    else if (code >= 9472 && code <= 9573 && size >= 1)
                        qivKestoSeqTrack_ControlChange(t, code, data, data + size);
                    at += 3 + size;
                }
            }
        });
    });
}
