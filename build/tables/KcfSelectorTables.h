#pragma once

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomConfig.h"

// Registration limits, selectors with their labels among the string values,
// and the bus-name rows of the buses that TAVEN graphs address by type.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

class MakeRegistrationOptionTable : public MakeBinaryTableBase {
public:
    explicit MakeRegistrationOptionTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeRegistrationOptionTable() override;

    // "RegistrationOption".
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    void WriteRow(QivUtfDefScript& table, std::uint32_t row,
                  const QivKestoForge::KfTomObjects::KfTomRegistrationOptions& options) const;
};

// The selector table is never folded.
class MakeKcfSelectorTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfSelectorTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfSelectorTable() override;

    // "SelectorTable".
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    void WriteSelectorRow(QivUtfDefScript& table, std::uint32_t row,
                          const QivKestoForge::KfTomObjects::KfTomSelector& selector,
                          const QivKestoForge::KfTomObjects::KfTomConfig& config) const;
};

class MakeBusIdListForTavenGraphTypeTable : public MakeBinaryTableBase {
public:
    explicit MakeBusIdListForTavenGraphTypeTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeBusIdListForTavenGraphTypeTable() override;

    // "BusNameIndexListForTavenGraphType": one row per entry of the graph bus
    // map, its position among the bus names (a null entry the first null
    // name).
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
