#include "registry/KfEnumDisplayAttribute.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

// Never the type of an object, so a mark for it is a mark for every owner.
enum class AnyOwner : int {};

} // namespace

const TypeInfo& GetDefaultEnumTypeInfo()
{
    return TypeInfoOf<AnyOwner>();
}

KfEnumDisplayAttribute::KfEnumDisplayAttribute(int displayKind)
    : DisplayKind(displayKind != 0), OwnerType(GetDefaultEnumTypeInfo())
{
}

KfEnumDisplayAttribute::KfEnumDisplayAttribute(int displayKind, std::vector<int> values)
    : DisplayKind(displayKind != 0), OwnerType(GetDefaultEnumTypeInfo()), Values(std::move(values))
{
}

bool KfEnumDisplayAttribute::IsShownFor(const TypeInfo& owner) const
{
    if (OwnerType == GetDefaultEnumTypeInfo())
        return DisplayKind;
    return DisplayKind && OwnerType == owner;
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
