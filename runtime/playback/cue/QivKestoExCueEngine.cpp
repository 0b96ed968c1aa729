#include "runtime/playback/cue/QivKestoExCueEngine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExUtfRow.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSelectorLabel.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

namespace {

constexpr std::int32_t kCueItemTypes = 13;
constexpr std::int32_t kCueParamRack = 184;
constexpr std::int32_t kCueParamLength = 122;
constexpr std::int32_t kCueReasonCut = 52;
constexpr std::int32_t kCueBlockStatusBase = 13;

std::uint16_t g_cueForcedTrack = 0xFFFF;
QivKestoCueVoiceRequestFunc g_cueVoiceRequest = nullptr;
QivKestoCueItemStarter g_cueStarters[kCueItemTypes] = {};

// The voice requests of a player: waveform elements go on the playback's
// sound player; a commit starts them as one sound of the playback.
std::int32_t CueDefaultVoiceRequest(std::int32_t kind, void* record, QivKestoExPlaybackInfo* playback)
{
    if (kind == QIVKESTO_VOICE_REQUEST_COMMIT) {
        QivKestoExSoundRequest commit{};
        return qivKestoExPlayer_HandleSoundRequest(4, &commit, playback);
    }
    if (kind != QIVKESTO_VOICE_REQUEST_WAVEFORM || record == nullptr)
        return -1;
    const auto& w = *static_cast<const QivKestoCueWaveformRequest*>(record);
    QivKestoExSoundRequest r{};
    r.streaming_type = w.streaming;
    r.memory_bank = static_cast<QivKestoKwbHn>(w.memory_bank);
    r.memory_wave_id = w.memory_wave_id;
    r.stream_bank = static_cast<QivKestoKwbHn>(w.stream_bank);
    r.stream_wave_id = w.stream_wave_id;
    r.codec = w.encode_type;
    r.channels = w.channels;
    r.sampling_rate = w.sampling_rate;
    r.float_setting = w.switch_value;
    r.group = w.voice_limit_group >= 0 ? static_cast<std::uint16_t>(w.voice_limit_group) : 65535;
    r.parameter = w.parameters;
    if (w.parameters != nullptr) {
        if (w.output_port != nullptr)
            qivKestoSoundParameter_SetOutputPort(w.parameters, w.output_port);
        else if (w.rack_id >= 0)
            qivKestoSoundParameter_SetInt(w.parameters, kCueParamRack, w.rack_id);
    }
    return qivKestoExPlayer_HandleSoundRequest(0, &r, playback);
}

// A global TAVEN's automatic modulation as the configuration stores it.
bool CueReadConfigModulation(std::int32_t index, std::uint8_t* trigger, KestoAutoModulationRecord* record)
{
    QivUtfHn table = qivKestoExKcf_GetTable(QIVKESTOEX_KCF_TABLE_AUTO_MODULATION);
    if (table == nullptr || index < 0 || index >= qivUtf_GetNumRows(table))
        return false;
    const QivKestoExUtfRow row{table, index};
    *trigger = row.U8("TriggerType");
    record->mode = row.U8("Type");
    record->duration = row.U32("Time");
    return true;
}

// Global TAVENs that the player attached to the playback: an unset control
// takes the TAVEN's default, and a modulation of trigger type 1 starts with
// the cue.
void CueApplyGlobalTavens(KestoSoundParameter* set)
{
    const std::int32_t count = qivKestoSoundParameter_GetAttachedTavenCount(set);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint16_t id = qivKestoSoundParameter_GetAttachedTavenIndex(set, i);
        QivKestoExKcfTavenInfo info{};
        if ((id & 0x8000U) == 0 || qivKestoExKcf_GetTaven(id, &info) == 0)
            continue;
        if (info.autoModulationIndex < 0) {
            const std::int32_t control = KESTO_CONTROL_CUE_SHEET + info.controlId;
            if (info.hasDefault != 0 && qivKestoSoundParameter_FindControl(set, control) < 0)
                qivKestoSoundParameter_SetControl(set, control, info.defaultControl, 1);
            continue;
        }
        std::uint8_t trigger = 0;
        KestoAutoModulationRecord record{};
        if (CueReadConfigModulation(info.autoModulationIndex, &trigger, &record) && trigger == 1)
            qivKestoSoundParameter_StartAutoModulation(set, id, &record);
    }
}

QivKestoCueVoiceRequestFunc CueVoiceRequest()
{
    return g_cueVoiceRequest != nullptr ? g_cueVoiceRequest : CueDefaultVoiceRequest;
}

