#include "script/commands/ApiTavenCommands.h"

#include <cmath>
#include <utility>

#include <QByteArray>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditRanges.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTavenCreation.h"
#include "editing/KfTavenQueries.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectBaseNames.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/commands/ApiCreateCommands.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;
using Selka::Selka2Object;

namespace {

constexpr int kOrdinaryTaven = 1;

template <class T>
bool Is(const Selka2Object* object)
{
    return object && object->GetTypeInfo() == TypeInfoOf<T>();
}

KfOoBase* Resolve(KfApiObjectTable& table, const QJsonObject& arguments, const char* key)
{
    const std::string id = GetJsonString(arguments, key);
    return id.empty() ? nullptr : table.FindObject(id);
}

KfOoBase* ResolveFirstOf(KfApiObjectTable& table, const QJsonObject& arguments, const char* key, const char* other)
{
    return GetJsonString(arguments, key).empty() ? Resolve(table, arguments, other) : Resolve(table, arguments, key);
}

std::string FirstOf(const QJsonObject& arguments, const char* key, const char* otherKey)
{
    std::string text = GetJsonString(arguments, key);
    return text.empty() ? GetJsonString(arguments, otherKey) : text;
}

// A number sent as a JSON string; a JSON number reads as empty and fails.
bool ParseNumberText(const QJsonObject& arguments, const char* key, double& value)
{
    bool ok = false;
    value = QByteArray::fromStdString(GetJsonString(arguments, key)).toDouble(&ok);
    return ok;
}

// Control values are compared at a resolution of 0.001.
int ControlKey(float value)
{
    return static_cast<int>(value * 1000.0f + 0.5f);
}

// "graph_type" or "param_type", mapped to a supported graph type.
bool ParseGraphType(const QJsonObject& arguments, int& graphType, std::string& message)
{
    const std::string text = FirstOf(arguments, "graph_type", "param_type");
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
    created_ = nullptr;
}

bool ApiCreateTaven::ParseArguments(KfApiObjectTable& table, QJsonObject arguments)
{
    parent_ = Resolve(table, arguments, "parent");
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    KfOoBase* control = Resolve(table, arguments, "taven_control");
    if (!control) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoTavenControl>()));
        return false;
    }
    if (!Is<KfOoTavenControl>(control)) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoTavenControl>()) + " " + control->GetName());
        return false;
    }
    control_ = static_cast<KfOoTavenControl*>(control);
    name_ = FirstOf(arguments, "object_name", "name");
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
    std::string reason;
    if (!IsValidName(manager, parent_, TypeInfoOf<KfOoTaven>(), name_, reason)) {
        SetErrorMessage(KfApiMessage::CannotUseAs(name_, KfApiMessage::LabelName()) + reason);
        return false;
    }
    if (Selka::HasChildNamed(parent_, name_, false)) {
        SetErrorMessage(KfApiMessage::SameNameExists());
        return false;
    }
    created_ = Utils::CreateTaven(&manager, parent_, name_, control_, sender);
    if (!created_) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    return true;
}

bool ApiCreateTaven::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

// create_taven_graph

void ApiCreateTavenGraph::Reset()
{
    graphType_ = 0;
    taven_ = nullptr;
    created_ = nullptr;
}

bool ApiCreateTavenGraph::ParseArguments(KfApiObjectTable& table, QJsonObject arguments)
{
    KfOoBase* taven = ResolveFirstOf(table, arguments, "taven", "parent");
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
    created_ = Utils::CreateTavenGraph(&manager, taven_, graphType_, std::string(), false, sender);
    if (!created_) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    return true;
}

bool ApiCreateTavenGraph::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

// create_tavenlink

void ApiCreateTavenLink::Reset()
{
    parent_ = nullptr;
    taven_ = nullptr;
    created_ = nullptr;
}

bool ApiCreateTavenLink::ParseArguments(KfApiObjectTable& table, QJsonObject arguments)
{
    parent_ = Resolve(table, arguments, "parent");
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    KfOoBase* taven = Resolve(table, arguments, "taven");
    if (!taven) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoTaven>()));
        return false;
    }
    if (!Is<KfOoTaven>(taven)) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoTaven>()) + " " + taven->GetName());
        return false;
    }
    taven_ = static_cast<KfOoTaven*>(taven);
    return true;
}

