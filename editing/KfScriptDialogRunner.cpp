#include "editing/KfScriptDialogRunner.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

KfScriptUserDialogRunner& InstalledRunner()
{
    static KfScriptUserDialogRunner runner;
    return runner;
}

} // namespace

const KfScriptUserDialogRunner& GetScriptUserDialogRunner() { return InstalledRunner(); }

void SetScriptUserDialogRunner(KfScriptUserDialogRunner runner) { InstalledRunner() = std::move(runner); }

} // namespace Qivx::Zel2::QivKestoForge::KfCore
