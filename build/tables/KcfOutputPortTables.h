#pragma once

#include <functional>
#include <string>

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomConfig.h"

// Impulse responses of the IR reverb, output ports, channel configurations
// and the commands run when the configuration is registered. Each table
// exists from the format version that introduced it.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

// What the frequency preparation of an impulse response reads: the wave
// file and the block layout.
struct ImpulseRecord {
    std::string path;
    std::uint16_t channels = 0;
    std::int64_t blockSize = 0;
    std::int64_t samples = 0;
    std::int32_t samplingRate = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t fadeOutCurveType = 0;
    double fadeOutCurveStrength = 0.0;
    double fadeOutTime = 0.0;
    std::int64_t trimmingEndPosition = -1;
    // The build object the record was made from.
    const QivKestoForge::KfTomObjects::KfTomIRReverbItem* item = nullptr;
};

// The frequency-domain blocks of every channel.
struct ImpulseFrequencyData {
    std::int64_t blocks = 0;
    Bytes data;
};

using ImpulsePreparer = std::function<ImpulseFrequencyData(const ImpulseRecord&)>;

class MakeKcfImpulseTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfImpulseTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfImpulseTable() override;

    // Turns a record into its frequency data. Without one, a row counts its
    // blocks from the record and carries no frequency data.
    ImpulsePreparer prepare;

    // "Impulses" and "ImpulsesWork"; a preview build carries no impulse
    // responses.
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    void WriteImpulseRow(QivUtfDefScript& table, std::uint32_t row,
                         const QivKestoForge::KfTomObjects::KfTomIRReverbItem& impulse) const;
    static ImpulseRecord PrepareImpulse(const QivKestoForge::KfTomObjects::KfTomIRReverbItem& impulse);
};

class MakeKcfOutputPortTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfOutputPortTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfOutputPortTable() override;
    // "OutputPortTable"; nothing without ports.
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
};

class MakeKcfChannelConfigTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfChannelConfigTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfChannelConfigTable() override;
    // "ChConfigTable".
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
};

class MakeKcfBehaviorAtKcfRegistrationTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfBehaviorAtKcfRegistrationTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfBehaviorAtKcfRegistrationTable() override;
    // "BehaviorAtKcfRegistration".
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    // Whether the format carries the option commands of this behaviour type.
    bool CarriesCommands(std::int32_t type) const;
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
