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
