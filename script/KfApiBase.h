#pragma once

#include <string>

#include "script/KfApiJson.h"

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

class KfApiJsonWriter;
class KfApiObjectTable;

// One script command. The dispatcher keeps one object of each command and
// runs it for every request through Run, which no command changes: parse
// the arguments, execute between the version-control events 10 and 11, and
// write the result or the failure.
class KfApiBase {
public:
    KfApiBase() = default;
    virtual ~KfApiBase() = default;
    KfApiBase(const KfApiBase&) = delete;
    KfApiBase& operator=(const KfApiBase&) = delete;

    // The function name that requests use.
    virtual const char* GetApiName() const = 0;
    // Clears the result fields of the previous request.
    virtual void Reset() = 0;
    virtual bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) = 0;
    virtual bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) = 0;
    // Writes the members after "status" "success" (and "status" itself);
    // false, before writing anything, when the result lists too many objects.
    virtual bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) = 0;

    // Writes "status" and the command's members or its failure. An exception
    // thrown by a step ends the command as a failure with the exception's
    // text; nothing leaves Run.
    bool Run(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, KfApiObjectTable& table,
             KfApiJsonObject arguments, KfApiJsonWriter& writer);

    const std::string& GetErrorMessage() const { return errorMessage_; }
    const std::string& GetLogMessage() const { return logMessage_; }

protected:
    void SetErrorMessage(std::string message) { errorMessage_ = std::move(message); }
    void SetLogMessage(std::string message) { logMessage_ = std::move(message); }
    // Writes "status" "success": the whole reply of a command without output.
    static void WriteSuccess(KfApiJsonWriter& writer);

private:
    bool Fail(KfApiJsonWriter& writer);

    std::string errorMessage_;
    std::string logMessage_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
