#include "model/KfDspSettingsUtility.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/SortChildObjects.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

template <class T>
bool IsExactly(const Selka2Object* object)
{
    return object != nullptr && typeid(*object) == typeid(T);
}

template <class T>
T* ExactAncestor(const Selka2Object* object)
{
    for (Selka2Object* up = object ? object->GetParent() : nullptr; up; up = up->GetParent()) {
        if (IsExactly<T>(up)) {
            return static_cast<T*>(up);
        }
    }
    return nullptr;
}

// Every descendant in pre-order.
template <class Visit>
void WalkBelow(const Selka2Object* parent, Visit visit)
{
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        visit(child);
        WalkBelow(child, visit);
    }
}

const std::string& DisplayName(const Selka2Object* object)
{
    if (const auto* base = dynamic_cast<const KfOoBase*>(object)) {
        return base->GetDisplayName();
    }
    return object->GetName();
}

// Position among the parent's children of exactly the same class; -1 without parent.
int IndexAmongSameType(const Selka2Object* object)
{
    const Selka2Object* parent = object->GetParent();
    if (parent == nullptr) {
        return -1;
    }
    int index = 0;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child == object) {
            return index;
        }
        if (typeid(*child) == typeid(*object)) {
            ++index;
        }
    }
    return -1;
}

} // namespace

bool KfDspSettingsUtility::IsSameNamedObject(const Object* a, const Object* b)
{
    return a != nullptr && b != nullptr && (a == b || DisplayName(a) == DisplayName(b));
}

bool KfDspSettingsUtility::IsSameEffectKind(const KfOoDspFxBase* a, const KfOoDspFxBase* b)
{
    return a != nullptr && b != nullptr && a->GetVendorName() == b->GetVendorName() &&
           a->GetEffectName() == b->GetEffectName();
}

void KfDspSettingsUtility::GetDspItemList(Object* object, std::vector<Object*>& out)
{
    if (object == nullptr) {
        return;
    }
    if (IsExactly<KfOoDspSetting>(object)) {
        WalkBelow(object, [&](Selka2Object* child) {
            if (IsExactly<KfOoDspSettingSnapshot>(child)) {
                out.push_back(child);
            }
        });
        return;
    }
    KfOoDspSetting* setting = ExactAncestor<KfOoDspSetting>(object);
    if (setting == nullptr) {
        return;
    }
    const std::size_t first = out.size();
    if (IsExactly<KfOoDspSettingSnapshot>(object)) {
        out.push_back(setting);
        WalkBelow(setting, [&](Selka2Object* child) {
            if (IsExactly<KfOoDspSettingSnapshot>(child)) {
                out.push_back(child);
            }
        });
    } else if (dynamic_cast<KfOoDspBus*>(object) != nullptr) {
        WalkBelow(setting, [&](Selka2Object* child) {
            if (dynamic_cast<KfOoDspBus*>(child) != nullptr && IsSameNamedObject(child, object)) {
                out.push_back(child);
            }
        });
    } else {
        const Selka2Object* bus = dynamic_cast<KfOoDspBus*>(object->GetParent());
        const int index = IndexAmongSameType(object);
        if (bus != nullptr) {
            WalkBelow(setting, [&](Selka2Object* child) {
                if (typeid(*child) == typeid(*object) && IndexAmongSameType(child) == index &&
                    dynamic_cast<KfOoDspBus*>(child->GetParent()) != nullptr &&
                    IsSameNamedObject(child->GetParent(), bus)) {
                    out.push_back(child);
                }
            });
        }
    }
    out.erase(std::remove(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), object), out.end());
}

std::vector<KfOoDspBus*> KfDspSettingsUtility::GetSameNamedBuses(KfOoDspBus* bus)
{
    std::vector<KfOoDspBus*> buses;
    if (bus == nullptr) {
        return buses;
    }
    buses.push_back(bus);
    WalkBelow(ExactAncestor<KfOoDspSetting>(bus), [&](Selka2Object* child) {
        auto* other = dynamic_cast<KfOoDspBus*>(child);
        if (other != nullptr && IsSameNamedObject(other, bus) &&
            std::find(buses.begin(), buses.end(), other) == buses.end()) {
            buses.push_back(other);
        }
    });
    return buses;
}