bool CueStartHook(QivKestoExPlayerHn player, QivKestoExPlaybackInfo* playback)
{
    QivKestoExKcbObj* kcb = nullptr;
    std::int32_t index = -1;
    const std::int32_t found = qivKestoCue_ResolvePlayerSelection(player, &kcb, &index);
    if (index < 0 || kcb == nullptr)
        return false;
    qivKestoExPlayer_AddCueDefaultBusSend(player, playback->parameters);
    QivKestoCueStartRequest request{};
    request.voice_request = CueDefaultVoiceRequest;
    request.playback = playback;
    request.cue_sheet = kcb;
    request.index = static_cast<std::uint16_t>(index);
    request.start_offset_us = player->startTimeUs;
    request.absolute_start_time = -1;
    playback->cue_index = static_cast<std::uint16_t>(index);
    // A preview build names the cue's object, so a tool can tell its
    // playbacks apart; other builds carry none.
    playback->cue_sheet_guid = qivKestoCue_GetItemGuid(kcb, index);
    // Before the cue runs, so that the log names a playback before its
    // link cues and voices.
    qivKestoLog_WritePlaybackId(playback, nullptr);
    if (found != 0)
        qivKestoCue_StartCue(&request);
    else
        qivKestoCue_StartSequenceByIndex(&request);
    return playback->sound_count > 0 || playback->sequence != nullptr;
}

// The voices a synth starts join the voice-limit group its row names
// (none when the name is empty or the KCF has no such group).
void CueTakeVoiceLimitGroup(QivKestoCueEngineContext* c)
{
    QivKestoExKcbSynthRow row{};
    c->voice_limit_group = -1;
    if (qivKestoExKcb_GetSynthRow(c->cue_sheet, c->item_index, &row) == 0 || row.voiceLimitGroupName == nullptr ||
        row.voiceLimitGroupName[0] == '\0')
        return;
    const std::uint16_t group = qivKestoExKcf_FindVoiceLimitGroup(row.voiceLimitGroupName);
    if (group != 0xFFFF)
        c->voice_limit_group = static_cast<std::int16_t>(group);
}

void CueSequencerStage(void*, std::int32_t) { qivKestoExSequencer_ExecuteServerStep(); }

std::int32_t CueDefaultRackSamplingRate()
{
    const std::int32_t rate = qivKestoExKsr_GetOutputSamplingRate(0);
    return rate > 0 ? rate : 48000;
}

bool CueAllOnDefaultRack(const QivKestoCueEngineContext* c)
{
    for (std::int32_t i = 0; i < QIVKESTO_CUE_RACK_IDS && c->rack_ids[i] != 0xFF; ++i)
        if (c->rack_ids[i] != 0)
            return false;
    for (std::int32_t i = 0; i < QIVKESTO_CUE_OUTPUT_PORTS && c->output_ports[i] != nullptr; ++i)
        if (qivKestoExOutputPort_GetRackId(static_cast<QivKestoExOutputPortHn>(c->output_ports[i])) != 0)
            return false;
    return true;
}

} // namespace

void qivKestoCue_TakeOutputRouting(QivKestoCueEngineContext* c, const QivKestoExSeqTrackItem* track)
{
    std::fill(std::begin(c->output_ports), std::end(c->output_ports), nullptr);
    const QivKestoExPlaybackInfo* playback = c->playback;
    if (playback != nullptr && playback->output_ports[0] != nullptr)
        std::copy(std::begin(playback->output_ports), std::end(playback->output_ports), c->output_ports);
    else if (playback != nullptr && playback->rack_ids[0] != 0xFF)
        std::memcpy(c->rack_ids, playback->rack_ids, sizeof c->rack_ids);
    else if (track != nullptr)
        std::memcpy(c->rack_ids, track->rack_ids, sizeof c->rack_ids);
}

namespace {

// Sets the sequence's start offset, position and first track.
QivKestoExSeqTrackItem* CueAddImplicitTrack(QivKestoCueEngineContext* c, QivKestoExSequenceItem* sequence)
{
    QivKestoExSeqTrackItem* track = qivKestoExSequencer_AllocateTrackItem();
    if (track == nullptr)
        return nullptr;
    track->track_number = 0;
    track->depth = c->playback != nullptr ? c->playback->depth : 0;
    track->state = 0;
    qivKestoExSequencer_AddTrack(sequence, track);
    return track;
}

} // namespace

