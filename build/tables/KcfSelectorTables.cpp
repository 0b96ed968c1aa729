#include "build/tables/KcfSelectorTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcfColumnChecks.h"
#include "build/tables/KcfSchemas.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

MakeRegistrationOptionTable::~MakeRegistrationOptionTable() = default;

void MakeRegistrationOptionTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(RegistrationOptionsSchema().Evaluate(kcfVersion)))
        return;
    const KfTomRegistrationOptions::List& list = config.GetRegistrationOptions();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != nullptr)
            WriteRow(table, static_cast<std::uint32_t>(i), *list[i]);
    }
    NestTable(header, "RegistrationOption", table, 0);
}

void MakeRegistrationOptionTable::WriteRow(QivUtfDefScript& table, std::uint32_t row,
                                           const KfTomRegistrationOptions& options) const
{
    const std::pair<const char*, std::int32_t> counts[] = {
        {"MaxVirtualVoices", options.GetMaxVirtualVoices()},
        {"MaxParameterBlocks", options.GetMaxParameterBlocks()},
        {"MaxSequences", options.GetMaxSequences()},
        {"MaxTracks", options.GetMaxTracks()},
        {"MaxTrackItems", options.GetMaxTrackItems()},
        {"MaxFaders", options.GetMaxFaders()},
        {"XpamxNumMixers", options.GetXpamxNumMixers()},
        {"XpamxMaxVoices", options.GetXpamxMaxVoices()},
        {"XpamxMaxInputChannels", options.GetXpamxMaxInputChannels()},
        {"XpamxMaxSamplingRate", options.GetXpamxMaxSamplingRate()},
        {"XpamxOutputChannels", options.GetXpamxOutputChannels()},
        {"XpamxOutputSamplingRate", options.GetXpamxOutputSamplingRate()},
        {"MaxAmbisonicsChConfig", options.GetMaxAmbisonicsChConfig()},
    };
    for (const auto& [column, value] : counts)
        SetValueByName(table, row, column, value);
    SetValueByName(table, row, "MaxPitch", options.GetMaxPitch());
    SetValueByName(table, row, "XpamxOmitFlag", static_cast<std::uint8_t>(options.GetXpamxOmitFlag() != 0 ? 1 : 0));
    // The setting's name is matched by bytes at registration, so it keeps them.
    SetStringCellByName(table, row, "DefaultDspBusSettingName", options.GetDefaultDspBusSettingName());
}

MakeKcfSelectorTable::~MakeKcfSelectorTable() = default;

void MakeKcfSelectorTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(SelectorSchema().Evaluate(kcfVersion)))
        return;
    folding = 0;
    const KfTomSelector::List& selectors = config.GetSelectors();
    for (std::size_t i = 0; i < selectors.size(); ++i) {
        if (selectors[i] != nullptr)
            WriteSelectorRow(table, static_cast<std::uint32_t>(i), *selectors[i], config);
    }
    NestTable(header, "SelectorTable", table, 0);
}

void MakeKcfSelectorTable::WriteSelectorRow(QivUtfDefScript& table, std::uint32_t row, const KfTomSelector& selector,
                                            const KfTomConfig& config) const
{
    const auto& labels = selector.GetLabels();
    SetStringCell(table, row, "Name", selector.GetName());
    SetValueByName(table, row, "NumLabels",
                   FitU16(KcfObjectPath("Selectors", selector.GetName(), row), "NumLabels",
                          static_cast<std::int64_t>(labels.size())));
    SetValueByName(table, row, "GlobalLabelIndex",
                   selector.GetGlobalLabel() != nullptr ? RowOf(labels, selector.GetGlobalLabel()) : kNoRow);
    SetValueByName(table, row, "LabelStartIndex",
                   labels.empty() ? kNoRow : RowOf(config.GetStringValues(), labels.front()));
}

MakeBusIdListForTavenGraphTypeTable::~MakeBusIdListForTavenGraphTypeTable() = default;

void MakeBusIdListForTavenGraphTypeTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(BusIdListForTavenControlSchema().Evaluate(kcfVersion)))
        return;
    const auto& entries = config.GetBusNamesForTavenGraph();
    for (std::size_t i = 0; i < entries.size(); ++i)
        SetValueByName(table, static_cast<std::uint32_t>(i), "Id", PositionOf(config.GetBusNames(), entries[i]));
    NestTable(header, "BusNameIndexListForTavenGraphType", table, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
