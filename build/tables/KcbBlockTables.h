#pragma once

#include <cstdint>

#include "build/tables/KcbSequenceTables.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBlock;
class KfTomBlockSequence;
class KfTomCueSheet;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomBlock;
using QivKestoForge::KfTomObjects::KfTomBlockSequence;
using QivKestoForge::KfTomObjects::KfTomCueSheet;

// The block-sequence table. Each row appends its own tracks to the shared
// track table and then its blocks, with their tracks, to the shared block
// table, whose rows are global to the binary.
class MakeKcbBlockSequenceTable : public MakeSequenceTable {
public:
    explicit MakeKcbBlockSequenceTable(const MakeBinaryTableBase& parent) : MakeSequenceTable(parent) {}
    ~MakeKcbBlockSequenceTable() override;

    // "BlockSequenceTable"; nothing, and no block, when the version has no
    // columns for it.
    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header) override;
    void MakeBlockSequenceRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                              const KfTomBlockSequence& blockSequence);

    // Per block sequence: a row of its commands (type 10, or 138 for the
    // edited cue's item), its pallet's row, its tracks' rows, then one row
    // per block.
    void MakeUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update) override;
    void MakeUpdateRow(const KfTomCueSheet& cueSheet, const KfTomBlockSequence& blockSequence,
                       QivUtfDefScript& update);
};

class MakeKcbBlockTable : public MakeBinaryTableBase {
public:
    explicit MakeKcbBlockTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcbBlockTable() override;

    // The block's row in the shared block table, kNoRow when the version has
    // no columns for it. `firstBlockRow` is the row of the first block of the
    // block sequence; destination block numbers count from it.
    std::uint16_t AddBlock(const KfTomCueSheet& cueSheet, const KfTomBlock& block, std::uint16_t firstBlockRow);
    void MakeBlockRow(QivUtfDefScript& table, std::uint32_t row, const KfTomCueSheet& cueSheet,
                      const KfTomBlock& block, std::uint16_t firstBlockRow);

    // One row of type 11 per block, its data a one-row block table whose
    // destinations count from 0.
    void MakeUpdateRows(const KfTomCueSheet& cueSheet, const std::vector<KfTomBlock*>& blocks,
                        QivUtfDefScript& update);
    void MakeUpdateRow(const KfTomCueSheet& cueSheet, const KfTomBlock& block, QivUtfDefScript& update);
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
