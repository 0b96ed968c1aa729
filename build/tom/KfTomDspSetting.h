#pragma once

#include "build/tom/KfTomBase.h"
#include "build/tom/KfTomFx.h"
#include "build/tom/KfTomTaven.h"

// Mixer layouts: DSP settings with their buses, sends and snapshots. Buses,
// sends and effects of all settings share the configuration's flat lists;
// each owner refers to a consecutive run of them.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

// One send of a bus.
class KfTomBusLink : public KfTomBase {
public:
    using List = std::vector<KfTomBusLink*>;

    QIV_TOM_FIELD(std::int16_t, SendBusNo, -1)
    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(float, SendLevel, 1.0f)
    QIV_TOM_FIELD(std::int16_t, BackupWorkOffset, -1)
    QIV_TOM_FIELD(std::string, DestinationName, {})
};

class KfTomBus : public KfTomBase {
public:
    using List = std::vector<KfTomBus*>;

    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(float, Volume, 1.0f)
    QIV_TOM_FIELD(float, Pan3dVolume, 1.0f)
    QIV_TOM_FIELD(float, Pan3dAngle, 1.0f)
    QIV_TOM_FIELD(float, Pan3dDistance, 1.0f)
    QIV_TOM_FIELD(KfTomFx::List, Effects, {})
    QIV_TOM_FIELD(KfTomBusLink::List, BusLinks, {})
    QIV_TOM_FIELD(std::int16_t, BusNo, -1)
    QIV_TOM_FIELD(std::uint16_t, BackupWorkOffset, 0)
    // The bus's entry among the configuration's bus names.
    QIV_TOM_FIELD(KfTomStringValue*, BusName, nullptr)
};

class KfTomDspSettingSnapshot : public KfTomBase {
public:
    using List = std::vector<KfTomDspSettingSnapshot*>;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(KfTomBus::List, Buses, {})
    QIV_TOM_FIELD(KfTomBus::List, ExtendBuses, {})
};

class KfTomDspSetting : public KfTomBase {
public:
    using List = std::vector<KfTomDspSetting*>;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(KfTomBus::List, Buses, {})
    QIV_TOM_FIELD(KfTomBus::List, ExtendBuses, {})
    QIV_TOM_FIELD(KfTomDspSettingSnapshot::List, Snapshots, {})
    QIV_TOM_FIELD(std::int16_t, SnapshotWorkSize, 0)
    QIV_TOM_FIELD(KfTomMixerTaven::List, MixerTavens, {})
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