std::int32_t qivKestoCue_ResolvePlayerSelection(QivKestoExPlayerObj* player, QivKestoExKcbObj** cueSheet,
                                                std::int32_t* index)
{
    QivKestoExPlayerCueLookup& cache = player->cueLookup;
    const QivKestoExPlayerDataSelection& s = player->selection;
    // Keyed by the whole selection too: a selection written without a
    // setter must not reuse another's answer; nor one made in the tables a
    // cue sheet had before it was given new data (a caller may give them in
    // the buffer it gave before; the tables are new each time, and kept for
    // the sheet's life).
    const QivKestoExKcbObj* selected = qivKestoExPlayer_GetSelectedKcb(player);
    const void* data = selected != nullptr ? selected->tables : nullptr;
    if (cache.valid != 0 && cache.selection.kind == s.kind && cache.selection.handle == s.handle &&
        cache.selection.value == s.value && cache.selection.text == s.text && cache.data == data) {
        *cueSheet = cache.kcb;
        *index = cache.index;
        return cache.found;
    }
    const std::int32_t found = qivKestoCue_ResolveSelection(&s, cueSheet, index);
    // Failures are looked up (and reported) again.
    cache = QivKestoExPlayerCueLookup{};
    if (*index >= 0 && *cueSheet != nullptr)
        cache = QivKestoExPlayerCueLookup{1, s, *cueSheet, *index, found, data};
    return found;
}

void qivKestoCue_ResetCachedLookup(QivKestoExPlayerObj* player)
{
    if (player != nullptr)
        player->cueLookup = QivKestoExPlayerCueLookup{};
}

void qivKestoCue_Install()
{
    qivKestoExPlayer_SetCueStarter(CueStartHook);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_SEQUENCER, CueSequencerStage, nullptr);
}

QivKestoCueVoiceRequestFunc qivKestoCue_GetVoiceRequest() { return CueVoiceRequest(); }
void qivKestoCue_SetVoiceRequest(QivKestoCueVoiceRequestFunc function) { g_cueVoiceRequest = function; }

void qivKestoCue_SetItemStarter(std::int32_t itemType, QivKestoCueItemStarter starter)
{
    if (itemType >= 0 && itemType < kCueItemTypes)
        g_cueStarters[itemType] = starter;
}

void qivKestoCue_SetForcedTrack(std::uint16_t track) { g_cueForcedTrack = track; }
std::uint16_t qivKestoCue_GetForcedTrack() { return g_cueForcedTrack; }

std::int32_t qivKestoCue_ResolveSelection(const QivKestoExPlayerDataSelection* selection, QivKestoExKcbObj** cueSheet,
                                          std::int32_t* index)
{
    *index = -1;
    *cueSheet = nullptr;
    if (selection == nullptr)
        return 0;
    auto* kcb = static_cast<QivKestoExKcbObj*>(selection->handle);
    *cueSheet = kcb;
    switch (selection->kind) {
    case QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX:
        if (selection->value >= 0 && selection->value < qivKestoExKcb_GetNumSequences(kcb)) {
            *index = selection->value;
            return 0;
        }
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022012802:Not exist sequence 'Index:%d'", selection->value);
        return 0;
    case QIVKESTOEXPLAYER_DATA_CUE_ID: {
        std::int32_t found = -1;
        if (qivKestoExKcb_FindCueById(kcb, selection->value, &found) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2009121700:Not exist cue 'ID:%d'", selection->value);
            return 0;
        }
        *index = found;
        return 1;
    }
    case QIVKESTOEXPLAYER_DATA_CUE_NAME: {
        std::int32_t found = -1;
        if (qivKestoExKcb_FindCueByName(kcb, selection->text, &found) == 0) {
            // A cue sheet without cue names has reported that already.
            if (qivKestoExKcb_GetNumCues(kcb) == 0 || qivKestoExKcb_HasTable(kcb, QIVKESTOEX_KCB_TABLE_CUE_NAME, nullptr))
                qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2009121701:Not exist cue '%s'",
                               reinterpret_cast<std::intptr_t>(selection->text != nullptr ? selection->text : ""));
            return 0;
        }
        *index = found;
        return 1;
    }
    case QIVKESTOEXPLAYER_DATA_CUE_INDEX:
        if (selection->value >= 0 && selection->value < qivKestoExKcb_GetNumCues(kcb)) {
            *index = selection->value;
            return 1;
        }
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2009121702:Not exist cue 'Index:%d'", selection->value);
        return 0;
    default:
        return 0;
    }
}

void qivKestoCue_StartCue(const QivKestoCueStartRequest* request)
{
    if (g_cueVoiceRequest == nullptr)
        g_cueVoiceRequest = request->voice_request;
    QivKestoExKcbCueRow row{};
    if (qivKestoExKcb_GetCueRow(request->cue_sheet, request->index, &row) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2012082701:Could not find specified cue.");
        return;
    }
    qivKestoCue_StartEntry(row.referenceIndex, row.referenceType, request);
}

