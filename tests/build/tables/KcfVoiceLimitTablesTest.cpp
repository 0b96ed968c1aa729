#include "build/tables/KcfVoiceLimitTables.h"
#include "tests/build/tables/KcfTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcfVoiceLimitTablesTest : public QivTest::KcfTableFixture {
protected:
    void AddGroup(const std::string& name, std::int32_t maximum)
    {
        auto* group = New<KfTomVoiceLimitGroup>();
        group->SetGroupName(name);
        group->SetMaxNumbers(maximum);
        config->GetVoiceLimitGroups().push_back(group);
    }
};

TEST_F(KcfVoiceLimitTablesTest, GroupsKeepTheirOrderAndSizeTheWorkArea)
{
    const UtfReadTable emptyHeader = Header();
    EXPECT_EQ(emptyHeader.At(0, "VoiceLimitGroupTable").size, 0u);
    const UtfReadTable emptyWork = emptyHeader.Nested(0, "VoiceLimitGroupWork");
    EXPECT_EQ(emptyWork.At(0, "Work").bytes, std::vector<std::uint8_t>(24, 0));

    AddGroup("Enemies", 255);
    AddGroup("Music", 0);
    AddGroup("Voice", 12);
    const UtfReadTable header = Header();
    const UtfReadTable groups = header.Nested(0, "VoiceLimitGroupTable");
    EXPECT_EQ(groups.name, "VoiceLimitGroup");
    ASSERT_EQ(groups.RowCount(), 3u);
    EXPECT_EQ(groups.At(0, "GroupName").text, "Enemies");
    EXPECT_EQ(groups.At(2, "GroupName").text, "Voice");
    EXPECT_EQ(Column(groups, "MaxNumbers"), (std::vector<std::uint64_t>{255, 0, 12}));
    EXPECT_EQ(header.Nested(0, "VoiceLimitGroupWork").At(0, "Work").bytes, std::vector<std::uint8_t>(48, 0));
}

TEST_F(KcfVoiceLimitTablesTest, EqualMaximaFoldOnlyInANormalBuild)
{
    AddGroup("A", 8);
    AddGroup("B", 8);
    EXPECT_TRUE(Table("VoiceLimitGroupTable").columns[1].constant);
    EXPECT_FALSE(Table("VoiceLimitGroupTable", {}, kBinaryPreview).columns[1].constant);
}

TEST_F(KcfVoiceLimitTablesTest, AVoiceCountBeyondItsColumnIsAnErrorNamingTheGroup)
{
    for (const std::int32_t maximum : {256, 300, -1}) {
        config->GetVoiceLimitGroups().clear();
        AddGroup("Footsteps", maximum);
        const std::string error = Refused();
        EXPECT_NE(error.find("VoiceLimitGroups/Footsteps"), std::string::npos) << error;
        EXPECT_NE(error.find("MaxNumbers"), std::string::npos) << error;
        EXPECT_NE(error.find(std::to_string(maximum)), std::string::npos) << error;
    }
}

TEST_F(KcfVoiceLimitTablesTest, TheIdentifyingDigestSeesNamesButNotMaxima)
{
    AddGroup("Enemies", 3);
    const Bytes first = ConvertKcfPart({}, {}, {}, config);
    ASSERT_EQ(first.size(), 16u);
    config->GetVoiceLimitGroups().front()->SetMaxNumbers(300);
    EXPECT_EQ(ConvertKcfPart({}, {}, {}, config), first);
    config->GetVoiceLimitGroups().front()->SetGroupName("Allies");
    EXPECT_NE(ConvertKcfPart({}, {}, {}, config), first);
}

}  // namespace
