#include "registry/KfFieldEditorAttribute.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

KfFieldEditorAttribute::KfFieldEditorAttribute(std::string displayFormat, bool editorOption, double maximum,
                                               double minimum, double step, int decimals, bool readOnly)
    : EditorKind(kNumericEditor), DisplayFormat(std::move(displayFormat)), EditorOption(editorOption), HasRange(true),
      Maximum(maximum), Minimum(minimum), Step(step), Decimals(decimals), HasSecondRange(false), SecondMaximum(0),
      SecondMinimum(0), SecondValue(0), ReadOnly(readOnly)
{
}

KfFieldEditorAttribute::KfFieldEditorAttribute(std::string displayFormat, bool editorOption, double maximum,
                                               double minimum, double step, int decimals, double secondMaximum,
                                               double secondMinimum, double secondValue, bool readOnly)
    : EditorKind(kNumericEditor), DisplayFormat(std::move(displayFormat)), EditorOption(editorOption), HasRange(true),
      Maximum(maximum), Minimum(minimum), Step(step), Decimals(decimals), HasSecondRange(true),
      SecondMaximum(secondMaximum), SecondMinimum(secondMinimum), SecondValue(secondValue), ReadOnly(readOnly)
{
}

KfFieldEditorAttribute::KfFieldEditorAttribute(int editorKind, std::string displayFormat, bool editorOption,
                                               bool readOnly)
    : EditorKind(editorKind), DisplayFormat(std::move(displayFormat)), EditorOption(editorOption), HasRange(false),
      Maximum(0), Minimum(0), Step(0), Decimals(0), HasSecondRange(false), SecondMaximum(0), SecondMinimum(0),
      SecondValue(0), ReadOnly(readOnly)
{
}

KfFieldEditorAttribute::KfFieldEditorAttribute(int editorKind, std::string displayFormat, bool readOnly)
    : KfFieldEditorAttribute(editorKind, std::move(displayFormat), false, readOnly)
{
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
