#pragma once

#include <string>

#include "script/KfApiBase.h"

// Commands that serve the running script itself: ping, the tool version,
// the script's argument and path, and the log.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// Commands without arguments: whatever "arguments" holds is ignored.
class ApiCommandWithoutArguments : public KfApiBase {
public:
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
};

// Commands without arguments whose reply is "status" "success" alone.
class ApiNoResultCommand : public ApiCommandWithoutArguments {
public:
    void Reset() override {}
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;
};

// Commands that answer one text as "data".
class ApiTextResultCommand : public ApiCommandWithoutArguments {
public:
    void Reset() override { result_.clear(); }
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    std::string result_;
};

// "log", "stdout", "warning" and "stderr" read one required "message".
class ApiMessageCommand : public KfApiBase {
public:
    void Reset() override { message_.clear(); }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    // Logs the message at the level and hands it back as the log text.
    bool LogMessage(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, int level);

    std::string message_;
};

class ApiPing : public ApiNoResultCommand {
public:
    const char* GetApiName() const override { return "ping"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetToolVersion : public ApiTextResultCommand {
public:
    const char* GetApiName() const override { return "get_tool_version"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetScriptArgument : public ApiTextResultCommand {
public:
    const char* GetApiName() const override { return "get_script_argument"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetScriptFilePath : public ApiTextResultCommand {
public:
    const char* GetApiName() const override { return "get_script_file_path"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiLog : public ApiMessageCommand {
public:
    const char* GetApiName() const override { return "log"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiStdout : public ApiMessageCommand {
public:
    const char* GetApiName() const override { return "stdout"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiWarning : public ApiMessageCommand {
public:
    const char* GetApiName() const override { return "warning"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

// Always fails, with the message as the failure text.
class ApiStderr : public ApiMessageCommand {
public:
    const char* GetApiName() const override { return "stderr"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiClearLog : public ApiNoResultCommand {
public:
    const char* GetApiName() const override { return "clear_log"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
