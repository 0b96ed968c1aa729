#include "runtime/utf/QivUtf.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::int64_t kHeadSize = 32;
constexpr std::uint8_t kNamed = 0x10;
constexpr std::uint8_t kConstant = 0x20;
constexpr std::uint8_t kPerRow = 0x40;

struct ColumnEntry {
    std::uint8_t type = 0;
    bool constant = false;
    // Where the name's string-pool offset lies in the bytes; 0 when unnamed.
    std::uint32_t namePosition = 0;
    // Constant: where its value lies in the bytes; per row: its offset in a row.
    std::uint32_t position = 0;
};

std::int64_t TypeWidth(std::int32_t type)
{
    static const std::int64_t widths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
    return type >= 0 && type <= QIVUTF_TYPE_GUID ? widths[type] : -1;
}

std::uint64_t ReadBig64(const std::uint8_t* at, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | at[i];
    return value;
}

std::uint32_t ReadBig(const std::uint8_t* at, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | at[i];
    return value;
}

bool IsTableHead(const void* bytes, std::int64_t size)
{
    return bytes != nullptr && size >= kHeadSize && std::memcmp(bytes, "@UTF", 4) == 0;
}

std::int32_t ColumnCountOf(const void* bytes)
{
    return static_cast<std::int32_t>(ReadBig(static_cast<const std::uint8_t*>(bytes) + 24, 2));
}

} // namespace

struct QivUtfObj {
    const std::uint8_t* bytes = nullptr;
    // The same bytes when the caller allows them to be written, else null.
    std::uint8_t* writable = nullptr;
    std::int64_t size = 0;
    // The end of what may be read: the table's end or the bytes', whichever
    // comes first.
    std::int64_t available = 0;
    std::int64_t rowsPosition = 0;
    std::int64_t rowWidth = 0;
    std::int64_t stringPoolPosition = 0;
    std::int64_t nameOffset = 0;
    std::int64_t dataPoolPosition = 0;
    std::int64_t tableEnd = 0;
    std::int32_t numColumns = 0;
    std::int32_t numRows = 0;
    ColumnEntry* columns = nullptr;
};

std::int32_t qivUtf_CalculateWorkSize(const void* bytes, std::int64_t size)
{
    if (!IsTableHead(bytes, size))
        return -1;
    const std::size_t total = sizeof(QivUtfObj) + alignof(QivUtfObj) +
                              static_cast<std::size_t>(ColumnCountOf(bytes)) * sizeof(ColumnEntry);
    return static_cast<std::int32_t>(total);
}

QivUtfHn qivUtf_Open(const void* bytes, std::int64_t size, void* work, std::int32_t workSize)
{
    const std::int32_t needed = qivUtf_CalculateWorkSize(bytes, size);
    if (needed < 0 || work == nullptr || workSize < needed)
        return nullptr;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    const std::int64_t tableSize = ReadBig(data + 4, 4);
    const std::int64_t rowOffset = ReadBig(data + 10, 2);
    const std::int64_t stringPool = ReadBig(data + 12, 4);
    const std::int64_t dataPool = ReadBig(data + 16, 4);
    const std::int32_t numColumns = ColumnCountOf(data);
    const std::int64_t rowWidth = ReadBig(data + 26, 2);
    const std::int64_t numRows = ReadBig(data + 28, 4);
    // Offsets count from byte 8; the descriptions begin at byte 32.
    if (rowOffset < kHeadSize - 8 || rowOffset > stringPool || stringPool > dataPool || dataPool > tableSize)
        return nullptr;
    if (rowOffset + numRows * rowWidth > stringPool || numRows > 0x7FFFFFFF)
        return nullptr;
    const std::int64_t rowsPosition = 8 + rowOffset;
    if (rowsPosition + (numRows > 0 ? rowWidth : 0) > size)
        return nullptr;

    void* place = work;
    auto space = static_cast<std::size_t>(workSize);
    if (std::align(alignof(QivUtfObj), sizeof(QivUtfObj), place, space) == nullptr)
        return nullptr;
    auto* table = new (place) QivUtfObj();
    auto* columns = reinterpret_cast<ColumnEntry*>(static_cast<std::uint8_t*>(place) + sizeof(QivUtfObj));
    static_assert(sizeof(QivUtfObj) % alignof(ColumnEntry) == 0);

    std::int64_t at = kHeadSize;
    std::int64_t perRowWidth = 0;
    for (std::int32_t c = 0; c < numColumns; ++c) {
        if (at >= rowsPosition)
            return nullptr;
        const std::uint8_t flags = data[at++];
        const std::int32_t type = flags & 0x0F;
        const std::int64_t width = TypeWidth(type);
        const std::uint8_t storage = flags & (kConstant | kPerRow);
        if (width < 0 || (flags & 0x80) != 0 || (storage != kConstant && storage != kPerRow))
            return nullptr;
        ColumnEntry entry;
        if ((flags & kNamed) != 0) {
            entry.namePosition = static_cast<std::uint32_t>(at);
            at += 4;
        }
        entry.type = static_cast<std::uint8_t>(type);
        entry.constant = storage == kConstant;
        if (entry.constant) {
            entry.position = static_cast<std::uint32_t>(at);
            at += width;
        } else {
            entry.position = static_cast<std::uint32_t>(perRowWidth);
            perRowWidth += width;
        }
        if (at > rowsPosition)
            return nullptr;
        new (&columns[c]) ColumnEntry(entry);
    }
    if (perRowWidth != rowWidth)
        return nullptr;

    table->bytes = data;
    table->size = size;
    table->rowsPosition = rowsPosition;
    table->rowWidth = rowWidth;
    table->stringPoolPosition = 8 + stringPool;
    table->nameOffset = ReadBig(data + 20, 4);
    table->dataPoolPosition = 8 + dataPool;
    table->tableEnd = 8 + tableSize;
    table->available = std::min(size, table->tableEnd);
    table->numColumns = numColumns;
    table->numRows = static_cast<std::int32_t>(numRows);
    table->columns = columns;
    return table;
}

