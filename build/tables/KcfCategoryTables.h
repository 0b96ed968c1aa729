#pragma once

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCategory;
class KfTomCategoryName;
class KfTomConfig;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

// Categories with their command lists in the configuration's shared command
// table, the categories by name, and the mixer TAVENs whose graphs drive bus
// levels and sends.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

class MakeKcfCategoryTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfCategoryTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfCategoryTable() override;

    // "CategoryTable", "CategoryNameTable" and, with a shared record,
    // "CommandTable".
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    void MakeNameTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    // Type 5 per category carrying its commands, then type 13 for a
    // non-empty palette.
    void AddUpdateRows(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& update);

    // Two bytes per TAVEN, high byte first: its row among the global TAVENs
    // with bit 15 set, or its row among the others; 0xFFFF when not listed.
    static Bytes TavenReferences(const QivKestoForge::KfTomObjects::KfTomConfig& config,
                                 const QivKestoForge::KfTomObjects::KfTomCategory& category);
};

class MakeKcfMixerTavenTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfMixerTavenTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfMixerTavenTable() override;

    // "MixerTavenTable" and "MixerTavenGraphTable".
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    // Type 16 for each mixer TAVEN with graphs, at the table's row count plus
    // its position, carrying its graphs.
    void AddUpdateRows(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& update);

    // Appends one row and returns its index.
    std::uint16_t WriteGraphRow(const QivKestoForge::KfTomObjects::KfTomMixerTavenGraph& graph,
                                QivUtfDefScript& graphTable, const std::string& path) const;

private:
    bool HasFloatDestinations() const;
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
