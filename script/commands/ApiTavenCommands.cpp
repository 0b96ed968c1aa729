#include "script/commands/ApiTavenCommands.h"

#include <cmath>
#include <limits>
#include <utility>

#include <QByteArray>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditRanges.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTavenCreation.h"
#include "editing/KfTavenQueries.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectBaseNames.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "script/KfApiJson.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/commands/ApiCreateCommands.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;
using Selka::Selka2Object;

namespace {

constexpr int kOrdinaryTaven = 1;

// A number sent as a JSON string; a JSON number reads as empty and fails.
// "nan" and "inf" are no number either: rounding would make a NaN 0 and an
// infinity the largest value, and either would pass a range check.
bool ParseNumberText(const KfApiJsonObject& arguments, const char* key, double& value)
{
    bool ok = false;
    value = QByteArray::fromStdString(GetJsonString(arguments, key)).toDouble(&ok);
    return ok && std::isfinite(value);
}

// Control values (and automation times) are compared at a resolution of
// 0.001. A value whose thousandths pass the 64-bit range takes the end of
// it: converted as they stand they would give any key at all.
long long ControlKey(float value)
{
    const double thousandths = static_cast<double>(value) * 1000.0 + 0.5;
    if (std::isnan(thousandths))
        return 0;
    if (thousandths >= 9223372036854775808.0)
        return std::numeric_limits<long long>::max();
    if (thousandths <= -9223372036854775808.0)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(thousandths);
}

// Where a point of that key goes among the graph's points: false when one
// has the key already, else `before` is the first with a greater key (null
// for the end).
bool FindPointPosition(Selka2Object* graph, long long key, Selka2Object*& before)
{
    before = nullptr;
    for (Selka2Object* child = graph->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() != TypeInfoOf<KfOoTavenPoint>())
            continue;
        const long long pointKey = ControlKey(static_cast<KfOoTavenPoint*>(child)->GetControlValue());
        if (pointKey == key)
            return false;
        if (pointKey > key) {
            before = child;
            break;
        }
    }
    return true;
}

// The destination value rounded to the graph type's decimals; false when
// it lies outside the type's range.
bool RoundDestination(const KfOoTavenGraph* graph, double value, float& rounded)
{
    rounded = static_cast<float>(value);
    const auto* info = GetTavenGraphTypeInfo(static_cast<int>(graph->GetControlDestinationType()));
    if (!info)
        return true;
    rounded = static_cast<float>(KfCore::Utils::RoundToDecimals(value, info->PointDecimals));
    return rounded >= info->PointMinimum && rounded <= info->PointMaximum;
}

// A new point "Point" (made unique) before `before` or at the graph's end,
// as one undoable creation; null when the factory or the tree refuses.
KfOoTavenPoint* AddPoint(KfCoreManager& manager, KfOoTavenGraph* graph, Selka2Object* before, float control,
                         float destination, Core::ComponentBase* sender)
{
    auto* point = dynamic_cast<KfOoTavenPoint*>(Selka::CreateObjectByTypeName(KfOoTavenPoint::kTypeName));
    if (!point)
        return nullptr;
    point->SetName(
        KfCore::Utils::MakeUniqueChildName(graph, KfObjectBaseNames::GetBaseName(TypeInfoOf<KfOoTavenPoint>())));
    point->SetControlValue(control);
    point->SetDestinationValue(destination);
    const bool added = before ? manager.InsertObject(before, point, sender) : manager.AddObject(graph, point, sender);
    if (!added) {
        Selka::DeleteTree(point);
        return nullptr;
    }
    return point;
}

// "graph_type" or "param_type", mapped to a supported graph type.
bool ParseGraphType(const KfApiJsonObject& arguments, int& graphType, std::string& message)
{
    const std::string text = GetEither(arguments, "graph_type", "param_type");
    if (text.empty()) {
        message = KfApiMessage::NotSpecified(KfApiMessage::LabelGraphType());
        return false;
    }
    graphType = GetTavenGraphType(text);
    if (graphType == 0) {
        message = KfApiMessage::GraphTypeNotSupported();
        return false;
    }
    return true;
}

