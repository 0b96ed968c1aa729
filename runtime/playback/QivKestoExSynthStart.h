#pragma once

#include <cstdint>

// Starts of synths (item type 2) and sequences (item type 3) with the choice
// of their tracks, and the track hooks that run each track's commands and
// age its items in the sequencer's step. Installed once with the library's
// built-in modules.
void qivKestoCue_InstallSynthStart();

// What the player's track-info notification receives when a selection
// chooses a track.
struct QivKestoExPlaybackTrackInfo {
    std::uint32_t playbackId;
    std::int32_t selectionType;
    std::int32_t trackNumber;
};
