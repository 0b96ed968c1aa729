#include <gtest/gtest.h>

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

} // namespace
