#include "build/convert/KfMakeKcfDspSetting.h"

#include <algorithm>

#include "build/convert/KfKcfTree.h"
#include "build/convert/KfMakeKcfDspFx.h"
#include "build/convert/KfMakeKcfTaven.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

using namespace KfCore;
using namespace KfTomObjects;
using namespace KcfTree;
using ConfigItem::SortedCopy;

namespace {

constexpr std::uint16_t kBusWorkBytes = 16;
constexpr std::uint16_t kSendWorkBytes = 8;
constexpr std::uint16_t kWorkHeaderBytes = 32;
constexpr std::uint32_t kMaxWorkBytes = 0xFFFF;
const ConfigItem::FormatVersion kSnapshotOwnBusesVersion{1, 31, 4, 0};

KfTomBus* FindBusByGuid(const KfTomBus::List& list, const Guid& guid)
{
    for (KfTomBus* bus : list) {
        if (bus != nullptr && bus->GetGuid() == guid) {
            return bus;
        }
    }
    return nullptr;
}

// Nearest ancestor of exactly that class, the object itself included.
template <class T>
T* ExactSelfOrAncestor(Selka::Selka2Object* object)
{
    if (object != nullptr && typeid(*object) == typeid(T)) {
        return static_cast<T*>(object);
    }
    return ExactAncestor<T>(object);
}

} // namespace

void KfMakeKcfTomDspSettingList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto settings = ExactChildren<KfOoDspSetting>(FirstChildOf<KfOoDspSettingFolder>(globalFolder));
    if (settings.empty()) {
        return;
    }
    auto& properties = *GetProperties();
    properties.MaxSettingWorkSize = 0;
    KfTomDspSetting::List list = GetConfig()->GetDspSettings();
    for (KfOoDspSetting* setting : settings) {
        properties.SettingWorkSize = 0;
        list.push_back(ConvertDspSetting(*setting));
        properties.MaxSettingWorkSize = std::max(properties.MaxSettingWorkSize, properties.SettingWorkSize);
    }
    GetConfig()->SetDspSettings(std::move(list));
    if (!GetConfig()->GetDspSettingSnapshots().empty() && properties.MaxSettingWorkSize != 0) {
        // A setting without snapshots may still be the largest the shared area must hold.
        if (properties.MaxSettingWorkSize + kWorkHeaderBytes > kMaxWorkBytes && properties.Succeeded != 0) {
            properties.Succeeded = 0;
            ReportMessage("ERR#The snapshot work area of the DSP settings needs " +
                          std::to_string(properties.MaxSettingWorkSize + kWorkHeaderBytes) +
                          " bytes; a configuration holds at most " + std::to_string(kMaxWorkBytes));
            return;
        }
        GetConfig()->SetSnapshotBackupWork(static_cast<std::uint16_t>(properties.MaxSettingWorkSize + kWorkHeaderBytes));
    }
}

