#pragma once

#include "build/tables/KcbHeaderTable.h"

// The preview update of one edited cue: its rebuilt synths, sequences,
// tracks, curves, block sequences, blocks and action tracks as rows of one
// "Update" table, which the previewer applies by the objects' ids in place
// of a whole cue-sheet binary.
namespace Qivx::Zel2::TomToBinary {

// The serialized "Update" table; empty when either pointer is missing or
// nothing could be written, with the reason sent to the error callback.
// Releases both pointers.
Bytes UpdateKcb(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                const BinaryVersion& kcbVersion, CueSheetPtr cueSheet, ConfigPtr config);

// The body of UpdateKcb on a prepared converter: always a preview binary
// without folding, each stream in its own row.
Bytes MakeKcbUpdate(Converter& converter, const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                    const QivKestoForge::KfTomObjects::KfTomConfig& config);

} // namespace Qivx::Zel2::TomToBinary
