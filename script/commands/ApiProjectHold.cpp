#include "script/commands/ApiProjectHold.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

// Requests are answered on the main thread only.
ProjectHolder gHolder;
ProjectHoldWaiter gWaiter;
std::shared_ptr<ProjectHoldWait> gResumed;
bool gDeferred = false;

} // namespace

ProjectHolder SetProjectHolder(ProjectHolder holder)
{
    std::swap(gHolder, holder);
    return holder;
}

ProjectHoldWaiter SetProjectHoldWaiter(ProjectHoldWaiter waiter)
{
    std::swap(gWaiter, waiter);
    return waiter;
}

const ProjectHoldWaiter& GetProjectHoldWaiter() { return gWaiter; }

ResumedProjectHold::ResumedProjectHold(std::shared_ptr<ProjectHoldWait> wait) : before_(std::move(gResumed))
{
    gResumed = std::move(wait);
}

ResumedProjectHold::~ResumedProjectHold() { gResumed = std::move(before_); }

std::shared_ptr<ProjectHoldWait> TakeResumedProjectHold() { return std::exchange(gResumed, nullptr); }

void SetRequestDeferred(bool deferred) { gDeferred = deferred; }

bool IsRequestDeferred() { return gDeferred; }

bool HoldProject(KfCore::KfCoreManager& manager, ProjectHold& hold, std::string& refusal)
{
    refusal.clear();
    hold = gHolder ? gHolder(manager, refusal) : ProjectHold();
    return refusal.empty();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
