#pragma once

#include <cstdint>
#include <vector>

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
class KfTomParameterAction;
class KfTomSequence;
class KfTomStopAction;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

// The sequence table of a cue-sheet binary. Each row appends the sequence's
// tracks to the shared track table, so track rows follow the sequences.
class MakeSequenceTable : public MakeBinaryTableBase {
public:
    explicit MakeSequenceTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeSequenceTable() override;

    // "SequenceTable".
    virtual void Make(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeSequenceRow(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                         std::uint32_t row, const QivKestoForge::KfTomObjects::KfTomSequence& sequence);

    // Per sequence: a row of its commands (type 2, or 130 for the edited
    // cue's item), its pallet's row when it has one, then its tracks' rows.
    virtual void MakeUpdateRows(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                                QivUtfDefScript& update);
    void MakeUpdateRow(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                       const QivKestoForge::KfTomObjects::KfTomSequence& sequence, QivUtfDefScript& update);
};

// "WatchActionStartIndex", "NumWatchAction", "StopActionStartIndex" and
// "NumStopAction": where the owner's actions start in the cue sheet's lists
// and how many it has.
void WriteActionRanges(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                       std::uint32_t row,
                       const std::vector<QivKestoForge::KfTomObjects::KfTomParameterAction*>& watchActions,
                       const std::vector<QivKestoForge::KfTomObjects::KfTomStopAction*>& stopActions);

// The playback ratio as the runtime reads it: hundredths, rounded.
std::uint16_t PlaybackRatioHundredths(float ratio);

// The history slots of a no-repeat sequence: its own row, then 1 to n - 1.
Bytes PlaybackHistorySlots(std::int32_t type, std::uint16_t row, std::uint16_t histories);

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