std::int32_t qivUtf_ReadColumnDescription(const void* bytes, std::int64_t size, std::int32_t column,
                                          std::int32_t* type, const char** name)
{
    if (!IsTableHead(bytes, size) || column < 0 || column >= ColumnCountOf(bytes))
        return 0;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    const std::int64_t available = std::min<std::int64_t>(size, 8 + std::int64_t{ReadBig(data + 4, 4)});
    const std::int64_t stringPool = 8 + std::int64_t{ReadBig(data + 12, 4)};
    const std::int64_t dataPool = 8 + std::int64_t{ReadBig(data + 16, 4)};
    std::int64_t at = kHeadSize;
    for (std::int32_t c = 0;; ++c) {
        if (at >= available)
            return 0;
        const std::uint8_t flags = data[at++];
        const std::int64_t width = TypeWidth(flags & 0x0F);
        if (width < 0)
            return 0;
        std::int64_t nameAt = -1;
        if ((flags & kNamed) != 0) {
            if (at + 4 > available)
                return 0;
            nameAt = stringPool + ReadBig(data + at, 4);
            at += 4;
        }
        if ((flags & kConstant) != 0)
            at += width;
        if (c < column)
            continue;
        *type = flags & 0x0F;
        *name = nullptr;
        const std::int64_t end = std::min(available, dataPool);
        if (nameAt >= stringPool && nameAt < end &&
            std::memchr(data + nameAt, 0, static_cast<std::size_t>(end - nameAt)) != nullptr)
            *name = reinterpret_cast<const char*>(data + nameAt);
        return 1;
    }
}

const char* qivUtf_ReadUnopenedText(const void* bytes, std::int64_t size, std::int32_t column,
                                    const std::int64_t* widths, std::int32_t count)
{
    if (!IsTableHead(bytes, size) || widths == nullptr || column < 0 || column >= count ||
        count > ColumnCountOf(bytes))
        return nullptr;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    const std::int64_t available = std::min<std::int64_t>(size, 8 + std::int64_t{ReadBig(data + 4, 4)});
    const std::int64_t rows = 8 + std::int64_t{ReadBig(data + 10, 2)};
    const std::int64_t stringPool = 8 + std::int64_t{ReadBig(data + 12, 4)};
    const std::int64_t poolEnd = std::min(available, 8 + std::int64_t{ReadBig(data + 16, 4)});
    std::int64_t at = kHeadSize;
    std::int64_t inRow = 0;
    for (std::int32_t c = 0; c <= column; ++c) {
        if (at >= available || widths[c] < 0)
            return nullptr;
        const std::uint8_t flags = data[at++];
        if ((flags & kNamed) != 0)
            at += 4;
        std::int64_t cell = -1;
        if ((flags & kConstant) != 0) {
            cell = at;
            at += widths[c];
        } else if ((flags & kPerRow) != 0) {
            cell = rows + inRow;
            inRow += widths[c];
        }
        if (c < column)
            continue;
        // A text cell is a 4-byte offset into the string pool.
        if (widths[c] != 4 || cell < 0 || cell + 4 > available)
            return nullptr;
        const std::int64_t text = stringPool + ReadBig(data + cell, 4);
        if (text < stringPool || text >= poolEnd ||
            std::memchr(data + text, 0, static_cast<std::size_t>(poolEnd - text)) == nullptr)
            return nullptr;
        return reinterpret_cast<const char*>(data + text);
    }
    return nullptr;
}

std::int64_t qivUtf_GetTypeWidth(std::int32_t type) { return TypeWidth(type); }

