#pragma once

#include <map>
#include <string>

class QWidget;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

// Moving one project object to a new parent (in front of a sibling when
// given) as one undoable edit, keeping files, material links, cue names and
// ids and action targets consistent.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// Name of a moved cue, cue folder or cue sheet -> the name it must get.
using MoveRenameMap = std::map<std::string, std::string>;

// True when the object is where it was asked to be (also when nothing had to
// change). Every refusal is checked before anything changes; those with a
// reason are logged at level 4.
bool MoveObject(KfCoreManager* coreManager, Selka::Selka2Object* object, Selka::Selka2Object* newParent,
                Selka::Selka2Object* before, Core::ComponentBase* sender, QWidget* widget);
bool MoveObjectInternal(KfCoreManager* coreManager, Selka::Selka2Object* object, Selka::Selka2Object* newParent,
                        Selka::Selka2Object* before, const MoveRenameMap& renameMap, Core::ComponentBase* sender,
                        QWidget* widget);
// The refusals of the move, without moving anything.
bool CheckMoveObject(KfCoreManager* coreManager, Selka::Selka2Object* object, Selka::Selka2Object* newParent,
                     Selka::Selka2Object* before, const MoveRenameMap& renameMap, Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
