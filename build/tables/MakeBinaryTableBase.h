#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "build/schema/FormatVersion.h"
#include "build/schema/UtfTableSchema.h"
#include "build/utf/QivUtfDefScript.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomWaveform;
}

namespace Qivx::Zel2::TomToBinary {

using Bytes = std::vector<std::uint8_t>;
using TextCallback = std::function<void(const std::string&)>;

// The callbacks a caller hands to a converter, in this order; any may be empty.
struct BinaryMessageCallbacks {
    TextCallback error;
    TextCallback warning;
    TextCallback information;
};

// Kinds of binary: what the header's "Type" column holds.
enum BinaryType : std::int32_t {
    kBinaryNormal = 0,
    kBinaryPreview = 1,
    kBinaryInGameBuild = 2,
    kBinaryInGamePreview = 3,
};

// A row index of another table is 16 bits wide and this value means none, so
// an index space holds at most 0xFFFE entries.
inline constexpr std::uint16_t kNoRow = 0xFFFF;

// True for an unset (newest) version and for any version not below `fixed`.
bool VersionAtLeast(const BinaryVersion& version, const BinaryVersion& fixed);

// Saturating float-to-int32 truncation; NaN gives 0.
std::int32_t TruncateToInt32(float value);

namespace MakeBinaryTable {

// The command-stream tables of a cue-sheet binary, in the order they are made.
enum KcbCommandTable : int {
    kTrackEvent,
    kSequenceCommand,
    kSynthCommand,
    kTrackCommand,
    kSeqParameterPallet,
    kSynthParameterPallet,
    kTrackParameterPallet,
    kSoundProgramBankCommand,
    kKcbCommandTableCount,
};

// Rows of a command table by their bytes, so that equal streams share a row.
using CommandRowMap = std::unordered_map<std::string, std::uint16_t>;

// One table that several makers fill in turn, with its sharing map.
struct SharedCommandTable {
    QivUtfDefScript table;
    CommandRowMap rows;
};

// What the makers of one binary share.
struct Propertys {
    // The configuration binary's command table ("CommandTable").
    SharedCommandTable kcfCommands;
    // The cue-sheet binary's command and pallet tables.
    std::array<SharedCommandTable, kKcbCommandTableCount> kcbCommands;
    // Shared cue-sheet tables that the sequence and block makers append to.
    QivUtfDefScript trackTable;
    QivUtfDefScript blockTable;
    QivUtfDefScript midiTrackTable;
    // Global TAVEN control names the cue sheet refers to.
    std::vector<std::string> globalTavenNames;
    // Command codes the stream writer could not encode, reported once each.
    std::set<std::uint32_t> reportedUnknownCodes;
};

// The base of every table maker and of the converter. A maker is made from
// its parent for one call and shares the parent's record, versions, kind,
// encoding and callbacks.
class MakeBinaryTableBase {
public:
    MakeBinaryTableBase() = default;
    // The target code is the converter's alone.
    explicit MakeBinaryTableBase(const MakeBinaryTableBase& parent);
    MakeBinaryTableBase& operator=(const MakeBinaryTableBase&) = delete;
    virtual ~MakeBinaryTableBase();

    std::shared_ptr<Propertys> propertys;
    // "utf-8" selects UTF-8 for the nested tables' strings, anything else
    // Shift-JIS.
    std::string encodingName;
    std::int32_t binaryType = kBinaryNormal;
    std::int32_t targetCode = 0;
    std::int32_t pointerSize = 0;
    std::uint8_t folding = 0;
    BinaryMessageCallbacks callbacks;
    BinaryVersion kcbVersion;
    BinaryVersion kcfVersion;

    bool IsOptimized() const { return binaryType == kBinaryNormal; }

    void ReportError(const std::string& text) const;
    void ReportWarning(const std::string& text) const;
    void ReportInformation(const std::string& text) const;

    // A string cell in the binary's encoding; nothing when there is no such
    // column.
    void SetStringCell(QivUtfDefScript& table, std::uint32_t row, std::string_view column,
                       const std::string& text) const;
    // The child serialized (folded when the folding switch is 1) as the data
    // cell of the parent's column; a child without rows gives empty data.
    void NestTable(QivUtfDefScript& parent, std::string_view column, QivUtfDefScript& child,
                   std::uint32_t row) const;
};

// Frees the blobs of every data cell and leaves the cells empty, so a second
// call does nothing.
void FreeDataCells(QivUtfDefScript& table);

// Frees a table's data cells when the scope ends, also on an exception.
class DataCellsGuard {
public:
    explicit DataCellsGuard(QivUtfDefScript& table) : table_(table) {}
    ~DataCellsGuard() { FreeDataCells(table_); }
    DataCellsGuard(const DataCellsGuard&) = delete;
    DataCellsGuard& operator=(const DataCellsGuard&) = delete;

private:
    QivUtfDefScript& table_;
};

// Typed writes by column name; each does nothing when the column is missing.
void SetU8CellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, std::uint8_t value);
void SetStringCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column,
                         const std::string& text);
// Takes over a blob made by NewBlob (data cells of maker tables hold only
// such blobs), freeing one the cell held before.
void SetDataCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, std::uint8_t* data,
                       std::uint32_t size);
// A copy of the bytes (none for an empty vector) in the given row.
void SetBytesCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, const Bytes& bytes);
// The same in the table's last row, which must exist.
void SetBytesCellByName(QivUtfDefScript& table, std::string_view column, const Bytes& bytes);
// A zero-filled blob of `size` bytes (empty data for 0).
void SetZeroCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, std::uint32_t size);
// Any value in the column's type.
template <class T>
void SetValueByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, T value)
{
    const int index = table.GetColumnIndex(column);
    if (index >= 0)
        table.SetValue(row, static_cast<std::uint32_t>(index), value);
}

// Writes 0 into row 0 of every reserved column ("R" and a number); a column
// never written holds 0 as well.
void ZeroReservedColumns(QivUtfDefScript& table);

// A blob for a data cell; freed by FreeDataCells.
std::uint8_t* NewBlob(std::size_t size);

// The position of the first entry named like the object, or -1.
template <class List, class Object>
int IndexOfByName(const List& list, const Object* object)
{
    if (object == nullptr)
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != nullptr && list[i]->GetName() == object->GetName())
            return static_cast<int>(i);
    }
    return -1;
}

// The file opened for binary reading; other readers and writers are not
// locked out.
std::ifstream OpenBinaryInput(const std::string& path);

struct TargetLookup {
    bool found = false;
    std::int32_t targetCode = 0;
    std::int32_t pointerSize = 8;
};

// The target of a platform code; the cue sheet's waveforms may select a
// codec-specific target.
TargetLookup FindTarget(std::int32_t platformCode,
                        const std::vector<QivKestoForge::KfTomObjects::KfTomWaveform*>& waveforms);
std::string GetTargetName(std::int32_t targetCode);

} // namespace MakeBinaryTable

// The top-level maker of one binary.
class Converter : public MakeBinaryTable::MakeBinaryTableBase {
public:
    Converter() = default;
    ~Converter() override;

    void TakeCallbacks(const BinaryMessageCallbacks& given);
};

// Schemas that both binaries use.
const UtfTableSchema& CommandSchema();
const UtfTableSchema& UpdateSchema();

} // namespace Qivx::Zel2::TomToBinary
