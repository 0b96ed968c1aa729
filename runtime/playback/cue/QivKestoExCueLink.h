#pragma once

#include <cstdint>

#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"

// Link cues: a link item plays another item of the cue sheet (a synth, a
// sequence or a block sequence), or a cue of another loaded cue sheet, as a
// child playback of its own, so the linked item has its own playback id,
// categories and limits.

struct QivKestoCueEngineContext;

// Links stop at this hierarchy depth of the calling playback.
inline constexpr std::uint8_t QIVKESTO_LINK_MAX_DEPTH = 8;

// What the cue-link callback receives, once per link.
struct QivKestoExCueLinkInfo {
    QivKestoExPlayerHn player;
    QivKestoExPlaybackId parentPlaybackId;
    QivKestoExPlayerDataSelection parentSelection;
    QivKestoExPlaybackId childPlaybackId;
    QivKestoExPlayerDataSelection childSelection;
    std::int32_t external; // 1 for a cue of another cue sheet
};

// Item types 6, 7 and 9: the context's item index is the target's row.
void qivKestoCue_StartLink(QivKestoCueEngineContext* context, std::int32_t linkType);
// Item type 5: the context's item index is the row of the OutsideLinkTable.
void qivKestoCue_StartExternalLink(QivKestoCueEngineContext* context);

// Installs the starters of the link item types in the cue engine.
void qivKestoCue_InstallLinks();
