#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/KfApiJson.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

class KfApiBase;
class KfApiJsonWriter;

// Finds the command of a request by its function name, runs it and writes
// the JSON reply into the caller's buffer. Owns one object of each command
// and the object id table. Main thread only.
class KfApiDispatcher {
public:
    // Registers the commands.
    explicit KfApiDispatcher(KfCore::KfCoreManager& manager);
    virtual ~KfApiDispatcher();
    KfApiDispatcher(const KfApiDispatcher&) = delete;
    KfApiDispatcher& operator=(const KfApiDispatcher&) = delete;

    // Answers one request: always a whole reply of at most `capacity` bytes
    // with its closing NUL; returns its length without the NUL. A reply that
    // would not fit becomes an error reply that names the capacity (or, when
    // even that does not fit, the empty text). A failure's text, behind the
    // function name in brackets, goes to `logText` and to the error log; a
    // successful command's log message goes to `logText`.
    int Dispatch(Core::ComponentBase* sender, const std::string& module, const std::string& function,
                 const KfApiJsonObject& arguments, char* reply, int capacity, std::string& logText);
    void RegisterCommands();
    void ClearObjectIds();

    KfApiObjectTable& GetObjectTable() { return table_; }

protected:
    void AppendCommand(std::unique_ptr<KfApiBase> command);

private:
    KfApiBase* FindCommand(const std::string& function) const;
    void WriteHead(KfApiJsonWriter& writer, const std::string& module, const std::string& function) const;
    void LogError(Core::ComponentBase* sender, const std::string& text);

    KfCore::KfCoreManager& manager_;
    KfApiObjectTable table_;
    std::vector<std::unique_ptr<KfApiBase>> commands_;
    std::unordered_map<std::string, KfApiBase*> byName_;
};

// One row per function name of the script API, in registry order; a
// command not built here has no creator, and requests naming it are
// answered as unknown.
struct KfApiCommandRow {
    const char* name;
    std::unique_ptr<KfApiBase> (*create)();
};
const std::vector<KfApiCommandRow>& GetApiCommandRows();

} // namespace Qivx::Zel2::QivKestoForge::KfApi
