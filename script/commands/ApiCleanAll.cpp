#include "script/commands/ApiCleanAll.h"

#include <sstream>

#include "editing/KfCacheCleaning.h"
#include "script/KfApiMessage.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

bool ApiCleanAll::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    std::ostringstream lines;
    for (const std::string& entry : KfCore::Utils::GetCacheFolderEntries(&manager)) {
        if (!KfCore::Utils::DeleteCleanEntry(entry)) {
            SetErrorMessage(KfApiMessage::FailedToDelete(entry) + " " + lines.str());
            return false;
        }
        lines << "Delete File : \"" << entry << "\"\n";
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
