#include "framework/objects/Selka2Converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TimeZoneGuard.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Selka;
using Qivx::TypeInfoOf;
using QivTest::FixtureObject;

class Selka2ConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivTest::RegisterFixtureClasses(); }

    static const Qivx::ClassTypeInfo& Fixture() { return Qivx::GetClassTypeInfo(TypeInfoOf<FixtureObject>()); }
    static const Qivx::Reflection::Field& FieldOf(const std::string& key) { return Fixture().GetField(key); }
    static std::string Text(const FixtureObject& object, const std::string& key)
    {
        return Selka2Converter::FieldToString(&object, Fixture(), key);
    }
    static bool Convert(FixtureObject& object, const std::string& key, const std::string& text)
    {
        return Selka2Converter::Convert(&object, FieldOf(key), text);
    }
    // Convert, with what it wrote to the standard error stream.
    static bool Convert(FixtureObject& object, const std::string& key, const std::string& text, std::string& errors)
    {
        testing::internal::CaptureStderr();
        bool result = Convert(object, key, text);
        errors = testing::internal::GetCapturedStderr();
        return result;
    }

    QivTest::TimeZoneGuard zone_{QivTest::TimeZoneGuard::kCentralEurope};
};

TEST_F(Selka2ConverterTest, EveryFieldKindWritesAndReadsBackEqual)
{
    QivTest::OwnedTree root(QivTest::AddNode<FixtureObject>(nullptr, "Root"));
    auto* referenced = QivTest::AddNode<FixtureObject>(root.get(), "Referenced");
    auto* source = QivTest::AddNode<FixtureObject>(root.get(), "Source");
    FixtureObject defaults;
    QivTest::SetOtherValues(*source, referenced);
    for (FixtureObject* from : {source, &defaults}) {
        FixtureObject target;
        if (from == &defaults)
            QivTest::SetOtherValues(target, referenced);
        for (const std::string& key : Fixture().GetFieldNames(true)) {
            const auto& field = FieldOf(key);
            if (!field.HasSetter())
                continue;
            std::string text = Text(*from, key);
            std::string errors;
            EXPECT_TRUE(Convert(target, key, text, errors)) << key << " <- " << text;
            EXPECT_EQ(errors, "") << key;
            EXPECT_EQ(Text(target, key), text) << key;
            if (key == "Uuid") {
                EXPECT_TRUE(target.GetUuid() == from->GetUuid());
            } else if (key != "Reference") {
                Selka2Variant written(field.GetTypeInfo(), field.GetTypedValue(from, field.GetTypeInfo()));
                Selka2Variant read(field.GetTypeInfo(), field.GetTypedValue(&target, field.GetTypeInfo()));
                EXPECT_TRUE(written == read) << key << ": " << read.ToString();
            }
        }
        // A reference reads back as a placeholder named by the path.
        if (from == source) {
            ASSERT_NE(target.GetReference(), nullptr);
            EXPECT_EQ(target.GetReference()->GetName(), "/Root/Referenced");
            EXPECT_EQ(target.GetReference()->GetParent(), nullptr);
            const Qivx::Selka::Selka2Object& reference = *target.GetReference();
            EXPECT_EQ(typeid(reference), typeid(FixtureObject));
            DeleteTree(target.GetReference());
        } else {
            EXPECT_EQ(target.GetReference(), nullptr);
        }
    }
}