KfTomDspSetting* KfMakeKcfTomDspSettingList::ConvertDspSetting(KfOoDspSetting& setting)
{
    KfTomDspSetting* tom = NewTomDspSetting();
    tom->SetName(setting.GetName());
    KfTomBus::List buses = tom->GetBuses();
    KfMakeKcfTomDspBus(*this).ConvertSettingBuses(setting, buses);
    tom->SetBuses(std::move(buses));

    KfTomMixerTaven::List mixerTavens = KfMakeKcfTomMixerTaven(*this).ConvertSettingMixerTavens(setting);
    KfTomMixerTaven::List graphs = GetConfig()->GetMixerTavenGraphs();
    graphs.insert(graphs.end(), mixerTavens.begin(), mixerTavens.end());
    GetConfig()->SetMixerTavenGraphs(std::move(graphs));
    tom->SetMixerTavens(std::move(mixerTavens));

    auto& properties = *GetProperties();
    properties.SettingWorkSize = LayoutSnapshotWork(tom->GetBuses());
    ConvertSnapshots(setting, *tom);

    auto fail = [&](const char* text) {
        ReportMessage(text);
        properties.Succeeded = 0;
        return nullptr;
    };
    // Offsets into the area are 16-bit columns: past them a bus's saved values would land on another's.
    if (!tom->GetSnapshots().empty() && properties.SettingWorkSize + kWorkHeaderBytes > kMaxWorkBytes) {
        ReportMessage("ERR#The snapshot work area of the DSP setting \"" + setting.GetName() + "\" needs " +
                      std::to_string(properties.SettingWorkSize + kWorkHeaderBytes) +
                      " bytes; a configuration holds at most " + std::to_string(kMaxWorkBytes));
        properties.Succeeded = 0;
        return nullptr;
    }
    for (KfTomDspSettingSnapshot* snapshot : tom->GetSnapshots()) {
        for (KfTomBus* bus : snapshot->GetBuses()) {
            KfTomBus* mixer = nullptr;
            for (KfTomBus* candidate : tom->GetBuses()) {
                if (candidate->GetBusNo() == bus->GetBusNo()) {
                    mixer = candidate;
                    break;
                }
            }
            if (mixer == nullptr) {
                return fail("No Mixer busses found that correspond to Bus Snapshots!");
            }
            bus->SetBackupWorkOffset(mixer->GetBackupWorkOffset());
            if (bus->GetEffects().size() != mixer->GetEffects().size()) {
                return fail("The number of effects in the Bus Snapshot does not match the number of effects in the mixer bus!");
            }
            for (std::size_t i = 0; i < bus->GetEffects().size(); ++i) {
                bus->GetEffects()[i]->SetBackupWorkOffset(mixer->GetEffects()[i]->GetBackupWorkOffset());
            }
            if (bus->GetBusLinks().size() != mixer->GetBusLinks().size()) {
                return fail("The number of send in the Bus Snapshot does not match the number of send in the mixer bus!");
            }
            for (std::size_t i = 0; i < bus->GetBusLinks().size(); ++i) {
                bus->GetBusLinks()[i]->SetBackupWorkOffset(mixer->GetBusLinks()[i]->GetBackupWorkOffset());
            }
        }
    }
    KfTomDspSettingSnapshot::List all = GetConfig()->GetDspSettingSnapshots();
    all.insert(all.end(), tom->GetSnapshots().begin(), tom->GetSnapshots().end());
    GetConfig()->SetDspSettingSnapshots(std::move(all));
    tom->SetSnapshotWorkSize(static_cast<std::int16_t>(properties.SettingWorkSize + kWorkHeaderBytes));
    return tom;
}

void KfMakeKcfTomDspSettingList::ConvertSnapshots(KfOoDspSetting& setting, KfTomDspSetting& tomSetting)
{
    const auto snapshots = ChildrenOf<KfOoDspSettingSnapshot>(&setting);
    if (snapshots.empty()) {
        return;
    }
    KfTomDspSettingSnapshot* base = NewTomDspSettingSnapshot();
    base->SetBuses(tomSetting.GetBuses());
    KfTomDspSettingSnapshot::List list = tomSetting.GetSnapshots();
    list.push_back(base);
    auto& properties = *GetProperties();
    for (KfOoDspSettingSnapshot* snapshot : snapshots) {
        KfTomDspSettingSnapshot* tom = NewTomDspSettingSnapshot();
        tom->SetName(snapshot->GetName());
        KfTomBus::List buses = tom->GetBuses();
        KfMakeKcfTomDspBus(*this).ConvertSnapshotBuses(*snapshot, buses);
        tom->SetBuses(std::move(buses));
        properties.SettingWorkSize = std::max(properties.SettingWorkSize, LayoutSnapshotWork(tom->GetBuses()));
        list.push_back(tom);
    }
    tomSetting.SetSnapshots(SortedCopy(list, [](const KfTomDspSettingSnapshot* a, const KfTomDspSettingSnapshot* b) {
        return a->GetName() < b->GetName();
    }));
}

std::uint32_t KfMakeKcfTomDspSettingList::LayoutSnapshotWork(const KfTomBus::List& buses)
{
    std::uint32_t offset = 0;
    for (KfTomBus* bus : buses) {
        bus->SetBackupWorkOffset(static_cast<std::uint16_t>(offset));
        offset += kBusWorkBytes;
        for (KfTomFx* effect : bus->GetEffects()) {
            effect->SetBackupWorkOffset(static_cast<std::int16_t>(offset));
            offset += static_cast<std::uint32_t>(4 * effect->GetParameters().size() + 1);
        }
        for (KfTomBusLink* link : bus->GetBusLinks()) {
            link->SetBackupWorkOffset(static_cast<std::int16_t>(offset));
            offset += kSendWorkBytes;
        }
    }
    return offset;
}

// The partial setting of a preview update, named after the bus's setting.
static KfTomDspSetting* AppendUpdateSetting(const KfMakeKcfTomDspSettingList& item, KfOoDspBus& bus)
{
    KfTomDspSetting* setting = item.NewTomDspSetting();
    if (KfOoDspSetting* owner = ExactSelfOrAncestor<KfOoDspSetting>(&bus)) {
        setting->SetName(owner->GetName());
    }
    KfTomDspSetting::List settings = item.GetConfig()->GetDspSettings();
    settings.push_back(setting);
    item.GetConfig()->SetDspSettings(std::move(settings));
    return setting;
}

