#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script/KfApiJson.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfApi;

const QJsonObject& Arguments()
{
    static const QJsonObject arguments = ParseJsonObject(R"({
        "name": "効果音 \"1\"", "number": 5, "flag": true, "null": null, "list": ["a", 2, "c"],
        "map": {"z": "last", "a": "first", "n": 3}, "object": {"inner": "x"}
    })");
    return arguments;
}

TEST(KfApiJsonTest, OnlyStringMembersReadAsText)
{
    EXPECT_EQ(GetJsonString(Arguments(), "name"), "効果音 \"1\"");
    for (const char* key : {"number", "flag", "null", "list", "map", "missing"})
        EXPECT_EQ(GetJsonString(Arguments(), key), "") << key;
}

TEST(KfApiJsonTest, ListsAndMapsKeepNonStringsAsEmptyTexts)
{
    EXPECT_EQ(GetJsonStringList(Arguments(), "list"), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_TRUE(GetJsonStringList(Arguments(), "name").empty());
    EXPECT_TRUE(GetJsonStringList(Arguments(), "missing").empty());

    const std::vector<std::pair<std::string, std::string>> sorted = {{"a", "first"}, {"n", ""}, {"z", "last"}};
    EXPECT_EQ(GetJsonStringMap(Arguments(), "map"), sorted);
    EXPECT_TRUE(GetJsonStringMap(Arguments(), "list").empty());
}

TEST(KfApiJsonTest, ObjectsAndParsing)
{
    EXPECT_EQ(GetJsonString(GetJsonObject(Arguments(), "object"), "inner"), "x");
    EXPECT_TRUE(GetJsonObject(Arguments(), "name").isEmpty());
    EXPECT_TRUE(GetJsonObject(QJsonObject(), "object").isEmpty());

    EXPECT_TRUE(ParseJsonObject("not json").isEmpty());
    EXPECT_TRUE(ParseJsonObject("[1, 2]").isEmpty());
    EXPECT_TRUE(ParseJsonObject(nullptr).isEmpty());
    EXPECT_EQ(GetJsonString(ParseJsonObject(R"({"k":"v"})"), "k"), "v");
}

} // namespace
