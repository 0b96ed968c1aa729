#pragma once

#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Manager;
class Selka2Object;
} // namespace Qivx::Selka

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The information XML written beside a KCB ("<cue sheet>_kcb_info.xml"): an
// object-tree file holding a copy of the cue sheet in which each cue tells
// whether its waveforms play from memory, from a stream or both, and each
// waveform region holds a copy of the waveform the build used for the
// language. The copies live in a manager of the writer's own; the project
// is only read. Reports through the core manager's log.
class KcbInfoXml {
public:
    explicit KcbInfoXml(KfCore::KfCoreManager* coreManager) : mCoreManager(coreManager) {}

    // True when the file beside `kcbPath` holds the description, also when
    // it already did and was left untouched.
    bool Make(KfCore::KfOoCueSheet* cueSheet, const std::string& kcbPath, KfCore::KfOoTargetConfigBase* target,
              KfCore::KfOoLanguageSetting* language, std::vector<KfCore::KfOoLanguageSetting*> languageSettings);
    // The file beside the KCB: the folder of `kcbPath`, "/", the sheet's
    // name and "_kcb_info.xml".
    static std::string PathOf(const KfCore::KfOoCueSheet* cueSheet, const std::string& kcbPath);
    // Writes the tree below `root` to the path through a temporary file,
    // making the missing folders; an identical file is left untouched.
    bool SaveFile(std::string path, Selka::Selka2Object* root, Selka::Selka2Manager* manager);

private:
    KfCore::KfCoreManager* mCoreManager = nullptr;
    // The levels the description adds below the sheet's deepest objects: a
    // cue's build information, a region's waveform copy with its own tree.
    int mLevelsAdded = 0;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
