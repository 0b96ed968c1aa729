#include <gtest/gtest.h>

#include <QString>

#include "framework/utilities/StringUtility.h"

using Qivx::SprockQt::StringUtility;
using Strings = std::vector<std::string>;

TEST(StringUtilityTest, ReplaceAllNeverSearchesTheInsertedText)
{
    EXPECT_EQ(StringUtility::ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(StringUtility::ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(StringUtility::ReplaceAll("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(StringUtility::ReplaceAll("abab", "ab", ""), "");
}

TEST(StringUtilityTest, SplitDropsEmptyPiecesAndAppends)
{
    EXPECT_EQ(StringUtility::Split(",a,,b,", ","), (Strings{"a", "b"}));
    EXPECT_EQ(StringUtility::Split("", ","), Strings{});
    EXPECT_EQ(StringUtility::Split("\xE9\x9F\xB3::\xE5\xA3\xB0", "::"), (Strings{"\xE9\x9F\xB3", "\xE5\xA3\xB0"}));

    Strings pieces{"kept"};
    StringUtility::Split("x;y", ";", pieces);
    StringUtility::Split("", ";", pieces);
    EXPECT_EQ(pieces, (Strings{"kept", "x", "y"}));
}

TEST(StringUtilityTest, JoinPutsTheSeparatorAfterEveryItem)
{
    EXPECT_EQ(StringUtility::Join({}, ","), "");
    EXPECT_EQ(StringUtility::Join({"x"}, ","), "x,");
    EXPECT_EQ(StringUtility::Join({"a", "b"}, ", "), "a, b, ");
}

TEST(StringUtilityTest, PrefixSuffixAndSubstringTests)
{
    struct Case {
        const char* text;
        const char* part;
        bool startsWith;
        bool endsWith;
        bool has;
    } cases[] = {
        {"KestoCueSheetCSV,1.0.1.0", "KestoCueSheetCSV", true, false, true},
        {"a/../b", "../", false, false, true},
        {"../a", "../", true, false, true},
        {"", "", false, false, true},
        {"abc", "", true, true, true},
        {"bc", "abc", false, false, false},
        {"abc", "bc", false, true, true},
        {"abcbc", "bc", false, true, true},
        {"ab", "abc", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtility::StartsWith(c.text, c.part), c.startsWith) << c.text << " / " << c.part;
        EXPECT_EQ(StringUtility::EndsWith(c.text, c.part), c.endsWith) << c.text << " / " << c.part;
        EXPECT_EQ(StringUtility::HasSubstring(c.text, c.part), c.has) << c.text << " / " << c.part;
        EXPECT_EQ(StringUtility::HasSubstringUnicode(c.text, c.part), c.has) << c.text << " / " << c.part;
    }
    // Character search is case-sensitive.
    EXPECT_TRUE(StringUtility::HasSubstringUnicode("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xE3\x82\xB9"));
    EXPECT_FALSE(StringUtility::HasSubstringUnicode("Sound", "sound"));
}

TEST(StringUtilityTest, CountOccurrencesCountsNonOverlappingFromTheLeft)
{
    EXPECT_EQ(StringUtility::CountOccurrences("../../a/b", "../"), 2);
    EXPECT_EQ(StringUtility::CountOccurrences("....", ".."), 2);
    EXPECT_EQ(StringUtility::CountOccurrences("...", ".."), 1);
    EXPECT_EQ(StringUtility::CountOccurrences("abc", "x"), 0);
    EXPECT_EQ(StringUtility::CountOccurrences("abc", ""), 0);
}

TEST(StringUtilityTest, CaseAndWhiteSpaceFollowUnicode)
{
    EXPECT_EQ(StringUtility::ToUpper("bgm \xC3\xA9t\xC3\xA9"), "BGM \xC3\x89T\xC3\x89");
    EXPECT_EQ(StringUtility::ToLower("BGM \xC3\x89"), "bgm \xC3\xA9");
    // Ideographic space (U+3000) is white space too.
    EXPECT_EQ(StringUtility::Trim(" \t\xE3\x80\x80name \n"), "name");
    EXPECT_EQ(StringUtility::Trim("   "), "");
}

TEST(StringUtilityTest, CodePageConversions)
{
    const std::string test = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"; // three katakana
    EXPECT_EQ(StringUtility::ToShiftJis(test, false), "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(StringUtility::ToShiftJis("abc", false), "abc");
    EXPECT_EQ(StringUtility::ToShiftJis(test, true), test);
    // Invalid UTF-8 comes back as U+FFFD.
    EXPECT_EQ(StringUtility::ToShiftJis("a\xFF", true), "a\xEF\xBF\xBD");
    // A character Shift-JIS lacks becomes the codec's replacement.
    EXPECT_EQ(StringUtility::ToShiftJis("\xE2\x82\xAC", false), "?");
    // Wave dash, minus, double vertical line, cent, pound and not sign as
    // typed outside Windows come out as their code-page-932 characters.
    EXPECT_EQ(StringUtility::ToShiftJis("\xE3\x80\x9C\xE2\x88\x92\xE2\x80\x96\xC2\xA2\xC2\xA3\xC2\xAC", false),
              "\x81\x60\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA");
    EXPECT_EQ(StringUtility::ToShiftJis("\xEF\xBD\x9E", false), "\x81\x60");
    EXPECT_EQ(StringUtility::ToShiftJis("\xE3\x80\x9C", true), "\xE3\x80\x9C");

    EXPECT_EQ(StringUtility::ToWString(test), L"\u30C6\u30B9\u30C8");
    EXPECT_EQ(StringUtility::ToWString(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(StringUtility::ToLocal8Bit("plain"), "plain");
}

TEST(StringUtilityTest, MakeIdentifierReplacesPunctuation)
{
    EXPECT_EQ(StringUtility::MakeIdentifier("3d.Sound (L)", true, false), "_3d_Sound__L_");
    EXPECT_EQ(StringUtility::MakeIdentifier("bgm-main", false, true), "BGM_MAIN");
    EXPECT_EQ(StringUtility::MakeIdentifier("3d", false, false), "3d");
    EXPECT_EQ(StringUtility::MakeIdentifier("./ -\\()[]{}!#,':", false, false), std::string(16, '_'));
    EXPECT_EQ(StringUtility::MakeIdentifier("", true, true), "");
    // Upper case is the full mapping: accented letters change, sharp s
    // becomes two letters, letters without case stay.
    EXPECT_EQ(StringUtility::MakeIdentifier("stra\xC3\x9F" "e caf\xC3\xA9 \xE9\x9F\xB3", false, true),
              "STRASSE_CAF\xC3\x89_\xE9\x9F\xB3");
    EXPECT_EQ(StringUtility::MakeIdentifier("1st Hit", true, false), "_1st_Hit");
    EXPECT_EQ(StringUtility::MakeIdentifier("1st Hit", false, true), "1ST_HIT");
}

// Every character that cannot stand in a C or C# identifier becomes one "_";
// letters and digits of any script stay, and so does a name that is an
// identifier already.
TEST(StringUtilityTest, MakeIdentifierLeavesOnlyIdentifierCharacters)
{
    struct Case {
        const char* name;
        bool prefixDigit;
        bool upperCase;
        const char* identifier;
    };
    const Case cases[] = {
        {"Hero+Lines", true, false, "Hero_Lines"},
        {"Hero&Lines", false, true, "HERO_LINES"},
        {"9 Hero Lines", true, false, "_9_Hero_Lines"},
        {"a+b\xE9\x9F\xB3", true, false, "a_b\xE9\x9F\xB3"},
        {"~`@$%^*=|;\"<>?", false, false, "______________"},
        {"Hit_01", true, false, "Hit_01"},
        // A full-width space and a middle dot are not letters; kana and
        // kanji are.
        {"\xE3\x82\xA2\xE3\x80\x80\xE3\x83\xBB\xE9\x9F\xB3", true, false, "\xE3\x82\xA2__\xE9\x9F\xB3"},
        // A full-width digit in front cannot begin an identifier either.
        {"\xEF\xBC\x91st", true, false, "_\xEF\xBC\x91st"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtility::MakeIdentifier(c.name, c.prefixDigit, c.upperCase), c.identifier) << c.name;
}

TEST(StringUtilityTest, NameCharacterCheck)
{
    struct Case {
        const char* name;
        bool asciiOnly;
        bool allowDot;
        bool valid;
    } cases[] = {
        {"Se_01 ~@-x", false, false, true},
        {"Se_01 ~@-x", true, false, true},
        {"a.b", false, false, false},
        {"a.b", true, true, true},
        {"caf\xC3\xA9", false, false, true},
        {"caf\xC3\xA9", true, false, false},
        {"a/b", false, true, false},
        {"", true, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtility::IsAlphanumeric(QString::fromUtf8(c.name), c.asciiOnly, c.allowDot), c.valid)
            << c.name << ' ' << c.asciiOnly << c.allowDot;
    EXPECT_EQ(StringUtility::FindInvalidNameCharacters(QStringLiteral("a/b:c.d"), false, false),
              (std::vector<int>{1, 3, 5}));
}

TEST(StringUtilityTest, DetectEncodingGuessesFromTheBytes)
{
    auto bytes = [](std::initializer_list<unsigned char> list) {
        return std::vector<char>(list.begin(), list.end());
    };
    struct Case {
        std::vector<char> data;
        const char* expected;
    } cases[] = {
        {{}, "ascii"},
        {bytes({'A', 'B', 'C'}), "ascii"},
        {bytes({0x41, 0x00, 0x42, 0x00}), "unicode"},
        {bytes({0x41, 0x01, 0x42}), ""},
        {bytes({0x41, 0x42, 0x00}), ""},
        {bytes({0x1B, 0x24, 0x42}), "iso-2022-jp"},
        {bytes({'a', 0x1B, 0x28, 0x4A, 'b'}), "iso-2022-jp"},
        {bytes({0x1B, 0x24, 0x28, 0x44}), "iso-2022-jp"},
        {bytes({0x83, 0x65, 0x83, 0x58, 0x83, 0x67}), "Shift_JIS"},
        {bytes({0xA5, 0xC6, 0xA5, 0xB9, 0xA5, 0xC8}), "euc-jp"},
        {bytes({0xE3, 0x83, 0x86, 0xE3, 0x82, 0xB9, 0xE3, 0x83, 0x88}), "UTF-8"},
        {bytes({0xE3}), ""},
        // Equal top scores are undecided.
        {bytes({0xC3, 0xA9}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtility::DetectEncoding(c.data), c.expected) << c.data.size() << " bytes";
}
