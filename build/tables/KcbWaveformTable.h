#pragma once

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
class KfTomWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

// The waveform table of a cue-sheet binary: one row per waveform of the cue
// sheet, so that every cue, synth or command playing one waveform object
// refers to the same row.
class MakeWaveformTable : public MakeBinaryTableBase {
public:
    explicit MakeWaveformTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeWaveformTable() override;

    void Make(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header);

private:
    // The lip-morph counter numbers the waveforms with lip-sync data.
    void MakeWaveformRow(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                         std::uint32_t row, const QivKestoForge::KfTomObjects::KfTomWaveform& waveform,
                         std::uint16_t& lipMorphCounter) const;
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
