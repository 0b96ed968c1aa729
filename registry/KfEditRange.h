#pragma once

#include <optional>
#include <string>

#include "framework/reflection/Field.h"
#include "registry/KfFieldEditorAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// The range that an edit of a numeric field must respect, from the field's
// effective editor: both bounds inclusive. Integer fields compare whole
// numbers exactly over the full 64-bit range; floating-point fields with one
// or more decimals have their bounds rounded to them, half away from zero.
class KfEditRange {
public:
    // None for a field that holds neither an integer nor a floating-point
    // value. The field "KeyCode" reaches up to the largest 64-bit value.
    static std::optional<KfEditRange> ForField(const Reflection::Field& field, const KfFieldEditorAttribute& editor);

    bool IsFloatingPoint() const { return floatingPoint_; }
    // 0 for integer fields.
    int Decimals() const { return decimals_; }
    double Step() const { return step_; }

    // The value as parsed, never a single-precision copy: a float field
    // whose minimum is 0.01 accepts 0.01 itself. NaN is never inside.
    bool Contains(double value) const;
    bool Contains(long long value) const;
    bool Contains(unsigned long long value) const;

    // Fixed-point, with the range's decimals.
    std::string MinimumText() const;
    std::string MaximumText() const;

private:
    KfEditRange() = default;

    bool floatingPoint_ = false;
    int decimals_ = 0;
    double step_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    // Integer bounds; an upper bound beyond the signed range is kept unsigned.
    long long integerMinimum_ = 0;
    long long integerMaximum_ = 0;
    bool maximumAboveSigned_ = false;
    unsigned long long unsignedMaximum_ = 0;
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
