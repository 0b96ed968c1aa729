#pragma once

#include <vector>

class QObject;

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::Utils {

// The one way into a cue-sheet build, for the command line, the editing
// operations, the script API and the build dialogs: a build manager for
// these lists (copied in their order) runs its windowless build on the
// calling thread, or, asked to show dialogs in a program whose views have
// registered the windowed run, its run with dialogs over `parent`. True
// when the build succeeded; the manager has logged why it did not.
// `loadedAsIs` tells that the tree holds the project as it was loaded, with
// no edit since: a build whose inputs and outputs are all as the last good
// build recorded them then converts nothing.
bool RunCueSheetBuild(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                      const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                      const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
                      const std::vector<KfCore::KfOoLanguageSetting*>& languages,
                      KfCore::KfOoUserSettings* userSettings, bool showDialogs = false, QObject* parent = nullptr,
                      bool loadedAsIs = false);

} // namespace Qivx::Zel2::QivKestoForge::Utils
