#include "model/KfDspSettingsUtility.h"

#include <algorithm>
#include <typeinfo>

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

std::vector<std::string> KfDspSettingsUtility::GetDspBusNames(const Object* root, bool masterOutFirst)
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

} // namespace Qivx::Zel2::QivKestoForge::KfCore
