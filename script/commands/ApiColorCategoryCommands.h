#pragma once

#include <string>
#include <vector>

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoCategory;
class KfOoCueSynthCue;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfApi {

// "get_color": the target's colour as "red,green,blue".
class ApiGetColor : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_color"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
    std::string color_;
};

// "set_color": sets an editable colour from "red,green,blue".
class ApiSetColor : public KfApiBase {
public:
    const char* GetApiName() const override { return "set_color"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
    std::string color_;
};

// "unset_color": gives the target its class's default colour.
class ApiUnsetColor : public KfApiBase {
public:
    // Commands are made at start-up: the default colours are filled then.
    ApiUnsetColor();
    const char* GetApiName() const override { return "unset_color"; }
    void Reset() override { target_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
};

// "get_categories": a cue's categories in slot order.
class ApiGetCategories : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_categories"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoCueSynthCue* cue_ = nullptr;
    std::vector<KfCore::KfOoCategory*> categories_;
};

// "set_categories": replaces a cue's categories, at most one per group.
class ApiSetCategories : public KfApiBase {
public:
    const char* GetApiName() const override { return "set_categories"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoCueSynthCue* cue_ = nullptr;
    std::vector<KfCore::KfOoCategory*> categories_;
};

// "add_category_to_cues": appends one category to each listed cue.
class ApiAddCategoryToCues : public KfApiBase {
public:
    const char* GetApiName() const override { return "add_category_to_cues"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoCategory* category_ = nullptr;
    std::vector<KfCore::KfOoCueSynthCue*> cues_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
