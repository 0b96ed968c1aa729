#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/utilities/LocalizeTextAttribute.h"

using Qivx::TypeInfoOf;
using Qivx::SprockQt::Attributes::GetLocalizeTextAttribute;
using Qivx::SprockQt::Attributes::LocaleText;
using Qivx::SprockQt::Attributes::GetRegisteredMessageSets;
using Qivx::SprockQt::Attributes::LocalizeMessageTable;
using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
using Qivx::SprockQt::Attributes::RegisterLocalizeTexts;
using Qivx::SprockQt::Attributes::SetLocalizeLanguage;

namespace {

enum class GreetingMessages { Hello = 1, Missing = 2, Filled = 3, Localized = 4 };
enum class NeverRegistered { Any = 1 };

// "Hello" in English, Chinese and Japanese.
const char* const kEnglish = "Hello";
const char* const kChinese = "\xE4\xBD\xA0\xE5\xA5\xBD";
const char* const kJapanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";

LocalizeTextAttribute Catalogued(const char* english, const char* chinese, const char* japanese)
{
    return LocalizeTextAttribute(std::vector<LocaleText>{english, {"zh_CN", chinese}, {"ja_JP", japanese}});
}

class LocalizeTextAttributeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LocalizeMessageTable messages;
        messages.emplace(1, Catalogued(kEnglish, kChinese, kJapanese));
        messages.emplace(3, Catalogued("%1 and %1, then %3 after %2", "%1-%2", "%2:%1"));
        messages.emplace(4, LocalizeTextAttribute(std::vector<LocaleText>{
                                "Default", {QLocale::system().name(), "System"}, {"xx_YY", "Other"}}));
        // English and Japanese only.
        messages.emplace(5, LocalizeTextAttribute(std::vector<LocaleText>{kEnglish, {"ja_JP", kJapanese}}));
        RegisterLocalizeTexts(TypeInfoOf<GreetingMessages>(), messages);

        LocalizeMessageTable second;
        second.emplace(1, LocalizeTextAttribute(QStringLiteral("Replaced")));
        second.emplace(2, LocalizeTextAttribute(QStringLiteral("Added")));
        RegisterLocalizeTexts(TypeInfoOf<GreetingMessages>(), second);
    }
    void TearDown() override { SetLocalizeLanguage(""); }

    static std::string Hello() { return LocalizeTextAttribute::GetTextStd(TypeInfoOf<GreetingMessages>(), 1); }
};

} // namespace

TEST_F(LocalizeTextAttributeTest, OnlyTheWholeLocaleNameFindsATranslation)
{
    struct Case {
        const char* language;
        const char* expected;
        // The entry without a Chinese text.
        const char* withoutChinese;
    } cases[] = {
        {"ja_JP", kJapanese, kJapanese},
        {"zh_CN", kChinese, kEnglish},
        {"ja", kEnglish, kEnglish},
        {"zh", kEnglish, kEnglish},
        {"zh_TW", kEnglish, kEnglish},
        {"en_US", kEnglish, kEnglish},
        {"de_DE", kEnglish, kEnglish},
        {"JA_JP", kEnglish, kEnglish},
        {"ja_JP.UTF-8", kEnglish, kEnglish},
    };
    for (const Case& c : cases) {
        SetLocalizeLanguage(c.language);
        EXPECT_EQ(Hello(), c.expected) << c.language;
        EXPECT_EQ(LocalizeTextAttribute::GetText(TypeInfoOf<GreetingMessages>(), 1),
                  QString::fromUtf8(c.expected));
        EXPECT_EQ(LocalizeTextAttribute::GetTextStd(TypeInfoOf<GreetingMessages>(), 5), c.withoutChinese)
            << c.language;
    }
}

TEST_F(LocalizeTextAttributeTest, WithoutCatalogueLanguageTheSystemLocaleChooses)
{
    SetLocalizeLanguage("");
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(TypeInfoOf<GreetingMessages>(), 4), "System");
    SetLocalizeLanguage("xx_YY");
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(TypeInfoOf<GreetingMessages>(), 4), "Other");
}

