#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/utf/QivUtf.h"

// Reading the cells of one row of a loaded table by column name; a missing
// column, a cell of another kind or one out of reach gives the fallback.
struct QivKestoExUtfRow {
    QivUtfHn table;
    std::int32_t row;

    // The row of a table, when both exist: the one bounds check of every
    // reader, so an index from damaged data never reads outside its table.
    static bool At(QivUtfHn table, std::int32_t index, QivKestoExUtfRow& row)
    {
        if (table == nullptr || index < 0 || index >= qivUtf_GetNumRows(table))
            return false;
        row.table = table;
        row.row = index;
        return true;
    }

    bool Has(const char* column) const { return qivUtf_FindColumn(table, column) >= 0; }
    std::int64_t Int(const char* column, std::int64_t fallback) const
    {
        std::int64_t value = fallback;
        qivUtf_GetInteger(table, row, qivUtf_FindColumn(table, column), &value);
        return value;
    }
    std::uint8_t U8(const char* column, std::uint8_t fallback = 0) const
    {
        return static_cast<std::uint8_t>(Int(column, fallback));
    }
    std::uint16_t U16(const char* column, std::uint16_t fallback = 0xFFFF) const
    {
        return static_cast<std::uint16_t>(Int(column, fallback));
    }
    std::uint32_t U32(const char* column, std::uint32_t fallback = 0) const
    {
        return static_cast<std::uint32_t>(Int(column, fallback));
    }
    float Float(const char* column, float fallback = 0.0f) const
    {
        double value = fallback;
        qivUtf_GetReal(table, row, qivUtf_FindColumn(table, column), &value);
        return static_cast<float>(value);
    }
    const char* Text(const char* column) const
    {
        const char* text = qivUtf_GetString(table, row, qivUtf_FindColumn(table, column));
        return text != nullptr ? text : "";
    }
    // Bytes of a data cell; null with size 0 when it is empty or missing.
    template <class Bytes>
    Bytes Data(const char* column) const
    {
        Bytes bytes{};
        bytes.data = qivUtf_GetData(table, row, qivUtf_FindColumn(table, column), &bytes.size);
        return bytes;
    }
};

// A row reader's answer: 1 with `out` filled by `read` from row `index` of
// `table`; 0, with `out` untouched, when there is no `out`, table or row.
// `Row` is the reader's own kind of row (it may add cell readers).
template <class Row, class Out, class Read>
std::int32_t qivKestoExUtfRow_Read(QivUtfHn table, std::int32_t index, Out* out, Read&& read)
{
    Row row{};
    if (out == nullptr || !QivKestoExUtfRow::At(table, index, row))
        return 0;
    read(static_cast<const Row&>(row), *out);
    return 1;
}
