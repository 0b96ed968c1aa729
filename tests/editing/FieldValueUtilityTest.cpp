#include "editing/FieldValueUtility.h"

#include <clocale>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <QLocale>

#include "project/KfModelIncludes.h"
#include "registry/KfAttributeLookups.h"
#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::ClassTypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Variant;

const ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

template <class T>
const ClassTypeInfo& ClassOf()
{
    return ClassOf(TypeInfoOf<T>());
}

// Switches the C library's and Qt's number formats to a decimal comma for
// one scope; the conversions must not notice.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : previousQt_(QLocale())
    {
        previousC_ = std::setlocale(LC_ALL, nullptr);
        // The system may lack the locale; Qt's default locale changes anyway.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_ALL, previousC_.c_str());
        QLocale::setDefault(previousQt_);
    }

private:
    std::string previousC_;
    QLocale previousQt_;
};

struct TextCase {
    const Qivx::TypeInfo* type;
    const char* text;
    QVariant expected;
};

void ExpectTextConversions()
{
    const TextCase cases[] = {
        {&TypeInfoOf<bool>(), "TRUE", true},
        {&TypeInfoOf<bool>(), "true", true},
        {&TypeInfoOf<bool>(), "yes", false},
        {&TypeInfoOf<int>(), "abc", 0},
        {&TypeInfoOf<int>(), "-42", -42},
        {&TypeInfoOf<short>(), "-1", -1},
        {&TypeInfoOf<unsigned int>(), "4294967295", 4294967295u},
        // A number the type cannot hold stays as written, never wrapped nor
        // made 0, for the range check to refuse; a negative one for an
        // unsigned type, or one beyond 64 bits, as a floating-point number.
        {&TypeInfoOf<unsigned short>(), "70000", QVariant::fromValue<qulonglong>(70000)},
        {&TypeInfoOf<long>(), "99999999999", QVariant::fromValue<qlonglong>(99999999999LL)},
        {&TypeInfoOf<unsigned int>(), "-1", -1.0},
        {&TypeInfoOf<unsigned long>(), "-1", -1.0},
        {&TypeInfoOf<unsigned short>(), "-1", -1.0},
        {&TypeInfoOf<unsigned long long>(), "-1", -1.0},
        {&TypeInfoOf<long long>(), "99999999999999999999", 99999999999999999999.0},
        {&TypeInfoOf<unsigned long long>(), "-0", QVariant::fromValue<qulonglong>(0)},
        {&TypeInfoOf<long long>(), "-9000000000", QVariant::fromValue<qlonglong>(-9000000000LL)},
        {&TypeInfoOf<unsigned long long>(), "18446744073709551615",
         QVariant::fromValue(std::numeric_limits<qulonglong>::max())},
        {&TypeInfoOf<float>(), "1.5", 1.5f},
        {&TypeInfoOf<double>(), "0.25", 0.25},
        // A number too large for the type stays wider for the range check to
        // refuse; one too small to be told from 0 is the type's 0.
        {&TypeInfoOf<float>(), "1e39", 1e39},
        {&TypeInfoOf<float>(), "-1e39", -1e39},
        {&TypeInfoOf<float>(), "1e-50", 0.0f},
        {&TypeInfoOf<double>(), "1e400", std::numeric_limits<double>::infinity()},
        {&TypeInfoOf<double>(), "-1e400", -std::numeric_limits<double>::infinity()},
        {&TypeInfoOf<double>(), "1e-400", 0.0},
        {&TypeInfoOf<float>(), "x", 0.0f},
        {&TypeInfoOf<std::string>(), "text", QString("text")},
    };
    for (const TextCase& c : cases) {
        QVariant converted = FieldValueUtility::TextToQVariant(*c.type, c.text);
        EXPECT_EQ(converted, c.expected) << c.type->GetType().name() << " \"" << c.text << "\"";
        EXPECT_EQ(converted.userType(), c.expected.userType()) << c.type->GetType().name() << " \"" << c.text << "\"";
    }
}

TEST(FieldValueUtilityTest, TextsConvertByTheValueType)
{
    ExpectTextConversions();
}

