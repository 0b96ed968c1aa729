#include "build/tables/KcbSynthTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tables/MakeCommandTable.h"
#include "build/tables/TavenTableMaker.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

constexpr std::int32_t kTypeShares = 3;
constexpr std::int32_t kTypeSharesNoRepeat = 4;
constexpr std::int32_t kTypeRatios = 5;
constexpr std::int32_t kTypeLabels = 7;
constexpr std::uint8_t kUpdateSynth = 1;

bool IsAllZero(const Guid& guid)
{
    const Bytes bytes = GuidBytes(guid);
    for (const std::uint8_t byte : bytes) {
        if (byte != 0)
            return false;
    }
    return true;
}

} // namespace

MakeSynthTable::~MakeSynthTable() = default;

void MakeSynthTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, PreviewColumns(*this, SynthSchema()), cueSheet.GetSynths(), header, "SynthTable",
                  [&](QivUtfDefScript& table, std::uint32_t row, const KfTomSynth& synth) {
                      MakeSynthRow(cueSheet, table, row, synth);
                  });
}

void MakeSynthTable::MakeSynthRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                                  const KfTomSynth& synth)
{
    // Resolved before any cell, so that an unknown item leaves no half row.
    float sum = 0.0f;
    const Bytes references = MakeReferenceItems(cueSheet, synth, sum);

    SetValueByName(table, row, "GlobalTavenNumRefs", std::uint16_t{0});
    SetValueByName(table, row, "GlobalTavenStartIndex", kNoRow);
    // Synths carry no action tracks of their own.
    SetValueByName(table, row, "ActionTrackStartIndex", kNoRow);
    SetValueByName(table, row, "NumActionTracks", std::uint16_t{0});
    SetStringCellByName(table, row, "VoiceLimitGroupName", std::string());
    SetPreviewGuidCell(*this, table, row, synth.GetGuid());
    SetValueByName(table, row, "ControlWorkArea1", static_cast<std::uint16_t>(row));
    SetValueByName(table, row, "ControlWorkArea2", static_cast<std::uint16_t>(row));
    SetValueByName(table, row, "Type", static_cast<std::uint8_t>(synth.GetType()));
    SetBytesCellByName(table, row, "ReferenceItems", references);
    if (synth.GetVoiceLimitGroup() != nullptr)
        SetStringCellByName(table, row, "VoiceLimitGroupName", synth.GetVoiceLimitGroup()->GetGroupName());

    Propertys& record = *propertys;
    MakeCommandTable commands(*this);
    SharedCommandTable& synthCommands = record.kcbCommands[kSynthCommand];
    const bool sharesFirstRow = IsAllZero(cueSheet.GetKcbGuid()) && synthCommands.table.GetRowCount() > 0;
    SetValueByName(table, row, "CommandIndex",
                   sharesFirstRow ? std::uint16_t{0}
                                  : commands.MakeCommandIndex(&cueSheet, synth.GetCommands(), synthCommands));
    SetValueByName(table, row, "ParameterPallet",
                   commands.MakeCommandIndex(&cueSheet, synth.GetParameterPallet(),
                                             record.kcbCommands[kSynthParameterPallet]));
    WriteTavenColumns(*this, row, synth.GetLocalTavens(), cueSheet, table);
    SetBytesCellByName(table, row, "TrackValues",
                       MakeTrackValues(cueSheet, synth.GetType(), sum, synth.GetReferenceItems()));
}

void MakeSynthTable::MakeUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update)
{
    for (const KfTomSynth* synth : cueSheet.GetSynths()) {
        if (synth != nullptr)
            MakeUpdateRow(cueSheet, *synth, update);
    }
}

void MakeSynthTable::MakeUpdateRow(const KfTomCueSheet& cueSheet, const KfTomSynth& synth, QivUtfDefScript& update)
{
    AppendCommandUpdateRows(*this, cueSheet, kUpdateSynth, synth, synth.GetCommands(), synth.GetParameterPallet(),
                            synth.GetGuid(), update);
}

