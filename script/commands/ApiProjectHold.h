#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// What a build or clean of a script request holds while it runs: the loaded
// project's lock, which keeps any other run from building into the same
// cache and lets the build remove what killed builds left. Empty when
// nothing is held.
using ProjectHold = std::shared_ptr<void>;
// Takes the hold; empty with the reason in `refusal` when another run holds
// the project.
using ProjectHolder = std::function<ProjectHold(KfCore::KfCoreManager& manager, std::string& refusal)>;

// The program that answers requests installs how the hold is taken; the
// previous one is given back. With none installed nothing is held.
ProjectHolder SetProjectHolder(ProjectHolder holder);
// False, with the reason in `refusal`, when the request may not build or
// clean now; `hold` is kept for as long as it does.
bool HoldProject(KfCore::KfCoreManager& manager, ProjectHold& hold, std::string& refusal);

// A wait for the hold while another run holds the project, as the main
// thread sees it: `finished` looks again (it ends once the hold is taken or
// the wait is over), `giveUp` ends it now. Main thread only.
struct ProjectHoldWait {
    std::function<bool()> finished;
    std::function<void()> giveUp;
};
// Asked when a request would wait for the hold. True takes the wait over:
// the request returns at once and runs again once `finished` holds, and then
// takes what the wait ended with. False: the request waits where it is.
using ProjectHoldWaiter = std::function<bool(const ProjectHoldWait& wait)>;
// Returns the waiter installed before.
ProjectHoldWaiter SetProjectHoldWaiter(ProjectHoldWaiter waiter);
const ProjectHoldWaiter& GetProjectHoldWaiter();
// Set when a waiter took the wait of the request being answered over: its
// failure now is no failure, and is not logged. The dispatcher clears it
// before each command.
void SetRequestDeferred(bool deferred);
bool IsRequestDeferred();

} // namespace Qivx::Zel2::QivKestoForge::KfApi