TEST_F(Selka2ConverterTest, ScalarsFallBackToZeroAndCut)
{
    struct Case {
        const char* key;
        const char* text;
        const char* stored;
    } cases[] = {
        {"Int", "abc", "0"},
        {"Int", "", "0"},
        {"Int", " 42", "42"},
        {"Int", "42abc", "42"},
        {"Int", "2147483648", "0"},
        {"Short", "70000", "4464"},
        {"UChar", "256", "0"},
        {"UChar", "-1", "0"},
        {"UShort", "-1", "0"},
        {"UInt", "-1", "0"},
        {"UInt", "-0", "0"},
        {"Long", "-2147483648", "-2147483648"},
        {"Long", "3000000000", "0"},
        {"ULong", "4294967296", "0"},
        {"ULong", "-1", "0"},
        {"Int64", "-9223372036854775808", "-9223372036854775808"},
        {"UInt64", "18446744073709551615", "18446744073709551615"},
        {"Float", "1.5", "1.5"},
        // Seven digits where they read back, the shortest exact text where
        // they would give another float (123456789 is held as 123456792).
        {"Float", "123456800", "1.234568e+08"},
        {"Float", "123456789", "1.2345679e+08"},
        {"Float", "x", "0"},
        {"Double", "0.1", "0.1"},
        {"Double", "1e+21", "1e+21"},
        {"LongDouble", "0.1", "0.1"},
        {"Bool", "TRUE", "True"},
        {"Bool", "True", "True"},
        {"Bool", "true", "True"},
        {"Bool", "1", "False"},
        {"Bool", "yes", "False"},
        {"Bool", "True ", "False"},
        {"Text", " keeps  everything, ", " keeps  everything, "},
    };
    for (const Case& c : cases) {
        FixtureObject object;
        EXPECT_TRUE(Convert(object, c.key, c.text)) << c.key << " <- " << c.text;
        EXPECT_EQ(Text(object, c.key), c.stored) << c.key << " <- " << c.text;
    }
}

