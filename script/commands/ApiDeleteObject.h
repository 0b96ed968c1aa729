#pragma once

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// "delete_object": deletes the target with its files and references.
class ApiDeleteObject : public KfApiBase {
public:
    const char* GetApiName() const override { return "delete_object"; }
    void Reset() override { target_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
