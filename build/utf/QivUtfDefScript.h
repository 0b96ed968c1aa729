#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "build/utf/UtfColumnList.h"

namespace Qivx::Zel2::TomToBinary {

// A misuse of a table that would otherwise write a wrong table: a value of the
// wrong kind for its column, or a table too large for the format's 32-bit
// sizes. The text names the table.
class UtfTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A blob handed to a data cell. The table does not own it: whoever sets the
// cell frees it once the enclosing table has been serialized.
struct UtfDataRef {
    const void* data = nullptr;
    std::uint32_t size = 0;
};

// One cell as the table holds it. `value` holds an integer zero-extended from
// its width, the bits of a float or double, or a pointer to a string or blob;
// `extra` holds a blob's size, or a string's length without its terminating
// zero.
struct UtfCell {
    std::uint8_t type = 0;
    std::uint64_t value = 0;
    std::uint64_t extra = 0;

    const char* Text() const { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(value)); }
    const void* Blob() const { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)); }
};

struct UtfColumnDef {
    std::uint32_t type = 0;
    std::string name;
};

// One "@UTF" table under construction: typed columns, rows of cells, and the
// serializer that writes the big-endian table with its string and data pools.
// Used by one thread at a time; separate tables may be built on separate
// threads.
class QivUtfDefScript {
public:
    QivUtfDefScript();
    ~QivUtfDefScript();
    QivUtfDefScript(QivUtfDefScript&&) noexcept;
    QivUtfDefScript& operator=(QivUtfDefScript&&) noexcept;
    QivUtfDefScript(const QivUtfDefScript&) = delete;
    QivUtfDefScript& operator=(const QivUtfDefScript&) = delete;

    // Sets the name and the columns (at most 96) of an empty table; a table
    // is defined once after construction or Reset (a second list adds its
    // columns and starts the rows again). A missing list (a schema that yields
    // nothing for the version) defines nothing and gives false: the caller
    // then writes no table.
    bool DefineColumns(const ColumnDescriptorList* list);
    bool DefineColumns(const std::optional<ColumnDescriptorList>& list);
    bool IsDefined() const { return defined_; }

    // Back to the empty state: no columns or rows, folding on, alignments 1
    // and none. Frees the table's copies of string cells.
    void Reset();

    const std::string& GetName() const { return name_; }
    void SetName(std::string_view name) { name_ = name; }

    // Index of the first column with exactly this name, or -1.
    int GetColumnIndex(std::string_view name) const;
    std::uint32_t GetColumnCount() const { return static_cast<std::uint32_t>(columns_.size()); }
    std::uint32_t GetRowCount() const { return rowCount_; }
    std::uint32_t GetColumnType(std::uint32_t column) const { return Column(column).type; }
    // A copy of the cell (for example to free the blobs of data cells once the
    // table has been serialized).
    UtfCell GetCell(std::uint32_t row, std::uint32_t column) const;

    // Numbers are converted to the column's type (integers keep their low
    // bits, floats truncate toward zero); on a string, data or 16-byte column
    // they are ignored. Setting a cell of a later row adds the rows up to it,
    // their cells zero.
    template <std::integral T>
    void SetValue(std::uint32_t row, std::uint32_t column, T value)
    {
        if constexpr (std::is_signed_v<T>)
            SetInteger(row, column, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), true);
        else
            SetInteger(row, column, static_cast<std::uint64_t>(value), false);
    }
    void SetValue(std::uint32_t row, std::uint32_t column, float value);
    // A copy of the text up to its first zero byte; a null pointer stores a
    // null string. Only a string column takes one.
    void SetValue(std::uint32_t row, std::uint32_t column, const char* text);
    void SetValue(std::uint32_t row, std::uint32_t column, std::string_view text);
    // Only a data column takes a blob.
    void SetValue(std::uint32_t row, std::uint32_t column, UtfDataRef data);

    // With folding on, a column whose cells are equal in all of at least two
    // rows is written once, as a constant.
    void SetFoldConstants(bool fold) { foldConstants_ = fold; }
    bool GetFoldConstants() const { return foldConstants_; }

    // The data pool starts at a multiple of `dataAlignment` counted from the
    // "@UTF" magic, and each blob is padded to it. A `tableAlignment` other
    // than 0 pads the serialized table to a multiple of it.
    std::uint32_t dataAlignment = 1;
    std::uint32_t tableAlignment = 0;

    // Replaces `out` with the serialized table and returns it. The encoding
    // byte marks UTF-8 only for exactly "utf-8". With `exactSize` the reported
    // size excludes the padding to `tableAlignment`; without it a full
    // alignment unit is added when the table already ends on one, and counted.
    // Throws UtfTableError when the table would not fit the 32-bit sizes.
    std::vector<std::uint8_t>& Serialize(std::vector<std::uint8_t>& out, std::uint32_t& reportedSize,
                                         std::string_view encoding, bool exactSize) const;

