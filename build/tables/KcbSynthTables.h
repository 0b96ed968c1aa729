#pragma once

#include <cstdint>
#include <vector>

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomBase.h"
#include "build/tom/KfTomTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
class KfTomSynth;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomCueSheet;
using QivKestoForge::KfTomObjects::KfTomObjectBase;

// The synth table of a cue-sheet binary; the synths' command streams and
// pallets go into the binary's shared synth tables.
class MakeSynthTable : public MakeBinaryTableBase {
public:
    explicit MakeSynthTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeSynthTable() override;

    // "SynthTable". Throws UnsupportedItemError for a synth item the binary
    // has no kind for.
    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeSynthRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                      const QivKestoForge::KfTomObjects::KfTomSynth& synth);
    // Per synth: a row of its commands (type 1, or 129 for the edited cue's
    // item) and its pallet's row when it has one.
    void MakeUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update);
    void MakeUpdateRow(const KfTomCueSheet& cueSheet, const QivKestoForge::KfTomObjects::KfTomSynth& synth,
                       QivUtfDefScript& update);
    // Kind and row of each item, two big-endian 16-bit values per item; adds
    // the items' weights to `sum` for the synth types that use them.
    static Bytes MakeReferenceItems(const KfTomCueSheet& cueSheet,
                                    const QivKestoForge::KfTomObjects::KfTomSynth& synth, float& sum);
};

// Whether the items' weights feed the per-item values of this synth or
// sequence type.
bool UsesItemWeights(std::int32_t type);

// The per-item values of a synth, sequence or block, one big-endian 16-bit
// value each: percentages (types 3 and 4, topped up to 100), thousandths of
// the sum (type 5, the last making the total 1000), or the string-value rows
// of the items' labels (type 7); nothing for other types. Missing items are
// left out, as they are of the item references.
Bytes MakeTrackValues(const KfTomCueSheet& cueSheet, std::int32_t type, float sum,
                      const std::vector<const KfTomObjectBase*>& items);
template <class List>
Bytes MakeTrackValues(const KfTomCueSheet& cueSheet, std::int32_t type, float sum, const List& items)
{
    return MakeTrackValues(cueSheet, type, sum, std::vector<const KfTomObjectBase*>(items.begin(), items.end()));
}

// "LocalTavens", "GlobalTavenStartIndex" and "GlobalTavenNumRefs" of a row:
// the local curves as rows of the cue sheet's curve table, the global ones
// as a range of the binary's global reference list.
void WriteTavenColumns(const MakeBinaryTableBase& maker, std::uint32_t row,
                       const QivKestoForge::KfTomObjects::KfTomTaven::List& tavens, const KfTomCueSheet& cueSheet,
                       QivUtfDefScript& table);

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
