#pragma once

#include <string>
#include <vector>

#include "script/KfApiBase.h"

namespace Qivx::Reflection {
class Field;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoTargetConfigBase;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Commands that read and write fields by name.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// One field of the target as a script sees it: a value text, or the object
// a reference names.
struct ApiFieldValue {
    std::string name;
    std::string key;
    // The class's field of that key, once it is known to have one.
    const Reflection::Field* field = nullptr;
    bool isReference = false;
    std::string text;
    KfCore::KfOoBase* object = nullptr;
};

class ApiGetValue : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_value"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    KfCore::KfOoBase* target_ = nullptr;
    std::vector<ApiFieldValue> fields_;
};

class ApiGetValues : public ApiGetValue {
public:
    const char* GetApiName() const override { return "get_values"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;
};

class ApiSetValue : public KfApiBase {
public:
    const char* GetApiName() const override { return "set_value"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    // Maps, converts and resolves one (name, value) pair; false, with the
    // refusal, when the class has no such field.
    bool AddField(KfApiObjectTable& table, const std::string& name, const std::string& value);

    KfCore::KfOoBase* target_ = nullptr;
    std::vector<ApiFieldValue> fields_;
    // "set_values" names the key that failed.
    bool namesFailedKey_ = false;
};

class ApiSetValues : public ApiSetValue {
public:
    const char* GetApiName() const override { return "set_values"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
};

class ApiGetUserSettings : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_user_settings"; }
    void Reset() override { settings_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* settings_ = nullptr;
};

class ApiGetActualValue : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_actual_value"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
    KfCore::KfOoTargetConfigBase* config_ = nullptr;
    std::string key_;
    std::string text_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
