#include <gtest/gtest.h>

#include <regex>

#include "framework/utilities/StringUtility.h"

using Qivx::SprockQt::StringUtility;

TEST(StringUtilityStampsTest, SizeTextPicksUnitAndDecimals)
{
    struct Case {
        unsigned long long bytes;
        int maxUnit;
        const char* expected;
    } cases[] = {
        {0, 0, "0.0Byte"},
        {512, 0, "512Byte"},
        {1024, 0, "1024Byte"},
        {1025, 0, "1.0KB"},
        {1536, 0, "1.5KB"},
        {10240, 0, "10.0KB"},
        {20377, 0, "19.9KB"},
        {20378, 0, "20KB"},
        {1536, 1, "1536Byte"},
        {1536ull << 20, 2, "1572864KB"},
        {1ull << 50, 0, "1024TB"},
        {1ull << 51, 0, "2048TB"},
        {1536, 9, "1.5KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtility::ToSizeText(c.bytes, c.maxUnit), c.expected) << c.bytes << " / " << c.maxUnit;
}

TEST(StringUtilityStampsTest, Md5AndCrcTexts)
{
    EXPECT_EQ(StringUtility::GetMd5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringUtility::GetMd5Hash(std::string("a\0b", 3)), StringUtility::GetMd5Hash(std::string("a\0b", 3)));
    EXPECT_NE(StringUtility::GetMd5Hash(std::string("a\0b", 3)), StringUtility::GetMd5Hash("a"));
    EXPECT_EQ(StringUtility::GetMd5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");

    EXPECT_EQ(StringUtility::ToCrc32Hex("123456789"), "cbf43926");
    EXPECT_EQ(StringUtility::ToCrc32Hex(""), "0");
    EXPECT_EQ(StringUtility::ToCrc32Hex("a"), "e8b7be43");
    // The CRC of "&" is 0x000f6a70: no leading zeros.
    EXPECT_EQ(StringUtility::ToCrc32Hex("&"), "f6a70");
}

namespace {

// The plain bit-at-a-time CRC-32, as the reference for the table version.
unsigned int ReferenceCrc32(const std::string& data, std::size_t length)
{
    unsigned int crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

TEST(StringUtilityStampsTest, Crc32MatchesTheReferenceAndChains)
{
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    for (std::size_t length : {0u, 1u, 15u, 63u, 64u, 65u, 200u, 1000u}) {
        const unsigned int expected = ReferenceCrc32(data, length);
        EXPECT_EQ(StringUtility::Crc32(data.data(), length, 0), expected) << length;
        for (std::size_t cut : {std::size_t(0), length / 3, length}) {
            const unsigned int first = StringUtility::Crc32(data.data(), cut, 0);
            EXPECT_EQ(StringUtility::Crc32(data.data() + cut, length - cut, first), expected) << length << '/' << cut;
        }
    }
}

TEST(StringUtilityStampsTest, ClockTextsHaveTheirShape)
{
    EXPECT_TRUE(std::regex_match(StringUtility::GetCurrentTimeText(), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
    EXPECT_TRUE(std::regex_match(StringUtility::GetTimeStampText(), std::regex(R"(\d{4}-\d\d-\d\d_\d{6})")));
}
