#pragma once

#include <string>
#include <vector>

#include <QStringList>

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// Copies the files and folders into the directory of `parent` (a waveform
// folder, or a cue sheet for its work unit's material root, which then gets
// a cue per added file) and answers the materials made or found for them.
// Nothing is registered when a destination would overwrite another file:
// there is no one to ask here.
std::vector<Selka::Selka2Object*> RegisterMaterial(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                   const QStringList& files, Core::ComponentBase* sender);
std::vector<Selka::Selka2Object*> RegisterMaterial(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                   const std::vector<std::string>& files,
                                                   Core::ComponentBase* sender);

// Refreshes the source paths below the folders (or the waveform sub folders
// below other objects) and registers every file on disk that no material
// refers to yet. False for an empty list.
bool RegisterUnregisteredMaterials(const std::vector<Selka::Selka2Object*>& objects, KfCoreManager* coreManager);

// A waveform sub folder for every directory below the folders' directories.
// False when none of the objects is a waveform folder.
bool CreateSubFoldersFromDirectories(const std::vector<Selka::Selka2Object*>& objects, KfCoreManager* coreManager);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
