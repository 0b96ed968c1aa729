#include "tests/runtime/DamagedTables.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>

#include "tests/runtime/BigEndianBytes.h"

namespace QivTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWidths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
constexpr std::uint8_t kU16 = 2;
constexpr std::uint8_t kData = 11;

std::uint64_t Little(const Bytes& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

void PutLittle(Bytes& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i, value >>= 8)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value);
}

// One "@UTF" table where it lies in the bytes, read as its head and column
// descriptions say.
struct RawTable {
    struct Column {
        std::string name;
        std::uint8_t type = 0;
        bool constant = false;
        std::size_t at = 0; // a constant's value in the bytes, or the offset in a row
        std::size_t description = 0; // its flag byte in the bytes
    };
    std::size_t start = 0;
    std::size_t rows = 0;
    std::size_t rowWidth = 0;
    std::size_t numRows = 0;
    std::size_t strings = 0;
    std::size_t data = 0;
    std::size_t end = 0;
    std::string name;
    std::vector<Column> columns;

    // Where a cell's value lies in the bytes.
    std::optional<std::size_t> Cell(std::size_t row, const Column& column) const
    {
        if (column.constant)
            return column.at;
        if (row >= numRows)
            return std::nullopt;
        return rows + row * rowWidth + column.at;
    }
};

std::string TextAt(const Bytes& bytes, std::size_t at)
{
    std::string text;
    for (; at < bytes.size() && bytes[at] != 0; ++at)
        text.push_back(static_cast<char>(bytes[at]));
    return text;
}

std::optional<RawTable> ReadRawTable(const Bytes& bytes, std::size_t start)
{
    if (start + 32 > bytes.size() || std::string(bytes.begin() + std::ptrdiff_t(start),
                                                 bytes.begin() + std::ptrdiff_t(start + 4)) != "@UTF")
        return std::nullopt;
    RawTable table;
    table.start = start;
    table.end = start + 8 + BigAt(bytes, start + 4, 4);
    table.rows = start + 8 + BigAt(bytes, start + 10, 2);
    table.strings = start + 8 + BigAt(bytes, start + 12, 4);
    table.data = start + 8 + BigAt(bytes, start + 16, 4);
    table.name = TextAt(bytes, table.strings + BigAt(bytes, start + 20, 4));
    table.rowWidth = BigAt(bytes, start + 26, 2);
    table.numRows = BigAt(bytes, start + 28, 4);
    if (table.end > bytes.size())
        return std::nullopt;
    std::size_t at = start + 32;
    std::size_t inRow = 0;
    for (std::size_t c = BigAt(bytes, start + 24, 2); c > 0; --c) {
        if (at >= table.rows)
            return std::nullopt;
        RawTable::Column column;
        column.description = at;
        const std::uint8_t flags = bytes[at++];
        column.type = flags & 0x0F;
        if (column.type > 12)
            return std::nullopt;
        if ((flags & 0x10) != 0) {
            column.name = TextAt(bytes, table.strings + BigAt(bytes, at, 4));
            at += 4;
        }
        column.constant = (flags & 0x20) != 0;
        if (column.constant) {
            column.at = at;
            at += kWidths[column.type];
        } else {
            column.at = inRow;
            inRow += kWidths[column.type];
        }
        table.columns.push_back(column);
    }
    return table;
}

// A table nested in a data cell of the header's first row.
struct Nested {
    std::string cell;     // the header column
    std::size_t cellAt;   // where the cell's offset and length lie
    RawTable table;
};

