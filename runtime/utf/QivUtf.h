#pragma once

#include <cstdint>

// Reading "@UTF" tables held in memory: the table's head, its column
// descriptions and where the values of its first row lie. Every read stays
// inside the bytes given, so a damaged or truncated table is refused, never
// read past its end. The bytes may stop after the first row: the string and
// data pools are then out of reach, and a value in them is given as the
// offset and length the row stores, for the caller to fetch.
//
// Layout (big-endian): "@UTF", the table size (bytes after these first
// eight), a reserved byte, the encoding byte, the row offset (16 bits), the
// string-pool and data-pool offsets, the name offset, the column count and
// row width (16 bits each) and the row count, all offsets counted from byte
// 8; then one description per column: a flag byte (type in the low four
// bits, 0x10 named, 0x20 constant, 0x40 stored in each row), a 4-byte name
// offset when named and the value when constant; then the rows.

struct QivUtfObj;
using QivUtfHn = QivUtfObj*;

// Value types of a column.
enum : std::int32_t {
    QIVUTF_TYPE_U8 = 0,
    QIVUTF_TYPE_S8 = 1,
    QIVUTF_TYPE_U16 = 2,
    QIVUTF_TYPE_S16 = 3,
    QIVUTF_TYPE_U32 = 4,
    QIVUTF_TYPE_S32 = 5,
    QIVUTF_TYPE_U64 = 6,
    QIVUTF_TYPE_S64 = 7,
    QIVUTF_TYPE_FLOAT = 8,
    QIVUTF_TYPE_DOUBLE = 9,
    QIVUTF_TYPE_STRING = 10,
    // A 32-bit offset into the data pool followed by a 32-bit length.
    QIVUTF_TYPE_DATA = 11,
    QIVUTF_TYPE_GUID = 12,
};

// No table's first row ends later than this many bytes from its start: the
// row offset and the row width are 16-bit numbers.
inline constexpr std::int64_t QIVUTF_MAX_FIRST_ROW_END = 8 + 0xFFFF + 0xFFFF;

// Bytes of work area that qivUtf_Open needs for the table the bytes begin;
// -1 when they do not begin an "@UTF" table.
std::int32_t qivUtf_CalculateWorkSize(const void* bytes, std::int64_t size);
// A handle on the table, kept in the work area (any alignment); both the
// bytes and the work area must outlive it. None when the bytes are not a
// valid table, its descriptions or first row lie past `size`, or the work
// area is too small. Nothing needs to be closed.
QivUtfHn qivUtf_Open(const void* bytes, std::int64_t size, void* work, std::int32_t workSize);

// A column's description read straight from the bytes, for a table that
// qivUtf_Open refuses (a column retyped to another width no longer adds up
// to the row width): its type and name (null when unnamed or out of reach).
// 0 when the bytes hold no such column or its description lies past them.
std::int32_t qivUtf_ReadColumnDescription(const void* bytes, std::int64_t size, std::int32_t column,
                                          std::int32_t* type, const char** name);

// The text of a string cell in the first row of a table that qivUtf_Open
// refuses, the row laid out with the width `widths` gives each of its
// `count` columns in bytes: the widths the table was written with, which a
// retyped description no longer gives. Null when the column holds no such
// cell, a width is missing or the text lies out of reach.
const char* qivUtf_ReadUnopenedText(const void* bytes, std::int64_t size, std::int32_t column,
                                    const std::int64_t* widths, std::int32_t count);
// The bytes a value of the type takes; -1 for no type.
std::int64_t qivUtf_GetTypeWidth(std::int32_t type);

std::int32_t qivUtf_GetNumColumns(QivUtfHn table);
std::int32_t qivUtf_GetNumRows(QivUtfHn table);
// -1 for a column out of range.
std::int32_t qivUtf_GetColumnType(QivUtfHn table, std::int32_t column);
// Where a data column's value in the first row lies: its offset into the
// data pool and its length, as the table stores them. 1 when the column
// holds data and the table has a row (or the column is constant), else 0.
std::int32_t qivUtf_GetFirstRowData(QivUtfHn table, std::int32_t column, std::uint32_t* offset,
                                    std::uint32_t* length);
// The data pool's first byte and the end of the table, counted from the
// table's first byte.
std::int64_t qivUtf_GetDataPoolPosition(QivUtfHn table);
std::int64_t qivUtf_GetTableEnd(QivUtfHn table);

// Tables read whole. Every getter below checks its row, column and type and
// that the value (a string up to its NUL, a blob to its end) lies inside both
// the table and the bytes given; a value out of reach reads as "none".

// The same handle over bytes that the caller allows to be written: the row
// table of a writable handle lets values be patched in place.
QivUtfHn qivUtf_OpenWritable(void* bytes, std::int64_t size, void* work, std::int32_t workSize);
// 1 when every row, the string pool and the data pool lie inside the bytes.
std::int32_t qivUtf_IsComplete(QivUtfHn table);
// The table's name ("" when out of reach).
const char* qivUtf_GetTableName(QivUtfHn table);
// Index of the first column with the name, -1 when none.
std::int32_t qivUtf_FindColumn(QivUtfHn table, const char* name);
// The column's name, null when unnamed or out of reach.
const char* qivUtf_GetColumnName(QivUtfHn table, std::int32_t column);
// 1 when the column is stored once for all rows.
std::int32_t qivUtf_IsConstantColumn(QivUtfHn table, std::int32_t column);

// An integer cell (types 0 to 7), sign-extended for the signed types. 0 when
// the cell is not an integer or out of reach; `value` is then unchanged.
std::int32_t qivUtf_GetInteger(QivUtfHn table, std::int32_t row, std::int32_t column, std::int64_t* value);
// A float or double cell as a double.
std::int32_t qivUtf_GetReal(QivUtfHn table, std::int32_t row, std::int32_t column, double* value);
// A string cell's text, null when out of reach or unterminated.
const char* qivUtf_GetString(QivUtfHn table, std::int32_t row, std::int32_t column);
// A data cell's bytes and length; null with length 0 for an empty cell or
// one out of reach.
const std::uint8_t* qivUtf_GetData(QivUtfHn table, std::int32_t row, std::int32_t column,
                                   std::uint32_t* length);
// 1 when a string cell's text (to its NUL) or a data cell's bytes lie
// inside the table's pool and the bytes given, or the data cell is empty;
// 1 for a cell of any other type; 0 for a cell out of range.
std::int32_t qivUtf_IsCellInReach(QivUtfHn table, std::int32_t row, std::int32_t column);
// A 16-byte cell, in the order the table stores it.
std::int32_t qivUtf_GetGuid(QivUtfHn table, std::int32_t row, std::int32_t column, std::uint8_t value[16]);
// Where a per-row cell of a writable table lies, for patching in place;
// null for a read-only table, a constant column or a cell out of range.
std::uint8_t* qivUtf_GetWritableCell(QivUtfHn table, std::int32_t row, std::int32_t column);

// What the row writers patch: the first row, the row width and each column's
// offset within a row (-1 for a constant column). 0 for a read-only table.
// `columnOffsets` must hold qivUtf_GetNumColumns values.
std::int32_t qivUtf_GetRowLayout(QivUtfHn table, std::uint8_t** rows, std::int32_t* rowWidth,
                                 std::int32_t* columnOffsets);
