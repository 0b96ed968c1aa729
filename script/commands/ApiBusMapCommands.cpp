#include "script/commands/ApiBusMapCommands.h"

#include <functional>

#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ObjectFactory.h"
#include "project/operations/KfUniqueNames.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiValues.h"
#include "script/KfApiArguments.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;
using Selka::Selka2Object;

namespace {

// The cue's own bus map: its first direct child that is a bus map of any kind.
KfOoBusMap* FindLocalBusMap(KfOoCueSynthCue* cue)
{
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* map = dynamic_cast<KfOoBusMap*>(child))
            return map;
    return nullptr;
}

KfOoBusMap* FindFirstNamed(Selka2Object* node, const std::string& name)
{
    for (Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() == TypeInfoOf<KfOoBusMap>() && child->GetName() == name)
            return static_cast<KfOoBusMap*>(child);
        if (KfOoBusMap* found = FindFirstNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

KfOoBusMapRootFolder* FindBusMapRootFolder(KfCoreManager& manager, std::string& message)
{
    Selka2Object* root = manager.GetRootObject();
    if (!root || root->GetTypeInfo() != TypeInfoOf<KfOoKestoForgeV2Root>()) {
        message = KfApiMessage::NotFound("Root");
        return nullptr;
    }
    auto* global = Selka::FindChildOf<KfOoGlobalFolder>(root);
    if (!global) {
        message = KfApiMessage::NotFound("GlobalSettings");
        return nullptr;
    }
    auto* folder = Selka::FindChildOf<KfOoBusMapRootFolder>(global);
    if (!folder)
        message = KfApiMessage::NotFound("BusMap Folder");
    return folder;
}

// create_busmap_for_cue, get_busmap_for_cue

void ApiBusMapForCueCommand::Reset()
{
    name_.clear();
    result_ = nullptr;
}

bool ApiBusMapForCueCommand::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    name_ = GetEither(arguments, "busmap_name", "name");
    if (name_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelBusMapName()));
        return false;
    }
    return true;
}

bool ApiBusMapForCueCommand::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", result_ ? table.GetObjectId(result_) : std::string());
    return true;
}

bool ApiCreateBusMapForCue::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    std::string message;
    KfOoBusMapRootFolder* root = FindBusMapRootFolder(manager, message);
    if (!root) {
        SetErrorMessage(std::move(message));
        return false;
    }
    auto* folder = Selka::FindChildOf<KfOoBusMapFolder>(root);
    if (!folder) {
        SetErrorMessage(KfApiMessage::NotFound("BusMap Folder for Cue"));
        return false;
    }
    // A renamed new bus map (the names of a folder differ in more than
    // letter case) could not be found again by the name the script gave it.
    if (FindFirstNamed(root, name_) || MakeUniqueName(folder, name_, 0, TypeInfoOf<KfOoBusMap>()) != name_) {
        SetErrorMessage(KfApiMessage::SameNameExists());
        return false;
    }
    result_ = dynamic_cast<KfOoBusMap*>(CreateObjectUtility(&manager, folder, TypeInfoOf<KfOoBusMap>(),
                                                            QString::fromStdString(name_), -1, 0.0, sender, nullptr,
                                                            KfCreationDialogs::None));
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreate("BusMap"));
        return false;
    }
    return true;
}

bool ApiGetBusMapForCue::Execute(Core::ComponentBase*, KfCoreManager& manager)
{
    std::string message;
    KfOoBusMapRootFolder* root = FindBusMapRootFolder(manager, message);
    if (!root) {
        SetErrorMessage(std::move(message));
        return false;
    }
    result_ = FindFirstNamed(root, name_);
    return true;
}

// get_busmap_for_taven

void ApiGetBusMapForTaven::Reset()
{
    found_ = nullptr;
}

bool ApiGetBusMapForTaven::ParseArguments(KfApiObjectTable&, KfApiJsonObject)
{
    return true;
}

bool ApiGetBusMapForTaven::Execute(Core::ComponentBase*, KfCoreManager& manager)
{
    std::string message;
    KfOoBusMapRootFolder* root = FindBusMapRootFolder(manager, message);
    if (!root) {
        SetErrorMessage(std::move(message));
        return false;
    }
    found_ = Selka::FindChildOf<KfOoBusMapTavenGraph>(root);
    return true;
}

bool ApiGetBusMapForTaven::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", found_ ? table.GetObjectId(found_) : std::string());
    return true;
}

// create_custom_busmap, get_custom_busmap

void ApiCustomBusMapCommand::Reset()
{
    cue_ = nullptr;
    result_ = nullptr;
}

bool ApiCustomBusMapCommand::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    cue_ = GetExactObject<KfOoCueSynthCue>(GetArgumentObject(table, arguments, "cue"), error);
    if (!cue_)
        SetErrorMessage(std::move(error));
    return cue_ != nullptr;
}

bool ApiCustomBusMapCommand::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", result_ ? table.GetObjectId(result_) : std::string());
    return true;
}

bool ApiCreateCustomBusMap::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (FindLocalBusMap(cue_)) {
        SetErrorMessage(KfApiMessage::CustomBusMapExists());
        return false;
    }
    // The bus map and the cue's reference to it are one undo step. The
    // reference is set before the map is added: undo records are released
    // in order, and the record of the reference reads the map it names.
    auto* map = dynamic_cast<KfOoBusMap*>(Selka::CreateObjectByTypeName(KfOoBusMap::kTypeName));
    if (map)
        map->SetName(MakeUniqueName(cue_, "BusMap_Local", GetNameSuffixStartNumber(manager.GetToolConfig()),
                                    TypeInfoOf<KfOoBusMap>()));
    manager.BeginUpdate("");
    const bool referenced = map && SetValueSelka(sender, manager, cue_, "BusMap", map);
    if (referenced && manager.AddObject(cue_, map, sender))
        result_ = map;
    else if (referenced)
        SetValueSelka(sender, manager, cue_, "BusMap", nullptr);
    manager.EndUpdate();
    if (!result_)
        Selka::DeleteTree(map);
    if (!result_) {
        SetErrorMessage(KfApiMessage::FailedToCreate("BusMapCustom"));
        return false;
    }
    return true;
}

bool ApiGetCustomBusMap::Execute(Core::ComponentBase*, KfCoreManager&)
{
    result_ = FindLocalBusMap(cue_);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
