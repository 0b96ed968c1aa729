#include "tests/build/support/UtfTableReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/utf/QivUtf.h"

// The cells come from the runtime's reader, the one a game reads these
// tables with; what is checked here besides is the layout the writer
// promises beyond what a reader needs (pools right after the rows, the end
// on a multiple of 4, zeros after it) and the pool offsets the cells store.
namespace QivTest {

namespace {

int TypeWidth(int type)
{
    static const int widths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
    return type >= 0 && type < 13 ? widths[type] : -1;
}

[[noreturn]] void Fail(const std::string& what)
{
    throw UtfReadError("@UTF: " + what);
}

std::uint64_t ReadBig(const std::uint8_t* p, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | p[i];
    return value;
}

struct Reader {
    QivUtfHn table;
    const std::uint8_t* bytes;
    std::size_t stringPool;
    std::size_t dataPool;
    std::uint8_t* rows;
    std::int32_t rowWidth;
    std::vector<std::int32_t> columnOffsets;

    // A per-row cell as the row stores it.
    const std::uint8_t* RawCell(std::int32_t row, std::int32_t column) const
    {
        return rows + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowWidth) +
               static_cast<std::size_t>(columnOffsets[static_cast<std::size_t>(column)]);
    }

    UtfReadValue Value(std::int32_t row, std::int32_t column, int type, bool constant) const
    {
        UtfReadValue value;
        value.type = type;
        const std::string where = "row " + std::to_string(row) + " column " + std::to_string(column);
        if (type <= 7) {
            std::int64_t v = 0;
            if (qivUtf_GetInteger(table, row, column, &v) == 0)
                Fail("the integer of " + where + " is out of reach");
            const int width = TypeWidth(type);
            value.bits = width == 8 ? static_cast<std::uint64_t>(v)
                                    : static_cast<std::uint64_t>(v) & ((std::uint64_t{1} << (8 * width)) - 1);
        } else if (type <= 9) {
            double v = 0.0;
            if (qivUtf_GetReal(table, row, column, &v) == 0)
                Fail("the real of " + where + " is out of reach");
            value.bits = type == 8 ? std::bit_cast<std::uint32_t>(static_cast<float>(v)) : std::bit_cast<std::uint64_t>(v);
        } else if (type == 10) {
            const char* text = qivUtf_GetString(table, row, column);
            if (text == nullptr)
                Fail("the string of " + where + " lies outside the string pool or has no terminating zero");
            value.text = text;
            value.bits = static_cast<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(text) - (bytes + stringPool));
        } else if (type == 11) {
            std::uint32_t offset = 0;
            std::uint32_t length = 0;
            if (constant) {
                qivUtf_GetFirstRowData(table, column, &offset, &length);
            } else {
                const std::uint8_t* cell = RawCell(row, column);
                offset = static_cast<std::uint32_t>(ReadBig(cell, 4));
                length = static_cast<std::uint32_t>(ReadBig(cell + 4, 4));
            }
            std::uint32_t got = 0;
            const std::uint8_t* data = qivUtf_GetData(table, row, column, &got);
            if (length > 0 && (data == nullptr || got != length))
                Fail("the blob of " + where + " at offset " + std::to_string(offset) + " of " +
                     std::to_string(length) + " bytes lies outside the data pool");
            value.bits = offset;
            value.size = length;
            if (data != nullptr)
                value.bytes.assign(data, data + got);
        } else {
            value.bytes.resize(16);
            if (qivUtf_GetGuid(table, row, column, value.bytes.data()) == 0)
                Fail("the 16-byte value of " + where + " is out of reach");
        }
        return value;
    }
};

} // namespace

std::uint64_t UtfReadValue::Uint() const
{
    return bits;
}

std::int64_t UtfReadValue::Int() const
{
    const int width = TypeWidth(type);
    if (width <= 0 || width >= 8 || type % 2 == 0)
        return static_cast<std::int64_t>(bits);
    const int shift = 64 - 8 * width;
    return static_cast<std::int64_t>(bits << shift) >> shift;
}

float UtfReadValue::Float() const
{
    if (type != 8)
        Fail("value of type " + std::to_string(type) + " read as float32");
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

double UtfReadValue::Double() const
{
    if (type != 9)
        Fail("value of type " + std::to_string(type) + " read as float64");
    return std::bit_cast<double>(bits);
}

std::size_t UtfReadTable::Column(std::string_view wanted) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == wanted)
            return i;
    }
    Fail("table \"" + name + "\" has no column \"" + std::string(wanted) + "\"");
}

