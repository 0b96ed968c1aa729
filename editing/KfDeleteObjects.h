#pragma once

#include <vector>

class QWidget;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoSoundProgramBank;
class KfOoWorkUnitFile;
class KfOoWorkUnitSubFolder;

namespace Utils {

using DeleteObjectList = std::vector<Selka::Selka2Object*>;

// The one deletion of the editing side: sorts the objects by kind and
// deletes each kind with its files, references and dependent items, in one
// undo group. The result is that of the last kind deleted; false when none
// was. Nothing is removed from disk outside the project's folder, and files
// go only once the references to their objects were released.
// `interactive` asks before files are removed and announces the removals to
// version control.
bool DeleteObjects(KfCoreManager* coreManager, DeleteObjectList objects, bool interactive,
                   Core::ComponentBase* sender, QWidget* parentWindow);
// False for an empty list, or one that holds an object that must not go.
bool CanDeleteObjects(DeleteObjectList objects);

// The file removals of the kinds that own files. Each checks every object
// before it removes anything; false when refused or a removal failed.
bool DeleteObjectFiles(KfCoreManager* coreManager, DeleteObjectList objects, bool interactive,
                       QWidget* parentWindow);
bool DeleteWorkUnitFiles(KfCoreManager* coreManager, std::vector<KfOoWorkUnitFile*> files, bool interactive,
                         QWidget* parentWindow);
bool DeleteWorkUnitFolderFiles(KfCoreManager* coreManager, std::vector<KfOoWorkUnitSubFolder*> folders,
                               bool interactive, QWidget* parentWindow);
bool DeleteSoundProgramBankFiles(KfCoreManager* coreManager, std::vector<KfOoSoundProgramBank*> banks,
                                 bool interactive, QWidget* parentWindow);

// Deletes buses, effects and sends of a mixer together with their
// counterparts in the mixer's snapshots.
bool DeleteDspObjects(KfCoreManager* coreManager, DeleteObjectList objects, Core::ComponentBase* sender);

// Frees an object that never entered the project: no undo, no events.
void DiscardObject(Selka::Selka2Object* object);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
