#include "tests/build/support/UtfTableReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace QivTest {

namespace {

// Widths of the value types 0 to 12 in a row or a constant.
int TypeWidth(int type)
{
    static const int widths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
    return type >= 0 && type < 13 ? widths[type] : -1;
}

[[noreturn]] void Fail(const std::string& what)
{
    throw UtfReadError("@UTF: " + what);
}

class Cursor {
public:
    Cursor(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t end) : bytes_(bytes), at_(at), end_(end) {}

    std::uint64_t Read(int width, const char* what)
    {
        if (at_ + width > end_)
            Fail(std::string(what) + " runs past its area at byte " + std::to_string(at_));
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value = value << 8 | bytes_[at_ + i];
        at_ += width;
        return value;
    }

    std::size_t Position() const { return at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    std::size_t end_;
};

struct Layout {
    std::span<const std::uint8_t> bytes;
    std::size_t stringsBegin = 0;
    std::size_t stringsEnd = 0;
    std::size_t dataBegin = 0;
    std::size_t dataEnd = 0;

    std::string StringAt(std::uint64_t offset) const
    {
        if (stringsBegin + offset >= stringsEnd)
            Fail("string offset " + std::to_string(offset) + " lies outside the string pool");
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(stringsBegin + offset);
        const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(stringsEnd);
        const auto zero = std::find(first, last, std::uint8_t{0});
        if (zero == last)
            Fail("string at offset " + std::to_string(offset) + " has no terminating zero in the pool");
        return std::string(first, zero);
    }

    std::vector<std::uint8_t> BlobAt(std::uint64_t offset, std::uint32_t size) const
    {
        if (dataBegin + offset + size > dataEnd)
            Fail("blob at offset " + std::to_string(offset) + " of " + std::to_string(size) +
                 " bytes lies outside the data pool");
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(dataBegin + offset);
        return std::vector<std::uint8_t>(first, first + size);
    }

    UtfReadValue ReadValue(Cursor& cursor, int type) const
    {
        UtfReadValue value;
        value.type = type;
        if (type == 12) {
            for (int i = 0; i < 16; ++i)
                value.bytes.push_back(static_cast<std::uint8_t>(cursor.Read(1, "a 16-byte value")));
            return value;
        }
        value.bits = cursor.Read(type == 11 ? 4 : TypeWidth(type), "a value");
        if (type == 10)
            value.text = StringAt(value.bits);
        if (type == 11) {
            value.size = static_cast<std::uint32_t>(cursor.Read(4, "a blob size"));
            value.bytes = BlobAt(value.bits, value.size);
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
    if (std::memcmp(bytes.data(), "@UTF", 4) != 0)
        Fail("the magic is not \"@UTF\"");

    UtfReadTable table;
    Cursor header(bytes, 4, 32);
    table.tableSize = static_cast<std::uint32_t>(header.Read(4, "the size"));
    const std::size_t end = std::size_t{8} + table.tableSize;
    if (end > bytes.size())
        Fail("the size " + std::to_string(table.tableSize) + " runs past the " + std::to_string(bytes.size()) +
             " bytes given");
    if (end % 4 != 0)
        Fail("the table does not end on a multiple of 4");
    if (header.Read(1, "the reserved byte") != 0)
        Fail("the reserved byte is not 0");
    const std::uint64_t encoding = header.Read(1, "the encoding");
    if (encoding > 1)
        Fail("the encoding byte is " + std::to_string(encoding));
    table.utf8 = encoding == 1;
    table.rowOffset = static_cast<std::uint32_t>(header.Read(2, "the row offset"));
    table.stringPoolOffset = static_cast<std::uint32_t>(header.Read(4, "the string-pool offset"));
    table.dataPoolOffset = static_cast<std::uint32_t>(header.Read(4, "the data-pool offset"));
    const std::uint64_t nameOffset = header.Read(4, "the name offset");
    const auto columnCount = static_cast<std::size_t>(header.Read(2, "the column count"));
    table.rowWidth = static_cast<std::uint32_t>(header.Read(2, "the row width"));
    const auto rowCount = static_cast<std::size_t>(header.Read(4, "the row count"));
    if (!(table.rowOffset <= table.stringPoolOffset && table.stringPoolOffset <= table.dataPoolOffset &&
          table.dataPoolOffset <= table.tableSize))
        Fail("the row, string-pool and data-pool offsets are out of order or past the size");
    if (std::uint64_t{table.rowOffset} + std::uint64_t{rowCount} * table.rowWidth != table.stringPoolOffset)
        Fail("the string pool does not follow the last row");

    Layout layout;
    layout.bytes = bytes;
    layout.stringsBegin = 8 + std::size_t{table.stringPoolOffset};
    layout.stringsEnd = 8 + std::size_t{table.dataPoolOffset};
    layout.dataBegin = layout.stringsEnd;
    layout.dataEnd = end;
    table.name = layout.StringAt(nameOffset);

    Cursor descriptors(bytes, 32, 8 + std::size_t{table.rowOffset});
    std::uint32_t perRowWidth = 0;
    for (std::size_t c = 0; c < columnCount; ++c) {
        const auto flags = static_cast<std::uint8_t>(descriptors.Read(1, "a column flag"));
        UtfReadColumn column;
        column.type = flags & 0x0F;
        if (TypeWidth(column.type) < 0)
            Fail("column " + std::to_string(c) + " has the type " + std::to_string(column.type));
        if ((flags & 0x80) != 0 || (flags & 0x60) == 0 || (flags & 0x60) == 0x60)
            Fail("column " + std::to_string(c) + " has the flags " + std::to_string(flags));
        column.named = (flags & 0x10) != 0;
        column.constant = (flags & 0x20) != 0;
        if (column.named)
            column.name = layout.StringAt(descriptors.Read(4, "a column name"));
        if (column.constant)
            column.constantValue = layout.ReadValue(descriptors, column.type);
        else
            perRowWidth += static_cast<std::uint32_t>(TypeWidth(column.type));
        table.columns.push_back(std::move(column));
    }
    if (descriptors.Position() != 8 + std::size_t{table.rowOffset})
        Fail("the rows do not start right after the column descriptors");
    if (perRowWidth != table.rowWidth)
        Fail("the row width " + std::to_string(table.rowWidth) + " is not the sum " + std::to_string(perRowWidth) +
             " of the per-row columns");

    Cursor rows(bytes, 8 + std::size_t{table.rowOffset}, 8 + std::size_t{table.stringPoolOffset});
    for (std::size_t r = 0; r < rowCount; ++r) {
        std::vector<UtfReadValue> row;
        for (const UtfReadColumn& column : table.columns)
            row.push_back(column.constant ? column.constantValue : layout.ReadValue(rows, column.type));
        table.rows.push_back(std::move(row));
    }

    table.trailingBytes = bytes.size() - end;
    if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(),
                    [](std::uint8_t b) { return b != 0; }))
        Fail("the bytes after the table are not all zero");
    return table;
}

} // namespace QivTest
