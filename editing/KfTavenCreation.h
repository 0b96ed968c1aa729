#pragma once

#include <string>

namespace Qivx {
class ClassTypeInfo;
}

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBusMap;
class KfOoDspBus;
class KfOoDspBusLink;
class KfOoMixerTaven;
class KfOoMixerTavenGraph;
class KfOoTavenControl;
class KfOoTaven;
class KfOoTavenGraph;
class KfOoTavenLink;

// Graph types 21 to 28 send to DSP buses 0 to 7 through the TAVEN's bus map.
bool IsTavenBusSendGraphType(int graphType);
// The first direct child of exactly the class KfOoTaven with that TAVEN type.
KfOoTaven* FindTavenByType(Selka::Selka2Object* parent, int tavenType);

// What the add-TAVEN dialog gives: `midiOrParameter` is a MIDI CC number
// below 128 and a plug-in parameter index plus 128 from 128 on.
struct KfAddTavenChoice {
    int graphType = 0;
    Selka::Selka2Object* control = nullptr;
    std::string name;
    std::string busName;
    int midiOrParameter = 0;
};

// What the add-mixer-TAVEN dialog gives; the name is unused by its
// graph-only form.
struct KfAddMixerTavenChoice {
    int graphType = 0;
    std::string name;
    KfOoTavenControl* control = nullptr;
    KfOoDspBus* bus = nullptr;
    KfOoDspBusLink* busLink = nullptr;
};

namespace Utils {

// A mixer TAVEN of the class under the DSP setting with its graph and two
// points; null for a graph type without information.
KfOoMixerTaven* CreateMixerTavenFromChoice(KfCoreManager* coreManager, const ClassTypeInfo& mixerTavenClass,
                                           Selka::Selka2Object* setting, const KfAddMixerTavenChoice& choice,
                                           Core::ComponentBase* sender);
// A graph with two points under the mixer TAVEN.
KfOoMixerTavenGraph* CreateMixerTavenGraphFromChoice(KfCoreManager* coreManager, KfOoMixerTaven* mixerTaven,
                                                     const KfAddMixerTavenChoice& choice,
                                                     Core::ComponentBase* sender);

// The TAVEN that the add-TAVEN dialog's choice asks for: a plug-in
// automation under an instrument plug-in track for graph type 55, else a
// TAVEN with its graph (and a local bus map for a bus-send type).
KfOoTaven* CreateTavenFromChoice(KfCoreManager* coreManager, const ClassTypeInfo& tavenClass,
                                 Selka::Selka2Object* parent, const KfAddTavenChoice& choice,
                                 Core::ComponentBase* sender);

// A TAVEN of the class with its first graph of the type and two points,
// the bus map (when given, taken over) placed before the graph; one
// undoable addition. `control` is a TAVEN control or a game variable.
KfOoTaven* CreateObject_KfOoTaven(KfCoreManager* coreManager, const ClassTypeInfo& tavenClass,
                                  Selka::Selka2Object* parent, int graphType, const std::string& name,
                                  Selka::Selka2Object* control, KfOoBusMap* localBusMap,
                                  Core::ComponentBase* sender);
// An instrument plug-in automation TAVEN with one graph for a MIDI CC or a
// plug-in parameter of the instance.
KfOoTaven* CreateObject_KfOoPluginAutomationGraph(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                  unsigned long long instanceId, bool isPluginParameter, int index,
                                                  const std::string& name, Selka::Selka2Object* control,
                                                  Core::ComponentBase* sender);
// A bare TAVEN under a name made unique among the parent's children.
KfOoTaven* CreateTaven(KfCoreManager* coreManager, Selka::Selka2Object* parent, const std::string& name,
                       Selka::Selka2Object* control, Core::ComponentBase* sender);
// A graph of the type under the TAVEN in the undo group "Create TAVEN
// Graph"; a bus-send type also names the bus in the TAVEN's bus map.
KfOoTavenGraph* CreateTavenGraph(KfCoreManager* coreManager, KfOoTaven* taven, int graphType,
                                 const std::string& busName, bool withPoints, Core::ComponentBase* sender);
// A graph in the parent's automation TAVEN, which is made when missing.
KfOoTavenGraph* CreateAutomationGraph(KfCoreManager* coreManager, Selka::Selka2Object* parent, int graphType,
                                      const std::string& busName, Core::ComponentBase* sender);
// "BusMap_Local" naming the bus of the bus-send type; added to the owner,
// or returned free without one. Null when the owner has a bus map already.
KfOoBusMap* CreateLocalBusMap(KfCoreManager* coreManager, KfOoTaven* owner, int graphType,
                              const std::string& busName, Core::ComponentBase* sender);
// A link to the TAVEN named "Link" and its name, made unique.
KfOoTavenLink* CreateObject_KfOoTavenLink(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                          KfOoTaven* target, Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
