#include "script/KfApiDispatcher.h"

#include <exception>

#include "project/core/KfCoreManager.h"
#include "script/KfApiBase.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/commands/ApiProjectHold.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

constexpr const char* kApiVersion = "1.0.0";

} // namespace

KfApiDispatcher::KfApiDispatcher(KfCore::KfCoreManager& manager) : manager_(manager), table_(manager)
{
    // The dispatcher is made at start-up, once the classes and translators
    // are in place.
    KfApiMessage::BuildTypeLabels();
    RegisterCommands();
}

KfApiDispatcher::~KfApiDispatcher() = default;

void KfApiDispatcher::RegisterCommands()
{
    for (const KfApiCommandRow& row : GetApiCommandRows())
        if (row.create)
            AppendCommand(row.create());
}

void KfApiDispatcher::AppendCommand(std::unique_ptr<KfApiBase> command)
{
    // The first command of a name answers it.
    byName_.emplace(command->GetApiName(), command.get());
    commands_.push_back(std::move(command));
}

void KfApiDispatcher::ClearObjectIds() { table_.Clear(); }

KfApiBase* KfApiDispatcher::FindCommand(const std::string& function) const
{
    const auto found = byName_.find(function);
    return found != byName_.end() ? found->second : nullptr;
}

void KfApiDispatcher::WriteHead(KfApiJsonWriter& writer, const std::string& module, const std::string& function) const
{
    writer.BeginObject();
    writer.BeginObject("response");
    writer.Write("module", module);
    writer.Write("function", function);
    writer.Write("version", kApiVersion);
}

void KfApiDispatcher::LogError(Core::ComponentBase* sender, const std::string& text)
{
    // The reply already tells the script; a listener that fails does not
    // take the answer away.
    try {
        manager_.SendLogs(sender, KfCore::KfLogError, text);
    } catch (...) {
    }
}

int KfApiDispatcher::Dispatch(Core::ComponentBase* sender, const std::string& module, const std::string& function,
                              const KfApiJsonObject& arguments, char* reply, int capacity, std::string& logText)
{
    KfApiJsonWriter writer(reply, capacity);
    WriteHead(writer, module, function);

    if (KfApiBase* command = FindCommand(function)) {
        SetRequestDeferred(false);
        const bool succeeded = command->Run(sender, manager_, table_, arguments, writer);
        if (succeeded) {
            if (!command->GetLogMessage().empty())
                logText = command->GetLogMessage();
        } else if (IsRequestDeferred()) {
            // It runs again and says then what it did.
            SetRequestDeferred(false);
        } else {
            logText = "[" + function + "] " + command->GetErrorMessage();
            LogError(sender, logText);
        }
    } else {
        const std::string text = "API name [" + function + "] is not found.";
        writer.Write("status", "error");
        writer.Write("message", text);
        LogError(sender, text);
    }
    writer.Close();

    if (writer.HasOverflowed()) {
        const std::string message = KfApiMessage::ResponseTooLong(capacity);
        writer.Start(reply, capacity);
        WriteHead(writer, module, function);
        writer.Write("status", "error");
        writer.Write("message", message);
        writer.Close();
        if (writer.HasOverflowed())
            writer.Start(reply, capacity);
        logText = "[" + function + "] " + message;
        LogError(sender, logText);
    }
    return writer.GetLength();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
