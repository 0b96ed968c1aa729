#include "build/tables/KcbTrackTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tables/KcbSynthTables.h"
#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

constexpr std::uint8_t kUpdateTrack = 3;
constexpr std::uint8_t kUpdateTrackEvents = 15;

} // namespace

MakeTrackTable::~MakeTrackTable() = default;

std::uint16_t MakeTrackTable::AddTrack(const KfTomCueSheet& cueSheet, const KfTomTrack& track)
{
    if (propertys == nullptr)
        return kNoRow;
    QivUtfDefScript& table = propertys->trackTable;
    if (table.GetRowCount() == 0) {
        table.Reset();
        if (!table.DefineColumns(PreviewColumns(*this, TrackSchema())))
            return kNoRow;
    }
    return MakeTrackRow(cueSheet, track);
}

std::uint16_t MakeTrackTable::MakeTrackRow(const KfTomCueSheet& cueSheet, const KfTomTrack& track)
{
    QivUtfDefScript& table = propertys->trackTable;
    const std::uint32_t r = table.GetRowCount();
    // The target columns belong to action tracks; a track holds fixed values.
    SetValueByName(table, r, "TargetId", std::uint32_t{0xFFFFFFFF});
    SetValueByName(table, r, "TargetTrackNo", kNoRow);
    SetStringCellByName(table, r, "TargetName", std::string());
    SetStringCellByName(table, r, "TargetKcbName", std::string());
    SetValueByName(table, r, "TargetType", std::uint8_t{0});
    SetValueByName(table, r, "Scope", std::uint8_t{0});
    SetValueByName(table, r, "BeatSyncLabel", kNoRow);
    SetValueByName(table, r, "TargetIdentificationCondition", std::uint8_t{0});
    SetPreviewGuidCell(*this, table, r, track.GetGuid());

    MakeCommandTable commands(*this);
    Propertys& record = *propertys;
    SetValueByName(table, r, "EventIndex",
                   commands.MakeCommandIndex(&cueSheet, track.GetEvents(), record.kcbCommands[kTrackEvent]));
    SetValueByName(table, r, "CommandIndex",
                   commands.MakeCommandIndex(&cueSheet, track.GetCommands(), record.kcbCommands[kTrackCommand]));
    SetValueByName(table, r, "ParameterPallet",
                   commands.MakeCommandIndex(&cueSheet, track.GetParameterPallet(),
                                             record.kcbCommands[kTrackParameterPallet]));
    WriteTavenColumns(*this, r, track.GetLocalTavens(), cueSheet, table);
    return static_cast<std::uint16_t>(r);
}

void MakeTrackTable::MakeUpdateRows(const KfTomCueSheet& cueSheet, const std::vector<KfTomTrack*>& tracks,
                                    QivUtfDefScript& update)
{
    const KfTomObjectBase* root = UpdateRoot(cueSheet);
    MakeCommandTable commands(*this);
    for (const KfTomTrack* track : tracks) {
        if (track == nullptr)
            continue;
        const std::uint8_t flag = track == root ? kUpdateRootFlag : 0;
        AppendUpdateRow(update, kUpdateTrack | flag, commands.MakeCommandBytes(&cueSheet, track->GetCommands()),
                        track->GetGuid());
        commands.AddCommandUpdateRow(&cueSheet, track->GetParameterPallet(), track->GetGuid(), update);
        AppendUpdateRow(update, kUpdateTrackEvents | flag, commands.MakeCommandBytes(&cueSheet, track->GetEvents()),
                        track->GetGuid());
    }
}

MakeActionTrackTable::~MakeActionTrackTable() = default;

void MakeActionTrackTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, PreviewColumns(*this, ActionTrackSchema()), cueSheet.GetActionTracks(), header,
                  "ActionTrackTable", [&](QivUtfDefScript& table, std::uint32_t row, const KfTomActionTrack& track) {
                      MakeActionTrackRow(cueSheet, table, row, track);
                  });
}

void MakeActionTrackTable::MakeActionTrackRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                                              std::uint32_t row, const KfTomActionTrack& track)
{
    SetPreviewGuidCell(*this, table, row, track.GetGuid());
    SetValueByName(table, row, "EventIndex", kNoRow);
    SetValueByName(table, row, "ParameterPallet", kNoRow);
    SetValueByName(table, row, "GlobalTavenStartIndex", kNoRow);
    SetValueByName(table, row, "GlobalTavenNumRefs", std::uint16_t{0});
    SetBytesCellByName(table, row, "LocalTavens", Bytes());
    SetValueByName(table, row, "TargetType", static_cast<std::uint8_t>(track.GetTargetType()));
    SetValueByName(table, row, "Scope", static_cast<std::uint8_t>(track.GetScope()));
    SetStringCell(table, row, "TargetKcbName", track.GetTargetKcbName());
    SetValueByName(table, row, "TargetTrackNo", static_cast<std::uint16_t>(track.GetTargetTrackNo()));
    SetValueByName(table, row, "TargetId", static_cast<std::uint32_t>(track.GetTargetId()));
    SetStringCell(table, row, "TargetName", track.GetTargetName());
    SetValueByName(table, row, "BeatSyncLabel", StringValueRow(cueSheet, track.GetBeatSyncLabel()));
    SetValueByName(table, row, "TargetIdentificationCondition",
                   static_cast<std::uint8_t>(track.GetTargetIdentificationCondition()));
    // The runtime finds an action track's events through "CommandIndex".
    MakeCommandTable commands(*this);
    SetValueByName(table, row, "CommandIndex",
                   commands.MakeCommandIndex(&cueSheet, track.GetEvents(), propertys->kcbCommands[kTrackEvent]));
}

void MakeActionTrackTable::MakeUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update)
{
    MakeCommandTable commands(*this);
    for (const KfTomActionTrack* track : cueSheet.GetActionTracks()) {
        if (track != nullptr)
            AppendUpdateRow(update, kUpdateTrackEvents | kUpdateRootFlag,
                            commands.MakeCommandBytes(&cueSheet, track->GetEvents()), track->GetGuid());
    }
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