TEST(FieldValueUtilityTest, TextsConvertTheSameWithADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    ExpectTextConversions();
    // The text of a float range and a QVariant text read back the same too.
    const ClassTypeInfo& cue = ClassOf<KfOoCueSynthCue>();
    Selka2Variant value = FieldValueUtility::QVariantToFieldValue(cue, "Pos3dDistanceMax", QString("12.5"));
    ASSERT_EQ(value.GetKind(), Selka2Variant::KindFloat);
    EXPECT_EQ(value.ToString(), "12.5");
    // A number no float holds is no float value, never an infinity.
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, "Pos3dDistanceMax", 1e39).GetKind(),
              Selka2Variant::KindEmpty);
}

TEST(FieldValueUtilityTest, UnknownEnumNamesAndUnsupportedTypesGiveInvalidValues)
{
    const auto& synthType = TypeInfoOf<KfOoCueSynth::SynthType>();
    EXPECT_FALSE(FieldValueUtility::TextToQVariant(synthType, "NoSuchSynth").isValid());
    EXPECT_EQ(FieldValueUtility::TextToQVariant(synthType, "SynthRandom"), QVariant(3));
    EXPECT_FALSE(FieldValueUtility::TextToQVariant(TypeInfoOf<qiv_uuid>(), "x").isValid());
}

TEST(FieldValueUtilityTest, QVariantsBecomeFieldValuesOfTheFieldsType)
{
    const ClassTypeInfo& cue = ClassOf<KfOoCueSynthCue>();
    // Only "True" counts for a text given to a bool field.
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, "PlaybackLimitEnableFlag", QString("TRUE")),
              Selka2Variant(false));
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, "PlaybackLimitEnableFlag", QString("True")),
              Selka2Variant(true));
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, "SynthType", 4), Selka2Variant(4));
    Selka2Variant unknownText = FieldValueUtility::QVariantToFieldValue(cue, "SynthType", QString("No such text"));
    EXPECT_EQ(unknownText, Selka2Variant(static_cast<int>(0xFFFFFFFFu)));
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, "Pos3dDistanceMax", QString("abc")).GetKind(),
              Selka2Variant::KindEmpty);
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, "NoSuchField", 1).GetKind(), Selka2Variant::KindEmpty);
    Selka2Variant colour =
        FieldValueUtility::QVariantToFieldValue(ClassOf<KfOoCategory>(), "ObjectColor", QString("128, 1, 2, 3"));
    ASSERT_EQ(colour.GetKind(), Selka2Variant::KindColor);
    EXPECT_EQ(colour, Selka2Variant(Qivx::Graphics::QivColor(128, 1, 2, 3)));
}

TEST(FieldValueUtilityTest, CurrentValuesReadInBothForms)
{
    QivTest::CueSheetTree cueSheet;
    QivTest::ProjectTreeBuilder& tree = cueSheet.tree;
    KfOoCueSheet* sheet = cueSheet.sheet;
    KfOoCueSynthCue* cue = cueSheet.cue;
    auto* categories = tree.GlobalFolder<KfOoCategoryFolder>();
    auto* category = tree.Add<KfOoCategory>(categories, "Cat");
    cue->SetCategoryAt(0, category);
    cue->SetSynthType(KfOoCueSynth::SynthType::SynthRandom);
    sheet->SetKeyCode(18446744073709551615ull);

    const ClassTypeInfo& cueClass = ClassOf<KfOoCueSynthCue>();
    EXPECT_EQ(FieldValueUtility::GetFieldQVariant(cue, cueClass, "SynthType"), QVariant(3));
    EXPECT_EQ(FieldValueUtility::GetFieldValue(cue, cueClass, "SynthType"), Selka2Variant(3));
    EXPECT_EQ(FieldValueUtility::GetFieldQVariant(cue, cueClass, "Category0"),
              QString::fromStdString(category->GetPath()));
    EXPECT_EQ(FieldValueUtility::GetFieldQVariant(cue, cueClass, "Category1"), QString());
    EXPECT_EQ(FieldValueUtility::GetFieldValue(cue, cueClass, "Category0"), Selka2Variant(category));
    EXPECT_EQ(FieldValueUtility::GetFieldQVariant(cue, cueClass, "CategoryObjects"), QString("Cat"));
    EXPECT_EQ(FieldValueUtility::GetFieldValue(cue, cueClass, "CategoryObjects"), Selka2Variant(cue));
    EXPECT_EQ(FieldValueUtility::GetFieldQVariant(sheet, ClassOf<KfOoCueSheet>(), "KeyCode"),
              QVariant::fromValue(std::numeric_limits<qulonglong>::max()));
    EXPECT_FALSE(FieldValueUtility::GetFieldQVariant(cue, cueClass, "NoSuchField").isValid());

    // A track that follows its parent shows the parent's categories.
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    track->SetEnableDependedParent(true);
    track->SetDependingParent(true);
    EXPECT_EQ(Utils::GetCategoryObjectsText(track), "Dependent Parent (Cat)");
}

