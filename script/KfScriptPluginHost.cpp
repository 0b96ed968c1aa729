#include "script/KfScriptPluginHost.h"

#include "script/KfApiDispatcher.h"
#include "script/KfApiJsonWriter.h"

namespace Qivx::Zel2::QivKestoForge::KfScript {

KfScriptPluginHost::KfScriptPluginHost() = default;

KfScriptPluginHost::~KfScriptPluginHost() = default;

void KfScriptPluginHost::Setup(KfCore::KfCoreManager& manager)
{
    manager_ = &manager;
    dispatcher_.reset();
    dispatcher_ = std::make_unique<KfApi::KfApiDispatcher>(manager);
}

int KfScriptPluginHost::DispatchRequest(Core::ComponentBase* sender, const std::string& module,
                                        const std::string& function, const QJsonObject& arguments, char* reply,
                                        int capacity, std::string& errorText)
{
    if (dispatcher_)
        return dispatcher_->Dispatch(sender, module, function, arguments, reply, capacity, errorText);
    KfApi::KfApiJsonWriter writer(reply, capacity);
    writer.BeginObject();
    writer.BeginObject("response");
    writer.Write("module", module);
    writer.Write("function", function);
    writer.Write("version", "1.0.0");
    writer.Write("status", "error");
    writer.Write("message", "The script host is not set up.");
    writer.Close();
    if (writer.HasOverflowed())
        writer.Start(reply, capacity);
    return writer.GetLength();
}

} // namespace Qivx::Zel2::QivKestoForge::KfScript