KfOoTavenGraph* FindGraphOfType(KfOoTaven* taven, int graphType)
{
    for (Selka2Object* child = taven->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* graph = dynamic_cast<KfOoTavenGraph*>(child))
            if (static_cast<int>(graph->GetControlDestinationType()) == graphType)
                return graph;
    return nullptr;
}

// The older names that scripts may still use.
const std::pair<const char*, int> kGraphTypeAliases[] = {
    {"PlaybackRate", 5},      {"BandPassHigh", 6},     {"PanAngle", 11},        {"PanVolume", 13},
    {"PanInteriorDistance", 14}, {"PanCenter", 17},    {"PanLFE", 18},          {"BusSendLevel1", 21},
    {"BusSendLevel2", 22},    {"BusSendLevel3", 23},   {"BusSendLevel4", 24},   {"BusSendLevel5", 25},
    {"BusSendLevel6", 26},    {"BusSendLevel7", 27},   {"BusSendLevel8", 28},   {"TavenControl0", 30},
    {"TavenControl1", 31},    {"TavenControl2", 32},   {"TavenControl3", 33},   {"TavenControl4", 34},
    {"TavenControl5", 35},    {"TavenControl6", 36},   {"TavenControl7", 37},   {"TavenControl8", 38},
    {"TavenControl9", 39},    {"TavenControl10", 40},  {"TavenControl11", 41},  {"TavenControl12", 42},
    {"TavenControl13", 43},   {"TavenControl14", 44},  {"TavenControl15", 46},
};

} // namespace

int GetTavenGraphType(const std::string& text)
{
    int value = 0;
    if (EnumTypeInfo::TryGetValue(TypeInfoOf<TavenControlGraphType>(), text, value) && value != 0 &&
        GetTavenGraphTypeInfo(value))
        return value;
    for (const auto& [name, type] : kGraphTypeAliases)
        if (text == name)
            return type;
    return 0;
}

std::string GetEffectTypeName(const TypeInfo& effectClass, bool)
{
    if (!effectClass.IsDerivedFrom(TypeInfoOf<KfOoDspFxBase>()))
        return {};
    if (effectClass == TypeInfoOf<KfOoDspFxComp>())
        return "Compressor";
    if (effectClass == TypeInfoOf<KfOoDspFxEQ>())
        return "3BandEQ";
    if (effectClass == TypeInfoOf<KfOoDspFxBandpass>())
        return "BandpassFilter";
    if (effectClass == TypeInfoOf<KfOoDspFxBiquad>())
        return "BiquadFilter";
    return KfObjectBaseNames::GetBaseName(effectClass);
}

// create_taven

void ApiCreateTaven::Reset()
{
    parent_ = nullptr;
    control_ = nullptr;
    name_.clear();
    result_ = nullptr;
}

bool ApiCreateTaven::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    parent_ = GetArgumentObject(table, arguments, "parent");
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    std::string error;
    control_ = GetExactObject<KfOoTavenControl>(GetArgumentObject(table, arguments, "taven_control"), error, true);
    if (!control_) {
        SetErrorMessage(std::move(error));
        return false;
    }
    name_ = GetEither(arguments, "object_name", "name");
    if (name_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelObjectName()));
        return false;
    }
    return true;
}

bool ApiCreateTaven::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!CanCreateChildType(parent_->GetTypeInfo(), TypeInfoOf<KfOoTaven>())) {
        SetErrorMessage(KfApiMessage::CannotCreateUnder(TypeInfoOf<KfOoTaven>(), parent_->GetName()));
        return false;
    }
    std::string message;
    if (!CheckNewName(manager, parent_, TypeInfoOf<KfOoTaven>(), name_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    result_ = KfCore::Utils::CreateTaven(&manager, parent_, name_, control_, sender);
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    return true;
}

// create_taven_graph

void ApiCreateTavenGraph::Reset()
{
    graphType_ = 0;
    taven_ = nullptr;
    result_ = nullptr;
}

bool ApiCreateTavenGraph::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    KfOoBase* taven = GetEitherObject(table, arguments, "taven", "parent");
    if (!taven) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoTaven>()));
        return false;
    }
    if (!IsTavenOfType(taven, kOrdinaryTaven)) {
        SetErrorMessage(KfApiMessage::ParentIsNot(TypeInfoOf<KfOoTaven>()));
        return false;
    }
    taven_ = static_cast<KfOoTaven*>(taven);
    std::string message;
    if (!ParseGraphType(arguments, graphType_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    return true;
}

bool ApiCreateTavenGraph::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (FindGraphOfType(taven_, graphType_)) {
        SetErrorMessage(KfApiMessage::GraphExists());
        return false;
    }
    result_ = KfCore::Utils::CreateTavenGraph(&manager, taven_, graphType_, std::string(), false, sender);
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    return true;
}

