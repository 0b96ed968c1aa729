#pragma once

#include "framework/reflection/TypeInfo.h"

// Exact-class tests of a type description: a class derived from a member
// of a set, and the sets' bases, do not pass. They read only the static
// type descriptions, so any thread may ask.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// Items placed on a track's timeline: waveform regions, sub-synths, and
// links to a cue of the same or of another cue sheet.
bool IsTrackItemSynthType(const TypeInfo& type);
// The five marker events.
bool IsMarkerEventType(const TypeInfo& type);
bool IsBeatSyncParamType(const TypeInfo& type);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