TEST_F(Selka2ConverterTest, PlainListsSkipEmptyPiecesAndThrowOnBadNumbers)
{
    FixtureObject object;
    EXPECT_TRUE(Convert(object, "IntList", "1,,2"));
    EXPECT_EQ(object.GetIntList(), (std::vector<int>{1, 2}));
    EXPECT_THROW(Convert(object, "IntList", "1,x"), std::invalid_argument);
    EXPECT_THROW(Convert(object, "IntList", "1,99999999999"), std::out_of_range);
    EXPECT_THROW(Convert(object, "FloatList", "0.5,abc"), std::invalid_argument);
    EXPECT_EQ(object.GetIntList(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(Convert(object, "IntList", ""));
    EXPECT_TRUE(object.GetIntList().empty());

    EXPECT_TRUE(Convert(object, "TextList", "a, b"));
    EXPECT_EQ(object.GetTextList(), (std::vector<std::string>{"a", " b"}));
    EXPECT_EQ(Text(object, "TextList"), "a, b");
    EXPECT_TRUE(Convert(object, "FloatList", "1.5,,-2"));
    EXPECT_EQ(Text(object, "FloatList"), "1.5,-2");
}

TEST_F(Selka2ConverterTest, NamedValueLists)
{
    FixtureObject object;
    object.SetFloatPairs({{"Keep", 1.0f}});
    EXPECT_TRUE(Convert(object, "FloatPairs", ","));
    EXPECT_EQ(object.GetFloatPairs().size(), 1u);
    EXPECT_THROW(Convert(object, "FloatPairs", "\"Level\"=abc"), std::invalid_argument);
    EXPECT_EQ(object.GetFloatPairs()[0].key, "Keep");

    EXPECT_TRUE(Convert(object, "FloatPairs", "{\"Level\" = 1.5},\"Pan\"=,\",Odd,key\"=2"));
    ASSERT_EQ(object.GetFloatPairs().size(), 3u);
    EXPECT_EQ(object.GetFloatPairs()[0].key, "Level");
    EXPECT_EQ(object.GetFloatPairs()[0].value, 1.5f);
    EXPECT_EQ(object.GetFloatPairs()[1].value, 0.0f);
    EXPECT_EQ(object.GetFloatPairs()[2].key, "Odd,key");

    EXPECT_TRUE(Convert(object, "UShortPairs", "\"Bus\"=65535,\"Send\"=70000"));
    EXPECT_EQ(Text(object, "UShortPairs"), "\"Bus\"=65535,\"Send\"=4464");
    // A negative number fits no unsigned value; like other bad numbers of a
    // list it refuses the whole text.
    EXPECT_THROW(Convert(object, "UShortPairs", "\"Bus\"=-1"), std::out_of_range);
    EXPECT_TRUE(Convert(object, "BoolPairs", "\"Mute\"=TRUE,\"Solo\"=yes"));
    EXPECT_EQ(Text(object, "BoolPairs"), "\"Mute\"=True,\"Solo\"=False");
    EXPECT_TRUE(Convert(object, "DoublePairs", "\"Pan\"=0.333333333333333"));
    EXPECT_EQ(Text(object, "DoublePairs"), "\"Pan\"=0.333333333333333");
    // An emptied list writes an empty text, which reads back empty.
    EXPECT_TRUE(Convert(object, "DoublePairs", ""));
    EXPECT_TRUE(object.GetDoublePairs().empty());
}

TEST_F(Selka2ConverterTest, UuidTimeAndEnumFailuresReportAndKeepTheField)
{
    struct Case {
        const char* key;
        const char* text;
        const char* line;
    } cases[] = {
        {"Uuid", "03020100-0504-0706-0809-0a0b0c0d0e0",
         "Selka2Converter::Convert: uuid text size different03020100-0504-0706-0809-0a0b0c0d0e0\n"},
        {"Uuid", "03020100-0504-0706-0809-0a0b0c0d0e0x",
         "Selka2Converter::Convert: Failed uuid conversion. 03020100-0504-0706-0809-0a0b0c0d0e0x\n"},
        {"Time", "2024/1/05 09:05:03", "Selka2Converter::Convert: Failed time conversion. 2024/1/05 09:05:03\n"},
        {"Mode", "auto", "Selka2Converter::Convert: Failed enum conversion. auto\n"},
        {"Mode", "Auto ", "Selka2Converter::Convert: Failed enum conversion. Auto \n"},
        {"Mode", "1x", "Selka2Converter::Convert: Failed enum conversion. 1x\n"},
        {"Mode", "", "Selka2Converter::Convert: Failed enum conversion. \n"},
    };
    for (const Case& c : cases) {
        FixtureObject object;
        QivTest::SetOtherValues(object, nullptr);
        std::string before = Text(object, c.key);
        std::string errors;
        EXPECT_FALSE(Convert(object, c.key, c.text, errors)) << c.text;
        EXPECT_EQ(errors, c.line);
        EXPECT_EQ(Text(object, c.key), before);
    }
}

TEST_F(Selka2ConverterTest, EnumsReadNamesAndWriteUnnamedValuesAsNumbers)
{
    FixtureObject object;
    EXPECT_TRUE(Convert(object, "Mode", "Auto"));
    EXPECT_EQ(object.GetMode(), QivTest::FixtureModeAuto);
    EXPECT_EQ(Text(object, "Mode"), "Auto");
    object.SetMode(QivTest::FixtureModeUnnamed);
    EXPECT_EQ(Text(object, "Mode"), "7");
    object.SetMode(QivTest::FixtureModeOn);
    EXPECT_TRUE(Convert(object, "Mode", "7"));
    EXPECT_EQ(object.GetMode(), QivTest::FixtureModeUnnamed);
    EXPECT_TRUE(Convert(object, "Mode", "-1"));
    EXPECT_EQ(Text(object, "Mode"), "Last");
}

// An enumeration whose table is not registered (yet) keeps its values as
// numbers both ways instead of failing the field.
enum class UnlistedMode : int { First = 0 };

TEST_F(Selka2ConverterTest, EnumsWithoutATableWriteAndReadNumbers)
{
    static UnlistedMode stored;
    stored = static_cast<UnlistedMode>(3);
    const Qivx::Reflection::Field field(
        TypeInfoOf<UnlistedMode>(), [](const Selka2Object*) -> const void* { return &stored; },
        [](Selka2Object*, const void* value) { stored = *static_cast<const UnlistedMode*>(value); }, "Unlisted",
        true);
    FixtureObject object;
    EXPECT_EQ(Selka2Converter::ToString(&object, field), "3");
    EXPECT_TRUE(Selka2Converter::Convert(&object, field, "5"));
    EXPECT_EQ(stored, static_cast<UnlistedMode>(5));
}

TEST_F(Selka2ConverterTest, TimesAreLocalAndAnEmptyTextIsNoTime)
{
    FixtureObject object;
    EXPECT_TRUE(Convert(object, "Time", "2024/07/01 12:00:00"));
    EXPECT_EQ(object.GetTime().GetSeconds(), 1719828000);
    EXPECT_TRUE(Convert(object, "Time", ""));
    EXPECT_TRUE(object.GetTime().IsEmpty());
    EXPECT_EQ(Text(object, "Time"), "");
}

TEST_F(Selka2ConverterTest, ColoursAlwaysStore)
{
    FixtureObject object;
    EXPECT_EQ(Text(object, "Color"), "RoyalBlue");
    EXPECT_TRUE(Convert(object, "Color", "Cyan"));
    EXPECT_EQ(Text(object, "Color"), "Aqua");
    EXPECT_TRUE(Convert(object, "Color", "1, 2"));
    EXPECT_TRUE(object.GetColor() == Qivx::Graphics::QivColor::GetEmpty());
    EXPECT_EQ(Text(object, "Color"), "0, 0, 0, 0");
}

TEST_F(Selka2ConverterTest, ReferencesWriteThePathAndReadAsPlaceholders)
{
    QivTest::OwnedTree root(QivTest::AddNode<FixtureObject>(nullptr, "Root"));
    auto* holder = QivTest::AddNode<FixtureObject>(root.get(), "Holder");
    EXPECT_EQ(Text(*holder, "Reference"), "");
    holder->SetReference(holder);
    EXPECT_EQ(Text(*holder, "Reference"), "/Root/Holder");

    EXPECT_TRUE(Convert(*holder, "Reference", "/Root/Elsewhere"));
    FixtureObject* placeholder = holder->GetReference();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, holder);
    EXPECT_EQ(placeholder->GetName(), "/Root/Elsewhere");
    EXPECT_EQ(placeholder->GetParent(), nullptr);
    EXPECT_EQ(placeholder->GetFirstChild(), nullptr);
    DeleteTree(placeholder);

    // A text read from a file is written without a leading "//", and what is
    // written reads back to itself.
    for (const char* text : {"//Root/Elsewhere", "////Root/Elsewhere"}) {
        EXPECT_TRUE(Convert(*holder, "Reference", text));
        const std::string written = Text(*holder, "Reference");
        DeleteTree(holder->GetReference());
        EXPECT_EQ(written, "/Root/Elsewhere") << text;
        EXPECT_TRUE(Convert(*holder, "Reference", written));
        EXPECT_EQ(Text(*holder, "Reference"), written) << text;
        DeleteTree(holder->GetReference());
    }

    EXPECT_TRUE(Convert(*holder, "Reference", ""));
    EXPECT_EQ(holder->GetReference(), nullptr);
}

TEST_F(Selka2ConverterTest, FieldsWithoutSetterOrTextForm)
{
    FixtureObject object;
    EXPECT_TRUE(Convert(object, "ChildCount", "5"));
    EXPECT_EQ(Text(object, "ChildCount"), "0");

    static std::vector<double> unsupported = {1.0};
    Qivx::Reflection::Field field(
        TypeInfoOf<std::vector<double>>(), [](const Selka2Object*) -> const void* { return &unsupported; },
        [](Selka2Object*, const void*) { unsupported.clear(); }, "Unsupported", true);
    EXPECT_FALSE(Selka2Converter::Convert(&object, field, "1"));
    EXPECT_EQ(Selka2Converter::ToString(&object, field), "");
    EXPECT_EQ(unsupported.size(), 1u);

    try {
        Text(object, "Missing");
        ADD_FAILURE() << "no error";
    } catch (const Qivx::FrameworkError& error) {
        EXPECT_STREQ(error.what(), "ClassTypeInfo::GetField: unknown Field!!!");
    }
}

TEST_F(Selka2ConverterTest, DefaultValuesCompareWithThePrototype)
{
    FixtureObject object;
    for (const std::string& key : Fixture().GetFieldNames(true)) {
        const auto& field = FieldOf(key);
        if (!field.HasGetter())
            continue;
        EXPECT_EQ(Selka2Converter::IsDefaultValue(&object, Fixture(), field), key != "Uuid") << key;
    }
    FixtureObject other;
    QivTest::SetOtherValues(other, &object);
    for (const std::string& key : Fixture().GetFieldNames(true)) {
        if (key == "ChildCount")
            continue;
        EXPECT_FALSE(Selka2Converter::IsDefaultValue(&other, Fixture(), FieldOf(key))) << key;
    }

    object.SetFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(Selka2Converter::IsDefaultValue(&object, Fixture(), FieldOf("Float")));
    object.SetFloatPairs({{"a", 1.0f}});
    EXPECT_FALSE(Selka2Converter::IsDefaultValue(&object, Fixture(), FieldOf("FloatPairs")));
}

TEST_F(Selka2ConverterTest, ListTextsAndNumberParsers)
{
    EXPECT_EQ(Selka2Converter::JoinInts({1, -2, 3}), "1,-2,3");
    EXPECT_EQ(Selka2Converter::JoinFloats({0.5f, 1.0f / 3.0f}), "0.5,0.33333334");
    EXPECT_EQ(Selka2Converter::JoinFloats({}), "");
    EXPECT_EQ(Selka2Converter::JoinStrings({"a", "", "b"}), "a,,b");
    std::vector<float> floats = {9.0f};
    EXPECT_TRUE(Selka2Converter::SplitFloats("0.5,,1e-05", &floats));
    EXPECT_EQ(floats, (std::vector<float>{0.5f, 1e-05f}));
    EXPECT_FALSE(Selka2Converter::SplitInts("1", nullptr));
    EXPECT_FALSE(Selka2Converter::SplitFloats("1", nullptr));
    EXPECT_FALSE(Selka2Converter::SplitStrings("1", nullptr));

    EXPECT_EQ(Selka2Converter::ParseUChar("300"), 44);
    EXPECT_EQ(Selka2Converter::ParseInt64("x"), 0);
    EXPECT_EQ(Selka2Converter::ParseUInt64("-1"), 0ULL);
    EXPECT_EQ(Selka2Converter::ParseDouble("1e400"), 0.0);
    EXPECT_EQ(Selka2Converter::ParseLong("-5"), -5L);
}

// The reader's way with a field of a known value type stores what Convert
// stores, for the texts it reads itself and for those it passes on; a number
// out of the type's range, which Convert reads as 0, leaves the field as it
// was and throws.
TEST_F(Selka2ConverterTest, ConvertTextStoresWhatConvertStores)
{
    const char* texts[] = {"", "-", "-0", "007", "+5", " 5", "5x", "12", "-12", "999999999", "-999999999",
                           "1234567890", "-2147483648", "4294967295", "4294967296", "65536", "300", "0.1", "-2.5e3",
                           "1e-50", "1e400", "inf", "nan", ".5", "True", "true", "TRUE", "False", "text & more",
                           "Auto", "Last", "auto", "7", "200, 40, 120, 200", "RoyalBlue", "1,2"};
    for (const std::string& key : Fixture().GetFieldNames(true)) {
        const Qivx::Reflection::Field& field = FieldOf(key);
        if (!field.HasSetter() || field.GetTypeInfo().IsPointer())
            continue;
        const ValueType type = GetValueType(field.GetTypeInfo());
        // The kinds it reads itself; every other one goes to Convert as it is.
        if ((type < ValueType::String || type > ValueType::LongDouble) && type != ValueType::Enum &&
            type != ValueType::Color)
            continue;
        for (const std::string text : texts) {
            SCOPED_TRACE(key + " <- \"" + text + "\"");
            FixtureObject byConvert;
            FixtureObject byText;
            std::string scratch;
            bool converted = false;
            bool convertedText = false;
            try {
                converted = Selka2Converter::Convert(&byConvert, field, text);
            } catch (const std::logic_error&) {
            }
            try {
                convertedText = Selka2Converter::ConvertText(&byText, field, type, text, scratch);
            } catch (const std::out_of_range&) {
                EXPECT_EQ(Text(byText, key), Text(FixtureObject(), key));
                EXPECT_EQ(Text(byConvert, key), "0");
                continue;
            } catch (const std::logic_error&) {
            }
            EXPECT_EQ(convertedText, converted);
            EXPECT_EQ(Text(byText, key), Text(byConvert, key));
        }
    }
}

} // namespace
