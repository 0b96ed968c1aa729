#include "framework/utilities/RoundedCompare.h"

#include <gtest/gtest.h>

namespace {

using Qivx::Sprock::IsLessOrEqualRounded4;
using Qivx::Sprock::IsLessRounded4;

TEST(RoundedCompareTest, ComparesAtTenThousandthsWithHalvesAwayFromZero)
{
    const struct {
        double a;
        double b;
        bool less;
        bool lessOrEqual;
    } cases[] = {
        {0.00004, 0.0, false, true},   // both round to 0
        {0.12345, 0.1235, false, true}, // the half rounds up to 1235
        {-0.12345, -0.1235, false, true},
        {0.1234, 0.1235, true, true},
        {0.1236, 0.1235, false, false},
        {-0.00005, 0.0, true, true},   // away from zero: -1
        {1000.00004, 1000.0, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLessRounded4(c.a, c.b), c.less) << c.a << " < " << c.b;
        EXPECT_EQ(IsLessOrEqualRounded4(c.a, c.b), c.lessOrEqual) << c.a << " <= " << c.b;
    }
}

} // namespace
