#pragma once

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
class KfTomStreamKwb;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::TomToBinary {

const UtfTableSchema& StreamKwbSchema();
const UtfTableSchema& StreamKwbHeaderSchema();

namespace MakeBinaryTable {

// The cue-sheet binary's columns of stream wave banks: their names and
// hashes, a copy of each bank's archive header and the runtime's work area.
class MakeStreamKwbTable : public MakeBinaryTableBase {
public:
    explicit MakeStreamKwbTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeStreamKwbTable() override;

    // False, reported, when a bank cannot be read or is no archive.
    bool Make(QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header);

private:
    void MakeStreamKwbRow(QivUtfDefScript& table, std::uint32_t row,
                          const QivKestoForge::KfTomObjects::KfTomStreamKwb& bank);
    bool MakeAfs2HeaderTable(QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    bool ReadAfs2Header(QivUtfDefScript& table, std::uint32_t row,
                        const QivKestoForge::KfTomObjects::KfTomStreamKwb& bank);
};

} // namespace MakeBinaryTable

// Sets the header's alignments and writes "PaddingArea" (and, by binary type,
// the stream work columns again).
void MakeStreamKwbWorkArea(MakeBinaryTable::MakeBinaryTableBase& converter,
                           const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header,
                           const UtfTableSchema& headerSchema);

} // namespace Qivx::Zel2::TomToBinary
