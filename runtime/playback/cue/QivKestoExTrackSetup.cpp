#include "runtime/playback/cue/QivKestoExTrackSetup.h"

#include <cstring>
#include <new>

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/command/QivKestoExActionCommand.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExSynthStart.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoInstrument.h"

namespace {

constexpr const char* kTrackSetupPluginInterface = "QIVTONE/VST3BridgeForPreviewer";
constexpr std::int32_t kTrackSetupPluginChannels = 6;
constexpr std::int32_t kTrackSetupPluginRate = 48000;
constexpr std::int32_t kTrackSetupNoteParameter = 69;
constexpr std::int32_t kTrackSetupParamValue = 150;
constexpr std::uint8_t kTrackSetupTimeControlType = 1;
constexpr std::uint8_t kTrackSetupTimeTavenType = 2;

QivKestoExInstrumentVoiceFunc g_trackSetupVoiceResolver = nullptr;
// Set by the host (under the API lock), read by track set-ups (inside it).
QivKestoExInstrumentInstanceFunc g_trackSetupInstanceCallback = nullptr;
void* g_trackSetupInstanceObject = nullptr;

std::uint16_t TrackSetupBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::int32_t TrackSetupLimit(const KestoSoundParameter* set) { return set != nullptr ? set->control_capacity : 0; }

// Default control of a TAVEN without modulation, or its modulation.
void TrackSetupControl(const QivKestoExTavenAttach& a, std::uint16_t id, const QivKestoExKcbTavenRow& row,
                       const QivKestoExKcbAutoModulation* modulation, std::int32_t& entries)
{
    if (modulation != nullptr) {
        if (modulation->keyTrigger != 0) {
            if (a.entries != nullptr && entries < a.entry_count)
                a.entries[entries++] = QivKestoExSeqAutoModulation{1, modulation->keyTrigger, id, modulation->time,
                                                                   modulation->key, modulation->type};
            if (a.has_auto_modulation != nullptr)
                *a.has_auto_modulation = 1;
        } else {
            const KestoAutoModulationRecord record{modulation->type, modulation->time};
            qivKestoSoundParameter_StartAutoModulation(a.set, id, &record);
        }
        return;
    }
    const std::int32_t control = KESTO_CONTROL_CUE_SHEET + row.controlId;
    if (row.defaultControlFlag != 0 && a.parent != nullptr && qivKestoSoundParameter_FindControl(a.parent, control) < 0)
        qivKestoSoundParameter_SetControl(a.parent, control, row.defaultControl, 1);
}

std::int32_t TrackSetupAttachGlobal(const QivKestoExTavenAttach& a)
{
    std::int32_t attached = 0;
    std::int32_t entries = 0;
    for (std::int32_t i = 0; i < a.count; ++i) {
        const char* name = qivKestoExKcb_GetGlobalTavenReference(a.cue_sheet, a.start + i);
        const std::uint16_t index = name != nullptr ? qivKestoExKcf_FindGlobalTaven(name) : 0xFFFF;
        QivKestoExKcbTavenRow row{};
        // An unknown name ends the item's global references.
        if (index == 0xFFFF || qivKestoExKcf_GetGlobalTaven(index, &row) == 0)
            break;
        const auto id = static_cast<std::uint16_t>(index | QIVKESTO_TAVEN_GLOBAL_BIT);
        if (qivKestoSoundParameter_AttachTaven(a.set, id, nullptr) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012051502:This sound uses TAVEN more than %d.",
                           TrackSetupLimit(a.set));
            continue;
        }
        ++attached;
        TrackSetupControl(a, id, row, nullptr, entries);
    }
    return attached;
}

