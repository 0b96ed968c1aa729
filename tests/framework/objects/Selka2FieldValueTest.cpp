#include "framework/objects/Selka2FieldValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Qivx::Selka;

TEST(Selka2FieldValueTest, KeyLosesLeadingCommasOnly)
{
    EXPECT_EQ(Selka2FieldValue<float>(",,Gain,Left", 1.0f).key, "Gain,Left");
    EXPECT_EQ(Selka2FieldValue<bool>(",", true).key, "");
}

TEST(Selka2FieldValueTest, WritesQuotedKeyAndValue)
{
    EXPECT_EQ(Selka2FieldValue<float>("Level", 1.0f / 3.0f).ToString(), "\"Level\"=0.33333334");
    EXPECT_EQ(Selka2FieldValue<double>("Pan", 1.0 / 3.0).ToString(), "\"Pan\"=0.3333333333333333");
    EXPECT_EQ(Selka2FieldValue<unsigned short>("Bus", 65535).ToString(), "\"Bus\"=65535");
    std::vector<Selka2FieldValue<bool>> flags = {{"Gain", true}, {"Mute", false}};
    EXPECT_EQ(FieldValueListToString(flags), "\"Gain\"=True,\"Mute\"=False");
    EXPECT_EQ(FieldValueListToString(std::vector<Selka2FieldValue<bool>>()), "");
}

TEST(Selka2FieldValueTest, FloatingValuesMatchWithinEpsilonOrBothNaN)
{
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Selka2FieldValue<float>("a", nanf) == Selka2FieldValue<float>("a", nanf));
    EXPECT_FALSE(Selka2FieldValue<float>("a", nanf) == Selka2FieldValue<float>("a", 0.0f));
    EXPECT_TRUE(Selka2FieldValue<float>("a", 1.0f) == Selka2FieldValue<float>("a", 1.0f + 1e-7f));
    EXPECT_FALSE(Selka2FieldValue<float>("a", 1.0f) == Selka2FieldValue<float>("a", 1.0f + 1e-6f));
    EXPECT_FALSE(Selka2FieldValue<float>("a", 1.0f) == Selka2FieldValue<float>("b", 1.0f));
    EXPECT_TRUE(Selka2FieldValue<double>("a", 0.5) == Selka2FieldValue<double>("a", 0.5 + 1e-17));
    EXPECT_FALSE(Selka2FieldValue<double>("a", 0.5) == Selka2FieldValue<double>("a", 0.5 + 1e-15));
    EXPECT_FALSE(Selka2FieldValue<unsigned short>("a", 1) == Selka2FieldValue<unsigned short>("a", 2));
}

TEST(Selka2FieldValueTest, SplitsListTextsOutsideQuotes)
{
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"\"a,b\",c", {"\"a,b\"", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {",a", {"", "a"}},
        {"", {}},
        {"\"Level\"=1,\"Pan\"=0.5", {"\"Level\"=1", "\"Pan\"=0.5"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> items = {"stale"};
        SplitFieldValueList(c.text, items);
        EXPECT_EQ(items, c.items) << c.text;
    }
}

TEST(Selka2FieldValueTest, ParsesItemsWithOrWithoutBraces)
{
    struct Case {
        const char* item;
        const char* key;
        const char* value;
    } cases[] = {
        {"{\"Gain\" = 1.5}", "Gain", "1.5"},
        {"  \"Pan\"=0.5  ", "Pan", "0.5"},
        {"{\"Gain\"=1", "Gain", "1"},
        {"Mute=True}", "Mute", "True}"},
        {"0.5", "", "0.5"},
        {"a=b=c", "", ""},
        {"", "", ""},
        {"\"\"Deep\"\"=2", "Deep", "2"},
        {"\"a\"\"b=c,d\" = 3", "a\"b=c,d", "3"},
        {"\"a\"b\"=1", "a\"b", "1"},
    };
    for (const Case& c : cases) {
        std::string key = "stale";
        std::string value = "stale";
        ParseFieldValue(c.item, key, value);
        EXPECT_EQ(key, c.key) << c.item;
        EXPECT_EQ(value, c.value) << c.item;
    }
}

TEST(Selka2FieldValueTest, AnyKeySurvivesAListTextRoundTrip)
{
    const std::vector<Selka2FieldValue<bool>> values = {
        {"plain", true}, {"a\"b", false}, {"\"", true}, {"x=y", true}, {"p,q", false}, {"", true}, {"\"\",\"", false}};
    const std::string text = FieldValueListToString(values);
    std::vector<std::string> items;
    SplitFieldValueList(text, items);
    ASSERT_EQ(items.size(), values.size()) << text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string key;
        std::string value;
        ParseFieldValue(items[i], key, value);
        EXPECT_EQ(key, values[i].key) << items[i];
        EXPECT_EQ(value, values[i].value ? "True" : "False") << items[i];
    }
}

} // namespace
