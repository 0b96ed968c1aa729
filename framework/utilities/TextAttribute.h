#pragma once

#include <string>
#include <utility>

#include "framework/reflection/Attribute.h"

namespace Qivx {

// A fixed UTF-8 text attached to a class, field or enumeration value.
class TextAttribute : public Attribute {
public:
    explicit TextAttribute(std::string text) : text_(std::move(text)) {}
    QIV_ATTRIBUTE_TYPE(TextAttribute)
    virtual const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The property category a field is shown under, as its display text.
class CategoryAttribute : public Attribute {
public:
    explicit CategoryAttribute(std::string category) : category_(std::move(category)) {}
    QIV_ATTRIBUTE_TYPE(CategoryAttribute)
    const std::string& Category() const { return category_; }

private:
    std::string category_;
};

} // namespace Qivx
