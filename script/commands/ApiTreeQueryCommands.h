#pragma once

#include <string>
#include <vector>

#include "framework/reflection/TypeInfo.h"
#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

// Commands that find their way through the object tree: the root, objects
// by type and name, parents, paths, fixed folders, work units, selection.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// What the tree commands share; each refusal becomes the reply's message.
class ApiTreeCommand : public KfApiBase {
protected:
    // The root (with `strict` only the project root); null when there is none.
    KfCore::KfOoBase* TakeRoot(KfCore::KfCoreManager& manager, bool strict);
    // The class a script type name names; false for none.
    bool ResolveType(const std::string& name, TypeInfo& type);
    // A text given under one of two keys; false when neither holds one.
    bool Require(const KfApiJsonObject& arguments, const char* first, const char* second, const char* what,
                 std::string& text);
    // Where a search starts: the object under "parent" (refused when an id
    // is given that names nothing, rather than searching the whole tree),
    // else under "search_root" or "root", else none (the root).
    bool TakeSearchStart(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key,
                         KfCore::KfOoBase*& start);
};

// Commands that answer one object's id ("" for none) as "data".
class ApiObjectResultCommand : public ApiTreeCommand {
public:
    void Reset() override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    std::string typeName_;
    std::string name_;
    KfCore::KfOoBase* start_ = nullptr;
    KfCore::KfOoBase* found_ = nullptr;
};

// Commands that answer a list of ids as "data".
class ApiObjectListCommand : public ApiTreeCommand {
public:
    void Reset() override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    std::string typeName_;
    KfCore::KfOoBase* start_ = nullptr;
    std::vector<KfCore::KfOoBase*> found_;
};

class ApiGetRoot : public ApiObjectResultCommand {
public:
    const char* GetApiName() const override { return "get_root"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiFindObject : public ApiObjectResultCommand {
public:
    const char* GetApiName() const override { return "find_object"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

protected:
    virtual const char* StartKey() const { return "search_root"; }
    virtual bool Recursive() const { return true; }
};

class ApiGetChildObject : public ApiFindObject {
public:
    const char* GetApiName() const override { return "get_child_object"; }

protected:
    const char* StartKey() const override { return "parent"; }
    bool Recursive() const override { return false; }
};

class ApiFindObjects : public ApiObjectListCommand {
public:
    const char* GetApiName() const override { return "find_objects"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

protected:
    virtual const char* StartKey() const { return "search_root"; }
    virtual bool Recursive() const { return true; }
};

class ApiGetChildObjects : public ApiFindObjects {
public:
    const char* GetApiName() const override { return "get_child_objects"; }

protected:
    const char* StartKey() const override { return "parent"; }
    bool Recursive() const override { return false; }
};

class ApiGetParent : public ApiObjectResultCommand {
public:
    const char* GetApiName() const override { return "get_parent"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

// Commands that answer a text about one required "target".
class ApiTargetTextCommand : public ApiTreeCommand {
public:
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    KfCore::KfOoBase* target_ = nullptr;
    std::string result_;
};

class ApiGetObjectPath : public ApiTargetTextCommand {
public:
    const char* GetApiName() const override { return "get_object_path"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetTypeName : public ApiTargetTextCommand {
public:
    const char* GetApiName() const override { return "get_type_name"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetObjectFromPath : public ApiObjectResultCommand {
public:
    const char* GetApiName() const override { return "get_object_from_path"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetGlobalFolder : public ApiObjectResultCommand {
public:
    const char* GetApiName() const override { return "get_global_folder"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

// Commands about one required "workunit".
class ApiWorkUnitQueryCommand : public ApiObjectResultCommand {
public:
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
};

class ApiGetCueSheetRootFolder : public ApiWorkUnitQueryCommand {
public:
    const char* GetApiName() const override { return "get_cuesheet_rootfolder"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetMaterialInfo : public ApiWorkUnitQueryCommand {
public:
    const char* GetApiName() const override { return "get_materialinfo"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetMaterialRootFolder : public ApiWorkUnitQueryCommand {
public:
    const char* GetApiName() const override { return "get_material_rootfolder"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetProjectMaterialInfo : public ApiObjectResultCommand {
public:
    const char* GetApiName() const override { return "get_project_materialinfo"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetProjectMaterialRootFolder : public ApiGetProjectMaterialInfo {
public:
    const char* GetApiName() const override { return "get_project_material_rootfolder"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetWorkUnit : public ApiObjectResultCommand {
public:
    const char* GetApiName() const override { return "get_workunit"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetSelectedObjects : public ApiObjectListCommand {
public:
    const char* GetApiName() const override { return "get_selected_objects"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiSelectObject : public ApiTreeCommand {
public:
    const char* GetApiName() const override { return "select_object"; }
    void Reset() override { target_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