std::int32_t TrackSetupAttachList(const QivKestoExTavenAttach& a)
{
    std::int32_t attached = 0;
    std::int32_t entries = 0;
    for (std::int32_t i = 0; a.list != nullptr && i < a.count; ++i) {
        const std::uint16_t id = TrackSetupBe16(a.list + 2 * i);
        QivKestoExKcbTavenRow row{};
        if (qivKestoExKcb_GetTavenRow(a.cue_sheet, id, &row) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                           a.missing_text != nullptr ? a.missing_text
                                                     : "W2020030202:The specified TAVEN(%d) cannot be found.",
                           id);
            continue;
        }
        if (qivKestoSoundParameter_AttachTaven(a.set, id, nullptr) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                           a.full_text != nullptr ? a.full_text : "W2012112701:This sound uses TAVEN more than %d.",
                           TrackSetupLimit(a.set));
            continue;
        }
        ++attached;
        QivKestoExKcbAutoModulation modulation{};
        const bool modulated = row.autoModulationIndex != 0xFFFF &&
                               qivKestoExKcb_GetAutoModulation(a.cue_sheet, row.autoModulationIndex, &modulation) != 0;
        if (!modulated && row.controlType == kTrackSetupTimeControlType) {
            // It follows the sequence time instead of taking a default.
            if (a.time_taven != nullptr)
                *a.time_taven = id;
            continue;
        }
        TrackSetupControl(a, id, row, modulated ? &modulation : nullptr, entries);
    }
    return attached;
}

QivKestoExKcbBytes TrackSetupEvents(QivKestoExKcbObj* kcb, std::uint16_t index)
{
    QivKestoExKcbBytes events{};
    if (index == 0xFFFF || qivKestoExKcb_GetCommandStream(kcb, QIVKESTOEX_KCB_TABLE_TRACK_EVENT, index, &events) == 0)
        return QivKestoExKcbBytes{};
    return events;
}

// An action track's events are its "TrackEventTable" entry named by its
// "CommandIndex": the cue sheet leaves its "EventIndex" at 0xFFFF.
std::uint16_t TrackSetupActionEventIndex(const QivKestoExKcbTrackRow& row)
{
    return row.eventIndex != 0xFFFF ? row.eventIndex : row.commandIndex;
}

QivKestoExSeqTrackItem* TrackSetupTake(QivKestoCueEngineContext* c, QivKestoExSequenceItem* s, std::uint16_t events)
{
    QivKestoExSeqTrackItem* track = qivKestoExSequencer_AllocateTrackItem();
    if (track == nullptr)
        return nullptr;
    qivKestoSeqTrack_Reset(track);
    track->depth = c->playback != nullptr ? c->playback->depth : 0;
    const QivKestoExKcbBytes stream = TrackSetupEvents(s->cue_sheet, events);
    if (stream.size != 0) {
        track->stream_start = track->stream_cursor = stream.data;
        track->stream_end = stream.data + stream.size;
    }
    track->time_balance_us = 0;
    track->state = 1;
    if (track->parameters != nullptr && s->parameters != nullptr)
        qivKestoSoundParameter_SetOwner(track->parameters, s->parameters);
    return track;
}

// Resolves an action-track row's target; false (with the warning) when
// the set-up must end.
bool TrackSetupReadTarget(QivKestoExKcbObj* kcb, const QivKestoExKcbTrackRow& row, QivKestoExActionTarget* t)
{
    *t = QivKestoExActionTarget{};
    t->type = row.targetType;
    t->scope = row.scope;
    t->cue_sheet = kcb;
    t->index = -1;
    switch (row.targetType) {
    case QIVKESTO_ACTION_TARGET_CUE:
        t->cue_sheet_name = row.targetKcbName;
        if (row.targetId != 0xFFFFFFFFU) {
            t->lookup = 1;
            t->cue_id = static_cast<std::int32_t>(row.targetId);
        } else {
            t->lookup = 2;
            t->cue_name = row.targetName;
            t->match = row.targetIdentificationCondition;
        }
        return true;
    case QIVKESTO_ACTION_TARGET_CATEGORY: {
        const std::uint16_t index = row.targetId != 0xFFFFFFFFU ? qivKestoExKcf_FindCategoryById(row.targetId)
                                                                 : qivKestoExKcf_FindCategoryByName(row.targetName);
        if (index == 0xFFFF) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014042501:Failed to get action target.");
            return false;
        }
        t->index = static_cast<std::int16_t>(index);
        return true;
    }
    case QIVKESTO_ACTION_TARGET_DSP_SETTING: {
        const std::uint16_t index = row.targetName != nullptr ? qivKestoExKcf_FindDspSetting(row.targetName) : 0xFFFF;
        if (index == 0xFFFF) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2024080500:Specified Dsp Bus Setting(%s) was not found.",
                           reinterpret_cast<std::intptr_t>(row.targetName != nullptr ? row.targetName : ""));
            return false;
        }
        t->index = static_cast<std::int16_t>(index);
        return true;
    }
    case QIVKESTO_ACTION_TARGET_SELECTOR: {
        std::uint16_t index = 0xFFFF;
        if (row.targetName == nullptr || qivKestoExKcf_FindSelector(row.targetName, &index) < 0 || index == 0xFFFF) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2021111502:Specified selector(%s) was not found.",
                           reinterpret_cast<std::intptr_t>(row.targetName != nullptr ? row.targetName : ""));
            return false;
        }
        t->index = static_cast<std::int16_t>(index);
        return true;
    }
    default: return true;
    }
}