const UtfReadValue& UtfReadTable::At(std::size_t row, std::string_view column) const
{
    if (row >= rows.size())
        Fail("table \"" + name + "\" has no row " + std::to_string(row));
    return rows[row][Column(column)];
}

UtfReadTable UtfReadTable::Nested(std::size_t row, std::string_view column) const
{
    const UtfReadValue& cell = At(row, column);
    if (cell.type != 11)
        Fail("column \"" + std::string(column) + "\" does not hold data");
    return ReadUtfTable(cell.bytes);
}

UtfReadTable ReadUtfTable(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 32)
        Fail("a table needs at least 32 bytes, got " + std::to_string(bytes.size()));
    // A writable copy: the runtime hands out the row layout of writable
    // tables only, and the stored pool offsets are read from it.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    const auto size = static_cast<std::int64_t>(copy.size());
    const std::int32_t workSize = qivUtf_CalculateWorkSize(copy.data(), size);
    if (workSize < 0)
        Fail("the bytes do not begin an \"@UTF\" table");
    std::vector<unsigned char> work(static_cast<std::size_t>(workSize));
    QivUtfHn handle = qivUtf_OpenWritable(copy.data(), size, work.data(), workSize);
    if (handle == nullptr)
        Fail("the runtime's reader refuses the table's head, column descriptions or first row");
    if (qivUtf_IsComplete(handle) == 0)
        Fail("the rows or pools run past the " + std::to_string(bytes.size()) + " bytes given");

    const std::uint8_t* head = copy.data();
    UtfReadTable table;
    table.tableSize = static_cast<std::uint32_t>(ReadBig(head + 4, 4));
    const std::size_t end = std::size_t{8} + table.tableSize;
    if (end % 4 != 0)
        Fail("the table does not end on a multiple of 4");
    if (head[8] != 0)
        Fail("the reserved byte is not 0");
    if (head[9] > 1)
        Fail("the encoding byte is " + std::to_string(head[9]));
    table.utf8 = head[9] == 1;
    table.rowOffset = static_cast<std::uint32_t>(ReadBig(head + 10, 2));
    table.stringPoolOffset = static_cast<std::uint32_t>(ReadBig(head + 12, 4));
    table.dataPoolOffset = static_cast<std::uint32_t>(ReadBig(head + 16, 4));
    table.rowWidth = static_cast<std::uint32_t>(ReadBig(head + 26, 2));
    const std::int32_t rowCount = qivUtf_GetNumRows(handle);
    if (std::uint64_t{table.rowOffset} + std::uint64_t(rowCount) * table.rowWidth != table.stringPoolOffset)
        Fail("the string pool does not follow the last row");
    const char* tableName = qivUtf_GetTableName(handle);
    if (ReadBig(head + 20, 4) >= table.dataPoolOffset - std::uint64_t{table.stringPoolOffset})
        Fail("the table's name lies outside the string pool");
    table.name = tableName;

    const std::int32_t columnCount = qivUtf_GetNumColumns(handle);
    Reader reader{handle, head, 8 + std::size_t{table.stringPoolOffset}, 8 + std::size_t{table.dataPoolOffset},
                  nullptr, 0, std::vector<std::int32_t>(static_cast<std::size_t>(columnCount))};
    if (qivUtf_GetRowLayout(handle, &reader.rows, &reader.rowWidth, reader.columnOffsets.data()) == 0)
        Fail("the runtime's reader gives no row layout");
    for (std::int32_t c = 0; c < columnCount; ++c) {
        UtfReadColumn column;
        column.type = qivUtf_GetColumnType(handle, c);
        const char* columnName = qivUtf_GetColumnName(handle, c);
        column.named = columnName != nullptr;
        column.name = columnName != nullptr ? columnName : "";
        column.constant = qivUtf_IsConstantColumn(handle, c) != 0;
        if (column.constant)
            column.constantValue = reader.Value(0, c, column.type, true);
        table.columns.push_back(std::move(column));
    }
    for (std::int32_t r = 0; r < rowCount; ++r) {
        std::vector<UtfReadValue> row;
        for (std::int32_t c = 0; c < columnCount; ++c) {
            const UtfReadColumn& column = table.columns[static_cast<std::size_t>(c)];
            row.push_back(column.constant ? column.constantValue : reader.Value(r, c, column.type, false));
        }
        table.rows.push_back(std::move(row));
    }

    table.trailingBytes = bytes.size() - end;
    if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(),
                    [](std::uint8_t b) { return b != 0; }))
        Fail("the bytes after the table are not all zero");
    return table;
}

} // namespace QivTest
