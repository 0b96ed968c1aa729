#pragma once

#include <string>

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoBusMap;
class KfOoWorkUnit;
class KfOoWorkUnitFile;
}

// Commands that open and save the project and take work units into and out
// of editing.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// Commands whose reply is "status" "success" alone.
class ApiProjectCommand : public KfApiBase {
public:
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;
};

class ApiCreateProject : public ApiProjectCommand {
public:
    const char* GetApiName() const override { return "create_project"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    std::string rootFolder_;
    std::string name_;
    bool overwrite_ = false;
};

class ApiCreateWorkUnit : public KfApiBase {
public:
    const char* GetApiName() const override { return "create_workunit"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoWorkUnit* created_ = nullptr;
    KfCore::KfOoBusMap* busMap_ = nullptr;
    std::string name_;
    bool individualMaterial_ = true;
};

// Commands that add an object to a folder of the global settings and answer
// its id.
class ApiCreateInGlobals : public KfApiBase {
public:
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    // The globals' folder of that class; null, with the message set, when
    // the root, the globals or the folder is missing.
    template <class Folder>
    Folder* FindGlobalFolder(KfCore::KfCoreManager& manager);

    KfCore::KfOoBase* created_ = nullptr;
};

class ApiCreateTargetConfig : public ApiCreateInGlobals {
public:
    const char* GetApiName() const override { return "create_target_config"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    std::string name_;
    std::string typeName_;
};

class ApiCreateLanguageSettings : public ApiCreateInGlobals {
public:
    const char* GetApiName() const override { return "create_language_settings"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    std::string name_;
    std::string referenceFolder_;
    std::string outputFolder_;
};

class ApiOpenProject : public ApiProjectCommand {
public:
    const char* GetApiName() const override { return "open_project"; }
    void Reset() override { filePath_.clear(); }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    std::string filePath_;
};

class ApiSaveProjectAll : public ApiProjectCommand {
public:
    const char* GetApiName() const override { return "save_project_all"; }
    void Reset() override {}
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

// "save_workunit" and "exclude_workunit" name one work unit by its id.
class ApiWorkUnitCommand : public ApiProjectCommand {
public:
    void Reset() override { workUnit_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;

protected:
    KfCore::KfOoWorkUnit* workUnit_ = nullptr;
};

class ApiSaveWorkUnit : public ApiWorkUnitCommand {
public:
    const char* GetApiName() const override { return "save_workunit"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiExcludeWorkUnit : public ApiWorkUnitCommand {
public:
    const char* GetApiName() const override { return "exclude_workunit"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

// "delete_workunit" and "include_workunit" name a work-unit file record by
// its exact name.
class ApiWorkUnitFileCommand : public ApiProjectCommand {
public:
    void Reset() override { name_.clear(); }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;

protected:
    // Null, with the message set, when there is none of that name.
    KfCore::KfOoWorkUnitFile* FindFile(KfCore::KfCoreManager& manager);
    std::string name_;
};

class ApiDeleteWorkUnit : public ApiWorkUnitFileCommand {
public:
    const char* GetApiName() const override { return "delete_workunit"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiIncludeWorkUnit : public ApiWorkUnitFileCommand {
public:
    const char* GetApiName() const override { return "include_workunit"; }
    void Reset() override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoWorkUnit* included_ = nullptr;
};

class ApiCreateLipSyncFile : public ApiProjectCommand {
public:
    const char* GetApiName() const override { return "create_lipsync_file"; }
    void Reset() override { target_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
