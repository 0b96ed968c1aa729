#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/tables/KcfHeaderTable.h"
#include "build/tom/KfTomConfig.h"
#include "tests/build/support/UtfTableReader.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::ReadUtfTable;
using QivTest::UtfReadTable;

namespace {

class KcfHeaderTableTest : public ::testing::Test {
protected:
    KcfHeaderTableTest() : config_(std::make_shared<KfTomConfig>())
    {
        config_->SetTargetType(1);
        config_->SetName("Config");
        callbacks_.error = [this](const std::string& text) { errors.push_back(text); };
    }

    Bytes Convert(BinaryVersion kcf = {}, std::int32_t type = kBinaryNormal)
    {
        return ConvertKcf(callbacks_, kcf, {}, config_, type);
    }

    std::shared_ptr<KfTomConfig> config_;
    BinaryMessageCallbacks callbacks_;
    std::vector<std::string> errors;
};

int CountReserved(const UtfReadTable& table)
{
    int count = 0;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::string& name = table.columns[i].name;
        if (name.size() > 1 && name[0] == 'R' && std::isdigit(static_cast<unsigned char>(name[1]))) {
            EXPECT_EQ(table.rows[0][i].Uint(), 0u) << name;
            ++count;
        }
    }
    return count;
}

TEST_F(KcfHeaderTableTest, ColumnSetsFollowTheFormatVersion)
{
    struct Case {
        BinaryVersion version;
        int reserved;
        std::vector<std::pair<std::size_t, std::string>> at; // 1-based positions
    };
    const std::vector<Case> cases = {
        {{1, 33, 0, 0}, 13, {{44, "ProjectKey"}, {50, "ChConfigTable"}, {51, "BehaviorAtKcfRegistration"}, {52, "R12"}}},
        {{1, 31, 3, 0}, 13, {{50, "ChConfigTable"}, {64, "R0"}}},
        {{1, 28, 0, 0}, 15, {{49, "OutputPortTable"}, {50, "R14"}, {51, "R13"}, {52, "R12"}}},
        {{1, 25, 0, 0}, 21, {{44, "R20"}, {48, "R16"}, {49, "R15"}}},
        {{}, 13, {{48, "LinkedCueSheetLimitFlag"}, {49, "OutputPortTable"}}},
    };
    for (const Case& c : cases) {
        const UtfReadTable header = ReadUtfTable(Convert(c.version));
        ASSERT_EQ(header.columns.size(), 64u);
        EXPECT_EQ(CountReserved(header), c.reserved) << c.version.minor;
        for (const auto& [position, name] : c.at)
            EXPECT_EQ(header.columns[position - 1].name, name) << c.version.minor << " at " << position;
    }
}

TEST_F(KcfHeaderTableTest, HeaderRowCarriesTheConfiguration)
{
    config_->SetLinkedCueCategoryLimitFlag(7);
    config_->SetBusNames({nullptr, nullptr, nullptr});
    config_->SetPreReadTime(250);
    const UtfReadTable header = ReadUtfTable(Convert({1, 33, 0, 0}));
    EXPECT_EQ(header.At(0, "Version").Uint(), 0x01330000u);
    EXPECT_EQ(header.At(0, "VersionString").text, "\nKCF Format/PC Ver.1.33.0 Build:\n");
    EXPECT_EQ(header.At(0, "Name").text, "Config");
    EXPECT_EQ(header.At(0, "Md5Hash").size, 0u);
    EXPECT_EQ(header.At(0, "LinkedCueCategoryLimitFlag").Uint(), 1u);
    EXPECT_EQ(header.At(0, "PreReadTime").Uint(), 250u);
    EXPECT_EQ(header.At(0, "CategoriesParPlayback").Uint(), 4u);
    EXPECT_EQ(header.At(0, "BusNameActiveWork").bytes, Bytes(14, 0));
    EXPECT_TRUE(header.utf8);

    config_->SetBusNames({});
    config_->SetTargetType(11);
    config_->SetMd5Hash(Bytes(16, 3));
    const UtfReadTable publicHeader = ReadUtfTable(Convert({1, 33, 0, 0}));
    EXPECT_EQ(publicHeader.At(0, "Target").Uint(), 6u);
    EXPECT_EQ(publicHeader.At(0, "VersionString").text, "\nKCF Format/PUBLIC Ver.1.33.0 Build:\n");
    EXPECT_EQ(publicHeader.At(0, "BusNameActiveWork").bytes, Bytes(8, 0));
    EXPECT_EQ(publicHeader.At(0, "Md5Hash").bytes, Bytes(16, 3));
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcfHeaderTableTest, InGameBuildsAlignToTheConfiguredSize)
{
    config_->SetKcfLimitSize(2048);
    const Bytes inGame = Convert({}, kBinaryInGameBuild);
    EXPECT_EQ(inGame.size() % 2048, 0u);
    EXPECT_EQ(ReadUtfTable(inGame).At(0, "Type").Uint(), 2u);
    EXPECT_EQ(Convert().size() % 32, 0u);
}

TEST_F(KcfHeaderTableTest, UnsupportedTargetGivesNothingAndOneError)
{
    config_->SetTargetType(2);
    EXPECT_TRUE(Convert().empty());
    EXPECT_EQ(errors, std::vector<std::string>{"Unsupported Target."});
    EXPECT_TRUE(ConvertKcf(callbacks_, {}, {}, nullptr, 0).empty());
}

TEST_F(KcfHeaderTableTest, FragmentDigestIgnoresWhatTheFragmentLeavesOut)
{
    const Bytes digest = ConvertKcfPart({}, {}, {}, config_);
    ASSERT_EQ(digest.size(), 16u);
    config_->SetName("Renamed");
    config_->SetPreReadTime(5);
    EXPECT_EQ(ConvertKcfPart({}, {}, {}, config_), digest);
}

TEST_F(KcfHeaderTableTest, UpdateIsAnUpdateTable)
{
    const UtfReadTable update = ReadUtfTable(UpdateKcf(callbacks_, {}, {}, config_));
    EXPECT_EQ(update.name, "Update");
    EXPECT_EQ(update.columns.size(), 5u);
    EXPECT_TRUE(update.utf8);
}

}  // namespace
