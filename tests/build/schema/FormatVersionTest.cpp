#include <gtest/gtest.h>

#include "build/schema/FormatVersion.h"

using namespace Qivx::Zel2::TomToBinary;

TEST(FormatVersionTest, HeaderVersionsPackAsDecimalDigits)
{
    struct Case {
        BinaryVersion version;
        std::uint32_t packed;
    };
    const Case cases[] = {
        {{1, 28, 0, 0}, 0x01280000u}, {{1, 31, 3, 0}, 0x01310300u}, {{1, 42, 1, 0}, 0x01420100u},
        {{1, 33, 0, 0}, 0x01330000u}, {{1, 44, 1, 0}, 0x01440100u}, {{2, 27, 0, 0}, 0x02270000u},
        {{99, 0, 9, 10}, 0x99000910u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinaryVersionToDecimalDigits(c.version), c.packed) << std::hex << c.packed;
}

TEST(FormatVersionTest, VersionTextShowsThreeParts)
{
    EXPECT_EQ(FormatVersionText(kKcfFormatTag, "PUBLIC", {1, 33, 0, 7}), "\nKCF Format/PUBLIC Ver.1.33.0 Build:\n");
    EXPECT_EQ(FormatVersionText(kKcbFormatTag, "", {1, 40, 1, 0}), "\nKCB Format/ Ver.1.40.1 Build:\n");
}

TEST(FormatVersionTest, ConstantsOfBothKindsCarryTheirParts)
{
    constexpr BinaryVersion kcf = KcfVersion<1, 31, 3, 0>::value;
    constexpr BinaryVersion kcb = KcbVersion<1, 44, 1, 0>::value;
    EXPECT_EQ(PackVersionBytes(kcf), 0x011F0300u);
    EXPECT_EQ(PackVersionBytes(kcb), 0x012C0100u);
}
