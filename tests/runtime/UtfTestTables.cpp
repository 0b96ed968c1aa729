#include "tests/runtime/UtfTestTables.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExTableColumns.h"
#include "runtime/utf/QivUtf.h"

namespace QivTest {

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

} // namespace

std::vector<std::uint8_t> WriteTable(const std::string& name, const std::vector<Column>& columns, std::uint32_t rows)
{
    static const int widths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
    Bytes strings;
    Bytes data;
    auto addString = [&](const std::string& text) {
        const auto at = static_cast<std::uint32_t>(strings.size());
        strings.insert(strings.end(), text.begin(), text.end());
        strings.push_back(0);
        return at;
    };
    auto addData = [&](const std::string& blob) {
        const auto at = static_cast<std::uint32_t>(data.size());
        data.insert(data.end(), blob.begin(), blob.end());
        return at;
    };
    addString(name);
    auto writeCell = [&](Bytes& out, const Column& column, std::size_t index) {
        if (column.type == QIVUTF_TYPE_STRING) {
            AppendBig(out, addString(column.texts[index]), 4);
        } else if (column.type == QIVUTF_TYPE_DATA) {
            AppendBig(out, addData(column.texts[index]), 4);
            AppendBig(out, static_cast<std::uint32_t>(column.texts[index].size()), 4);
        } else if (column.type == QIVUTF_TYPE_GUID && !column.texts.empty()) {
            out.insert(out.end(), column.texts[index].begin(), column.texts[index].begin() + 16);
        } else if (column.type == QIVUTF_TYPE_GUID) {
            for (int i = 0; i < 16; ++i)
                out.push_back(static_cast<std::uint8_t>(column.bits[index] + static_cast<std::uint64_t>(i)));
        } else {
            const int width = widths[column.type];
            for (int i = width - 1; i >= 0; --i)
                out.push_back(static_cast<std::uint8_t>(column.bits[index] >> (8 * i)));
        }
    };
    Bytes head(32, 0);
    std::memcpy(head.data(), "@UTF", 4);
    std::uint32_t rowWidth = 0;
    for (const Column& column : columns) {
        head.push_back(static_cast<std::uint8_t>(column.type | 0x10 | (column.constant ? 0x20 : 0x40)));
        AppendBig(head, addString(column.name), 4);
        if (column.constant)
            writeCell(head, column, 0);
        else
            rowWidth += static_cast<std::uint32_t>(widths[column.type]);
    }
    const std::size_t rowsAt = head.size();
    for (std::uint32_t row = 0; row < rows; ++row)
        for (const Column& column : columns)
            if (!column.constant)
                writeCell(head, column, row);
    const std::size_t stringsAt = head.size();
    head.insert(head.end(), strings.begin(), strings.end());
    const std::size_t dataAt = head.size();
    head.insert(head.end(), data.begin(), data.end());
    head.resize((head.size() + 3) / 4 * 4, 0);
    PutBig(head, 4, static_cast<std::uint32_t>(head.size() - 8), 4);
    PutBig(head, 10, static_cast<std::uint32_t>(rowsAt - 8), 2);
    PutBig(head, 12, static_cast<std::uint32_t>(stringsAt - 8), 4);
    PutBig(head, 16, static_cast<std::uint32_t>(dataAt - 8), 4);
    PutBig(head, 24, static_cast<std::uint32_t>(columns.size()), 2);
    PutBig(head, 26, rowWidth, 2);
    PutBig(head, 28, rows, 4);
    return head;
}

Column& Table::operator[](const std::string& column)
{
    for (Column& c : columns)
        if (c.name == column)
            return c;
    ADD_FAILURE() << "no column " << column << " in " << name;
    static Column none;
    return none;
}

std::vector<std::uint8_t> Table::Write() const { return WriteTable(name, columns, rows); }

Table ReadTable(const std::uint8_t* bytes, std::size_t size)
{
    Table t;
    const std::int32_t workSize = qivUtf_CalculateWorkSize(bytes, static_cast<std::int64_t>(size));
    std::vector<unsigned char> work(static_cast<std::size_t>(std::max(workSize, 0)));
    QivUtfHn table = qivUtf_Open(bytes, static_cast<std::int64_t>(size), work.data(), workSize);
    if (table == nullptr) {
        ADD_FAILURE() << "not a table";
        return t;
    }
    t.name = qivUtf_GetTableName(table);
    t.rows = static_cast<std::uint32_t>(qivUtf_GetNumRows(table));
    for (std::int32_t c = 0; c < qivUtf_GetNumColumns(table); ++c) {
        Column column{qivUtf_GetColumnName(table, c), qivUtf_GetColumnType(table, c), false, {}, {}};
        for (std::uint32_t r = 0; r < t.rows; ++r) {
            const auto row = static_cast<std::int32_t>(r);
            if (column.type == QIVUTF_TYPE_STRING) {
                const char* text = qivUtf_GetString(table, row, c);
                column.texts.emplace_back(text != nullptr ? text : "");
            } else if (column.type == QIVUTF_TYPE_DATA) {
                std::uint32_t length = 0;
                const std::uint8_t* data = qivUtf_GetData(table, row, c, &length);
                column.texts.emplace_back(reinterpret_cast<const char*>(data), data != nullptr ? length : 0);
            } else if (column.type == QIVUTF_TYPE_GUID) {
                std::uint8_t value[16] = {};
                qivUtf_GetGuid(table, row, c, value);
                column.texts.emplace_back(reinterpret_cast<const char*>(value), 16);
            } else if (column.type == QIVUTF_TYPE_FLOAT || column.type == QIVUTF_TYPE_DOUBLE) {
                double value = 0.0;
                qivUtf_GetReal(table, row, c, &value);
                std::uint64_t bits = 0;
                if (column.type == QIVUTF_TYPE_FLOAT) {
                    const float f = static_cast<float>(value);
                    std::uint32_t b32 = 0;
                    std::memcpy(&b32, &f, 4);
                    bits = b32;
                } else {
                    std::memcpy(&bits, &value, 8);
                }
                column.bits.push_back(bits);
            } else {
                std::int64_t value = 0;
                qivUtf_GetInteger(table, row, c, &value);
                column.bits.push_back(static_cast<std::uint64_t>(value));
            }
        }
        t.columns.push_back(std::move(column));
    }
    return t;
}

