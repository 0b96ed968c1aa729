#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <utility>
#include <vector>

#include "script/KfApiJson.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfApi;

const KfApiJsonObject& Arguments()
{
    static const KfApiJsonObject arguments = ParseJsonObject(R"({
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
    EXPECT_TRUE(GetJsonObject(Arguments(), "name").IsEmpty());
    EXPECT_TRUE(GetJsonObject(KfApiJsonObject(), "object").IsEmpty());

    EXPECT_TRUE(ParseJsonObject("not json").IsEmpty());
    EXPECT_TRUE(ParseJsonObject("[1, 2]").IsEmpty());
    EXPECT_TRUE(ParseJsonObject(nullptr).IsEmpty());
    EXPECT_EQ(GetJsonString(ParseJsonObject(R"({"k":"v"})"), "k"), "v");
    // An object made with Qt reads the same.
    const QJsonObject made{{"k", "v"}, {"n", 1}};
    EXPECT_EQ(GetJsonString(made, "k"), "v");
    EXPECT_EQ(GetJsonString(made, "n"), "");
}

// Requests are read in one pass where they are plain JSON and by Qt
// otherwise; either way the result must be Qt's, to the byte.
TEST(KfApiJsonTest, EveryTextReadsAsQtReadsIt)
{
    std::vector<std::string> texts = {
        // What scripts send.
        R"({"request":{"module":"m","function":"get_value","arguments":{"target":"0f8c7b0e-7d5e-4a63-9d3c-1b2a3c4d5e6f","field_name":"Name"}}})",
        R"({"request":{"module":"m","function":"set_values","arguments":{"values":{"Volume":"0.5","Pitch":"12"}}}})",
        R"({"request":{"module":"m","function":"get_values","arguments":{"field_names":["Name","Volume"]}}})",
        " \t\r\n{ \"a\" : \"1\" , \"b\" :[ ] , \"c\":{ } }\n ",
        "{}",
        // Keys: sorted as Qt sorts them, repeated ones, non-ASCII ones.
        R"({"z":"1","a":"2","B":"3","_":"4","aa":"5"})",
        R"({"a":"1","a":"2"})",
        R"({"o":{"x":"1","x":"2"}})",
        "{\"\xc3\xa9\":\"1\",\"e\":\"2\",\"\xf0\x9f\x98\x80\":\"3\",\"\xef\xbd\x81\":\"4\"}",
        // Texts: escapes, UTF-8 of every length, what Qt lets through.
        R"({"a":"\" \\ \/ \b \f \n \r \t \u0041 \u00e9 \u20ac \uffff"})",
        R"({"a":"\ud83d\ude00","b":"\ud800","c":"\udc00x","d":"\u0000b"})",
        R"({"a":"\x","b":"\U0041","c":"\u12","d":"\u12g4"})",
        "{\"a\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xef\xbf\xbe\xef\xb7\x90\"}",
        "{\"a\":\"x\x7fy\",\"b\":\"tab\there\",\"c\":\"line\nfeed\"}",
        // Qt drops a U+FEFF that begins a run of a string's bytes.
        "{\"a\":\"\xef\xbb\xbf\",\"b\":\"x\xef\xbb\xbfy\",\"c\":\"\\n\xef\xbb\xbfy\",\"d\":\"\\ufeff\"}",
        "{\"\xef\xbb\xbf" "b\":\"1\"}",
        "{\"a\":\"\xff\"}", "{\"a\":\"\xc0\x80\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"\xf5\x80\x80\x80\"}",
        "{\"a\":\"\xe2\x82\"}", "{\"a\":\"\xc3\"}", "{\"a\":\"\x80\"}",
        // Numbers and words.
        R"({"a":0,"b":-0,"c":1.5,"d":-12.25,"e":12345678901234567,"f":0.12345678901234567})",
        R"({"a":123456789012345678})", R"({"a":1e5})", R"({"a":1E-5})", R"({"a":1e999})", R"({"a":01})",
        R"({"a":1.})", R"({"a":.5})", R"({"a":-})", R"({"a":+1})", R"({"a":--1})", R"({"a":1x})",
        R"({"a":true,"b":false,"c":null})", R"({"a":tru})", R"({"a":truex})", R"({"a":nul})", R"({"a":True})",
        // Structure.
        R"({"a":[1,[2,[3,{"b":"c"}]],"d"]})", R"({"a":[1,]})", R"({"a":"1",})", R"({,})", R"({"a" "1"})",
        R"({"a":"1"} x)", R"({"a":"1"}{"b":"2"})", "{\"a\":\"1\"}\x01", "{\"a\"\v:\"1\"}", "{\"a\":\"1\"\f}",
        "\xEF\xBB\xBF{\"a\":\"1\"}", R"([{"a":"1"}])", R"("a")", "", "   ", R"({"a":"1")", R"({"a":)",
        R"({"a)", R"({"a":"1)", R"({"a":["1")",
    };
    // Nesting around the depth the one-pass reader takes.
    for (const int depth : {63, 64, 65, 66, 2000}) {
        std::string nested = "{\"a\":";
        for (int i = 1; i < depth; ++i)
            nested += i % 2 ? "[" : "{\"a\":";
        nested += "\"deep\"";
        for (int i = depth - 1; i >= 1; --i)
            nested += i % 2 ? "]" : "}";
        texts.push_back(nested + "}");
    }
    for (const std::string& text : texts) {
        const KfApiJsonObject qt = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
        EXPECT_EQ(DescribeJsonObject(ParseJsonObject(text.c_str())), DescribeJsonObject(qt)) << text;
    }
}

TEST(KfApiJsonTest, ObjectsOutliveTheNextText)
{
    // A tree is read into again only once nothing holds it.
    const KfApiJsonObject first = ParseJsonObject(R"({"k":"first","o":{"i":"inner"}})");
    const KfApiJsonObject inner = GetJsonObject(first, "o");
    const KfApiJsonObject second = ParseJsonObject(R"({"k":"second"})");
    EXPECT_EQ(GetJsonString(first, "k"), "first");
    EXPECT_EQ(GetJsonString(inner, "i"), "inner");
    EXPECT_EQ(GetJsonString(second, "k"), "second");
}

} // namespace
