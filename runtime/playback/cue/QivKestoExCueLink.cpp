#include "runtime/playback/cue/QivKestoExCueLink.h"

#include <cstring>

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"

namespace {

// The module number that child playbacks of links carry in their records.
constexpr std::int32_t kCueLinkChildModule = 3;

// The name of the cue a playback plays, when it has one. Playbacks keep
// their cue's index, also when they were selected by id.
const char* CueLinkCueName(const QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr || playback->cue_sheet == nullptr)
        return nullptr;
    if (playback->data_kind == QIVKESTOEXPLAYER_DATA_CUE_NAME && playback->cue_name != nullptr)
        return playback->cue_name;
    if (playback->data_kind < QIVKESTOEXPLAYER_DATA_CUE_ID || playback->data_kind > QIVKESTOEXPLAYER_DATA_CUE_INDEX ||
        playback->cue_index >= qivKestoExKcb_GetNumCues(playback->cue_sheet))
        return nullptr;
    return qivKestoExKcb_GetCueNameByIndex(playback->cue_sheet, playback->cue_index);
}

QivKestoExPlayerDataSelection CueLinkSelectionOf(const QivKestoExPlaybackInfo* playback)
{
    if (playback->parent == nullptr && playback->player != nullptr)
        return playback->player->selection;
    QivKestoExPlayerDataSelection selection{playback->data_kind, playback->cue_sheet, playback->cue_id,
                                            playback->cue_name};
    if (playback->data_kind == QIVKESTOEXPLAYER_DATA_CUE_INDEX)
        selection.value = playback->cue_index;
    return selection;
}

void CueLinkUnknownWarning(const QivKestoCueEngineContext* c)
{
    const char* cue = CueLinkCueName(c->playback);
    if (cue == nullptr || cue[0] == '\0')
        return;
    const char* sheet = qivKestoExPlaybackInfo_GetCueSheetName(c->playback);
    if (sheet == nullptr)
        sheet = qivKestoExKcb_GetName(c->cue_sheet);
    qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                   "W2021093010:Unknown link-cue was called from the cue 'Name:%s' in the KCB 'Name:%s'.",
                   reinterpret_cast<std::intptr_t>(cue), reinterpret_cast<std::intptr_t>(sheet != nullptr ? sheet : ""));
}

void CueLinkFlush(QivKestoCueEngineContext* c)
{
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(c, c->current_sequence);
}

// Each sequence of the child's own list becomes a playlist item of the
// calling track, which then stops it with the track and waits for it.
void CueLinkTieToTrack(QivKestoExPlaybackInfo* child, QivKestoExSeqTrackItem* track)
{
    const auto* root = static_cast<const QivKestoExSequenceInfo*>(child->sequence);
    for (QivKestoExSequenceItem* s = root != nullptr ? root->items_head : nullptr; s != nullptr; s = s->next) {
        QivKestoExSeqPlaylistItem* item = qivKestoExSequencer_AllocatePlaylistItem();
        if (item == nullptr)
            return;
        item->kind = s->kind != 0 ? QIVKESTOEX_SEQ_ITEM_BLOCK_SEQUENCE : QIVKESTOEX_SEQ_ITEM_SEQUENCE;
        item->id = static_cast<std::int32_t>(s->id);
        item->voice = s;
        item->owner = track;
        qivKestoExSequencer_AppendToTrack(track, item);
    }
}

