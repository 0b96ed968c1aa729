#include "editing/FieldValueUtility.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <QCoreApplication>
#include <QDebug>

#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "model/KfObjectQueries.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfEnumValueText.h"
#include "registry/KfFieldEditorAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using Selka::Selka2Variant;
using Selka::GetValueType;
using Selka::ValueType;

const Reflection::Field* FindField(const ClassTypeInfo& classRecord, const std::string& key)
{
    bool found = false;
    const Reflection::Field& field = classRecord.FindField(key, found);
    return found ? &field : nullptr;
}

// The text readers throw for a text that is no number or does not fit; the
// conversions then give 0.
template <class Read>
auto ReadNumber(const std::string& text, Read read) -> decltype(read(text))
{
    try {
        return read(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return {};
}

// The values of an integer type, as they behave in files and scripts
// (`long` and `unsigned long` are 32 bits wide); false for other types.
bool IntegerTypeLimits(ValueType type, long double& lowest, long double& highest)
{
    switch (type) {
    case ValueType::Short:
        lowest = std::numeric_limits<std::int16_t>::min();
        highest = std::numeric_limits<std::int16_t>::max();
        return true;
    case ValueType::UShort:
        lowest = 0;
        highest = std::numeric_limits<std::uint16_t>::max();
        return true;
    case ValueType::Int:
    case ValueType::Long:
        lowest = std::numeric_limits<std::int32_t>::min();
        highest = std::numeric_limits<std::int32_t>::max();
        return true;
    case ValueType::UInt:
    case ValueType::ULong:
        lowest = 0;
        highest = std::numeric_limits<std::uint32_t>::max();
        return true;
    case ValueType::Int64:
        lowest = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
        highest = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
        return true;
    case ValueType::UInt64:
        lowest = 0;
        highest = static_cast<long double>(std::numeric_limits<std::uint64_t>::max());
        return true;
    default: return false;
    }
}

// Whether the value fits the integer type. A field without a range check
// would otherwise keep the low bits of a number too large for it. (A long
// double holds every 64-bit integer exactly.)
bool FitsIntegerType(const QVariant& value, ValueType type)
{
    long double lowest = 0;
    long double highest = 0;
    if (!IntegerTypeLimits(type, lowest, highest))
        return true;
    // An int given for an unsigned 32-bit field stands for its bits (-1 for
    // 0xFFFFFFFF), as the editing operations hand them; a script's number
    // never comes as one that is negative.
    if (value.userType() == QMetaType::Int && (type == ValueType::UInt || type == ValueType::ULong))
        return true;
    long double number = 0;
    bool ok = false;
    if (value.userType() == QMetaType::LongLong) {
        number = static_cast<long double>(value.toLongLong());
    } else if (value.userType() == QMetaType::ULongLong) {
        number = static_cast<long double>(value.toULongLong());
    } else if (const qlonglong whole = value.toLongLong(&ok); ok && value.userType() == QMetaType::QString) {
        number = static_cast<long double>(whole); // a text read exactly where it is an integer
    } else if (const qulonglong large = value.toULongLong(&ok); ok && value.userType() == QMetaType::QString) {
        number = static_cast<long double>(large);
    } else {
        number = static_cast<long double>(value.toDouble(&ok));
        if (!ok)
            return true; // no number: the conversion refuses it
    }
    return number >= lowest && number <= highest;
}

// An integer as written, never narrowed to the field's type: the edit check
// compares it with the field's range, so a number too large for its field
// is refused there instead of being saved wrapped. A number the type holds
// keeps the variant type the callers read (int, unsigned int, or the 64-bit
// ones); one beyond 64 bits, or negative for an unsigned type, stays a
// floating-point number for the check. A text that is no number reads as 0.
QVariant ReadWholeInteger(const std::string& text, ValueType type)
{
    const bool isSigned = type == ValueType::Short || type == ValueType::Int || type == ValueType::Long ||
                          type == ValueType::Int64;
    QVariant value;
    try {
        if (isSigned)
            value = QVariant::fromValue<qlonglong>(Selka::StringToInt64(text));
        else
            value = QVariant::fromValue<qulonglong>(Selka::StringToUInt64(text));
    } catch (const std::invalid_argument&) {
        value = QVariant::fromValue<qlonglong>(0);
    } catch (const std::out_of_range&) {
        return ReadNumber(text, Selka::StringToDouble);
    }
    if (type == ValueType::Int64 || type == ValueType::UInt64 || !FitsIntegerType(value, type))
        return value;
    if (isSigned || type == ValueType::UShort)
        return value.toInt();
    return value.toUInt();
}

// A floating number as written. One too large for the type stays a wider
// number (a double for a float, an infinity beyond a double), for the range
// check to refuse naming it, never stored as 0; one too small to be told from
// 0 is the type's nearest value, a zero. A text that is no number reads as 0.
QVariant ReadFloating(const std::string& text, bool single)
{
    try {
        return single ? QVariant(Selka::StringToFloat(text)) : QVariant(Selka::StringToDouble(text));
    } catch (const std::invalid_argument&) {
        return single ? QVariant(0.0f) : QVariant(0.0);
    } catch (const std::out_of_range&) {
    }
    double wide = 0;
    try {
        wide = Selka::StringToDouble(text);
    } catch (const std::out_of_range&) {
        // Beyond a double too: Qt's reader gives the infinity of an overflow
        // and the 0 of an underflow.
        wide = QString::fromStdString(text).trimmed().toDouble();
    }
    if (std::fabs(wide) > (single ? std::numeric_limits<float>::max() : std::numeric_limits<double>::max()))
        return wide;
    return single ? QVariant(static_cast<float>(wide)) : QVariant(wide);
}

// An editor's range wider than the 16-bit types lets through numbers they
// cannot hold; the wider types' ranges are limited where they are read.
void LimitToFieldType(FieldEditRange& range, ValueType type)
{
    long double lowest = 0;
    long double highest = 0;
    if ((type != ValueType::Short && type != ValueType::UShort) || !IntegerTypeLimits(type, lowest, highest))
        return;
    if (range.minimum.toLongLong() < lowest)
        range.minimum = static_cast<int>(lowest);
    if (range.maximum.toLongLong() > highest)
        range.maximum = static_cast<int>(highest);
}

// The value the field holds now, as the variant reads it; empty when the
// field cannot be read.
Selka2Variant ReadFieldVariant(Selka2Object* object, const Reflection::Field& field)
{
    if (!object || !field.HasGetter())
        return {};
    try {
        return Selka2Variant(field.GetTypeInfo(), field.GetTypedValue(object, field.GetTypeInfo()));
    } catch (const FrameworkError&) {
        return {};
    }
}

template <class T>
const T& Stored(const Selka2Variant& value)
{
    return *static_cast<const T*>(value.ValuePtr());
}

long long SignedOf(const Selka2Variant& value)
{
    long long number = 0;
    ReadProposedInteger(value, number);
    return number;
}

bool IsTextKey(const std::string& key)
{
    return key == "CategoryObjects" || key == "NoTransitionAllowedBlock";
}

QVariant ColorToQVariant(const Graphics::QivColor& color)
{
    return QString::fromStdString(Graphics::QivColor::ToString(color));
}

// Half away from zero; values beyond the target's range saturate instead of
// wrapping.
template <class Int>
Int RoundHalfAway(double value)
{
    if (std::isnan(value))
        return 0;
    double rounded = value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(rounded);
}

QVariant AsInt(double value) { return RoundHalfAway<int>(value); }

QVariant AsUInt64(double value)
{
    if (!(value > 0))
        return QVariant::fromValue<qulonglong>(0);
    if (value >= 18446744073709551615.0)
        return QVariant::fromValue(std::numeric_limits<qulonglong>::max());
    return QVariant::fromValue(static_cast<qulonglong>(value));
}

} // namespace

QVariant FieldValueUtility::TextToQVariant(const TypeInfo& valueType, const std::string& text)
{
    using namespace Selka;
    switch (GetValueType(valueType)) {
    case ValueType::String: return QString::fromStdString(text);
    case ValueType::Bool: return text == "True" || text == "true" || text == "TRUE";
    case ValueType::Short:
    case ValueType::Int:
    case ValueType::Long:
    case ValueType::Int64:
    case ValueType::UShort:
    case ValueType::UInt:
    case ValueType::ULong:
    case ValueType::UInt64: return ReadWholeInteger(text, GetValueType(valueType));
    case ValueType::Float: return ReadFloating(text, true);
    case ValueType::Double: return ReadFloating(text, false);
    case ValueType::Enum: {
        int value = 0;
        // An unknown name is refused, not thrown at the caller.
        if (!EnumTypeInfo::TryGetValue(valueType, text, value))
            return {};
        return value;
    }
    default: break;
    }
    qDebug() << "[FieldValueUtility::TextToQVariant] CANNOT CONVERT TO QVARIANT";
    return {};
}

Selka2Variant FieldValueUtility::QVariantToFieldValue(const ClassTypeInfo& classRecord, const std::string& fieldKey,
                                                     const QVariant& value)
{
    const Reflection::Field* field = FindField(classRecord, fieldKey);
    if (!field)
        return {};
    bool ok = true;
    if (!FitsIntegerType(value, GetValueType(field->GetTypeInfo())))
        return {};
    switch (GetValueType(field->GetTypeInfo())) {
    case ValueType::String: return value.toString().toStdString();
    case ValueType::Bool:
        if (value.userType() == QMetaType::QString)
            return value.toString() == QStringLiteral("True");
        return value.toBool();
    case ValueType::Short:
    case ValueType::Int: {
        int number = value.toInt(&ok);
        return ok ? Selka2Variant(number) : Selka2Variant();
    }
    case ValueType::Long: {
        qlonglong number = value.toLongLong(&ok);
        return ok ? Selka2Variant(static_cast<long>(static_cast<std::int32_t>(number))) : Selka2Variant();
    }
    case ValueType::Int64: {
        qlonglong number = value.toLongLong(&ok);
        return ok ? Selka2Variant(static_cast<long long>(number)) : Selka2Variant();
    }
    case ValueType::UShort:
    case ValueType::UInt: {
        unsigned int number = value.toUInt(&ok);
        return ok ? Selka2Variant(number) : Selka2Variant();
    }
    case ValueType::ULong: {
        qulonglong number = value.toULongLong(&ok);
        return ok ? Selka2Variant(static_cast<unsigned long>(static_cast<std::uint32_t>(number))) : Selka2Variant();
    }
    case ValueType::UInt64: {
        qulonglong number = value.toULongLong(&ok);
        return ok ? Selka2Variant(static_cast<unsigned long long>(number)) : Selka2Variant();
    }
    case ValueType::Float: {
        // A number no float holds would become an infinity.
        if (const double wide = value.toDouble(&ok); ok && std::isfinite(wide) &&
                                                     std::fabs(wide) > std::numeric_limits<float>::max())
            return {};
        float number = value.toFloat(&ok);
        return ok ? Selka2Variant(number) : Selka2Variant();
    }
    case ValueType::Double: {
        double number = value.toDouble(&ok);
        return ok ? Selka2Variant(number) : Selka2Variant();
    }
    case ValueType::Color: {
        // A widget's QColor: converted by what the views library registers;
        // where that library is absent no widget made one.
        if (value.userType() == QMetaType::QColor)
            return value.canConvert<Graphics::QivColor>() ? Selka2Variant(value.value<Graphics::QivColor>())
                                                          : Selka2Variant();
        int alpha = 0, red = 0, green = 0, blue = 0;
        if (!Graphics::QivColor::ParseComponents(value.toString().toStdString(), alpha, red, green, blue))
            return {};
        return Graphics::QivColor(alpha, red, green, blue);
    }
    case ValueType::Enum: {
        if (value.userType() == QMetaType::Int)
            return value.toInt();
        const EnumTypeInfo* enumInfo = EnumTypeInfo::FindEnumTypeInfo(field->GetTypeInfo());
        if (!enumInfo)
            return {};
        bool found = false;
        return static_cast<int>(GetValueByDisplayText(*enumInfo, value.toString(), found));
    }
    default: return {};
    }
}

QVariant FieldValueUtility::GetFieldQVariant(Selka2Object* object, const ClassTypeInfo& classRecord,
                                             const std::string& fieldKey)
{
    const Reflection::Field* field = FindField(classRecord, fieldKey);
    if (!field)
        return {};
    Selka2Variant value = ReadFieldVariant(object, *field);
    if (value.GetKind() == Selka2Variant::KindEmpty && !IsTextKey(fieldKey))
        return {};
    switch (GetValueType(field->GetTypeInfo())) {
    case ValueType::String: return QString::fromStdString(Stored<std::string>(value));
    case ValueType::Bool: return Stored<bool>(value);
    case ValueType::Short:
    case ValueType::Int:
    case ValueType::UShort:
    case ValueType::Enum: return static_cast<int>(SignedOf(value));
    case ValueType::Long:
    case ValueType::Int64: return QVariant::fromValue<qlonglong>(SignedOf(value));
    case ValueType::UInt: return Stored<unsigned int>(value);
    case ValueType::ULong:
    case ValueType::UInt64: return QVariant::fromValue<qulonglong>(static_cast<qulonglong>(SignedOf(value)));
    case ValueType::Float: return Stored<float>(value);
    case ValueType::Double: return Stored<double>(value);
    case ValueType::Uuid: return QString::fromStdString(value.ToString());
    case ValueType::Time: return QVariant::fromValue<qlonglong>(Stored<qiv_time>(value).GetSeconds());
    case ValueType::Color: return ColorToQVariant(Stored<Graphics::QivColor>(value));
    case ValueType::ObjectPointer: {
        Selka2Object* target = value.GetKind() == Selka2Variant::KindObject ? Stored<Selka2Object*>(value) : nullptr;
        return QString::fromStdString(target ? target->GetPath() : std::string());
    }
    default: break;
    }
    if (fieldKey == "CategoryObjects")
        return Utils::GetCategoryObjectsText(object);
    if (fieldKey == "NoTransitionAllowedBlock")
        return Utils::GetNoTransitionAllowedBlockText(object);
    return {};
}

Selka2Variant FieldValueUtility::GetFieldValue(Selka2Object* object, const ClassTypeInfo& classRecord,
                                              const std::string& fieldKey)
{
    const Reflection::Field* field = FindField(classRecord, fieldKey);
    if (!field)
        return {};
    Selka2Variant value = ReadFieldVariant(object, *field);
    switch (GetValueType(field->GetTypeInfo())) {
    case ValueType::String:
    case ValueType::Bool:
    case ValueType::Int:
    case ValueType::Long:
    case ValueType::Int64:
    case ValueType::UInt:
    case ValueType::ULong:
    case ValueType::UInt64:
    case ValueType::Float:
    case ValueType::Double:
    case ValueType::Color:
    case ValueType::ObjectPointer: return value;
    case ValueType::Short:
    case ValueType::UShort:
    case ValueType::Enum: return static_cast<int>(SignedOf(value));
    case ValueType::Uuid: return value.ToString();
    default: break;
    }
    if (IsTextKey(fieldKey))
        return Selka2Variant(object);
    return {};
}

FieldEditRange FieldValueUtility::GetEditRange(const ClassTypeInfo& classRecord, const std::string& fieldKey,
                                               const KfAttributes::KfFieldEditorAttribute* editorAttribute)
{
    FieldEditRange range;
    range.valueKind = GetFieldValueKind(classRecord, fieldKey);
    if (!editorAttribute)
        return range;
    const auto& editor = *editorAttribute;
    switch (range.valueKind) {
    case FieldValueKindInteger:
    case FieldValueKindPrefetchTime:
        range.minimum = AsInt(editor.Minimum);
        range.maximum = AsInt(editor.Maximum);
        range.step = AsInt(editor.Step);
        break;
    case FieldValueKindUInt64:
        range.minimum = AsUInt64(editor.Minimum);
        range.maximum = AsUInt64(editor.Maximum);
        range.step = AsUInt64(editor.Step);
        break;
    case FieldValueKindFloat:
        range.minimum = static_cast<float>(editor.Minimum);
        range.maximum = static_cast<float>(editor.Maximum);
        range.step = static_cast<float>(editor.Step);
        range.decimals = editor.Decimals;
        break;
    case FieldValueKindDouble:
        range.minimum = editor.Minimum;
        range.maximum = editor.Maximum;
        range.step = editor.Step;
        range.decimals = editor.Decimals;
        break;
    default: break;
    }
    if (range.valueKind == FieldValueKindInteger) {
        if (const Reflection::Field* field = FindField(classRecord, fieldKey))
            LimitToFieldType(range, GetValueType(field->GetTypeInfo()));
    }
    if (fieldKey == "KeyCode" && range.valueKind == FieldValueKindUInt64)
        range.maximum = QVariant::fromValue(std::numeric_limits<qulonglong>::max());
    return range;
}

int GetFieldValueKind(const ClassTypeInfo& classRecord, const std::string& fieldKey)
{
    if (fieldKey == "PrefetchTime")
        return FieldValueKindPrefetchTime;
    if (fieldKey == "MinNoteNumber" || fieldKey == "MaxNoteNumber" || fieldKey == "CentralNoteNumber" ||
        fieldKey == "VersionSDKToExport")
        return FieldValueKindNone;
    const Reflection::Field* field = FindField(classRecord, fieldKey);
    if (!field)
        return FieldValueKindNone;
    switch (GetValueType(field->GetTypeInfo())) {
    case ValueType::Enum: return FieldValueKindEnum;
    case ValueType::Bool: return FieldValueKindBool;
    case ValueType::Float: return FieldValueKindFloat;
    case ValueType::Double:
    case ValueType::LongDouble: return FieldValueKindDouble;
    case ValueType::Int:
    case ValueType::UInt:
    case ValueType::Long:
    case ValueType::ULong:
    case ValueType::Int64:
    case ValueType::Short:
    case ValueType::UShort: return FieldValueKindInteger;
    case ValueType::UInt64: return FieldValueKindUInt64;
    case ValueType::ObjectPointer: return FieldValueKindObject;
    default: break;
    }
    if (fieldKey == "CategoryObjects")
        return FieldValueKindCategoryList;
    if (fieldKey == "NoTransitionAllowedBlock")
        return FieldValueKindNoTransitionAllowedBlock;
    const KfAttributes::KfFieldEditorAttribute* editor = KfAttributes::GetFieldEditorAttribute(classRecord, fieldKey);
    if (editor && editor->EditorKind == 2)
        return FieldValueKindEditorKind2;
    return FieldValueKindNone;
}

const EnumTypeInfo* GetFieldEnumTypeInfo(const ClassTypeInfo& classRecord, const std::string& fieldKey)
{
    const Reflection::Field* field = FindField(classRecord, fieldKey);
    return field ? EnumTypeInfo::FindEnumTypeInfo(field->GetTypeInfo()) : nullptr;
}

unsigned int GetValueByDisplayText(const EnumTypeInfo& enumInfo, const QString& text, bool& found)
{
    for (int value : enumInfo.GetValues()) {
        if (GetEnumDisplayText(enumInfo, value) == text) {
            found = true;
            return static_cast<unsigned int>(value);
        }
    }
    found = false;
    qDebug("Failed to convert to enum value: %s", text.toLocal8Bit().constData());
    return 0xFFFFFFFFu;
}

QString GetEnumDisplayText(const EnumTypeInfo& enumInfo, int value)
{
    return QString::fromStdString(KfAttributes::GetEnumValueText(enumInfo, value));
}

const KfAttributes::KfEnumDisplayAttribute* GetValueDisplayAttribute(const EnumTypeInfo& enumInfo, int value)
{
    return KfAttributes::AttributeAs<KfAttributes::KfEnumDisplayAttribute>(
        enumInfo.GetValueAttribute(value, TypeInfoOf<KfAttributes::KfEnumDisplayAttribute>()));
}

std::vector<unsigned int> GetOfferedEnumValues(const EnumTypeInfo& enumInfo, const ClassTypeInfo& classRecord,
                                               const std::string& fieldKey, const Selka2Object* object)
{
    std::vector<unsigned int> offered;
    for (int value : KfAttributes::GetShownEnumValues(enumInfo, classRecord, fieldKey, object))
        offered.push_back(static_cast<unsigned int>(value));
    return offered;
}

namespace Utils {

double ToDecibel(double amplitude)
{
    constexpr double kFloor = -192.0;
    float twoDecimals = static_cast<float>(RoundHalfAway<int>(amplitude * 100.0) / 100.0);
    double decibel = 20.0 * std::log10(static_cast<double>(twoDecimals));
    return std::isnan(decibel) || decibel < kFloor ? kFloor : decibel;
}

int RoundToInt(double value) { return RoundHalfAway<int>(value); }

float RoundToDecimalsAsFloat(double value, int decimals)
{
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    return static_cast<float>(RoundHalfAway<int>(value * scale) / scale);
}

double RoundToDecimals(double value, int decimals)
{
    double scale = std::pow(10.0, decimals);
    return static_cast<double>(RoundHalfAway<long long>(value * scale)) / scale;
}

bool IsVolumeField(const std::string& fieldKey, const Selka2Object* object)
{
    if (dynamic_cast<const KfOoCueSynth*>(object)) {
        static const char* const kSynthKeys[] = {"Volume",     "PanVolume",  "Pos3dVolume", "BusSendEx0",
                                                 "BusSendEx1", "BusSendEx2", "BusSendEx3",  "BusSendEx4",
                                                 "BusSendEx5", "BusSendEx6", "BusSendEx7",  "BiquadGain",
                                                 "CenterVolume", "LFEVolume"};
        for (const char* key : kSynthKeys)
            if (fieldKey == key)
                return true;
        return false;
    }
    if (dynamic_cast<const KfOoCueSheet*>(object) || dynamic_cast<const KfOoCategory*>(object))
        return fieldKey == "Volume";
    if (dynamic_cast<const KfOoWaveform*>(object))
        return fieldKey == "EncodeVolume";
    if (dynamic_cast<const KfOoDspBus*>(object))
        return fieldKey == "PanVolume" || fieldKey == "Volume";
    return false;
}

QString GetCategoryObjectsText(Selka2Object* object)
{
    bool inherited = false;
    QStringList names;
    for (KfOoCategory* category : KfObjectQueries::GetEffectiveCategories(object, inherited))
        if (category)
            names << QString::fromStdString(category->GetName());
    QString joined = names.join(QStringLiteral(", "));
    if (!inherited)
        return joined;
    if (names.isEmpty())
        joined = QCoreApplication::translate("Utils", "None");
    return QCoreApplication::translate("Utils", "Dependent Parent (%1)").arg(joined);
}

QString GetNoTransitionAllowedBlockText(Selka2Object* object)
{
    const auto* block = dynamic_cast<const KfOoBlock*>(object);
    KfOoCueSynthCue* cue = KfSearchObjectUtility::GetOwnerCueSynthCue(object);
    if (!block || !cue)
        return {};
    const std::vector<int>& listed = block->GetNoTransitionAllowedBlock();
    QString text;
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() != TypeInfoOf<KfOoBlock>())
            continue;
        int index = Selka::GetIndexAmongSameType(child);
        for (int entry : listed) {
            if (entry == index) {
                text += QString::fromStdString(child->GetName()) + QStringLiteral(", ");
                break;
            }
        }
    }
    return text;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