void qivKestoCue_StartSequenceByIndex(const QivKestoCueStartRequest* request)
{
    if (g_cueVoiceRequest == nullptr)
        g_cueVoiceRequest = request->voice_request;
    qivKestoCue_StartEntry(request->index, QIVKESTO_ITEM_SEQUENCE, request);
}

void qivKestoCue_InitContext(QivKestoCueEngineContext* c)
{
    std::memset(c, 0, sizeof *c);
    c->voice_limit_group = -1;
    c->combo_loop_back_index = -1;
    c->track_number = 0xFFFF;
    c->first_block_index = 0xFFFF;
    c->forced_track = 0xFFFF;
    for (std::uint16_t& category : c->categories)
        category = 0xFFFF;
    std::memset(c->rack_ids, 0xFF, sizeof c->rack_ids);
    c->velocity = 127;
    c->origin = QIVKESTO_CUE_ORIGIN_CUE;
}

void qivKestoCue_StartEntry(std::int32_t itemIndex, std::int32_t itemType, const QivKestoCueStartRequest* request)
{
    QivKestoCueEngineContext c;
    qivKestoCue_InitContext(&c);
    c.cue_sheet = request->cue_sheet;
    c.extra_parameters = request->extra_parameters;
    c.start_offset_us = request->start_offset_us;
    c.playback = request->playback;
    c.absolute_start_time = request->absolute_start_time;
    if (c.playback != nullptr)
        c.playback->start_settings = request->absolute_start_time;
    c.item_index = static_cast<std::uint16_t>(itemIndex);
    if (c.playback != nullptr && c.playback->parameters != nullptr) {
        KestoSoundParameter* set = c.playback->parameters;
        if (c.cue_sheet != nullptr && c.cue_sheet->KcbVolume != 1.0F)
            qivKestoSoundParameter_Accumulate(set, 0, std::bit_cast<std::uint32_t>(c.cue_sheet->KcbVolume));
        CueApplyGlobalTavens(set);
    }
    c.forced_track = g_cueForcedTrack;
    if (c.playback != nullptr && c.playback->player != nullptr)
        c.rng = qivKestoExPlayer_GetRng(c.playback->player);
    qivKestoCue_StartItem(itemType, &c);
    qivKestoCue_ReleaseParameterBlocks(&c);
}

void qivKestoCue_StartItem(std::int32_t itemType, QivKestoCueEngineContext* c)
{
    c->item_type = static_cast<std::uint8_t>(itemType);
    if (itemType == QIVKESTO_ITEM_SYNTH)
        CueTakeVoiceLimitGroup(c);
    if (c->parameter_block != nullptr && c->parameter_block->parameters != nullptr)
        c->parameter_block->parameters->type = kCueBlockStatusBase + itemType;
    switch (itemType) {
    case QIVKESTO_ITEM_WAVEFORM:
        qivKestoCue_StartWaveform(c);
        return;
    case QIVKESTO_ITEM_GENERATED_SOUND:
        qivKestoCue_StartGeneratedSound(c);
        return;
    case QIVKESTO_ITEM_MIDI_NOTE:
        qivKestoCue_StartMidiNote(c);
        return;
    default:
        // Types 0, 4 and 10 start nothing, as does a type whose module is
        // not there.
        if (itemType > 0 && itemType < kCueItemTypes && g_cueStarters[itemType] != nullptr)
            g_cueStarters[itemType](c);
        return;
    }
}

std::int32_t qivKestoCue_TakeParameterBlock(QivKestoCueEngineContext* c)
{
    if (c->parameter_block != nullptr)
        return 1;
    QivKestoCueParameter* block = qivKestoCueParameterPool_Allocate();
    if (block == nullptr)
        return 0;
    c->parameter_block = block;
    return 1;
}

void qivKestoCue_ReleaseParameterBlocks(QivKestoCueEngineContext* c)
{
    // A block that a playlist item took over has left the context.
    if (c->parameter_block != nullptr) {
        qivKestoCueParameterPool_Free(c->parameter_block);
        c->parameter_block = nullptr;
    }
}

std::int32_t qivKestoCue_CommitVoiceRequests(QivKestoCueEngineContext* c, QivKestoExSequenceItem* sequence)
{
    const std::int32_t result = c->playback != nullptr ? CueVoiceRequest()(QIVKESTO_VOICE_REQUEST_COMMIT, nullptr,
                                                                          c->playback)
                                                       : -1;
    if (sequence == nullptr)
        return result;
    qivKestoExSequencer_CommitPlaylistItems();
    if (result < 0)
        qivKestoExSequencer_DropQueuedItems();
    else
        qivKestoExSequencer_DeliverPlaylistItems(result);
    return 0;
}

