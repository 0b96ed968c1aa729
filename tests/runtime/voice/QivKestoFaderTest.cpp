#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/voice/QivKestoFader.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"

namespace {

using Ids = std::vector<std::string>;

// Both sides of a cross-fade, recording what the fader tells them.
struct Sides {
    std::vector<float> outVolumes;
    std::vector<float> inVolumes;
    int finished = 0;
    int started = 0;
    bool outDone = false;
    bool inReady = true;

    QivKestoFaderInterface Interface(bool withFadeOut = true, bool withFadeIn = true)
    {
        QivKestoFaderInterface i;
        if (withFadeOut) {
            i.fadeOutUser = this;
            i.fadeOutVolume = [](void* u, float v) { static_cast<Sides*>(u)->outVolumes.push_back(v); };
            i.fadeOutFinished = [](void* u) { ++static_cast<Sides*>(u)->finished; };
            i.fadeOutDone = [](void* u) { return static_cast<Sides*>(u)->outDone; };
        }
        if (withFadeIn) {
            i.fadeInUser = this;
            i.fadeInVolume = [](void* u, float v) { static_cast<Sides*>(u)->inVolumes.push_back(v); };
            i.fadeInReady = [](void* u) { return static_cast<Sides*>(u)->inReady; };
            i.fadeInStart = [](void* u) { ++static_cast<Sides*>(u)->started; };
        }
        return i;
    }
};

class QivKestoFaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qivKestoFader_InitializeModule();
        qivKestoFader_ExecuteServer(now_);
    }
    void TearDown() override { qivKestoFader_FinalizeModule(); }
    // Server steps `ms` apart.
    void Step(int count, std::uint64_t ms = 20)
    {
        for (int i = 0; i < count; ++i)
            qivKestoFader_ExecuteServer(now_ += ms);
    }
    std::uint64_t now_ = 1000;
    ErrorCapture errors_;
};

TEST_F(QivKestoFaderTest, DefaultCrossFadeIsFullAtOnceThenFadesOutLinearlyAndEndsAfterTheEndDelay)
{
    QivKestoFader record;
    QivKestoFaderHn fader = qivKestoFader_Create(&record);
    ASSERT_NE(fader, nullptr);
    Sides sides;
    const QivKestoFaderInterface i = sides.Interface();
    qivKestoFader_SetInterface(fader, &i);
    qivKestoFader_Start(fader);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_STARTING);
    Step(1);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_FADING);
    EXPECT_EQ(sides.inVolumes, std::vector<float>{1.0F}) << "a fade-in time of 0 is full level at once";
    Step(1); // 20 ms into the fade
    EXPECT_EQ(sides.started, 1);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 0.96F);
    Step(11); // 240 ms
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 0.52F);
    Step(13); // 500 ms
    EXPECT_EQ(qivKestoFader_GetFadeOutVolume(fader), 0.0F);
    Step(24); // 980 ms: the end delay still runs
    EXPECT_EQ(sides.finished, 0);
    Step(1); // 1000 ms
    EXPECT_EQ(sides.finished, 1);
    Step(3);
    EXPECT_EQ(sides.finished, 1) << "told once";
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_FADING) << "until the side has stopped";
    sides.outDone = true;
    Step(1);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_DONE);
    const std::size_t reported = sides.outVolumes.size();
    Step(5);
    EXPECT_EQ(sides.outVolumes.size(), reported) << "a finished fade reports nothing";
    EXPECT_EQ(sides.started, 1);
    qivKestoFader_Destroy(fader);
    EXPECT_TRUE(errors_.Ids().empty());
}

TEST_F(QivKestoFaderTest, StepsAreCappedHeldByPauseAndWaitForTheFadeInSide)
{
    QivKestoFader record;
    QivKestoFaderHn fader = qivKestoFader_Create(&record);
    Sides sides;
    sides.inReady = false;
    const QivKestoFaderInterface i = sides.Interface(true, false);
    qivKestoFader_SetInterface(fader, &i);
    qivKestoFader_Start(fader);
    Step(1);
    // Without a fade-in side the readiness query is not asked.
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_FADING);
    Step(1, 200);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 1.0F - 67.0F / 500.0F);
    qivKestoFader_SetPause(fader, 1);
    Step(5);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 1.0F - 67.0F / 500.0F);
    EXPECT_FLOAT_EQ(sides.outVolumes.back(), 1.0F - 67.0F / 500.0F) << "held volumes are still reported";
    qivKestoFader_SetPause(fader, 0);
    Step(1);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 1.0F - 87.0F / 500.0F);
    qivKestoFader_Destroy(fader);

    QivKestoFader waiting;
    fader = qivKestoFader_Create(&waiting);
    Sides preparing;
    preparing.inReady = false;
    const QivKestoFaderInterface both = preparing.Interface();
    qivKestoFader_SetInterface(fader, &both);
    qivKestoFader_Start(fader);
    Step(4);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_STARTING);
    EXPECT_EQ(qivKestoFader_GetFadeOutVolume(fader), 1.0F) << "nothing fades while the new side prepares";
    preparing.inReady = true;
    Step(2);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 0.96F);
    qivKestoFader_Destroy(fader);
}

