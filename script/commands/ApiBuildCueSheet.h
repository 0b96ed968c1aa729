#pragma once

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfApi {

// "build_cuesheet": builds one cue sheet for one target, and a language when
// one is named, on the calling thread; the reply comes once the build ended.
class ApiBuildCueSheet : public KfApiBase {
public:
    const char* GetApiName() const override { return "build_cuesheet"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoCueSheet* cueSheet_ = nullptr;
    KfCore::KfOoTargetConfigBase* target_ = nullptr;
    KfCore::KfOoLanguageSetting* language_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
