#include "runtime/codec/QivUtfRowWriter.h"

#include <bit>

namespace {

void StoreBig(const QivUtfRowTable* table, int row, int column, std::uint64_t value, int bytes)
{
    std::uint8_t* p = table->rows + static_cast<std::ptrdiff_t>(row) * table->rowWidth + table->columnOffsets[column];
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

} // namespace

void qivUtf_SetFloat(const QivUtfRowTable* table, int row, int column, float value)
{
    StoreBig(table, row, column, std::bit_cast<std::uint32_t>(value), 4);
}

void qivUtf_SetU16(const QivUtfRowTable* table, int row, int column, std::uint16_t value)
{
    StoreBig(table, row, column, value, 2);
}

void qivUtf_SetS16(const QivUtfRowTable* table, int row, int column, std::int16_t value)
{
    StoreBig(table, row, column, static_cast<std::uint16_t>(value), 2);
}

void qivUtf_SetU64(const QivUtfRowTable* table, int row, int column, std::uint64_t value)
{
    StoreBig(table, row, column, value, 8);
}

void qivUtf_SetU8(const QivUtfRowTable* table, int row, int column, std::uint8_t value)
{
    StoreBig(table, row, column, value, 1);
}
