#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <latch>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfLocalizeMessageSets.h"
#include "registry/KfMessageCatalogue.h"
#include "registry/KfMessageTables.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfLocalize;
using Qivx::TypeInfo;
using Qivx::SprockQt::Attributes::GetRegisteredMessageSets;
using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
using Qivx::SprockQt::Attributes::SetLocalizeLanguage;

class KfMessageCatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MakeLocalizedTexts(); }
    void TearDown() override { SetLocalizeLanguage(""); }

    static std::string Text(const TypeInfo& set, int id) { return LocalizeTextAttribute::GetTextStd(set, id); }
    static std::string Fill(const TypeInfo& set, int id, std::vector<std::string> arguments)
    {
        return LocalizeTextAttribute::GetTextWithArguments(set, id, std::move(arguments));
    }
    // The text of every registered entry in the catalogue language, by set name.
    static std::map<std::pair<std::string, int>, QString> Everything()
    {
        std::map<std::pair<std::string, int>, QString> texts;
        for (const auto& set : GetRegisteredMessageSets()) {
            for (const auto& [id, entry] : *set.messages)
                texts[{GetMessageSetName(*set.messageSet), id}] = LocalizeTextAttribute::GetText(*set.messageSet, id);
        }
        return texts;
    }
};

// The sets in the order the catalogue registers them, with their lowest and
// highest id and the ids between that have no entry.
struct SetShape {
    const char* name;
    int first;
    int last;
    std::vector<int> gaps;
};

