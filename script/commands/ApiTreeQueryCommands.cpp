#include "script/commands/ApiTreeQueryCommands.h"

#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiScriptPath.h"
#include "script/KfApiTypes.h"
#include "script/KfApiValueTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::KfOoBase;
using Selka::Selka2Object;

namespace {

// The event that tells the views a script selected an object.
constexpr int kSelectObjectEvent = 21;

std::string TypeNameOf(const KfApiJsonObject& arguments)
{
    return GetEither(arguments, "object_type", "type");
}

template <class T>
KfOoBase* FirstChildOfExactly(Selka2Object* parent)
{
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<T>())
            return dynamic_cast<KfOoBase*>(child);
    return nullptr;
}

} // namespace

KfOoBase* ApiTreeCommand::TakeRoot(KfCore::KfCoreManager& manager, bool strict)
{
    std::string error;
    KfOoBase* root = GetRoot(manager, strict, error);
    if (!root)
        SetErrorMessage(error);
    return root;
}

bool ApiTreeCommand::ResolveType(const std::string& name, TypeInfo& type)
{
    type = GetTypeInfoFromApiTypeName(name);
    if (type != TypeInfoOfVoid())
        return true;
    SetErrorMessage(KfApiMessage::TypeNotAvailable(name));
    return false;
}

bool ApiTreeCommand::Require(const KfApiJsonObject& arguments, const char* first, const char* second, const char* what,
                             std::string& text)
{
    std::string error;
    text = GetRequired(arguments, first, second, what, error);
    if (text.empty())
        SetErrorMessage(error);
    return !text.empty();
}

bool ApiTreeCommand::TakeSearchStart(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key,
                                     KfOoBase*& start)
{
    if (std::string(key) == "parent") {
        start = GetArgumentObject(table, arguments, key);
        if (start || GetJsonString(arguments, key).empty())
            return true;
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    start = GetArgumentObject(table, arguments, key);
    if (!start)
        start = GetArgumentObject(table, arguments, "root");
    return true;
}

void ApiObjectResultCommand::Reset()
{
    typeName_.clear();
    name_.clear();
    start_ = nullptr;
    found_ = nullptr;
}

bool ApiObjectResultCommand::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(found_));
    return true;
}

void ApiObjectListCommand::Reset()
{
    typeName_.clear();
    start_ = nullptr;
    found_.clear();
}

bool ApiObjectListCommand::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    if (IsTooManyResponseObjects(static_cast<long long>(found_.size())))
        return false;
    WriteSuccess(writer);
    writer.BeginArray("data");
    for (KfOoBase* object : found_)
        writer.WriteArrayItem(table.GetObjectId(object));
    writer.EndArray();
    return true;
}

bool ApiGetRoot::ParseArguments(KfApiObjectTable&, KfApiJsonObject)
{
    return true;
}

bool ApiGetRoot::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    found_ = TakeRoot(manager, false);
    return found_ != nullptr;
}

bool ApiFindObject::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    return Require(arguments, "object_type", "type", "Object type", typeName_) &&
           Require(arguments, "object_name", "name", "Object name", name_) &&
           TakeSearchStart(table, arguments, StartKey(), start_);
}

bool ApiFindObject::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    TypeInfo type = TypeInfoOfVoid();
    if (!ResolveType(typeName_, type) || !(start_ || (start_ = TakeRoot(manager, false))))
        return false;
    found_ = GetKfObject(start_, type, name_, Recursive());
    return true;
}

bool ApiFindObjects::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    typeName_ = TypeNameOf(arguments);
    return TakeSearchStart(table, arguments, StartKey(), start_);
}

bool ApiFindObjects::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    TypeInfo type = TypeInfoOfVoid();
    if (!ResolveType(typeName_, type) || !(start_ || (start_ = TakeRoot(manager, false))))
        return false;
    found_ = GetKfObjects(start_, type, Recursive());
    return true;
}

bool ApiGetParent::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    start_ = GetArgumentObject(table, arguments, "target");
    if (!start_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    typeName_ = TypeNameOf(arguments);
    return true;
}

bool ApiGetParent::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    TypeInfo type = TypeInfoOfVoid();
    if (!ResolveType(typeName_, type))
        return false;
    // The target itself is never the answer.
    for (Selka2Object* above = start_->GetParent(); above && !found_; above = above->GetParent())
        if (above->GetTypeInfo() == type)
            found_ = dynamic_cast<KfOoBase*>(above);
    return true;
}

void ApiTargetTextCommand::Reset()
{
    target_ = nullptr;
    result_.clear();
}

bool ApiTargetTextCommand::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = GetArgumentObject(table, arguments, "target");
    if (target_)
        return true;
    SetErrorMessage(KfApiMessage::TargetNotFound());
    return false;
}

bool ApiTargetTextCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", result_);
    return true;
}

bool ApiGetObjectPath::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    result_ = GetScriptPath(target_);
    return true;
}

bool ApiGetTypeName::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    result_ = GetApiTypeName(target_->GetTypeInfo());
    return true;
}

bool ApiGetObjectFromPath::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    return Require(arguments, "object_path", "object_path", "Object path", name_);
}

bool ApiGetObjectFromPath::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    KfOoBase* root = TakeRoot(manager, false);
    if (!root)
        return false;
    found_ = FindObjectByScriptPath(root, name_);
    return true;
}

bool ApiGetGlobalFolder::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    typeName_ = TypeNameOf(arguments);
    return true;
}