QivKestoExSeqActionTargetItem* TrackSetupTakeTarget(QivKestoExKcbObj* kcb, const QivKestoExKcbTrackRow& row,
                                                    bool* stop)
{
    QivKestoExActionTarget target{};
    *stop = !TrackSetupReadTarget(kcb, row, &target);
    if (*stop)
        return nullptr;
    QivKestoExSeqActionTargetItem* item = qivKestoExSequencer_AllocateActionTargetItem();
    if (item == nullptr) {
        *stop = true;
        return nullptr;
    }
    new (qivKestoExActionTarget_Of(item)) QivKestoExActionTarget(target);
    return item;
}

// The TAVENs of a row (its own list, then its global references) on a
// parameter set whose parent takes their default control values.
void TrackSetupAttachRow(KestoSoundParameter* set, KestoSoundParameter* parent, QivKestoExKcbObj* kcb,
                         const QivKestoExKcbBytes& local, std::uint16_t globalStart, std::uint16_t globalCount,
                         std::uint16_t* timeTaven, std::uint8_t* hasAutoModulation,
                         QivKestoExSeqAutoModulation* entries)
{
    QivKestoExTavenAttach list{set, parent, kcb, static_cast<std::int32_t>(local.size / 2), local.data, 0,
                               QIVKESTO_TAVENS_LIST, timeTaven, hasAutoModulation, entries,
                               entries != nullptr ? TrackSetupLimit(set) : 0, nullptr, nullptr};
    qivKestoCue_AttachTavens(&list);
    if (globalStart == 0xFFFF)
        return;
    QivKestoExTavenAttach global{set, parent, kcb, globalCount, nullptr, globalStart, QIVKESTO_TAVENS_GLOBAL,
                                 nullptr, hasAutoModulation, nullptr, 0, nullptr, nullptr};
    qivKestoCue_AttachTavens(&global);
}

void TrackSetupStartTrack(QivKestoCueEngineContext*, QivKestoExSequenceItem* s, QivKestoExSeqTrackItem* track,
                          const QivKestoExKcbTrackRow* row)
{
    TrackSetupAttachRow(track->parameters, s->parameters, s->cue_sheet, row->localTavens, row->globalTavenStart,
                        row->globalTavenCount, &track->time_taven, &track->auto_modulation, track->auto_modulations);
}

void TrackSetupBeforeTracks(QivKestoCueEngineContext* c, QivKestoExSequenceItem* s, const QivKestoExKcbSequenceRow* row)
{
    TrackSetupAttachRow(s->parameters, c->playback != nullptr ? c->playback->parameters : nullptr, s->cue_sheet,
                        row->localTavens, row->globalTavenStart, row->globalTavenCount, &s->time_taven, nullptr,
                        static_cast<QivKestoExSeqAutoModulation*>(s->taven_area));
    qivKestoCue_SetUpActionTracks(c, row->actionTrackStart, row->actionTrackStart == 0xFFFF ? 0 : row->actionTrackCount,
                                  s);
}