Bytes MakeSynthTable::MakeReferenceItems(const KfTomCueSheet& cueSheet, const KfTomSynth& synth, float& sum)
{
    Bytes bytes;
    for (const KfTomObjectBase* item : synth.GetReferenceItems()) {
        if (item == nullptr)
            continue;
        const ItemReference reference = FindItemReference(cueSheet, item, true);
        AppendU16BE(bytes, reference.kind);
        AppendU16BE(bytes, reference.index);
        if (UsesItemWeights(synth.GetType()))
            sum += item->GetWeight();
    }
    return bytes;
}

bool UsesItemWeights(std::int32_t type)
{
    return type == kTypeShares || type == kTypeSharesNoRepeat || type == kTypeRatios || type == kTypeLabels;
}

Bytes MakeTrackValues(const KfTomCueSheet& cueSheet, std::int32_t type, float sum,
                      const std::vector<const KfTomObjectBase*>& items)
{
    std::vector<const KfTomObjectBase*> present;
    for (const KfTomObjectBase* item : items) {
        if (item != nullptr)
            present.push_back(item);
    }
    Bytes bytes;
    std::uint16_t total = 0;
    switch (type) {
    case kTypeShares:
    case kTypeSharesNoRepeat:
        for (const KfTomObjectBase* item : present) {
            const auto value = static_cast<std::uint16_t>(TruncateToInt32(item->GetWeight()));
            total = static_cast<std::uint16_t>(total + value);
            AppendU16BE(bytes, value);
        }
        if (sum < 100.0f)
            AppendU16BE(bytes, static_cast<std::uint16_t>(100 - total));
        break;
    case kTypeRatios: {
        // Thousandths of the sum; the last value makes the total 1000, in
        // place of the last item's when the items carry weight, after them
        // when they carry none.
        const bool weightless = sum < 1.0f;
        const float divisor = weightless ? 1.0f : sum;
        const std::size_t count = weightless ? present.size() + 1 : present.size();
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const auto value = static_cast<std::uint16_t>(TruncateToInt32(present[i]->GetWeight() * 1000.0f / divisor));
            total = static_cast<std::uint16_t>(total + value);
            AppendU16BE(bytes, value);
        }
        if (count > 0)
            AppendU16BE(bytes, static_cast<std::uint16_t>(1000 - total));
        break;
    }
    case kTypeLabels:
        for (const KfTomObjectBase* item : present)
            AppendU16BE(bytes, StringValueRow(cueSheet, item->GetLabel()));
        break;
    default: break;
    }
    return bytes;
}

void WriteTavenColumns(const MakeBinaryTableBase& maker, std::uint32_t row, const KfTomTaven::List& tavens,
                       const KfTomCueSheet& cueSheet, QivUtfDefScript& table)
{
    SetBytesCellByName(table, row, "LocalTavens", Bytes());
    SetValueByName(table, row, "GlobalTavenStartIndex", kNoRow);
    SetValueByName(table, row, "GlobalTavenNumRefs", std::uint16_t{0});
    if (tavens.empty())
        return;
    KfTomTaven::List globals;
    Bytes locals;
    for (KfTomTaven* taven : tavens) {
        if (taven == nullptr)
            continue;
        if (taven->GetReferenceType() == 1)
            globals.push_back(taven);
        else
            AppendU16BE(locals, RowOf(cueSheet.GetTavens(), taven));
    }
    SetBytesCellByName(table, row, "LocalTavens", locals);
    // A row's range starts in a 16-bit column where 0xFFFF is "none".
    if (!globals.empty() && maker.propertys != nullptr && maker.propertys->globalTavenNames.size() >= kNoRow)
        throw UtfTableError("The cue sheet \"" + cueSheet.GetName() +
                            "\" refers to global TAVENs more than 65535 times; a cue-sheet binary can address at "
                            "most 65535");
    MakeTavenTable(maker).WriteGlobalTavenReferences(globals, row, table);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
