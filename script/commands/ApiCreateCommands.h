#pragma once

#include <string>

#include "framework/reflection/TypeInfo.h"
#include "script/KfApiBase.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoCueSynthWaveform;
class KfOoDspBus;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Commands that add objects to the tree by type, and cues, tracks and
// regions from a material.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// Whether the parent's class offers the child type among its create
// commands; every event class counts as the event base.
bool CanCreateChildType(const TypeInfo& parentType, const TypeInfo& childType);
// A DSP bus of the name in the DSP setting; null with the reason in
// `message` when the name is refused, taken, or the setting is full.
KfCore::KfOoDspBus* CreateDspBus(Core::ComponentBase* sender, KfCore::KfCoreManager& manager,
                                 Selka::Selka2Object* dspSetting, const std::string& name, std::string& message);
// The name check of new objects made by scripts: true when the name holds
// only characters that the class allows under the parent; otherwise false
// with the reason.
bool IsValidName(const KfCore::KfCoreManager& manager, const Selka::Selka2Object* parent, const TypeInfo& type,
                 const std::string& name, std::string& reason);
// The name check and the sibling check (no child of that name, whatever its
// letter case) of a new named object; false with "Cannot use [%1] as Name."
// and the reason, or "Already an object of the same name exists.".
bool CheckNewName(KfCore::KfCoreManager& manager, Selka::Selka2Object* parent, const TypeInfo& type,
                  const std::string& name, std::string& message);

class ApiCreateObject : public KfApiBase {
public:
    const char* GetApiName() const override { return "create_object"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    // The message of a type that another command creates; empty for none.
    std::string RefusedTypeMessage(const TypeInfo& type) const;
    bool CreateGeneric(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, const TypeInfo& type);

    std::string typeName_;
    std::string objectName_;
    KfCore::KfOoBase* parent_ = nullptr;
    Selka::Selka2Object* created_ = nullptr;
};

// The two material commands share their checks.
class ApiCreateFromMaterial : public KfApiBase {
public:
    void Reset() override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    // Resolves "material" as a waveform; false with the message otherwise.
    bool ParseMaterial(KfApiObjectTable& table, const KfApiJsonObject& arguments);
    // False, with the message, when the material's file is gone.
    bool HasSourceFile();
    // A region may only play a material of the material information its
    // work unit uses: a link to another one could not be found at the next load.
    bool MaterialFitsParent(KfCore::KfCoreManager& manager);

    KfCore::KfOoBase* parent_ = nullptr;
    KfCore::KfOoWaveform* material_ = nullptr;
    KfCore::KfOoCueSynthWaveform* region_ = nullptr;
    // What the reply names.
    Selka::Selka2Object* result_ = nullptr;
};

class ApiCreateSimpleCue : public ApiCreateFromMaterial {
public:
    const char* GetApiName() const override { return "create_simple_cue"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiCreateWaveformRegion : public ApiCreateFromMaterial {
public:
    const char* GetApiName() const override { return "create_waveform_region"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