// The link started by the cue engine, with the external selection (null
// for links within the cue sheet).
void CueLinkStart(QivKestoCueEngineContext* c, std::int32_t linkType, const QivKestoExPlayerDataSelection* external)
{
    QivKestoExPlaybackInfo* parent = c->playback;
    if (parent == nullptr)
        return;
    if (parent->depth >= QIVKESTO_LINK_MAX_DEPTH) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2011052403:Data hierarchy overflow.");
        return;
    }
    std::int32_t targetType = QIVKESTO_ITEM_NONE;
    std::int32_t targetIndex = -1;
    switch (linkType) {
    case QIVKESTO_ITEM_EXTERNAL_LINK: {
        QivKestoExKcbCueRow row{};
        if (qivKestoExKcb_GetCueRow(c->cue_sheet, c->item_index, &row) == 0) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082705:Could not find specified link-cue(Index:%d).",
                           c->item_index);
            return;
        }
        targetType = row.referenceType;
        targetIndex = row.referenceIndex;
        break;
    }
    case QIVKESTO_ITEM_SYNTH_LINK: targetType = QIVKESTO_ITEM_SYNTH; break;
    case QIVKESTO_ITEM_SEQUENCE_LINK: targetType = QIVKESTO_ITEM_SEQUENCE; break;
    case QIVKESTO_ITEM_BLOCK_SEQUENCE_LINK: targetType = QIVKESTO_ITEM_BLOCK_SEQUENCE; break;
    default: break;
    }
    if (targetType != QIVKESTO_ITEM_NONE && linkType != QIVKESTO_ITEM_EXTERNAL_LINK)
        targetIndex = c->item_index;

    CueLinkFlush(c);
    QivKestoExPlaybackInfo* child = qivKestoExPlaybackInfo_AllocateChild(parent, kCueLinkChildModule);
    if (child == nullptr)
        return;
    QivKestoExPlayerDataSelection selection{};
    if (external != nullptr) {
        selection = *external;
    } else {
        std::int32_t cueId = -1;
        if (qivKestoExKcb_FindCueByReference(c->cue_sheet, targetType, targetIndex, &cueId) == 0)
            cueId = -1;
        selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_CUE_ID, c->cue_sheet, cueId, nullptr};
    }
    child->data_kind = selection.kind;
    child->cue_sheet = static_cast<QivKestoExKcbHn>(selection.handle);
    child->cue_id = selection.kind == QIVKESTOEXPLAYER_DATA_CUE_ID ? selection.value : -1;
    child->cue_name = selection.kind == QIVKESTOEXPLAYER_DATA_CUE_NAME ? selection.text : nullptr;
    std::int32_t cueIndex = external != nullptr ? c->item_index : -1;
    if (external == nullptr && selection.value >= 0)
        qivKestoExKcb_FindCueById(c->cue_sheet, selection.value, &cueIndex);
    child->cue_index = static_cast<std::uint16_t>(cueIndex);
    qivKestoLog_WritePlaybackId(child, parent);

    QivKestoExCueLinkInfo info{};
    info.player = parent->player;
    info.parentPlaybackId = qivKestoExPlaybackId_FromInfo(parent);
    info.parentSelection = CueLinkSelectionOf(parent);
    info.childPlaybackId = qivKestoExPlaybackId_FromInfo(child);
    info.childSelection = selection;
    info.external = external != nullptr ? 1 : 0;
    qivKestoEx_CallCueLinkCallback(&info);

    // The target plays in the child. A sequence it makes joins the child's
    // own list, so that the child ends with it; a playlist item ties that
    // sequence to the calling track. Voices still go on the calling track.
    QivKestoCueEngineContext inner = *c;
    inner.current_sequence = nullptr;
    inner.sequence_root = nullptr;
    inner.playback = child;
    inner.parameter_block = nullptr;
    inner.taken_blocks = nullptr;
    inner.item_index = static_cast<std::uint16_t>(targetIndex);
    inner.origin = QIVKESTO_CUE_ORIGIN_CUE;
    inner.started_voices = 0;
    if (targetType != QIVKESTO_ITEM_NONE)
        qivKestoCue_StartItem(targetType, &inner);
    CueLinkFlush(&inner);
    qivKestoCue_ReleaseParameterBlocks(&inner);
    c->started_voices += inner.started_voices;
    if (c->track != nullptr)
        CueLinkTieToTrack(child, c->track);
}


} // namespace

void qivKestoCue_StartLink(QivKestoCueEngineContext* context, std::int32_t linkType)
{
    if (context != nullptr && linkType != QIVKESTO_ITEM_EXTERNAL_LINK)
        CueLinkStart(context, linkType, nullptr);
}

