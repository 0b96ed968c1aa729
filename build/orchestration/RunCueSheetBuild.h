#pragma once

#include <vector>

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
// operations and the script API: a build manager for these lists (copied in
// their order) runs its windowless build on the calling thread. True when
// the build succeeded; the manager has logged why it did not.
bool RunCueSheetBuild(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                      const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                      const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
                      const std::vector<KfCore::KfOoLanguageSetting*>& languages,
                      KfCore::KfOoUserSettings* userSettings);

} // namespace Qivx::Zel2::QivKestoForge::Utils
