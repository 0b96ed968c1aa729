#include "runtime/data/QivKestoExPanMatrix.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kUnsetBits = 0x7FFFFFFF;

float Unset()
{
    float f = 0.0f;
    std::memcpy(&f, &kUnsetBits, sizeof f);
    return f;
}

QivKestoExPanSettings Settings(float angle, float interior)
{
    QivKestoExPanSettings s{};
    s.angle = angle;
    s.interiorDistance = interior;
    s.volume = 1.0f;
    s.wideness = Unset();
    s.spread = Unset();
    return s;
}

QivKestoExPanMatrix Matrix(std::int32_t inputs, std::int32_t outputs, std::int32_t layoutType = 1)
{
    QivKestoExPanMatrix m{};
    m.inputs = inputs;
    m.outputs = outputs;
    m.layoutType = layoutType;
    return m;
}

QivKestoExPanMatrixSources NoSources()
{
    QivKestoExPanMatrixSources src{};
    for (auto& v : src.overrides.byInputs)
        v = kUnsetBits;
    return src;
}

float RowPower(const QivKestoExPanMatrix& m, int row)
{
    float p = 0.0f;
    for (int k = 0; k < m.outputs; ++k)
        p += m.cells[row][k] * m.cells[row][k];
    return p;
}

class QivKestoExPanMatrixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qivKestoExPan_ResetDefaults();
        qivKestoExPan_SetSpeakerCallback(nullptr, nullptr);
    }
    void TearDown() override { qivKestoExPan_SetSpeakerCallback(nullptr, nullptr); }
};

TEST_F(QivKestoExPanMatrixTest, NothingToPanGivesTheIdentity)
{
    const QivKestoExPanMatrixSources src = NoSources();
    QivKestoExPanMatrix m = Matrix(1, 2);
    m.cells[1][1] = 7.0f;
    EXPECT_EQ(qivKestoExPan_CalculateMatrix(&src, nullptr, nullptr, 0, &m), 0);
    EXPECT_EQ(m.cells[0][0], 1.0f);
    EXPECT_EQ(m.cells[0][1], 0.0f);
    EXPECT_EQ(m.cells[1][1], 0.0f);
}

TEST_F(QivKestoExPanMatrixTest, MonoOnStereoAndQuadIsConstantPower)
{
    const QivKestoExPanMatrixSources src = NoSources();
    const QivKestoExPanSettings front = Settings(0.0f, 1.0f);
    QivKestoExPanMatrix stereo = Matrix(1, 2);
    EXPECT_EQ(qivKestoExPan_CalculateMatrix(&src, &front, nullptr, 1, &stereo), 1);
    EXPECT_NEAR(stereo.cells[0][0], 0.70710677f, 1e-5f);
    EXPECT_NEAR(stereo.cells[0][1], 0.70710677f, 1e-5f);

    for (float angle = -180.0f; angle < 180.0f; angle += 7.5f) {
        const QivKestoExPanSettings s = Settings(angle, 1.0f);
        QivKestoExPanMatrix quad = Matrix(1, 6);
        qivKestoExPan_CalculateMatrix(&src, &s, nullptr, 1, &quad);
        EXPECT_NEAR(RowPower(quad, 0), 1.0f, 1e-5f) << angle;
    }
    // A negative interior distance turns the source to the back.
    const QivKestoExPanSettings behind = Settings(0.0f, -1.0f);
    QivKestoExPanMatrix quad = Matrix(1, 6);
    qivKestoExPan_CalculateMatrix(&src, &behind, nullptr, 1, &quad);
    EXPECT_NEAR(quad.cells[0][4], 0.70710677f, 1e-5f);
    EXPECT_NEAR(quad.cells[0][5], 0.70710677f, 1e-5f);
    EXPECT_NEAR(quad.cells[0][0], 0.0f, 1e-6f);
}

TEST_F(QivKestoExPanMatrixTest, ZeroInteriorDistanceIsOmni)
{
    const QivKestoExPanMatrixSources src = NoSources();
    const QivKestoExPanSettings s = Settings(40.0f, 0.0f);
    QivKestoExPanMatrix quad = Matrix(1, 6);
    qivKestoExPan_CalculateMatrix(&src, &s, nullptr, 1, &quad);
    for (int out : {0, 1, 4, 5})
        EXPECT_NEAR(quad.cells[0][out], 0.5f, 1e-6f) << out;
    EXPECT_EQ(quad.cells[0][2], 0.0f);
}

TEST_F(QivKestoExPanMatrixTest, ExplicitRowsAndCallbackDecide)
{
    QivKestoExPanMatrixSources src = NoSources();
    const QivKestoExPanSettings s = Settings(0.0f, 1.0f);
    src.hasExplicitRow[0] = 1;
    for (float& v : src.explicitRows[0])
        v = Unset();
    src.explicitRows[0][1] = 0.25f;
    QivKestoExPanMatrix m = Matrix(1, 2);
    EXPECT_EQ(qivKestoExPan_CalculateMatrix(&src, &s, nullptr, 1, &m), 1);
    EXPECT_EQ(m.cells[0][0], 0.0f);
    EXPECT_EQ(m.cells[0][1], 0.25f);

    struct Call {
        static std::int32_t Decide(void* user, std::int32_t, std::uint32_t, std::int32_t, std::int32_t,
                                   const QivKestoExPanCallbackInfo*, void*, float* const* rows)
        {
            rows[0][1] = 0.5f;
            return *static_cast<std::int32_t*>(user);
        }
    };
    std::int32_t result = 1;
    qivKestoExPan_SetSpeakerCallback(&Call::Decide, &result);
    const QivKestoExPanMatrixSources none = NoSources();
    m = Matrix(1, 2);
    EXPECT_EQ(qivKestoExPan_CalculateMatrix(&none, &s, nullptr, 1, &m), 1);
    EXPECT_EQ(m.cells[0][0], 0.0f);
    EXPECT_EQ(m.cells[0][1], 0.5f);

    result = 0; // discarded, panning goes on
    m = Matrix(1, 2);
    qivKestoExPan_CalculateMatrix(&none, &s, nullptr, 1, &m);
    EXPECT_NEAR(m.cells[0][1], 0.70710677f, 1e-5f);
}

