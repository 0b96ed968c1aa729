#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/Field.h"
#include "registry/KfEditRange.h"
#include "registry/KfValueTypes.h"

using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
using Qivx::EnumTypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Reflection::Field;

namespace {

class ValueTypesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAttributeFieldTypes(); }

    static const EnumTypeInfo& Table() { return EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfAttributeFieldType>()); }

    static const KfFieldEditorAttribute& Editor(KfAttributeFieldType type)
    {
        const KfFieldEditorAttribute* editor = GetValueTypeEditor(static_cast<int>(type));
        if (!editor)
            throw std::runtime_error("value type without editor");
        return *editor;
    }

    static KfEditRange RangeOf(const Qivx::TypeInfo& fieldType, KfAttributeFieldType type,
                               const std::string& key = "Value")
    {
        return *KfEditRange::ForField(Field(fieldType, {}, {}, key, true), Editor(type));
    }
};

TEST_F(ValueTypesTest, TableHoldsEveryNamedValueUnderItsEnumRecord)
{
    EXPECT_TRUE(TypeInfoOf<KfAttributeFieldType>().IsEnum());
    const std::vector<int> values = Table().GetValues();
    EXPECT_EQ(values.size(), 132u);
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 137);
    const std::set<int> present(values.begin(), values.end());
    for (int gap : {12, 16, 84, 102, 105, 106}) {
        EXPECT_EQ(present.count(gap), 0u) << gap;
        EXPECT_EQ(GetValueTypeEditor(gap), nullptr) << gap;
    }
    EXPECT_EQ(Table().GetName(131), "MIDI Channel");
    EXPECT_EQ(EnumTypeInfo::GetValue(TypeInfoOf<KfAttributeFieldType>(), "MIDI Channel"), 131);
    EXPECT_EQ(Table().GetName(28), "Float_0000_1000");
    EXPECT_EQ(Table().GetName(137), "KfOoBeatSyncLabel");
}

TEST_F(ValueTypesTest, NamedValuesWithoutKindHaveNoEditor)
{
    for (auto type : {KfAttributeFieldType::None, KfAttributeFieldType::ToolPath, KfAttributeFieldType::Float,
                      KfAttributeFieldType::FilePath_PopOnly, KfAttributeFieldType::LinkTAVEN,
                      KfAttributeFieldType::LinkObjectState}) {
        EXPECT_EQ(GetValueTypeEditor(static_cast<int>(type)), nullptr) << static_cast<int>(type);
        EXPECT_TRUE(Table().GetEntries().at(static_cast<int>(type)).attributes.empty());
    }
}

TEST_F(ValueTypesTest, ShownOnlyValueTypesAreReadOnly)
{
    for (auto type : {KfAttributeFieldType::PopOnly, KfAttributeFieldType::PopThousandsSeparatorOnly,
                      KfAttributeFieldType::EnumReadOnly, KfAttributeFieldType::NumericPopOnly,
                      KfAttributeFieldType::DateTime, KfAttributeFieldType::WaveBit, KfAttributeFieldType::Rate_PopOnly,
                      KfAttributeFieldType::Rate_PopOnlyF2}) {
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_TRUE(Editor(type).ReadOnly);
        EXPECT_FALSE(Editor(type).EditorOption);
    }
    EXPECT_FALSE(Editor(KfAttributeFieldType::String).ReadOnly);
}

