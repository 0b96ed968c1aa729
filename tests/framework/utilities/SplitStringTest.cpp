#include <gtest/gtest.h>

#include "framework/utilities/SplitString.h"

using Strings = std::vector<std::string>;

TEST(SplitStringTest, KeepsEmptyPartsAndHonoursTheSplitAllFlag)
{
    struct Case {
        const char* text;
        const char* separator;
        bool all;
        Strings expected;
    } cases[] = {
        {"", ",", true, {}},
        {"a", ",", true, {"a"}},
        {"a,b,c", ",", true, {"a", "b", "c"}},
        {"a,b,c", ",", false, {"a", "b,c"}},
        {",a,,b,", ",", true, {"", "a", "", "b", ""}},
        {"a::b::", "::", true, {"a", "b", ""}},
        {",", ",", true, {"", ""}},
    };
    for (const Case& c : cases) {
        Strings out{"stale"};
        Qivx::SplitString(c.text, c.separator, out, c.all);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}
