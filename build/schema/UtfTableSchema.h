#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "build/schema/ColumnConditions.h"

struct QivKestoExTableColumns;

namespace Qivx::Zel2::TomToBinary {

// The static layout of one table: its name and its columns in order, some of
// them conditional. Evaluating it for a format version (and a preview flag)
// gives the column list of the "@UTF" table to build. A schema never changes
// after construction and hands out each list by value, so one schema may be
// evaluated by several threads at once; the lists of the versions it was
// asked for are kept, as they depend on the version and the flag alone.
class UtfTableSchema {
public:
    template <class... Columns>
    explicit UtfTableSchema(const char* tableName, Columns&&... columns)
        : UtfTableSchema(BinaryVersion{}, tableName, std::forward<Columns>(columns)...)
    {
    }

    // A schema that yields nothing for a set format version below the minimum.
    template <class... Columns>
    UtfTableSchema(const BinaryVersion& minimumVersion, const char* tableName, Columns&&... columns)
        : minimumVersion_(minimumVersion), tableName_(tableName)
    {
        static_assert(sizeof...(Columns) <= kUtfMaxColumns, "a table has at most 96 columns");
        columns_.reserve(sizeof...(Columns));
        (columns_.emplace_back(std::forward<Columns>(columns)), ...);
    }

    // A table the runtime reads, from the column list its readers check a
    // file against; `tableName`, when given, replaces the list's name.
    explicit UtfTableSchema(const QivKestoExTableColumns& table, const char* tableName = nullptr);

    const char* GetTableName() const { return tableName_; }
    const BinaryVersion& GetMinimumVersion() const { return minimumVersion_; }

    // The columns that the version (and the preview flag) has, in order; none
    // when the version is below the minimum or no column is left.
    std::optional<ColumnDescriptorList> Evaluate(const BinaryVersion& version, std::uint8_t preview = 0) const;

    // How many of the version's columns are reserved ones ("R" and digits).
    int CountReservedColumns(const BinaryVersion& version) const;

private:
    std::optional<ColumnDescriptorList> EvaluateColumns(const BinaryVersion& version, std::uint8_t preview) const;

    struct Evaluated {
        BinaryVersion version;
        std::uint8_t preview = 0;
        std::optional<ColumnDescriptorList> list;
    };

    BinaryVersion minimumVersion_;
    const char* tableName_;
    std::vector<core::ColumnSlot> columns_;
    mutable std::mutex evaluatedLock_;
    mutable std::vector<Evaluated> evaluated_;
};

// "R" followed by one or more decimal digits and nothing else.
bool IsReservedColumnName(const char* name);

} // namespace Qivx::Zel2::TomToBinary
