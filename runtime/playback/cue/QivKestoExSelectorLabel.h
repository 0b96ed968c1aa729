#pragma once

#include <cstdint>

// Selector labels decide which tracks of a selector sequence play: a track
// whose set-up names a label starts its sounds only while the player holds
// that label. Labels are kept as selector index × 65536 + label index.

struct QivKestoCueEngineContext;
struct QivKestoExPlaybackInfo;
struct QivKestoExSequenceItem;

inline constexpr std::uint32_t QIVKESTO_NO_SELECTOR_LABEL = 0xFFFFFFFFU;

// 1 when the playback's player holds the label (a track without label is
// never held back).
std::int32_t qivKestoCue_IsSelectorLabelSet(const QivKestoExPlaybackInfo* playback, std::uint32_t label);

// Whether the context's track may start an item of the type in the
// sequence. Polyphonic and selector-transition sequences start a labelled
// track's items only while its label is set; in a selector-transition
// sequence the track also keeps the item as its pending item, so that a
// later label change can start it.
std::int32_t qivKestoCue_GateTrackStart(QivKestoCueEngineContext* context, const QivKestoExSequenceItem* sequence,
                                        std::int32_t itemType);

// 1 when a track of the sequence has no label or one that the playback's
// player holds.
std::int32_t qivKestoCue_HasTrackWithSetLabel(const QivKestoExPlaybackInfo* playback,
                                              const QivKestoExSequenceItem* sequence);
