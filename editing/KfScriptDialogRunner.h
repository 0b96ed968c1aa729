#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// The dialog a script shows: the message, and up to three buttons with the
// given captions. The windowed programs install the function that shows it;
// it answers the index of the button pressed, or -1 when the dialog was
// closed without one. Main thread only.
using KfScriptUserDialogRunner =
    std::function<int(KfCoreManager& coreManager, const std::string& message, const std::vector<std::string>& buttons)>;

// Empty until a windowed program installs one.
const KfScriptUserDialogRunner& GetScriptUserDialogRunner();
void SetScriptUserDialogRunner(KfScriptUserDialogRunner runner);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