void qivKestoCue_StartExternalLink(QivKestoCueEngineContext* c)
{
    if (c == nullptr)
        return;
    QivKestoExKcbOutsideLinkRow row{};
    if (qivKestoExKcb_GetOutsideLinkRow(c->cue_sheet, c->item_index, &row) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082705:Could not find specified link-cue(Index:%d).",
                       c->item_index);
        return;
    }
    const char* cueName = qivKestoExKcb_GetString(c->cue_sheet, row.cueNameString);
    const bool byName = row.cueId == -1;
    const auto text = [](const char* s) { return reinterpret_cast<std::intptr_t>(s != nullptr ? s : ""); };
    QivKestoExKcbHn target = nullptr;
    std::int32_t cueIndex = -1;
    if (row.kcbNameString == -1) {
        target = byName ? (cueName != nullptr ? qivKestoExKcb_FindByCueName(cueName) : nullptr)
                        : qivKestoExKcb_FindByCueId(row.cueId);
        if (target == nullptr) {
            if (byName)
                qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082704:Could not find specified link-cue(Name:%s).",
                               text(cueName));
            else
                qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082703:Could not find specified link-cue(ID:%d).",
                               row.cueId);
            CueLinkUnknownWarning(c);
            return;
        }
    } else {
        const char* sheetName = qivKestoExKcb_GetString(c->cue_sheet, row.kcbNameString);
        target = sheetName != nullptr ? qivKestoExKcb_FindByName(sheetName, -1, nullptr) : nullptr;
        if (target == nullptr) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2021042810:Link-cue could not play. KCB(%s) is not loaded.",
                           text(sheetName));
            CueLinkUnknownWarning(c);
            return;
        }
    }
    const bool found = byName ? cueName != nullptr && qivKestoExKcb_FindCueByName(target, cueName, &cueIndex) != 0
                              : qivKestoExKcb_FindCueById(target, row.cueId, &cueIndex) != 0;
    if (!found || cueIndex < 0) {
        if (byName)
            qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                           "W2017041911:Link-cue could not play. KCB 'Name:%s' does not have cue 'Name:%s'.",
                           text(qivKestoExKcb_GetName(target)), text(cueName));
        else
            qivErr_Notify2(QIV_ERR_LEVEL_WARNING,
                           "W2017041912:Link-cue could not play. KCB 'Name:%s' does not have cue 'ID:%d'.",
                           text(qivKestoExKcb_GetName(target)), row.cueId);
        CueLinkUnknownWarning(c);
        return;
    }
    // The cue's own copy of its name outlives the link's string table.
    const char* ownName = byName ? qivKestoExKcb_GetCueNameByIndex(target, cueIndex) : nullptr;
    const QivKestoExPlayerDataSelection selection{
        byName ? QIVKESTOEXPLAYER_DATA_CUE_NAME : QIVKESTOEXPLAYER_DATA_CUE_ID, target, byName ? -1 : row.cueId,
        ownName != nullptr ? ownName : cueName};
    QivKestoExKcbObj* sheet = c->cue_sheet;
    const std::uint16_t index = c->item_index;
    c->cue_sheet = target;
    c->item_index = static_cast<std::uint16_t>(cueIndex);
    CueLinkStart(c, QIVKESTO_ITEM_EXTERNAL_LINK, &selection);
    c->cue_sheet = sheet;
    c->item_index = index;
}

void qivKestoCue_InstallLinks()
{
    static const bool done = [] {
        qivKestoCue_SetItemStarter(QIVKESTO_ITEM_EXTERNAL_LINK, qivKestoCue_StartExternalLink);
        qivKestoCue_SetItemStarter(QIVKESTO_ITEM_SYNTH_LINK,
                                   [](QivKestoCueEngineContext* c) { CueLinkStart(c, QIVKESTO_ITEM_SYNTH_LINK, nullptr); });
        qivKestoCue_SetItemStarter(QIVKESTO_ITEM_SEQUENCE_LINK, [](QivKestoCueEngineContext* c) {
            CueLinkStart(c, QIVKESTO_ITEM_SEQUENCE_LINK, nullptr);
        });
        qivKestoCue_SetItemStarter(QIVKESTO_ITEM_BLOCK_SEQUENCE_LINK, [](QivKestoCueEngineContext* c) {
            CueLinkStart(c, QIVKESTO_ITEM_BLOCK_SEQUENCE_LINK, nullptr);
        });
        return true;
    }();
    (void)done;
}