void KfMakeKcfTomDspSettingList::UpdateSettingBus(KfOoDspBus& bus)
{
    KfTomDspSetting* setting = AppendUpdateSetting(*this, bus);
    KfTomBus::List buses = setting->GetBuses();
    buses.push_back(KfMakeKcfTomDspBus(*this).ConvertBusForUpdate(bus, buses));
    setting->SetBuses(std::move(buses));
}

void KfMakeKcfTomDspSettingList::UpdateSnapshotBus(KfOoDspBus& bus)
{
    AppendUpdateSetting(*this, bus);
    KfTomDspSettingSnapshot* snapshot = NewTomDspSettingSnapshot();
    if (auto* owner = ExactSelfOrAncestor<KfOoDspSettingSnapshot>(&bus)) {
        snapshot->SetName(owner->GetName());
    }
    KfTomDspSettingSnapshot::List snapshots = GetConfig()->GetDspSettingSnapshots();
    snapshots.push_back(snapshot);
    GetConfig()->SetDspSettingSnapshots(std::move(snapshots));
    KfTomBus::List buses = snapshot->GetBuses();
    buses.push_back(KfMakeKcfTomDspBus(*this).ConvertBusForUpdate(bus, buses));
    snapshot->SetBuses(std::move(buses));
}

void KfMakeKcfTomDspBus::ConvertSettingBuses(KfOoDspSetting& setting, KfTomBus::List& list)
{
    const auto buses = KfDspSettingsUtility::GetDirectBuses(&setting);
    if (!buses.empty()) {
        ConvertBuses(buses, list);
    }
}

void KfMakeKcfTomDspBus::ConvertSnapshotBuses(KfOoDspSettingSnapshot& snapshot, KfTomBus::List& list)
{
    const auto buses = KfDspSettingsUtility::GetDirectBuses(&snapshot);
    if (buses.empty()) {
        return;
    }
    const ConfigItem::FormatVersion& version = GetKcfFormatVersion();
    if (!version.IsUnknown() && !version.IsAtLeast(kSnapshotOwnBusesVersion)) {
        Selka::Selka2Object* up = &snapshot;
        while (up != nullptr && dynamic_cast<KfOoDspSetting*>(up) == nullptr) {
            up = up->GetParent();
        }
        ConvertSnapshotBusesOldFormat(static_cast<KfOoDspSetting*>(up), buses, list);
    } else {
        ConvertBuses(buses, list);
    }
}

void KfMakeKcfTomDspBus::ConvertBuses(const std::vector<KfOoDspBus*>& buses, KfTomBus::List& list)
{
    std::vector<KfTomStringValue*> names = GetConfig()->GetBusNames();
    KfTomBus::List all = GetConfig()->GetBuses();
    for (KfOoDspBus* bus : buses) {
        KfTomBus* tom = FindBusByGuid(all, bus->GetOoUniqId());
        if (tom == nullptr) {
            tom = KfMakeKcfTomDspBus(*this).MakeTomBus(*bus, FindOrMakeBusName(*bus, names));
            all.push_back(tom);
        }
        tom->SetBusNo(static_cast<std::int16_t>(KfDspSettingsUtility::GetSettingBusIndex(bus)));
        list.push_back(tom);
    }
    GetConfig()->SetBusNames(std::move(names));
    GetConfig()->SetBuses(std::move(all));
}

void KfMakeKcfTomDspBus::ConvertSnapshotBusesOldFormat(KfOoDspSetting* setting,
                                                       const std::vector<KfOoDspBus*>& snapshotBuses,
                                                       KfTomBus::List& list)
{
    std::vector<KfTomStringValue*> names = GetConfig()->GetBusNames();
    KfTomBus::List all = GetConfig()->GetBuses();
    for (KfOoDspBus* settingBus : KfDspSettingsUtility::GetDirectBuses(setting)) {
        KfOoDspBus* own = nullptr;
        for (KfOoDspBus* candidate : snapshotBuses) {
            if (KfDspSettingsUtility::IsSameNamedObject(candidate, settingBus)) {
                own = candidate;
                break;
            }
        }
        if (own != nullptr) {
            if (KfTomBus* existing = FindBusByGuid(all, own->GetOoUniqId())) {
                existing->SetBusNo(static_cast<std::int16_t>(KfDspSettingsUtility::GetSettingBusIndex(own)));
                list.push_back(existing);
                continue;
            }
        }
        KfOoDspBus& source = own != nullptr ? *own : *settingBus;
        KfTomBus* tom = KfMakeKcfTomDspBus(*this).MakeTomBus(source, FindOrMakeBusName(source, names));
        all.push_back(tom);
        tom->SetBusNo(static_cast<std::int16_t>(KfDspSettingsUtility::GetSettingBusIndex(&source)));
        list.push_back(tom);
    }
    GetConfig()->SetBusNames(std::move(names));
    GetConfig()->SetBuses(std::move(all));
}

