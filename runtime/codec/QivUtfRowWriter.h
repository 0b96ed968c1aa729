#pragma once

#include <cstdint>

// Patches values inside the rows of a loaded "@UTF" table. Values are
// stored most significant byte first, at rows + row × rowWidth + the
// column's offset within a row.

struct QivUtfRowTable {
    std::uint8_t* rows;
    std::int32_t rowWidth;
    const std::int32_t* columnOffsets;
};

void qivUtf_SetFloat(const QivUtfRowTable* table, int row, int column, float value);
void qivUtf_SetU16(const QivUtfRowTable* table, int row, int column, std::uint16_t value);
void qivUtf_SetS16(const QivUtfRowTable* table, int row, int column, std::int16_t value);
void qivUtf_SetU64(const QivUtfRowTable* table, int row, int column, std::uint64_t value);
void qivUtf_SetU8(const QivUtfRowTable* table, int row, int column, std::uint8_t value);
