#pragma once

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBus;
class KfTomConfig;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

// The mixer of a configuration binary: DSP settings and their snapshots refer
// to runs of the flat bus table, buses to runs of the effect and send tables,
// each as a first index and a count. The same makers write the rows that
// carry changed mixer objects to a previewer.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using KfTomConfig = QivKestoForge::KfTomObjects::KfTomConfig;

class MakeKcfDspSettingTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfDspSettingTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfDspSettingTable() override;
    // "DspSettingTable"; nothing without settings.
    void MakeTable(const KfTomConfig& config, QivUtfDefScript& header);
    // Type 6 per setting, its data 1 when it has no buses.
    void AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update);
};

class MakeKcfDspSettingSnapshotTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfDspSettingSnapshotTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfDspSettingSnapshotTable() override;
    // "DspSettingSnapshotTable" and the zero-filled "SnapshotBackupWork".
    void MakeTable(const KfTomConfig& config, QivUtfDefScript& header);
    // Type 12 per snapshot, its data a little-endian 32-bit 1 when it has no
    // buses.
    void AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update);
};

class MakeBusTable : public MakeBinaryTableBase {
public:
    explicit MakeBusTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeBusTable() override;
    void MakeTable(const KfTomConfig& config, QivUtfDefScript& header);
    // Type 7 per bus, id the bus number, data a one-row "Bus" table.
    void AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update);
    // `position` names the bus in errors.
    void WriteRow(QivUtfDefScript& table, std::uint32_t row, const QivKestoForge::KfTomObjects::KfTomBus& bus,
                  const KfTomConfig& config, std::size_t position) const;
};

// The effect table is never folded.
class MakeDspFxTable : public MakeBinaryTableBase {
public:
    explicit MakeDspFxTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) { folding = 0; }
    ~MakeDspFxTable() override;
    void MakeTable(const KfTomConfig& config, QivUtfDefScript& header);
    // One row of type 8 carrying the whole table; nothing without effects.
    void AddUpdateRow(const KfTomConfig& config, QivUtfDefScript& update);
    // Defines the table and writes every row; false when the version has no
    // columns for it.
    bool WriteTable(const KfTomConfig& config, QivUtfDefScript& table) const;
};

class MakeBusLinkTable : public MakeBinaryTableBase {
public:
    explicit MakeBusLinkTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeBusLinkTable() override;
    void MakeTable(const KfTomConfig& config, QivUtfDefScript& header);
    // One row of type 9 carrying the whole table; nothing without sends.
    void AddUpdateRow(const KfTomConfig& config, QivUtfDefScript& update);
    // Defines the table and writes every row; false when the version has no
    // columns for it.
    bool WriteTable(const KfTomConfig& config, QivUtfDefScript& table) const;
};

// The position of the send's destination among the bus names: an empty name
// matches the first null entry, another name the first entry with its exact
// bytes; kNoRow for no match.
std::uint16_t BusNameIndexOfLink(const KfTomConfig& config, const std::string& destinationName);

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
