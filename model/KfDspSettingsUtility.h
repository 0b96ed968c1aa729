#pragma once

#include <string>
#include <vector>

namespace Qivx::Core {
class ComponentManager;
}
namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoDspBus;
class KfOoDspFxBase;
class KfOoDspSetting;

// Questions about the DSP settings of a project: which objects of a setting
// and of its snapshots stand for the same bus or effect. Objects match by
// display name; a null object matches nothing. Only SortDSPSettingObjects
// changes the project.
class KfDspSettingsUtility {
public:
    using Object = Selka::Selka2Object;

    static bool IsSameNamedObject(const Object* a, const Object* b);
    static bool IsSameEffectKind(const KfOoDspFxBase* a, const KfOoDspFxBase* b);
    // The object's counterparts in its setting and the setting's snapshots,
    // appended to `out`; never the object itself.
    static void GetDspItemList(Object* object, std::vector<Object*>& out);
    // The bus, then every other same-named bus of its setting and snapshots.
    static std::vector<KfOoDspBus*> GetSameNamedBuses(KfOoDspBus* bus);
    static std::vector<KfOoDspBus*> GetDirectBuses(const Object* parent);
    // The buses directly under the setting that stand for the given ones; a
    // bus without a counterpart is dropped.
    static std::vector<KfOoDspBus*> GetSettingBusesOf(const std::vector<KfOoDspBus*>& buses);
    // The setting's buses, each replaced by its applied snapshot's bus.
    static std::vector<KfOoDspBus*> GetBusesWithAppliedSnapshot(const KfOoDspSetting* setting);
    // A direct child bus with that object name.
    static KfOoDspBus* FindDspBusByName(const Object* parent, const std::string& name);
    // The bus directly under the object's setting that matches the object.
    static KfOoDspBus* FindSameNamedInDspSetting(const Object* object);
    // That bus's position among the setting's buses; -1 without one.
    static int GetSettingBusIndex(const Object* object);
    static KfOoDspSetting* GetOwningDspSetting(Object* object);
    // The nearest snapshot at or above the object, else the nearest setting.
    static Object* FindOwningDspSettingOrSnapshot(Object* object);
    // Distinct bus names of every setting and snapshot below the settings
    // root's DSP setting folder, in byte order; "MasterOut" first when asked
    // for. The bus-send choices of the graph menus.
    static std::vector<std::string> GetDspItemNames(const Object* root, bool masterOutFirst);

    // Snapshots ahead of buses, the master bus first among the buses, and
    // each snapshot's buses in the order of the setting's buses, by recorded
    // moves through the manager inside the caller's undo group. Answers the
    // objects the child sorts moved.
    static std::vector<Object*> SortDSPSettingObjects(Core::ComponentManager* core, KfOoDspSetting* setting);
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