std::vector<Nested> NestedTables(const Bytes& bytes)
{
    std::vector<Nested> nested;
    const std::optional<RawTable> header = ReadRawTable(bytes, 0);
    if (!header)
        return nested;
    for (const RawTable::Column& column : header->columns) {
        const std::optional<std::size_t> cell = header->Cell(0, column);
        if (column.type != kData || !cell)
            continue;
        const std::size_t at = header->data + BigAt(bytes, *cell, 4);
        if (std::optional<RawTable> table = ReadRawTable(bytes, at))
            nested.push_back({column.name, *cell, std::move(*table)});
    }
    return nested;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Data cells that list 16-bit rows of another table (a synth's references
// are pairs, the row second).
struct RowList {
    const char* column;
    std::size_t stride;
    std::size_t first;
};
const RowList kRowLists[] = {
    {"TrackIndex", 2, 0}, {"BlockIndex", 2, 0},   {"DestinationBlocks", 2, 0}, {"LocalTavens", 2, 0},
    {"Tavens", 2, 0},     {"GraphIndexes", 2, 0}, {"ReferenceItems", 4, 2},
};

} // namespace

std::vector<DamagedCopy> DamagedNestedTables(const Bytes& binary)
{
    std::vector<DamagedCopy> copies;
    for (const Nested& nested : NestedTables(binary)) {
        const std::vector<std::string> named = {Quoted(nested.cell), Quoted(nested.table.name)};
        Bytes magic = binary;
        magic.at(nested.table.start + 3) ^= 1;
        copies.push_back({nested.cell + " with its magic damaged", std::move(magic), named});
        // Moved on, the cell still lies inside the data pool.
        const std::size_t offset = BigAt(binary, nested.cellAt, 4);
        const std::size_t length = BigAt(binary, nested.cellAt + 4, 4);
        const std::optional<RawTable> header = ReadRawTable(binary, 0);
        if (header && header->data + offset + 4 + length <= header->end) {
            Bytes moved = binary;
            PutBigAt(moved, nested.cellAt, offset + 4, 4);
            copies.push_back({nested.cell + " moved 4 bytes on", std::move(moved), named});
        }
    }
    return copies;
}

std::vector<DamagedCopy> IndexesPastTheirTables(const Bytes& kcb)
{
    std::vector<DamagedCopy> copies;
    for (const Nested& nested : NestedTables(kcb)) {
        const RawTable& table = nested.table;
        std::set<std::string> seen;
        for (const RawTable::Column& column : table.columns) {
            const std::optional<std::size_t> cell = table.Cell(0, column);
            if (!cell || column.name.empty() || !seen.insert(column.name).second)
                continue;
            const std::vector<std::string> named = {Quoted(nested.cell), Quoted(column.name)};
            const std::string what = nested.cell + " " + column.name;
            if (column.type == kU16) {
                Bytes damaged = kcb;
                PutBigAt(damaged, *cell, 0xFFFE, 2);
                copies.push_back({what + " at 0xFFFE", std::move(damaged), named});
                continue;
            }
            const auto list = std::find_if(std::begin(kRowLists), std::end(kRowLists),
                                           [&](const RowList& l) { return column.name == l.column; });
            if (column.type != kData || list == std::end(kRowLists))
                continue;
            const std::size_t length = BigAt(kcb, *cell + 4, 4);
            if (length < list->stride)
                continue;
            Bytes damaged = kcb;
            PutBigAt(damaged, table.data + BigAt(kcb, *cell, 4) + list->first, 0xFFFE, 2);
            copies.push_back({what + " listing 0xFFFE", std::move(damaged), named});
        }
    }
    return copies;
}

bool RetypeColumn(Bytes& binary, const std::string& cell, const std::string& column, std::uint8_t type)
{
    std::optional<RawTable> table = ReadRawTable(binary, 0);
    if (!cell.empty()) {
        table.reset();
        for (Nested& nested : NestedTables(binary))
            if (nested.cell == cell)
                table = std::move(nested.table);
    }
    if (!table)
        return false;
    for (const RawTable::Column& described : table->columns) {
        if (described.name == column) {
            std::uint8_t& flags = binary.at(described.description);
            flags = static_cast<std::uint8_t>((flags & 0xF0) | type);
            return true;
        }
    }
    return false;
}

std::vector<DamagedCopy> DamagedStreamBanks(const Bytes& kwb)
{
    std::vector<DamagedCopy> copies;
    if (kwb.size() < 16 || std::string(kwb.begin(), kwb.begin() + 4) != "AFS2")
        return copies;
    const int offsetWidth = kwb[5];
    const int idWidth = kwb[6];
    const std::size_t count = Little(kwb, 8, 4);
    const std::size_t offsets = 16 + count * static_cast<std::size_t>(idWidth);
    if (offsetWidth <= 0 || offsets + (count + 1) * static_cast<std::size_t>(offsetWidth) > kwb.size())
        return copies;
    const auto offsetAt = [&](std::size_t k) { return offsets + k * static_cast<std::size_t>(offsetWidth); };
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t begin = Little(kwb, offsetAt(k), offsetWidth);
        const std::size_t end = Little(kwb, offsetAt(k + 1), offsetWidth);
        if (begin < end && end <= kwb.size()) {
            const Bytes cut(kwb.begin(), kwb.begin() + std::ptrdiff_t(begin + (end - begin) / 2));
            copies.push_back({"cut in the middle of wave " + std::to_string(k), cut, {}});
        }
    }
    // The first wave's start at the file's end puts it after the second's;
    // every other offset moves past the end.
    for (std::size_t k = 0; k <= count; ++k) {
        Bytes past = kwb;
        PutLittle(past, offsetAt(k), k == 0 ? kwb.size() : kwb.size() + 1, offsetWidth);
        copies.push_back({"offset " + std::to_string(k) + (k == 0 ? " at its end" : " past its end"),
                          std::move(past), {}});
    }
    return copies;
}

} // namespace QivTest