const std::vector<SetShape>& Shapes()
{
    static const std::vector<SetShape> shapes{
        {"KfLocalizeKfCore::KfCoreLocalizeMessages", 1, 12, {}},
        {"KfLocalizeBuilds::GenerateMessages", 0, 176, {155, 156}},
        {"KfLocalizeBuilds::Messages", 0, 1, {}},
        {"KfLocalizeMessagesError::MessagesError", 0, 25, {}},
        {"KfLocalizeMessagesMenu::MessagesMenu", 0, 147, {42}},
        {"KfLocalizeMessagesWarning::MessagesWarning", 0, 7, {}},
        {"KfLocalizeViews::Channels", 0, 2, {}},
        {"KfLocalizeViews::ColumnHeaderOder", 0, 2, {}},
        {"KfLocalizeViews::CurveTypeDisplayName", 0, 0, {}},
        {"KfLocalizeViews::DialogButtonText", 0, 5, {}},
        {"KfLocalizeViews::DspSettingItemDeleteTexts", 0, 2, {}},
        {"KfLocalizeViews::TavenListHeaderText", 0, 3, {}},
        {"KfLocalizeViews::AutomationListHeaderText", 0, 1, {}},
        {"KfLocalizeViews::ExternalLinkCueWindowType", 0, 1, {}},
        {"KfLocalizeViews::FilterTypeMenu", 0, 3, {}},
        {"KfLocalizeViews::FormType", 1, 1, {}},
        {"KfLocalizeViews::ListColumnTextAddLanguageSetting", 0, 2, {}},
        {"KfLocalizeViews::ListColumnTextExprotCueSheetCsv", 0, 2, {}},
        {"KfLocalizeViews::ListColumnTextLanguageSelector", 0, 1, {}},
        {"KfLocalizeViews::ListColumnTextPreviewGameVariable", 0, 5, {}},
        {"KfLocalizeViews::ListColumnTextPreviewMoreInfox", 0, 5, {}},
        {"KfLocalizeViews::ListColumnTextSaveBinaryMulti", 0, 6, {}},
        {"KfLocalizeViews::LocalizeKsr32BandEQ", 0, 3, {}},
        {"KfLocalizeViews::PreviewModeLabel", 0, 1, {}},
        {"KfLocalizeViews::PreviewMoreInfoListHeaderText", 0, 2, {}},
        {"KfLocalizeViews::PropertySettingTree", 0, 6, {}},
        {"KfLocalizeViews::PropertySettingTreeCategory", 0, 0, {}},
        {"KfLocalizeViews::FileManagerCategoryTabNames", 0, 1, {}},
        {"KfLocalizeViews::FolderType", 0, 1, {}},
        {"KfLocalizeViews::FormAddWorkUnitInfo", 0, 2, {}},
        {"KfLocalizeViews::ListColumnTextBeatSyncEditor", 0, 6, {}},
        {"KfLocalizeViews::ListColumnTextBookMarkList", 0, 1, {}},
        {"KfLocalizeViews::ListColumnTextGameVariableEditor", 0, 1, {}},
        {"KfLocalizeViews::ListColumnTextLanguageMaterialFiles", 0, 1, {}},
        {"KfLocalizeViews::ListColumnTextOverlapCueId", 0, 3, {}},
        {"KfLocalizeViews::ListColumnTextRandomWeight", 0, 1, {}},
        {"KfLocalizeViews::ListColumnTextSelectorEditor", 0, 2, {}},
        {"KfLocalizeViews::ListColumnTextSpeakerSetting", 0, 1, {}},
        {"KfLocalizeViews::ListColumnTextTrackTransition", 0, 3, {}},
        {"KfLocalizeViews::ListCoumnTextWrongWaveForm", 0, 1, {}},
        {"KfLocalizeViews::ListViewTabMenus", 0, 2, {}},
        {"KfLocalizeViews::ListViewTabName", 0, 0, {}},
        {"KfLocalizeViews::LocalizeArray", 0, 3, {}},
        {"KfLocalizeViews::LocalizeWords", 0, 5, {}},
        {"KfLocalizeViews::PresetDialogType", 0, 1, {}},
        {"KfLocalizeViews::PreviewMoreInfoMessages", 0, 0, {}},
        {"KfLocalizeViews::PropertyListMenu", 0, 1, {}},
        {"KfLocalizeViews::KavunViewSplitBarText", 0, 4, {}},
        {"KfLocalizeViews::SearchTypes", 0, 8, {}},
        {"KfLocalizeViews::SelectorTag", 0, 0, {}},
        {"KfLocalizeViews::SessionMessages", 0, 1, {}},
        {"KfLocalizeViews::ToolStripDeleteMessages", 0, 1, {}},
        {"KfLocalizeViews::UniversalTrackMenus", 0, 6, {}},
        {"KfLocalizeViews::UniversalTrackMenuTips", 0, 0, {}},
        {"KfLocalizeViews::WarnMessage", 0, 0, {}},
        {"KfLocalizeMenu::MainMenu", 0, 9, {}},
        {"KfLocalizeMenu::FileMenu", 0, 23, {8, 9}},
        {"KfLocalizeMenu::EditMenu", 0, 14, {13}},
        {"KfLocalizeMenu::ViewMenu", 0, 25, {}},
        {"KfLocalizeMenu::ToolMenu", 0, 4, {}},
        {"KfLocalizeMenu::BuildMenu", 0, 3, {}},
        {"KfLocalizeMenu::PreviewMenu", 0, 20, {12}},
        {"KfLocalizeMenu::BounceMenu", 0, 5, {}},
        {"KfLocalizeMenu::HelpMenu", 0, 11, {}},
        {"KfLocalizeMenu::ViewWidgetName", 0, 23, {}},
        {"KfLocalizeMenu::ViewTabName", 0, 17, {}},
        {"KfLocalizeMenu::Message", 0, 0, {}},
        {"KfLocalizeMenu::Warning", 0, 1, {}},
        {"KfLocalizeMenu::Error", 0, 15, {2}},
    };
    return shapes;
}

std::vector<int> IdsOf(const SetShape& shape)
{
    std::vector<int> ids;
    for (int id = shape.first; id <= shape.last; ++id)
        if (std::find(shape.gaps.begin(), shape.gaps.end(), id) == shape.gaps.end())
            ids.push_back(id);
    return ids;
}

