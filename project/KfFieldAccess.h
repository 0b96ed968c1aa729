#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/reflection/Field.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfLinkedFieldAttribute;
}

// Typed reads behind the deletion's repair of references to the objects it
// deletes. Typed reads throw Qivx::FrameworkError ("ERROR! Filed getter is
// undefined", "type error"); these rules let it pass to the deletion's caller.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoUserSettings;

// Referring class -> its fields that can refer to objects of the class being
// deleted.
using ReferenceFieldTable = std::unordered_map<TypeInfo, std::vector<Reflection::Field>>;

// What the deletion does besides deleting its objects: further objects to
// delete, fields to clear per object, and fields to point at a replacement
// per object. Each list keeps the order in which entries were made.
struct KfDeleteReferences {
    using Object = Selka::Selka2Object;
    using Replacement = std::pair<Object*, Reflection::Field>;

    std::vector<Object*> objectsToDelete;
    std::vector<std::pair<Object*, std::vector<Reflection::Field>>> fieldsToClear;
    std::vector<std::pair<Object*, std::vector<Replacement>>> replacements;

    bool HasFieldsToClear(const Object* object) const;
    bool HasReplacement(const Object* object) const;
};

// Names the first reference of the referring object to an object being
// deleted: that object's name and the field's display name (its key when it
// has none). Both stay empty when nothing refers. Always true.
bool DescribeReference(const ReferenceFieldTable& table, const TypeInfo& referringClass,
                       const Selka::Selka2Object* referringObject, const std::vector<Selka::Selka2Object*>& deleting,
                       std::string& name, std::string& fieldName);

// Deleting beat syncs clears "TargetBeatSyncLabel" of the action tracks of
// their cue that target a label of a deleted beat sync.
void CollectBeatSyncLabelReferences(const ReferenceFieldTable& table, const TypeInfo& deletedClass,
                                    const KfAttributes::KfLinkedFieldAttribute& attribute,
                                    const std::vector<Selka::Selka2Object*>& deleting, KfDeleteReferences& result);

// Deleting a bus deletes the links to it when it sits directly in a DSP
// setting (or a same-named bus deleted with it does); otherwise the links
// are pointed at the same-named object of its DSP setting.
void CollectBusLinkReferences(ReferenceFieldTable& table, const TypeInfo& deletedClass,
                              const KfAttributes::KfLinkedFieldAttribute& attribute,
                              Selka::Selka2Object* referringObject, const std::vector<Selka::Selka2Object*>& deleting,
                              KfDeleteReferences& result);

// True when the user settings ask for single-cue builds in preview mode.
bool IsSingleCueBuildPreview(const KfOoUserSettings* settings);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
