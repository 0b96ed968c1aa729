#include "framework/reflection/EnumTypeInfo.h"

#include <gtest/gtest.h>

#include "framework/reflection/FrameworkError.h"
#include "tests/support/FixtureClasses.h"

namespace {

using Qivx::EnumEntries;
using Qivx::EnumEntry;
using Qivx::EnumTypeInfo;
using Qivx::TypeInfoOf;
using QivTest::FixtureMode;
using QivTest::LabelAttribute;

enum class Unordered { A, B, C };
enum class SharedName { First = 1, Second = 5 };
enum class RegisteredTwice { Only };
enum class NeverRegistered { X };

class EnumTypeInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QivTest::RegisterFixtureClasses();
        EnumEntries unordered;
        unordered.emplace(2, EnumEntry(2, "C"));
        unordered.emplace(0, EnumEntry(0, "A"));
        unordered.emplace(1, EnumEntry(1, "B"));
        Qivx::RegisterEnumTypeInfo(TypeInfoOf<Unordered>(), std::move(unordered));

        EnumEntries shared;
        shared.emplace(5, EnumEntry(5, "Same"));
        shared.emplace(1, EnumEntry(1, "Same"));
        Qivx::RegisterEnumTypeInfo(TypeInfoOf<SharedName>(), std::move(shared));

        EnumEntries first;
        first.emplace(0, EnumEntry(0, "First", {new LabelAttribute("kept")}));
        Qivx::RegisterEnumTypeInfo(TypeInfoOf<RegisteredTwice>(), std::move(first));
        EnumEntries second;
        second.emplace(0, EnumEntry(0, "Second", {new LabelAttribute("discarded")}));
        second.emplace(1, EnumEntry(1, "Extra"));
        Qivx::RegisterEnumTypeInfo(TypeInfoOf<RegisteredTwice>(), std::move(second));
    }
};

template <class F>
void ExpectError(F&& f, const char* message)
{
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const Qivx::FrameworkError& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

TEST_F(EnumTypeInfoTest, ConvertsBetweenValuesAndNames)
{
    const auto& mode = TypeInfoOf<FixtureMode>();
    EXPECT_TRUE(mode.IsEnum());
    EXPECT_EQ(EnumTypeInfo::GetString(mode, QivTest::FixtureModeAuto), "Auto");
    EXPECT_EQ(EnumTypeInfo::GetValue(mode, "Last"), QivTest::FixtureModeLast);
    EXPECT_TRUE(EnumTypeInfo::HasName(mode, "Off"));
    const EnumTypeInfo& record = EnumTypeInfo::GetEnumTypeInfo(mode);
    EXPECT_EQ(record.GetName(QivTest::FixtureModeOn), "On");
    auto* label = static_cast<LabelAttribute*>(record.GetValueAttribute(QivTest::FixtureModeLast, TypeInfoOf<LabelAttribute>()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Last Mode");
    EXPECT_EQ(record.GetValueAttribute(QivTest::FixtureModeLast, TypeInfoOf<QivTest::SubLabelAttribute>()), nullptr);
    EXPECT_EQ(&record, &EnumTypeInfo::GetEnumTypeInfo(mode));
}

TEST_F(EnumTypeInfoTest, AValueWithoutEntryHasNoName)
{
    const auto& mode = TypeInfoOf<FixtureMode>();
    EXPECT_EQ(EnumTypeInfo::GetString(mode, QivTest::FixtureModeUnnamed), "");
    const EnumTypeInfo& record = EnumTypeInfo::GetEnumTypeInfo(mode);
    ExpectError([&] { record.GetName(QivTest::FixtureModeUnnamed); }, "unknown type~!!!!  EnumTypeInfo::GetName");
    EXPECT_EQ(record.GetValueAttribute(QivTest::FixtureModeUnnamed, TypeInfoOf<LabelAttribute>()), nullptr);
}

TEST_F(EnumTypeInfoTest, NamesMatchExactly)
{
    const auto& mode = TypeInfoOf<FixtureMode>();
    for (const char* name : {"auto", "AUTO", "Auto ", " Auto", ""}) {
        int value = 99;
        EXPECT_FALSE(EnumTypeInfo::TryGetValue(mode, name, value)) << name;
        EXPECT_EQ(value, 99);
        EXPECT_FALSE(EnumTypeInfo::HasName(mode, name)) << name;
        ExpectError([&] { EnumTypeInfo::GetValue(mode, name); }, "unknown type~!!!!  EnumTypeInfo::GetValue");
    }
}

TEST_F(EnumTypeInfoTest, ValuesAscendWithNegativesFirst)
{
    EXPECT_EQ(EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<Unordered>()).GetValues(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<FixtureMode>()).GetValues(), (std::vector<int>{-1, 0, 1, 2}));
}

TEST_F(EnumTypeInfoTest, ASharedNameYieldsTheSmallerValue)
{
    int value = 0;
    ASSERT_TRUE(EnumTypeInfo::TryGetValue(TypeInfoOf<SharedName>(), "Same", value));
    EXPECT_EQ(value, 1);
}

TEST_F(EnumTypeInfoTest, TheFirstRegistrationStays)
{
    const auto& type = TypeInfoOf<RegisteredTwice>();
    EXPECT_EQ(EnumTypeInfo::GetString(type, 0), "First");
    EXPECT_FALSE(EnumTypeInfo::HasName(type, "Extra"));
    auto* label = static_cast<LabelAttribute*>(
        EnumTypeInfo::GetEnumTypeInfo(type).GetValueAttribute(0, TypeInfoOf<LabelAttribute>()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "kept");
}

TEST_F(EnumTypeInfoTest, UnregisteredTypesFail)
{
    for (const Qivx::TypeInfo* type : {&TypeInfoOf<NeverRegistered>(), &Qivx::TypeInfoOfInt(), &TypeInfoOf<QivTest::FixtureObject>()}) {
        ExpectError([&] { EnumTypeInfo::GetEnumTypeInfo(*type); }, "unknown type~!!!! EnumTypeInfo::GetEnumTypeInfo");
        ExpectError([&] { EnumTypeInfo::GetString(*type, 0); }, "unknown type~!!!!  EnumTypeInfo::GetString");
        ExpectError([&] { EnumTypeInfo::GetValue(*type, "X"); }, "unknown type~!!!!  EnumTypeInfo::GetValue");
        int value = 3;
        EXPECT_FALSE(EnumTypeInfo::TryGetValue(*type, "X", value));
        EXPECT_FALSE(EnumTypeInfo::HasName(*type, "X"));
    }
}

} // namespace
