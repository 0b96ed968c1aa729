#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editing/KfMaterialFolderDrop.h"

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

// The common back end of paste and drop: decides by the pair of classes
// whether objects are moved, copied, made from materials, assigned or linked,
// asks about name conflicts and references across cue sheets first, and
// repairs the references of what it made.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// Drop modes.
constexpr int kDropModeDrop = 0;
constexpr int kDropModeCopy = 1;
constexpr int kDropModeMove = 2;
// Drop flag: an external cue link made by the drop names no cue sheet.
constexpr int kDropFlagNoExternalCueSheet = 0x08000000;

// Words of the reference maps.
constexpr unsigned int kRefReLink = 0x1;
constexpr unsigned int kRefConvertExternal = 0x10;
constexpr unsigned int kRefCarriedAlong = 0x1000;
constexpr unsigned int kRefDuplicateInDestination = 0x10000;

using ReferenceMap = std::unordered_map<Selka::Selka2Object*, unsigned int>;
// (source, what was made from it), in creation order.
using DropPairList = std::vector<std::pair<Selka::Selka2Object*, Selka::Selka2Object*>>;

int GetDragDropKind(const Selka::Selka2Object* object);
// 1, 2 or 3; 0 when the table has no such pair.
int LookUpDropRule(int sourceKind, int targetKind);
int LookUpDropRule(const Selka::Selka2Object* source, const Selka::Selka2Object* target);
// 0 none, 1 assign or link, 2 move only, 3 copy or move.
int GetDropAction(const Selka::Selka2Object* source, const Selka::Selka2Object* target,
                  const Selka::Selka2Object* insertBefore);

ReferenceMap CollectCueLinkReferences(const std::vector<Selka::Selka2Object*>& sources, Selka::Selka2Object* target);
ReferenceMap CollectActionTrackReferences(const std::vector<Selka::Selka2Object*>& sources,
                                          Selka::Selka2Object* target);
// True when a source's name is taken at the target; fills the paths to ask
// about and the unique names to use.
bool FindNameConflicts(const std::vector<Selka::Selka2Object*>& sources, Selka::Selka2Object* target,
                       const ReferenceMap& linkMap, const ReferenceMap& actionMap,
                       std::vector<std::string>& conflictPaths, DropRenameMap& renameMap);

std::vector<Selka::Selka2Object*> DropObjects(KfCoreManager* coreManager,
                                              const std::vector<Selka::Selka2Object*>& sources,
                                              Selka::Selka2Object* target, Selka::Selka2Object* insertBefore, int mode,
                                              int dropFlags, Core::ComponentBase* sender);
Selka::Selka2Object* DropObject(KfCoreManager* coreManager, Selka::Selka2Object* source, Selka::Selka2Object* target,
                                Selka::Selka2Object* insertBefore, int mode, int dropFlags, int folderChoice,
                                const DropRenameMap& renameMap, DropPairList& createdPairs,
                                Core::ComponentBase* sender);

// Repairs after creation, each one undoable update.
void ReLinkActionTrackTargets(KfCoreManager* coreManager, const DropPairList& createdPairs);
void ReLinkCueLinksToSameNamedCue(KfCoreManager* coreManager, const std::vector<Selka::Selka2Object*>& links);
void RenameAndReLinkCueLinks(KfCoreManager* coreManager, const DropPairList& createdPairs);
void ConvertToExternalCueLink(KfCoreManager* coreManager, Selka::Selka2Object* cueOrLink);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
