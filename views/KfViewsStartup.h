#pragma once

#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Shows the script's dialog with its message and buttons through the core
// manager's prompt; the button pressed, or -1.
int RunScriptUserDialog(KfCore::KfCoreManager& core, const std::string& message,
                        const std::vector<std::string>& buttons);

// What a windowed program does once, after creating its application object
// and before showing anything: makes the object images of the library's
// resources reachable under ":/", lets the value conversions take a
// widget's QColor, gives plug-in editors the screens' scales, registers
// the build manager's run with dialogs and installs the creation dialogs'
// runner. Later calls do nothing.
void InitializeViews();
// InitializeViews, and the windowed prompt for the core manager's questions,
// choosers and dialogs.
void AttachViews(KfCore::KfCoreManager& core);
// The look the dialogs' colours are chosen for (light entries and log lines,
// dark title bars): the Fusion style with a dark palette, for the whole
// application.
void UseDarkLook();

} // namespace Qivx::Zel2::QivKestoForge::KfView
