#include "runtime/playback/spatial/QivKestoEx3d.h"

#include "runtime/data/QivKestoRandom.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/CountingAllocator.h"
#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectVector(const QivKestoExVector& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

class QivKestoEx3dTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heldBefore_ = QivTest::CountingBlocksHeld();
        qivKesto_SetUserMallocFunction(QivTest::CountingAllocate, nullptr);
        qivKesto_SetUserFreeFunction(QivTest::CountingFree, nullptr);
        qivKestoEx3d_ResetDefaults();
        qivKestoEx3d_SetCoordinateSystem(0);
        qivKestoEx3d_Initialize(nullptr, 0);
    }
    void TearDown() override
    {
        qivKestoEx3d_Finalize();
        qivKestoEx3d_SetCoordinateSystem(0);
        EXPECT_EQ(QivTest::CountingBlocksHeld(), heldBefore_);
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
    }
    std::int64_t heldBefore_ = 0;
};

TEST_F(QivKestoEx3dTest, ModuleOwnsADefaultSourceUntilTheLastFinalize)
{
    ASSERT_NE(qivKestoEx3d_GetDefaultSource(), nullptr);
    EXPECT_EQ(qivKestoEx3dSource_GetNumSources(), 1);
    qivKestoEx3d_Initialize(nullptr, 0);
    qivKestoEx3d_Finalize();
    EXPECT_NE(qivKestoEx3d_GetDefaultSource(), nullptr);

    EXPECT_EQ(qivKestoEx3d_IsPositioningActive(qivKestoEx3d_GetDefaultSource(), nullptr), 0);
    QivKestoEx3dListenerHn listener = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
    EXPECT_EQ(qivKestoEx3d_IsPositioningActive(qivKestoEx3d_GetDefaultSource(), nullptr), 0);
    qivKestoEx3d_SetListenerAutoSelection(1);
    EXPECT_EQ(qivKestoEx3d_IsPositioningActive(qivKestoEx3d_GetDefaultSource(), nullptr), 1);
    EXPECT_EQ(qivKestoEx3d_IsPositioningActive(nullptr, listener), 0);
    qivKestoEx3dListener_Destroy(listener);
}

TEST_F(QivKestoEx3dTest, ListenerSettersCheckTheirValuesAndWaitForUpdate)
{
    ErrorCapture errors;
    QivKestoEx3dListenerHn l = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(qivKestoEx3dListener_GetNumListeners(), 1);

    const QivKestoExVector p{1.0f, 2.0f, 3.0f}, bad{1.0f, kNaN, 3.0f};
    qivKestoEx3dListener_SetPosition(l, &p);
    qivKestoEx3dListener_SetPosition(l, &bad);
    ExpectVector(qivKestoEx3dListener_GetPending(l)->position, 1, 2, 3);
    EXPECT_EQ(errors.Count("E2018101201"), 1);

    const QivKestoExVector f{0, 0, 1}, down{0, 0, -1}, f2{0, 0, 2}, u3{0, 3, 0}, zero{0, 0, 0};
    qivKestoEx3dListener_SetOrientation(l, &f, &down);
    qivKestoEx3dListener_SetOrientation(l, &zero, &u3);
    qivKestoEx3dListener_SetOrientation(l, &f, &zero);
    qivKestoEx3dListener_SetOrientation(l, nullptr, &u3);
    qivKestoEx3dListener_SetPosition(nullptr, &p);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2018101201", "E2024082102", "E2011052001", "E2011052002",
                                                      "E2010112521", "E2010112600"}));
    qivKestoEx3dListener_SetOrientation(l, &f2, &u3);
    ExpectVector(qivKestoEx3dListener_GetPending(l)->forward, 0, 0, 1);
    ExpectVector(qivKestoEx3dListener_GetPending(l)->upward, 0, 1, 0);

    const QivKestoExVector v{4, 5, 6};
    qivKestoEx3dListener_SetVelocity(l, &v);
    // Nothing reaches the current block before Update, then all at once.
    ExpectVector(qivKestoEx3dListener_GetCurrent(l)->position, 0, 0, 0);
    ExpectVector(qivKestoEx3dListener_GetCurrent(l)->velocity, 0, 0, 0);
    EXPECT_EQ(qivKestoEx3dListener_IsChanged(l), 0);
    qivKestoEx3dListener_Update(l);
    ExpectVector(qivKestoEx3dListener_GetCurrent(l)->position, 1, 2, 3);
    ExpectVector(qivKestoEx3dListener_GetCurrent(l)->velocity, 4, 5, 6);
    EXPECT_EQ(qivKestoEx3dListener_IsChanged(l), 1);
    qivKestoEx3d_ClearChangedFlags();
    EXPECT_EQ(qivKestoEx3dListener_IsChanged(l), 0);

    qivKestoEx3dListener_AddPlayerReference(l);
    errors.Clear();
    qivKestoEx3dListener_Destroy(l);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2019061000"});
    EXPECT_EQ(qivKestoEx3dListener_GetNumListeners(), 1);
    qivKestoEx3dListener_ReleasePlayerReference(l);
    qivKestoEx3dListener_Destroy(l);
    EXPECT_EQ(qivKestoEx3dListener_GetNumListeners(), 0);
}

