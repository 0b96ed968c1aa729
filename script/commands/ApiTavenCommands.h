#pragma once

#include <string>

#include "script/commands/ApiObjectReplyCommand.h"

namespace Qivx {
class TypeInfo;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoTaven;
class KfOoTavenControl;
class KfOoTavenGraph;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Commands that build TAVEN control curves.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// The graph type that a script names: a graph type's own name, or one of
// the older names; 0 for a text that names no supported type.
int GetTavenGraphType(const std::string& text);
// The script name of an effect class; empty for a class that is no effect.
std::string GetEffectTypeName(const TypeInfo& effectClass, bool alternative = false);

class ApiCreateTaven : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_taven"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoBase* parent_ = nullptr;
    KfCore::KfOoTavenControl* control_ = nullptr;
    std::string name_;
};

class ApiCreateTavenGraph : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_taven_graph"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    int graphType_ = 0;
    KfCore::KfOoTaven* taven_ = nullptr;
};

class ApiCreateTavenLink : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_tavenlink"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoBase* parent_ = nullptr;
    KfCore::KfOoTaven* taven_ = nullptr;
};

class ApiCreateTavenPoint : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_taven_point"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoTavenGraph* graph_ = nullptr;
    double controlValue_ = -1.0;
    double destinationValue_ = 0.0;
};

class ApiGetTavenGraph : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "get_taven_graph"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoTaven* taven_ = nullptr;
    int graphType_ = 0;
};

// The automation of a cue, track or sub-sequence: a TAVEN of TAVEN type 2
// with one graph per type, whose points are times in milliseconds.
class ApiAutomationOwnerCommand : public ApiObjectReplyCommand {
public:
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;

protected:
    // The owner's automation graph of the type; null without one.
    KfCore::KfOoTavenGraph* FindAutomationGraph() const;

    KfCore::KfOoBase* owner_ = nullptr;
    int graphType_ = 0;
};

class ApiCreateAutomation : public ApiAutomationOwnerCommand {
public:
    const char* GetApiName() const override { return "create_automation"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetAutomation : public ApiAutomationOwnerCommand {
public:
    const char* GetApiName() const override { return "get_automation"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiCreateAutomationPoint : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_automation_point"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoTavenGraph* graph_ = nullptr;
    double time_ = -1.0;
    double destinationValue_ = 0.0;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
