#pragma once

#include <cstdint>

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomActionTrack;
class KfTomCueSheet;
class KfTomTrack;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomActionTrack;
using QivKestoForge::KfTomObjects::KfTomCueSheet;
using QivKestoForge::KfTomObjects::KfTomTrack;

// Appends tracks to the binary's shared track table as the sequence, block
// sequence and block makers reach them; the header nests the table last.
class MakeTrackTable : public MakeBinaryTableBase {
public:
    explicit MakeTrackTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeTrackTable() override;

    // The track's new row, or kNoRow when the version has no track table.
    // The first track of a binary defines the table's columns.
    std::uint16_t AddTrack(const KfTomCueSheet& cueSheet, const KfTomTrack& track);

    // Per track: its commands (type 3, or 131 for the first cue's item), its
    // pallet (13) when it has one, and its events (15, or 143).
    void MakeUpdateRows(const KfTomCueSheet& cueSheet, const std::vector<KfTomTrack*>& tracks,
                        QivUtfDefScript& update);

private:
    std::uint16_t MakeTrackRow(const KfTomCueSheet& cueSheet, const KfTomTrack& track);
};

// The action-track table: the track layout whose target columns say what
// the track's events act on.
class MakeActionTrackTable : public MakeBinaryTableBase {
public:
    explicit MakeActionTrackTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeActionTrackTable() override;

    // "ActionTrackTable"; the events go into the shared track-event table.
    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeActionTrackRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                            const KfTomActionTrack& track);
    // One row of type 143 per action track, carrying its events.
    void MakeUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update);
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
