#include "runtime/playback/player/QivKestoExPlaybackControl.h"

#include "runtime/base/QivErr.h"
#include "runtime/playback/command/QivKestoExActionCommand.h"
#include "runtime/playback/player/QivKestoExComplexInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/player/QivKestoSoundLock.h"

// The walks over a live playback tree that reach its sounds' complex infos
// and its sequences, and the player-wide stops by cue sheet.

namespace {

QivKestoExSequenceInfo* SequenceOf(const QivKestoExPlaybackInfo* info)
{
    return static_cast<QivKestoExSequenceInfo*>(info->sequence);
}

// Calls `visit` for every sequence item of the playback's own sequence, or,
// when it has none, for every running item that belongs to it; false when
// nothing was visited.
template <typename Visit>
bool EachSequenceItem(QivKestoExPlaybackInfo* info, Visit visit)
{
    bool visited = false;
    if (QivKestoExSequenceInfo* own = SequenceOf(info)) {
        for (QivKestoExSequenceItem* item = own->items_head; item != nullptr;) {
            QivKestoExSequenceItem* next = item->next;
            visit(item);
            visited = true;
            item = next;
        }
        return visited;
    }
    for (QivKestoExSequenceInfo* running = qivKestoExSequencer_GetFirstRunning(); running != nullptr;
         running = running->next)
        for (QivKestoExSequenceItem* item = running->items_head; item != nullptr; item = item->next)
            if (item->playback == info) {
                visit(item);
                visited = true;
            }
    return visited;
}

bool IsCuePlaybackOf(const QivKestoExPlaybackInfo* info, QivKestoExKcbHn kcb)
{
    // A sequence selection reads its cue sheet as a cue does.
    const bool cue = (info->data_kind >= QIVKESTOEXPLAYER_DATA_CUE_ID &&
                      info->data_kind <= QIVKESTOEXPLAYER_DATA_CUE_INDEX) ||
                     info->data_kind == QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX;
    return cue && info->cue_sheet == kcb;
}

// Every playback of every player, under the locks the caller holds.
template <typename Visit>
void EachPlayback(Visit visit)
{
    for (std::int32_t list = 0; list < 2; ++list)
        for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(list); link != nullptr; link = link->next)
            for (auto* info = static_cast<QivKestoExPlaybackInfo*>(link->player->playbackHead); info != nullptr;) {
                auto* next = info->pool_node.next;
                visit(info);
                info = next;
            }
}

// The fader's two marks exclude each other: the playback that faded in
// before is the one fading out now.
QivKestoExPlaybackInfo* MarkForFader(QivKestoExPlaybackId id, bool fadeIn)
{
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    if (info != nullptr) {
        info->fade_in_target = fadeIn ? 1 : 0;
        info->fade_out_target = fadeIn ? 0 : 1;
    }
    return info;
}

} // namespace

KestoComplexInfo* qivKestoExPlaybackInfo_GetFirstComplexInfo(const QivKestoExPlaybackInfo* info)
{
    if (info == nullptr)
        return nullptr;
    if (const KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(info))
        for (const QivKestoExPlaybackSound* s = info->sounds_head; s != nullptr; s = s->next)
            if (KestoComplexInfo* complex = qivKestoSoundPlayer_GetComplexInfo(sp, s->complex_info_id))
                return complex;
    for (const QivKestoExPlaybackInfo* child = info->children.head; child != nullptr; child = child->child_node.next)
        if (KestoComplexInfo* complex = qivKestoExPlaybackInfo_GetFirstComplexInfo(child))
            return complex;
    return nullptr;
}

KestoComplexInfo* qivKestoExPlayback_GetFirstComplexInfo(QivKestoExPlaybackId id)
{
    KestoSoundApiLock lock;
    return qivKestoExPlaybackInfo_GetFirstComplexInfo(qivKestoExPlaybackId_GetInfo(id));
}

QivKestoExPlaybackInfo* qivKestoExPlayback_MarkFadedOut(QivKestoExPlaybackId id)
{
    return MarkForFader(id, false);
}

QivKestoExPlaybackInfo* qivKestoExPlayback_ExcludeFromTargets(QivKestoExPlaybackId id)
{
    return MarkForFader(id, true);
}

bool qivKestoExPlayer_StopPlaybacksOfKcb(QivKestoExKcbHn kcb, std::int32_t stop, std::int32_t reason)
{
    if (kcb == nullptr)
        return false;
    KestoSoundPlayerLock lock;
    bool found = false;
    const auto check = [&](QivKestoExPlaybackInfo* info) {
        if (!IsCuePlaybackOf(info, kcb))
            return;
        found = true;
        if (stop != 0)
            qivKestoExPlaybackInfo_StopImmediately(info, reason);
    };
    EachPlayback([&](QivKestoExPlaybackInfo* info) {
        check(info);
        for (QivKestoExPlaybackInfo* child = info->children.head; child != nullptr;) {
            QivKestoExPlaybackInfo* next = child->child_node.next;
            check(child);
            child = next;
        }
    });
    return found;
}

bool qivKestoExPlayer_StopNotePlaybacksOfKcb(QivKestoExKcbHn kcb, std::int32_t stop, std::int32_t reason)
{
    if (kcb == nullptr)
        return false;
    KestoSoundPlayerLock lock;
    bool found = false;
    EachPlayback([&](QivKestoExPlaybackInfo* info) {
        if (info->data_kind != QIVKESTOEXPLAYER_DATA_BANK_WAVE || info->cue_sheet != kcb)
            return;
        found = true;
        if (stop != 0)
            qivKestoExPlaybackInfo_StopImmediately(info, reason);
    });
    return found;
}