TEST(FieldValueUtilityTest, BlockTextListsTheListedBlocksWithATrailingSeparator)
{
    QivTest::CueSheetTree cueSheet;
    QivTest::ProjectTreeBuilder& tree = cueSheet.tree;
    KfOoCueSynthCue* cue = cueSheet.cue;
    auto* a = tree.Add<KfOoBlock>(cue, "A");
    tree.Add<KfOoCueSynthTrack>(cue, "Track");
    tree.Add<KfOoBlock>(cue, "Skipped");
    tree.Add<KfOoBlock>(cue, "B");
    a->SetNoTransitionAllowedBlock({2, 0});
    EXPECT_EQ(Utils::GetNoTransitionAllowedBlockText(a), "A, B, ");
    EXPECT_EQ(FieldValueUtility::GetFieldQVariant(a, ClassOf<KfOoBlock>(), "NoTransitionAllowedBlock"),
              QString("A, B, "));
}

TEST(FieldValueUtilityTest, EditRangesFollowTheValueKind)
{
    const ClassTypeInfo& sheet = ClassOf<KfOoCueSheet>();
    FieldEditRange keyCode = FieldValueUtility::GetEditRange(
        sheet, "KeyCode", Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute(sheet, "KeyCode"));
    EXPECT_EQ(keyCode.valueKind, FieldValueKindUInt64);
    EXPECT_EQ(keyCode.maximum.toULongLong(), std::numeric_limits<qulonglong>::max());

    const ClassTypeInfo& cue = ClassOf<KfOoCueSynthCue>();
    EXPECT_EQ(GetFieldValueKind(cue, "SynthType"), FieldValueKindEnum);
    EXPECT_EQ(GetFieldValueKind(cue, "PlaybackLimitEnableFlag"), FieldValueKindBool);
    EXPECT_EQ(GetFieldValueKind(cue, "Category0"), FieldValueKindObject);
    EXPECT_EQ(GetFieldValueKind(cue, "CategoryObjects"), FieldValueKindCategoryList);
    EXPECT_EQ(GetFieldValueKind(cue, "NoSuchField"), FieldValueKindNone);
    EXPECT_EQ(GetFieldValueKind(ClassOf<KfOoSoundProgramKeyGroup>(), "MinNoteNumber"), FieldValueKindNone);

    Qivx::Zel2::QivKestoForge::KfAttributes::KfFieldEditorAttribute editor("", false, 10.6, -2.5, 0.5, 2, false);
    FieldEditRange integer = FieldValueUtility::GetEditRange(cue, "CueID", &editor);
    EXPECT_EQ(integer.valueKind, FieldValueKindInteger);
    EXPECT_EQ(integer.maximum, QVariant(11));
    EXPECT_EQ(integer.minimum, QVariant(-3));
    EXPECT_EQ(integer.step, QVariant(1));
    EXPECT_EQ(integer.decimals, 0);
    FieldEditRange single = FieldValueUtility::GetEditRange(cue, "Pos3dDistanceMax", &editor);
    EXPECT_EQ(single.maximum, QVariant(10.6f));
    EXPECT_EQ(single.decimals, 2);
    EXPECT_FALSE(FieldValueUtility::GetEditRange(cue, "SynthType", &editor).maximum.isValid());
}

TEST(FieldValueUtilityTest, EnumDisplayTextsAndFieldEnums)
{
    const ClassTypeInfo& cue = ClassOf<KfOoCueSynthCue>();
    const Qivx::EnumTypeInfo* synthType = GetFieldEnumTypeInfo(cue, "SynthType");
    ASSERT_NE(synthType, nullptr);
    EXPECT_EQ(GetFieldEnumTypeInfo(cue, "PlaybackLimitEnableFlag"), nullptr);
    EXPECT_EQ(GetFieldEnumTypeInfo(cue, "NoSuchField"), nullptr);
    QString text = GetEnumDisplayText(*synthType, 4);
    bool found = false;
    EXPECT_EQ(GetValueByDisplayText(*synthType, text, found), 4u);
    EXPECT_TRUE(found);
    EXPECT_EQ(GetValueByDisplayText(*synthType, "No such text", found), 0xFFFFFFFFu);
    EXPECT_FALSE(found);
    std::vector<unsigned int> offered = GetOfferedEnumValues(*synthType, cue, "SynthType", nullptr);
    EXPECT_FALSE(offered.empty());
}