std::vector<KfOoDspBus*> KfDspSettingsUtility::GetDirectBuses(const Object* parent)
{
    std::vector<KfOoDspBus*> buses;
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (auto* bus = dynamic_cast<KfOoDspBus*>(child)) {
            buses.push_back(bus);
        }
    }
    return buses;
}

std::vector<KfOoDspBus*> KfDspSettingsUtility::GetSettingBusesOf(const std::vector<KfOoDspBus*>& buses)
{
    std::vector<KfOoDspBus*> found;
    if (buses.empty()) {
        return found;
    }
    const KfOoDspSetting* setting = ExactAncestor<KfOoDspSetting>(buses.front());
    const std::vector<KfOoDspBus*> direct = GetDirectBuses(setting);
    for (KfOoDspBus* bus : buses) {
        if (bus->GetParent() == setting) {
            found.push_back(bus);
            continue;
        }
        for (KfOoDspBus* candidate : direct) {
            if (IsSameNamedObject(candidate, bus)) {
                found.push_back(candidate);
                break;
            }
        }
    }
    return found;
}

std::vector<KfOoDspBus*> KfDspSettingsUtility::GetBusesWithAppliedSnapshot(const KfOoDspSetting* setting)
{
    std::vector<KfOoDspBus*> found;
    for (KfOoDspBus* bus : GetDirectBuses(setting)) {
        KfOoDspBus* applied = nullptr;
        for (KfOoDspBus* candidate : GetDirectBuses(bus->GetAppliedSnapshot())) {
            if (IsSameNamedObject(candidate, bus)) {
                applied = candidate;
                break;
            }
        }
        found.push_back(applied != nullptr ? applied : bus);
    }
    return found;
}

KfOoDspBus* KfDspSettingsUtility::FindDspBusByName(const Object* parent, const std::string& name)
{
    for (KfOoDspBus* bus : GetDirectBuses(parent)) {
        if (bus->GetName() == name) {
            return bus;
        }
    }
    return nullptr;
}

KfOoDspBus* KfDspSettingsUtility::FindSameNamedInDspSetting(const Object* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    for (KfOoDspBus* bus : GetDirectBuses(ExactAncestor<KfOoDspSetting>(object))) {
        if (IsSameNamedObject(bus, object)) {
            return bus;
        }
    }
    return nullptr;
}

int KfDspSettingsUtility::GetSettingBusIndex(const Object* object)
{
    const KfOoDspBus* bus = FindSameNamedInDspSetting(object);
    return bus != nullptr ? bus->GetIndexAmongSiblings() : -1;
}

KfOoDspSetting* KfDspSettingsUtility::GetOwningDspSetting(Object* object)
{
    Selka2Object* bus = object;
    while (bus != nullptr && dynamic_cast<KfOoDspBus*>(bus) == nullptr) {
        bus = bus->GetParent();
    }
    Selka2Object* parent = bus ? bus->GetParent() : nullptr;
    if (auto* setting = dynamic_cast<KfOoDspSetting*>(parent)) {
        return setting;
    }
    if (dynamic_cast<KfOoDspSettingSnapshot*>(parent) != nullptr) {
        return ExactAncestor<KfOoDspSetting>(bus);
    }
    return nullptr;
}

KfDspSettingsUtility::Object* KfDspSettingsUtility::FindOwningDspSettingOrSnapshot(Object* object)
{
    for (Selka2Object* up = object; up; up = up->GetParent()) {
        if (dynamic_cast<KfOoDspSettingSnapshot*>(up) != nullptr) {
            return up;
        }
    }
    for (Selka2Object* up = object; up; up = up->GetParent()) {
        if (dynamic_cast<KfOoDspSetting*>(up) != nullptr) {
            return up;
        }
    }
    return nullptr;
}

