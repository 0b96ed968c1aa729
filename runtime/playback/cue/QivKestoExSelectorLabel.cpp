#include "runtime/playback/cue/QivKestoExSelectorLabel.h"

#include "runtime/playback/cue/QivKestoExCueEngineContext.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"

std::int32_t qivKestoCue_IsSelectorLabelSet(const QivKestoExPlaybackInfo* playback, std::uint32_t label)
{
    if (label == QIVKESTO_NO_SELECTOR_LABEL)
        return 1;
    const QivKestoExPlayerParameter* store =
        playback != nullptr && playback->player != nullptr ? playback->player->parameter : nullptr;
    for (std::int32_t i = 0; store != nullptr && i < store->selectorLabelCount; ++i) {
        if (store->selectorLabels[i] == label)
            return 1;
    }
    return 0;
}

std::int32_t qivKestoCue_GateTrackStart(QivKestoCueEngineContext* c, const QivKestoExSequenceItem* s,
                                        std::int32_t itemType)
{
    QivKestoExSeqTrackItem* track = c->track;
    if (s == nullptr || track == nullptr)
        return 1;
    // A plain sequence started on a forced track plays that track as it is.
    if (s->kind == 0 && s->forced_track_start != 0)
        return 1;
    if (s->sequence_type != QIVKESTO_SELECT_POLYPHONIC && s->sequence_type != QIVKESTO_SELECT_TRANSITION_BY_SELECTOR)
        return 1;
    if (s->sequence_type == QIVKESTO_SELECT_TRANSITION_BY_SELECTOR) {
        track->pending_item = static_cast<std::int16_t>(c->item_index);
        track->pending_item_type = static_cast<std::uint32_t>(itemType);
        track->pending_offset_us = static_cast<std::int32_t>(c->start_offset_us);
    }
    return qivKestoCue_IsSelectorLabelSet(c->playback, track->selector_label);
}

std::int32_t qivKestoCue_HasTrackWithSetLabel(const QivKestoExPlaybackInfo* playback, const QivKestoExSequenceItem* s)
{
    for (const QivKestoExSeqTrackItem* track = s != nullptr ? s->tracks_head : nullptr; track != nullptr;
         track = track->next)
        if (qivKestoCue_IsSelectorLabelSet(playback, track->selector_label) != 0)
            return 1;
    return 0;
}