TEST_F(LocalizeTextAttributeTest, WithoutCatalogueLanguageAJapaneseSystemGivesJapanese)
{
    // A child process started with that system locale: this one read its own
    // locale long ago.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray lang = qgetenv("LANG"), all = qgetenv("LC_ALL"), messages = qgetenv("LC_MESSAGES");
    qputenv("LANG", "ja_JP.UTF-8");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    EXPECT_EXIT(
        {
            SetLocalizeLanguage("");
            const bool japanese = QLocale::system().name() == QLatin1String("ja_JP") && Hello() == kJapanese &&
                                  LocalizeTextAttribute::GetTextStd(TypeInfoOf<GreetingMessages>(), 5) == kJapanese;
            std::exit(japanese ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    for (const auto& [name, value] : {std::pair{"LANG", lang}, {"LC_ALL", all}, {"LC_MESSAGES", messages}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

TEST_F(LocalizeTextAttributeTest, UnknownMessagesGiveEmptyTextAndFirstRegistrationWins)
{
    SetLocalizeLanguage("en_US");
    EXPECT_EQ(Hello(), kEnglish);
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(TypeInfoOf<GreetingMessages>(), 2), "");
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(TypeInfoOf<GreetingMessages>(), 99), "");
    EXPECT_TRUE(LocalizeTextAttribute::GetText(TypeInfoOf<NeverRegistered>(), 1).isEmpty());
    EXPECT_EQ(LocalizeTextAttribute::GetTextWithArguments(TypeInfoOf<NeverRegistered>(), 1, {"a"}), "");
}

TEST_F(LocalizeTextAttributeTest, ArgumentsFillTheLowestMarkersInOnePass)
{
    const auto fill = [](std::vector<std::string> arguments) {
        return LocalizeTextAttribute::GetTextWithArguments(TypeInfoOf<GreetingMessages>(), 3, std::move(arguments));
    };
    SetLocalizeLanguage("en_US");
    EXPECT_EQ(fill({"A", "B", "C"}), "A and A, then C after B");
    EXPECT_EQ(fill({"A", "B", "C", "D"}), "A and A, then C after B");
    EXPECT_EQ(fill({"A"}), "A and A, then %3 after %2");
    EXPECT_EQ(fill({}), "%1 and %1, then %3 after %2");
    // Inserted text is never searched for markers.
    EXPECT_EQ(fill({"x%2y", "%3", "Z"}), "x%2y and x%2y, then Z after %3");
    EXPECT_EQ(fill({std::string("cut\0off", 7), "B", "C"}), "cut and cut, then C after B");

    SetLocalizeLanguage("ja_JP");
    EXPECT_EQ(fill({"A", "B"}), "B:A");
    EXPECT_EQ(Qivx::SprockQt::Attributes::FillMessageArguments(QStringLiteral("%1 of %0, %2"), {"a", "b"}),
              "b of a, %2");
}

TEST(LocalizeTextAttributeRegistrationTest, SetsKeepTheirOrderOfRegistrationAndTheTableIsTakenOver)
{
    enum class First { Any };
    enum class Second { Any };
    LocalizeMessageTable first;
    first.emplace(7, LocalizeTextAttribute(QStringLiteral("first")));
    RegisterLocalizeTexts(TypeInfoOf<Second>(), first);
    EXPECT_TRUE(first.empty());
    LocalizeMessageTable second;
    second.emplace(1, LocalizeTextAttribute(QStringLiteral("second")));
    RegisterLocalizeTexts(TypeInfoOf<First>(), second);
    LocalizeMessageTable again;
    again.emplace(7, LocalizeTextAttribute(QStringLiteral("again")));
    RegisterLocalizeTexts(TypeInfoOf<Second>(), again);
    EXPECT_TRUE(again.empty());

    std::vector<const Qivx::TypeInfo*> order;
    for (const auto& set : GetRegisteredMessageSets()) {
        if (*set.messageSet == TypeInfoOf<First>() || *set.messageSet == TypeInfoOf<Second>())
            order.push_back(set.messageSet);
    }
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(*order[0], TypeInfoOf<Second>());
    EXPECT_EQ(*order[1], TypeInfoOf<First>());
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(TypeInfoOf<Second>(), 7), "first");
}

TEST(LocalizeTextAttributeMarkersTest, MarkerShapes)
{
    enum class Shapes { Two = 1, Zero, Wide, Percent };
    std::map<int, LocalizeTextAttribute> messages;
    messages.emplace(1, LocalizeTextAttribute(QStringLiteral("%10 %9")));
    messages.emplace(2, LocalizeTextAttribute(QStringLiteral("%0 %1")));
    messages.emplace(3, LocalizeTextAttribute(QStringLiteral("%123")));
    messages.emplace(4, LocalizeTextAttribute(QStringLiteral("100% %L1 %")));
    RegisterLocalizeTexts(TypeInfoOf<Shapes>(), messages);
    const auto fill = [](Shapes id, std::vector<std::string> arguments) {
        return LocalizeTextAttribute::GetTextWithArguments(TypeInfoOf<Shapes>(), static_cast<int>(id),
                                                           std::move(arguments));
    };
    EXPECT_EQ(fill(Shapes::Two, {"a", "b"}), "b a");
    EXPECT_EQ(fill(Shapes::Zero, {"a"}), "a %1") << "messages count their markers from %0 or from %1";
    EXPECT_EQ(fill(Shapes::Wide, {"a"}), "a3");
    EXPECT_EQ(fill(Shapes::Percent, {"a"}), "100% a %");
}

TEST(LocalizeTextAttributeValueTest, SingleTextAndListAttributes)
{
    LocalizeTextAttribute single(QString::fromUtf8(kJapanese));
    EXPECT_EQ(single.Text(), kJapanese);
    EXPECT_EQ(single.GetLocaleText(QStringLiteral("zh_CN")), QString::fromUtf8(kJapanese));
    EXPECT_EQ(single.GetSystemLocaleText(), QString::fromUtf8(kJapanese));

    LocalizeTextAttribute list = Catalogued(kEnglish, kChinese, kJapanese);
    EXPECT_EQ(list.Text(), "");
    EXPECT_EQ(list.GetLocaleText(QStringLiteral("de_DE")), QString::fromUtf8(kEnglish));
    EXPECT_EQ(list.GetLocaleText(QStringLiteral("zh_CN")), QString::fromUtf8(kChinese));

    LocalizeTextAttribute empty{std::vector<LocaleText>{}};
    EXPECT_TRUE(empty.GetLocaleText(QStringLiteral("ja_JP")).isEmpty());

    // The registry matches attributes by their own class only.
    EXPECT_EQ(list.GetTypeInfo(), TypeInfoOf<LocalizeTextAttribute>());
    EXPECT_NE(list.GetTypeInfo(), TypeInfoOf<Qivx::TextAttribute>());
    EXPECT_TRUE(list.GetTypeInfo().IsClass());
    EXPECT_EQ(Qivx::TextAttribute("t").Text(), "t");
    EXPECT_EQ(Qivx::CategoryAttribute("Pan").Category(), "Pan");

    // Class-name texts: a bare language finds its region's text.
    EXPECT_EQ(list.GetLocaleText(QStringLiteral("ja")), QString::fromUtf8(kJapanese));
    EXPECT_EQ(list.GetLocaleText(QStringLiteral("zh")), QString::fromUtf8(kChinese));

    // The catalogue language plays no part in the system-locale text.
    SetLocalizeLanguage("xx_YY");
    LocalizeTextAttribute system(std::vector<LocaleText>{"Default", {QLocale::system().name(), "System"}});
    EXPECT_EQ(system.GetSystemLocaleText(), QStringLiteral("System"));
    SetLocalizeLanguage("");
}

namespace {
struct NamedByAttribute {};
struct WithoutName {};
struct Unregistered {};
} // namespace

TEST(LocalizeTextAttributeClassTest, ClassAttributeIsFoundOnTheClassItself)
{
    auto registerClass = [](const Qivx::TypeInfo& type, const char* name, std::vector<Qivx::TypeInfo> bases,
                            std::vector<Qivx::Attribute*> attributes) {
        Qivx::Reflection::FieldMap fields;
        Qivx::RegisterClassTypeInfo(type, name, fields, bases, attributes, false);
    };
    registerClass(TypeInfoOf<NamedByAttribute>(), "QivTest.NamedByAttribute", {},
                  {new Qivx::TextAttribute("plain"), new LocalizeTextAttribute(QStringLiteral("Bookmark"))});
    registerClass(TypeInfoOf<WithoutName>(), "QivTest.WithoutName", {TypeInfoOf<NamedByAttribute>()},
                  {new Qivx::TextAttribute("plain")});

    LocalizeTextAttribute* named = GetLocalizeTextAttribute(TypeInfoOf<NamedByAttribute>());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->Text(), "Bookmark");
    EXPECT_EQ(GetLocalizeTextAttribute(TypeInfoOf<WithoutName>()), nullptr);
    try {
        GetLocalizeTextAttribute(TypeInfoOf<Unregistered>());
        ADD_FAILURE() << "no error for an unregistered class";
    } catch (const Qivx::FrameworkError& error) {
        EXPECT_STREQ(error.what(), "unknown type~!!!! GetClassTypeInfo");
    }
}