TEST_F(KfMessageCatalogueTest, RegistersTheSixtyNineSetsInTheirOrderWithTheirIds)
{
    std::vector<std::string> names;
    std::size_t entries = 0;
    for (const auto& set : GetRegisteredMessageSets()) {
        const char* name = GetMessageSetName(*set.messageSet);
        if (name == nullptr)
            continue;
        const auto shape = std::find_if(Shapes().begin(), Shapes().end(),
                                        [&](const SetShape& s) { return std::string(s.name) == name; });
        ASSERT_NE(shape, Shapes().end()) << name;
        std::vector<int> ids;
        for (const auto& [id, entry] : *set.messages)
            ids.push_back(id);
        EXPECT_EQ(ids, IdsOf(*shape)) << name;
        names.push_back(name);
        entries += ids.size();
    }
    std::vector<std::string> expected;
    for (const SetShape& shape : Shapes())
        expected.push_back(shape.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(entries, 706u);

    // Building it again changes nothing: every set keeps its first table.
    const auto before = Everything();
    MakeLocalizedTexts();
    EXPECT_EQ(GetRegisteredMessageSets().size(), names.size());
    EXPECT_EQ(Everything(), before);
}

// --- The tables themselves -------------------------------------------------

std::string LevelPrefix(const std::string& text)
{
    for (const char* prefix : {"ERR#", "WARN#", "DEBUG#", "CONT#"})
        if (text.rfind(prefix, 0) == 0)
            return prefix;
    return {};
}

std::set<std::string> Markers(const std::string& text)
{
    static const std::regex marker("%L?[0-9]{1,2}");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), marker); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

long LineFeeds(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The accelerator letter of a menu caption ("&N", or "(&N)"), upper-cased;
// zero for none.
char Accelerator(const std::string& text)
{
    const auto at = text.find('&');
    if (at == std::string::npos || at + 1 == text.size())
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 1])));
}

enum class Rule { Markers, LineFeeds, Prefix, Accelerator };

// The translations whose markers, line feeds, level prefix or accelerator
// differ from their English text on purpose: these are the whole list.
struct Difference {
    const char* set;
    int id;
    const char* language;
    Rule rule;
};

std::vector<Difference> KnownDifferences()
{
    std::vector<Difference> known{
        {"KfLocalizeKfCore::KfCoreLocalizeMessages", 1, "ja_JP", Rule::LineFeeds},
        {"KfLocalizeKfCore::KfCoreLocalizeMessages", 10, "ja_JP", Rule::LineFeeds},
        {"KfLocalizeMessagesError::MessagesError", 6, "ja_JP", Rule::Markers},
        {"KfLocalizeMessagesError::MessagesError", 6, "zh_CN", Rule::Markers},
        {"KfLocalizeMessagesError::MessagesError", 24, "zh_CN", Rule::Prefix},
        {"KfLocalizeMessagesError::MessagesError", 25, "zh_CN", Rule::Prefix},
        {"KfLocalizeBuilds::GenerateMessages", 7, "zh_CN", Rule::Markers},
        {"KfLocalizeBuilds::GenerateMessages", 10, "zh_CN", Rule::Markers},
        {"KfLocalizeBuilds::GenerateMessages", 85, "zh_CN", Rule::Markers},
        {"KfLocalizeBuilds::GenerateMessages", 86, "zh_CN", Rule::Markers},
        {"KfLocalizeBuilds::GenerateMessages", 141, "ja_JP", Rule::Prefix},
        {"KfLocalizeBuilds::GenerateMessages", 141, "zh_CN", Rule::Prefix},
        {"KfLocalizeBuilds::GenerateMessages", 170, "ja_JP", Rule::Prefix},
        {"KfLocalizeMessagesMenu::MessagesMenu", 16, "ja_JP", Rule::Markers},
        {"KfLocalizeMessagesMenu::MessagesMenu", 16, "zh_CN", Rule::Markers},
        {"KfLocalizeViews::FormAddWorkUnitInfo", 1, "ja_JP", Rule::LineFeeds},
        {"KfLocalizeViews::FormAddWorkUnitInfo", 1, "zh_CN", Rule::LineFeeds},
        {"KfLocalizeViews::FormAddWorkUnitInfo", 2, "ja_JP", Rule::LineFeeds},
        {"KfLocalizeViews::FormAddWorkUnitInfo", 2, "zh_CN", Rule::LineFeeds},
        {"KfLocalizeMenu::ViewMenu", 4, "ja_JP", Rule::Accelerator},
        {"KfLocalizeMenu::PreviewMenu", 17, "ja_JP", Rule::Accelerator},
    };
    for (int id = 106; id <= 113; ++id) {
        known.push_back({"KfLocalizeBuilds::GenerateMessages", id, "ja_JP", Rule::Prefix});
        known.push_back({"KfLocalizeBuilds::GenerateMessages", id, "zh_CN", Rule::Prefix});
    }
    return known;
}

