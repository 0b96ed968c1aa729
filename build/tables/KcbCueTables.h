#pragma once

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCue;
class KfTomCueSheet;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

// The cue table and the cue-name index of a cue-sheet binary.
class MakeCueTable : public MakeBinaryTableBase {
public:
    explicit MakeCueTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeCueTable() override;

    // "CueTable", then "CueNameTable" when the binary carries names. Throws
    // UnsupportedItemError for a cue that plays nothing the binary knows.
    void Make(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header);

private:
    void MakeCueRow(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                    std::uint32_t row, const QivKestoForge::KfTomObjects::KfTomCue& cue) const;
    void MakeNameTable(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header) const;
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