void qivKestoCue_StartItemFromTrack(QivKestoCueEngineContext* c, QivKestoExSequenceItem* sequence,
                                    std::int32_t itemType, std::uint64_t startOffsetUs)
{
    if (c->playback == nullptr)
        return;
    c->current_sequence = sequence;
    if (qivKestoCue_GateTrackStart(c, sequence, itemType) == 0)
        return;
    c->voice_limit_group = -1;
    if (startOffsetUs != 0 && qivKestoCue_TakeParameterBlock(c) != 0 && c->parameter_block->parameters != nullptr) {
        // The offset holds the voice back: the item sounds from its first
        // sample that far into the sequence.
        KestoSoundParameter* set = c->parameter_block->parameters;
        std::int64_t delayUs = static_cast<std::int64_t>(startOffsetUs);
        if (CueAllOnDefaultRack(c) && sequence != nullptr) {
            // On the default rack the start falls on its exact sample: the
            // delay counts from the playback's fixed start sample, else from
            // the rack's time of this step, where the voice begins.
            const std::int64_t start = sequence->start_time_us + static_cast<std::int64_t>(startOffsetUs);
            const std::int64_t rate = CueDefaultRackSamplingRate();
            if (c->absolute_start_time > 0) {
                const std::int64_t position = start * rate / 1000000;
                delayUs = ((position - c->absolute_start_time) * 1000000 + rate / 2) / rate;
            } else {
                delayUs = start - qivKestoExSequencer_GetCurrentTime();
            }
        }
        qivKestoSoundParameter_SetStartDelay(set, static_cast<std::int32_t>(std::clamp<std::int64_t>(delayUs, 0, INT32_MAX)));
    }
    // A track that cuts its previous sounds takes them off while the new
    // item starts, so the new voices are told apart from the old ones.
    QivKestoExSeqTrackItem* track = c->track;
    const bool cuts = track != nullptr && track->cuts_previous != 0;
    QivKestoExSeqPlaylistItem* takenHead = nullptr;
    QivKestoExSeqPlaylistItem* takenTail = nullptr;
    std::int32_t takenCount = 0;
    if (cuts) {
        if (qivKestoExSequencer_HasQueuedItems() != 0)
            qivKestoCue_CommitVoiceRequests(c, sequence);
        takenHead = track->items_head;
        takenTail = track->items_tail;
        takenCount = track->item_count;
        track->items_head = track->items_tail = nullptr;
        track->item_count = 0;
    }
    c->origin = QIVKESTO_CUE_ORIGIN_COMMAND;
    if (sequence != nullptr && sequence->sequence_type == 8)
        c->origin = QIVKESTO_CUE_ORIGIN_SELECTOR;
    qivKestoCue_StartItem(itemType, c);
    if (cuts) {
        if (track->item_count > 0 || qivKestoExSequencer_HasQueuedItems() != 0)
            for (QivKestoExSeqPlaylistItem* item = takenHead; item != nullptr; item = item->next)
                qivKestoSeqItem_Stop(item, kCueReasonCut);
        // Back at the head, so loops and timers of the track survive.
        if (takenHead != nullptr) {
            takenTail->next = track->items_head;
            track->items_head = takenHead;
            if (track->items_tail == nullptr)
                track->items_tail = takenTail;
            track->item_count += takenCount;
        }
    }
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(c, sequence);
}

QivKestoExSequenceItem* qivKestoCue_MakeSequence(QivKestoCueEngineContext* c)
{
    QivKestoExSequenceItem* sequence = qivKestoExSequencer_AllocateSequenceItem(c->cue_sheet, c->playback);
    if (sequence == nullptr)
        return nullptr;
    sequence->item_type = c->item_type;
    if (c->current_sequence != nullptr) {
        QivKestoExSequenceItem* parent = c->current_sequence;
        sequence->child = 1;
        sequence->next = nullptr;
        if (parent->children_tail != nullptr)
            parent->children_tail->next = sequence;
        else
            parent->children_head = sequence;
        parent->children_tail = sequence;
        ++parent->child_count;
        if (sequence->parameters != nullptr && parent->parameters != nullptr) {
            qivKestoSoundParameter_SetOwner(sequence->parameters, parent->parameters);
            qivKestoSoundParameter_SetChild(sequence->parameters, parent->parameters);
        }
        return sequence;
    }
    auto* root = static_cast<QivKestoExSequenceInfo*>(c->playback != nullptr ? c->playback->sequence : nullptr);
    if (root == nullptr) {
        root = qivKestoExSequencer_AllocateSequenceInfo(c->playback);
        if (root == nullptr) {
            qivKestoExSequencer_FreeSequenceItem(sequence);
            return nullptr;
        }
        if (c->playback != nullptr)
            c->playback->sequence = root;
        qivKestoExSequencer_StartSequenceInfo(root);
    }
    c->sequence_root = root;
    qivKestoExSequencer_AddItem(root, sequence);
    return sequence;
}