void TrackSetupAfterTracks(QivKestoCueEngineContext* c, QivKestoExSequenceItem* s, const QivKestoExKcbSequenceRow* row)
{
    if (row->instrumentTrackStart != 0xFFFF)
        qivKestoCue_SetUpInstrumentTracks(c, row->instrumentTrackStart, row->instrumentTrackCount, s);
    if (row->midiTrackStart != 0xFFFF)
        qivKestoCue_SetUpMidiTracks(c, row->midiTrackStart, row->midiTrackCount, s);
}

void TrackSetupAction(QivKestoCueEngineContext* c, QivKestoExSequenceItem* s, QivKestoExSeqTrackItem* track,
                      std::uint16_t code, const std::uint8_t* payload, std::uint32_t length)
{
    qivKestoExActionCommand_Execute(c, s, track, code, payload, length);
}

void TrackSetupInstrumentEvent(QivKestoCueEngineContext*, QivKestoExSequenceItem*, QivKestoExSeqTrackItem* track,
                               std::int32_t kind)
{
    if (track->instrument_voice == nullptr)
        return;
    const QivKestoInstrumentEvent event{kind, kTrackSetupNoteParameter, 1.0F};
    qivKestoInstrumentPlayer_SendEvents(static_cast<QivKestoPlayerHn>(track->instrument_voice), &event, 1, 0);
}

void TrackSetupInstrumentNote(QivKestoCueEngineContext* c, QivKestoExSequenceItem* s, QivKestoExSeqTrackItem* track,
                              std::uint16_t code, const char* name, std::uint8_t value, std::uint8_t control)
{
    c->track = track;
    c->track_number = track->track_number;
    if (code == 8004 || code == 8006) {
        if (qivKestoCue_TakeParameterBlock(c) == 0)
            return;
        if (c->parameter_block != nullptr && c->parameter_block->parameters != nullptr)
            qivKestoSoundParameter_SetFloat(c->parameter_block->parameters, kTrackSetupParamValue,
                                            static_cast<float>(value));
        c->control_byte = control;
    }
    if (name != nullptr)
        qivKestoCue_StartInstrumentNote(c, name);
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(c, s);
}

void TrackSetupMidiBroadcast(QivKestoCueEngineContext*, QivKestoExSequenceItem* s, QivKestoExSeqTrackItem* track,
                             std::uint8_t channel, const std::uint8_t* block, std::uint32_t length)
{
    qivKestoExActionCommand_MidiBroadcast(track, s->playback, channel, block, length);
}

bool TrackSetupApply(QivKestoCueEngineContext* c, QivKestoExSeqTrackItem* track, std::int32_t table, std::uint16_t row,
                     std::int32_t mode)
{
    QivKestoExKcbBytes bytes{};
    if (track->parameters == nullptr || row == 0xFFFF ||
        qivKestoExKcb_GetCommandStream(c->cue_sheet, table, row, &bytes) == 0 || bytes.size == 0)
        return true;
    // Loading keeps the cue sheet's bytes writable.
    const QivKestoExCommandBytes stream{bytes.data, bytes.size, const_cast<std::uint8_t*>(bytes.data)};
    QivKestoExCueLimitRecord record{};
    std::int32_t go = 1;
    QivKestoExCommandTrackItem* before = c->current_track;
    c->current_track = &track->command;
    qivKestoExParameterCommand_Apply(track->parameters, &stream, c, &record, mode, &go);
    c->current_track = before;
    return go != 0;
}

// The stop actions run the cue's action tracks once, as a whole.
void TrackSetupRunActionRow(QivKestoExPlaybackInfo* info, QivKestoExKcbObj* kcb, std::int32_t index,
                            std::int32_t number)
{
    QivKestoExKcbTrackRow row{};
    if (qivKestoExKcb_GetActionTrackRow(kcb, index, &row) == 0 || row.targetType == QIVKESTO_ACTION_TARGET_SKIPPED)
        return;
    QivKestoExActionTarget target{};
    if (!TrackSetupReadTarget(kcb, row, &target))
        return;
    target.action_track_number = static_cast<std::uint8_t>(number);
    const QivKestoExKcbBytes stream = TrackSetupEvents(kcb, TrackSetupActionEventIndex(row));
    QivKestoCueEngineContext context;
    qivKestoCue_InitContext(&context);
    context.cue_sheet = kcb;
    context.playback = info;
    for (std::uint32_t at = 0; at + 3 <= stream.size;) {
        const std::uint16_t code = TrackSetupBe16(stream.data + at);
        const std::uint32_t size = stream.data[at + 2];
        if (at + 3 + size > stream.size)
            break;
        if (code >= 7101 && code <= 7117)
            qivKestoExActionCommand_RunTarget(&context, nullptr, info, kcb, &target, code, stream.data + at + 3, size);
        at += 3 + size;
    }
    qivKestoCue_ReleaseParameterBlocks(&context);
}