TEST_F(QivKestoExPanMatrixTest, AmbisonicInputPassesToAmbisonicOutputOnly)
{
    ErrorCapture errors;
    QivKestoExPanMatrixSources src = NoSources();
    src.overrides.byInputs[4] = QIVKESTOEX_CONFIG_AMBISONIC_1;
    const QivKestoExPanSettings s = Settings(30.0f, 1.0f);
    QivKestoExPanMatrix m = Matrix(4, 9, 10);
    EXPECT_EQ(qivKestoExPan_CalculateMatrix(&src, &s, nullptr, 1, &m), 1);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 9; ++k)
            EXPECT_FLOAT_EQ(m.cells[i][k], i == k ? 1.0f : 0.0f) << i << " " << k;

    QivKestoExPanMatrix speakers = Matrix(4, 2, 1);
    qivKestoExPan_CalculateMatrix(&src, &s, nullptr, 1, &speakers);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(RowPower(speakers, i), 0.0f);

    // A plain source on an ambisonic output is refused and silent.
    const QivKestoExPanMatrixSources plain = NoSources();
    QivKestoExPanMatrix refused = Matrix(1, 4, 9);
    qivKestoExPan_CalculateMatrix(&plain, &s, nullptr, 1, &refused);
    EXPECT_EQ(RowPower(refused, 0), 0.0f);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2022092001"});
}

TEST_F(QivKestoExPanMatrixTest, OverheadSourceOnHeightLayoutFoldsTheTopSpeakers)
{
    const QivKestoExPanMatrixSources src = NoSources();
    QivKestoExPanSettings s = Settings(0.0f, 1.0f);
    s.speakerType = 6;
    s.elevation = 90.0f;
    QivKestoExPanMatrix m = Matrix(1, 8, 2);
    qivKestoExPan_CalculateMatrix(&src, &s, nullptr, 1, &m);
    for (int out = 0; out < 8; ++out) {
        const bool top = out == 0 || out == 1 || out == 6 || out == 7;
        EXPECT_NEAR(m.cells[0][out], top ? 0.35355338f : 0.0f, 1e-4f) << out;
    }
}

TEST_F(QivKestoExPanMatrixTest, CenterAndLfeSendsFollowTheInputLayout)
{
    QivKestoExPanSettings s = Settings(0.0f, 1.0f);
    s.centerLevel = 0.5f;
    s.lfeLevel = 0.25f;
    QivKestoExPanMatrix m = Matrix(2, 6);
    qivKestoExPan_AddCenterLfeSends(&m, &s, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.cells[i][2], 0.5f);
        EXPECT_EQ(m.cells[i][3], 0.25f);
    }
    QivKestoExPanMatrix summed = Matrix(2, 6, 12);
    qivKestoExPan_AddCenterLfeSends(&summed, &s, nullptr);
    EXPECT_EQ(summed.cells[0][2], 0.0f);
    QivKestoExChannelConfigOverrides ambisonic{};
    for (auto& v : ambisonic.byInputs)
        v = kUnsetBits;
    ambisonic.byInputs[4] = QIVKESTOEX_CONFIG_AMBISONIC_1;
    QivKestoExPanMatrix field = Matrix(4, 6);
    qivKestoExPan_AddCenterLfeSends(&field, &s, &ambisonic);
    EXPECT_EQ(field.cells[0][2], 0.0f);
}

TEST(QivKesto3dLevels, PeakSumAndDecibels)
{
    const float block[5] = {0.5f, -0.75f, 0.25f, 0.0f, -0.1f};
    EXPECT_FLOAT_EQ(qivKesto3d_BlockPeak(5, block), 0.75f);
    EXPECT_NEAR(qivKesto3d_BlockSumOfSquares(5, block), 0.25f + 0.5625f + 0.0625f + 0.01f, 1e-6f);
    EXPECT_EQ(qivKesto3d_BlockPeak(0, block), 0.0f);
    EXPECT_NEAR(qivKesto3d_AmplitudeToDecibel(0.1f), -20.0f, 1e-4f);
}

} // namespace

namespace {

TEST_F(QivKestoExPanMatrixTest, RotatedAmbisonicRowsKeepTheirPower)
{
    QivKestoExPanMatrixSources src = NoSources();
    src.overrides.byInputs[9] = QIVKESTOEX_CONFIG_AMBISONIC_1 + 1;
    QivKestoExPanSettings s = Settings(0.0f, 1.0f);
    s.yaw = 30.0f;
    s.pitch = -20.0f;
    s.roll = 10.0f;
    QivKestoExPanMatrix m = Matrix(9, 16, 11);
    qivKestoExPan_CalculateMatrix(&src, &s, nullptr, 1, &m);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(RowPower(m, i), 1.0f, 1e-4f) << i;
    // The omni channel does not turn; a turned first-order row stays first order.
    EXPECT_NEAR(m.cells[0][0], 1.0f, 1e-5f);
    for (int k = 4; k < 9; ++k)
        EXPECT_NEAR(m.cells[1][k], 0.0f, 1e-5f);
    EXPECT_GT(std::fabs(m.cells[1][3]) + std::fabs(m.cells[3][1]), 0.01f);
}

} // namespace
