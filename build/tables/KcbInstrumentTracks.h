#pragma once

#include <cstdint>

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
class KfTomInstrumentTrack;
class KfTomMIDITrack;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

// Tracks that play an instrument plug-in or MIDI data; both tables exist
// from version 1.35.0.0 on.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomCueSheet;

// "InstrumentPluginTrackTable", one row per instrument track of the cue
// sheet; its events and commands go into the shared track tables.
class MakeInstrumentPluginTable : public MakeBinaryTableBase {
public:
    explicit MakeInstrumentPluginTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeInstrumentPluginTable() override;

    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeInstrumentPluginTrackRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                                      const QivKestoForge::KfTomObjects::KfTomInstrumentTrack& track);
};

// Appends the cue sheet's MIDI tracks to the binary's shared MIDI-track
// table. The header does not carry that table: what the tracks leave in the
// binary are their streams in the shared track tables and their global
// curves in the global reference list.
class MakeMIDITrackTable : public MakeBinaryTableBase {
public:
    explicit MakeMIDITrackTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeMIDITrackTable() override;

    void Make(const KfTomCueSheet& cueSheet);
    // The track's row, kNoRow when the version has no MIDI-track table.
    std::uint16_t AddMIDITrack(const KfTomCueSheet& cueSheet, const QivKestoForge::KfTomObjects::KfTomMIDITrack& track);

private:
    bool DefineSharedTable();
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
