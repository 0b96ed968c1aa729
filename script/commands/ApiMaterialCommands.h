#pragma once

#include <string>
#include <vector>

#include "script/KfApiBase.h"

namespace Qivx::Selka {
class Selka2Object;
}
namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoWaveformFolder;
}

// Commands that bring material files into the project and refresh what the
// project knows of them.
namespace Qivx::Zel2::QivKestoForge::KfApi {

class ApiRegisterMaterial : public KfApiBase {
public:
    const char* GetApiName() const override { return "register_material"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* parent_ = nullptr;
    KfCore::KfOoBase* material_ = nullptr;
    std::string filePath_;
};

class ApiRegisterUnregisteredMaterials : public KfApiBase {
public:
    const char* GetApiName() const override { return "register_unregistered_materials"; }
    void Reset() override { folder_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoWaveformFolder* folder_ = nullptr;
};

class ApiSyncLocalFiles : public KfApiBase {
public:
    const char* GetApiName() const override { return "sync_local_files"; }
    void Reset() override { targets_.clear(); }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    std::vector<Selka::Selka2Object*> targets_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
