#include "build/schema/UtfTableSchema.h"

namespace Qivx::Zel2::TomToBinary {

std::optional<ColumnDescriptorList> UtfTableSchema::Evaluate(const BinaryVersion& version, std::uint8_t preview) const
{
    const SchemaContext context{version, preview};
    if (!minimumVersion_.IsUnset() && CompareVersions(version, minimumVersion_) < 0)
        return std::nullopt;

    ColumnDescriptorList list;
    list.tableName = tableName_;
    std::size_t count = 0;
    for (const core::ColumnSlot& slot : columns_) {
        const ColumnDescriptor column = slot.GetDescriptor(context);
        if (column.name == nullptr || column.type == kUtfNoColumn)
            continue;
        list.columns[count++] = column;
    }
    if (count == 0)
        return std::nullopt;
    return list;
}

int UtfTableSchema::CountReservedColumns(const BinaryVersion& version) const
{
    const SchemaContext context{version, 0};
    int count = 0;
    for (const core::ColumnSlot& slot : columns_) {
        const ColumnDescriptor column = slot.GetDescriptor(context);
        if (column.name != nullptr && column.type != kUtfNoColumn && IsReservedColumnName(column.name))
            ++count;
    }
    return count;
}

bool IsReservedColumnName(const char* name)
{
    if (name == nullptr || name[0] != 'R' || name[1] == '\0')
        return false;
    for (const char* c = name + 1; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

} // namespace Qivx::Zel2::TomToBinary