// A list of action tracks that reaches past the table is refused whole.
bool TrackSetupRowsExist(QivKestoExKcbObj* kcb, std::int32_t first, std::int32_t count)
{
    QivKestoExKcbTrackRow row{};
    return count <= 0 || (first >= 0 && qivKestoExKcb_GetActionTrackRow(kcb, first + count - 1, &row) != 0);
}

bool TrackSetupRunsStopActions(std::int32_t reason)
{
    return reason == 0 || reason == 2 || reason == 40 || reason == QIVKESTO_STOP_BY_ACTION ||
           reason == QIVKESTO_STOP_CATEGORY_BY_ACTION || reason == QIVKESTO_STOP_SEQUENCE_END_BY_ACTION;
}

} // namespace

std::int32_t qivKestoCue_AttachTavens(const QivKestoExTavenAttach* attach)
{
    if (attach == nullptr || attach->set == nullptr || attach->count <= 0)
        return 0;
    return attach->kind == QIVKESTO_TAVENS_GLOBAL ? TrackSetupAttachGlobal(*attach) : TrackSetupAttachList(*attach);
}

void qivKestoCue_SetUpActionTracks(QivKestoCueEngineContext* c, std::int32_t first, std::int32_t count,
                                   QivKestoExSequenceItem* s)
{
    if (c == nullptr || s == nullptr || !TrackSetupRowsExist(s->cue_sheet, first, count))
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoExKcbTrackRow row{};
        if (qivKestoExKcb_GetActionTrackRow(s->cue_sheet, first + i, &row) == 0)
            return;
        if (row.targetType == QIVKESTO_ACTION_TARGET_SKIPPED)
            continue;
        bool stop = false;
        QivKestoExSeqActionTargetItem* target = TrackSetupTakeTarget(s->cue_sheet, row, &stop);
        if (stop)
            return;
        QivKestoExSeqTrackItem* track = TrackSetupTake(c, s, TrackSetupActionEventIndex(row));
        if (track == nullptr) {
            qivKestoExSequencer_FreeActionTargetItem(target);
            return;
        }
        qivKestoExActionTarget_Of(target)->action_track_number = static_cast<std::uint8_t>(i);
        track->action_target = target;
        qivKestoExSequencer_AddTrack(s, track);
    }
}

