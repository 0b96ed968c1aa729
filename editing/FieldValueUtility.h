#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QVariant>

#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfEnumDisplayAttribute;
class KfFieldEditorAttribute;
} // namespace Qivx::Zel2::QivKestoForge::KfAttributes

// Property values move between three forms: text (what a script sends),
// QVariant (what the edit checks work with) and Selka2Variant (what field
// changes and undo hold). The conversions go by the value type that the
// registry records for the field. Number texts are read and written in the C
// locale whatever the process's locale is. Nothing here throws: an unknown
// field, an unknown enum name or an unsupported type gives an empty or
// invalid value, which the edit checks then refuse.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// How a field is edited (ClassTypeInfo's field value kinds).
enum FieldValueKind : int {
    FieldValueKindNone = 0,
    FieldValueKindInteger = 1,
    FieldValueKindUInt64 = 2,
    FieldValueKindFloat = 3,
    FieldValueKindDouble = 4,
    FieldValueKindEnum = 5,
    FieldValueKindBool = 6,
    FieldValueKindObject = 7,
    FieldValueKindCategoryList = 8,
    FieldValueKindPrefetchTime = 9,
    FieldValueKindEditorKind2 = 10,
    FieldValueKindNoTransitionAllowedBlock = 11,
};

// The edit range of a field. Limits that are not set stay invalid.
struct FieldEditRange {
    int valueKind = FieldValueKindNone;
    QVariant minimum;
    QVariant maximum;
    QVariant step;
    int decimals = 0;
};

// A colour travels in a QVariant as its text (QivColor::ToString): the
// editing layer has no Qt Gui colour type. A QColor that a widget puts in a
// QVariant is taken through the conversion to QivColor that the views
// library registers.
class FieldValueUtility {
public:
    static QVariant TextToQVariant(const TypeInfo& valueType, const std::string& text);
    static Selka::Selka2Variant QVariantToFieldValue(const ClassTypeInfo& classRecord, const std::string& fieldKey,
                                                     const QVariant& value);
    // The object's current value of the field.
    static QVariant GetFieldQVariant(Selka::Selka2Object* object, const ClassTypeInfo& classRecord,
                                     const std::string& fieldKey);
    static Selka::Selka2Variant GetFieldValue(Selka::Selka2Object* object, const ClassTypeInfo& classRecord,
                                              const std::string& fieldKey);
    // The static range of the field from its editor attribute (may be null).
    static FieldEditRange GetEditRange(const ClassTypeInfo& classRecord, const std::string& fieldKey,
                                       const KfAttributes::KfFieldEditorAttribute* editorAttribute);
};

// The field's value kind; 0 for a key the class does not have.
int GetFieldValueKind(const ClassTypeInfo& classRecord, const std::string& fieldKey);

// The enum record of the class's field; null when the key is not registered
// or its type is no registered enumeration.
const EnumTypeInfo* GetFieldEnumTypeInfo(const ClassTypeInfo& classRecord, const std::string& fieldKey);

// The first value, in the enum's order, whose display text is exactly the
// text; 0xFFFFFFFF with found false when none is.
unsigned int GetValueByDisplayText(const EnumTypeInfo& enumInfo, const QString& text, bool& found);
QString GetEnumDisplayText(const EnumTypeInfo& enumInfo, int value);
// The value's own display mark; null when it has none.
const KfAttributes::KfEnumDisplayAttribute* GetValueDisplayAttribute(const EnumTypeInfo& enumInfo, int value);
// The values that the field offers for the object (or for any class when
// there is no object), in the enum's order.
std::vector<unsigned int> GetOfferedEnumValues(const EnumTypeInfo& enumInfo, const ClassTypeInfo& classRecord,
                                               const std::string& fieldKey, const Selka::Selka2Object* object);

namespace Utils {

// 20 log10 of the amplitude taken to two decimals; never below -192.
double ToDecibel(double amplitude);
// Half away from zero, to a 32-bit integer; a value beyond its range
// saturates.
int RoundToInt(double value);
// Half away from zero at `decimals` places, through a 32-bit integer (a
// scaled value beyond its range saturates); decimals <= 0 only rounds.
float RoundToDecimalsAsFloat(double value, int decimals);
// Half away from zero at `decimals` places, through a 64-bit integer.
double RoundToDecimals(double value, int decimals);
// Whether the field holds a volume of the object's class.
bool IsVolumeField(const std::string& fieldKey, const Selka::Selka2Object* object);

// The names of the categories that apply to the object joined by ", ";
// "Dependent Parent (...)" when they come from a parent.
QString GetCategoryObjectsText(Selka::Selka2Object* object);
// The names of the blocks of the object's cue that its
// "NoTransitionAllowedBlock" lists, each followed by ", ".
QString GetNoTransitionAllowedBlockText(Selka::Selka2Object* object);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore

Q_DECLARE_METATYPE(Qivx::Graphics::QivColor)
