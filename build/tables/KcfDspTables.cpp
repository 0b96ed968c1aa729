#include "build/tables/KcfDspTables.h"

#include <optional>
#include <string_view>

#include "build/tables/KcfColumnChecks.h"
#include "build/tables/KcfSchemas.h"
#include "build/tom/KfTomConfig.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

constexpr std::uint8_t kUpdateDspSetting = 6;
constexpr std::uint8_t kUpdateBus = 7;
constexpr std::uint8_t kUpdateEffects = 8;
constexpr std::uint8_t kUpdateBusLinks = 9;
constexpr std::uint8_t kUpdateSnapshot = 12;

constexpr std::uint8_t kNamedFxType = 255;

std::string BusPath(const KfTomBus& bus, std::size_t position)
{
    const std::string name = bus.GetBusName() != nullptr ? bus.GetBusName()->GetStringValue() : std::string();
    return KcfObjectPath("Buses", name, position);
}

// The buses and extend buses of a setting or snapshot, as first index and
// count into the bus table.
template <class Owner>
void WriteBusRuns(QivUtfDefScript& table, std::uint32_t row, const Owner& owner, const KfTomConfig& config,
                  const std::string& path)
{
    SetValueByName(table, row, "StartIndex", FirstIndexOf(config.GetBuses(), owner.GetBuses()));
    SetValueByName(table, row, "NumBuses", FitU8(path, "NumBuses", static_cast<std::int64_t>(owner.GetBuses().size())));
    SetValueByName(table, row, "StartExtendBusIndex", FirstIndexOf(config.GetBuses(), owner.GetExtendBuses()));
    SetValueByName(table, row, "NumExtendBuses",
                   FitU8(path, "NumExtendBuses", static_cast<std::int64_t>(owner.GetExtendBuses().size())));
}

Bytes ValueBytes(const FxValues& values)
{
    Bytes bytes;
    bytes.reserve(values.size() * 4);
    for (const float value : values)
        AppendFloatBE(bytes, value);
    return bytes;
}

// The whole table that the maker writes, nested under the parent's column:
// the header's, or a new update row of the given type.
template <class Maker>
void NestWholeTable(const Maker& maker, const KfTomConfig& config, QivUtfDefScript& parent, std::string_view column,
                    std::optional<std::uint8_t> updateType)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!maker.WriteTable(config, table))
        return;
    std::uint32_t row = 0;
    if (updateType.has_value()) {
        row = parent.GetRowCount();
        SetUpdateRow(parent, row, *updateType, 0, std::string(), {});
    }
    maker.NestTable(parent, column, table, row);
}

} // namespace

MakeKcfDspSettingTable::~MakeKcfDspSettingTable() = default;

void MakeKcfDspSettingTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    const KfTomDspSetting::List& settings = config.GetDspSettings();
    if (settings.empty())
        return;
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(DspSettingSchema().Evaluate(kcfVersion)))
        return;
    std::int64_t mixerTavens = 0;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const KfTomDspSetting* setting = settings[i];
        if (setting == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        const std::string path = KcfObjectPath("DspSettings", setting->GetName(), i);
        SetStringCell(table, row, "Name", setting->GetName());
        WriteBusRuns(table, row, *setting, config, path);
        SetValueByName(table, row, "SnapshotStartIndex",
                       FirstIndexOf(config.GetDspSettingSnapshots(), setting->GetSnapshots()));
        SetValueByName(table, row, "NumSnapshots",
                       FitU16(path, "NumSnapshots", static_cast<std::int64_t>(setting->GetSnapshots().size())));
        SetValueByName(table, row, "SnapshotWorkSize", static_cast<std::uint16_t>(setting->GetSnapshotWorkSize()));
        const auto count = static_cast<std::int64_t>(setting->GetMixerTavens().size());
        SetValueByName(table, row, "NumMixerTavens", FitU16(path, "NumMixerTavens", count));
        // The mixer TAVEN list keeps the settings' tree order, not this
        // table's: a setting's entries are found where they lie.
        const std::uint16_t own = FirstIndexOf(config.GetMixerTavenGraphs(), setting->GetMixerTavens());
        SetValueByName(table, row, "MixerTavenStartIndex",
                       own != kNoRow ? own : FitU16(path, "MixerTavenStartIndex", mixerTavens));
        mixerTavens += count;
    }
    NestTable(header, "DspSettingTable", table, 0);
}

