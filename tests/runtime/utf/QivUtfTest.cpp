#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/utf/QivUtf.h"
#include "tests/runtime/UtfTestTables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBig(Bytes& bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}

void AppendBig(Bytes& bytes, std::uint32_t value, int width)
{
    bytes.resize(bytes.size() + static_cast<std::size_t>(width));
    PutBig(bytes, bytes.size() - static_cast<std::size_t>(width), value, width);
}

// One table of three unnamed columns: an 8-bit number and a data value in
// each row, and a constant data value. The data pool holds 16 bytes.
struct SmallTable {
    Bytes bytes;
    std::size_t rowOffsetAt = 10;
    std::size_t columnFlagsAt = 32;
    std::size_t firstRowAt = 0;

    explicit SmallTable(std::uint32_t rows = 1)
    {
        bytes.assign(32, 0);
        bytes[0] = '@';
        bytes[1] = 'U';
        bytes[2] = 'T';
        bytes[3] = 'F';
        bytes[9] = 1;
        bytes.push_back(0x40 | QIVUTF_TYPE_U8);
        bytes.push_back(0x40 | QIVUTF_TYPE_DATA);
        bytes.push_back(0x20 | QIVUTF_TYPE_DATA);
        AppendBig(bytes, 8, 4); // the constant: offset 8, length 4
        AppendBig(bytes, 4, 4);
        firstRowAt = bytes.size();
        for (std::uint32_t row = 0; row < rows; ++row) {
            bytes.push_back(static_cast<std::uint8_t>(row));
            AppendBig(bytes, 4 * row, 4); // offset into the data pool
            AppendBig(bytes, 16 - 4 * row, 4);
        }
        const std::size_t strings = bytes.size();
        bytes.push_back(0); // the empty name
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        const std::size_t data = bytes.size();
        for (int i = 0; i < 16; ++i)
            bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
        PutBig(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), 4);
        PutBig(bytes, 10, static_cast<std::uint32_t>(firstRowAt - 8), 2);
        PutBig(bytes, 12, static_cast<std::uint32_t>(strings - 8), 4);
        PutBig(bytes, 16, static_cast<std::uint32_t>(data - 8), 4);
        PutBig(bytes, 24, 3, 2);
        PutBig(bytes, 26, 9, 2);
        PutBig(bytes, 28, rows, 4);
    }
};

struct Opened {
    std::vector<unsigned char> work;
    QivUtfHn table = nullptr;
};

Opened Open(const Bytes& bytes, std::int64_t size)
{
    Opened opened;
    const std::int32_t workSize = qivUtf_CalculateWorkSize(bytes.data(), size);
    if (workSize < 0)
        return opened;
    // Off by one byte: the work area need not be aligned.
    opened.work.assign(static_cast<std::size_t>(workSize) + 1, 0);
    opened.table = qivUtf_Open(bytes.data(), size, opened.work.data() + 1, workSize);
    return opened;
}

Opened Open(const Bytes& bytes)
{
    return Open(bytes, static_cast<std::int64_t>(bytes.size()));
}