void qivKestoCue_SetUpInstrumentTracks(QivKestoCueEngineContext* c, std::int32_t first, std::int32_t count,
                                       QivKestoExSequenceItem* s)
{
    for (std::int32_t i = 0; c != nullptr && s != nullptr && i < count; ++i) {
        QivKestoExKcbInstrumentTrackRow row{};
        if (qivKestoExKcb_GetInstrumentTrackRow(s->cue_sheet, first + i, &row) == 0)
            return;
        QivKestoExSeqTrackItem* track = TrackSetupTake(c, s, row.eventIndex);
        if (track == nullptr)
            return;
        track->command_index = row.commandIndex;
        const std::int32_t tavens = static_cast<std::int32_t>(row.localTavens.size / 2);
        QivKestoExTavenAttach attach{track->parameters, s->parameters, s->cue_sheet, tavens, row.localTavens.data,
                                     0, QIVKESTO_TAVENS_LIST, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
        qivKestoCue_AttachTavens(&attach);
        for (std::int32_t t = 0; t < tavens; ++t) {
            const std::uint16_t id = TrackSetupBe16(row.localTavens.data + 2 * t);
            QivKestoExKcbTavenRow taven{};
            if (qivKestoExKcb_GetTavenRow(s->cue_sheet, id, &taven) == 0) {
                qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2020050102:The specified TAVEN(%d) cannot be found.", id);
                continue;
            }
            bool instrumentGraph = false;
            for (std::int32_t g = 0; g < taven.graphCount && !instrumentGraph; ++g)
                instrumentGraph = qivKestoExKcb_GetTavenGraphType(s->cue_sheet, id, g) == 1;
            if (!instrumentGraph)
                continue;
            if (taven.type == kTrackSetupTimeTavenType) {
                track->time_taven = id;
            } else if (qivKestoSeqTrack_AddTaven(track, static_cast<std::int16_t>(id), TrackSetupLimit(track->parameters)) ==
                       0) {
                qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2020050101:This sound uses TAVEN more than %d.",
                               TrackSetupLimit(track->parameters));
            } else if (taven.defaultControlFlag != 0 && track->parameters != nullptr &&
                       qivKestoSoundParameter_FindControl(track->parameters, KESTO_CONTROL_CUE_SHEET + taven.controlId) <
                           0) {
                qivKestoSoundParameter_SetControl(track->parameters, KESTO_CONTROL_CUE_SHEET + taven.controlId,
                                                  taven.defaultControl, 1);
            }
        }
        c->track = track;
        c->track_number = track->track_number;
        const std::int32_t player = qivKestoCue_RequestPluginVoice(c, kTrackSetupPluginInterface,
                                                                   kTrackSetupPluginChannels, kTrackSetupPluginRate);
        // A voice that cannot be had ends the instrument tracks here.
        if (player < 0) {
            qivKestoExSequencer_FreeTrackItem(track, c->playback);
            return;
        }
        track->instrument_player_id = player;
        track->instrument_player =
            c->playback != nullptr && c->playback->player != nullptr ? qivKestoExPlayer_GetSoundPlayer(c->playback->player)
                                                                     : nullptr;
        track->instrument_voice =
            g_trackSetupVoiceResolver != nullptr ? g_trackSetupVoiceResolver(c->playback, player) : nullptr;
        if (g_trackSetupInstanceCallback != nullptr && track->instrument_voice != nullptr) {
            const QivKestoExInstrumentDescription description{static_cast<std::uint16_t>(row.pluginIndex),
                                                              row.pluginName, row.configParameters.data,
                                                              row.numConfigParameters};
            g_trackSetupInstanceCallback(g_trackSetupInstanceObject, 0, &description, 0, 0, track->instrument_voice);
        }
        qivKestoExSequencer_AddTrack(s, track);
    }
}

void qivKestoCue_SetUpMidiTracks(QivKestoCueEngineContext* c, std::int32_t first, std::int32_t count,
                                 QivKestoExSequenceItem* s)
{
    for (std::int32_t i = 0; c != nullptr && s != nullptr && i < count; ++i) {
        QivKestoExKcbMidiTrackRow row{};
        if (qivKestoExKcb_GetMidiTrackRow(s->cue_sheet, first + i, &row) == 0)
            return;
        QivKestoExSeqTrackItem* track = TrackSetupTake(c, s, row.eventIndex);
        if (track == nullptr)
            return;
        track->command_index = row.commandIndex;
        track->track_number = static_cast<std::uint16_t>(i);
        track->midi_volume = 127;
        track->midi_expression = 127;
        track->pitch_bend_range = 2;
        track->midi_channel = static_cast<std::uint8_t>(row.channel);
        track->us_per_quarter = 500000;
        track->ticks_per_quarter = row.ticksPerQuarter != 0 ? row.ticksPerQuarter : 480;
        track->program_number = static_cast<std::int16_t>(row.program);
        track->row_refs[1] = row.parameterPallet == 0xFFFF ? -1 : row.parameterPallet;
        if (!TrackSetupApply(c, track, QIVKESTOEX_KCB_TABLE_TRACK_COMMAND, row.commandIndex, QIVKESTO_COMMAND_MODE_TRACK) ||
            !TrackSetupApply(c, track, QIVKESTOEX_KCB_TABLE_TRACK_PARAMETER_PALLET, row.parameterPallet,
                             QIVKESTO_COMMAND_MODE_LEVEL)) {
            qivKestoExSequencer_FreeTrackItem(track, c->playback);
            continue;
        }
        std::memcpy(track->rack_ids, c->rack_ids, sizeof track->rack_ids);
        QivKestoExTavenAttach local{track->parameters, s->parameters, s->cue_sheet,
                                    static_cast<std::int32_t>(row.localTavens.size / 2), row.localTavens.data, 0,
                                    QIVKESTO_TAVENS_LIST, &track->time_taven, &track->auto_modulation,
                                    track->auto_modulations, TrackSetupLimit(track->parameters), nullptr, nullptr};
        qivKestoCue_AttachTavens(&local);
        QivKestoExTavenAttach global{track->parameters, s->parameters, s->cue_sheet, row.globalTavenCount, nullptr,
                                     row.globalTavenStart, QIVKESTO_TAVENS_GLOBAL, nullptr, &track->auto_modulation,
                                     nullptr, 0, nullptr, nullptr};
        if (row.globalTavenStart != 0xFFFF)
            qivKestoCue_AttachTavens(&global);
        qivKestoExSequencer_AddTrack(s, track);
    }
}

