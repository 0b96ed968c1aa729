#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// What a build, clean or save of a script request holds while it runs: the
// loaded project's lock, which keeps any other run from building into the
// same cache or saving over the same files, and lets the build remove what
// killed builds left. Empty when nothing is held.
using ProjectHold = std::shared_ptr<void>;
// Takes the hold; empty with the reason in `refusal` when another run holds
// the project.
using ProjectHolder = std::function<ProjectHold(KfCore::KfCoreManager& manager, std::string& refusal)>;

// The program that answers requests installs how the hold is taken; the
// previous one is given back. With none installed nothing is held.
ProjectHolder SetProjectHolder(ProjectHolder holder);
// False, with the reason in `refusal`, when the request may not build,
// clean or save now; `hold` is kept for as long as it does.
bool HoldProject(KfCore::KfCoreManager& manager, ProjectHold& hold, std::string& refusal);

// A wait for the hold while another run holds the project, as the main
// thread sees it. Main thread only.
class ProjectHoldWait {
public:
    virtual ~ProjectHoldWait() = default;
    // Looks again: true once the hold is taken or the wait is over.
    virtual bool Finished() = 0;
    // Ends the wait now.
    virtual void GiveUp() = 0;
};
// Asked when a request would wait for the hold. True takes the wait over:
// the request returns at once and runs again once the wait has finished,
// inside a ResumedProjectHold of that wait, and then takes what the wait
// ended with. False: the request waits where it is. Any number of waits may
// be taken over at once, one a request.
using ProjectHoldWaiter = std::function<bool(const std::shared_ptr<ProjectHoldWait>& wait)>;
// Returns the waiter installed before.
ProjectHoldWaiter SetProjectHoldWaiter(ProjectHoldWaiter waiter);
const ProjectHoldWaiter& GetProjectHoldWaiter();
// Around a request that a waiter took over, run again: its wait, which the
// holder takes once.
class ResumedProjectHold {
public:
    explicit ResumedProjectHold(std::shared_ptr<ProjectHoldWait> wait);
    ~ResumedProjectHold();
    ResumedProjectHold(const ResumedProjectHold&) = delete;
    ResumedProjectHold& operator=(const ResumedProjectHold&) = delete;

private:
    std::shared_ptr<ProjectHoldWait> before_;
};
// The wait of the request that runs again, once; empty for any other.
std::shared_ptr<ProjectHoldWait> TakeResumedProjectHold();
// Set when a waiter took the wait of the request being answered over: its
// failure now is no failure, and is not logged. The dispatcher clears it
// before each command.
void SetRequestDeferred(bool deferred);
bool IsRequestDeferred();

} // namespace Qivx::Zel2::QivKestoForge::KfApi