TEST_F(QivKestoFaderTest, OffsetsDelayTheirSideAndTheFadeInStartsOnceAudible)
{
    QivKestoFader record;
    QivKestoFaderHn fader = qivKestoFader_Create(&record);
    Sides sides;
    const QivKestoFaderInterface i = sides.Interface(false, true);
    qivKestoFader_SetInterface(fader, &i);
    qivKestoFader_SetFadeInTime(fader, 200);
    qivKestoFader_SetStartOffset(fader, 100);
    qivKestoFader_Start(fader);
    Step(1);
    EXPECT_EQ(sides.inVolumes, std::vector<float>{0.0F});
    Step(4); // 80 ms: before the offset
    EXPECT_EQ(sides.started, 0);
    EXPECT_EQ(qivKestoFader_GetFadeInVolume(fader), 0.0F);
    Step(1); // 100 ms: the fade-in begins at 0
    EXPECT_EQ(sides.started, 0);
    Step(1);
    EXPECT_EQ(sides.started, 1);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeInVolume(fader), 0.1F);
    Step(8); // 280 ms
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeInVolume(fader), 0.9F);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_FADING);
    Step(1); // 300 ms
    EXPECT_EQ(qivKestoFader_GetFadeInVolume(fader), 1.0F);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_DONE);
    EXPECT_EQ(sides.started, 1);

    // A negative offset delays the fade-out side instead, from its start
    // volume.
    Sides later;
    QivKestoFaderInterface out = later.Interface(true, false);
    out.startVolume = 0.5F;
    qivKestoFader_SetInterface(fader, &out);
    qivKestoFader_SetStartOffset(fader, -100);
    qivKestoFader_SetFadeOutTime(fader, 100);
    qivKestoFader_Start(fader);
    Step(6); // 100 ms
    EXPECT_EQ(qivKestoFader_GetFadeOutVolume(fader), 0.5F);
    Step(1);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 0.4F);
    qivKestoFader_Stop(fader);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_STOP);
    Step(3);
    EXPECT_FLOAT_EQ(qivKestoFader_GetFadeOutVolume(fader), 0.4F) << "a stopped fader is not stepped";
    qivKestoFader_Destroy(fader);
}

TEST_F(QivKestoFaderTest, MisuseIsReportedAndKeepsTheSettings)
{
    QivKestoFader record;
    QivKestoFaderHn fader = qivKestoFader_Create(&record);
    qivKestoFader_Start(fader);
    EXPECT_EQ(qivKestoFader_GetStatus(fader), QIVKESTO_FADER_STATUS_ERROR);
    EXPECT_EQ(qivKestoFader_GetStatus(nullptr), QIVKESTO_FADER_STATUS_ERROR);
    qivKestoFader_SetFadeInTime(fader, -1);
    qivKestoFader_SetFadeOutEndDelay(fader, -1);
    EXPECT_EQ(errors_.Ids(), (Ids{"E2010052633", "E2010052427", "E2010052503", "E2010052509"}));
    EXPECT_EQ(record.fadeInTime, 0);
    EXPECT_EQ(record.fadeOutEndDelay, QIVKESTO_FADER_DEFAULT_FADE_OUT_MS);
    qivKestoFader_Destroy(fader);

    // Without the module no fader can be registered.
    qivKestoFader_FinalizeModule();
    errors_.Clear();
    EXPECT_EQ(qivKestoFader_Create(&record), nullptr);
    EXPECT_EQ(errors_.Ids(), Ids{"E2010052203"});
    qivKestoFader_InitializeModule();
}

TEST_F(QivKestoFaderTest, AFaderDestroyedByACallbackLeavesTheOthersStepping)
{
    QivKestoFader first;
    QivKestoFader second;
    QivKestoFaderHn a = qivKestoFader_Create(&first);
    QivKestoFaderHn b = qivKestoFader_Create(&second);
    struct Victim {
        QivKestoFaderHn fader;
        int calls = 0;
    } victim{b};
    QivKestoFaderInterface killer;
    killer.fadeOutUser = &victim;
    killer.fadeOutVolume = [](void* u, float) {
        auto* v = static_cast<Victim*>(u);
        if (v->fader != nullptr)
            qivKestoFader_Destroy(v->fader);
        v->fader = nullptr;
    };
    qivKestoFader_SetInterface(a, &killer);
    Sides sides;
    const QivKestoFaderInterface i = sides.Interface();
    qivKestoFader_SetInterface(b, &i);
    qivKestoFader_Start(a);
    qivKestoFader_Start(b);
    Step(3);
    EXPECT_TRUE(sides.inVolumes.empty()) << "the destroyed record was not visited";
    QivKestoFader third;
    QivKestoFaderHn c = qivKestoFader_Create(&third);
    qivKestoFader_SetInterface(c, &i);
    qivKestoFader_Start(c);
    Step(2);
    EXPECT_FALSE(sides.inVolumes.empty());
    qivKestoFader_Destroy(a);
    qivKestoFader_Destroy(c);
}

TEST(QivKestoFaderLibraryTest, TheLibraryFrameStepsFadersOnItsClock)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    QivKestoFader record;
    QivKestoFaderHn fader = qivKestoFader_Create(&record);
    ASSERT_NE(fader, nullptr);
    Sides sides;
    const QivKestoFaderInterface i = sides.Interface(true, false);
    qivKestoFader_SetInterface(fader, &i);
    qivKestoFader_Start(fader);
    harness.Execute(31); // one step to start, then 30 steps of 16.667 ms
    EXPECT_NEAR(qivKestoFader_GetFadeOutVolume(fader), 0.0F, 0.01F);
    qivKestoFader_Destroy(fader);
    harness.StopLibrary();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

} // namespace