// create_tavenlink

void ApiCreateTavenLink::Reset()
{
    parent_ = nullptr;
    taven_ = nullptr;
    result_ = nullptr;
}

bool ApiCreateTavenLink::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    parent_ = GetArgumentObject(table, arguments, "parent");
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    std::string error;
    taven_ = GetExactObject<KfOoTaven>(GetArgumentObject(table, arguments, "taven"), error, true);
    if (!taven_)
        SetErrorMessage(std::move(error));
    return taven_ != nullptr;
}

bool ApiCreateTavenLink::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    auto hasExactAncestor = [&](const TypeInfo& type) {
        for (Selka2Object* node = taven_->GetParent(); node; node = node->GetParent())
            if (node->GetTypeInfo() == type)
                return true;
        return false;
    };
    const bool cueLevel = IsCueTrackOrSubSequence(parent_);
    if (hasExactAncestor(TypeInfoOf<KfOoGlobalTavenFolder>())) {
        if (!cueLevel && !IsExactly<KfOoCategory>(parent_)) {
            SetErrorMessage(KfApiMessage::CannotCreateUnder(KfApiMessage::LabelGlobalTavenLink(), parent_->GetName()));
            return false;
        }
    } else if (hasExactAncestor(TypeInfoOf<KfOoReferenceTavenFolder>())) {
        if (!cueLevel) {
            SetErrorMessage(
                KfApiMessage::CannotCreateUnder(KfApiMessage::LabelReferenceTavenLink(), parent_->GetName()));
            return false;
        }
        // A load finds a reference TAVEN only in the link's own work unit.
        if (FindAncestorOfType<KfOoWorkUnit>(taven_, false, false) !=
            FindAncestorOfType<KfOoWorkUnit>(parent_, false, false)) {
            SetErrorMessage(KfApiMessage::ReferenceTavenOfOtherWorkUnit(taven_->GetName()));
            return false;
        }
    } else {
        SetErrorMessage(KfApiMessage::TavenNotGlobalNorReference());
        return false;
    }
    result_ = KfCore::Utils::CreateObject_KfOoTavenLink(&manager, parent_, taven_, sender);
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    return true;
}

// create_taven_point

void ApiCreateTavenPoint::Reset()
{
    graph_ = nullptr;
    controlValue_ = -1.0;
    destinationValue_ = 0.0;
    result_ = nullptr;
}

bool ApiCreateTavenPoint::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    graph_ = GetExactObject<KfOoTavenGraph>(GetEitherObject(table, arguments, "taven_graph", "parent"), error);
    if (!graph_) {
        SetErrorMessage(std::move(error));
        return false;
    }
    if (!ParseNumberText(arguments, "taven_control_value", controlValue_)) {
        SetErrorMessage(KfApiMessage::FailedToParse(KfApiMessage::LabelTavenControlValue()));
        return false;
    }
    if (!ParseNumberText(arguments, "taven_destination_value", destinationValue_)) {
        SetErrorMessage(KfApiMessage::FailedToParse(KfApiMessage::LabelTavenDestinationValue()));
        return false;
    }
    return true;
}

bool ApiCreateTavenPoint::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    const float control = static_cast<float>(KfCore::Utils::RoundToDecimals(controlValue_, 3));
    if (control < 0.0f || ControlKey(control) > 1000) {
        SetErrorMessage(KfApiMessage::OutOfRange(KfApiMessage::LabelTavenControlValue()) + " [0.000, 1.000]");
        return false;
    }
    Selka2Object* before = nullptr;
    if (!FindPointPosition(graph_, ControlKey(control), before)) {
        SetErrorMessage(KfApiMessage::TavenPointExists());
        return false;
    }
    float destination = 0.0f;
    if (!RoundDestination(graph_, destinationValue_, destination)) {
        SetErrorMessage(KfApiMessage::OutOfRange(KfApiMessage::LabelTavenDestinationValue()));
        return false;
    }
    result_ = AddPoint(manager, graph_, before, control, destination, sender);
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoTavenPoint>()));
        return false;
    }
    return true;
}

