#pragma once

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// "duplicate_object": copies the target beside itself, under its own parent.
class ApiDuplicateObject : public KfApiBase {
public:
    const char* GetApiName() const override { return "duplicate_object"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
    KfCore::KfOoBase* duplicate_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
