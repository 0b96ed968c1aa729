#pragma once

#include <string>

#include "framework/reflection/Attribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// How a field's value is edited: editor kind, display format, range and
// read-only mark. Attached to a field, it wins over the editor of the field's
// value type. The maximum is given (and stored) before the minimum.
class KfFieldEditorAttribute : public Attribute {
public:
    // The numeric editor (kind 6) with one range.
    KfFieldEditorAttribute(std::string displayFormat, bool editorOption, double maximum, double minimum, double step,
                           int decimals, bool readOnly);
    // The numeric editor (kind 6) with a second range.
    KfFieldEditorAttribute(std::string displayFormat, bool editorOption, double maximum, double minimum, double step,
                           int decimals, double secondMaximum, double secondMinimum, double secondValue,
                           bool readOnly);
    // An editor without range.
    KfFieldEditorAttribute(int editorKind, std::string displayFormat, bool editorOption, bool readOnly);
    KfFieldEditorAttribute(int editorKind, std::string displayFormat, bool readOnly);
    QIV_ATTRIBUTE_TYPE(KfFieldEditorAttribute)

    static constexpr int kNumericEditor = 6;

    // 0 to 8; a field whose editor has kind 2 is a value class of its own for
    // the edit operations.
    const int EditorKind;
    // Composite-format text such as "{0:F2}" or "{0} msec"; values are shown
    // as stored, never scaled.
    const std::string DisplayFormat;
    const bool EditorOption;
    const bool HasRange;
    const double Maximum;
    const double Minimum;
    const double Step;
    // Decimal places of floating-point values, for rounding the bounds and
    // printing them.
    const int Decimals;
    const bool HasSecondRange;
    const double SecondMaximum;
    const double SecondMinimum;
    const double SecondValue;
    // Every edit of the field is refused.
    const bool ReadOnly;
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
