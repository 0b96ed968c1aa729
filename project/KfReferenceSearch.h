#pragma once

#include <unordered_map>
#include <vector>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Reflection {
class Field;
}
namespace Qivx::Selka {
class Selka2Object;
}
namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfLinkedFieldAttribute;
}

// Searches that follow references between objects rather than the tree:
// who refers to an object, which cue an external link designates, which
// cues a cue reaches. They change nothing. The KfSearchObjectUtility members
// of these searches are defined beside them.
namespace Qivx::Zel2::QivKestoForge::KfCore {

using LinkedFieldAttributes = std::vector<const KfAttributes::KfLinkedFieldAttribute*>;

// The reference fields of each referring class that a set of linked-field
// attributes names, looked up once so that testing an object costs one map
// look-up per attribute. The field records belong to the class registry,
// which lives as long as the program.
struct LinkedFieldIndex {
    std::unordered_map<TypeInfo, std::vector<const Reflection::Field*>, TypeInfoHash> fields;
    // Referring class -> its registered derived classes, for the attributes
    // that let derived classes count.
    std::unordered_map<TypeInfo, std::vector<TypeInfo>, TypeInfoHash> derived;
};

LinkedFieldIndex BuildLinkedFieldIndex(const LinkedFieldAttributes& attributes);
// The linked-field attributes of the object's class and of its bases.
LinkedFieldAttributes GetLinkedFieldAttributesOf(const Selka::Selka2Object* object);

// True when `object` holds `target` in one of the fields the attributes
// name for its class. Throws the registry's error for a field without getter.
bool RefersToObject(const Selka::Selka2Object* object, const Selka::Selka2Object* target,
                    const LinkedFieldAttributes& attributes, const LinkedFieldIndex& index);

// Appends every object below `root` (and `root` itself first, unless it is
// the top of its tree) that refers to one of `targets` through a field the
// attributes name, depth first.
void GetObjectListRefferedImpl(Selka::Selka2Object* root, std::vector<Selka::Selka2Object*>& result,
                               const std::vector<Selka::Selka2Object*>& targets,
                               const LinkedFieldAttributes& attributes);

// Cue chains are followed at most this deep.
inline constexpr int kLinkedCueDepthLimit = 8;

} // namespace Qivx::Zel2::QivKestoForge::KfCore
