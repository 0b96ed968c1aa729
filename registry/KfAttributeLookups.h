#pragma once

#include <string>
#include <vector>

#include "framework/reflection/Attribute.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfFieldEditorAttribute.h"

namespace Qivx::Selka { class Selka2Object; }

// What the edit checks, the enum choices, the reference searches and the drop
// rules read of the attributes.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// The attribute as its own class, or null when it is of another class (a
// subclass does not count).
template <class A>
const A* AttributeAs(const Attribute* attribute)
{
    if (!attribute || attribute->GetTypeInfo() != TypeInfoOf<A>())
        return nullptr;
    return static_cast<const A*>(attribute);
}

// The create commands registered with the class itself, in registration
// order; those of its bases are not included. Throws the registry's error
// for an unregistered class.
std::vector<const KfCreateAttribute*> CollectFieldsWithCreateAttribute(const TypeInfo& classType);

// The field's display attribute, from the class's own field of that key, else
// from its bases' in order; null when none.
const KfFieldDisplayAttribute* GetFieldDisplayAttribute(const ClassTypeInfo& classInfo, const std::string& key);

// The effective editor of a field: its own editor attribute; else, when it
// has a display attribute, the editor of the value type that it names; else
// none, and the field cannot be edited through the edit checks. The
// value-type table must be registered.
const KfFieldEditorAttribute* GetFieldEditorAttribute(const ClassTypeInfo& classInfo, const std::string& key);
// The same with the display attribute already at hand (or null).
const KfFieldEditorAttribute* ResolveFieldEditorAttribute(const ClassTypeInfo& classInfo, const std::string& key,
                                                          const KfFieldDisplayAttribute* display);

// The values offered as choices for the enum field `key`, ascending: a value
// listed by a hiding attribute of the field is left out (even when a showing
// one lists it too); a value listed by a showing attribute is offered; any
// other value is offered unless its member's display mark hides it for the
// context object's class (for any class when there is no context).
std::vector<int> GetShownEnumValues(const EnumTypeInfo& enumInfo, const ClassTypeInfo& classInfo,
                                    const std::string& key, const Selka::Selka2Object* context = nullptr);

// The class's linked-field attributes, its own first, then (when asked) its
// bases' in base-list order.
std::vector<const KfLinkedFieldAttribute*> GetLinkedFieldAttributes(const ClassTypeInfo& classInfo, bool withBases);

// The kind of an object whose class has no drag-and-drop attribute of its
// own, and the kind of every DSP effect.
constexpr int kDefaultDragDropKind = 89;
constexpr int kDspEffectDragDropKind = 58;

// The object's kind in the drop rules: 33 or 49 for a TAVEN that is global or
// in the reference folder, 58 for every DSP effect, else its class's own
// drag-and-drop kind (bases not searched), else 89.
int GetDragDropKind(const Selka::Selka2Object* object);

// The kind of a TAVEN by its reference type: 33 global, 49 reference folder,
// 0 for a TAVEN of a cue sheet, which takes its class's kind.
int GetTavenDragDropKind(int tavenReferenceType);

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
