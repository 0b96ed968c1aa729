#include "registry/KfEditRange.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

bool IsIntegerType(const TypeInfo& type)
{
    return type == TypeInfoOfUChar() || type == TypeInfoOfShort() || type == TypeInfoOfUShort() ||
           type == TypeInfoOfInt() || type == TypeInfoOfUInt() || type == TypeInfoOfLong() ||
           type == TypeInfoOfULong() || type == TypeInfoOfInt64() || type == TypeInfoOfUInt64();
}

bool IsFloatingType(const TypeInfo& type)
{
    return type == TypeInfoOfFloat() || type == TypeInfoOfDouble() || type == TypeInfoOfLongDouble();
}

// Beyond what a double can scale, rounding would change nothing.
double RoundHalfAwayFromZero(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled))
        return value;
    return std::round(scaled) / scale;
}

// Converting a double outside the target's range is undefined, so a bound
// is clamped first.
long long ClampToSigned(double wholeNumber)
{
    if (std::isnan(wholeNumber))
        return 0;
    if (wholeNumber < -kTwoTo63)
        return std::numeric_limits<long long>::min();
    if (wholeNumber >= kTwoTo63)
        return std::numeric_limits<long long>::max();
    return static_cast<long long>(wholeNumber);
}

std::string FixedText(double value, int decimals)
{
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
    return text;
}

} // namespace

std::optional<KfEditRange> KfEditRange::ForField(const Reflection::Field& field, const KfFieldEditorAttribute& editor)
{
    KfEditRange range;
    range.step_ = editor.Step;
    if (IsFloatingType(field.GetTypeInfo())) {
        range.floatingPoint_ = true;
        range.decimals_ = editor.Decimals > 0 ? editor.Decimals : 0;
        range.minimum_ = editor.Minimum;
        range.maximum_ = editor.Maximum;
        if (range.decimals_ >= 1) {
            range.minimum_ = RoundHalfAwayFromZero(range.minimum_, range.decimals_);
            range.maximum_ = RoundHalfAwayFromZero(range.maximum_, range.decimals_);
        }
        return range;
    }
    if (!IsIntegerType(field.GetTypeInfo()))
        return std::nullopt;

    // A fractional bound moves inwards to the nearest whole number.
    range.integerMinimum_ = ClampToSigned(std::ceil(editor.Minimum));
    const double maximum = std::floor(editor.Maximum);
    if (field.GetKey() == "KeyCode" || maximum >= kTwoTo64) {
        range.maximumAboveSigned_ = true;
        range.unsignedMaximum_ = std::numeric_limits<unsigned long long>::max();
    } else if (maximum >= kTwoTo63) {
        range.maximumAboveSigned_ = true;
        range.unsignedMaximum_ = static_cast<unsigned long long>(maximum);
    } else {
        range.integerMaximum_ = ClampToSigned(maximum);
    }
    return range;
}

bool KfEditRange::Contains(double value) const
{
    if (floatingPoint_)
        return value >= minimum_ && value <= maximum_;
    const double maximum = maximumAboveSigned_ ? static_cast<double>(unsignedMaximum_)
                                               : static_cast<double>(integerMaximum_);
    return value >= static_cast<double>(integerMinimum_) && value <= maximum;
}

bool KfEditRange::Contains(long long value) const
{
    if (floatingPoint_)
        return Contains(static_cast<double>(value));
    if (value < integerMinimum_)
        return false;
    return maximumAboveSigned_ || value <= integerMaximum_;
}

bool KfEditRange::Contains(unsigned long long value) const
{
    if (floatingPoint_)
        return Contains(static_cast<double>(value));
    if (integerMinimum_ > 0 && value < static_cast<unsigned long long>(integerMinimum_))
        return false;
    if (maximumAboveSigned_)
        return value <= unsignedMaximum_;
    return integerMaximum_ >= 0 && value <= static_cast<unsigned long long>(integerMaximum_);
}

std::string KfEditRange::MinimumText() const
{
    return floatingPoint_ ? FixedText(minimum_, decimals_) : std::to_string(integerMinimum_);
}

std::string KfEditRange::MaximumText() const
{
    if (floatingPoint_)
        return FixedText(maximum_, decimals_);
    return maximumAboveSigned_ ? std::to_string(unsignedMaximum_) : std::to_string(integerMaximum_);
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
