#include <gtest/gtest.h>

#include <string>

#include "script/KfApiValueTexts.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfApi;
using Qivx::Graphics::QivColor;

TEST(KfApiValueTextsTest, TextToBoolKnowsThreeSpellingsOfEachFlag)
{
    struct Case {
        const char* text;
        bool value;
        bool ok;
    };
    const Case cases[] = {
        {"true", true, true},   {"True", true, true},     {"TRUE", true, true},   {"false", false, true},
        {"False", false, true}, {"FALSE", false, true},   {"", false, false},     {"tRUE", false, false},
        {"1", false, false},    {" true", false, false},  {"yes", false, false},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(TextToBool(c.text, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(KfApiValueTextsTest, TextToDoubleReadsOnlyAWholeFiniteNumber)
{
    struct Case {
        const char* text;
        double value;
        bool ok;
    };
    const Case cases[] = {
        {"0.5", 0.5, true},  {"-3", -3.0, true},     {"+2.25", 2.25, true}, {"1e3", 1000.0, true},
        {"10", 10.0, true},  {"", 0.0, false},       {"0.5x", 0.0, false},  {" 1", 0.0, false},
        {"1 ", 0.0, false},  {"0,5", 0.0, false},    {"inf", 0.0, false},   {"nan", 0.0, false},
        {"1e999", 0.0, false}, {"+", 0.0, false},    {"+-1", 0.0, false},   {"0x10", 0.0, false},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(TextToDouble(c.text, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(KfApiValueTextsTest, TextToUIntReadsDigitsOnly)
{
    struct Case {
        const char* text;
        unsigned int value;
        bool ok;
    };
    const Case cases[] = {
        {"0", 0u, true},          {"42", 42u, true},       {"4294967295", 4294967295u, true},
        {"4294967296", 0u, false}, {"-1", 0u, false},      {"+1", 0u, false},
        {"", 0u, false},          {"1.0", 0u, false},      {" 1", 0u, false},
        {"7x", 0u, false},        {"-0", 0u, false},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(TextToUInt(c.text, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(KfApiValueTextsTest, TextToColorTakesTheFirstTripleClamped)
{
    struct Case {
        const char* text;
        int red, green, blue;
        bool ok;
    };
    const Case cases[] = {
        {"10,20,30", 10, 20, 30, true},
        {"10 , 20,\t30", 10, 20, 30, true},
        {"color: 1,2,3 and 4,5,6", 1, 2, 3, true},
        {"300,256,255", 255, 255, 255, true},
        {"99999999999,1,2", 0, 1, 2, true},
        {"1,2", 7, 8, 9, false},
        {"", 7, 8, 9, false},
        {"-1,2,3", 1, 2, 3, true},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        const QivColor color = TextToColor(c.text, ok, QivColor(7, 8, 9));
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(color, QivColor(c.red, c.green, c.blue)) << c.text;
    }
}

TEST(KfApiValueTextsTest, ResponseObjectLimitIs52428)
{
    EXPECT_FALSE(IsTooManyResponseObjects(52428));
    EXPECT_TRUE(IsTooManyResponseObjects(52429));
    EXPECT_FALSE(IsTooManyResponseObjects(0));
}

} // namespace
