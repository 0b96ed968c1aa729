#include "runtime/utf/QivUtf.h"

#include <cstddef>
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
    // Constant: where its value lies in the bytes; per row: its offset in a row.
    std::uint32_t position = 0;
};

std::int64_t TypeWidth(std::int32_t type)
{
    static const std::int64_t widths[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
    return type >= 0 && type <= QIVUTF_TYPE_GUID ? widths[type] : -1;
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
    std::int64_t size = 0;
    std::int64_t rowsPosition = 0;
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
        if ((flags & kNamed) != 0)
            at += 4;
        ColumnEntry entry;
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
    table->dataPoolPosition = 8 + dataPool;
    table->tableEnd = 8 + tableSize;
    table->numColumns = numColumns;
    table->numRows = static_cast<std::int32_t>(numRows);
    table->columns = columns;
    return table;
}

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
