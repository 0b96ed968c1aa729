#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/reflection/Attribute.h"
#include "framework/reflection/TypeInfo.h"

// Class attributes about references to a class's objects, its list view and
// its place in the drop rules.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// Objects of `LinkedType` (or of classes listing it among their bases) refer
// to objects of the carrying class through the fields `FieldNames`. The
// reference searches skip an attribute whose first link number is 0.
class KfLinkedFieldAttribute : public Attribute {
public:
    KfLinkedFieldAttribute(int linkKind, const TypeInfo& linkedType, bool linkFlag, std::vector<std::string> fieldNames,
                           int linkNumber1, int linkNumber2)
        : LinkKind(linkKind), LinkedType(linkedType), LinkFlag(linkFlag), FieldNames(std::move(fieldNames)),
          LinkNumber1(linkNumber1), LinkNumber2(linkNumber2)
    {
    }
    QIV_ATTRIBUTE_TYPE(KfLinkedFieldAttribute)

    // One bit: where the reference search looks for referring objects.
    const int LinkKind;
    const TypeInfo LinkedType;
    const bool LinkFlag;
    const std::vector<std::string> FieldNames;
    const int LinkNumber1;
    const int LinkNumber2;
};

// The types whose objects the class's list view shows, in order.
class KfListDisplayAttribute : public Attribute {
public:
    explicit KfListDisplayAttribute(std::vector<TypeInfo> listedTypes) : ListedTypes(std::move(listedTypes)) {}
    QIV_ATTRIBUTE_TYPE(KfListDisplayAttribute)

    const std::vector<TypeInfo> ListedTypes;
};

// The class's object kind in the drop-rule table; several classes share one.
class KfDragDropAttribute : public Attribute {
public:
    explicit KfDragDropAttribute(int dragDropKind) : DragDropKind(dragDropKind) {}
    QIV_ATTRIBUTE_TYPE(KfDragDropAttribute)

    const int DragDropKind;
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
