#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExTrackSetup.h"

// The walks that hand an action's pause, mute and fade to the sequences of
// a playback. The sequences carry the fade; a finished mute pauses the
// playback and a finished fade-out stops it (reason 69).

namespace {

template <typename Visit>
bool PbTransitionEachSequence(QivKestoExPlaybackInfo* info, Visit visit)
{
    const auto* sequence = static_cast<const QivKestoExSequenceInfo*>(info != nullptr ? info->sequence : nullptr);
    if (sequence == nullptr)
        return false;
    for (QivKestoExSequenceItem* item = sequence->items_head; item != nullptr;) {
        QivKestoExSequenceItem* next = item->next;
        visit(item);
        item = next;
    }
    return true;
}

// Pause and resume as the application does them by playback id.
void PbTransitionPause(QivKestoExPlaybackInfo* info, bool pause)
{
    if (pause)
        qivKestoExPlaybackInfo_SetPauseFlags(info, QIVKESTOEX_PAUSE_BY_APPLICATION, true);
    else
        qivKestoExPlaybackInfo_SetPauseFlags(info, 0xFFFFU, false);
}

} // namespace

void qivKestoExPlaybackInfo_HoldForTransition(QivKestoExPlaybackInfo* info, const QivKestoExTransitionRequest& request)
{
    if (info == nullptr || info->sequence == nullptr)
        return;
    PbTransitionPause(info, request.flag != 0);
    PbTransitionEachSequence(info, [&request](QivKestoExSequenceItem* item) {
        qivKestoSequence_RequestPause(item, request.flag != 0 ? 1 : 0);
    });
}

void qivKestoExPlaybackInfo_ReleaseFromTransition(QivKestoExPlaybackInfo* info,
                                                  const QivKestoExTransitionRequest& request)
{
    if (info == nullptr || info->sequence == nullptr)
        return;
    PbTransitionEachSequence(info, [&request](QivKestoExSequenceItem* item) {
        qivKestoSequence_RequestMuteFade(item, request.flag, request.time_ms, request.curve_type,
                                         request.curve_strength);
    });
    // A finished mute paused the playback; unmuting lets it run again.
    if (request.flag == 0)
        PbTransitionPause(info, false);
}

void qivKestoExPlaybackInfo_EndSequenceByAction(QivKestoExPlaybackInfo* info, const QivKestoExTransitionRequest& request)
{
    if (info == nullptr || info->sequence == nullptr)
        return;
    PbTransitionEachSequence(info, [&request](QivKestoExSequenceItem* item) {
        qivKestoSequence_RequestFadeOut(item, request.time_ms, request.curve_type, request.curve_strength);
    });
    if (const auto freeBeatSync = qivKestoExPlaybackInfo_GetReleaseHooks().free_beat_sync)
        freeBeatSync(info);
    qivKestoExPlaybackInfo_RunStopActions(info, QIVKESTOEX_STOP_REASON_SEQUENCE_END_BY_ACTION);
}
