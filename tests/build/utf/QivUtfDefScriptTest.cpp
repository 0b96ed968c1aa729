#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "build/utf/QivUtfDefScript.h"
#include "tests/build/support/UtfWriteRead.h"
#include "tests/support/NumberedName.h"

using namespace Qivx::Zel2::TomToBinary;
using QivTest::ReadUtfTable;
using QivTest::UtfReadTable;
using QivTest::WriteAndRead;

namespace {

QivUtfDefScript MakeTable(const char* name, std::initializer_list<ColumnDescriptor> columns)
{
    QivUtfDefScript table;
    const ColumnDescriptorList list = MakeColumnList(name, columns);
    EXPECT_TRUE(table.DefineColumns(&list));
    return table;
}

std::vector<std::uint8_t> BytesFrom(std::initializer_list<int> values)
{
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

} // namespace

TEST(QivUtfDefScriptTest, SmallTableMatchesItsHandWorkedBytes)
{
    QivUtfDefScript table = MakeTable("T", {{"a", kUtfUint8}, {"s", kUtfString}, {"c", kUtfUint16}, {"d", kUtfData}});
    table.dataAlignment = 8;
    const std::uint8_t blob[] = {0xAA, 0xBB, 0xCC};
    table.SetValue(0, 0, 1);
    table.SetValue(1, 0, 2);
    table.SetValue(0, 1, "hi");
    table.SetValue(1, 1, "x");
    table.SetValue(0, 2, 7);
    table.SetValue(1, 2, 7);
    table.SetValue(0, 3, UtfDataRef{blob, 3});

    std::vector<std::uint8_t> out;
    std::uint32_t reported = 0;
    table.Serialize(out, reported, "utf-8", false);

    const std::vector<std::uint8_t> expected = BytesFrom({
        '@', 'U', 'T', 'F', 0x00, 0x00, 0x00, 0x60,   // magic, size 104 - 8
        0x00, 0x01, 0x00, 0x2E,                       // reserved, UTF-8, rows at 46
        0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x58, // strings at 72, data at 88
        0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x0D, // name at 0, 4 columns, row width 13
        0x00, 0x00, 0x00, 0x02,                       // 2 rows
        0x50, 0x00, 0x00, 0x00, 0x02,                 // "a": named, per-row, uint8
        0x5A, 0x00, 0x00, 0x00, 0x04,                 // "s": named, per-row, string
        0x32, 0x00, 0x00, 0x00, 0x06, 0x00, 0x07,     // "c": named, constant uint16 7
        0x5B, 0x00, 0x00, 0x00, 0x08,                 // "d": named, per-row, data
        0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, // row 0
        0x02, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // row 1
        'T', 0, 'a', 0, 's', 0, 'c', 0, 'd', 0, 'h', 'i', 0, 'x', 0, // string pool
        0x00,                                         // up to the data alignment
        0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x00, // blob and its padding
    });
    EXPECT_EQ(out, expected);
    EXPECT_EQ(reported, expected.size());
}

TEST(QivUtfDefScriptTest, EveryColumnTypeReadsBackCellForCell)
{
    QivUtfDefScript table = MakeTable("Types", {{"u8", kUtfUint8},
                                                {"s8", kUtfSint8},
                                                {"u16", kUtfUint16},
                                                {"s16", kUtfSint16},
                                                {"u32", kUtfUint32},
                                                {"s32", kUtfSint32},
                                                {"u64", kUtfUint64},
                                                {"s64", kUtfSint64},
                                                {"f32", kUtfFloat32},
                                                {"f64", kUtfFloat64},
                                                {"str", kUtfString},
                                                {"data", kUtfData},
                                                {"g16", kUtf16Bytes}});
    const std::uint8_t blob[] = {1, 2, 3, 4, 5};
    table.SetValue(0, 0, std::uint8_t{255});
    table.SetValue(0, 1, std::int8_t{-128});
    table.SetValue(0, 2, std::uint16_t{65535});
    table.SetValue(0, 3, -32768);
    table.SetValue(0, 4, 0xFFFFFFFFu);
    table.SetValue(0, 5, std::numeric_limits<std::int32_t>::min());
    table.SetValue(0, 6, std::numeric_limits<std::uint64_t>::max());
    table.SetValue(0, 7, std::numeric_limits<std::int64_t>::min());
    table.SetValue(0, 8, 1.5f);
    table.SetValue(0, 9, 3.25f);
    table.SetValue(0, 10, "h\xC3\xA9llo");
    table.SetValue(0, 11, UtfDataRef{blob, sizeof blob});
    table.SetValue(1, 0, 0);
    table.SetValue(1, 1, 127);
    table.SetValue(1, 8, -0.25f);
    table.SetValue(1, 10, "");

    const UtfReadTable read = WriteAndRead(table).table;
    ASSERT_EQ(read.RowCount(), 2u);
    EXPECT_EQ(read.name, "Types");
    EXPECT_EQ(read.At(0, "u8").Uint(), 255u);
    EXPECT_EQ(read.At(0, "s8").Int(), -128);
    EXPECT_EQ(read.At(0, "u16").Uint(), 65535u);
    EXPECT_EQ(read.At(0, "s16").Int(), -32768);
    EXPECT_EQ(read.At(0, "u32").Uint(), 0xFFFFFFFFu);
    EXPECT_EQ(read.At(0, "s32").Int(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read.At(0, "u64").Uint(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(read.At(0, "s64").Int(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(read.At(0, "f32").Float(), 1.5f);
    EXPECT_EQ(read.At(0, "f64").Double(), 3.25);
    EXPECT_EQ(read.At(0, "str").text, "h\xC3\xA9llo");
    EXPECT_EQ(read.At(0, "data").bytes, BytesFrom({1, 2, 3, 4, 5}));
    EXPECT_EQ(read.At(0, "g16").bytes, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(read.At(1, "u8").Uint(), 0u);
    EXPECT_EQ(read.At(1, "s8").Int(), 127);
    EXPECT_EQ(read.At(1, "f32").Float(), -0.25f);
    EXPECT_EQ(read.At(1, "str").text, "");
    EXPECT_NE(read.At(1, "str").bits, 0u) << "an empty string is a string of its own";
    EXPECT_EQ(read.At(1, "data").size, 0u);
    EXPECT_EQ(read.At(1, "u64").Uint(), 0u);
}

TEST(QivUtfDefScriptTest, NumbersAreConvertedToTheColumnType)
{
    struct Case {
        std::uint32_t type;
        void (*set)(QivUtfDefScript&);
        std::int64_t expectedInt;
        double expectedReal;
    };
    const Case cases[] = {
        {kUtfUint8, [](QivUtfDefScript& t) { t.SetValue(0, 0, 300); }, 44, 0},
        {kUtfUint16, [](QivUtfDefScript& t) { t.SetValue(0, 0, -1); }, 0xFFFF, 0},
        {kUtfSint16, [](QivUtfDefScript& t) { t.SetValue(0, 0, 0x18000u); }, -32768, 0},
        {kUtfSint32, [](QivUtfDefScript& t) { t.SetValue(0, 0, 2.9f); }, 2, 0},
        {kUtfSint32, [](QivUtfDefScript& t) { t.SetValue(0, 0, -2.9f); }, -2, 0},
        {kUtfUint8, [](QivUtfDefScript& t) { t.SetValue(0, 0, std::nanf("")); }, 0, 0},
        {kUtfUint64, [](QivUtfDefScript& t) { t.SetValue(0, 0, std::int8_t{-1}); }, -1, 0},
        {kUtfFloat32, [](QivUtfDefScript& t) { t.SetValue(0, 0, 3); }, 0, 3.0},
        {kUtfFloat64, [](QivUtfDefScript& t) { t.SetValue(0, 0, 0.1f); }, 0, static_cast<double>(0.1f)},
        {kUtfFloat64, [](QivUtfDefScript& t) { t.SetValue(0, 0, -7); }, 0, -7.0},
    };
    for (const Case& c : cases) {
        QivUtfDefScript table = MakeTable("N", {{"v", c.type}});
        c.set(table);
        const UtfReadTable read = WriteAndRead(table).table;
        const auto& value = read.At(0, "v");
        if (c.type == kUtfFloat32)
            EXPECT_EQ(value.Float(), c.expectedReal);
        else if (c.type == kUtfFloat64)
            EXPECT_EQ(value.Double(), c.expectedReal);
        else
            EXPECT_EQ(value.Int(), c.expectedInt) << "type " << c.type;
    }
}

TEST(QivUtfDefScriptTest, NumbersOnStringDataAndSixteenByteColumnsAreIgnored)
{
    QivUtfDefScript table = MakeTable("N", {{"s", kUtfString}, {"d", kUtfData}, {"g", kUtf16Bytes}});
    table.SetValue(3, 0, 5);
    table.SetValue(3, 1, 1.0f);
    table.SetValue(3, 2, 9u);
    EXPECT_EQ(table.GetRowCount(), 0u);
}

TEST(QivUtfDefScriptTest, TableWithoutRowsKeepsEveryColumnPerRow)
{
    QivUtfDefScript table = MakeTable("Empty", {{"a", kUtfUint32}, {"b", kUtfString}, {"c", kUtfData}});
    const UtfReadTable read = WriteAndRead(table).table;
    EXPECT_EQ(read.RowCount(), 0u);
    EXPECT_EQ(read.rowWidth, 16u);
    for (const auto& column : read.columns)
        EXPECT_FALSE(column.constant) << column.name;
    EXPECT_EQ(read.rowOffset, read.stringPoolOffset) << "no row bytes";
    EXPECT_EQ(read.dataPoolOffset - read.stringPoolOffset, std::string("Empty\0a\0b\0c\0", 12).size());
}

TEST(QivUtfDefScriptTest, EqualColumnsFoldIntoConstantsOnlyWhenTheyShould)
{
    auto build = [](bool fold) {
        QivUtfDefScript table = MakeTable("F", {{"same", kUtfUint32},
                                                {"varies", kUtfUint8},
                                                {"nan", kUtfFloat32},
                                                {"zero", kUtfFloat32},
                                                {"text", kUtfString},
                                                {"unset", kUtfUint16}});
        table.SetFoldConstants(fold);
        for (std::uint32_t row = 0; row < 3; ++row) {
            table.SetValue(row, 0, 5);
            table.SetValue(row, 1, row);
            table.SetValue(row, 2, std::nanf(""));
            table.SetValue(row, 3, row == 0 ? 0.0f : -0.0f);
            table.SetValue(row, 4, "same text");
        }
        return table;
    };

    const UtfReadTable folded = WriteAndRead(build(true)).table;
    auto constant = [&folded](const char* name) { return folded.columns[folded.Column(name)].constant; };
    EXPECT_TRUE(constant("same"));
    EXPECT_FALSE(constant("varies"));
    EXPECT_FALSE(constant("nan")) << "NaN never equals itself";
    EXPECT_TRUE(constant("zero")) << "+0 equals -0";
    EXPECT_TRUE(constant("text"));
    EXPECT_TRUE(constant("unset")) << "a never-set column is all zeros";
    EXPECT_EQ(folded.rowWidth, 1u + 4u);
    for (std::uint32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(folded.At(row, "same").Uint(), 5u);
        EXPECT_EQ(folded.At(row, "varies").Uint(), row);
        EXPECT_EQ(folded.At(row, "text").text, "same text");
        EXPECT_EQ(folded.At(row, "unset").Uint(), 0u);
    }

    const UtfReadTable kept = WriteAndRead(build(false)).table;
    for (const auto& column : kept.columns)
        EXPECT_FALSE(column.constant) << column.name;

    QivUtfDefScript single = MakeTable("One", {{"a", kUtfUint8}});
    single.SetValue(0, 0, 1);
    EXPECT_FALSE(WriteAndRead(single).table.columns[0].constant) << "one row never folds";
}

TEST(QivUtfDefScriptTest, ConstantStringsAndBlobsComeFirstInTheirPools)
{
    QivUtfDefScript table = MakeTable("P", {{"row", kUtfString}, {"k", kUtfString}, {"blob", kUtfData}, {"kb", kUtfData}});
    const std::uint8_t shared[] = {9, 9};
    const std::uint8_t first[] = {1};
    const std::uint8_t second[] = {2};
    table.SetValue(0, 0, "r0");
    table.SetValue(1, 0, "r1");
    table.SetValue(0, 1, "K");
    table.SetValue(1, 1, "K");
    table.SetValue(0, 2, UtfDataRef{first, 1});
    table.SetValue(1, 2, UtfDataRef{second, 1});
    table.SetValue(0, 3, UtfDataRef{shared, 2});
    table.SetValue(1, 3, UtfDataRef{shared, 2});

    const UtfReadTable read = WriteAndRead(table).table;
    const auto& k = read.columns[read.Column("k")];
    ASSERT_TRUE(k.constant);
    // Name "P", then "row", then "k" and its value "K" right after it.
    EXPECT_EQ(k.constantValue.bits, std::string("P\0row\0k\0", 8).size());
    EXPECT_EQ(read.At(0, "row").bits, k.constantValue.bits + 2 + std::string("blob\0kb\0", 8).size());
    const auto& kb = read.columns[read.Column("kb")];
    ASSERT_TRUE(kb.constant);
    EXPECT_EQ(kb.constantValue.bits, 0u);
    EXPECT_EQ(kb.constantValue.bytes, BytesFrom({9, 9}));
    EXPECT_EQ(read.At(0, "blob").bits, 2u);
    EXPECT_EQ(read.At(1, "blob").bits, 3u);
    EXPECT_EQ(read.At(1, "blob").bytes, BytesFrom({2}));
}

TEST(QivUtfDefScriptTest, CellsChangedAfterSerializingAreWrittenNextTime)
{
    QivUtfDefScript table = MakeTable("S", {{"v", kUtfUint8}});
    table.SetValue(0, 0, 4);
    table.SetValue(1, 0, 4);
    EXPECT_TRUE(WriteAndRead(table).table.columns[0].constant);

    table.SetValue(1, 0, 6);
    const UtfReadTable again = WriteAndRead(table).table;
    EXPECT_FALSE(again.columns[0].constant);
    EXPECT_EQ(again.At(1, "v").Uint(), 6u);
}

TEST(QivUtfDefScriptTest, EveryStringCellIsItsOwnCopy)
{
    QivUtfDefScript table = MakeTable("Names", {{"a", kUtfString}, {"b", kUtfString}});
    table.SetFoldConstants(false);
    table.SetValue(0, 0, "cue");
    table.SetValue(0, 1, std::string("cue"));
    table.SetValue(1, 0, std::string_view("cue\0tail", 8));
    const UtfReadTable read = WriteAndRead(table).table;

    const std::uint64_t offsets[] = {read.At(0, "a").bits, read.At(0, "b").bits, read.At(1, "a").bits};
    EXPECT_NE(offsets[0], offsets[1]);
    EXPECT_NE(offsets[1], offsets[2]);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read.rows[i / 2][i % 2].text, "cue");
    // A never-set string cell points at offset 0, the table name.
    EXPECT_EQ(read.At(1, "b").bits, 0u);
    EXPECT_EQ(read.At(1, "b").text, "Names");

    table.SetValue(1, 1, static_cast<const char*>(nullptr));
    EXPECT_EQ(WriteAndRead(table).table.At(1, "b").bits, 0u);
}

TEST(QivUtfDefScriptTest, OverwrittenCellsLeaveNothingBehindInThePools)
{
    QivUtfDefScript table = MakeTable("O", {{"s", kUtfString}, {"d", kUtfData}});
    table.SetFoldConstants(false);
    const std::uint8_t long_blob[10] = {};
    const std::uint8_t short_blob[3] = {4, 5, 6};
    table.SetValue(0, 0, "a much longer text");
    table.SetValue(0, 0, "ab");
    table.SetValue(1, 0, "gone");
    table.SetValue(1, 0, static_cast<const char*>(nullptr));
    table.SetValue(0, 1, UtfDataRef{long_blob, 10});
    table.SetValue(0, 1, UtfDataRef{short_blob, 3});
    table.SetValue(1, 1, UtfDataRef{long_blob, 10});
    table.SetValue(1, 1, UtfDataRef{});

    const UtfReadTable read = WriteAndRead(table).table;
    EXPECT_EQ(read.dataPoolOffset - read.stringPoolOffset, std::string("O\0s\0d\0ab\0", 9).size());
    EXPECT_EQ(read.At(0, "s").text, "ab");
    EXPECT_EQ(read.At(1, "s").bits, 0u);
    EXPECT_EQ(read.At(0, "d").bytes, BytesFrom({4, 5, 6}));
    // 32 header, 10 descriptors, 24 row bytes, 9 string bytes, 3 blob bytes,
    // then zeros up to a multiple of 4.
    EXPECT_EQ(read.tableSize + 8, 80u);
}

TEST(QivUtfDefScriptTest, BlobsFollowTheDataAlignment)
{
    QivUtfDefScript table = MakeTable("Blobs", {{"name", kUtfString}, {"d", kUtfData}});
    table.SetFoldConstants(false);
    table.dataAlignment = 32;
    std::vector<std::uint8_t> full(32);
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint8_t>(i + 1);
    const std::uint8_t small[] = {7, 8, 9};
    const std::uint8_t nothing[1] = {};
    table.SetValue(0, 0, "odd length name");
    table.SetValue(0, 1, UtfDataRef{full.data(), 32});
    table.SetValue(1, 1, UtfDataRef{nothing, 0});
    table.SetValue(2, 1, UtfDataRef{small, 3});
    table.SetValue(3, 1, UtfDataRef{});

    const auto written = WriteAndRead(table);
    const UtfReadTable& read = written.table;
    EXPECT_EQ((8 + read.dataPoolOffset) % 32, 0u) << "counted from the magic";
    EXPECT_EQ(read.At(0, "d").bits, 0u);
    EXPECT_EQ(read.At(0, "d").bytes, full);
    EXPECT_EQ(read.At(1, "d").bits, 64u) << "a 32-byte blob takes two units";
    EXPECT_EQ(read.At(1, "d").size, 0u);
    EXPECT_EQ(read.At(2, "d").bits, 96u) << "an empty blob still takes a full unit";
    EXPECT_EQ(read.At(2, "d").bytes, BytesFrom({7, 8, 9}));
    EXPECT_EQ(read.At(3, "d").bits, 0u) << "no blob adds nothing";
    EXPECT_EQ(read.tableSize + 8, 8 + read.dataPoolOffset + 128u);
    const std::size_t pool = 8 + read.dataPoolOffset;
    for (std::size_t i = 32; i < 64; ++i)
        EXPECT_EQ(written.bytes[pool + i], 0) << "padding byte " << i;
}

TEST(QivUtfDefScriptTest, TableAlignmentPadsTheEnd)
{
    // 44 bytes: header, one uint8 column "v", one row, the pool "A\0v\0".
    QivUtfDefScript table = MakeTable("A", {{"v", kUtfUint8}});
    table.SetValue(0, 0, 1);
    std::vector<std::uint8_t> out;
    std::uint32_t reported = 0;
    table.Serialize(out, reported, "utf-8", false);
    ASSERT_EQ(out.size(), 44u);

    struct Case {
        std::uint32_t alignment;
        bool exactSize;
        std::size_t length;
        std::uint32_t reported;
    };
    const Case cases[] = {
        {0, false, 44, 44}, {0, true, 44, 44},  {32, false, 64, 64},
        {32, true, 64, 44}, {44, false, 88, 88}, {44, true, 44, 44},
    };
    for (const Case& c : cases) {
        table.tableAlignment = c.alignment;
        const auto written = WriteAndRead(table, "utf-8", c.exactSize);
        EXPECT_EQ(written.bytes.size(), c.length) << c.alignment << " exact " << c.exactSize;
        EXPECT_EQ(written.reportedSize, c.reported) << c.alignment << " exact " << c.exactSize;
        EXPECT_EQ(written.table.tableSize, 36u);
    }
}

TEST(QivUtfDefScriptTest, OnlyExactlyUtf8MarksTheEncoding)
{
    QivUtfDefScript table = MakeTable("E", {{"v", kUtfUint8}});
    EXPECT_TRUE(WriteAndRead(table, "utf-8").table.utf8);
    EXPECT_FALSE(WriteAndRead(table, "UTF-8").table.utf8);
    EXPECT_FALSE(WriteAndRead(table, "Shift-Jis").table.utf8);
    EXPECT_FALSE(WriteAndRead(table, "").table.utf8);
}

TEST(QivUtfDefScriptTest, TablesNestThreeDeep)
{
    QivUtfDefScript inner = MakeTable("Inner", {{"id", kUtfUint16}, {"label", kUtfString}});
    inner.SetValue(0, 0, 11);
    inner.SetValue(0, 1, "leaf");
    inner.SetValue(1, 0, 12);
    std::vector<std::uint8_t> innerBytes;
    std::uint32_t innerSize = 0;
    inner.Serialize(innerBytes, innerSize, "utf-8", false);

    QivUtfDefScript middle = MakeTable("Middle", {{"table", kUtfData}, {"count", kUtfUint8}});
    middle.dataAlignment = 32;
    middle.tableAlignment = 32;
    middle.SetValue(0, 0, UtfDataRef{innerBytes.data(), innerSize});
    middle.SetValue(0, 1, 2);
    std::vector<std::uint8_t> middleBytes;
    std::uint32_t middleSize = 0;
    middle.Serialize(middleBytes, middleSize, "utf-8", false);

    QivUtfDefScript header = MakeTable("Header", {{"Version", kUtfUint32}, {"Nested", kUtfData}});
    header.SetValue(0, 0, 0x01330000u);
    header.SetValue(0, 1, UtfDataRef{middleBytes.data(), middleSize});

    const UtfReadTable top = WriteAndRead(header).table;
    const UtfReadTable second = top.Nested(0, "Nested");
    EXPECT_EQ(second.name, "Middle");
    EXPECT_EQ(second.At(0, "count").Uint(), 2u);
    const UtfReadTable third = second.Nested(0, "table");
    EXPECT_EQ(third.name, "Inner");
    ASSERT_EQ(third.RowCount(), 2u);
    EXPECT_EQ(third.At(0, "id").Uint(), 11u);
    EXPECT_EQ(third.At(0, "label").text, "leaf");
    EXPECT_EQ(third.At(1, "id").Uint(), 12u);
    EXPECT_EQ(third.At(1, "label").text, "Inner");
}

TEST(QivUtfDefScriptTest, ColumnsAreDefinedOnceFromAList)
{
    QivUtfDefScript table;
    EXPECT_FALSE(table.DefineColumns(nullptr));
    EXPECT_FALSE(table.DefineColumns(std::optional<ColumnDescriptorList>{}));
    EXPECT_FALSE(table.IsDefined());
    EXPECT_EQ(table.GetColumnIndex("Name"), -1);

    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back(QivTest::Numbered("c", i));
    ColumnDescriptorList list;
    list.tableName = "Wide";
    for (const std::string& name : names) {
        if (!list.Append({name.c_str(), kUtfUint8}))
            break;
    }
    EXPECT_TRUE(table.DefineColumns(&list));
    EXPECT_EQ(table.GetColumnCount(), 96u);
    EXPECT_EQ(table.GetColumnIndex("c95"), 95);
    EXPECT_EQ(table.GetColumnIndex("c96"), -1);
    EXPECT_EQ(table.GetColumnIndex("C0"), -1) << "names match case-sensitively";

    table.Reset();
    EXPECT_FALSE(table.IsDefined());
    EXPECT_EQ(table.GetColumnCount(), 0u);
    EXPECT_EQ(table.dataAlignment, 1u);
    const ColumnDescriptorList again = MakeColumnList("Again", {{"x", kUtfUint8}, {"x", kUtfUint16}});
    EXPECT_TRUE(table.DefineColumns(&again));
    EXPECT_EQ(table.GetName(), "Again");
    EXPECT_EQ(table.GetColumnIndex("x"), 0) << "the first of two equal names";
}

TEST(QivUtfDefScriptTest, DefiningMoreColumnsStartsTheRowsAgain)
{
    QivUtfDefScript table = MakeTable("First", {{"old", kUtfString}});
    table.SetValue(4, 0, "kept?");
    const ColumnDescriptorList more = MakeColumnList("Second", {{"new", kUtfUint8}});
    ASSERT_TRUE(table.DefineColumns(&more));
    EXPECT_EQ(table.GetColumnCount(), 2u);
    EXPECT_EQ(table.GetRowCount(), 0u);

    table.SetValue(1, 1, 3);
    const UtfReadTable read = WriteAndRead(table).table;
    EXPECT_EQ(read.name, "Second");
    ASSERT_EQ(read.RowCount(), 2u);
    EXPECT_EQ(read.At(0, "old").bits, 0u);
    EXPECT_EQ(read.At(1, "old").bits, 0u);
    EXPECT_EQ(read.At(1, "new").Uint(), 3u);
}

TEST(QivUtfDefScriptTest, SettingALaterRowAddsZeroRowsUpToIt)
{
    QivUtfDefScript table = MakeTable("Grow", {{"a", kUtfSint32}, {"b", kUtfString}, {"c", kUtfData}});
    table.SetFoldConstants(false);
    table.SetValue(10, 0, -3);
    EXPECT_EQ(table.GetRowCount(), 11u);
    const UtfReadTable read = WriteAndRead(table).table;
    ASSERT_EQ(read.RowCount(), 11u);
    for (std::size_t row = 0; row < 10; ++row) {
        EXPECT_EQ(read.At(row, "a").Int(), 0);
        EXPECT_EQ(read.At(row, "b").bits, 0u);
        EXPECT_EQ(read.At(row, "c").size, 0u);
    }
    EXPECT_EQ(read.At(10, "a").Int(), -3);
}

TEST(QivUtfDefScriptTest, TextOrBlobOnAColumnOfAnotherTypeIsRefused)
{
    QivUtfDefScript table = MakeTable("Cue", {{"Id", kUtfUint16}, {"Name", kUtfString}, {"Data", kUtfData}});
    const std::uint8_t blob[] = {1};
    table.SetValue(0, 0, 5);
    const UtfCell before = table.GetCell(0, 0);

    EXPECT_THROW(table.SetValue(0, 0, "text"), UtfTableError);
    EXPECT_THROW(table.SetValue(3, 0, UtfDataRef{blob, 1}), UtfTableError);
    EXPECT_THROW(table.SetValue(0, 2, std::string_view("text")), UtfTableError);
    EXPECT_THROW(table.SetValue(0, 1, UtfDataRef{blob, 1}), UtfTableError);
    try {
        table.SetValue(0, 0, "text");
    } catch (const UtfTableError& error) {
        EXPECT_NE(std::string(error.what()).find("\"Id\""), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("\"Cue\""), std::string::npos) << error.what();
    }
    EXPECT_EQ(table.GetRowCount(), 1u) << "a refused value adds no row";
    EXPECT_EQ(table.GetCell(0, 0).type, before.type);
    EXPECT_EQ(table.GetCell(0, 0).value, before.value);
    EXPECT_EQ(WriteAndRead(table).table.rowWidth, 2u + 4u + 8u);
}

TEST(QivUtfDefScriptTest, TableBeyondThirtyTwoBitSizesFailsWithoutTouchingTheOutput)
{
    QivUtfDefScript table = MakeTable("Huge", {{"d", kUtfData}});
    table.SetFoldConstants(false);
    // The sizes are refused before any blob is read, so a small buffer stands
    // in for two blobs of nearly 4 GiB each.
    const std::uint8_t stand_in[1] = {};
    table.SetValue(0, 0, UtfDataRef{stand_in, 0xFFFFFF00u});
    table.SetValue(1, 0, UtfDataRef{stand_in, 0x00000200u});

    std::vector<std::uint8_t> out = {1, 2, 3};
    std::uint32_t reported = 77;
    try {
        table.Serialize(out, reported, "utf-8", false);
        FAIL() << "no error for a table past 32 bits";
    } catch (const UtfTableError& error) {
        EXPECT_NE(std::string(error.what()).find("\"Huge\""), std::string::npos) << error.what();
    }
    EXPECT_EQ(out, BytesFrom({1, 2, 3}));
    EXPECT_EQ(reported, 77u);
}

TEST(QivUtfDefScriptTest, CellsOutsideTheTableAreErrors)
{
    QivUtfDefScript table = MakeTable("Small", {{"a", kUtfUint8}});
    EXPECT_THROW(table.SetValue(0, 1, 1), UtfTableError);
    EXPECT_THROW(table.SetValue(0, static_cast<std::uint32_t>(-1), "x"), UtfTableError);
    EXPECT_THROW(table.GetCell(0, 0), UtfTableError);
}

TEST(QivUtfDefScriptTest, ReaderRejectsBrokenTables)
{
    QivUtfDefScript table = MakeTable("R", {{"s", kUtfString}});
    table.SetValue(0, 0, "text");
    std::vector<std::uint8_t> good;
    std::uint32_t reported = 0;
    table.Serialize(good, reported, "utf-8", false);
    ASSERT_NO_THROW(ReadUtfTable(good));

    auto broken = [&good](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    EXPECT_THROW(ReadUtfTable(broken(0, 'X')), QivTest::UtfReadError);
    EXPECT_THROW(ReadUtfTable(broken(7, 0xFF)), QivTest::UtfReadError) << "size past the end";
    EXPECT_THROW(ReadUtfTable(broken(32, 0x7A)), QivTest::UtfReadError) << "both constant and per-row";
    EXPECT_THROW(ReadUtfTable(broken(40, 0x7F)), QivTest::UtfReadError) << "string offset past the pool";
    EXPECT_THROW(ReadUtfTable(std::vector<std::uint8_t>(good.begin(), good.begin() + 20)), QivTest::UtfReadError);
}

namespace {

// The order in which a random table's cells are set. Column by column keeps
// the layout of a pool of one column as it is set; row by row keeps every
// pool's; backwards, or each cell set twice, keeps none.
enum class FillOrder { ColumnByColumn, RowByRow, RowsBackwards, EveryCellTwice };

// A table of every cell kind in random columns: several string and data
// columns to a pool, null cells, blobs that lie one after the other in
// memory and blobs that do not, columns that fold and columns that do not.
std::string RandomTableDigest(std::uint32_t seed, std::uint32_t rows, std::uint32_t alignment, bool fold,
                              FillOrder order = FillOrder::ColumnByColumn)
{
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    static const UtfType kTypes[] = {kUtfUint8,   kUtfSint8,   kUtfUint16, kUtfSint16, kUtfUint32,
                                     kUtfSint32,  kUtfUint64,  kUtfSint64, kUtfFloat32, kUtfFloat64,
                                     kUtfString,  kUtfData,    kUtf16Bytes};
    static const char* const kNames[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9",
                                         "c10", "c11", "c12", "c13", "c14", "c15", "c16", "c17"};
    ColumnDescriptorList list;
    list.tableName = "Random";
    const std::uint32_t columns = 3 + next() % 15;
    for (std::uint32_t c = 0; c < columns; ++c)
        list.Append({next() % 9 == 0 ? "" : kNames[c], kTypes[next() % std::size(kTypes)]});
    QivUtfDefScript table;
    table.DefineColumns(&list);
    table.SetFoldConstants(fold);
    table.dataAlignment = alignment;
    std::vector<std::uint8_t> blobs(std::size_t{rows} * columns * 24 + 64);
    for (std::uint8_t& byte : blobs)
        byte = std::uint8_t(next());
    std::size_t blobAt = 0;
    // Drawn column by column whatever the order they are set in.
    std::vector<std::function<void()>> cells(std::size_t{rows} * columns);
    for (std::uint32_t c = 0; c < columns; ++c) {
        const std::uint32_t type = list.columns[c].type;
        // A third of the columns keep one value, so that they fold.
        const bool steady = next() % 3 == 0;
        const std::uint32_t steadyValue = next();
        for (std::uint32_t row = 0; row < rows; ++row) {
            const std::uint32_t value = steady ? steadyValue : next();
            std::function<void()>& cell = cells[std::size_t{row} * columns + c];
            if (type == kUtfString) {
                if (value % 7 == 0) {
                    cell = [&table, row, c] { table.SetValue(row, c, static_cast<const char*>(nullptr)); };
                } else {
                    const std::string text = "t" + std::to_string(value % 100000) + std::string(value % 5, 'x');
                    cell = [&table, row, c, text] { table.SetValue(row, c, std::string_view(text)); };
                }
            } else if (type == kUtfData) {
                const std::uint32_t size = value % 20;
                UtfDataRef blob{nullptr, 0};
                if (value % 11 != 0 && steady) {
                    blob = UtfDataRef{blobs.data(), size};
                } else if (value % 11 != 0) {
                    // Mostly one after the other, now and then apart.
                    blobAt += value % 13 == 0 ? 3 : 0;
                    blob = UtfDataRef{blobs.data() + blobAt, size};
                    blobAt += size;
                }
                cell = [&table, row, c, blob] { table.SetValue(row, c, blob); };
            } else if (type == kUtfFloat32 || type == kUtfFloat64) {
                cell = [&table, row, c, value] { table.SetValue(row, c, float(std::int32_t(value)) / 1024.0f); };
            } else {
                cell = [&table, row, c, value] { table.SetValue(row, c, std::uint64_t{value} << (value % 32)); };
            }
        }
    }
    auto setRow = [&](std::uint32_t row) {
        for (std::uint32_t c = 0; c < columns; ++c)
            cells[std::size_t{row} * columns + c]();
    };
    switch (order) {
    case FillOrder::ColumnByColumn:
        for (std::uint32_t c = 0; c < columns; ++c) {
            for (std::uint32_t row = 0; row < rows; ++row)
                cells[std::size_t{row} * columns + c]();
        }
        break;
    case FillOrder::RowByRow:
        for (std::uint32_t row = 0; row < rows; ++row)
            setRow(row);
        break;
    case FillOrder::RowsBackwards:
        for (std::uint32_t row = rows; row-- > 0;)
            setRow(row);
        break;
    case FillOrder::EveryCellTwice:
        for (int pass = 0; pass < 2; ++pass) {
            for (std::uint32_t row = 0; row < rows; ++row)
                setRow(row);
        }
        break;
    }
    std::vector<std::uint8_t> out;
    std::uint32_t reported = 0;
    table.Serialize(out, reported, "utf-8", false);
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint8_t byte : out)
        hash = (hash ^ byte) * 1099511628211ull;
    return std::to_string(out.size()) + ":" + std::to_string(reported) + ":" + std::to_string(hash);
}

} // namespace

// Tables of random columns, with and without folding and blob alignment,
// write the bytes their digests pin.
TEST(QivUtfDefScriptTest, RandomTablesKeepTheirBytes)
{
    const std::vector<std::string> expected = {
        "220:220:932186263599845540",
        "4388:4388:1046390450168486802",
        "8000:8000:16812498208227154942",
        "160:160:5641630972725838235",
        "28380:28380:14741305532301480423",
        "11888:11888:122745952209307670",
        "11648:11648:17346857010473579499",
        "140:140:1783432023689551153",
        "4880:4880:5937714237900297749",
        "8608:8608:15768134183360460728",
        "26448:26448:14028486943371055619",
        "128:128:9444120346341016176",
        "22068:22068:10124364623831243814",
        "4228:4228:5431707615208589041",
        "34560:34560:6925573933282299717",
        "92:92:9475854907631346270",
        "10848:10848:6519950124587170281",
        "12064:12064:2143566313402123981",
        "33612:33612:10739283896048455099",
        "252:252:2027036501860323586",
        "36256:36256:9493561650139639492",
        "36056:36056:10819894457936896163",
        "18880:18880:12042345911207382690",
        "256:256:2644698285472437204",
    };
    std::vector<std::string> answers;
    for (std::uint32_t seed = 1; seed <= 24; ++seed)
        answers.push_back(RandomTableDigest(seed, seed % 4 == 0 ? 1 : 1 + seed * 37, seed % 3 == 0 ? 16 : 1,
                                            seed % 5 != 0));
    if (std::getenv("QIV_PRINT_UTF_DIGESTS") != nullptr) {
        for (const std::string& answer : answers)
            std::printf("        \"%s\",\n", answer.c_str());
        return;
    }
    ASSERT_EQ(expected.size(), answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], expected[i]) << "seed " << i + 1;
}

// Whatever order the cells are set in, and so whether the pools' layouts are
// kept as they are set or worked out by the writer, the random tables write
// the bytes of the column-by-column order pinned above.
TEST(QivUtfDefScriptTest, CellsSetInAnyOrderWriteTheSameBytes)
{
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        const std::uint32_t rows = seed % 4 == 0 ? 1 : 1 + seed * 37;
        const std::uint32_t alignment = seed % 3 == 0 ? 16 : 1;
        const bool fold = seed % 5 != 0;
        const std::string pinned = RandomTableDigest(seed, rows, alignment, fold);
        EXPECT_EQ(RandomTableDigest(seed, rows, alignment, fold, FillOrder::RowByRow), pinned) << "seed " << seed;
        EXPECT_EQ(RandomTableDigest(seed, rows, alignment, fold, FillOrder::RowsBackwards), pinned) << "seed " << seed;
        EXPECT_EQ(RandomTableDigest(seed, rows, alignment, fold, FillOrder::EveryCellTwice), pinned) << "seed " << seed;
    }
}

namespace {

// The rows from `from` up to `to`: a text and a blob each, set in order.
void FillTextsAndBlobs(QivUtfDefScript& table, const std::vector<std::uint8_t>& blobs, std::uint32_t from,
                       std::uint32_t to)
{
    for (std::uint32_t row = from; row < to; ++row) {
        table.SetValue(row, 0, "text " + std::to_string(row));
        table.SetValue(row, 1, UtfDataRef{blobs.data() + row * 3, row % 4});
    }
}

std::vector<std::uint8_t> Serialized(const QivUtfDefScript& table)
{
    std::vector<std::uint8_t> out;
    std::uint32_t reported = 0;
    table.Serialize(out, reported, "utf-8", false);
    return out;
}

} // namespace

// A name or a blob alignment changed after the cells were set moves every
// pool offset the cells were given as they were set.
TEST(QivUtfDefScriptTest, NameAndAlignmentChangedAfterTheCellsMoveTheirPoolOffsets)
{
    std::vector<std::uint8_t> blobs(40);
    for (std::size_t i = 0; i < blobs.size(); ++i)
        blobs[i] = static_cast<std::uint8_t>(i + 1);
    QivUtfDefScript first = MakeTable("N", {{"s", kUtfString}, {"d", kUtfData}});
    first.SetName("A longer name");
    first.dataAlignment = 8;
    FillTextsAndBlobs(first, blobs, 0, 10);
    QivUtfDefScript later = MakeTable("N", {{"s", kUtfString}, {"d", kUtfData}});
    FillTextsAndBlobs(later, blobs, 0, 10);
    later.SetName("A longer name");
    later.dataAlignment = 8;

    EXPECT_EQ(Serialized(later), Serialized(first));
    const UtfReadTable read = WriteAndRead(later).table;
    EXPECT_EQ(read.At(7, "s").text, "text 7");
    EXPECT_EQ(read.At(7, "d").bytes, BytesFrom({22, 23, 24}));
    EXPECT_EQ(read.At(8, "d").bits % 8, 0u);
}

TEST(QivUtfDefScriptTest, RowsAddedAfterSerializingGetTheirPoolOffsets)
{
    std::vector<std::uint8_t> blobs(40);
    QivUtfDefScript whole = MakeTable("R", {{"s", kUtfString}, {"d", kUtfData}});
    FillTextsAndBlobs(whole, blobs, 0, 10);
    QivUtfDefScript grown = MakeTable("R", {{"s", kUtfString}, {"d", kUtfData}});
    FillTextsAndBlobs(grown, blobs, 0, 4);
    ASSERT_EQ(WriteAndRead(grown).table.At(3, "s").text, "text 3");
    FillTextsAndBlobs(grown, blobs, 4, 10);

    EXPECT_EQ(Serialized(grown), Serialized(whole));
    EXPECT_EQ(WriteAndRead(grown).table.At(9, "s").text, "text 9");
}

// A data cell's bytes are found where the table put them: in a row after
// cells of every width, folded into a constant, padded to the data
// alignment, after another blob; a null cell, a cell of another type and
// bytes that are no table give nothing or nothing to read.
TEST(QivUtfDefScriptTest, SerializedBlobsAreFoundWhereTheyLie)
{
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {9, 8, 7, 6, 5};
    for (const bool fold : {false, true}) {
        SCOPED_TRACE(fold);
        QivUtfDefScript table = MakeTable("T", {{"a", kUtfUint8},
                                                {"s", kUtfString},
                                                {"c", kUtfData},
                                                {"q", kUtfUint64},
                                                {"d", kUtfData}});
        table.dataAlignment = 8;
        table.SetFoldConstants(fold);
        for (std::uint32_t row = 0; row < 3; ++row) {
            table.SetValue(row, 0, row);
            table.SetValue(row, 1, "text");
            table.SetValue(row, 2, UtfDataRef{first, 3});
            table.SetValue(row, 3, row * 1000);
        }
        table.SetValue(1, 4, UtfDataRef{second, 5});
        std::vector<std::uint8_t> out;
        std::uint32_t reported = 0;
        table.Serialize(out, reported, "utf-8", true);

        const auto at = [&](std::uint32_t row, std::uint32_t column) {
            const std::optional<UtfBlobPlace> place = FindSerializedBlob(out, row, column);
            EXPECT_TRUE(place.has_value());
            return place ? std::vector<std::uint8_t>(out.begin() + std::ptrdiff_t(place->offset),
                                                     out.begin() + std::ptrdiff_t(place->offset + place->size))
                         : std::vector<std::uint8_t>{};
        };
        for (std::uint32_t row = 0; row < 3; ++row)
            EXPECT_EQ(at(row, 2), BytesFrom({1, 2, 3})) << row;
        EXPECT_EQ(at(1, 4), BytesFrom({9, 8, 7, 6, 5}));
        EXPECT_TRUE(at(0, 4).empty());
        EXPECT_FALSE(FindSerializedBlob(out, 0, 1));
        EXPECT_FALSE(FindSerializedBlob(out, 3, 2));
        EXPECT_FALSE(FindSerializedBlob(out, 0, 5));
        EXPECT_FALSE(FindSerializedBlob(std::vector<std::uint8_t>(out.begin(), out.begin() + 20), 0, 2));
    }
}
