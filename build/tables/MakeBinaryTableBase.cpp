#include "build/tables/MakeBinaryTableBase.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "build/tom/KfTomPlayables.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/ReadingFile.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

bool VersionAtLeast(const BinaryVersion& version, const BinaryVersion& fixed)
{
    return version.IsUnset() || CompareVersions(version, fixed) >= 0;
}

std::int32_t TruncateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

namespace MakeBinaryTable {

MakeBinaryTableBase::MakeBinaryTableBase(const MakeBinaryTableBase& parent)
    : propertys(parent.propertys),
      encodingName(parent.encodingName),
      binaryType(parent.binaryType),
      pointerSize(parent.pointerSize),
      folding(parent.folding),
      callbacks(parent.callbacks),
      kcbVersion(parent.kcbVersion),
      kcfVersion(parent.kcfVersion)
{
}

MakeBinaryTableBase::~MakeBinaryTableBase() = default;

void MakeBinaryTableBase::ReportError(const std::string& text) const
{
    if (callbacks.error)
        callbacks.error(text);
}

void MakeBinaryTableBase::ReportWarning(const std::string& text) const
{
    if (callbacks.warning)
        callbacks.warning(text);
}

void MakeBinaryTableBase::ReportInformation(const std::string& text) const
{
    if (callbacks.information)
        callbacks.information(text);
}

void MakeBinaryTableBase::SetStringCell(QivUtfDefScript& table, std::uint32_t row, std::string_view column,
                                        const std::string& text) const
{
    const int index = table.GetColumnIndex(column);
    if (index < 0)
        return;
    if (text.empty()) {
        table.SetValue(row, static_cast<std::uint32_t>(index), "");
        return;
    }
    const std::string converted = encodingName == "utf-8" ? text : SprockQt::StringUtility::ToShiftJis(text, false);
    table.SetValue(row, static_cast<std::uint32_t>(index), std::string_view(converted));
}

void MakeBinaryTableBase::NestTable(QivUtfDefScript& parent, std::string_view column, QivUtfDefScript& child,
                                    std::uint32_t row) const
{
    if (parent.GetColumnIndex(column) < 0)
        return;
    if (child.GetRowCount() == 0) {
        SetDataCellByName(parent, row, column, nullptr, 0);
        return;
    }
    child.SetFoldConstants(folding == 1);
    Bytes bytes;
    std::uint32_t reported = 0;
    child.Serialize(bytes, reported, encodingName, false);
    SetBytesCellByName(parent, row, column, bytes);
}

std::uint8_t* NewBlob(std::size_t size)
{
    return size == 0 ? nullptr : new std::uint8_t[size]();
}

void FreeDataCells(QivUtfDefScript& table)
{
    for (std::uint32_t column = 0; column < table.GetColumnCount(); ++column) {
        if (table.GetColumnType(column) != kUtfData)
            continue;
        for (std::uint32_t row = 0; row < table.GetRowCount(); ++row) {
            const UtfCell cell = table.GetCell(row, column);
            if (cell.Blob() == nullptr)
                continue;
            delete[] static_cast<const std::uint8_t*>(cell.Blob());
            table.SetValue(row, column, UtfDataRef{});
        }
    }
}

void SetU8CellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, std::uint8_t value)
{
    SetValueByName(table, row, column, value);
}

void SetStringCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column,
                         const std::string& text)
{
    SetValueByName(table, row, column, std::string_view(text));
}

void SetDataCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, std::uint8_t* data,
                       std::uint32_t size)
{
    const int index = table.GetColumnIndex(column);
    if (index < 0) {
        delete[] data;
        return;
    }
    // A cell written twice keeps no blob of its first value alive.
    if (row < table.GetRowCount()) {
        const UtfCell old = table.GetCell(row, static_cast<std::uint32_t>(index));
        if (old.Blob() != nullptr && old.Blob() != data)
            delete[] static_cast<const std::uint8_t*>(old.Blob());
    }
    table.SetValue(row, static_cast<std::uint32_t>(index), UtfDataRef{data, data == nullptr ? 0u : size});
}

void SetBytesCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, const Bytes& bytes)
{
    if (table.GetColumnIndex(column) < 0)
        return;
    std::uint8_t* blob = NewBlob(bytes.size());
    if (!bytes.empty())
        std::memcpy(blob, bytes.data(), bytes.size());
    SetDataCellByName(table, row, column, blob, static_cast<std::uint32_t>(bytes.size()));
}

void SetBytesCellByName(QivUtfDefScript& table, std::string_view column, const Bytes& bytes)
{
    const std::uint32_t rows = table.GetRowCount();
    SetBytesCellByName(table, rows == 0 ? 0 : rows - 1, column, bytes);
}

void SetZeroCellByName(QivUtfDefScript& table, std::uint32_t row, std::string_view column, std::uint32_t size)
{
    if (table.GetColumnIndex(column) < 0)
        return;
    SetDataCellByName(table, row, column, NewBlob(size), size);
}

void ZeroReservedColumns(QivUtfDefScript& table)
{
    for (int n = 0; n <= 34; ++n) {
        std::string name = "R";
        name += std::to_string(n);
        SetValueByName(table, 0, name, std::uint8_t{0});
    }
}

std::ifstream OpenBinaryInput(const std::string& path)
{
    // Only a regular file: a FIFO would block the open and a device give
    // bytes without end. Anything else gives a stream that is not open.
    if (Platform::KindOfPath(path) != Platform::FileKind::File)
        return std::ifstream();
    return std::ifstream(SprockQt::StringUtility::ToLocal8Bit(path), std::ios::binary);
}

namespace {

struct PlatformTarget {
    std::int32_t platform;
    std::int32_t target;
};

constexpr PlatformTarget kPlatforms[] = {{1, 0}, {7, 0}, {11, 6}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}};

struct CodecTarget {
    std::int32_t platform;
    std::int32_t encodeType;
    std::int32_t target;
};

constexpr CodecTarget kCodecTargets[] = {{14, 18, 9}, {18, 24, 11}, {16, 19, 12}};

} // namespace

TargetLookup FindTarget(std::int32_t platformCode,
                        const std::vector<QivKestoForge::KfTomObjects::KfTomWaveform*>& waveforms)
{
    TargetLookup result;
    for (const PlatformTarget& entry : kPlatforms) {
        if (entry.platform == platformCode) {
            result = {true, entry.target, 8};
            break;
        }
    }
    if (!result.found || waveforms.empty())
        return result;
    for (const CodecTarget& codec : kCodecTargets) {
        if (codec.platform != platformCode)
            continue;
        for (const auto* waveform : waveforms) {
            if (waveform != nullptr && waveform->GetEncodeType() == codec.encodeType) {
                result.targetCode = codec.target;
                return result;
            }
        }
    }
    return result;
}

std::string GetTargetName(std::int32_t targetCode)
{
    switch (targetCode) {
    case 0: return "PC";
    case 6: return "PUBLIC";
    case 9: return "PS4";
    case 10: return "XboxOne";
    case 11: return "Switch";
    case 12: return "WebGL";
    default: return {};
    }
}

} // namespace MakeBinaryTable

Converter::~Converter() = default;

void Converter::TakeCallbacks(const BinaryMessageCallbacks& given)
{
    callbacks = given;
}

const UtfTableSchema& CommandSchema()
{
    static const UtfTableSchema schema(qivKestoExKcf_TableColumns(QIVKESTOEX_KCF_TABLE_COMMAND));
    return schema;
}

const UtfTableSchema& UpdateSchema()
{
    static const UtfTableSchema schema("Update", UtfField("Type", kUtfUint8), UtfField("Id", kUtfUint32),
                                       UtfField("Strings", kUtfString), UtfField("Guid", kUtfData),
                                       UtfField("Data", kUtfData));
    return schema;
}

} // namespace Qivx::Zel2::TomToBinary
