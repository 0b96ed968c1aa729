#include "script/commands/ApiProjectHold.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

// Requests are answered on the main thread only.
ProjectHolder gHolder;

} // namespace

ProjectHolder SetProjectHolder(ProjectHolder holder)
{
    std::swap(gHolder, holder);
    return holder;
}

bool HoldProject(KfCore::KfCoreManager& manager, ProjectHold& hold, std::string& refusal)
{
    refusal.clear();
    hold = gHolder ? gHolder(manager, refusal) : ProjectHold();
    return refusal.empty();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
