#pragma once

#include <QString>

#include "framework/reflection/Attribute.h"
#include "registry/KfAttributeFieldType.h"
#include "registry/KfTranslationContext.h"

// How a field or a class is shown. The texts arrive translated by the
// registration that builds the attribute.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// One per displayed field. The value type selects the editor the field gets
// when it has none of its own; the display name names the field in the edit
// checks' messages.
class KfFieldDisplayAttribute : public Attribute {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfAttributes::KfFieldDisplayAttribute")
public:
    KfFieldDisplayAttribute(int displayOrder, int displayWidth, int valueType, QString displayName,
                            QString description, bool displayFlag);
    KfFieldDisplayAttribute(int displayOrder, int displayWidth, KfAttributeFieldType valueType,
                            QString displayName, QString description, bool displayFlag);
    QIV_ATTRIBUTE_TYPE(KfFieldDisplayAttribute)

    // Smaller first among the fields shown for an object.
    const int DisplayOrder;
    const int DisplayWidth;
    // A KfAttributeFieldType number; it may name an id without an entry.
    const int ValueType;
    const QString DisplayName;
    const QString Description;
    const bool DisplayFlag;
};

// At most one per class: the class's display name in the edit checks' messages.
class KfObjectDisplayAttribute : public Attribute {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfAttributes::KfObjectDisplayAttribute")
public:
    KfObjectDisplayAttribute(int displayOrder, int displayValue, QString displayName, QString description);
    QIV_ATTRIBUTE_TYPE(KfObjectDisplayAttribute)

    const int DisplayOrder;
    const int DisplayValue;
    const QString DisplayName;
    const QString Description;
};

// One per property category that a class's fields use, in registration order.
// Its translation context is the one of the category texts.
class KfCategoryDisplayAttribute : public Attribute {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfAttributes::KfCategoryDisplayAttribute")
public:
    explicit KfCategoryDisplayAttribute(int categoryId) : CategoryId(categoryId) {}
    QIV_ATTRIBUTE_TYPE(KfCategoryDisplayAttribute)

    const int CategoryId;
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
