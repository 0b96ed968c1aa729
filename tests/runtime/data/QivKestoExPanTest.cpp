#include <gtest/gtest.h>

#include <vector>

#include "runtime/data/QivKestoExPan.h"

namespace {

std::vector<float> Angles(int system, int count)
{
    const float* angles = qivKestoExSpeaker_GetAngles(system);
    return angles != nullptr ? std::vector<float>(angles, angles + count) : std::vector<float>{};
}

TEST(QivKestoExPan, SpeakerAnglesTakeCustomTablesAndNullRestoresTheDefaults)
{
    const float custom[8] = {-45, 45, 0, 0, -100, 100, -140, 140};
    ASSERT_TRUE(qivKestoExSpeaker_SetAngles(QIVKESTOEX_SPEAKER_SYSTEM_7_1, custom));
    ASSERT_TRUE(qivKestoExSpeaker_SetAngles(QIVKESTOEX_SPEAKER_SYSTEM_5_1, custom));
    EXPECT_EQ(Angles(1, 8), std::vector<float>(custom, custom + 8));
    EXPECT_EQ(Angles(0, 6), std::vector<float>(custom, custom + 6));
    ASSERT_TRUE(qivKestoExSpeaker_SetAngles(1, nullptr));
    EXPECT_EQ(Angles(1, 8), (std::vector<float>{-30, 30, 0, 0, -110, 110, -150, 150}));
    EXPECT_EQ(Angles(0, 6), std::vector<float>(custom, custom + 6));
    qivKestoExPan_ResetDefaults();
    EXPECT_EQ(Angles(0, 6), (std::vector<float>{-30, 30, 0, 0, -120, 120}));
    EXPECT_FALSE(qivKestoExSpeaker_SetAngles(2, custom));
    EXPECT_EQ(qivKestoExSpeaker_GetAngles(2), nullptr);

    qivKestoExPan_SetDefaultSpeakerType(3);
    EXPECT_EQ(qivKestoExPan_GetDefaultSpeakerType(), 3);
    qivKestoExPan_SetDefaultSpeakerType(0);
}

} // namespace
