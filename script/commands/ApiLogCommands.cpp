#include "script/commands/ApiLogCommands.h"

#include "project/KfProjectVersions.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfScriptPluginHost.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

// The common event on which the components that keep a log empty it.
constexpr int kCommonClearLog = 32;

} // namespace

bool ApiCommandWithoutArguments::ParseArguments(KfApiObjectTable&, KfApiJsonObject) { return true; }

bool ApiNoResultCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

bool ApiTextResultCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", result_);
    return true;
}

bool ApiMessageCommand::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    message_ = GetJsonString(arguments, "message");
    if (message_.empty()) {
        SetErrorMessage(KfApiMessage::FailedToParse(KfApiMessage::LabelMessage()));
        return false;
    }
    return true;
}

bool ApiMessageCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

bool ApiMessageCommand::LogMessage(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, int level)
{
    manager.SendLogs(sender, level, message_);
    SetLogMessage(message_);
    return true;
}

bool ApiPing::Execute(Core::ComponentBase*, KfCore::KfCoreManager&) { return true; }


bool ApiGetToolVersion::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    result_ = KfCore::kToolVersion;
    return true;
}

// The script host keeps the argument of the command line's script run and
// the path of the running script; without a script run both are empty.
bool ApiGetScriptArgument::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    const KfScript::KfScriptPluginHost* host = manager.GetScriptPluginHost();
    result_ = host ? host->GetScriptArgument() : std::string();
    return true;
}

bool ApiGetScriptFilePath::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    const KfScript::KfScriptPluginHost* host = manager.GetScriptPluginHost();
    result_ = host ? host->GetCurrentScriptPath() : std::string();
    return true;
}

bool ApiLog::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    return LogMessage(sender, manager, KfCore::KfLogInfo);
}

bool ApiStdout::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    return LogMessage(sender, manager, KfCore::KfLogInfo);
}

bool ApiWarning::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    return LogMessage(sender, manager, KfCore::KfLogWarning);
}

bool ApiStderr::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    SetErrorMessage(message_);
    return false;
}

bool ApiClearLog::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    manager.NotifyCommon(sender, kCommonClearLog);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
