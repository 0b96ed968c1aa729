#include "build/tables/StreamKwbTable.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "build/pack/Afs2Format.h"
#include "build/tom/KfTomCueSheet.h"
#include "platform/file/ReadingFile.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

using QivKestoForge::KfTomObjects::KfTomCueSheet;
using QivKestoForge::KfTomObjects::KfTomStreamKwb;

const UtfTableSchema& StreamKwbSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_TableColumns(QIVKESTOEX_KCB_TABLE_STREAM_KWB));
    return schema;
}

const UtfTableSchema& StreamKwbHeaderSchema()
{
    // The runtime checks the copies against the same list.
    static const UtfTableSchema schema(qivKestoExKcb_StreamKwbHeaderColumns());
    return schema;
}

namespace {

// The runtime's table-of-contents work area of n banks.
std::uint32_t TocWorkSize(std::size_t banks)
{
    return banks == 0 ? 0 : static_cast<std::uint32_t>(2064 * banks + 64);
}

} // namespace

namespace MakeBinaryTable {

MakeStreamKwbTable::~MakeStreamKwbTable() = default;

bool MakeStreamKwbTable::Make(KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(StreamKwbSchema().Evaluate(kcbVersion)))
        return true;
    DataCellsGuard tableCells(table);
    const KfTomStreamKwb::List banks = cueSheet.GetStreamKwbs();
    for (std::size_t i = 0; i < banks.size(); ++i) {
        if (banks[i] != nullptr)
            MakeStreamKwbRow(table, static_cast<std::uint32_t>(i), *banks[i]);
    }
    if (banks.empty())
        SetBytesCellByName(header, 0, "StreamKwbHash", Bytes(16, 0));
    else
        NestTable(header, "StreamKwbHash", table, 0);
    SetZeroCellByName(header, 0, "StreamKwbTocWork", TocWorkSize(banks.size()));
    if (!MakeAfs2HeaderTable(cueSheet, header))
        return false;
    SetZeroCellByName(header, 0, "StreamKwbTocWorkOld", 0);
    SetZeroCellByName(header, 0, "StreamKwbTocWork_Old", 0);
    return true;
}

void MakeStreamKwbTable::MakeStreamKwbRow(QivUtfDefScript& table, std::uint32_t row, const KfTomStreamKwb& bank)
{
    SetStringCellByName(table, row, "Name", bank.GetName());
    SetBytesCellByName(table, row, "Hash", bank.GetHash());
}

bool MakeStreamKwbTable::MakeAfs2HeaderTable(KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(StreamKwbHeaderSchema().Evaluate(kcbVersion)))
        return true;
    DataCellsGuard tableCells(table);
    const KfTomStreamKwb::List banks = cueSheet.GetStreamKwbs();
    for (std::size_t i = 0; i < banks.size(); ++i) {
        if (banks[i] != nullptr && !ReadAfs2Header(table, static_cast<std::uint32_t>(i), *banks[i]))
            return false;
    }
    NestTable(header, "StreamKwbAfs2Header", table, 0);
    return true;
}

