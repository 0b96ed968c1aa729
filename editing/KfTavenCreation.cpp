#include "editing/KfTavenCreation.h"

#include <initializer_list>

#include <QtGlobal>

#include "editing/KfEditRanges.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfValueSetting.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectBaseNames.h"
#include "project/operations/KfUniqueNames.h"
#include "registry/KfTavenGraphTypeAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr int kFirstBusSendType = 21;
constexpr int kPluginAutomationGraphType = 55;

const char* const kNoGraphTypeInfo = "TavenGraphの情報を取得できず、作成できない";

template <class T>
T* MakeFree(const char* typeName)
{
    Selka2Object* made = Selka::CreateObjectByTypeName(typeName);
    auto* typed = dynamic_cast<T*>(made);
    if (!typed)
        Selka::DeleteTree(made);
    return typed;
}

void DeleteAll(std::initializer_list<Selka2Object*> objects)
{
    for (Selka2Object* object : objects)
        Selka::DeleteTree(object);
}

void SetControl(KfOoTaven* taven, Selka2Object* control)
{
    if (auto* tavenControl = dynamic_cast<KfOoTavenControl*>(control))
        taven->SetTavenControl(tavenControl);
    else if (auto* variable = dynamic_cast<KfOoGameVariable*>(control))
        taven->SetGlobalTavenControl(variable);
}

std::string GraphName(const TypeInfo& graphClass, int graphType)
{
    return KfObjectBaseNames::GetBaseName(graphClass, graphType);
}

// The standard pair: control 0 and 1, both at the destination value.
bool AppendPointPair(Selka2Object* graph, float destination)
{
    auto* first = MakeFree<KfOoTavenPoint>(KfOoTavenPoint::kTypeName);
    auto* second = MakeFree<KfOoTavenPoint>(KfOoTavenPoint::kTypeName);
    if (!first || !second) {
        DeleteAll({first, second});
        return false;
    }
    const std::string base = KfObjectBaseNames::GetBaseName(TypeInfoOf<KfOoTavenPoint>(), 0);
    first->SetName(base);
    first->SetControlValue(0.0f);
    first->SetDestinationValue(destination);
    second->SetName(base + "_0");
    second->SetControlValue(1.0f);
    second->SetDestinationValue(destination);
    if (!Selka::AppendChild(graph, first)) {
        DeleteAll({first, second});
        return false;
    }
    if (!Selka::AppendChild(graph, second)) {
        Selka::DeleteTree(second);
        return false;
    }
    return true;
}

// Names the bus in the TAVEN's bus map, or gives it a local one; events
// wait until the graph itself is added.
void PrepareBusSend(KfCoreManager* core, KfOoTaven* taven, int graphType, const std::string& busName,
                    Core::ComponentBase* sender)
{
    core->SuspendNotifyEvent();
    if (KfOoBusMap* map = taven->GetBusMap()) {
        const std::string key = KfOoBusMap::GetDspBusNameKey(graphType - kFirstBusSendType);
        const std::string* current = KfOoBusMap::GetBusNameByKey(map, key);
        const std::string old = current ? *current : std::string();
        if (old != busName)
            SetFieldValueInGroup(*core, Core::UpdateObjectData(map, key, busName, old), sender);
    } else {
        Utils::CreateLocalBusMap(core, taven, graphType, busName, sender);
    }
    core->ResumeNotifyEvent();
}

