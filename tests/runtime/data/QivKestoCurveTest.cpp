#include <gtest/gtest.h>

#include "runtime/codec/QivKestoCurve.h"
#include "tests/runtime/ErrorCapture.h"

namespace {

TEST(QivKestoCurve, SimpleCurvesGiveTheirShapeAndReportInputsOutOfRange)
{
    struct Case {
        int type;
        float x;
        float expected;
        const char* message; // nullptr: none
    };
    const Case cases[] = {
        {0, 0.25f, 0.25f, nullptr},
        {1, 0.5f, 0.25f, nullptr},
        {2, 0.5f, 0.75f, nullptr},
        {3, 0.25f, 0.15625f, nullptr},
        {4, 0.25f, 0.375f, nullptr},
        {4, 0.75f, 0.625f, nullptr},
        {1, -0.5f, 0.0f, "E2015122167"},
        {2, 1.5f, 1.0f, "E2015122168"},
        {5, 0.3f, 0.3f, "E2015122166"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " x " << c.x);
        ErrorCapture errors;
        EXPECT_FLOAT_EQ(qivKesto_CalculateCurveSimple(c.type, c.x), c.expected);
        if (c.message != nullptr)
            EXPECT_EQ(errors.Ids(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(errors.Ids().empty());
    }
}

TEST(QivKestoCurve, StrengthBendsTheCurveFromLinearAndInputsAreClamped)
{
    for (int type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        EXPECT_FLOAT_EQ(qivKesto_CalculateCurve(type, 0.3f, 0.0f), 0.3f);
        EXPECT_FLOAT_EQ(qivKesto_CalculateCurve(type, 0.3f, 1.0f), qivKesto_CalculateCurveSimple(type, 0.3f));
        EXPECT_FLOAT_EQ(qivKesto_CalculateCurve(type, -1.0f, 1.5f), 0.0f);
        EXPECT_FLOAT_EQ(qivKesto_CalculateCurve(type, 2.0f, 5.0f), 1.0f);
    }
    // A stronger slow curve lies further below the line.
    EXPECT_LT(qivKesto_CalculateCurve(1, 0.5f, 2.0f), qivKesto_CalculateCurve(1, 0.5f, 1.0f));
}

} // namespace
