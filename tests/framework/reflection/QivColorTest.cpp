#include "framework/reflection/QivColor.h"

#include <gtest/gtest.h>

namespace {

using Qivx::Graphics::QivColor;

TEST(QivColorTest, ConstructorsTakeAlphaFirstOrDefaultToOpaque)
{
    QivColor royal(255, 65, 105, 225);
    EXPECT_EQ(royal.GetAlpha(), 255);
    EXPECT_EQ(royal.GetRed(), 65);
    EXPECT_EQ(royal.GetGreen(), 105);
    EXPECT_EQ(royal.GetBlue(), 225);
    EXPECT_TRUE(QivColor(65, 105, 225) == royal);
    EXPECT_TRUE(QivColor() == QivColor(0, 0, 0));
    EXPECT_FALSE(QivColor() == QivColor::GetEmpty());
    EXPECT_TRUE(QivColor::GetEmpty() == QivColor(0, 0, 0, 0));
    EXPECT_TRUE(Qivx::TypeInfoOfColor().IsClass());
}

TEST(QivColorTest, WritesANameOrTheComponents)
{
    struct Case {
        QivColor color;
        const char* text;
    } cases[] = {
        {QivColor(255, 65, 105, 225), "RoyalBlue"},
        {QivColor(254, 65, 105, 225), "254, 65, 105, 225"},
        {QivColor(1, 2, 3), "1, 2, 3"},
        {QivColor(128, 1, 2, 3), "128, 1, 2, 3"},
        {QivColor(0, 255, 255, 255), "Transparent"},
        {QivColor::GetEmpty(), "0, 0, 0, 0"},
        {QivColor(255, 0, 255, 255), "Aqua"},
        // 256 would pack as 0: the numbers are written, not "Black".
        {QivColor(256, 0, 0), "256, 0, 0"},
        {QivColor(-1, 300, 0, 0), "-1, 300, 0, 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QivColor::ToString(c.color), c.text);
}

TEST(QivColorTest, ReadsNamesAndComponents)
{
    struct Case {
        const char* text;
        QivColor color;
    } cases[] = {
        {"Cyan", QivColor(255, 0, 255, 255)},
        {"Color [Empty]", QivColor(0, 0, 0, 0)},
        {"Transparent", QivColor(0, 255, 255, 255)},
        {"ControlText", QivColor(0, 0, 0)},
        {"1, 2, 3", QivColor(1, 2, 3)},
        {"1,2,3", QivColor(1, 2, 3)},
        {"128, 1, 2, 3", QivColor(128, 1, 2, 3)},
        {" 300,-4, +5", QivColor(300, -4, 5)},
        {"1x, 2, 3", QivColor(1, 2, 3)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(QivColor::FromString(c.text) == c.color) << c.text;
        int alpha = -9, red = -9, green = -9, blue = -9;
        EXPECT_TRUE(QivColor::ParseComponents(c.text, alpha, red, green, blue)) << c.text;
    }
    EXPECT_EQ(QivColor::ToString(QivColor::FromString("Cyan")), "Aqua");
}

TEST(QivColorTest, MalformedTextsGiveTheEmptyColour)
{
    for (const char* text : {"", "1, 2", "1, , 3", "1, 2, x", "1, 2, 3, 4, 5", "1, 2, 3,", "1, 2, 3, ", "1, 2, 3, 4, ",
                             "cyan", "Alice Blue", "1, 2, 3000000000"}) {
        EXPECT_TRUE(QivColor::FromString(text) == QivColor::GetEmpty()) << text;
        int alpha = -9, red = -9, green = -9, blue = -9;
        EXPECT_FALSE(QivColor::ParseComponents(text, alpha, red, green, blue)) << text;
        EXPECT_EQ(alpha | red | green | blue, 0) << text;
    }
}

} // namespace
