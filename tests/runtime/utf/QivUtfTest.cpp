#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/utf/QivUtf.h"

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

} // namespace