bool ApiCreateTavenLink::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    auto hasExactAncestor = [&](const TypeInfo& type) {
        for (Selka2Object* node = taven_->GetParent(); node; node = node->GetParent())
            if (node->GetTypeInfo() == type)
                return true;
        return false;
    };
    const bool cueLevel = Is<KfOoCueSynthCue>(parent_) || Is<KfOoCueSynthTrack>(parent_) ||
                          Is<KfOoCueSynthSubSynth>(parent_);
    if (hasExactAncestor(TypeInfoOf<KfOoGlobalTavenFolder>())) {
        if (!cueLevel && !Is<KfOoCategory>(parent_)) {
            SetErrorMessage(KfApiMessage::CannotCreateUnder(KfApiMessage::LabelGlobalTavenLink(), parent_->GetName()));
            return false;
        }
    } else if (hasExactAncestor(TypeInfoOf<KfOoReferenceTavenFolder>())) {
        if (!cueLevel) {
            SetErrorMessage(
                KfApiMessage::CannotCreateUnder(KfApiMessage::LabelReferenceTavenLink(), parent_->GetName()));
            return false;
        }
    } else {
        SetErrorMessage(KfApiMessage::TavenNotGlobalNorReference());
        return false;
    }
    created_ = Utils::CreateObject_KfOoTavenLink(&manager, parent_, taven_, sender);
    if (!created_) {
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return false;
    }
    return true;
}

bool ApiCreateTavenLink::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

// create_taven_point

void ApiCreateTavenPoint::Reset()
{
    graph_ = nullptr;
    controlValue_ = -1.0;
    destinationValue_ = 0.0;
    created_ = nullptr;
}

bool ApiCreateTavenPoint::ParseArguments(KfApiObjectTable& table, QJsonObject arguments)
{
    KfOoBase* graph = ResolveFirstOf(table, arguments, "taven_graph", "parent");
    if (!graph) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoTavenGraph>()));
        return false;
    }
    if (!Is<KfOoTavenGraph>(graph)) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoTavenGraph>()));
        return false;
    }
    graph_ = static_cast<KfOoTavenGraph*>(graph);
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
    const float control = static_cast<float>(Utils::RoundToDecimals(controlValue_, 3));
    const int key = ControlKey(control);
    if (control < 0.0f || key > 1000) {
        SetErrorMessage(KfApiMessage::OutOfRange(KfApiMessage::LabelTavenControlValue()) + " [0.000, 1.000]");
        return false;
    }
    Selka2Object* before = nullptr;
    for (Selka2Object* child = graph_->GetFirstChild(); child && !before; child = child->GetNextSibling()) {
        auto* point = dynamic_cast<KfOoTavenPoint*>(child);
        if (!point || point->GetTypeInfo() != TypeInfoOf<KfOoTavenPoint>())
            continue;
        const int pointKey = ControlKey(point->GetControlValue());
        if (pointKey == key) {
            SetErrorMessage(KfApiMessage::TavenPointExists());
            return false;
        }
        if (pointKey > key)
            before = point;
    }
    const auto* info = GetTavenGraphTypeInfo(static_cast<int>(graph_->GetControlDestinationType()));
    float destination = static_cast<float>(destinationValue_);
    if (info) {
        destination = static_cast<float>(Utils::RoundToDecimals(destinationValue_, info->PointDecimals));
        if (destination < info->PointMinimum || destination > info->PointMaximum) {
            SetErrorMessage(KfApiMessage::OutOfRange(KfApiMessage::LabelTavenDestinationValue()));
            return false;
        }
    }
    auto* point = dynamic_cast<KfOoTavenPoint*>(Selka::CreateObjectByTypeName(KfOoTavenPoint::kTypeName));
    if (!point) {
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoTavenPoint>()));
        return false;
    }
    point->SetName(Utils::MakeUniqueChildName(graph_, KfObjectBaseNames::GetBaseName(TypeInfoOf<KfOoTavenPoint>())));
    point->SetControlValue(control);
    point->SetDestinationValue(destination);
    const bool added = before ? manager.InsertObject(before, point, sender) : manager.AddObject(graph_, point, sender);
    if (!added) {
        Selka::DeleteTree(point);
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoTavenPoint>()));
        return false;
    }
    created_ = point;
    return true;
}

bool ApiCreateTavenPoint::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

// get_taven_graph

void ApiGetTavenGraph::Reset()
{
    taven_ = nullptr;
    graphType_ = 0;
    found_ = nullptr;
}

bool ApiGetTavenGraph::ParseArguments(KfApiObjectTable& table, QJsonObject arguments)
{
    KfOoBase* taven = Resolve(table, arguments, "taven");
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
    found_ = FindGraphOfType(taven_, graphType_);
    return true;
}

bool ApiGetTavenGraph::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", found_ ? table.GetObjectId(found_) : std::string());
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