bool MakeStreamKwbTable::ReadAfs2Header(QivUtfDefScript& table, std::uint32_t row, const KfTomStreamKwb& bank)
{
    namespace format = qiv::pack::format;
    const std::string& path = bank.GetPath();
    const auto refuse = [&](const std::string& reason) {
        ReportError("The stream wave bank \"" + path + "\" cannot be used: " + reason);
        return false;
    };
    // Also a bank packed by this step that waits to take its name with the
    // step's other files.
    Qivx::Platform::ReadingFile in;
    if (!in.OpenWritten(path, std::numeric_limits<std::uint64_t>::max()))
        return refuse("the file cannot be opened");
    const std::uint64_t fileSize = in.Size();

    std::uint8_t head[format::kAfs2HeadSize] = {};
    if (fileSize < sizeof head || !in.ReadAt(0, reinterpret_cast<char*>(head), sizeof head))
        return refuse("it is shorter than an archive head");
    const std::uint64_t offsetSize = head[5];
    const std::uint64_t idSize = head[6];
    const std::uint64_t count = std::uint64_t{head[8]} | std::uint64_t{head[9]} << 8 | std::uint64_t{head[10]} << 16 |
                                std::uint64_t{head[11]} << 24;
    // The runtime reads the layout under either magic.
    if (std::memcmp(head, format::kAfs2Magic, 4) != 0 && std::memcmp(head, "QIVP", 4) != 0)
        return refuse("it is not an AFS2 archive");
    if (!format::IsValidOffsetSize(offsetSize) || !format::IsValidIdSize(idSize) || head[7] != 0 || count == 0)
        return refuse("its archive head is corrupt");
    // The archive must hold its whole header; the copy is one id longer and
    // its tail, past the file's end, stays zero.
    const std::optional<std::uint64_t> headerSize = format::Afs2HeaderSize(count, idSize, offsetSize);
    if (!headerSize || *headerSize > fileSize)
        return refuse("it is shorter than its header of " + std::to_string(count) + " entries");
    const std::uint64_t copyLength = (count + 1) * (offsetSize + idSize + head[7]) + 16;
    if (copyLength > std::numeric_limits<std::uint32_t>::max())
        return refuse("its header is too large");

    Bytes copy(static_cast<std::size_t>(copyLength), 0);
    const std::uint64_t available = std::min<std::uint64_t>(copyLength, fileSize);
    if (!in.ReadAt(0, reinterpret_cast<char*>(copy.data()), static_cast<std::size_t>(available)))
        return refuse("its header cannot be read");
    // Every entry's bytes must be in the file; an empty entry needs none,
    // not even the alignment padding before it.
    const std::uint64_t offsetsAt = format::kAfs2HeadSize + count * idSize;
    const auto offset = [&](std::uint64_t k) {
        std::uint64_t value = 0;
        for (std::uint64_t b = 0; b < offsetSize; ++b)
            value |= std::uint64_t{copy[static_cast<std::size_t>(offsetsAt + k * offsetSize + b)]} << (8 * b);
        return value;
    };
    const std::uint64_t alignment = std::max<std::uint64_t>(std::uint64_t{head[12]} | std::uint64_t{head[13]} << 8, 1);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::optional<std::uint64_t> start = format::AlignUp(offset(k), alignment);
        const std::uint64_t end = offset(k + 1);
        if (end > fileSize && (!start || end > *start))
            return refuse("entry " + std::to_string(k) + " ends at byte " + std::to_string(end) +
                          " of a file of " + std::to_string(fileSize) + " bytes");
    }
    SetBytesCellByName(table, row, "Header", copy);
    return true;
}

} // namespace MakeBinaryTable

void MakeStreamKwbWorkArea(MakeBinaryTable::MakeBinaryTableBase& converter, const KfTomCueSheet& cueSheet,
                           QivUtfDefScript& header, const UtfTableSchema& headerSchema)
{
    using namespace MakeBinaryTable;
    header.dataAlignment = 32;
    switch (converter.binaryType) {
    case kBinaryNormal:
    case kBinaryPreview:
        header.tableAlignment = 32;
        SetZeroCellByName(header, 0, "PaddingArea", 0);
        return;
    case kBinaryInGamePreview:
        SetZeroCellByName(header, 0, "PaddingArea", 0);
        SetZeroCellByName(header, 0, "StreamKwbTocWork", 0);
        SetZeroCellByName(header, 0, "StreamKwbAfs2Header", 0);
        return;
    default:
        break;
    }
    if (!headerSchema.Evaluate(converter.kcbVersion))
        return;
    const std::uint64_t tocWork = TocWorkSize(cueSheet.GetStreamKwbs().size());
    SetZeroCellByName(header, 0, "PaddingArea", 16);
    std::uint64_t padding = 32;
    if (cueSheet.GetReserveType() == 0) {
        padding = std::max<std::uint64_t>(static_cast<std::uint32_t>(cueSheet.GetRoundUpDivisor()), 32);
    } else if (cueSheet.GetReserveType() == 1) {
        Bytes measured;
        std::uint32_t reported = 0;
        header.Serialize(measured, reported, converter.encodingName, false);
        const std::uint64_t target = static_cast<std::uint32_t>(cueSheet.GetReserveMaxSize());
        const std::uint64_t used = measured.size() + tocWork;
        padding = target >= used ? target - used : 32;
    }
    SetZeroCellByName(header, 0, "PaddingArea", static_cast<std::uint32_t>(padding));
    SetZeroCellByName(header, 0, "StreamKwbTocWork", static_cast<std::uint32_t>(tocWork));
    header.tableAlignment = 32;
}

} // namespace Qivx::Zel2::TomToBinary
