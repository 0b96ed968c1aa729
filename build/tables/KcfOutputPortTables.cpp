#include "build/tables/KcfOutputPortTables.h"

#include "build/tables/KcfColumnChecks.h"
#include "build/tables/KcfSchemas.h"
#include "build/tables/MakeCommandTable.h"
#include "framework/utilities/FileUtility.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

// The convolution runs at this rate whatever the file's own.
constexpr std::uint32_t kImpulseSamplingRate = 48000;
constexpr std::uint32_t kImpulseAlignment = 16;
constexpr std::uint32_t kImpulseWorkBytes = 16;

} // namespace

MakeKcfImpulseTable::~MakeKcfImpulseTable() = default;

ImpulseRecord MakeKcfImpulseTable::PrepareImpulse(const KfTomIRReverbItem& impulse)
{
    ImpulseRecord record;
    record.path = impulse.GetName();
    record.channels = impulse.GetNumChannels();
    record.blockSize = impulse.GetBlockSize();
    record.samples = impulse.GetNumSamples();
    record.samplingRate = impulse.GetSamplingRate();
    record.bitsPerSample = impulse.GetBitsPerSample();
    record.fadeOutCurveType = impulse.GetFadeOutCurveType();
    record.fadeOutCurveStrength = impulse.GetFadeOutCurveStrength();
    record.fadeOutTime = impulse.GetFadeOutTime();
    record.trimmingEndPosition = impulse.GetTrimmingEndPosition();
    record.item = &impulse;
    return record;
}

void MakeKcfImpulseTable::WriteImpulseRow(QivUtfDefScript& table, std::uint32_t row,
                                          const KfTomIRReverbItem& impulse) const
{
    const std::string name = SprockQt::FileUtility::GetFileNameWithoutExtension(impulse.GetName());
    const std::string path = KcfObjectPath("IrReverbItems", name, row);
    // The name is looked up by its bytes, whatever the binary's encoding.
    SetStringCellByName(table, row, "Name", name);
    SetValueByName(table, row, "Channels", FitU8(path, "Channels", impulse.GetNumChannels()));
    SetValueByName(table, row, "SamplingRate", kImpulseSamplingRate);
    const ImpulseRecord record = PrepareImpulse(impulse);
    ImpulseFrequencyData frequencies;
    if (prepare)
        frequencies = prepare(record);
    else
        frequencies.blocks = KfTomIRReverbItem::CountBlocks(record.samples, record.blockSize);
    SetValueByName(table, row, "NumBlocks", FitU16(path, "NumBlocks", frequencies.blocks));
    SetBytesCellByName(table, row, "FreqData", frequencies.data);
}

void MakeKcfImpulseTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(ImpulsesSchema().Evaluate(kcfVersion)))
        return;
    static const KfTomIRReverbItem::List kNone;
    const KfTomIRReverbItem::List& impulses = binaryType == kBinaryPreview ? kNone : config.GetIrReverbItems();
    for (std::size_t i = 0; i < impulses.size(); ++i) {
        if (impulses[i] != nullptr)
            WriteImpulseRow(table, static_cast<std::uint32_t>(i), *impulses[i]);
    }
    table.dataAlignment = kImpulseAlignment;
    NestTable(header, "Impulses", table, 0);

    QivUtfDefScript work;
    const DataCellsGuard workCells(work);
    if (!work.DefineColumns(ImpulsesWorkSchema().Evaluate(kcfVersion)))
        return;
    SetZeroCellByName(work, 0, "Work", static_cast<std::uint32_t>(kImpulseWorkBytes * impulses.size()));
    work.dataAlignment = kImpulseAlignment;
    NestTable(header, "ImpulsesWork", work, 0);
}

MakeKcfOutputPortTable::~MakeKcfOutputPortTable() = default;

void MakeKcfOutputPortTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    const KfTomOutputPort::List& ports = config.GetOutputPorts();
    if (ports.empty())
        return;
    QivUtfDefScript table;
    if (!table.DefineColumns(OutputPortSchema().Evaluate(kcfVersion)))
        return;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const KfTomOutputPort* port = ports[i];
        if (port == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        SetStringCell(table, row, "Name", port->GetName());
        SetValueByName(table, row, "OutputPortType",
                       FitU8(KcfObjectPath("OutputPorts", port->GetName(), i), "OutputPortType",
                             port->GetOutputPortType()));
        SetValueByName(table, row, "MonauralMixFlag", port->GetMonauralMixFlag());
        SetStringCell(table, row, "DefaultMixerName", port->GetDefaultMixerName());
    }
    NestTable(header, "OutputPortTable", table, 0);
}

MakeKcfChannelConfigTable::~MakeKcfChannelConfigTable() = default;

void MakeKcfChannelConfigTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(ChConfigSchema().Evaluate(kcfVersion)))
        return;
    const KfTomChannelConfig::List& configs = config.GetChannelConfigs();
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (configs[i] == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        SetValueByName(table, row, "NumChannnels",
                       FitU8(KcfObjectPath("ChannelConfigs", {}, i), "NumChannnels", configs[i]->GetNumChannels()));
        SetValueByName(table, row, "ChannelConfig", static_cast<std::uint32_t>(configs[i]->GetChannelConfig()));
    }
    NestTable(header, "ChConfigTable", table, 0);
}

MakeKcfBehaviorAtKcfRegistrationTable::~MakeKcfBehaviorAtKcfRegistrationTable() = default;

bool MakeKcfBehaviorAtKcfRegistrationTable::CarriesCommands(std::int32_t type) const
{
    if ((type >= 1 && type <= 7) || (type >= 9 && type <= 11))
        return true;
    if (type == 14 || type == 15)
        return VersionAtLeast(kcfVersion, KcfVersion<1, 31, 4, 0>::value);
    return false;
}

void MakeKcfBehaviorAtKcfRegistrationTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(BehaviorAtKcfRegistrationSchema().Evaluate(kcfVersion)))
        return;
    MakeCommandTable commands(*this);
    const KfTomBehaviorAtKcfRegistration::List& behaviors = config.GetBehaviorsAtKcfRegistration();
    for (std::size_t i = 0; i < behaviors.size(); ++i) {
        const KfTomBehaviorAtKcfRegistration* behavior = behaviors[i];
        if (behavior == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        const std::int32_t type = behavior->GetType();
        SetValueByName(table, row, "Type", FitU16(KcfObjectPath("BehaviorsAtKcfRegistration", {}, i), "Type", type));
        SetBytesCellByName(table, row, "OptionCommands",
                           CarriesCommands(type) ? commands.MakeCommandBytes(nullptr, behavior->GetOptionCommands())
                                                 : Bytes());
        SetValueByName(table, row, "Work", static_cast<std::uint64_t>(i));
    }
    NestTable(header, "BehaviorAtKcfRegistration", table, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