QivKestoExSequenceItem* qivKestoCue_StartImplicitSequence(QivKestoCueEngineContext* c)
{
    QivKestoExSequenceItem* sequence = qivKestoCue_MakeSequence(c);
    if (sequence == nullptr)
        return nullptr;
    if (c->start_offset_us > 0) {
        sequence->start_offset_us = c->start_offset_us;
        sequence->seeking = 1;
    }
    QivKestoExSeqTrackItem* track = CueAddImplicitTrack(c, sequence);
    if (track == nullptr)
        return sequence; // the empty sequence ends in its first step
    QivKestoCueEngineContext inner = *c;
    inner.parameter_block = nullptr;
    inner.current_sequence = sequence;
    inner.track = track;
    inner.origin = QIVKESTO_CUE_ORIGIN_IMPLICIT;
    qivKestoCue_StartWaveform(&inner);
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(&inner, sequence);
    qivKestoCue_ReleaseParameterBlocks(&inner);
    c->started_voices += inner.started_voices;
    return sequence;
}

void qivKestoCue_StartWaveform(QivKestoCueEngineContext* c)
{
    if (c->origin == QIVKESTO_CUE_ORIGIN_CUE) {
        qivKestoCue_StartImplicitSequence(c);
        return;
    }
    QivKestoExKcbWaveformRow row{};
    if (qivKestoExKcb_GetWaveformRow(c->cue_sheet, c->item_index, &row) == 0) {
        // A waveform index beyond its table starts nothing.
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2012082701:Could not find specified cue.");
        return;
    }
    void* memoryBank = nullptr;
    void* streamBank = nullptr;
    if (row.streaming == 1 || row.streaming == 2) {
        if (qivKestoExKcb_IsStreamBankAttached(c->cue_sheet, row.streamKwbPortNo) == 0) {
            const char* name = qivKestoExKcb_GetStreamBankName(c->cue_sheet, row.streamKwbPortNo);
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2010053100:An KWB file [%s.kwb] is not attached to an KCB handle.",
                           reinterpret_cast<std::intptr_t>(name != nullptr ? name : ""));
            return;
        }
        streamBank = qivKestoExKcb_GetStreamBank(c->cue_sheet, row.streamKwbPortNo);
    }
    if (row.streaming != 1)
        memoryBank = qivKestoExKcb_GetMemoryBank(c->cue_sheet);
    if (qivKestoCue_TakeParameterBlock(c) == 0)
        return;
    KestoSoundParameter* first = c->parameter_block->parameters;
    if (first != nullptr && row.loopFlag != 2 && row.samplingRate > 0) {
        const std::int64_t lengthMs = static_cast<std::int64_t>(row.numSamples / row.samplingRate) * 1000 + 1000;
        const std::int64_t offsetMs = c->start_offset_us / 1000;
        const std::int64_t value = offsetMs > lengthMs ? lengthMs : lengthMs - offsetMs;
        qivKestoSoundParameter_SetInt(first, kCueParamLength, static_cast<std::int32_t>(value));
    }
    // One voice per output: the output ports, else the rack ids, else rack 0.
    std::int32_t outputs = 0;
    bool byPort = false;
    while (outputs < QIVKESTO_CUE_OUTPUT_PORTS && c->output_ports[outputs] != nullptr)
        ++outputs;
    if (outputs > 0) {
        byPort = true;
    } else {
        while (outputs < QIVKESTO_CUE_RACK_IDS && c->rack_ids[outputs] != 0xFF)
            ++outputs;
    }
    const std::int32_t count = outputs > 0 ? outputs : 1;
    const bool midi = first != nullptr && first->type == kCueBlockStatusBase + QIVKESTO_ITEM_MIDI_NOTE;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoCueParameter* block = c->parameter_block;
        if (i > 0) {
            block = qivKestoCueParameterPool_Allocate();
            if (block == nullptr)
                break;
            if (block->parameters != nullptr && first != nullptr)
                qivKestoSoundParameter_Copy(block->parameters, first);
        }
        QivKestoExSeqPlaylistItem* item = c->track != nullptr ? qivKestoExSequencer_AllocatePlaylistItem() : nullptr;
        if (c->track != nullptr && item == nullptr) {
            if (i > 0)
                qivKestoCueParameterPool_Free(block);
            break;
        }
        QivKestoCueWaveformRequest request{};
        request.control_byte = c->control_byte;
        request.voice_limit_group = c->voice_limit_group;
        request.cue_sheet = c->cue_sheet;
        request.item_index = c->item_index;
        request.streaming = row.streaming;
        request.memory_bank = memoryBank;
        request.memory_wave_id = row.memoryKwbId;
        request.stream_bank = streamBank;
        request.stream_wave_id = row.streamKwbId;
        request.encode_type = row.encodeType;
        request.channels = row.numChannels;
        request.sampling_rate = static_cast<std::int32_t>(row.samplingRate);
        request.switch_value = c->switch_value;
        request.rack_id = byPort ? -1 : (outputs > 0 ? c->rack_ids[i] : 0);
        request.output_port = byPort ? c->output_ports[i] : nullptr;
        request.parameters = block->parameters;
        request.playback_parameters = c->playback != nullptr ? c->playback->parameters : nullptr;
        request.track_parameters = c->track != nullptr ? c->track->parameters : nullptr;
        // The voice's chain runs from its own set through its track and
        // sequences to the playback, whose set is the player level it
        // belongs to (its tweens join every chain through it).
        if (block->parameters != nullptr) {
            KestoSoundParameter* up =
                request.track_parameters != nullptr ? request.track_parameters : request.playback_parameters;
            qivKestoSoundParameter_SetOwner(block->parameters, request.playback_parameters);
            qivKestoSoundParameter_SetChild(block->parameters, up);
        }
        const std::int32_t voice = CueVoiceRequest()(QIVKESTO_VOICE_REQUEST_WAVEFORM, &request, c->playback);
        if (voice < 0) {
            if (item != nullptr)
                qivKestoExSequencer_FreePlaylistItem(item);
            if (i > 0)
                qivKestoCueParameterPool_Free(block);
            continue;
        }
        ++c->started_voices;
        qivKestoExSequencer_CountStarted();
        if (item == nullptr) {
            if (i > 0)
                qivKestoCueParameterPool_Free(block);
            continue;
        }
        item->kind = midi ? QIVKESTOEX_SEQ_ITEM_MIDI_VOICE : QIVKESTOEX_SEQ_ITEM_VOICE;
        item->note = c->note_number;
        item->owner = c->track;
        item->duration_us = c->duration_us;
        item->voice_id = voice;
        item->voice = c->playback != nullptr ? qivKestoExPlaybackInfo_GetSoundPlayer(c->playback) : nullptr;
        item->delivered = -1;
        const std::uint8_t e = row.encodeType;
        if (c->element_stop != 0 && (e == 0 || e == 2 || e == 3 || e == 6 || (e >= 14 && e <= 17) || e == 20))
            item->element_stop = c->element_stop;
        item->sources[0] = c->sources[0];
        item->sources[1] = c->sources[1];
        // The item keeps the voice's parameter set alive while it plays.
        item->parameter_block = block;
        if (i == 0)
            c->parameter_block = nullptr;
        qivKestoExSequencer_QueuePlaylistItem(item);
    }
}

