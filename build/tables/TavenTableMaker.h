#pragma once

#include <cstdint>
#include <string_view>

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
class KfTomCueSheet;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

// Control curves as tables: the curve rows, the graph and auto-modulation
// rows they refer to by index, the instrument-plug-in parameter curves of a
// cue sheet, the global curves by name, and the preview-update rows that
// carry one curve's graphs.
namespace Qivx::Zel2::TomToBinary {

const UtfTableSchema& TavenSchema();
const UtfTableSchema& GraphSchema();
const UtfTableSchema& AutoModulationSchema();
const UtfTableSchema& TavenNameSchema();
// Yields nothing for a set version below 1.35.0.0.
const UtfTableSchema& InstrumentPluginParameterSchema();

namespace MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomAutoModulation;
using QivKestoForge::KfTomObjects::KfTomGraph;
using QivKestoForge::KfTomObjects::KfTomInstrumentPluginParameter;
using QivKestoForge::KfTomObjects::KfTomTaven;

// Made from its caller for one call. The graph, auto-modulation and
// instrument-parameter tables it owns collect the rows of every curve it
// writes, so a curve's indexes point into them.
class MakeTavenTable : public MakeBinaryTableBase {
public:
    explicit MakeTavenTable(const MakeBinaryTableBase& parent);
    ~MakeTavenTable() override;

    // "GlobalTavenTable", "TavenTable", "GraphTable", "AutoModulationTable"
    // and "GlobalTavenNameTable" of a configuration binary; the global curves
    // take the first graph and auto-modulation rows.
    void MakeKcfTables(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    // "TavenTable", "GraphTable", "AutoModulationTable" and
    // "InstrumentPluginParameterTable" of a cue-sheet binary; none of them
    // below version 1.35.0.0.
    void MakeKcbTables(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeGlobalTavenNameTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);

    // A "Taven" table of the list nested under the parent's column.
    void WriteTavenTable(const KfTomTaven::List& tavens, std::string_view column, QivUtfDefScript& parent);
    void WriteTavenRow(QivUtfDefScript& table, std::uint32_t row, KfTomTaven& taven);
    // Each appends one row and returns its index.
    std::uint16_t WriteGraphRow(const KfTomGraph& graph, QivUtfDefScript& graphTable) const;
    std::uint16_t WriteInstrumentPluginParameterRow(const KfTomInstrumentPluginParameter& parameter,
                                                    QivUtfDefScript& table) const;
    std::uint16_t WriteAutoModulationRow(const KfTomAutoModulation& modulation);

    // The 16-bit form of a destination value, scaled for the graph's type and
    // rounded half away from zero.
    static std::int32_t QuantizeDestination(const KfTomGraph& graph, float y);

    // One update row per curve with graphs, at the table's row count plus the
    // curve's position: type 14 for global curves, 4 for the others, the
    // curve's graphs as a nested table.
    void AddUpdateRows(const KfTomTaven::List& tavens, QivUtfDefScript& update, bool global);
    void AddKcfUpdateRows(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& update,
                          bool global);
    void AddKcbUpdateRows(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, QivUtfDefScript& update);

    // The row's references to global curves: their names appended to the
    // binary's shared list, the row holding where they start and how many.
    // Nothing for an empty list.
    void WriteGlobalTavenReferences(const KfTomTaven::List& references, std::uint32_t row,
                                    QivUtfDefScript& table) const;

private:
    void NestTavenTable(const KfTomTaven::List& tavens, std::string_view tableName, std::string_view column,
                        QivUtfDefScript& parent);
    bool DefineOwnedTables(const BinaryVersion& version, bool withInstrumentParameters);
    void FreeOwnedTables();
    // Destinations as float32 only where both format versions know them.
    bool HasFloatDestinations() const;

    QivUtfDefScript instrumentParameters_;
    QivUtfDefScript graphs_;
    QivUtfDefScript autoModulations_;
};

} // namespace MakeBinaryTable
} // namespace Qivx::Zel2::TomToBinary