TEST(FieldValueUtilityTest, NumericHelpers)
{
    EXPECT_DOUBLE_EQ(Utils::ToDecibel(1.0), 0.0);
    EXPECT_NEAR(Utils::ToDecibel(0.5), -6.0206, 1e-4);
    EXPECT_DOUBLE_EQ(Utils::ToDecibel(0.004), -192.0);
    EXPECT_NEAR(Utils::ToDecibel(0.005), -40.0, 0.05);
    EXPECT_DOUBLE_EQ(Utils::ToDecibel(0.0), -192.0);
    EXPECT_NEAR(Utils::ToDecibel(5.0), 13.979, 1e-3);

    EXPECT_EQ(Utils::RoundToInt(2.5), 3);
    EXPECT_EQ(Utils::RoundToInt(-2.5), -3);
    EXPECT_EQ(Utils::RoundToInt(1e12), std::numeric_limits<int>::max());
    EXPECT_FLOAT_EQ(Utils::RoundToDecimalsAsFloat(1.005, 2), 1.0f);
    EXPECT_FLOAT_EQ(Utils::RoundToDecimalsAsFloat(1.25, 1), 1.3f);
    EXPECT_FLOAT_EQ(Utils::RoundToDecimalsAsFloat(-1.25, 1), -1.3f);
    EXPECT_FLOAT_EQ(Utils::RoundToDecimalsAsFloat(2.6, 0), 3.0f);
    EXPECT_DOUBLE_EQ(Utils::RoundToDecimals(-1.25, 1), -1.3);
    EXPECT_DOUBLE_EQ(Utils::RoundToDecimals(1.006, 2), 1.01);
}

TEST(FieldValueUtilityTest, VolumeFieldsByClass)
{
    KfOoCueSynthTrack track;
    KfOoCueSheet sheet;
    KfOoWaveform material;
    KfOoDspBus bus;
    KfOoTaven taven;
    EXPECT_TRUE(Utils::IsVolumeField("BusSendEx7", &track));
    EXPECT_TRUE(Utils::IsVolumeField("LFEVolume", &track));
    EXPECT_TRUE(Utils::IsVolumeField("Volume", &sheet));
    EXPECT_FALSE(Utils::IsVolumeField("PanVolume", &sheet));
    EXPECT_TRUE(Utils::IsVolumeField("EncodeVolume", &material));
    EXPECT_TRUE(Utils::IsVolumeField("PanVolume", &bus));
    EXPECT_FALSE(Utils::IsVolumeField("Volume", &taven));
    EXPECT_FALSE(Utils::IsVolumeField("Volume", nullptr));
}

} // namespace

namespace {

// A value the field's type cannot hold becomes no field value, whatever the
// variant holds it as; a text is read exactly, up to the largest 64-bit one.
TEST(FieldValueUtilityTest, ValuesBeyondTheFieldsTypeBecomeNoValue)
{
    const ClassTypeInfo& cue = ClassOf<KfOoCueSynthCue>();
    const ClassTypeInfo& sheet = ClassOf<KfOoCueSheet>();
    const std::string time = "MultiplePlaybackProhibitionTime"; // unsigned 16 bits
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, time, 65535).ToString(), "65535");
    for (const QVariant& beyond : {QVariant(65536), QVariant::fromValue<qlonglong>(65541), QVariant(-1),
                                   QVariant(QString("70000")), QVariant(2147483653.0)})
        EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(cue, time, beyond).GetKind(), Selka2Variant::KindEmpty)
            << beyond.toString().toStdString();
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(sheet, "KeyCode", QString("18446744073709551615")).ToString(),
              "18446744073709551615");
    EXPECT_EQ(FieldValueUtility::QVariantToFieldValue(sheet, "KeyCode", QString("-1")).GetKind(),
              Selka2Variant::KindEmpty);
}

} // namespace