void qivKestoCue_SetInstrumentVoiceResolver(QivKestoExInstrumentVoiceFunc resolver)
{
    g_trackSetupVoiceResolver = resolver;
}

void qivKestoCue_SetInstrumentInstanceCallback(QivKestoExInstrumentInstanceFunc callback, void* object)
{
    qivKestoEx_EnterLock();
    g_trackSetupInstanceCallback = callback;
    g_trackSetupInstanceObject = object;
    qivKestoEx_LeaveLock();
}

void qivKestoExPlaybackInfo_RunStopActions(QivKestoExPlaybackInfo* info, std::int32_t reason)
{
    if (info == nullptr || info->stop_actions_done != 0)
        return;
    info->stop_actions_done = 1;
    if (!TrackSetupRunsStopActions(reason) || info->data_kind < 1 || info->data_kind > 3 ||
        info->sequence_playback != 0 || info->cue_sheet == nullptr)
        return;
    QivKestoExKcbCueRow cue{};
    if (qivKestoExKcb_GetCueRow(info->cue_sheet, info->cue_index, &cue) == 0)
        return;
    QivKestoExKcbSequenceRow row{};
    const bool found = cue.referenceType == QIVKESTO_ITEM_SEQUENCE
                           ? qivKestoExKcb_GetSequenceRow(info->cue_sheet, cue.referenceIndex, &row) != 0
                           : cue.referenceType == QIVKESTO_ITEM_BLOCK_SEQUENCE &&
                                 qivKestoExKcb_GetBlockSequenceRow(info->cue_sheet, cue.referenceIndex, &row) != 0;
    if (!found || row.actionTrackStart == 0xFFFF ||
        !TrackSetupRowsExist(info->cue_sheet, row.actionTrackStart, row.actionTrackCount))
        return;
    for (std::int32_t i = 0; i < row.actionTrackCount; ++i)
        TrackSetupRunActionRow(info, info->cue_sheet, row.actionTrackStart + i, i);
}

void qivKestoCue_InstallTrackSetup()
{
    static const bool done = [] {
        QivKestoExTrackKindHooks hooks{};
        hooks.setUpBefore = TrackSetupBeforeTracks;
        hooks.setUpAfter = TrackSetupAfterTracks;
        hooks.trackAdded = TrackSetupStartTrack;
        hooks.action = TrackSetupAction;
        hooks.instrumentNote = TrackSetupInstrumentNote;
        hooks.instrumentEvent = TrackSetupInstrumentEvent;
        hooks.midiBroadcast = TrackSetupMidiBroadcast;
        qivKestoCue_SetTrackKindHooks(&hooks);
        qivKestoExPlaybackInfo_SetStopActionRunner(qivKestoExPlaybackInfo_RunStopActions);
        return true;
    }();
    (void)done;
}