std::int32_t qivUtf_GetNumColumns(QivUtfHn table)
{
    return table != nullptr ? table->numColumns : 0;
}

std::int32_t qivUtf_GetNumRows(QivUtfHn table)
{
    return table != nullptr ? table->numRows : 0;
}

std::int32_t qivUtf_GetColumnType(QivUtfHn table, std::int32_t column)
{
    if (table == nullptr || column < 0 || column >= table->numColumns)
        return -1;
    return table->columns[column].type;
}

std::int32_t qivUtf_GetFirstRowData(QivUtfHn table, std::int32_t column, std::uint32_t* offset,
                                    std::uint32_t* length)
{
    if (qivUtf_GetColumnType(table, column) != QIVUTF_TYPE_DATA)
        return 0;
    const ColumnEntry& entry = table->columns[column];
    if (!entry.constant && table->numRows == 0)
        return 0;
    // Open checked that the first row and every constant lie inside the bytes.
    const std::uint8_t* value =
        table->bytes + (entry.constant ? entry.position : table->rowsPosition + entry.position);
    if (offset != nullptr)
        *offset = ReadBig(value, 4);
    if (length != nullptr)
        *length = ReadBig(value + 4, 4);
    return 1;
}

std::int64_t qivUtf_GetDataPoolPosition(QivUtfHn table)
{
    return table != nullptr ? table->dataPoolPosition : 0;
}

std::int64_t qivUtf_GetTableEnd(QivUtfHn table)
{
    return table != nullptr ? table->tableEnd : 0;
}

QivUtfHn qivUtf_OpenWritable(void* bytes, std::int64_t size, void* work, std::int32_t workSize)
{
    QivUtfHn table = qivUtf_Open(bytes, size, work, workSize);
    if (table != nullptr)
        table->writable = static_cast<std::uint8_t*>(bytes);
    return table;
}

std::int32_t qivUtf_IsComplete(QivUtfHn table)
{
    return table != nullptr && table->tableEnd <= table->size ? 1 : 0;
}

namespace {

// The text at a string-pool offset, when its NUL lies inside the pool and
// the bytes.
const char* StringAt(QivUtfHn table, std::uint64_t offset)
{
    const std::int64_t end = std::min(table->available, table->dataPoolPosition);
    if (offset >= static_cast<std::uint64_t>(end - table->stringPoolPosition) ||
        table->stringPoolPosition >= end)
        return nullptr;
    const std::int64_t at = table->stringPoolPosition + static_cast<std::int64_t>(offset);
    const void* nul = std::memchr(table->bytes + at, 0, static_cast<std::size_t>(end - at));
    return nul != nullptr ? reinterpret_cast<const char*>(table->bytes + at) : nullptr;
}

// Where a cell's value begins, when the cell lies inside the bytes.
const std::uint8_t* CellAt(QivUtfHn table, std::int32_t row, std::int32_t column)
{
    if (table == nullptr || column < 0 || column >= table->numColumns || row < 0 || row >= table->numRows)
        return nullptr;
    const ColumnEntry& entry = table->columns[column];
    if (entry.constant)
        return table->bytes + entry.position;
    const std::int64_t at = table->rowsPosition + static_cast<std::int64_t>(row) * table->rowWidth + entry.position;
    if (at + TypeWidth(entry.type) > std::min(table->size, table->stringPoolPosition))
        return nullptr;
    return table->bytes + at;
}

} // namespace

const char* qivUtf_GetTableName(QivUtfHn table)
{
    if (table == nullptr)
        return "";
    const char* name = StringAt(table, static_cast<std::uint64_t>(table->nameOffset));
    return name != nullptr ? name : "";
}

const char* qivUtf_GetColumnName(QivUtfHn table, std::int32_t column)
{
    if (table == nullptr || column < 0 || column >= table->numColumns || table->columns[column].namePosition == 0)
        return nullptr;
    return StringAt(table, ReadBig(table->bytes + table->columns[column].namePosition, 4));
}

std::int32_t qivUtf_FindColumn(QivUtfHn table, const char* name)
{
    if (table == nullptr || name == nullptr)
        return -1;
    for (std::int32_t c = 0; c < table->numColumns; ++c) {
        const char* own = qivUtf_GetColumnName(table, c);
        if (own != nullptr && std::strcmp(own, name) == 0)
            return c;
    }
    return -1;
}

std::int32_t qivUtf_IsConstantColumn(QivUtfHn table, std::int32_t column)
{
    if (table == nullptr || column < 0 || column >= table->numColumns)
        return 0;
    return table->columns[column].constant ? 1 : 0;
}

