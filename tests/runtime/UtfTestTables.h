#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "@UTF" tables written for the runtime's tests, the way the build writes
// them, so that a test can give a reader the rows it needs.
namespace QivTest {

struct Column {
    std::string name;
    int type;
    bool constant;
    std::vector<std::uint64_t> bits; // per row (raw, big-endian), or one for a constant
    std::vector<std::string> texts;  // strings, the bytes of blobs, or of 16-byte cells when given
};

// A whole table as the writer takes it.
struct Table {
    std::string name;
    std::vector<Column> columns;
    std::uint32_t rows = 0;

    Column& operator[](const std::string& column);
    std::vector<std::uint8_t> Write() const;
};

// Reads a table back cell by cell (every column per row), so that a test can
// change some cells and write it again.
Table ReadTable(const std::uint8_t* bytes, std::size_t size);

std::vector<std::uint8_t> WriteTable(const std::string& name, const std::vector<Column>& columns, std::uint32_t rows);

// A one-row header of a cue sheet (or a configuration) as the build writes
// it: every column that the header's "Version" always has, in the header
// and in each nested table given, is added where the columns lack it,
// holding what the readers take for a missing column (the runtime refuses a
// file without them).
std::vector<Column> CompleteHeader(std::vector<Column> columns, bool cueSheet);
// The completed header of a cue sheet, written.
std::vector<std::uint8_t> WriteCueSheetHeader(std::vector<Column> columns);

// Overwrites a cell of a table nested in a data cell of a one-row header,
// big-endian, in place; fails the test when the cell is shared by all rows.
void Patch(std::vector<std::uint8_t>& bytes, const char* tableColumn, std::int32_t row, const char* column,
           std::uint32_t value);

// The bytes as the text of a data cell.
std::string AsBlob(const std::vector<std::uint8_t>& bytes);

// Floats as the text of a data cell of float arrays (big-endian).
std::string BigEndianFloats(const std::vector<float>& values);

} // namespace QivTest
