#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The tests' view of an "@UTF" table: every cell as the runtime's reader
// (runtime/utf) gives it to a game, with the head's layout fields and the
// pool offsets the cells store. A table that the runtime refuses, or that
// breaks the layout the writer promises, throws UtfReadError saying what is
// wrong.
namespace QivTest {

class UtfReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UtfReadValue {
    int type = 0;
    // Integers as stored (zero-extended), float and double bit patterns, the
    // string-pool offset of a string, the data-pool offset of a blob.
    std::uint64_t bits = 0;
    std::uint32_t size = 0;          // a blob's size
    std::string text;                // a string's text
    std::vector<std::uint8_t> bytes; // a blob's bytes, or the 16 bytes of a 16-byte value as stored

    std::uint64_t Uint() const;
    std::int64_t Int() const; // sign-extended from the type's width
    float Float() const;
    double Double() const;
};

struct UtfReadColumn {
    std::string name;
    bool named = false;
    int type = 0;
    bool constant = false;
    UtfReadValue constantValue;
};

struct UtfReadTable {
    std::uint32_t tableSize = 0; // the size field: bytes from offset 8 to the end of the data pool's padding
    bool utf8 = false;
    std::uint32_t rowOffset = 0; // offsets counted from byte 8
    std::uint32_t stringPoolOffset = 0;
    std::uint32_t dataPoolOffset = 0;
    std::uint32_t rowWidth = 0;
    std::string name;
    std::vector<UtfReadColumn> columns;
    // Every column's value in every row; constant columns repeat their value.
    std::vector<std::vector<UtfReadValue>> rows;
    // Bytes after the table's size, all zero.
    std::size_t trailingBytes = 0;

    std::size_t RowCount() const { return rows.size(); }
    // Index of the first column with the name; throws when there is none.
    std::size_t Column(std::string_view name) const;
    const UtfReadValue& At(std::size_t row, std::string_view column) const;
    // The table held by a data cell.
    UtfReadTable Nested(std::size_t row, std::string_view column) const;
};

UtfReadTable ReadUtfTable(std::span<const std::uint8_t> bytes);

} // namespace QivTest
