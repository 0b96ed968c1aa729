#include "build/tables/KcbRowHelpers.h"

#include <cstring>

#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {
thread_local RowIndexScope* gRowIndexScope = nullptr;
}

RowIndexScope::RowIndexScope() : mOuter(gRowIndexScope) { gRowIndexScope = this; }

RowIndexScope::~RowIndexScope() { gRowIndexScope = mOuter; }

RowIndexScope::Index* RowIndexScope::IndexOf(const void* list, const void* entries, std::size_t size, bool& fresh)
{
    if (gRowIndexScope == nullptr)
        return nullptr;
    Indexed& indexed = gRowIndexScope->mIndexes[list];
    // Another list in the same place, or one that changed size, is indexed again.
    fresh = indexed.index.empty() || indexed.entries != entries || indexed.size != size;
    if (fresh) {
        indexed.index.clear();
        indexed.entries = entries;
        indexed.size = size;
    }
    return &indexed.index;
}

UnsupportedItemError::UnsupportedItemError() : std::runtime_error("このタイプのCueは未実装ですよ！") {}

ItemReference FindItemReference(const KfTomCueSheet& cueSheet, const KfTomObjectBase* item, bool cueLevelKinds)
{
    const bool cueLevel = cueLevelKinds && item != nullptr && item->GetIsCueLevel() != 0;
    if (const auto* waveform = dynamic_cast<const KfTomWaveform*>(item))
        return {kItemWaveform, RowOf(cueSheet.GetWaveforms(), waveform)};
    if (const auto* synth = dynamic_cast<const KfTomSynth*>(item))
        return {cueLevel ? kItemCueSynth : kItemSynth, RowOf(cueSheet.GetSynths(), synth)};
    if (const auto* sequence = dynamic_cast<const KfTomSequence*>(item))
        return {cueLevel ? kItemCueSequence : kItemSequence, RowOf(cueSheet.GetSequences(), sequence)};
    if (const auto* blocks = dynamic_cast<const KfTomBlockSequence*>(item))
        return {cueLevel ? kItemCueBlockSequence : kItemBlockSequence, RowOf(cueSheet.GetBlockSequences(), blocks)};
    if (const auto* link = dynamic_cast<const KfTomOutsideLink*>(item))
        return {kItemOutsideLink, RowOf(cueSheet.GetOutsideLinks(), link)};
    throw UnsupportedItemError();
}

std::uint16_t StringValueRow(const KfTomCueSheet& cueSheet, const KfTomStringValue* label)
{
    if (label == nullptr)
        return kNoRow;
    const auto& values = cueSheet.GetStringValues();
    for (std::size_t i = 0; i < values.size() && i < kNoRow; ++i) {
        if (values[i] != nullptr && values[i]->GetStringValue() == label->GetStringValue())
            return static_cast<std::uint16_t>(i);
    }
    return kNoRow;
}

void AppendU16BE(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

Bytes GuidBytes(const Guid& guid)
{
    static_assert(sizeof(Guid) == 16);
    Bytes bytes(sizeof guid);
    std::memcpy(bytes.data(), &guid, sizeof guid);
    return bytes;
}

void SetPreviewGuidCell(const MakeBinaryTableBase& maker, QivUtfDefScript& table, std::uint32_t row,
                        const Guid& guid)
{
    if (maker.binaryType == kBinaryNormal)
        return;
    const bool ownId = maker.binaryType == kBinaryPreview || maker.binaryType == kBinaryInGamePreview;
    SetBytesCellByName(table, row, "Guid", ownId ? GuidBytes(guid) : Bytes(16, 0));
}

const KfTomObjectBase* UpdateRoot(const KfTomCueSheet& cueSheet)
{
    const KfTomCue::List& cues = cueSheet.GetCues();
    return cues.empty() || cues.front() == nullptr ? nullptr : cues.front()->GetTarget();
}

void AppendUpdateRow(QivUtfDefScript& update, std::uint8_t type, const Bytes& data, const Guid& guid)
{
    const std::uint32_t row = update.GetRowCount();
    SetValueByName(update, row, "Type", type);
    SetValueByName(update, row, "Id", std::uint32_t{0});
    SetBytesCellByName(update, row, "Data", data);
    SetBytesCellByName(update, row, "Guid", GuidBytes(guid));
    SetStringCellByName(update, row, "Strings", std::string());
}

void AppendCommandUpdateRows(const MakeBinaryTableBase& maker, const KfTomCueSheet& cueSheet, std::uint8_t type,
                             const KfTomObjectBase& item, const KfTomCommand::List& commands,
                             const KfTomCommand::List& pallet, const Guid& guid, QivUtfDefScript& update)
{
    MakeCommandTable writer(maker);
    const std::uint8_t flag = &item == UpdateRoot(cueSheet) ? kUpdateRootFlag : 0;
    AppendUpdateRow(update, static_cast<std::uint8_t>(type | flag), writer.MakeCommandBytes(&cueSheet, commands), guid);
    writer.AddCommandUpdateRow(&cueSheet, pallet, guid, update);
}

std::optional<ColumnDescriptorList> PreviewColumns(const MakeBinaryTableBase& maker, const UtfTableSchema& schema)
{
    return schema.Evaluate(maker.kcbVersion, maker.binaryType != kBinaryNormal ? 1 : 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
