#pragma once

#include <string_view>
#include <vector>

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
class KfTomCueSheet;
class KfTomStringValue;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

// Lists of strings that other rows refer to by position, and the TAVEN
// controls by name and by id.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

class MakeStringValueTable : public MakeBinaryTableBase {
public:
    explicit MakeStringValueTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeStringValueTable() override;

    // One "StringValue" row per entry, a null entry holding the empty string
    // so that the later positions stay; nested as `tableName` under the
    // parent's column.
    void MakeTable(std::vector<QivKestoForge::KfTomObjects::KfTomStringValue*> values, std::string_view column,
                   std::string_view tableName, QivUtfDefScript& parent);
};

class MakeTavenControlTable : public MakeBinaryTableBase {
public:
    // Controls that a usage map of 32 bytes can mark, one bit per position in
    // the name order.
    static constexpr std::size_t kUsageMapControls = 256;

    explicit MakeTavenControlTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeTavenControlTable() override;

    // "TavenControlNameTable" (name order) and "TavenControlIdTable" (id
    // order). A control whose position lies beyond the usage map throws
    // ColumnRangeError naming it.
    void MakeKcfTables(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    // "TavenControlNameTable" of the controls a cue sheet uses.
    void MakeKcbTable(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header);
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
