#include "build/schema/UtfTableSchema.h"

#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

namespace {

constexpr bool SameType(UtfType build, std::uint32_t runtime)
{
    return static_cast<std::uint32_t>(build) == runtime;
}

static_assert(SameType(kUtfUint8, QIVUTF_TYPE_U8) && SameType(kUtfSint16, QIVUTF_TYPE_S16) &&
                  SameType(kUtfUint64, QIVUTF_TYPE_U64) && SameType(kUtfFloat32, QIVUTF_TYPE_FLOAT) &&
                  SameType(kUtfString, QIVUTF_TYPE_STRING) && SameType(kUtfData, QIVUTF_TYPE_DATA),
              "the runtime's column lists name their types by the tables' own codes");

} // namespace

UtfTableSchema::UtfTableSchema(const QivKestoExTableColumns& table, const char* tableName)
    : minimumVersion_(table.since != 0 ? BinaryVersionFromDecimalDigits(table.since) : BinaryVersion{}),
      tableName_(tableName != nullptr ? tableName : table.name)
{
    columns_.reserve(table.count);
    for (std::size_t c = 0; c < table.count; ++c) {
        const QivKestoExColumn& column = table.columns[c];
        UtfField field(column.name, column.type);
        if (column.previewOnly)
            columns_.emplace_back(ConditionIF(IsPreviewBinary(), std::move(field)));
        else if (column.since != 0 || column.before != 0)
            columns_.emplace_back(ConditionIF(InVersionRange(column.since, column.before), std::move(field)));
        else
            columns_.emplace_back(std::move(field));
    }
}

std::optional<ColumnDescriptorList> UtfTableSchema::Evaluate(const BinaryVersion& version, std::uint8_t preview) const
{
    // Every cue sheet's binary asks again for the same few versions.
    constexpr std::size_t kKeptVersions = 16;
    const auto same = [&](const Evaluated& kept) {
        return kept.preview == preview && kept.version.major == version.major && kept.version.minor == version.minor &&
               kept.version.patch == version.patch && kept.version.build == version.build;
    };
    std::lock_guard<std::mutex> guard(evaluatedLock_);
    for (const Evaluated& kept : evaluated_)
        if (same(kept))
            return kept.list;
    std::optional<ColumnDescriptorList> list = EvaluateColumns(version, preview);
    if (evaluated_.size() < kKeptVersions)
        evaluated_.push_back({version, preview, list});
    return list;
}

std::optional<ColumnDescriptorList> UtfTableSchema::EvaluateColumns(const BinaryVersion& version,
                                                                     std::uint8_t preview) const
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
