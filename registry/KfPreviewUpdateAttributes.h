#pragma once

#include <string>
#include <vector>

#include "framework/reflection/Attribute.h"

// What a running preview must update when an object of the class is created,
// deleted, moved or changed: one attribute per operation, each a set of
// processing bits. A class without the attribute of an operation gets the
// preview's handling of unsupported objects.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

class KfPreviewUpdateAttribute : public Attribute {
public:
    explicit KfPreviewUpdateAttribute(int processingBits) : ProcessingBits(processingBits) {}
    QIV_ATTRIBUTE_TYPE(KfPreviewUpdateAttribute)

    const int ProcessingBits;
};

class KfPreviewUpdateObjectCreateProcessingAttribute : public KfPreviewUpdateAttribute {
public:
    using KfPreviewUpdateAttribute::KfPreviewUpdateAttribute;
    QIV_ATTRIBUTE_TYPE(KfPreviewUpdateObjectCreateProcessingAttribute)
};

class KfPreviewUpdateObjectDeleteProcessingAttribute : public KfPreviewUpdateAttribute {
public:
    using KfPreviewUpdateAttribute::KfPreviewUpdateAttribute;
    QIV_ATTRIBUTE_TYPE(KfPreviewUpdateObjectDeleteProcessingAttribute)
};

class KfPreviewUpdateObjectMoveProcessingAttribute : public KfPreviewUpdateAttribute {
public:
    using KfPreviewUpdateAttribute::KfPreviewUpdateAttribute;
    QIV_ATTRIBUTE_TYPE(KfPreviewUpdateObjectMoveProcessingAttribute)
};

class KfPreviewUpdateObjectParameChangeProcessingAttribute : public KfPreviewUpdateAttribute {
public:
    using KfPreviewUpdateAttribute::KfPreviewUpdateAttribute;
    QIV_ATTRIBUTE_TYPE(KfPreviewUpdateObjectParameChangeProcessingAttribute)

    // The keys whose change the bits apply to; empty as constructed.
    const std::vector<std::string> ChangedKeys{};
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