private:
    const UtfColumnDef& Column(std::uint32_t column) const;
    void EnsureRows(std::uint32_t row);
    void SetInteger(std::uint32_t row, std::uint32_t column, std::uint64_t value, bool isSigned);
    void SetNumber(std::uint32_t row, std::uint32_t column, std::uint64_t bits);
    void RequireColumnType(std::uint32_t column, std::uint32_t type, const char* what) const;

    struct TextArena;
    // A string or blob of a cell: the pointer and the size (a string's length).
    struct PoolRef {
        const void* data = nullptr;
        std::uint32_t size = 0;
    };
    // Cells of one column's strings and blobs, as references. Numbers and
    // 16-byte values live in the rows.
    struct ColumnCells {
        std::vector<PoolRef> refs;
        // Pool bytes of the references: texts with their terminating zeros,
        // blobs without padding. Kept as cells change, so that sizing a large
        // table need not visit every reference again.
        std::uint64_t poolBytes = 0;
    };
    // Pool bytes that lie one after the other in memory, and the zeros that
    // pad the last of them.
    struct PoolRun {
        const std::uint8_t* from = nullptr;
        std::uint64_t bytes = 0;
        std::uint64_t zeros = 0;
    };
    // One pool (strings or data) as its cells are set in its order: row by
    // row, in column order within a row. While every cell comes after the one
    // set before it, the stored rows hold each cell's pool offset and the runs
    // the pool's bytes, so that a table without constants in the pool writes
    // it without visiting its cells again.
    struct PoolLayout {
        static constexpr std::uint64_t kLost = ~0ull;
        // (row << 32 | column) + 1 of the last cell set; 0 before the first,
        // kLost once a cell came out of order.
        std::uint64_t lastCell = 0;
        // The blob alignment the offsets were worked out with.
        std::uint32_t alignment = 1;
        // Runs stop being kept once they would outgrow the references.
        bool runsKept = true;
        // The pool offset of the first cell, the offset after the last, and
        // the padding between them.
        std::uint64_t base = 0;
        std::uint64_t end = 0;
        std::uint64_t padding = 0;
        // The runs before the one in hand; the source address that extends
        // the run in hand (none once it is padded).
        std::vector<PoolRun> runs;
        PoolRun run;
        const std::uint8_t* runNext = nullptr;

        bool Holds() const { return lastCell != kLost; }
    };
    template <bool Strings>
    void SetPoolCell(std::uint32_t row, std::uint32_t column, PoolRef ref);
    template <bool Strings>
    bool PlacePoolCell(PoolLayout& pool);
    static void StartPoolRun(PoolLayout& pool, const std::uint8_t* from, std::uint64_t bytes, std::uint32_t row);
    // The string pool's bytes ahead of every cell: the table name and the
    // column names.
    std::uint64_t HeaderStringBytes() const;
    class Writer;

    bool defined_ = false;
    bool foldConstants_ = true;
    std::uint32_t rowCount_ = 0;
    std::uint32_t allocatedRows_ = 0;
    std::string name_;
    std::vector<UtfColumnDef> columns_;
    std::vector<ColumnCells> cells_;
    PoolLayout stringLayout_;
    PoolLayout dataLayout_;
    // The rows as a table without constants writes them: every column's
    // cell at its place in the row, numbers as their big-endian bytes, string
    // and data cells as the pool offsets (and blob sizes) their pool's layout
    // gives them, or left for the writer once that layout is lost.
    std::vector<std::uint8_t> rows_;
    std::uint32_t rowStride_ = 0;
    std::vector<std::uint32_t> cellOffsets_;
    std::uint8_t* CellBytes(std::uint32_t row, std::uint32_t column)
    {
        return rows_.data() + std::size_t{row} * rowStride_ + cellOffsets_[column];
    }
    const std::uint8_t* CellBytes(std::uint32_t row, std::uint32_t column) const
    {
        return rows_.data() + std::size_t{row} * rowStride_ + cellOffsets_[column];
    }
    std::unique_ptr<TextArena> texts_;
};

// Where the bytes of a data cell lie in a serialized table, from the
// table's first byte; none when the bytes are no such table or the cell is
// not a data cell.
struct UtfBlobPlace {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};
std::optional<UtfBlobPlace> FindSerializedBlob(const std::vector<std::uint8_t>& table, std::uint32_t row,
                                              std::uint32_t column);

// The text that identifies the table writer; it never reaches a table.
const char* UtfMakerVersionText();

} // namespace Qivx::Zel2::TomToBinary