void qivKestoCue_StartMidiNote(QivKestoCueEngineContext* c)
{
    // Notes are looked up in the sound program bank through the MIDI track
    // module; without it a note starts nothing.
    if (g_cueStarters[QIVKESTO_ITEM_MIDI_NOTE] != nullptr)
        g_cueStarters[QIVKESTO_ITEM_MIDI_NOTE](c);
}

void qivKestoCue_StartGeneratedSound(QivKestoCueEngineContext* c)
{
    QivKestoExKcbSoundGeneratorRow row{};
    if (qivKestoExKcb_GetSoundGeneratorRow(c->cue_sheet, c->item_index, &row) == 0)
        return;
    if (qivKestoCue_TakeParameterBlock(c) == 0)
        return;
    std::int32_t outputs = 0;
    while (outputs < QIVKESTO_CUE_RACK_IDS && c->rack_ids[outputs] != 0xFF)
        ++outputs;
    const std::int32_t count = outputs > 0 ? outputs : 1;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoCueInstrumentRequest request{};
        request.control_byte = c->control_byte;
        request.voice_limit_group = c->voice_limit_group;
        request.rack_id = outputs > 0 ? c->rack_ids[i] : 0;
        request.generator_type = row.type;
        request.frequency = row.frequency;
        request.parameters = c->parameter_block->parameters;
        request.track_parameters = c->track != nullptr ? c->track->parameters : nullptr;
        const std::int32_t voice = CueVoiceRequest()(QIVKESTO_VOICE_REQUEST_GENERATED, &request, c->playback);
        if (voice < 0)
            continue;
        ++c->started_voices;
        qivKestoExSequencer_CountStarted();
        if (c->track == nullptr)
            continue;
        QivKestoExSeqPlaylistItem* item = qivKestoExSequencer_AllocatePlaylistItem();
        if (item == nullptr)
            break;
        item->kind = QIVKESTOEX_SEQ_ITEM_GENERATED;
        item->owner = c->track;
        item->duration_us = c->duration_us;
        item->voice_id = voice;
        item->voice = qivKestoExPlaybackInfo_GetSoundPlayer(c->playback);
        item->delivered = -1;
        qivKestoExSequencer_QueuePlaylistItem(item);
    }
}