void MakeKcfDspSettingTable::AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update)
{
    const std::uint32_t base = update.GetRowCount();
    const KfTomDspSetting::List& settings = config.GetDspSettings();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i] == nullptr)
            continue;
        const Bytes data{static_cast<std::uint8_t>(settings[i]->GetBuses().empty() ? 1 : 0)};
        SetUpdateRow(update, base + static_cast<std::uint32_t>(i), kUpdateDspSetting, 0, settings[i]->GetName(), data);
    }
}

MakeKcfDspSettingSnapshotTable::~MakeKcfDspSettingSnapshotTable() = default;

void MakeKcfDspSettingSnapshotTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(DspSettingSnapshotSchema().Evaluate(kcfVersion)))
        return;
    const KfTomDspSettingSnapshot::List& snapshots = config.GetDspSettingSnapshots();
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const KfTomDspSettingSnapshot* snapshot = snapshots[i];
        if (snapshot == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        SetStringCell(table, row, "Name", snapshot->GetName());
        WriteBusRuns(table, row, *snapshot, config, KcfObjectPath("DspSettingSnapshots", snapshot->GetName(), i));
    }
    NestTable(header, "DspSettingSnapshotTable", table, 0);
    const std::uint32_t rows = header.GetRowCount();
    SetZeroCellByName(header, rows == 0 ? 0 : rows - 1, "SnapshotBackupWork", config.GetSnapshotBackupWork());
}

void MakeKcfDspSettingSnapshotTable::AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update)
{
    const std::uint32_t base = update.GetRowCount();
    const KfTomDspSettingSnapshot::List& snapshots = config.GetDspSettingSnapshots();
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (snapshots[i] == nullptr)
            continue;
        const Bytes data{static_cast<std::uint8_t>(snapshots[i]->GetBuses().empty() ? 1 : 0), 0, 0, 0};
        SetUpdateRow(update, base + static_cast<std::uint32_t>(i), kUpdateSnapshot, 0, snapshots[i]->GetName(),
                     data);
    }
}

MakeBusTable::~MakeBusTable() = default;

void MakeBusTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(BusSchema().Evaluate(kcfVersion)))
        return;
    const KfTomBus::List& buses = config.GetBuses();
    for (std::size_t i = 0; i < buses.size(); ++i) {
        if (buses[i] != nullptr)
            WriteRow(table, static_cast<std::uint32_t>(i), *buses[i], config, i);
    }
    NestTable(header, "BusTable", table, 0);
}

void MakeBusTable::AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update)
{
    const std::uint32_t base = update.GetRowCount();
    const KfTomBus::List& buses = config.GetBuses();
    for (std::size_t i = 0; i < buses.size(); ++i) {
        if (buses[i] == nullptr)
            continue;
        QivUtfDefScript table;
        const DataCellsGuard cells(table);
        if (!table.DefineColumns(BusSchema().Evaluate(kcfVersion)))
            return;
        WriteRow(table, 0, *buses[i], config, i);
        const std::uint32_t row = base + static_cast<std::uint32_t>(i);
        SetUpdateRow(update, row, kUpdateBus, static_cast<std::uint16_t>(buses[i]->GetBusNo()), std::string(), {});
        NestTable(update, "Data", table, row);
    }
}

void MakeBusTable::WriteRow(QivUtfDefScript& table, std::uint32_t row, const KfTomBus& bus, const KfTomConfig& config,
                            std::size_t position) const
{
    const std::string path = BusPath(bus, position);
    SetValueByName(table, row, "BusNo", static_cast<std::uint16_t>(bus.GetBusNo()));
    SetValueByName(table, row, "Volume", bus.GetVolume());
    SetValueByName(table, row, "Pan3dVolume", bus.GetPan3dVolume());
    SetValueByName(table, row, "Pan3dAngle", bus.GetPan3dAngle());
    SetValueByName(table, row, "Pan3dDistance", bus.GetPan3dDistance());
    SetValueByName(table, row, "StartFxIndex", FirstIndexOf(config.GetEffects(), bus.GetEffects()));
    SetValueByName(table, row, "NumFxs", FitU8(path, "NumFxs", static_cast<std::int64_t>(bus.GetEffects().size())));
    SetValueByName(table, row, "BackupWorkOffset", bus.GetBackupWorkOffset());
    SetValueByName(table, row, "StartBusLinkIndex", FirstIndexOf(config.GetBusLinks(), bus.GetBusLinks()));
    SetValueByName(table, row, "NumBusLinks",
                   FitU8(path, "NumBusLinks", static_cast<std::int64_t>(bus.GetBusLinks().size())));
    SetValueByName(table, row, "BusNameIndex",
                   config.GetBusNames().empty() ? kNoRow : PositionOf(config.GetBusNames(), bus.GetBusName()));
}

