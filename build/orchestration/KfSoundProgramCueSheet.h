#pragma once

#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoCueSheet;
class KfOoSoundProgram;
class KfOoWorkUnit;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfObjectUtility {

// The names from the nearest sound-program bank above the object down to
// the object, joined by "_" (a program Piano in the bank Keys gives
// Keys_Piano); without a bank above, the names from the root down.
std::string GetIdentityPathName(const Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge::KfObjectUtility

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// Sound programs are built and previewed through a cue sheet made for them:
// one cue per program, named by the program's identity name, in the work
// unit "__qiv_preview_WorkUnit" (created when missing, never saved). The cue
// sheet is found again by its name and brought in step with the programs:
// cues of new programs are created, cues of no program deleted, and it keeps
// the list for the build. An empty name is formed from the first program
// ("__pcs_sp_" for a preview, "__bcs_spb_" for a build, then its identity
// name). Writes what it creates and deletes to the standard output. Null
// for an empty list or when the cue sheet cannot be made.
// A new hidden preview work unit "__qiv_preview_WorkUnit" in the project's
// work-unit folder, with the first bus map of the project's bus-map folder;
// null when it cannot be made.
KfCore::KfOoWorkUnit* CreatePreviewWorkUnit(KfCore::KfCoreManager* coreManager, Selka::Selka2Object* root);

KfCore::KfOoCueSheet* MakeSoundProgramCueSheet(KfCore::KfCoreManager* coreManager,
                                               std::vector<KfCore::KfOoSoundProgram*> soundPrograms,
                                               bool previewNaming, std::string name);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