void qivKestoExPlaybackInfo_StopSequences(QivKestoExPlaybackInfo* info, std::int32_t reason)
{
    if (info == nullptr)
        return;
    if (QivKestoExSequenceInfo* sequence = SequenceOf(info)) {
        // The emptied sequence info leaves the running list at the
        // sequencer's next step.
        while (QivKestoExSequenceItem* item = sequence->items_head) {
            sequence->items_head = item->next;
            item->next = nullptr;
            qivKestoSequence_StopAll(item, reason);
            qivKestoExSequencer_FreeAnyItem(item);
        }
        sequence->items_tail = nullptr;
        sequence->item_count = 0;
        info->sequence = nullptr;
    }
    for (QivKestoExPlaybackInfo* child = info->children.head; child != nullptr; child = child->child_node.next)
        qivKestoExPlaybackInfo_StopSequences(child, reason);
}

bool qivKestoExPlaybackInfo_SignalSequences(QivKestoExPlaybackInfo* info, std::int32_t immediate, std::int32_t reason)
{
    (void)immediate;
    if (info == nullptr)
        return false;
    return EachSequenceItem(info, [reason](QivKestoExSequenceItem* item) {
        if (item->stopped == 0)
            qivKestoSequence_Mark(item, 0, reason);
    });
}

std::int32_t qivKestoExPlaybackInfo_GetSequenceStatus(const QivKestoExPlaybackInfo* info)
{
    const QivKestoExSequenceInfo* sequence = info != nullptr ? SequenceOf(info) : nullptr;
    if (sequence == nullptr || sequence->items_head == nullptr)
        return 0;
    return QIVKESTOEX_PLAYBACK_STATUS_PLAYING;
}

std::int64_t qivKestoExPlaybackInfo_GetSequenceOrigin(const QivKestoExPlaybackInfo* info)
{
    for (const QivKestoExSequenceItem* item = SequenceOf(info)->items_head; item != nullptr; item = item->next)
        if (item->playback != nullptr)
            // A sequence item of another playback of the tree has no time
            // here; one that has not stepped has no start time yet.
            return item->playback == info && item->stepped != 0 ? item->start_time_us : kQivKestoExNoSequenceOrigin;
    return kQivKestoExNoSequenceOrigin;
}

std::int64_t qivKestoExPlaybackInfo_TimeSinceSequenceStart(std::int64_t origin)
{
    if (origin == kQivKestoExNoSequenceOrigin)
        return 0;
    const std::int64_t elapsed = qivKestoExSequencer_GetCurrentTime() - origin;
    return elapsed > 0 ? elapsed / 1000 : 0;
}

std::int64_t qivKestoExPlaybackInfo_GetSequenceTime(const QivKestoExPlaybackInfo* info, std::int64_t* position)
{
    const QivKestoExSequenceInfo* sequence = info != nullptr ? SequenceOf(info) : nullptr;
    if (sequence == nullptr)
        return -1;
    // Only the position needs the walk to the playing block.
    if (position != nullptr)
        for (const QivKestoExSequenceItem* item = sequence->items_head; item != nullptr; item = item->next)
            if (item->playback != nullptr) {
                *position = 0;
                qivKestoSequence_FindPlaybackTime(item, position);
                break;
            }
    return qivKestoExPlaybackInfo_TimeSinceSequenceStart(qivKestoExPlaybackInfo_GetSequenceOrigin(info));
}

bool qivKestoExPlaybackInfo_IsSequenceStopping(const QivKestoExPlaybackInfo* info)
{
    const QivKestoExSequenceInfo* sequence = info != nullptr ? SequenceOf(info) : nullptr;
    const QivKestoExSequenceItem* first = sequence != nullptr ? sequence->items_head : nullptr;
    if (first != nullptr && first->kind != 0)
        first = first->current_block;
    if (first == nullptr)
        return info != nullptr && info->stop_requested != 0;
    return first->stopped != 0;
}

void qivKestoExPlaybackInfo_ApplyActionParameter(QivKestoExPlaybackInfo* info,
                                                 const QivKestoExSeqActionParameterItem* item)
{
    if (info == nullptr || item == nullptr)
        return;
    EachSequenceItem(info, [item](QivKestoExSequenceItem* sequence) {
        qivKestoExActionCommand_ApplyParameterItem(sequence, item);
    });
    std::int32_t seen = 0;
    for (QivKestoExPlaybackInfo* child = info->children.head; child != nullptr; child = child->child_node.next) {
        qivKestoExPlaybackInfo_ApplyActionParameter(child, item);
        ++seen;
    }
    if (seen < info->children.count)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2013062412:Some nodes are not available. Child info list might be broken.");
}

void qivKestoExPlaybackInfo_RotateChildren(QivKestoExPlaybackInfo* info)
{
    if (info == nullptr || info->children.head == nullptr || info->children.head == info->children.tail)
        return;
    QivKestoExPlaybackInfo* first = info->children.head;
    info->children.head = first->child_node.next;
    first->child_node.next = nullptr;
    info->children.tail->child_node.next = first;
    info->children.tail = first;
}