MakeDspFxTable::~MakeDspFxTable() = default;

bool MakeDspFxTable::WriteTable(const KfTomConfig& config, QivUtfDefScript& table) const
{
    if (!table.DefineColumns(DspFxSchema().Evaluate(kcfVersion)))
        return false;
    const KfTomFx::List& effects = config.GetEffects();
    for (std::size_t i = 0; i < effects.size(); ++i) {
        KfTomFx* fx = effects[i];
        if (fx == nullptr)
            continue;
        const std::uint32_t row = table.GetRowCount();
        const std::string path = KcfObjectPath("Effects", {}, i) + " (" + fx->GetDspName() + ")";
        std::uint8_t pluginType = fx->GetPluginType();
        const bool builtForGame = binaryType == kBinaryNormal || binaryType == kBinaryInGameBuild;
        if (builtForGame && pluginType >= 2 && pluginType <= 4)
            pluginType = 1;
        const FxValues& configParameters = fx->GetConfigParameters();
        const FxValues& parameters = fx->GetParameters();
        SetValueByName(table, row, "SrType", fx->GetSrType());
        SetValueByName(table, row, "FxType", kNamedFxType);
        SetValueByName(table, row, "PluginType", pluginType);
        SetValueByName(table, row, "BackupWorkOffset", static_cast<std::uint16_t>(fx->GetBackupWorkOffset()));
        SetStringCell(table, row, "DspName", fx->GetDspName());
        SetValueByName(table, row, "NumConfigParameters",
                       FitU16(path, "NumConfigParameters", static_cast<std::int64_t>(configParameters.size())));
        SetBytesCellByName(table, row, "ConfigParameters", ValueBytes(configParameters));
        SetValueByName(table, row, "NumParameters",
                       FitU16(path, "NumParameters", static_cast<std::int64_t>(parameters.size())));
        SetBytesCellByName(table, row, "Parameters", ValueBytes(parameters));
        SetValueByName(table, row, "Bypass", fx->GetBypass());
    }
    return true;
}

void MakeDspFxTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    NestWholeTable(*this, config, header, "DspFxTable", std::nullopt);
}

void MakeDspFxTable::AddUpdateRow(const KfTomConfig& config, QivUtfDefScript& update)
{
    if (!config.GetEffects().empty())
        NestWholeTable(*this, config, update, "Data", kUpdateEffects);
}

MakeBusLinkTable::~MakeBusLinkTable() = default;

std::uint16_t BusNameIndexOfLink(const KfTomConfig& config, const std::string& destinationName)
{
    const auto& names = config.GetBusNames();
    for (std::size_t i = 0; i < names.size() && i < kNoRow; ++i) {
        const bool match = names[i] == nullptr ? destinationName.empty()
                                               : names[i]->GetStringValue() == destinationName;
        if (match)
            return static_cast<std::uint16_t>(i);
    }
    return kNoRow;
}

bool MakeBusLinkTable::WriteTable(const KfTomConfig& config, QivUtfDefScript& table) const
{
    if (!table.DefineColumns(BusLinkSchema().Evaluate(kcfVersion)))
        return false;
    const KfTomBusLink::List& links = config.GetBusLinks();
    for (std::size_t i = 0; i < links.size(); ++i) {
        const KfTomBusLink* link = links[i];
        if (link == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        SetValueByName(table, row, "SendBusNo", static_cast<std::uint16_t>(link->GetSendBusNo()));
        SetValueByName(table, row, "SendLevel", link->GetSendLevel());
        SetValueByName(table, row, "Type",
                       FitU8(KcfObjectPath("BusLinks", link->GetDestinationName(), i), "Type", link->GetType()));
        SetValueByName(table, row, "BackupWorkOffset", static_cast<std::uint16_t>(link->GetBackupWorkOffset()));
        SetValueByName(table, row, "BusNameIndex", BusNameIndexOfLink(config, link->GetDestinationName()));
    }
    return true;
}

void MakeBusLinkTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    NestWholeTable(*this, config, header, "BusLinkTable", std::nullopt);
}

void MakeBusLinkTable::AddUpdateRow(const KfTomConfig& config, QivUtfDefScript& update)
{
    if (!config.GetBusLinks().empty())
        NestWholeTable(*this, config, update, "Data", kUpdateBusLinks);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