std::int32_t qivUtf_GetInteger(QivUtfHn table, std::int32_t row, std::int32_t column, std::int64_t* value)
{
    const std::uint8_t* cell = CellAt(table, row, column);
    if (cell == nullptr)
        return 0;
    const std::int32_t type = table->columns[column].type;
    if (type > QIVUTF_TYPE_S64)
        return 0;
    const int width = static_cast<int>(TypeWidth(type));
    std::uint64_t bits = ReadBig64(cell, width);
    const bool isSigned = (type & 1) != 0;
    if (isSigned && width < 8 && (bits >> (width * 8 - 1)) != 0)
        bits |= ~std::uint64_t{0} << (width * 8);
    if (value != nullptr)
        *value = static_cast<std::int64_t>(bits);
    return 1;
}

std::int32_t qivUtf_GetReal(QivUtfHn table, std::int32_t row, std::int32_t column, double* value)
{
    const std::uint8_t* cell = CellAt(table, row, column);
    if (cell == nullptr)
        return 0;
    const std::int32_t type = table->columns[column].type;
    double result = 0.0;
    if (type == QIVUTF_TYPE_FLOAT) {
        const std::uint32_t bits = ReadBig(cell, 4);
        float real = 0.0f;
        std::memcpy(&real, &bits, sizeof real);
        result = real;
    } else if (type == QIVUTF_TYPE_DOUBLE) {
        const std::uint64_t bits = ReadBig64(cell, 8);
        std::memcpy(&result, &bits, sizeof result);
    } else {
        return 0;
    }
    if (value != nullptr)
        *value = result;
    return 1;
}

const char* qivUtf_GetString(QivUtfHn table, std::int32_t row, std::int32_t column)
{
    const std::uint8_t* cell = CellAt(table, row, column);
    if (cell == nullptr || table->columns[column].type != QIVUTF_TYPE_STRING)
        return nullptr;
    return StringAt(table, ReadBig(cell, 4));
}

const std::uint8_t* qivUtf_GetData(QivUtfHn table, std::int32_t row, std::int32_t column, std::uint32_t* length)
{
    if (length != nullptr)
        *length = 0;
    const std::uint8_t* cell = CellAt(table, row, column);
    if (cell == nullptr || table->columns[column].type != QIVUTF_TYPE_DATA)
        return nullptr;
    const std::int64_t offset = ReadBig(cell, 4);
    const std::int64_t size = ReadBig(cell + 4, 4);
    const std::int64_t at = table->dataPoolPosition + offset;
    if (size == 0 || at + size > table->available)
        return nullptr;
    if (length != nullptr)
        *length = static_cast<std::uint32_t>(size);
    return table->bytes + at;
}

std::int32_t qivUtf_IsCellInReach(QivUtfHn table, std::int32_t row, std::int32_t column)
{
    const std::uint8_t* cell = CellAt(table, row, column);
    if (cell == nullptr)
        return 0;
    const std::int32_t type = table->columns[column].type;
    if (type == QIVUTF_TYPE_STRING)
        return StringAt(table, ReadBig(cell, 4)) != nullptr ? 1 : 0;
    if (type != QIVUTF_TYPE_DATA)
        return 1;
    const std::int64_t offset = ReadBig(cell, 4);
    const std::int64_t size = ReadBig(cell + 4, 4);
    return size == 0 || table->dataPoolPosition + offset + size <= table->available ? 1 : 0;
}

std::int32_t qivUtf_GetGuid(QivUtfHn table, std::int32_t row, std::int32_t column, std::uint8_t value[16])
{
    const std::uint8_t* cell = CellAt(table, row, column);
    if (cell == nullptr || table->columns[column].type != QIVUTF_TYPE_GUID)
        return 0;
    std::memcpy(value, cell, 16);
    return 1;
}

std::uint8_t* qivUtf_GetWritableCell(QivUtfHn table, std::int32_t row, std::int32_t column)
{
    const std::uint8_t* cell = CellAt(table, row, column);
    if (cell == nullptr || table->writable == nullptr || table->columns[column].constant)
        return nullptr;
    return table->writable + (cell - table->bytes);
}

std::int32_t qivUtf_GetRowLayout(QivUtfHn table, std::uint8_t** rows, std::int32_t* rowWidth,
                                 std::int32_t* columnOffsets)
{
    if (table == nullptr || table->writable == nullptr ||
        table->rowsPosition + static_cast<std::int64_t>(table->numRows) * table->rowWidth > table->size)
        return 0;
    if (rows != nullptr)
        *rows = table->writable + table->rowsPosition;
    if (rowWidth != nullptr)
        *rowWidth = static_cast<std::int32_t>(table->rowWidth);
    if (columnOffsets != nullptr) {
        for (std::int32_t c = 0; c < table->numColumns; ++c)
            columnOffsets[c] = table->columns[c].constant ? -1 : static_cast<std::int32_t>(table->columns[c].position);
    }
    return 1;
}
