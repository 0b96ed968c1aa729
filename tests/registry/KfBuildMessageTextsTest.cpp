#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfBuildMessageTexts.h"

namespace {

using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
using namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds;

class KfBuildMessageTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterBuildMessages(); }
    void TearDown() override { LocalizeTextAttribute::SetLanguage(""); }

    static std::string Fill(GenerateMessages id, std::vector<std::string> arguments)
    {
        return LocalizeTextAttribute::GetTextWithArguments(GenerateMessagesType, static_cast<int>(id),
                                                           std::move(arguments));
    }
};

TEST_F(KfBuildMessageTextsTest, ArgumentsFillMarkersByNumberWhereverTheyStand)
{
    LocalizeTextAttribute::SetLanguage("en_US");
    EXPECT_EQ(Fill(BuildMessage::OutputPortForChannelConfigMissing, {"5.1ch", "Main"}),
              "ERR#Output port \"Main\" for channel configuration \"5.1ch\" does not exist. Please add an output "
              "port named \"Main\".");
    EXPECT_EQ(Fill(BuildMessage::TargetTypeNotImplemented, {"PS9"}), "ERR#This target type is not implemented yet. : PS9");
}

TEST_F(KfBuildMessageTextsTest, JapaneseWhereTheCatalogueHasItElseEnglish)
{
    LocalizeTextAttribute::SetLanguage("ja_JP");
    EXPECT_EQ(Fill(BuildMessage::MixerTavenGraphTypeInvalid, {"Mix"}), "ミキサーTAVEN (Mix) のグラフタイプが不正です。");
    EXPECT_EQ(Fill(BuildMessage::DuplicatedCategoryId, {"3"}), "ERR#Category ID:\"3\" is duplicated.");
    LocalizeTextAttribute::SetLanguage("zh_CN");
    EXPECT_EQ(Fill(BuildMessage::MixerTavenGraphTypeInvalid, {"Mix"}), "A graph type of Mixer (Mix) TAVEN is invalid.");
}

TEST_F(KfBuildMessageTextsTest, AnIdWithoutEntryGivesNothing)
{
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 155), "");
}

TEST_F(KfBuildMessageTextsTest, GenerateMessagesHoldsEveryIdWithItsLevelPrefix)
{
    LocalizeTextAttribute::SetLanguage("en_US");
    std::vector<int> ids;
    std::map<std::string, std::vector<int>> byPrefix;
    for (int id = 0; id <= 200; ++id) {
        const std::string text = LocalizeTextAttribute::GetTextStd(GenerateMessagesType, id);
        if (text.empty())
            continue;
        ids.push_back(id);
        std::string prefix;
        for (const char* level : {"ERR#", "WARN#", "DEBUG#", "CONT#"}) {
            if (text.rfind(level, 0) == 0)
                prefix = level;
        }
        byPrefix[prefix].push_back(id);
    }
    ASSERT_EQ(ids.size(), 175u);
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids[154], 154);
    EXPECT_EQ(ids[155], 157);
    EXPECT_EQ(ids.back(), 176);
    EXPECT_EQ(byPrefix["ERR#"].size(), 114u);
    EXPECT_EQ(byPrefix["WARN#"].size(), 7u);
    EXPECT_EQ(byPrefix["DEBUG#"], (std::vector<int>{38, 49, 66}));
    EXPECT_EQ(byPrefix["CONT#"], (std::vector<int>{48, 51, 59}));
    EXPECT_EQ(byPrefix[""].size(), 48u);
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 156), "");
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 1001).rfind("ERR#", 0), 0u);
}

TEST_F(KfBuildMessageTextsTest, MarkersAndPlainPerCentSigns)
{
    LocalizeTextAttribute::SetLanguage("en_US");
    EXPECT_EQ(Fill(GenerateMessages{48}, {"a", "b", "c"}), "CONT#Encoding done.  [c] (b bytes) \"a\"");
    EXPECT_EQ(Fill(GenerateMessages{53}, {"50", "x"}), "Building KWB file (50 %) \"x\"");
    EXPECT_EQ(Fill(GenerateMessages{61}, {"a", "b", "c", "d"}),
              "Completed the build of the KCF file. [a b] \"b\" (c bytes) KCF UniqID:\"d\"");
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 176).rfind("ERR#In KCB Ver.", 0), 0u);
}

TEST_F(KfBuildMessageTextsTest, TranslationsWhereTheCatalogueHasThem)
{
    LocalizeTextAttribute::SetLanguage("zh_CN");
    // No Chinese text: English stands in; id 114 has its own.
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 115).rfind("ERR#The Bus name", 0), 0u);
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 107).rfind("ERR#", 0), 0u);
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 141).rfind("WARN#", 0), 0u);
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 2),
              LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 3));
    LocalizeTextAttribute::SetLanguage("ja_JP");
    EXPECT_NE(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 2),
              LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 3));
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 170).rfind("ERR#", 0), std::string::npos);
    LocalizeTextAttribute::SetLanguage("en_US");
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 107).rfind("The number of cue", 0), 0u);
}

TEST_F(KfBuildMessageTextsTest, MessagesSetAndTheChecksMenuErrors)
{
    LocalizeTextAttribute::SetLanguage("en_US");
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(MessagesType, 0).rfind("WARN#There is no difference", 0), 0u);
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(MessagesType, 1).rfind("ERR#The number of cue limits", 0), 0u);
    EXPECT_EQ(LocalizeTextAttribute::GetTextStd(MessagesType, 2), "");
    EXPECT_NE(LocalizeTextAttribute::GetTextStd(MessagesType, 0),
              LocalizeTextAttribute::GetTextStd(GenerateMessagesType, 0));
    namespace Menu = Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeMenu;
    EXPECT_EQ(LocalizeTextAttribute::GetTextWithArguments(Menu::ErrorType, 4, {"7", "\"/a\", \"/b\""}),
              "Overlapping Cue Id \"7\" Cue paths \"/a\", \"/b\" .");
    for (int id : {0, 1, 3, 4, 7, 8, 9, 10})
        EXPECT_FALSE(LocalizeTextAttribute::GetTextStd(Menu::ErrorType, id).empty()) << id;
}

} // namespace