KfTomBus* KfMakeKcfTomDspBus::MakeTomBus(KfOoDspBus& bus, KfTomStringValue* name)
{
    auto* tom = NewBuildObject<KfTomBus>();
    tom->SetGuid(bus.GetOoUniqId());
    tom->SetBusName(name);
    tom->SetVolume(bus.GetVolume());
    tom->SetPan3dVolume(bus.GetPanVolume());
    tom->SetPan3dAngle(bus.GetPanAngle());
    tom->SetPan3dDistance(bus.GetPanDistance());
    const auto effects = ChildrenOf<KfOoDspFxBase>(&bus);
    if (!effects.empty()) {
        KfMakeKcfTomDspFx(*this).ConvertBusEffects(effects, *tom);
    }
    ConvertBusLinks(bus, *tom);
    return tom;
}

void KfMakeKcfTomDspBus::ConvertBusLinks(KfOoDspBus& bus, KfTomBus& tomBus)
{
    const auto links = ChildrenOf<KfOoDspBusLink>(&bus);
    if (links.empty()) {
        return;
    }
    KfTomBusLink::List all = GetConfig()->GetBusLinks();
    for (KfOoDspBusLink* link : links) {
        all.push_back(MakeTomBusLink(*link, tomBus));
    }
    GetConfig()->SetBusLinks(std::move(all));
}

KfTomBusLink* KfMakeKcfTomDspBus::MakeTomBusLink(KfOoDspBusLink& link, KfTomBus& tomBus)
{
    auto* tom = NewBuildObject<KfTomBusLink>();
    tomBus.GetBusLinks().push_back(tom);
    if (const KfOoDspBus* destination = link.GetBusSend()) {
        tom->SetDestinationName(destination->GetName());
        tom->SetSendBusNo(static_cast<std::int16_t>(KfDspSettingsUtility::GetSettingBusIndex(destination)));
    } else {
        // A send to nowhere cannot be routed by the runtime.
        GetProperties()->Succeeded = 0;
        ReportMessage("ERR#The send has no destination bus: " + link.GetPath());
    }
    tom->SetSendLevel(link.GetBusSendLevel());
    tom->SetType(static_cast<std::int32_t>(link.GetBusSendType()));
    return tom;
}

KfTomStringValue* KfMakeKcfTomDspBus::FindBusName(const std::string& text) const
{
    for (KfTomStringValue* name : GetConfig()->GetBusNames()) {
        if (name != nullptr && name->GetStringValue() == text) {
            return name;
        }
    }
    return nullptr;
}

KfTomStringValue* KfMakeKcfTomDspBus::FindOrMakeBusName(const KfOoDspBus& bus, std::vector<KfTomStringValue*>& names) const
{
    if (KfTomStringValue* name = FindBusName(bus.GetName())) {
        return name;
    }
    KfTomStringValue* name = NewBusName(bus);
    names.push_back(name);
    return name;
}

KfTomStringValue* KfMakeKcfTomDspBus::NewBusName(const KfOoDspBus& bus) const
{
    auto* name = NewBuildObject<KfTomStringValue>();
    name->SetStringValue(bus.GetName());
    return name;
}

KfTomBus* KfMakeKcfTomDspBus::ConvertBusForUpdate(KfOoDspBus& bus, KfTomBus::List& list)
{
    if (KfTomBus* existing = FindBusByGuid(list, bus.GetOoUniqId())) {
        return existing;
    }
    std::vector<KfTomStringValue*> names = GetConfig()->GetBusNames();
    KfTomStringValue* name = FindOrMakeBusName(bus, names);
    GetConfig()->SetBusNames(std::move(names));
    KfTomBus* tom = MakeTomBus(bus, name);
    tom->SetBusNo(static_cast<std::int16_t>(KfDspSettingsUtility::GetSettingBusIndex(&bus)));
    KfTomBus::List all = GetConfig()->GetBuses();
    all.push_back(tom);
    GetConfig()->SetBuses(std::move(all));
    return tom;
}

void KfMakeKcfTomDspBus::UpdateBus(KfOoDspBus& bus)
{
    Selka::Selka2Object* parent = bus.GetParent();
    if (parent == nullptr) {
        return;
    }
    KfMakeKcfTomDspSettingList settings(*this);
    if (typeid(*parent) == typeid(KfOoDspSetting)) {
        settings.UpdateSettingBus(bus);
    } else if (typeid(*parent) == typeid(KfOoDspSettingSnapshot)) {
        settings.UpdateSnapshotBus(bus);
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