// The entries that have no Chinese text.
bool LacksChinese(const std::string& set, int id)
{
    if (set == "KfLocalizeBuilds::GenerateMessages")
        return (id >= 115 && id <= 117) || (id >= 146 && id <= 154) || id >= 157;
    if (set == "KfLocalizeMessagesMenu::MessagesMenu")
        return id >= 143;
    if (set == "KfLocalizeMessagesWarning::MessagesWarning")
        return id == 7;
    if (set == "KfLocalizeMenu::ViewMenu")
        return id == 4 || id == 12;
    if (set == "KfLocalizeMenu::PreviewMenu")
        return id == 17 || id == 20;
    return false;
}

bool HasAccelerators(const std::string& set, int id)
{
    return set.rfind("KfLocalizeMenu::", 0) == 0 || (set == "KfLocalizeMessagesMenu::MessagesMenu" && id >= 61 && id <= 63);
}

TEST(KfMessageTablesTest, EveryTranslationKeepsTheEnglishMarkersLineFeedsPrefixAndAccelerator)
{
    using Key = std::tuple<std::string, int, std::string, Rule>;
    std::set<Key> known;
    for (const Difference& difference : KnownDifferences())
        known.insert({difference.set, difference.id, difference.language, difference.rule});
    std::set<Key> found;
    std::set<std::string> sets;
    std::map<std::string, int> generatePrefixes;

    std::vector<MessageGroup> groups;
#define QIV_TEST_MESSAGE_GROUP(Group) groups.push_back(k##Group);
    QIV_KF_MESSAGE_GROUPS(QIV_TEST_MESSAGE_GROUP)
#undef QIV_TEST_MESSAGE_GROUP
    for (const MessageGroup& group : groups) {
        for (const MessageSetRows& set : group) {
            const std::string name = GetMessageSetName(*set.messageSet);
            EXPECT_TRUE(sets.insert(name).second) << name << " is listed twice";
            std::set<int> ids;
            for (const MessageRow& row : set.rows) {
                EXPECT_TRUE(ids.insert(row.id).second) << name << " lists id " << row.id << " twice";
                ASSERT_NE(row.japanese, nullptr) << name << " " << row.id;
                EXPECT_EQ(row.chinese == nullptr, LacksChinese(name, row.id)) << name << " " << row.id;
                const std::string english = row.english().toStdString();
                if (name == "KfLocalizeBuilds::GenerateMessages")
                    ++generatePrefixes[LevelPrefix(english)];
                for (const auto& [language, text] : {std::pair<std::string, MessageText>{"ja_JP", row.japanese},
                                                     {"zh_CN", row.chinese}}) {
                    if (text == nullptr)
                        continue;
                    const std::string translation = text().toStdString();
                    if (Markers(translation) != Markers(english))
                        found.insert({name, row.id, language, Rule::Markers});
                    if (LineFeeds(translation) != LineFeeds(english))
                        found.insert({name, row.id, language, Rule::LineFeeds});
                    if (LevelPrefix(translation) != LevelPrefix(english))
                        found.insert({name, row.id, language, Rule::Prefix});
                    const bool bracketed = translation.find("(&") != std::string::npos;
                    const char letter = Accelerator(english);
                    if (HasAccelerators(name, row.id) &&
                        (Accelerator(translation) != letter || (letter != 0 && !bracketed)))
                        found.insert({name, row.id, language, Rule::Accelerator});
                }
            }
        }
    }
    EXPECT_EQ(sets.size(), 69u);
    for (const Key& key : found)
        EXPECT_TRUE(known.count(key)) << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key)
                                      << " differs from its English text in rule " << static_cast<int>(std::get<3>(key));
    for (const Key& key : known)
        EXPECT_TRUE(found.count(key)) << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key)
                                      << " no longer differs in rule " << static_cast<int>(std::get<3>(key));
    EXPECT_EQ(generatePrefixes, (std::map<std::string, int>{{"ERR#", 114}, {"WARN#", 7}, {"DEBUG#", 3}, {"CONT#", 3}, {"", 48}}));
}

// --- Lookups ---------------------------------------------------------------