TEST_F(QivKestoEx3dTest, SourceSettersMarkDirtyAndUpdateRaisesChanged)
{
    ErrorCapture errors;
    QivKestoEx3dSourceConfig config{1, 4};
    std::vector<unsigned char> work(static_cast<std::size_t>(qivKestoEx3dSource_CalculateWorkSize(&config)));
    EXPECT_EQ(qivKestoEx3dSource_Create(&config, work.data(), std::int32_t(work.size()) - 1), nullptr);
    EXPECT_EQ(errors.Count("E2010111800"), 1);
    QivKestoEx3dSourceHn s = qivKestoEx3dSource_Create(&config, work.data(), std::int32_t(work.size()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qivKestoEx3dSource_GetCurrent(s)->enablePriorityDecay, 1);
    errors.Clear();

    qivKestoEx3dSource_Update(s);
    EXPECT_EQ(qivKestoEx3dSource_IsChanged(s), 0);

    const QivKestoExVector bad{1.0f, kNaN, 3.0f}, cone{3, 0, 4}, zero{0, 0, 0}, v{1, 1, 1};
    qivKestoEx3dSource_SetPosition(s, &bad);
    qivKestoEx3dSource_SetConeOrientation(s, &zero);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2018101200", "E2020031800"}));
    qivKestoEx3dSource_Update(s);
    EXPECT_EQ(qivKestoEx3dSource_IsChanged(s), 0);

    qivKestoEx3dSource_SetConeOrientation(s, &cone);
    ExpectVector(qivKestoEx3dSource_GetPending(s)->forward, 0.6f, 0, 0.8f);
    ExpectVector(qivKestoEx3dSource_GetPending(s)->upward, 0, 0, 0);
    qivKestoEx3dSource_SetVelocity(s, &v);
    ExpectVector(qivKestoEx3dSource_GetCurrent(s)->forward, 0, 0, 1);
    qivKestoEx3dSource_Update(s);
    EXPECT_EQ(qivKestoEx3dSource_IsChanged(s), 1);
    ExpectVector(qivKestoEx3dSource_GetCurrent(s)->velocity, 1, 1, 1);
    ExpectVector(qivKestoEx3dSource_GetCurrent(s)->forward, 0.6f, 0, 0.8f);

    qivKestoEx3dSource_AddPlayerReference(s);
    errors.Clear();
    qivKestoEx3dSource_Destroy(s);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2017031600"});
    EXPECT_EQ(qivKestoEx3dSource_GetNumSources(), 2);
    qivKestoEx3dSource_ReleasePlayerReference(s);
    qivKestoEx3dSource_Destroy(s);
    EXPECT_EQ(qivKestoEx3dSource_GetNumSources(), 1);

    // Without configuration or work the source takes its own memory.
    QivKestoEx3dSourceHn own = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
    ASSERT_NE(own, nullptr);
    qivKestoEx3dSource_Destroy(own);
}

struct Placement {
    QivKestoEx3dListenerParameter listener;
    QivKestoEx3dSourceParameter source;
    QivKestoEx3dAttributes attributes;
};

Placement Place(float x, float y, float z)
{
    Placement p{};
    qivKestoEx3d_CopyListenerDefaults(&p.listener);
    qivKestoEx3dSource_InitParameters(&p.source);
    p.source.position = {x, y, z};
    qivKestoEx3d_CopyDefaultAttributes(&p.attributes);
    p.attributes.minAttenuationDistance = 10.0f;
    p.attributes.maxAttenuationDistance = 20.0f;
    return p;
}

QivKestoEx3dResult Compute(const Placement& p)
{
    QivKestoEx3dResult r{};
    qivKestoEx3d_Calculate(&p.listener, &p.source, &p.attributes, &r);
    return r;
}

TEST_F(QivKestoEx3dTest, AnglesFollowTheCoordinateSystem)
{
    struct Case {
        float x, y, z;
        int rightHanded;
        float azimuth, elevation;
    };
    for (const Case& c : {Case{1, 0, 0, 0, 90, 0}, Case{1, 0, 0, 1, -90, 0}, Case{0, 1, 0, 0, 0, 90},
                          Case{0, 0, 5, 0, 0, 0}, Case{0, -2, 0, 0, 0, -90}, Case{0, 0, 0, 0, 0, 0}}) {
        qivKestoEx3d_SetCoordinateSystem(c.rightHanded);
        const QivKestoEx3dResult r = Compute(Place(c.x, c.y, c.z));
        EXPECT_NEAR(r.azimuth, c.azimuth, 1e-4f) << c.x << c.y << c.z << c.rightHanded;
        EXPECT_NEAR(r.elevation, c.elevation, 1e-4f) << c.x << c.y << c.z << c.rightHanded;
        EXPECT_FALSE(std::isnan(r.relativeRoll) || std::isnan(r.relativePitch) || std::isnan(r.relativeYaw));
    }
}

TEST_F(QivKestoEx3dTest, DistanceGainInteriorRatioAndDoppler)
{
    struct Case {
        float distance;
        std::int32_t mode;
        float gain, normalized;
    };
    for (const Case& c : {Case{5, 2, 1, 0}, Case{10, 2, 1, 0}, Case{15, 2, 0.065988034f, 0.5f}, Case{20, 2, 0, 1},
                          Case{30, 2, 0, 1}, Case{15, 3, 1, 0.5f}, Case{30, 3, 1, 1}}) {
        Placement p = Place(0, 0, c.distance);
        p.attributes.distanceAttenuationMode = c.mode;
        const QivKestoEx3dResult r = Compute(p);
        EXPECT_NEAR(r.gain, c.gain, 1e-5f) << c.distance << " " << c.mode;
        EXPECT_NEAR(r.normalizedDistance, c.normalized, 1e-6f) << c.distance;
        EXPECT_FLOAT_EQ(r.distance, c.distance);
        EXPECT_EQ(r.dopplerRatio, 1.0f);
    }

    for (const auto& [distance, ratio] : {std::pair{2.5f, 1.0f}, std::pair{1.5f, 0.0f}}) {
        Placement p = Place(0, 0, distance);
        p.attributes.sourceRadius = 2.0f;
        EXPECT_EQ(Compute(p).interiorRatio, ratio) << distance;
    }
    Placement inside = Place(0, 0, 3);
    inside.attributes.sourceRadius = 2.0f;
    inside.attributes.interiorDistance = 2.0f;
    EXPECT_NEAR(Compute(inside).interiorRatio, 0.5f, 1e-6f);

    ErrorCapture errors;
    Placement negative = Place(0, 0, 3);
    negative.attributes.sourceRadius = -1.0f;
    negative.attributes.interiorDistance = -1.0f;
    Compute(negative);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2019072900", "E2019072901"}));

    // A source that approaches the listener sounds higher.
    Placement moving = Place(0, 0, 15);
    moving.attributes.dopplerFactor = 1.0f;
    moving.source.velocity = {0, 0, -34};
    EXPECT_NEAR(Compute(moving).dopplerRatio, 340.0f / 306.0f, 1e-4f);
}

TEST_F(QivKestoEx3dTest, DegenerateBlocksGiveDefinedValues)
{
    // Zero-length vectors everywhere: coincident objects, no orientation.
    QivKestoEx3dListenerParameter listener{};
    QivKestoEx3dSourceParameter source{};
    source.attenuationEnabled = 1;
    source.attenuationDistanceScale = 1.0f;
    QivKestoEx3dAttributes attributes{};
    qivKestoEx3d_CopyDefaultAttributes(&attributes);
    attributes.coneInsideAngle = 0.5f;
    attributes.coneOutsideAngle = 1.0f;
    attributes.dopplerFactor = 1.0f;
    for (int rightHanded : {0, 1}) {
        qivKestoEx3d_SetCoordinateSystem(rightHanded);
        QivKestoEx3dResult r{};
        qivKestoEx3d_Calculate(&listener, &source, &attributes, &r);
        const float values[] = {r.gain,          r.interiorRatio, r.azimuth,      r.elevation,
                                r.sourceAzimuth, r.sourceElevation, r.relativeRoll, r.relativePitch,
                                r.relativeYaw,   r.distance,      r.dopplerRatio, r.normalizedDistance,
                                r.distanceAndConeGain};
        for (float v : values)
            EXPECT_FALSE(std::isnan(v) || std::isinf(v));
        EXPECT_EQ(r.gain, 1.0f);
        EXPECT_EQ(r.dopplerRatio, 1.0f);
        EXPECT_EQ(r.azimuth, 0.0f);
    }
}

TEST_F(QivKestoEx3dTest, ConeAttenuatesBehindTheSource)
{
    Placement p = Place(0, 0, 15);
    p.attributes.distanceAttenuationMode = 3;
    p.attributes.coneInsideAngle = 0.5f;
    p.attributes.coneOutsideAngle = 1.0f;
    p.attributes.coneOutsideVolume = 0.25f;
    p.source.forward = {0, 0, -1}; // towards the listener
    EXPECT_NEAR(Compute(p).gain, 1.0f, 1e-6f);
    p.source.forward = {0, 0, 1};
    EXPECT_NEAR(Compute(p).gain, 0.25f, 1e-6f);
    p.attributes.coneInsideAngle = 3.1415927f;
    EXPECT_NEAR(Compute(p).gain, 1.0f, 1e-6f);
}

TEST_F(QivKestoEx3dTest, LaterListenerWinsATie)
{
    QivKestoEx3dListenerHn a = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
    QivKestoEx3dListenerHn b = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
    const QivKestoExVector pa{-1, 0, 0}, pb{1, 0, 0};
    qivKestoEx3dListener_SetPosition(a, &pa);
    qivKestoEx3dListener_SetPosition(b, &pb);
    qivKestoEx3dListener_Update(a);
    qivKestoEx3dListener_Update(b);
    QivKestoEx3dSourceParameter s{};
    qivKestoEx3dSource_InitParameters(&s);
    EXPECT_EQ(qivKestoEx3d_FindNearestListener(&s), b);
    s.position = {-0.5f, 0, 0};
    EXPECT_EQ(qivKestoEx3d_FindNearestListener(&s), a);
    qivKestoEx3dListener_Destroy(a);
    qivKestoEx3dListener_Destroy(b);
    EXPECT_EQ(qivKestoEx3d_FindNearestListener(&s), nullptr);
}

TEST_F(QivKestoEx3dTest, RandomPositionsStayInsideTheirShapes)
{
    qivKestoRandom_SetInterface(nullptr);
    std::vector<unsigned char> work(static_cast<std::size_t>(qivKestoRandom_CalculateWorkSize()));
    QivKestoExRngHn rng = qivKestoRandom_Create(work.data(), std::int32_t(work.size()));
    ASSERT_NE(rng, nullptr);
    qivKestoRandom_SetSeed(rng, 93);
    QivKestoEx3dSourceParameter s{};
    qivKestoEx3dSource_InitParameters(&s);
    s.position = {10, 0, 0};
    s.upward = {0, 0, 0};

    for (int i = 0; i < 50; ++i) {
        QivKestoEx3dRandomPositionResult r{};
        QivKestoEx3dSourceRandomPositionConfig sphere{1, QIVKESTOEX_3D_RANDOM_SPHERE, {2, 0, 0}};
        qivKestoEx3dSource_CalculateRandomPosition(&s, &sphere, rng, &r);
        EXPECT_EQ(r.valid, 1);
        EXPECT_LE(std::sqrt(r.position.x * r.position.x + r.position.y * r.position.y + r.position.z * r.position.z),
                  2.01f);
        QivKestoEx3dSourceRandomPositionConfig box{0, QIVKESTOEX_3D_RANDOM_CUBOID, {2, 4, 6}};
        qivKestoEx3dSource_CalculateRandomPosition(&s, &box, rng, &r);
        EXPECT_LE(std::fabs(r.position.x - 10), 1.0f);
        EXPECT_LE(std::fabs(r.position.y), 3.0f);
        EXPECT_LE(std::fabs(r.position.z), 2.0f);
    }

    ErrorCapture errors;
    QivKestoEx3dRandomPositionResult r{};
    QivKestoEx3dSourceRandomPositionConfig list{1, QIVKESTOEX_3D_RANDOM_LIST, {0, 0, 0}};
    qivKestoEx3dSource_CalculateRandomPosition(&s, &list, rng, &r);
    ExpectVector(r.position, 0, 0, 0);
    EXPECT_EQ(r.valid, 1);
    QivKestoEx3dSourceRandomPositionConfig callback{0, QIVKESTOEX_3D_RANDOM_CALLBACK, {0, 0, 0}};
    qivKestoEx3dSource_CalculateRandomPosition(&s, &callback, rng, &r);
    ExpectVector(r.position, 10, 0, 0);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2021030300", "E2021030400"}));
    qivKestoRandom_Destroy(rng);
}

TEST_F(QivKestoEx3dTest, RandomOffsetFollowsTheSourceFrame)
{
    QivKestoEx3dSourceParameter s{};
    qivKestoEx3dSource_InitParameters(&s);
    s.position = {1, 2, 3};
    s.forward = {1, 0, 0};
    const QivKestoExVector offset{1, 0, 0}; // to the right
    const QivKestoEx3dSourceRandomPositionConfig follow{1, 0, {0, 0, 0}}, absolute{0, 0, {0, 0, 0}};
    QivKestoEx3dSourceParameter moved = s;
    qivKestoEx3d_ApplyRandomOffset(&follow, &offset, &moved);
    ExpectVector(moved.position, 1, 2, 2); // facing +x, right is -z
    moved = s;
    qivKestoEx3d_ApplyRandomOffset(&absolute, &offset, &moved);
    ExpectVector(moved.position, 1, 0, 0);
}

} // namespace