std::string AsBlob(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string BigEndianFloats(const std::vector<float>& values)
{
    std::string bytes;
    for (float v : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        for (int i = 3; i >= 0; --i)
            bytes.push_back(char(bits >> (8 * i)));
    }
    return bytes;
}

void Patch(std::vector<std::uint8_t>& bytes, const char* tableColumn, std::int32_t row, const char* column,
           std::uint32_t value)
{
    std::vector<unsigned char> headerWork(8192);
    std::vector<unsigned char> tableWork(8192);
    QivUtfHn header = qivUtf_OpenWritable(bytes.data(), static_cast<std::int64_t>(bytes.size()), headerWork.data(),
                                          static_cast<std::int32_t>(headerWork.size()));
    ASSERT_NE(header, nullptr);
    std::uint32_t length = 0;
    const std::uint8_t* cell = qivUtf_GetData(header, 0, qivUtf_FindColumn(header, tableColumn), &length);
    ASSERT_NE(cell, nullptr) << tableColumn;
    QivUtfHn table = qivUtf_OpenWritable(bytes.data() + (cell - bytes.data()), length, tableWork.data(),
                                         static_cast<std::int32_t>(tableWork.size()));
    ASSERT_NE(table, nullptr);
    const std::int32_t index = qivUtf_FindColumn(table, column);
    std::uint8_t* at = qivUtf_GetWritableCell(table, row, index);
    ASSERT_NE(at, nullptr) << tableColumn << "." << column << " is shared by all rows";
    const std::int32_t width = qivUtf_GetColumnType(table, index) <= QIVUTF_TYPE_S8 ? 1
                               : qivUtf_GetColumnType(table, index) <= QIVUTF_TYPE_S16 ? 2
                                                                                       : 4;
    for (std::int32_t i = 0; i < width; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

} // namespace QivTest

namespace QivTest {

namespace {

// Adds every column that a file of `version` always has and `table` lacks,
// holding what a reader takes for the missing column; true when one was.
bool AddMissingColumns(Table& table, const QivKestoExTableColumns& columns, std::uint32_t version)
{
    bool added = false;
    for (std::size_t c = 0; c < columns.count; ++c) {
        const QivKestoExColumn& column = columns.columns[c];
        const bool present = std::any_of(table.columns.begin(), table.columns.end(),
                                         [&column](const Column& given) { return given.name == column.name; });
        if (present || version < columns.since || !qivKestoEx_VersionHasColumn(column, version))
            continue;
        Column fill{column.name, column.type, true, {}, {}};
        if (column.type == QIVUTF_TYPE_STRING || column.type == QIVUTF_TYPE_DATA) {
            fill.texts.emplace_back();
        } else if (column.type == QIVUTF_TYPE_FLOAT) {
            const auto value = static_cast<float>(column.absent);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            fill.bits.push_back(bits);
        } else {
            fill.bits.push_back(static_cast<std::uint64_t>(column.absent));
        }
        table.columns.push_back(std::move(fill));
        added = true;
    }
    return added;
}

} // namespace

std::vector<Column> CompleteHeader(std::vector<Column> columns, bool cueSheet)
{
    std::uint32_t version = 0;
    for (const Column& column : columns)
        if (column.name == "Version" && !column.bits.empty())
            version = static_cast<std::uint32_t>(column.bits[0]);
    const std::int32_t count = cueSheet ? std::int32_t{QIVKESTOEX_KCB_TABLE_COUNT} : std::int32_t{QIVKESTOEX_KCF_TABLE_COUNT};
    for (std::int32_t t = 0; t < count; ++t) {
        const std::string cell = cueSheet ? qivKestoExKcb_TableCell(t) : qivKestoExKcf_TableCell(t);
        for (Column& column : columns) {
            if (column.name != cell || column.type != QIVUTF_TYPE_DATA || column.texts.empty() ||
                column.texts[0].compare(0, 4, "@UTF") != 0)
                continue;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(column.texts[0].data());
            Table nested = ReadTable(bytes, column.texts[0].size());
            if (AddMissingColumns(nested, cueSheet ? qivKestoExKcb_TableColumns(t) : qivKestoExKcf_TableColumns(t),
                                  version))
                column.texts[0] = AsBlob(nested.Write());
        }
    }
    Table header{"Header", std::move(columns), 1};
    AddMissingColumns(header, cueSheet ? qivKestoExKcb_HeaderColumns() : qivKestoExKcf_HeaderColumns(), version);
    return std::move(header.columns);
}

std::vector<std::uint8_t> WriteCueSheetHeader(std::vector<Column> columns)
{
    return WriteTable("Header", CompleteHeader(std::move(columns), true), 1);
}

} // namespace QivTest
