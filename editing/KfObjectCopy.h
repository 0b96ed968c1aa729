#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

// Copying one project object with everything below it into a destination
// as one undoable edit, and the check whether it may be pasted there.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// Source name -> the name its copy must get.
using CopyNameMap = std::map<std::string, std::string>;
// (source object, its copy), for the descendants of both.
using CopyPairList = std::vector<std::pair<Selka::Selka2Object*, Selka::Selka2Object*>>;

// Whether the object may be pasted under the destination. Refusals about
// start markers are logged at level 4; the material question goes through
// the core manager's prompt.
bool CanPasteObject(KfCoreManager* coreManager, Selka::Selka2Object* object, Selka::Selka2Object* destination,
                    Core::ComponentBase* sender);

// The copy (for a DSP effect, the copy on the destination bus), placed in
// front of `before` when given, with its names, ids and references
// repaired; null, with nothing changed, when the paste is refused or the
// tree does not take the copy.
Selka::Selka2Object* CopyObjectInternal(KfCoreManager* coreManager, Selka::Selka2Object* object,
                                        Selka::Selka2Object* destination, Selka::Selka2Object* before,
                                        const CopyNameMap& nameMap, Core::ComponentBase* sender, QWidget* widget);
Selka::Selka2Object* CopyObject(KfCoreManager* coreManager, Selka::Selka2Object* object,
                                Selka::Selka2Object* destination, Selka::Selka2Object* before,
                                Core::ComponentBase* sender, QWidget* widget);
// As CopyObjectInternal, then appends the descendants of the source and of
// the copy to `pairs`, position by position in tree order.
Selka::Selka2Object* CopyObjectWithPairs(KfCoreManager* coreManager, Selka::Selka2Object* object,
                                         Selka::Selka2Object* destination, Selka::Selka2Object* before,
                                         CopyPairList& pairs, const CopyNameMap& nameMap,
                                         Core::ComponentBase* sender, QWidget* widget);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