bool ApiGetGlobalFolder::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    TypeInfo type = TypeInfoOfVoid();
    KfOoBase* root = TakeRoot(manager, false);
    if (!root || !ResolveType(typeName_, type))
        return false;
    KfOoBase* global = FirstChildOfExactly<KfCore::KfOoGlobalFolder>(root);
    if (!global) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoGlobalFolder>()));
        return false;
    }
    if (type == TypeInfoOf<KfCore::KfOoGlobalFolder>()) {
        found_ = global;
        return true;
    }
    for (Selka2Object* child = global->GetFirstChild(); child && !found_; child = child->GetNextSibling())
        if (child->GetTypeInfo() == type)
            found_ = dynamic_cast<KfOoBase*>(child);
    if (found_)
        return true;
    SetErrorMessage(KfApiMessage::ObjectNotFound());
    return false;
}

bool ApiWorkUnitQueryCommand::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    start_ = GetArgumentObject(table, arguments, "workunit");
    if (!start_) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoWorkUnit>()));
        return false;
    }
    if (start_->GetTypeInfo() == TypeInfoOf<KfCore::KfOoWorkUnit>())
        return true;
    SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfCore::KfOoWorkUnit>()));
    return false;
}

bool ApiGetCueSheetRootFolder::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    const auto folders = GetKfObjects(start_, TypeInfoOf<KfCore::KfOoCueSheetFolder>(), false);
    if (!folders.empty()) {
        found_ = folders.front();
        return true;
    }
    SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoCueSheetFolder>()));
    return false;
}

namespace {

// The work unit's own file when it keeps individual materials, else the
// project's.
KfOoBase* WorkUnitMaterialInfo(KfCore::KfCoreManager& manager, KfOoBase* workUnit)
{
    return KfCore::KfSearchObjectUtility::GetMaterialInfoFileFor(static_cast<KfCore::KfOoWorkUnit*>(workUnit),
                                                                 manager.GetRootObject());
}

bool FoundOrFail(KfOoBase* found, const TypeInfo& type, std::string& error)
{
    if (!found)
        error = KfApiMessage::NotFound(type);
    return found != nullptr;
}

} // namespace

bool ApiGetMaterialInfo::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    std::string error;
    found_ = WorkUnitMaterialInfo(manager, start_);
    const bool ok = FoundOrFail(found_, TypeInfoOf<KfCore::KfOoMaterialInfoFile>(), error);
    SetErrorMessage(error);
    return ok;
}

bool ApiGetMaterialRootFolder::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    std::string error;
    KfOoBase* info = WorkUnitMaterialInfo(manager, start_);
    bool ok = FoundOrFail(info, TypeInfoOf<KfCore::KfOoMaterialInfoFile>(), error);
    if (ok) {
        found_ = FirstChildOfExactly<KfCore::KfOoWaveformFolder>(info);
        ok = FoundOrFail(found_, TypeInfoOf<KfCore::KfOoWaveformFolder>(), error);
    }
    SetErrorMessage(error);
    return ok;
}

bool ApiGetProjectMaterialInfo::ParseArguments(KfApiObjectTable&, KfApiJsonObject)
{
    return true;
}

bool ApiGetProjectMaterialInfo::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    KfOoBase* root = TakeRoot(manager, true);
    if (!root)
        return false;
    std::string error;
    found_ = KfCore::KfSearchObjectUtility::GetMaterialInfoFile(root);
    const bool ok = FoundOrFail(found_, TypeInfoOf<KfCore::KfOoMaterialInfoFile>(), error);
    SetErrorMessage(error);
    return ok;
}

bool ApiGetProjectMaterialRootFolder::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    if (!ApiGetProjectMaterialInfo::Execute(sender, manager))
        return false;
    std::string error;
    found_ = FirstChildOfExactly<KfCore::KfOoWaveformFolder>(found_);
    const bool ok = FoundOrFail(found_, TypeInfoOf<KfCore::KfOoWaveformFolder>(), error);
    SetErrorMessage(error);
    return ok;
}

bool ApiGetWorkUnit::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    return Require(arguments, "workunit_name", "name", "WorkUnit name", name_);
}

bool ApiGetWorkUnit::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    KfOoBase* root = TakeRoot(manager, true);
    if (!root)
        return false;
    for (KfCore::KfOoWorkUnit* unit : KfCore::KfSearchObjectUtility::GetAllWorkUnits(root))
        if (!found_ && unit->GetName() == name_)
            found_ = unit;
    return true;
}

bool ApiGetSelectedObjects::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    return Require(arguments, "object_type", "type", "Object type", typeName_);
}

bool ApiGetSelectedObjects::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    TypeInfo type = TypeInfoOfVoid();
    if (!ResolveType(typeName_, type))
        return false;
    const Core::ObjectList selection = manager.GetSelectedObjects();
    for (Selka2Object* object : selection)
        if (object && object->GetTypeInfo() == type)
            if (auto* base = dynamic_cast<KfOoBase*>(object))
                found_.push_back(base);
    return true;
}

bool ApiSelectObject::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = GetArgumentObject(table, arguments, "target");
    // The profiler names a picked cue by its unique id, which no reply may
    // have handed out yet; an id that was handed out resolves as for every
    // other command.
    if (!target_)
        target_ = table.FindObjectByUniqId(GetJsonString(arguments, "target"));
    if (target_)
        return true;
    SetErrorMessage(KfApiMessage::TargetNotFound());
    return false;
}

bool ApiSelectObject::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    manager.SetSelectedObjects({target_}, sender);
    manager.NotifyCommon(sender, kSelectObjectEvent, target_);
    return true;
}

bool ApiSelectObject::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