std::vector<std::string> KfDspSettingsUtility::GetDspItemNames(const Object* root, bool masterOutFirst)
{
    std::vector<std::string> names;
    for (Selka2Object* child = root ? root->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (IsExactly<KfOoDspSettingFolder>(child)) {
            WalkBelow(child, [&](Selka2Object* below) {
                if (dynamic_cast<KfOoDspBus*>(below) != nullptr) {
                    names.push_back(below->GetName());
                }
            });
            break;
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    auto master = std::find(names.begin(), names.end(), "MasterOut");
    if (masterOutFirst && master != names.end()) {
        names.erase(master);
        names.insert(names.begin(), "MasterOut");
    }
    return names;
}

std::vector<Selka::Selka2Object*> KfDspSettingsUtility::SortDSPSettingObjects(Core::ComponentManager* core,
                                                                         KfOoDspSetting* setting)
{
    std::vector<Object*> moved;
    if (!core || !setting)
        return moved;
    Selka::Selka2Manager* manager = core->GetSelka2Manager();
    const auto isBus = [](const Object* o) { return dynamic_cast<const KfOoDspBus*>(o) != nullptr; };
    const auto isMaster = [](const Object* o) { return dynamic_cast<const KfOoDspBusMaster*>(o) != nullptr; };
    const auto isSnapshot = [](const Object* o) { return dynamic_cast<const KfOoDspSettingSnapshot*>(o) != nullptr; };

    // Snapshots ahead of buses, keeping their own order.
    const Selka::ChildComparator snapshotsFirst = [&](Object* a, Object* b) {
        if (!isSnapshot(b))
            return 0;
        if (isBus(a))
            return 1;
        return isSnapshot(a) && a->GetIndex() >= b->GetIndex() ? 1 : 0;
    };
    moved = Selka::SortChildObjects(manager, setting, snapshotsFirst, false);

    std::vector<KfOoDspBus*> buses;
    const std::function<void(Object*)> collect = [&](Object* parent) {
        for (Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (auto* bus = dynamic_cast<KfOoDspBus*>(child))
                buses.push_back(bus);
            collect(child);
        }
    };
    collect(setting);

    for (KfOoDspBus* bus : buses) {
        Object* snapshot = nullptr;
        for (Object* up = bus->GetParent(); up && !snapshot; up = up->GetParent()) {
            if (isSnapshot(up))
                snapshot = up;
        }
        if (isMaster(bus)) {
            if (snapshot) {
                if (Selka::CountChildren(snapshot, false) >= 2)
                    core->MoveObject(snapshot, 0, bus, nullptr);
            } else if (Object* parent = bus->GetParent(); dynamic_cast<KfOoDspSetting*>(parent)) {
                int index = 0;
                for (Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
                    if (IsExactly<KfOoDspSettingSnapshot>(child))
                        index = child->GetIndex() + 1;
                }
                core->MoveObject(parent, index, bus, nullptr);
            }
            continue;
        }
        if (!snapshot)
            continue;
        KfOoDspSetting* owner = nullptr;
        for (Object* up = snapshot->GetParent(); up && !owner; up = up->GetParent())
            owner = dynamic_cast<KfOoDspSetting*>(up);
        const std::vector<KfOoDspBus*> order = GetDirectBuses(owner);
        // The setting's index of the first of its buses matching the object; -1 for none.
        const auto settingIndex = [&](Object* object) {
            if (!isBus(object))
                return -1;
            for (KfOoDspBus* candidate : order) {
                if (IsSameNamedObject(candidate, object))
                    return candidate->GetIndex();
            }
            return -1;
        };
        const Selka::ChildComparator settingOrder = [&](Object* a, Object* b) {
            // The master bus stays first: a bus the setting lacks would
            // otherwise pass it, and a second sort would leave it there.
            if (isMaster(a))
                return 0;
            if (isBus(a) && (!isBus(b) || isMaster(b)))
                return 1;
            const int ia = settingIndex(a);
            const int ib = settingIndex(b);
            return ib < 0 ? ia + 1 : ia - ib;
        };
        const std::vector<Object*> lower = Selka::SortChildObjects(manager, snapshot, settingOrder, false);
        moved.insert(moved.end(), lower.begin(), lower.end());
    }
    return moved;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