TEST_F(ValueTypesTest, EntriesCarryTheirKindsFormatsAndRanges)
{
    struct Row {
        KfAttributeFieldType type;
        int kind;
        const char* format;
        bool option;
        double minimum, maximum, step;
        int decimals;
        bool secondRange;
        double secondMinimum, secondMaximum, secondValue;
    };
    const double f001 = static_cast<double>(0.01f);
    const double f01 = static_cast<double>(0.1f);
    const Row rows[] = {
        {KfAttributeFieldType::String_C, 1, "", true, 0, 0, 0, 0, false, 0, 0, 0},
        {KfAttributeFieldType::PopThousandsSeparatorOnly, 0, "{0:#,##0}", false, 0, 0, 0, 0, false, 0, 0, 0},
        {KfAttributeFieldType::OnOff, 5, "", true, 0, 0, 0, 0, false, 0, 0, 0},
        {KfAttributeFieldType::FilePath, 3, "", true, 0, 0, 0, 0, false, 0, 0, 0},
        {KfAttributeFieldType::DirPath, 4, "", true, 0, 0, 0, 0, false, 0, 0, 0},
        {KfAttributeFieldType::LanguageSetting, 8, "", false, 0, 0, 0, 0, false, 0, 0, 0},
        {KfAttributeFieldType::MaxCategories, 6, "", true, 4, 16, 1, 0, true, 4, 16, 0},
        {KfAttributeFieldType::Int_32bit, 6, "", true, -2147483648.0, 2147483646, 1, 0, true, -2147483648.0,
         2147483646, 0},
        {KfAttributeFieldType::Float_0000_1000, 6, "{0:F3}", true, 0, 1, f001, 3, true, 0, 1, 0},
        {KfAttributeFieldType::Gain_0_M96, 6, "{0:F2}", true, -96, 0, f001, 2, true, -96, 0, 0},
        {KfAttributeFieldType::Float_001_10, 6, "{0:F2}", true, f001, 10, f001, 2, true, f001, 10, 0},
        {KfAttributeFieldType::ChorusDelayTime, 6, "{0:F2} msec", true, f01, 100, f01, 2, true, f01, 100, 0},
        {KfAttributeFieldType::Percent_0_100, 6, "{0:F2} %", true, 0, 100, f01, 2, false, 0, 0, 0},
        {KfAttributeFieldType::TimeMsSurrounderDelay, 6, "{0:F1} msec", true, 0, 500, f01, 1, true, 0, 500, 0},
        {KfAttributeFieldType::Volume_0_5, 6, "{0:F5}", true, 0, 5, 0.01, 5, true, 0, 1, 0},
        {KfAttributeFieldType::Rate_0_96000, 6, "{0} Hz", true, 1000, 96000, 100, 0, true, 1000, 96000, 0},
        {KfAttributeFieldType::Rate_Osc_20_12000, 6, "{0} Hz", true, 20, 12000, 10, 0, true, 0, 0, 0},
        {KfAttributeFieldType::Rate_PopOnlyF2, 6, "{0:F2} Hz", false, 0, 0, 1, 2, false, 0, 0, 0},
        {KfAttributeFieldType::BiquadQ, 6, "{0:F2}", true, 0.1, 10, 0.01, 2, true, 0.1, 10, 1},
        {KfAttributeFieldType::CueSheetLimitSize, 6, "", true, 0, 2147483646, 2048, 0, true, 0, 2147483646, 0},
        {KfAttributeFieldType::UInt_0_15, 6, "", true, 0, 15, 1, 0, true, 0, 15, 1},
        {KfAttributeFieldType::MIDI_Channel, 7, "", true, 0, 0, 0, 0, false, 0, 0, 0},
        {KfAttributeFieldType::SoundProgramBankIndex, 6, "", false, 0, 16383, 1, 0, true, 0, 16383, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Table().GetName(static_cast<int>(row.type)));
        const KfFieldEditorAttribute& e = Editor(row.type);
        EXPECT_EQ(e.EditorKind, row.kind);
        EXPECT_EQ(e.DisplayFormat, row.format);
        EXPECT_EQ(e.EditorOption, row.option);
        EXPECT_EQ(e.HasRange, row.kind == 6);
        EXPECT_EQ(e.Minimum, row.minimum);
        EXPECT_EQ(e.Maximum, row.maximum);
        EXPECT_EQ(e.Step, row.step);
        EXPECT_EQ(e.Decimals, row.decimals);
        EXPECT_EQ(e.HasSecondRange, row.secondRange);
        EXPECT_EQ(e.SecondMinimum, row.secondMinimum);
        EXPECT_EQ(e.SecondMaximum, row.secondMaximum);
        EXPECT_EQ(e.SecondValue, row.secondValue);
    }
    EXPECT_EQ(Editor(KfAttributeFieldType::Float_001_10).Minimum, 0.009999999776482582);
}