// Closes the undo group on every path out of a creator.
class UndoGroup {
public:
    UndoGroup(KfCoreManager* core, const char* name) : core_(core) { core_->BeginUpdate(name); }
    ~UndoGroup() { core_->EndUpdate(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    KfCoreManager* core_;
};

// The mixer graph of the choice with its two points, free; null for a type
// without information.
KfOoMixerTavenGraph* MakeMixerGraph(const KfAddMixerTavenChoice& choice)
{
    const auto* info = GetMixerTavenGraphTypeInfo(choice.graphType);
    if (!info) {
        qWarning("%s", kNoGraphTypeInfo);
        return nullptr;
    }
    auto* graph = MakeFree<KfOoMixerTavenGraph>(KfOoMixerTavenGraph::kTypeName);
    if (!graph)
        return nullptr;
    graph->SetName(GraphName(TypeInfoOf<KfOoMixerTavenGraph>(), choice.graphType));
    graph->SetMixerTavenGraphType(static_cast<MixerTavenGraphType>(choice.graphType));
    graph->SetBus(choice.bus);
    graph->SetBusLink(choice.busLink);
    if (!AppendPointPair(graph, info->PointDefault)) {
        Selka::DeleteTree(graph);
        return nullptr;
    }
    return graph;
}

} // namespace

bool IsTavenBusSendGraphType(int graphType)
{
    return graphType >= kFirstBusSendType && graphType < kFirstBusSendType + 8;
}

KfOoTaven* FindTavenByType(Selka2Object* parent, int tavenType)
{
    if (!parent)
        return nullptr;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfOoTaven>()) {
            auto* taven = static_cast<KfOoTaven*>(child);
            if (static_cast<int>(taven->GetTavenType()) == tavenType)
                return taven;
        }
    return nullptr;
}

