#include "runtime/codec/QivKestoPan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

std::map<std::uint32_t, float> Gains(const QivKestoPanGain (&g)[4])
{
    std::map<std::uint32_t, float> m;
    for (const auto& e : g)
        if (e.gain != 0.0f)
            m[e.id] += e.gain;
    return m;
}

float Power(const QivKestoPanGain (&g)[4])
{
    float p = 0.0f;
    for (const auto& e : g)
        p += e.gain * e.gain;
    return p;
}

TEST(QivKestoPan, SourceAtSpeakerOfSetBGetsThatSpeakerAlone)
{
    QivKestoPanGain g[4];
    ASSERT_EQ(qivKestoPan_VectorBase(3, 0.5f, 0.0f, 0.866f, g), 1);
    const auto m = Gains(g);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(m.at(1), 1.0f, 1e-4f);
}

TEST(QivKestoPan, OverheadOnTypeThreeSpreadsOverTheFourTopSpeakers)
{
    QivKestoPanGain g[4];
    ASSERT_EQ(qivKestoPan_VectorBase(3, 0.0f, 1.0f, 0.0f, g), 1);
    const auto m = Gains(g);
    ASSERT_EQ(m.size(), 4u);
    for (std::uint32_t id : {8u, 9u, 10u, 11u})
        EXPECT_NEAR(m.at(id), 0.5f, 1e-4f) << id;
}

TEST(QivKestoPan, BelowTheListenerIsFlattenedOrMirroredByLayout)
{
    QivKestoPanGain below[4], horizon[4];
    ASSERT_EQ(qivKestoPan_VectorBase(1, 0.3f, -0.8f, 0.5f, below), 1);
    ASSERT_EQ(qivKestoPan_VectorBase(1, 0.3f, 0.0f, 0.5f, horizon), 1);
    EXPECT_EQ(Gains(below).size(), Gains(horizon).size());
    for (const auto& [id, gain] : Gains(horizon))
        EXPECT_NEAR(Gains(below).at(id), gain, 1e-5f);

    QivKestoPanGain mirrored[4];
    ASSERT_EQ(qivKestoPan_VectorBase(5, 0.0f, -1.0f, 0.0f, mirrored), 1);
    const auto m = Gains(mirrored);
    ASSERT_EQ(m.size(), 4u);
    for (std::uint32_t id : {12u, 13u, 14u, 15u})
        EXPECT_NEAR(m.at(id), 0.5f, 1e-4f) << id;
}

TEST(QivKestoPan, PhantomCentreAndRearCentreAreReplacedByRealPairs)
{
    struct Case {
        std::int32_t type;
        float x, z;
        std::uint32_t a, b;
    };
    // Straight ahead without a centre speaker, straight behind on both sets.
    for (const Case& c : {Case{0, 0.0f, 1.0f, 0, 1}, Case{2, 0.0f, 1.0f, 0, 1}, Case{4, 0.0f, 1.0f, 0, 1},
                          Case{1, 0.0f, -1.0f, 4, 5}, Case{3, 0.0f, -1.0f, 6, 7}}) {
        QivKestoPanGain g[4];
        ASSERT_EQ(qivKestoPan_VectorBase(c.type, c.x, 0.0f, c.z, g), 1) << c.type;
        const auto m = Gains(g);
        ASSERT_EQ(m.size(), 2u) << c.type;
        EXPECT_NEAR(m.at(c.a), 0.70710677f, 1e-4f) << c.type;
        EXPECT_NEAR(m.at(c.b), 0.70710677f, 1e-4f) << c.type;
    }
    QivKestoPanGain g[4];
    ASSERT_EQ(qivKestoPan_VectorBase(1, 0.0f, 0.0f, 1.0f, g), 1);
    EXPECT_NEAR(Gains(g).at(2), 1.0f, 1e-4f);
}

TEST(QivKestoPan, EveryDirectionGivesUnitPowerOrNothing)
{
    QivKestoPanGain g[4];
    EXPECT_EQ(qivKestoPan_VectorBase(3, 0.0f, 0.0f, 0.0f, g), 0);
    QivKestoPanGain t[3];
    std::int32_t count = 0;
    const auto* triangles = qivKestoPan_GetTriangles(0, &count);
    EXPECT_EQ(qivKestoPan_FindTriangle(triangles, count, 0.001f, 0.0f, 0.0f, t), 0);

    for (std::int32_t type = 0; type <= 5; ++type) {
        for (int a = 0; a < 24; ++a) {
            for (int e = -2; e <= 2; ++e) {
                const float az = a * 15.0f * 0.017453292f, el = e * 40.0f * 0.017453292f;
                const float x = std::sin(az) * std::cos(el), y = std::sin(el), z = std::cos(az) * std::cos(el);
                if (qivKestoPan_VectorBase(type, x * 0.5f, y * 0.5f, z * 0.5f, g) == 0)
                    continue;
                EXPECT_NEAR(Power(g), 1.0f, 1e-4f) << type << " " << a << " " << e;
                for (const auto& entry : g)
                    EXPECT_GE(entry.gain, -1e-4f);
            }
        }
    }
    for (std::int32_t type = 0; type <= 9; ++type) {
        for (int a = -180; a < 180; a += 20) {
            float out[16];
            ASSERT_EQ(qivKestoPan_CosineLaw(type, float(a), 10.0f, out), 1);
            float p = 0.0f;
            for (int i = 0; i < qivKestoPan_GetCosineLawChannels(type); ++i)
                p += out[i] * out[i];
            EXPECT_NEAR(p, 1.0f, 1e-4f) << type << " " << a;
        }
    }
}

TEST(QivKestoPan, CosineLawLeavesCentreAndLfeSlotsSilent)
{
    float out[16];
    ASSERT_EQ(qivKestoPan_GetCosineLawChannels(0), 6);
    ASSERT_EQ(qivKestoPan_CosineLaw(0, -30.0f, 0.0f, out), 1);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_GT(out[0], out[1]);
    EXPECT_GT(out[4], 0.0f);

    ASSERT_EQ(qivKestoPan_GetCosineLawChannels(1), 6);
    ASSERT_EQ(qivKestoPan_CosineLaw(1, 0.0f, 0.0f, out), 1);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_GT(out[2], out[4]);
    EXPECT_EQ(qivKestoPan_CosineLaw(10, 0.0f, 0.0f, out), 0);
}

} // namespace