// get_taven_graph

void ApiGetTavenGraph::Reset()
{
    taven_ = nullptr;
    graphType_ = 0;
    result_ = nullptr;
}

bool ApiGetTavenGraph::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    KfOoBase* taven = GetArgumentObject(table, arguments, "taven");
    if (!taven) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    if (!IsTavenOfType(taven, kOrdinaryTaven)) {
        SetErrorMessage(KfApiMessage::ParentIsNot(TypeInfoOf<KfOoTaven>()));
        return false;
    }
    taven_ = static_cast<KfOoTaven*>(taven);
    std::string message;
    if (!ParseGraphType(arguments, graphType_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    return true;
}

bool ApiGetTavenGraph::Execute(Core::ComponentBase*, KfCoreManager&)
{
    result_ = FindGraphOfType(taven_, graphType_);
    return true;
}

// create_automation, get_automation

void ApiAutomationOwnerCommand::Reset()
{
    owner_ = nullptr;
    graphType_ = 0;
    result_ = nullptr;
}

bool ApiAutomationOwnerCommand::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string message;
    owner_ = GetCueTrackOrSubSequence(table, arguments, "parent", message);
    if (!owner_ || !ParseGraphType(arguments, graphType_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    return true;
}

KfOoTavenGraph* ApiAutomationOwnerCommand::FindAutomationGraph() const
{
    KfOoTaven* automation = FindTavenByType(owner_, static_cast<int>(TavenType::Automation));
    return automation ? FindGraphOfType(automation, graphType_) : nullptr;
}

bool ApiCreateAutomation::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (FindAutomationGraph()) {
        SetErrorMessage(KfApiMessage::AutomationExists());
        return false;
    }
    result_ = KfCore::Utils::CreateAutomationGraph(&manager, owner_, graphType_, std::string(), sender);
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreate(KfApiMessage::LabelAutomation()));
        return false;
    }
    return true;
}

bool ApiGetAutomation::Execute(Core::ComponentBase*, KfCoreManager&)
{
    result_ = FindAutomationGraph();
    return true;
}

// create_automation_point

void ApiCreateAutomationPoint::Reset()
{
    graph_ = nullptr;
    time_ = -1.0;
    destinationValue_ = 0.0;
    result_ = nullptr;
}

bool ApiCreateAutomationPoint::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    KfOoBase* graph = GetEitherObject(table, arguments, "automation", "parent");
    if (!graph) {
        SetErrorMessage(KfApiMessage::NotFound(KfApiMessage::LabelAutomationGraph()));
        return false;
    }
    if (!IsExactly<KfOoTavenGraph>(graph)) {
        SetErrorMessage(KfApiMessage::ParentIsNot(KfApiMessage::LabelAutomationGraph()));
        return false;
    }
    graph_ = static_cast<KfOoTavenGraph*>(graph);
    if (!ParseNumberText(arguments, "time_ms", time_)) {
        SetErrorMessage(KfApiMessage::FailedToParse("time_ms"));
        return false;
    }
    if (!ParseNumberText(arguments, "automation_destination_value", destinationValue_)) {
        SetErrorMessage(KfApiMessage::FailedToParse("automation_destination_value"));
        return false;
    }
    return true;
}

bool ApiCreateAutomationPoint::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    const float time = static_cast<float>(KfCore::Utils::RoundToDecimals(time_, 3));
    if (time < 0.0f) {
        SetErrorMessage(KfApiMessage::AutomationTimeNegative());
        return false;
    }
    Selka2Object* before = nullptr;
    if (!FindPointPosition(graph_, ControlKey(time), before)) {
        SetErrorMessage(KfApiMessage::AutomationPointExists());
        return false;
    }
    float destination = 0.0f;
    if (!RoundDestination(graph_, destinationValue_, destination)) {
        SetErrorMessage(KfApiMessage::OutOfRange(KfApiMessage::LabelAutomationDestinationValue()));
        return false;
    }
    result_ = AddPoint(manager, graph_, before, time, destination, sender);
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreate(KfApiMessage::LabelAutomationPoint()));
        return false;
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
