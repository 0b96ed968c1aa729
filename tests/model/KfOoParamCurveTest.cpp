#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/KfOoParamCurve.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfOoParamCurveTest, LinearCurvesClampAndRoundHalfAwayFromZero)
{
    EXPECT_FLOAT_EQ(NormalizeLinear(0.0f, -96.0f, -6.0f), 0.9375f);
    EXPECT_FLOAT_EQ(NormalizeLinear(0.0f, -96.0f, 5.0f), 1.0f);
    EXPECT_FLOAT_EQ(NormalizeLinear(0.0f, -96.0f, -200.0f), 0.0f);

    struct Case {
        float t;
        int digits;
        float expected;
    };
    const Case cases[] = {
        {0.74f, 0, 1.0f}, {0.75f, 0, 2.0f}, {0.76f, 0, 2.0f}, {0.123456f, 2, 0.25f}, {0.0f, 3, 0.0f},
        // Not clamped: positions outside 0..1 leave the range.
        {1.5f, 0, 3.0f},  {-0.5f, 1, -1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MapNormalizedLinear(2.0f, 0.0f, c.t, c.digits), c.expected) << c.t << " " << c.digits;
    EXPECT_FLOAT_EQ(MapNormalizedLinear(0.0f, -2.0f, 0.25f, 0), -2.0f);  // -1.5 rounds away from zero
}

TEST(KfOoParamCurveTest, LogarithmicPairIsRoundedAndInverse)
{
    EXPECT_FLOAT_EQ(MapNormalizedPower(24000.0f, 24.0f, 0.5f, 2), 758.95f);
    EXPECT_FLOAT_EQ(MapNormalizedPower(24000.0f, 24.0f, 0.0f, 0), 24.0f);
    EXPECT_FLOAT_EQ(MapNormalizedPower(24000.0f, 24.0f, 1.0f, 0), 24000.0f);
    EXPECT_NEAR(NormalizeLog(24000.0f, 24.0f, 758.95f), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(NormalizeLog(24000.0f, 24.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(NormalizeLog(24000.0f, 24.0f, 1e9f), 1.0f);
}

TEST(KfOoParamCurveTest, SnappedLogarithmicPairSnapsAtTheEnds)
{
    EXPECT_FLOAT_EQ(MapNormalizedLog(0.00001f, 24000.0f, 24.0f), 24.0f);
    EXPECT_FLOAT_EQ(MapNormalizedLog(0.99999f, 24000.0f, 24.0f), 24000.0f);
    EXPECT_FLOAT_EQ(MapNormalizedLog(0.0f, 24000.0f, 24.0f), 24.0f);
    EXPECT_FLOAT_EQ(MapNormalizedLog(1.0f, 24000.0f, 24.0f), 24000.0f);
    EXPECT_NEAR(MapNormalizedLog(0.5f, 24000.0f, 24.0f), 758.95f, 0.01f);
    // Out of range positions clamp to the bounds.
    EXPECT_FLOAT_EQ(MapNormalizedLog(2.0f, 24000.0f, 24.0f), 24000.0f);

    EXPECT_FLOAT_EQ(NormalizeLogSnapped(24.0f, 24000.0f, 24.0f), 0.0f);
    EXPECT_FLOAT_EQ(NormalizeLogSnapped(30000.0f, 24000.0f, 24.0f), 1.0f);
    EXPECT_FLOAT_EQ(NormalizeLogSnapped(1.0f, 24000.0f, 24.0f), 0.0f);
    EXPECT_NEAR(NormalizeLogSnapped(758.95f, 24000.0f, 24.0f), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(NormalizeLogSnapped(23999.9f, 24000.0f, 24.0f), 1.0f);
}

// Bounds that no caller passes give the low end instead of a division by
// zero or a logarithm of a non-positive number.
TEST(KfOoParamCurveTest, DegenerateBoundsGiveTheLowEnd)
{
    EXPECT_FLOAT_EQ(NormalizeLinear(5.0f, 5.0f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(NormalizeLog(100.0f, 0.0f, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(NormalizeLog(100.0f, -1.0f, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(MapNormalizedPower(100.0f, 0.0f, 0.5f, 2), 0.0f);
    EXPECT_FLOAT_EQ(MapNormalizedLog(0.5f, 100.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(NormalizeLogSnapped(10.0f, 100.0f, 1.0f), 0.0f);
    EXPECT_TRUE(std::isnan(MapNormalizedLog(std::numeric_limits<float>::quiet_NaN(), 24000.0f, 24.0f)));
}
