#include "script/commands/ApiCleanAll.h"

#include <sstream>

#include "build/orchestration/KfCueSheetBuildRecord.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "editing/KfCacheCleaning.h"
#include "script/KfApiMessage.h"
#include "script/commands/ApiProjectHold.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

bool ApiCleanAll::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    // No build may be writing into the cache while it goes.
    ProjectHold hold;
    std::string refusal;
    if (!HoldProject(manager, hold, refusal)) {
        SetErrorMessage(refusal);
        return false;
    }
    // The stream banks earlier builds made stay known, so that the next
    // build removes those it no longer names.
    const std::string cache = KfMakeBinary::KfMakeKestoFile(&manager).GetCacheFolderPath();
    const std::string kept = KfMakeBinary::CueSheetBuildRecord::KeptForCleanBuild(cache);
    std::ostringstream lines;
    for (const std::string& entry : KfCore::Utils::GetCacheFolderEntries(&manager)) {
        if (!KfCore::Utils::DeleteCleanEntry(entry)) {
            SetErrorMessage(KfApiMessage::FailedToDelete(entry) + " " + lines.str());
            return false;
        }
        lines << "Delete File : \"" << entry << "\"\n";
    }
    std::string ignored;
    KfMakeBinary::CueSheetBuildRecord::WriteKept(cache, kept, ignored);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