TEST(QivUtfTest, GivesWhereTheFirstRowsDataLies)
{
    const SmallTable small(2);
    const Opened opened = Open(small.bytes);
    ASSERT_NE(opened.table, nullptr);
    EXPECT_EQ(qivUtf_GetNumColumns(opened.table), 3);
    EXPECT_EQ(qivUtf_GetNumRows(opened.table), 2);
    EXPECT_EQ(qivUtf_GetColumnType(opened.table, 0), QIVUTF_TYPE_U8);
    EXPECT_EQ(qivUtf_GetColumnType(opened.table, 1), QIVUTF_TYPE_DATA);
    EXPECT_EQ(qivUtf_GetColumnType(opened.table, 3), -1);

    std::uint32_t offset = 99;
    std::uint32_t length = 99;
    ASSERT_EQ(qivUtf_GetFirstRowData(opened.table, 1, &offset, &length), 1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(length, 16u);
    ASSERT_EQ(qivUtf_GetFirstRowData(opened.table, 2, &offset, &length), 1);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(qivUtf_GetFirstRowData(opened.table, 0, &offset, &length), 0);
    EXPECT_EQ(qivUtf_GetFirstRowData(opened.table, -1, &offset, &length), 0);
    EXPECT_EQ(qivUtf_GetFirstRowData(opened.table, 3, &offset, &length), 0);

    const std::int64_t pool = qivUtf_GetDataPoolPosition(opened.table);
    EXPECT_EQ(small.bytes[static_cast<std::size_t>(pool)], 0xA0);
    EXPECT_EQ(qivUtf_GetTableEnd(opened.table), static_cast<std::int64_t>(small.bytes.size()));
}

TEST(QivUtfTest, OpensBytesThatEndAfterTheFirstRow)
{
    const SmallTable small(2);
    const std::int64_t firstRowEnd = static_cast<std::int64_t>(small.firstRowAt) + 9;
    const Opened opened = Open(small.bytes, firstRowEnd);
    ASSERT_NE(opened.table, nullptr);
    std::uint32_t length = 0;
    EXPECT_EQ(qivUtf_GetFirstRowData(opened.table, 1, nullptr, &length), 1);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(Open(small.bytes, firstRowEnd - 1).table, nullptr);
    EXPECT_GT(QIVUTF_MAX_FIRST_ROW_END, firstRowEnd);
}

TEST(QivUtfTest, ATableWithoutRowsHasNoFirstRowValues)
{
    const SmallTable small(0);
    const Opened opened = Open(small.bytes);
    ASSERT_NE(opened.table, nullptr);
    std::uint32_t offset = 0;
    EXPECT_EQ(qivUtf_GetFirstRowData(opened.table, 1, &offset, nullptr), 0);
    // A constant holds its value without a row.
    EXPECT_EQ(qivUtf_GetFirstRowData(opened.table, 2, &offset, nullptr), 1);
    EXPECT_EQ(offset, 8u);
}

TEST(QivUtfTest, RefusesBytesThatAreNoValidTable)
{
    struct Case {
        const char* what;
        void (*damage)(SmallTable&);
    };
    const Case cases[] = {
        {"short", [](SmallTable& t) { t.bytes.resize(31); }},
        {"magic", [](SmallTable& t) { t.bytes[1] = 'X'; }},
        {"row offset inside the head", [](SmallTable& t) { PutBig(t.bytes, t.rowOffsetAt, 20, 2); }},
        {"rows past the string pool", [](SmallTable& t) { PutBig(t.bytes, 28, 50, 4); }},
        {"data pool past the size", [](SmallTable& t) { PutBig(t.bytes, 16, 0xFFFFFF, 4); }},
        {"unknown type", [](SmallTable& t) { t.bytes[t.columnFlagsAt] = 0x40 | 13; }},
        {"no storage", [](SmallTable& t) { t.bytes[t.columnFlagsAt] = QIVUTF_TYPE_U8; }},
        {"both storages", [](SmallTable& t) { t.bytes[t.columnFlagsAt] = 0x60 | QIVUTF_TYPE_U8; }},
        {"high flag", [](SmallTable& t) { t.bytes[t.columnFlagsAt] = 0xC0 | QIVUTF_TYPE_U8; }},
        {"row width", [](SmallTable& t) { PutBig(t.bytes, 26, 8, 2); }},
        {"descriptions past the rows", [](SmallTable& t) { PutBig(t.bytes, 24, 9, 2); }},
        {"first row past the bytes", [](SmallTable& t) { t.bytes.resize(t.firstRowAt + 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallTable table(2);
        c.damage(table);
        EXPECT_EQ(Open(table.bytes).table, nullptr);
    }
    EXPECT_EQ(qivUtf_CalculateWorkSize(nullptr, 64), -1);

    // A work area one byte short is refused as well.
    const SmallTable small;
    const std::int32_t workSize = qivUtf_CalculateWorkSize(small.bytes.data(), small.bytes.size());
    std::vector<unsigned char> work(static_cast<std::size_t>(workSize));
    EXPECT_EQ(qivUtf_Open(small.bytes.data(), small.bytes.size(), work.data(), workSize - 1), nullptr);
    EXPECT_NE(qivUtf_Open(small.bytes.data(), small.bytes.size(), work.data(), workSize), nullptr);
}

using QivTest::Column;
using QivTest::WriteTable;

TEST(QivUtfTest, ReadsEveryTypeByNameAndNestedTables)
{
    const Bytes inner = WriteTable("Inner", {{"Value", QIVUTF_TYPE_U16, false, {7, 8}, {}}}, 2);
    const std::string innerText(inner.begin(), inner.end());
    const std::vector<Column> columns = {
        {"Small", QIVUTF_TYPE_S8, false, {0xFF, 0x05}, {}},
        {"Wide", QIVUTF_TYPE_U32, false, {0xFFFFFFFF, 3}, {}},
        {"Big", QIVUTF_TYPE_S64, false, {0x8000000000000000, 9}, {}},
        {"Real", QIVUTF_TYPE_FLOAT, false, {0x3FC00000, 0xC0000000}, {}},
        {"Precise", QIVUTF_TYPE_DOUBLE, true, {0x3FF8000000000000}, {}},
        {"Text", QIVUTF_TYPE_STRING, false, {}, {"first", ""}},
        {"Same", QIVUTF_TYPE_STRING, true, {}, {"both"}},
        {"Blob", QIVUTF_TYPE_DATA, false, {}, {innerText, ""}},
        {"Id", QIVUTF_TYPE_GUID, false, {0x10, 0x20}, {}},
    };
    Bytes bytes = WriteTable("Outer", columns, 2);
    std::vector<unsigned char> work(static_cast<std::size_t>(qivUtf_CalculateWorkSize(bytes.data(), bytes.size())));
    QivUtfHn table = qivUtf_Open(bytes.data(), static_cast<std::int64_t>(bytes.size()), work.data(),
                                 static_cast<std::int32_t>(work.size()));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(qivUtf_IsComplete(table), 1);
    EXPECT_STREQ(qivUtf_GetTableName(table), "Outer");
    EXPECT_EQ(qivUtf_FindColumn(table, "Blob"), 7);
    EXPECT_EQ(qivUtf_FindColumn(table, "blob"), -1);
    EXPECT_EQ(qivUtf_FindColumn(table, nullptr), -1);
    EXPECT_STREQ(qivUtf_GetColumnName(table, 0), "Small");
    EXPECT_EQ(qivUtf_IsConstantColumn(table, 4), 1);

    std::int64_t value = 0;
    ASSERT_EQ(qivUtf_GetInteger(table, 0, 0, &value), 1);
    EXPECT_EQ(value, -1);
    ASSERT_EQ(qivUtf_GetInteger(table, 0, 1, &value), 1);
    EXPECT_EQ(value, 0xFFFFFFFF);
    ASSERT_EQ(qivUtf_GetInteger(table, 0, 2, &value), 1);
    EXPECT_EQ(value, INT64_MIN);
    EXPECT_EQ(qivUtf_GetInteger(table, 0, 3, &value), 0) << "a float is no integer";
    EXPECT_EQ(qivUtf_GetInteger(table, 2, 0, &value), 0) << "row out of range";
    EXPECT_EQ(qivUtf_GetInteger(table, -1, 0, &value), 0);
    double real = 0;
    ASSERT_EQ(qivUtf_GetReal(table, 1, 3, &real), 1);
    EXPECT_EQ(real, -2.0);
    ASSERT_EQ(qivUtf_GetReal(table, 1, 4, &real), 1);
    EXPECT_EQ(real, 1.5);
    EXPECT_STREQ(qivUtf_GetString(table, 0, 5), "first");
    EXPECT_STREQ(qivUtf_GetString(table, 1, 5), "");
    EXPECT_STREQ(qivUtf_GetString(table, 1, 6), "both");
    EXPECT_EQ(qivUtf_GetString(table, 0, 7), nullptr);
    std::uint8_t guid[16] = {};
    ASSERT_EQ(qivUtf_GetGuid(table, 1, 8, guid), 1);
    EXPECT_EQ(guid[15], 0x2F);

    std::uint32_t length = 1;
    EXPECT_EQ(qivUtf_GetData(table, 1, 7, &length), nullptr);
    EXPECT_EQ(length, 0u);
    const std::uint8_t* blob = qivUtf_GetData(table, 0, 7, &length);
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(length, inner.size());
    std::vector<unsigned char> innerWork(static_cast<std::size_t>(qivUtf_CalculateWorkSize(blob, length)));
    QivUtfHn nested = qivUtf_Open(blob, length, innerWork.data(), static_cast<std::int32_t>(innerWork.size()));
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(qivUtf_GetInteger(nested, 1, qivUtf_FindColumn(nested, "Value"), &value), 1);
    EXPECT_EQ(value, 8);

    // A read-only table gives no place to write; a writable one patches rows.
    EXPECT_EQ(qivUtf_GetWritableCell(table, 0, 1), nullptr);
    EXPECT_EQ(qivUtf_GetRowLayout(table, nullptr, nullptr, nullptr), 0);
    table = qivUtf_OpenWritable(bytes.data(), static_cast<std::int64_t>(bytes.size()), work.data(),
                                static_cast<std::int32_t>(work.size()));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(qivUtf_GetWritableCell(table, 0, 4), nullptr) << "a constant is shared by all rows";
    std::uint8_t* cell = qivUtf_GetWritableCell(table, 1, 1);
    ASSERT_NE(cell, nullptr);
    cell[3] = 42;
    ASSERT_EQ(qivUtf_GetInteger(table, 1, 1, &value), 1);
    EXPECT_EQ(value, 42);
    std::uint8_t* rows = nullptr;
    std::int32_t rowWidth = 0;
    std::vector<std::int32_t> offsets(columns.size());
    ASSERT_EQ(qivUtf_GetRowLayout(table, &rows, &rowWidth, offsets.data()), 1);
    EXPECT_EQ(rowWidth, 1 + 4 + 8 + 4 + 4 + 8 + 16);
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 1, 5, 13, -1, 17, -1, 21, 29}));
    EXPECT_EQ(rows + rowWidth + offsets[1], cell);
}

TEST(QivUtfTest, ValuesOutOfReachReadAsNone)
{
    const std::vector<Column> columns = {
        {"Text", QIVUTF_TYPE_STRING, false, {}, {"abc"}},
        {"Blob", QIVUTF_TYPE_DATA, false, {}, {"wxyz"}},
    };
    const Bytes whole = WriteTable("T", columns, 1);
    const std::size_t rowsAt = 8 + ((std::size_t{whole[10]} << 8) | whole[11]);
    auto open = [](Bytes& bytes, std::vector<unsigned char>& work) {
        work.assign(static_cast<std::size_t>(qivUtf_CalculateWorkSize(bytes.data(), bytes.size())), 0);
        return qivUtf_Open(bytes.data(), static_cast<std::int64_t>(bytes.size()), work.data(),
                           static_cast<std::int32_t>(work.size()));
    };
    std::vector<unsigned char> work;
    {
        // The bytes stop after the row: the pools are out of reach.
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(rowsAt + 12));
        QivUtfHn table = open(cut, work);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(qivUtf_IsComplete(table), 0);
        EXPECT_EQ(qivUtf_GetString(table, 0, 0), nullptr);
        EXPECT_EQ(qivUtf_GetData(table, 0, 1, nullptr), nullptr);
        EXPECT_EQ(qivUtf_FindColumn(table, "Text"), -1);
    }
    {
        // A string offset past the pool, a blob longer than the table.
        Bytes bad = whole;
        PutBig(bad, rowsAt, 0x7FFFFFF0, 4);
        PutBig(bad, rowsAt + 8, 0x1000, 4);
        QivUtfHn table = open(bad, work);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(qivUtf_GetString(table, 0, 0), nullptr);
        std::uint32_t length = 7;
        EXPECT_EQ(qivUtf_GetData(table, 0, 1, &length), nullptr);
        EXPECT_EQ(length, 0u);
    }
    {
        // A string without its NUL before the data pool.
        Bytes bad = whole;
        const std::size_t stringsAt = 8 + ((std::size_t{bad[14]} << 8) | bad[15]);
        const std::size_t dataAt = 8 + ((std::size_t{bad[18]} << 8) | bad[19]);
        for (std::size_t i = stringsAt; i < dataAt; ++i)
            bad[i] = 'x';
        QivUtfHn table = open(bad, work);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(qivUtf_GetString(table, 0, 0), nullptr);
        EXPECT_STREQ(qivUtf_GetTableName(table), "");
    }
}

} // namespace
