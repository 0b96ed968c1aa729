#pragma once

#include <vector>

#include "framework/reflection/Attribute.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// The owner type that stands for "any class" in an enum display mark.
const TypeInfo& GetDefaultEnumTypeInfo();

// Which enum values a field offers. On a field it lists values that are shown
// (kind true) or hidden (kind false); on an enum member, kind false hides the
// member.
class KfEnumDisplayAttribute : public Attribute {
public:
    explicit KfEnumDisplayAttribute(int displayKind);
    KfEnumDisplayAttribute(int displayKind, std::vector<int> values);
    QIV_ATTRIBUTE_TYPE(KfEnumDisplayAttribute)

    // Whether a member carrying this mark is shown for an object of `owner`.
    bool IsShownFor(const TypeInfo& owner) const;

    const bool DisplayKind;
    const TypeInfo OwnerType;
    const std::vector<int> Values;
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