TEST_F(ValueTypesTest, KeyCodeReachesTheLargest64BitValue)
{
    const KfFieldEditorAttribute& keyCode = Editor(KfAttributeFieldType::KeyCode);
    EXPECT_EQ(keyCode.Minimum, 0.0);
    EXPECT_EQ(keyCode.Maximum, std::ldexp(1.0, 64));
    EXPECT_FALSE(keyCode.HasSecondRange);

    const KfEditRange range = RangeOf(Qivx::TypeInfoOfUInt64(), KfAttributeFieldType::KeyCode, "KeyCode");
    const unsigned long long largest = std::numeric_limits<unsigned long long>::max();
    EXPECT_TRUE(range.Contains(largest));
    EXPECT_TRUE(range.Contains(0ull));
    EXPECT_FALSE(range.Contains(-1ll));
    EXPECT_EQ(range.MinimumText(), "0");
    EXPECT_EQ(range.MaximumText(), "18446744073709551615");
}

TEST_F(ValueTypesTest, IntegerRangesAreExactAtTheirBounds)
{
    const KfEditRange int32 = RangeOf(Qivx::TypeInfoOfInt(), KfAttributeFieldType::Int_32bit);
    EXPECT_FALSE(int32.IsFloatingPoint());
    EXPECT_EQ(int32.Decimals(), 0);
    EXPECT_TRUE(int32.Contains(2147483646ll));
    EXPECT_TRUE(int32.Contains(-2147483648ll));
    EXPECT_FALSE(int32.Contains(2147483647ll));
    EXPECT_FALSE(int32.Contains(-2147483649ll));
    EXPECT_EQ(int32.MinimumText(), "-2147483648");
    EXPECT_EQ(int32.MaximumText(), "2147483646");

    const KfEditRange rate = RangeOf(Qivx::TypeInfoOfUInt(), KfAttributeFieldType::Rate_0_48000);
    EXPECT_TRUE(rate.Contains(1000ull));
    EXPECT_FALSE(rate.Contains(999ull));
    EXPECT_FALSE(rate.Contains(0ll));
    EXPECT_TRUE(rate.Contains(48000ll));

    const KfEditRange loop = RangeOf(Qivx::TypeInfoOfInt(), KfAttributeFieldType::LoopNum);
    EXPECT_TRUE(loop.Contains(-1ll));
    EXPECT_FALSE(loop.Contains(-2ll));
    EXPECT_FALSE(loop.Contains(std::numeric_limits<unsigned long long>::max()));
}

TEST_F(ValueTypesTest, FloatingRangesRoundTheirBoundsAndCompareTheParsedValue)
{
    const KfEditRange unit = RangeOf(Qivx::TypeInfoOfFloat(), KfAttributeFieldType::Float_0_1);
    EXPECT_TRUE(unit.IsFloatingPoint());
    EXPECT_EQ(unit.Decimals(), 2);
    EXPECT_TRUE(unit.Contains(0.0));
    EXPECT_TRUE(unit.Contains(1.0));
    EXPECT_FALSE(unit.Contains(1.01));
    EXPECT_FALSE(unit.Contains(-0.01));
    EXPECT_FALSE(unit.Contains(std::nan("")));
    EXPECT_EQ(unit.MaximumText(), "1.00");

    // The single-precision minimum rounds to 0.01, which the parsed 0.01
    // meets exactly; a float copy of it (0.00999999977...) would not.
    const KfEditRange small = RangeOf(Qivx::TypeInfoOfFloat(), KfAttributeFieldType::Float_001_10);
    EXPECT_TRUE(small.Contains(0.01));
    EXPECT_FALSE(small.Contains(0.0099));
    EXPECT_EQ(small.MinimumText(), "0.01");
    EXPECT_EQ(small.MaximumText(), "10.00");

    const KfEditRange delay = RangeOf(Qivx::TypeInfoOfDouble(), KfAttributeFieldType::ChorusDelayTime);
    EXPECT_TRUE(delay.Contains(0.1));
    EXPECT_EQ(delay.MinimumText(), "0.10");

    EXPECT_FALSE(KfEditRange::ForField(Field(Qivx::TypeInfoOfStdString(), {}, {}, "Name", true),
                                       Editor(KfAttributeFieldType::Int_0_100))
                     .has_value());
}

TEST_F(ValueTypesTest, RegisteringTheTableAgainKeepsTheFirst)
{
    const KfFieldEditorAttribute* before = GetValueTypeEditor(17);
    RegisterAttributeFieldTypes();
    EXPECT_EQ(GetValueTypeEditor(17), before);
}

}  // namespace