namespace Utils {

KfOoTaven* CreateObject_KfOoTaven(KfCoreManager* coreManager, const ClassTypeInfo& tavenClass, Selka2Object* parent,
                                  int graphType, const std::string& name, Selka2Object* control,
                                  KfOoBusMap* localBusMap, Core::ComponentBase* sender)
{
    const auto* info = GetTavenGraphTypeInfo(graphType);
    if (!info) {
        qWarning("%s", kNoGraphTypeInfo);
        Selka::DeleteTree(localBusMap);
        return nullptr;
    }
    auto* taven = MakeFree<KfOoTaven>(tavenClass.GetName().c_str());
    auto* graph = MakeFree<KfOoTavenGraph>(KfOoTavenGraph::kTypeName);
    if (!taven || !graph) {
        DeleteAll({taven, graph, localBusMap});
        return nullptr;
    }
    taven->SetName(name);
    SetControl(taven, control);
    graph->SetName(GraphName(TypeInfoOf<KfOoTavenGraph>(), graphType));
    graph->SetControlDestinationType(static_cast<TavenControlGraphType>(graphType));
    if (localBusMap && !Selka::AppendChild(taven, localBusMap)) {
        DeleteAll({taven, graph, localBusMap});
        return nullptr;
    }
    if (!AppendPointPair(graph, info->PointDefault) || !Selka::AppendChild(taven, graph)) {
        DeleteAll({taven, graph});
        return nullptr;
    }
    return AddOrDiscard(coreManager, parent, taven, sender) ? taven : nullptr;
}

KfOoTaven* CreateTavenFromChoice(KfCoreManager* coreManager, const ClassTypeInfo& tavenClass, Selka2Object* parent,
                                 const KfAddTavenChoice& choice, Core::ComponentBase* sender)
{
    constexpr int kParameterBase = 128;
    for (Selka2Object* node = parent; node; node = node->GetParent()) {
        auto* track = dynamic_cast<KfOoCueSynthInstrumentPluginTrack*>(node);
        if (!track)
            continue;
        if (choice.graphType != kPluginAutomationGraphType)
            break;
        const bool isParameter = choice.midiOrParameter >= kParameterBase;
        const int index = isParameter ? choice.midiOrParameter - kParameterBase : choice.midiOrParameter;
        return CreateObject_KfOoPluginAutomationGraph(coreManager, parent,
                                                      static_cast<unsigned long long>(track->GetBoundPluginId()),
                                                      isParameter, index, choice.name, choice.control, sender);
    }
    KfOoBusMap* localBusMap = IsTavenBusSendGraphType(choice.graphType)
                                  ? CreateLocalBusMap(coreManager, nullptr, choice.graphType, choice.busName, sender)
                                  : nullptr;
    return CreateObject_KfOoTaven(coreManager, tavenClass, parent, choice.graphType, choice.name, choice.control,
                                  localBusMap, sender);
}

KfOoTaven* CreateObject_KfOoPluginAutomationGraph(KfCoreManager* coreManager, Selka2Object* parent,
                                                  unsigned long long instanceId, bool isPluginParameter, int index,
                                                  const std::string& name, Selka2Object* control,
                                                  Core::ComponentBase* sender)
{
    auto* taven = MakeFree<KfOoTaven>(KfOoTaven::kTypeName);
    auto* graph = MakeFree<KfOoPluginAutomationGraph>(KfOoPluginAutomationGraph::kTypeName);
    if (!coreManager || !taven || !graph) {
        DeleteAll({taven, graph});
        return nullptr;
    }
    taven->SetName(name);
    SetControl(taven, control);
    std::string graphName = "MIDI CC" + std::to_string(index + 1);
    if (isPluginParameter) {
        EffectPluginManager* plugins = coreManager->GetEffectPluginManager();
        graphName = plugins ? plugins->GetParameterName(instanceId, index) : std::string();
    }
    graph->SetName(graphName);
    graph->SetControlDestinationType(static_cast<TavenControlGraphType>(kPluginAutomationGraphType));
    graph->SetPluginGraphType(isPluginParameter ? PluginGraphType::PluginParameter : PluginGraphType::MIDICC);
    graph->SetParameterIndex(static_cast<unsigned int>(index));
    if (!AppendPointPair(graph, 0.0f) || !Selka::AppendChild(taven, graph)) {
        DeleteAll({taven, graph});
        return nullptr;
    }
    return AddOrDiscard(coreManager, parent, taven, sender) ? taven : nullptr;
}

KfOoMixerTaven* CreateMixerTavenFromChoice(KfCoreManager* coreManager, const ClassTypeInfo& mixerTavenClass,
                                           Selka2Object* setting, const KfAddMixerTavenChoice& choice,
                                           Core::ComponentBase* sender)
{
    if (!dynamic_cast<KfOoDspSetting*>(setting))
        return nullptr;
    KfOoMixerTavenGraph* graph = MakeMixerGraph(choice);
    if (!graph)
        return nullptr;
    auto* taven = MakeFree<KfOoMixerTaven>(mixerTavenClass.GetName().c_str());
    if (!taven || !Selka::AppendChild(taven, graph)) {
        DeleteAll({taven, graph});
        return nullptr;
    }
    taven->SetName(choice.name);
    taven->SetTavenControl(choice.control);
    return AddOrDiscard(coreManager, setting, taven, sender) ? taven : nullptr;
}

KfOoMixerTavenGraph* CreateMixerTavenGraphFromChoice(KfCoreManager* coreManager, KfOoMixerTaven* mixerTaven,
                                                     const KfAddMixerTavenChoice& choice,
                                                     Core::ComponentBase* sender)
{
    if (!mixerTaven)
        return nullptr;
    KfOoMixerTavenGraph* graph = MakeMixerGraph(choice);
    return graph && AddOrDiscard(coreManager, mixerTaven, graph, sender) ? graph : nullptr;
}

KfOoTaven* CreateTaven(KfCoreManager* coreManager, Selka2Object* parent, const std::string& name,
                       Selka2Object* control, Core::ComponentBase* sender)
{
    if (!coreManager)
        return nullptr;
    const std::string unique = MakeUniqueName(parent, name, GetNameSuffixStartNumber(coreManager->GetToolConfig()),
                                              TypeInfoOf<KfOoTaven>());
    auto* taven = MakeFree<KfOoTaven>(KfOoTaven::kTypeName);
    if (!taven)
        return nullptr;
    taven->SetName(unique);
    taven->SetTavenControl(dynamic_cast<KfOoTavenControl*>(control));
    return AddOrDiscard(coreManager, parent, taven, sender) ? taven : nullptr;
}

KfOoTavenGraph* CreateTavenGraph(KfCoreManager* coreManager, KfOoTaven* taven, int graphType,
                                 const std::string& busName, bool withPoints, Core::ComponentBase* sender)
{
    const auto* info = GetTavenGraphTypeInfo(graphType);
    if (!info) {
        qWarning("%s", kNoGraphTypeInfo);
        return nullptr;
    }
    if (!coreManager || !taven)
        return nullptr;
    auto* graph = MakeFree<KfOoTavenGraph>(KfOoTavenGraph::kTypeName);
    if (!graph)
        return nullptr;
    UndoGroup group(coreManager, "Create TAVEN Graph");
    if (IsTavenBusSendGraphType(graphType))
        PrepareBusSend(coreManager, taven, graphType, busName, sender);
    graph->SetName(GraphName(TypeInfoOf<KfOoTavenGraph>(), graphType));
    graph->SetControlDestinationType(static_cast<TavenControlGraphType>(graphType));
    if (withPoints && !AppendPointPair(graph, info->PointDefault)) {
        Selka::DeleteTree(graph);
        return nullptr;
    }
    return AddOrDiscard(coreManager, taven, graph, sender) ? graph : nullptr;
}

KfOoTavenGraph* CreateAutomationGraph(KfCoreManager* coreManager, Selka2Object* parent, int graphType,
                                      const std::string& busName, Core::ComponentBase* sender)
{
    if (!coreManager || !parent)
        return nullptr;
    UndoGroup group(coreManager, "Create Automation Graph");
    KfOoTaven* existing = FindTavenByType(parent, static_cast<int>(TavenType::Automation));
    KfOoTaven* created = nullptr;
    if (!existing) {
        created = MakeFree<KfOoTaven>(KfOoTaven::kTypeName);
        if (!created)
            return nullptr;
        created->SetName(MakeUniqueChildName(parent, std::string("Automation")));
        created->SetTavenType(TavenType::Automation);
    }
    auto* graph = MakeFree<KfOoTavenGraph>(KfOoTavenGraph::kTypeName);
    if (!graph) {
        Selka::DeleteTree(created);
        return nullptr;
    }
    graph->SetName(GraphName(TypeInfoOf<KfOoTavenGraph>(), graphType));
    graph->SetControlDestinationType(static_cast<TavenControlGraphType>(graphType));
    if (existing) {
        if (IsTavenBusSendGraphType(graphType))
            PrepareBusSend(coreManager, existing, graphType, busName, sender);
        return AddOrDiscard(coreManager, existing, graph, sender) ? graph : nullptr;
    }
    if (!Selka::AppendChild(created, graph)) {
        DeleteAll({created, graph});
        return nullptr;
    }
    if (IsTavenBusSendGraphType(graphType)) {
        KfOoBusMap* map = CreateLocalBusMap(coreManager, nullptr, graphType, busName, sender);
        if (!map || !Selka::AppendChild(created, map)) {
            DeleteAll({created, map});
            return nullptr;
        }
    }
    return AddOrDiscard(coreManager, parent, created, sender) ? graph : nullptr;
}

KfOoBusMap* CreateLocalBusMap(KfCoreManager* coreManager, KfOoTaven* owner, int graphType, const std::string& busName,
                              Core::ComponentBase* sender)
{
    if (owner && owner->GetBusMap())
        return nullptr;
    auto* map = MakeFree<KfOoBusMap>(KfOoBusMap::kTypeName);
    if (!map)
        return nullptr;
    map->SetName("BusMap_Local");
    KfOoBusMap::SetBusNameByIndex(map, graphType - kFirstBusSendType, busName);
    if (!owner)
        return map;
    return AddOrDiscard(coreManager, owner, map, sender) ? map : nullptr;
}

KfOoTavenLink* CreateObject_KfOoTavenLink(KfCoreManager* coreManager, Selka2Object* parent, KfOoTaven* target,
                                          Core::ComponentBase* sender)
{
    auto* link = MakeFree<KfOoTavenLink>(KfOoTavenLink::kTypeName);
    if (!link)
        return nullptr;
    link->SetName(MakeUniqueChildName(parent, "Link" + (target ? target->GetName() : std::string())));
    link->SetLinkTaven(target);
    return AddOrDiscard(coreManager, parent, link, sender) ? link : nullptr;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
