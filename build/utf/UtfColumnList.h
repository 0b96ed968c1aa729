#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Value types of "@UTF" columns and the column list a table is defined from.
namespace Qivx::Zel2::TomToBinary {

enum UtfType : std::uint32_t {
    kUtfUint8 = 0,
    kUtfSint8 = 1,
    kUtfUint16 = 2,
    kUtfSint16 = 3,
    kUtfUint32 = 4,
    kUtfSint32 = 5,
    kUtfUint64 = 6,
    kUtfSint64 = 7,
    kUtfFloat32 = 8,
    kUtfFloat64 = 9,
    kUtfString = 10,
    kUtfData = 11,
    kUtf16Bytes = 12,
    // Stands for "no column" in a schema's evaluation; never reaches a table.
    kUtfNoColumn = 13,
};

// Bytes of one value of the type in a row or a constant; 0 for codes above 12.
constexpr std::uint32_t UtfTypeSize(std::uint32_t type)
{
    constexpr std::uint8_t sizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 16};
    return type < sizeof sizes ? sizes[type] : 0;
}

// A table holds at most this many columns.
inline constexpr std::size_t kUtfMaxColumns = 96;

// One column: its name (a text that outlives the list, usually a literal) and
// its value type.
struct ColumnDescriptor {
    const char* name = nullptr;
    std::uint32_t type = kUtfNoColumn;
};

// A table name followed by at most 96 columns in order; the columns end at the
// first entry without a name.
struct ColumnDescriptorList {
    const char* tableName = nullptr;
    std::array<ColumnDescriptor, kUtfMaxColumns> columns{};

    std::size_t Count() const
    {
        std::size_t count = 0;
        while (count < columns.size() && columns[count].name != nullptr)
            ++count;
        return count;
    }

    // False, and nothing added, once the list is full.
    bool Append(const ColumnDescriptor& column)
    {
        const std::size_t count = Count();
        if (count == columns.size())
            return false;
        columns[count] = column;
        return true;
    }
};

// The input of QivUtfDefScript::DefineColumns.
using UtfColumnList = ColumnDescriptorList;

// A list from literal entries; entries past the 96th are dropped.
inline ColumnDescriptorList MakeColumnList(const char* tableName, std::initializer_list<ColumnDescriptor> columns)
{
    ColumnDescriptorList list;
    list.tableName = tableName;
    for (const ColumnDescriptor& column : columns) {
        if (!list.Append(column))
            break;
    }
    return list;
}

} // namespace Qivx::Zel2::TomToBinary
