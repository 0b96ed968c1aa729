#pragma once

#include <string>
#include <vector>

namespace Qivx {
class TypeInfo;
}

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoDspBus;
class KfOoDspFxBase;
class KfOoDspFxCustomPlugin;
class KfOoDspSetting;
struct CustomPluginSubInformation;

namespace Utils {

// A free effect of the class with its built-in bands; a plug-in effect
// (requested as "vendor/name") only for a plug-in that the manager lists.
KfOoDspFxBase* MakeDspFx(KfCoreManager* coreManager, const std::string& className, const std::string& uniqueName,
                         const std::string& requestedName);

// The effect in the setting's first bus of that name and in the first bus
// of that name in each snapshot, announced together; the setting's effect.
KfOoDspFxBase* CreateObject_KfOoDspFxBase(KfCoreManager* coreManager, KfOoDspSetting* setting,
                                          const std::string& busName, const TypeInfo& effectType,
                                          Core::ComponentBase* sender);
// The plug-in effect in the setting's bus, cloned with an instance of its
// own into the same-named bus of each snapshot.
KfOoDspFxCustomPlugin* CreateObject_KfOoDspFxCustomPlugin(KfCoreManager* coreManager, KfOoDspSetting* setting,
                                                          const std::string& busName, const TypeInfo& effectType,
                                                          const std::string& vendor, const std::string& pluginName,
                                                          Core::ComponentBase* sender);
// A bus, bus send or effect of the type under the parent and under each of
// its counterparts in the snapshots, each counterpart with the defaults of
// its class. A bus send points at `destination`, its counterparts at
// TwinSendDestination; a send without one is made without and logged.
// Where the counterpart of a send to `destination` made on the bus
// `twinSource` points: the same-named bus beside it, or, in a snapshot that
// lacks one, the setting's bus; none when neither exists.
KfOoDspBus* TwinSendDestination(const Selka::Selka2Object* twinSource, const KfOoDspBus* destination);
Selka::Selka2Object* CreateDspSettingItem(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                          const TypeInfo& createType, Selka::Selka2Object* destination,
                                          Core::ComponentBase* sender, const std::string& name);
// The first entry with exactly that vendor and name, or end.
std::vector<CustomPluginSubInformation>::const_iterator
FindPluginInformation(const std::vector<CustomPluginSubInformation>& entries, const std::string& vendor,
                      const std::string& name);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
