#include "registry/KfDisplayAttributes.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

KfFieldDisplayAttribute::KfFieldDisplayAttribute(int displayOrder, int displayWidth, int valueType,
                                                 QString displayName, QString description, bool displayFlag)
    : DisplayOrder(displayOrder), DisplayWidth(displayWidth), ValueType(valueType),
      DisplayName(std::move(displayName)), Description(std::move(description)), DisplayFlag(displayFlag)
{
}

KfFieldDisplayAttribute::KfFieldDisplayAttribute(int displayOrder, int displayWidth, KfAttributeFieldType valueType,
                                                 QString displayName, QString description, bool displayFlag)
    : KfFieldDisplayAttribute(displayOrder, displayWidth, static_cast<int>(valueType), std::move(displayName),
                              std::move(description), displayFlag)
{
}

KfObjectDisplayAttribute::KfObjectDisplayAttribute(int displayOrder, int displayValue, QString displayName,
                                                   QString description)
    : DisplayOrder(displayOrder), DisplayValue(displayValue), DisplayName(std::move(displayName)),
      Description(std::move(description))
{
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