void qivKestoCue_StartInstrumentNote(QivKestoCueEngineContext* c, const char* name)
{
    qivKestoCue_TakeParameterBlock(c);
    QivKestoCueInstrumentRequest request{};
    request.control_byte = c->control_byte;
    request.voice_limit_group = c->voice_limit_group;
    request.track_number = c->track_number;
    request.name = name;
    request.note = c->note_number;
    request.velocity = c->velocity;
    request.parameters = c->parameter_block != nullptr ? c->parameter_block->parameters : nullptr;
    request.track_parameters = c->track != nullptr ? c->track->parameters : nullptr;
    c->track_number = 0xFFFF;
    const std::int32_t voice = CueVoiceRequest()(QIVKESTO_VOICE_REQUEST_INSTRUMENT, &request, c->playback);
    if (voice < 0 || c->track == nullptr)
        return;
    QivKestoExSeqPlaylistItem* item = qivKestoExSequencer_AllocatePlaylistItem();
    if (item == nullptr)
        return;
    item->kind = QIVKESTOEX_SEQ_ITEM_INSTRUMENT;
    item->owner = c->track;
    item->duration_us = c->duration_us;
    item->voice_id = voice;
    item->sources[0] = c->sources[0];
    item->sources[1] = c->sources[1];
    item->parameter_block = c->parameter_block;
    c->parameter_block = nullptr;
    item->delivered = -1;
    qivKestoExSequencer_QueuePlaylistItem(item);
    ++c->started_voices;
}

std::int32_t qivKestoCue_RequestPluginVoice(QivKestoCueEngineContext* c, const char* name, std::int32_t channels,
                                            std::int32_t samplingRate)
{
    QivKestoCueInstrumentRequest request{};
    request.control_byte = c->control_byte;
    request.voice_limit_group = c->voice_limit_group;
    request.track_number = c->track_number;
    request.name = name;
    request.channels = channels;
    request.sampling_rate = samplingRate;
    request.track_parameters = c->track != nullptr ? c->track->parameters : nullptr;
    c->track_number = 0xFFFF;
    return CueVoiceRequest()(QIVKESTO_VOICE_REQUEST_PLUGIN, &request, c->playback);
}

const std::uint8_t* qivKestoCue_GetItemGuid(QivKestoExKcbObj* cueSheet, std::int32_t cueIndex)
{
    QivKestoExKcbCueRow cue{};
    if (qivKestoExKcb_GetCueRow(cueSheet, cueIndex, &cue) == 0)
        return nullptr;
    if (cue.referenceType == QIVKESTO_ITEM_SYNTH) {
        QivKestoExKcbSynthRow row{};
        if (qivKestoExKcb_GetSynthRow(cueSheet, cue.referenceIndex, &row) != 0 && row.guid.size >= 16)
            return row.guid.data;
    } else if (cue.referenceType == QIVKESTO_ITEM_SEQUENCE) {
        QivKestoExKcbSequenceRow row{};
        if (qivKestoExKcb_GetSequenceRow(cueSheet, cue.referenceIndex, &row) != 0 && row.guid.size >= 16)
            return row.guid.data;
    }
    return nullptr;
}

std::int32_t qivKestoCue_IsWaveformCue(QivKestoExKcbObj* cueSheet, std::int32_t cueIndex)
{
    QivKestoExKcbCueRow cue{};
    return qivKestoExKcb_GetCueRow(cueSheet, cueIndex, &cue) != 0 && cue.referenceType == QIVKESTO_ITEM_WAVEFORM ? 1
                                                                                                                 : 0;
}