TEST_F(KfMessageCatalogueTest, JapaneseAndChineseOnlyUnderTheirWholeLocaleNames)
{
    std::map<std::string, std::map<std::pair<std::string, int>, QString>> byLanguage;
    for (const char* language : {"ja_JP", "zh_CN", "ja", "zh_TW", "en_US", "de_DE", "zh"}) {
        SetLocalizeLanguage(language);
        byLanguage[language] = Everything();
    }
    for (const auto& set : GetRegisteredMessageSets()) {
        const std::string name = GetMessageSetName(*set.messageSet);
        for (const auto& [id, entry] : *set.messages) {
            const std::pair<std::string, int> key{name, id};
            QString japanese, chinese;
            for (const auto& text : entry.GetTexts()) {
                (text.localeName == kLocaleNameJapanese ? japanese : chinese) = text.text;
            }
            const QString& english = entry.GetDefaultText();
            EXPECT_EQ(byLanguage["ja_JP"][key], japanese) << name << " " << id;
            EXPECT_EQ(byLanguage["zh_CN"][key], LacksChinese(name, id) ? english : chinese) << name << " " << id;
            for (const char* other : {"ja", "zh_TW", "en_US", "de_DE", "zh"})
                EXPECT_EQ(byLanguage[other][key], english) << name << " " << id << " in " << other;
        }
    }

    SetLocalizeLanguage("ja_JP");
    EXPECT_EQ(Text(KfLocalizeViews::DialogButtonTextType, 2), "OK");
    EXPECT_EQ(Text(KfLocalizeViews::DialogButtonTextType, 4), "はい");
    EXPECT_NE(Text(KfLocalizeBuilds::GenerateMessagesType, 2), Text(KfLocalizeBuilds::GenerateMessagesType, 3));
    EXPECT_EQ(Text(KfLocalizeMessagesError::MessagesErrorType, 24).rfind("ERR#", 0), 0u);
    SetLocalizeLanguage("zh_CN");
    EXPECT_EQ(Text(KfLocalizeViews::FilterTypeMenuType, 1), "Low Shelf");
    EXPECT_EQ(Text(KfLocalizeBuilds::GenerateMessagesType, 2), Text(KfLocalizeBuilds::GenerateMessagesType, 3));
    EXPECT_EQ(Text(KfLocalizeMessagesError::MessagesErrorType, 24).rfind("!!!!Not Localized CN!!!!", 0), 0u);
    for (const char* language : {"ja_JP", "zh_CN", "en_US"}) {
        SetLocalizeLanguage(language);
        EXPECT_EQ(Text(KfLocalizeMenu::ViewWidgetNameType, 2), "TAVEN");
        EXPECT_EQ(Text(KfLocalizeMenu::ViewWidgetNameType, 18), "KAVUN");
        EXPECT_EQ(Text(KfLocalizeMenu::ErrorType, 13), Text(KfLocalizeMenu::ErrorType, 14));
        EXPECT_EQ(Text(KfLocalizeMessagesMenu::MessagesMenuType, 66), Text(KfLocalizeMessagesMenu::MessagesMenuType, 68));
        EXPECT_EQ(Text(KfLocalizeBuilds::GenerateMessagesType, 142).substr(0, 5), "WARN#");
        EXPECT_NE(Text(KfLocalizeBuilds::MessagesType, 0), Text(KfLocalizeBuilds::GenerateMessagesType, 0));
        EXPECT_EQ(Text(KfLocalizeMessagesError::MessagesErrorType, 0), "") << language;
    }
    SetLocalizeLanguage("ja_JP");
    EXPECT_EQ(Text(KfLocalizeBuilds::GenerateMessagesType, 143), Text(KfLocalizeBuilds::GenerateMessagesType, 142));
}

