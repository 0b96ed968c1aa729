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

} // namespace Qivx::Zel2::QivKestoForge::KfApi
