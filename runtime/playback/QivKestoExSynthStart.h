#pragma once

// Starts of synths (item type 2) and sequences (item type 3) with the choice
// of their tracks, and the track hooks that run each track's commands and
// age its items in the sequencer's step. Installed once with the library's
// built-in modules.
void qivKestoCue_InstallSynthStart();
