#pragma once

#include "script/commands/ApiLogCommands.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

// Deletes the encode cache except the preview cache.
class ApiCleanAll : public ApiNoResultCommand {
public:
    const char* GetApiName() const override { return "clean_all"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