TEST_F(KfMessageCatalogueTest, IdsASetLacksGiveTheEmptyText)
{
    SetLocalizeLanguage("ja_JP");
    const std::vector<std::pair<const TypeInfo*, int>> missing{
        {&KfLocalizeKfCore::KfCoreLocalizeMessagesType, 0}, {&KfLocalizeBuilds::GenerateMessagesType, 155},
        {&KfLocalizeBuilds::GenerateMessagesType, 156},     {&KfLocalizeBuilds::MessagesType, 2},
        {&KfLocalizeMessagesError::MessagesErrorType, 26},  {&KfLocalizeMessagesMenu::MessagesMenuType, 42},
        {&KfLocalizeViews::FormTypeType, 0},                {&KfLocalizeViews::ChannelsType, 3},
        {&KfLocalizeViews::WarnMessageType, 1},             {&KfLocalizeMenu::EditMenuType, 13},
        {&KfLocalizeMenu::PreviewMenuType, 12},             {&KfLocalizeMenu::ErrorType, 2},
        {&KfLocalizeMenu::FileMenuType, 8},                 {&KfLocalizeMenu::ErrorType, 16},
    };
    for (const auto& [set, id] : missing) {
        EXPECT_EQ(Text(*set, id), "") << GetMessageSetName(*set) << " " << id;
        EXPECT_EQ(Fill(*set, id, {"a"}), "") << GetMessageSetName(*set) << " " << id;
    }
}

TEST_F(KfMessageCatalogueTest, ArgumentsFillTheMarkersInTheOrderOfTheirNumbers)
{
    SetLocalizeLanguage("en_US");
    // "%1" twice takes one argument twice, wherever the markers stand.
    EXPECT_EQ(Fill(KfLocalizeKfCore::KfCoreLocalizeMessagesType, 1, {"A", "B", "C", "D"}),
              "Cannot delete a \"A\". A is referenced in \"C\" of B.\n.Referencing item path:\"D\"");
    EXPECT_EQ(Fill(KfLocalizeBuilds::GenerateMessagesType, 61, {"a", "b", "c", "d"}),
              "Completed the build of the KCF file. [a b] \"b\" (c bytes) KCF UniqID:\"d\"");
    EXPECT_EQ(Fill(KfLocalizeBuilds::GenerateMessagesType, 48, {"a", "b", "c"}),
              "CONT#Encoding done.  [c] (b bytes) \"a\"");
    // A per cent sign before a parenthesis is no marker.
    EXPECT_EQ(Fill(KfLocalizeBuilds::GenerateMessagesType, 53, {"50", "x"}), "Building KWB file (50 %) \"x\"");
    // Markers counted from "%1".
    const std::string cueId = Fill(KfLocalizeBuilds::GenerateMessagesType, 153, {"7"});
    EXPECT_EQ(cueId.substr(cueId.size() - 7), "CueID:7");
    // Surplus arguments change nothing; markers past the arguments stay.
    EXPECT_EQ(Fill(KfLocalizeMessagesError::MessagesErrorType, 5, {"x"}), Fill(KfLocalizeMessagesError::MessagesErrorType, 5, {"x", "y"}));
    EXPECT_NE(Fill(KfLocalizeMessagesError::MessagesErrorType, 5, {"x"}).find("\"x\""), std::string::npos);
    EXPECT_EQ(Fill(KfLocalizeBuilds::GenerateMessagesType, 61, {"a"}),
              "Completed the build of the KCF file. [a %1] \"%1\" (%2 bytes) KCF UniqID:\"%3\"");
    const std::string lines = Fill(KfLocalizeMessagesError::MessagesErrorType, 9, {"a", "b"});
    EXPECT_EQ(lines.substr(lines.size() - 5), "\na\n\nb");
    const std::string busName = Fill(KfLocalizeMenu::MessageType, 0, {"a", "b"});
    EXPECT_EQ(busName.find("%"), std::string::npos);
    EXPECT_NE(busName.find("to \"a\".\n"), std::string::npos);
    EXPECT_NE(busName.find("bus to \"a\".\n"), std::string::npos);
    EXPECT_NE(busName.find("the \"b\" BusMap"), std::string::npos);
    EXPECT_EQ(Fill(KfLocalizeMenu::ErrorType, 4, {"a", "b"}), "Overlapping Cue Id \"a\" Cue paths b .");
    EXPECT_NE(Fill(KfLocalizeMenu::ErrorType, 7, {"a", "b", "c"}).find("\"b\"\nc\nPlease"), std::string::npos);
    const std::string cache = Fill(KfLocalizeMenu::ErrorType, 15, {"p"});
    EXPECT_EQ(cache.substr(cache.size() - 4), " \"p\"");
    EXPECT_EQ(Fill(KfLocalizeMessagesMenu::MessagesMenuType, 104, {"abc"}), "Overwritten Material Information : \"abc\"\n");
    EXPECT_EQ(Fill(KfLocalizeMessagesMenu::MessagesMenuType, 16, {"x"}), Text(KfLocalizeMessagesMenu::MessagesMenuType, 16));

    // Where the translations differ from the English markers.
    SetLocalizeLanguage("ja_JP");
    EXPECT_EQ(Fill(KfLocalizeMessagesError::MessagesErrorType, 6, {"x"}), Text(KfLocalizeMessagesError::MessagesErrorType, 6));
    const std::string exported = Fill(KfLocalizeMessagesMenu::MessagesMenuType, 16, {"x"});
    EXPECT_EQ(exported.substr(exported.size() - 3), "\"x\"");
    EXPECT_EQ(Fill(KfLocalizeViews::ChannelsType, 2, {"6"}), "6 チャンネル");
    EXPECT_EQ(Fill(KfLocalizeViews::UniversalTrackMenusType, 1, {"Cue"}).rfind("Cue", 0), 0u);
    SetLocalizeLanguage("zh_CN");
    EXPECT_EQ(Fill(KfLocalizeMessagesError::MessagesErrorType, 6, {"x"}), Text(KfLocalizeMessagesError::MessagesErrorType, 6));
    const std::string duplicate = Fill(KfLocalizeViews::UniversalTrackMenusType, 1, {"Cue"});
    EXPECT_EQ(duplicate.substr(duplicate.size() - 3), "Cue");
}

