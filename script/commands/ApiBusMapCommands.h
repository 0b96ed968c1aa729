#pragma once

#include <string>

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBusMap;
class KfOoBusMapRootFolder;
class KfOoCueSynthCue;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Commands that create and find the project's bus maps and a cue's own.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// The bus-map folder under the global folder; null with the message of the
// first missing level.
KfCore::KfOoBusMapRootFolder* FindBusMapRootFolder(KfCore::KfCoreManager& manager, std::string& message);

// Shared parse step of the two commands that name a bus map for cues.
class ApiBusMapForCueCommand : public KfApiBase {
public:
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    std::string name_;
    KfCore::KfOoBusMap* result_ = nullptr;
};

class ApiCreateBusMapForCue : public ApiBusMapForCueCommand {
public:
    const char* GetApiName() const override { return "create_busmap_for_cue"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetBusMapForCue : public ApiBusMapForCueCommand {
public:
    const char* GetApiName() const override { return "get_busmap_for_cue"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetBusMapForTaven : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_busmap_for_taven"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBusMap* found_ = nullptr;
};

// Shared parse step of the two commands on a cue's own bus map.
class ApiCustomBusMapCommand : public KfApiBase {
public:
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    KfCore::KfOoCueSynthCue* cue_ = nullptr;
    KfCore::KfOoBusMap* result_ = nullptr;
};

class ApiCreateCustomBusMap : public ApiCustomBusMapCommand {
public:
    const char* GetApiName() const override { return "create_custom_busmap"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetCustomBusMap : public ApiCustomBusMapCommand {
public:
    const char* GetApiName() const override { return "get_custom_busmap"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
