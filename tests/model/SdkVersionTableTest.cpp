#include <gtest/gtest.h>

#include "model/SdkVersionTable.h"

using namespace Qivx::Zel2::TomToBinary;

TEST(SdkVersionTableTest, VersionsOrderPartByPartAndUnsetLast)
{
    const BinaryVersion unset;
    const BinaryVersion onlyBuildUnset{1, 33, 0, -1};
    EXPECT_GT(CompareVersions({1, 33, 0, 0}, {1, 31, 4, 0}), 0);
    EXPECT_GT(CompareVersions({1, 31, 4, 0}, {1, 31, 3, 0}), 0);
    EXPECT_LT(CompareVersions({1, 31, 4, 0}, {1, 31, 4, 1}), 0);
    EXPECT_EQ(CompareVersions({2, 27, 0, 0}, {2, 27, 0, 0}), 0);
    EXPECT_GT(CompareVersions(unset, {1, 33, 0, 0}), 0);
    EXPECT_EQ(CompareVersions(unset, onlyBuildUnset), 0);
    EXPECT_TRUE(onlyBuildUnset.IsUnset());
}

TEST(SdkVersionTableTest, PackingKeepsOneBytePerPart)
{
    EXPECT_EQ(PackVersionBytes({1, 31, 4, 0}), 0x011F0400u);
    EXPECT_EQ(PackVersionBytes({2, 27, 0, 0}), 0x021B0000u);
    EXPECT_EQ(PackVersionBytes(BinaryVersion{}), 0xFFFFFFFFu);
    BinaryVersion unpacked = UnpackVersionBytes(0x012C0100u);
    EXPECT_EQ(CompareVersions(unpacked, {1, 44, 1, 0}), 0);
}

TEST(SdkVersionTableTest, LookupTakesTheFirstEntryNotBelowTheVersion)
{
    const SdkVersionTable& table = GetSdkVersionTable();
    struct Case {
        BinaryVersion sdk;
        std::uint32_t kcf;
        std::uint32_t kcb;
    };
    const Case cases[] = {
        {{2, 24, 0, 0}, 0x011C0000u, 0x01280100u},
        {{2, 24, 2, 0}, 0x011C0000u, 0x01280100u},
        {{2, 26, 0, 0}, 0x011F0400u, 0x012A0100u},
        {{3, 0, 0, 0}, 0x01210000u, 0x012C0100u},
        {{255, 255, 255, 255}, 0x01210000u, 0x012C0100u},
    };
    for (const Case& c : cases) {
        SdkFormatVersions found = FindSdkVersionEntry(table, c.sdk);
        EXPECT_EQ(found.kcf, c.kcf) << c.sdk.major << "." << c.sdk.minor;
        EXPECT_EQ(found.kcb, c.kcb) << c.sdk.major << "." << c.sdk.minor;
    }
    EXPECT_EQ(SdkVersionTable::LatestSdkVersion(table), 0xFFFFFFFFu);
    EXPECT_EQ(SdkVersionTable::LatestKcfFormatVersion(table), 0x01210000u);
    EXPECT_EQ(SdkVersionTable::LatestKcbFormatVersion(table), 0x012C0100u);
}

TEST(SdkVersionTableTest, NoQualifyingEntryAndEmptyTableFallBack)
{
    const SdkVersionTable bounded(std::vector<SdkVersionEntry>{{{2, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}}});
    SdkFormatVersions found = FindSdkVersionEntry(bounded, {2, 1, 0, 0});
    EXPECT_EQ(found.kcf, 0u);
    EXPECT_EQ(found.kcb, 0u);

    const SdkVersionTable empty(std::vector<SdkVersionEntry>{});
    EXPECT_EQ(SdkVersionTable::LatestSdkVersion(empty), 0xFFFFFFFFu);
    EXPECT_EQ(SdkVersionTable::LatestKcfFormatVersion(empty), 0x01330000u);
    EXPECT_EQ(SdkVersionTable::LatestKcbFormatVersion(empty), 0x01440100u);
    EXPECT_EQ(FindSdkVersionEntry(empty, {1, 0, 0, 0}).kcf, 0u);
}