// --- The dump for reviewers ------------------------------------------------

TEST_F(KfMessageCatalogueTest, DumpListsEverySetAndEntryInRegistrationOrder)
{
    QProcess dump;
    dump.start(QStringLiteral(QIV_CATALOGUE_DUMP_PATH), QStringList());
    ASSERT_TRUE(dump.waitForFinished(60000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(dump.readAllStandardOutput(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();

    std::map<std::string, const TypeInfo*> types;
    for (const auto& set : GetRegisteredMessageSets())
        types[GetMessageSetName(*set.messageSet)] = set.messageSet;
    SetLocalizeLanguage("zh_CN");
    std::vector<std::string> names;
    int entries = 0;
    for (const QJsonValue& set : document.array()) {
        names.push_back(set[QStringLiteral("set")].toString().toStdString());
        for (const QJsonValue& entry : set[QStringLiteral("entries")].toArray()) {
            ++entries;
            const QJsonObject object = entry.toObject();
            const int id = object[QStringLiteral("id")].toInt();
            ASSERT_TRUE(object.contains(QStringLiteral("en")) && object.contains(QStringLiteral("ja_JP")));
            EXPECT_EQ(object.contains(QStringLiteral("zh_CN")), !LacksChinese(names.back(), id)) << names.back() << " " << id;
            const QString chinese = object.contains(QStringLiteral("zh_CN")) ? QStringLiteral("zh_CN") : QStringLiteral("en");
            ASSERT_TRUE(types.count(names.back())) << names.back();
            EXPECT_EQ(object[chinese].toString(), LocalizeTextAttribute::GetText(*types[names.back()], id));
        }
    }
    std::vector<std::string> expected;
    for (const SetShape& shape : Shapes())
        expected.push_back(shape.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(entries, 706);
}

// --- Reading from many threads ---------------------------------------------

TEST_F(KfMessageCatalogueTest, ConcurrencyEightThreadsLookUpEveryEntryAtOnce)
{
    SetLocalizeLanguage("ja_JP");
    std::vector<std::pair<const TypeInfo*, int>> keys;
    std::vector<std::string> expected;
    std::vector<QString> plain;
    for (const auto& set : GetRegisteredMessageSets()) {
        for (const auto& [id, entry] : *set.messages) {
            keys.emplace_back(set.messageSet, id);
            expected.push_back(LocalizeTextAttribute::GetTextWithArguments(*set.messageSet, id, {"a", "b", "c"}));
            plain.push_back(LocalizeTextAttribute::GetText(*set.messageSet, id));
        }
    }
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 4; ++round) {
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    const auto& [set, id] = keys[k];
                    if (LocalizeTextAttribute::GetTextWithArguments(*set, id, {"a", "b", "c"}) != expected[k] ||
                        LocalizeTextAttribute::GetText(*set, id) != plain[k])
                        ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

} // namespace
