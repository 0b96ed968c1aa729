#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "editing/KfMaterialPaths.h"

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoMaterialInfoFile;
class KfOoSoundProgramBank;
class KfOoWaveformFolder;
class KfOoWorkUnit;

namespace Utils {

// Destination folders by object path, found once per run.
using WaveformFolderCache = std::unordered_map<std::string, KfOoWaveformFolder*>;

// The materials (each once) whose place below the source's material root
// the destination lacks. Throws as MakeRelativeMaterialPaths does.
std::vector<MaterialPathPair> FindMaterialsMissingInMaterialInfo(const std::vector<Selka::Selka2Object*>& materials,
                                                                 KfOoMaterialInfoFile* source,
                                                                 KfOoMaterialInfoFile* destination);

// Asked before regions move or are copied into another material
// information: whether the materials they lack there may be copied, and
// whether their files exist. `regions` holds waveform regions, or the
// materials themselves with `areMaterials`.
bool ConfirmMaterialCopyWhenOverWorkUnit(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                                         const std::vector<Selka::Selka2Object*>& regions, KfCoreManager* coreManager,
                                         Core::ComponentBase* sender, bool areMaterials = false);

// After the change: copies the missing materials' files and clones the
// materials (with the folders missing on their way) into the destination.
bool CopyMaterialsWhenOverWorkUnit(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                                   const std::vector<Selka::Selka2Object*>& objects, KfOoWorkUnit* sourceWorkUnit,
                                   KfOoWorkUnit* destinationWorkUnit, KfCoreManager* coreManager,
                                   bool areMaterials = false);

// Key groups whose sound program moves to a bank with another material
// information: copies the missing waveforms into the destination bank's
// material directory, registers them and points the key groups at them.
bool ReLinkKeyGroupMaterialsWhenOverWorkUnit(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                                             const std::vector<Selka::Selka2Object*>& keyGroups,
                                             KfOoSoundProgramBank* sourceBank, KfOoSoundProgramBank* destinationBank,
                                             KfCoreManager* coreManager);

// The deepest existing waveform folder of the destination along the path.
KfOoWaveformFolder* FindExistingWaveformFolder(KfOoMaterialInfoFile* destination, WaveformFolderCache& cache,
                                               const std::string& targetPath);

// Copies (without children) of the source material's folders that `rest`
// names, innermost first, each put below the next.
std::vector<KfOoWaveformFolder*> CloneMissingWaveformFolders(const std::string& rest, Selka::Selka2Object* material);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
