#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomConfig.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoDspBus;
class KfOoDspBusLink;
class KfOoDspSetting;
class KfOoDspSettingSnapshot;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

// DSP settings with their snapshots, and the snapshot work area: every bus,
// effect and send of a setting gets an offset into the block in which the
// runtime keeps the values snapshots switch between; a snapshot's copy
// shares the offset of its mixer counterpart.
class KfMakeKcfTomDspSettingList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomDspSettingList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(Selka::Selka2Object* globalFolder);
    // Null when a snapshot does not match the mixer; the conversion fails.
    KfTomObjects::KfTomDspSetting* ConvertDspSetting(KfCore::KfOoDspSetting& setting);
    void ConvertSnapshots(KfCore::KfOoDspSetting& setting, KfTomObjects::KfTomDspSetting& tomSetting);
    // The work area's size; sets every offset on the way.
    static std::uint32_t LayoutSnapshotWork(const KfTomObjects::KfTomBus::List& buses);
    KfTomObjects::KfTomDspSetting* NewTomDspSetting() const
    {
        return NewBuildObject<KfTomObjects::KfTomDspSetting>();
    }
    KfTomObjects::KfTomDspSettingSnapshot* NewTomDspSettingSnapshot() const
    {
        return NewBuildObject<KfTomObjects::KfTomDspSettingSnapshot>();
    }
    void UpdateSettingBus(KfCore::KfOoDspBus& bus);
    void UpdateSnapshotBus(KfCore::KfOoDspBus& bus);
};

class KfMakeKcfTomDspBus : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomDspBus(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void ConvertSettingBuses(KfCore::KfOoDspSetting& setting, KfTomObjects::KfTomBus::List& list);
    // Older formats need one snapshot bus per setting bus, in the setting's order.
    void ConvertSnapshotBuses(KfCore::KfOoDspSettingSnapshot& snapshot, KfTomObjects::KfTomBus::List& list);
    void ConvertBuses(const std::vector<KfCore::KfOoDspBus*>& buses, KfTomObjects::KfTomBus::List& list);
    void ConvertSnapshotBusesOldFormat(KfCore::KfOoDspSetting* setting,
                                       const std::vector<KfCore::KfOoDspBus*>& snapshotBuses,
                                       KfTomObjects::KfTomBus::List& list);
    KfTomObjects::KfTomBus* MakeTomBus(KfCore::KfOoDspBus& bus, KfTomObjects::KfTomStringValue* name);
    void ConvertBusLinks(KfCore::KfOoDspBus& bus, KfTomObjects::KfTomBus& tomBus);
    KfTomObjects::KfTomBusLink* MakeTomBusLink(KfCore::KfOoDspBusLink& link, KfTomObjects::KfTomBus& tomBus);
    KfTomObjects::KfTomStringValue* FindBusName(const std::string& text) const;
    KfTomObjects::KfTomStringValue* NewBusName(const KfCore::KfOoDspBus& bus) const;
    // The root's entry of the bus's name (as the root held it when the call
    // began), else a new one appended to `names`.
    KfTomObjects::KfTomStringValue* FindOrMakeBusName(const KfCore::KfOoDspBus& bus,
                                                      std::vector<KfTomObjects::KfTomStringValue*>& names) const;
    KfTomObjects::KfTomBus* ConvertBusForUpdate(KfCore::KfOoDspBus& bus, KfTomObjects::KfTomBus::List& list);
    // The preview's partial configuration of one bus.
    void UpdateBus(KfCore::KfOoDspBus& bus);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
