#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/parameter/QivKestoExTween.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/ParameterSetFixture.h"

namespace {

class QivKestoSoundParameterTransitionTest : public ParameterSetFixture {
protected:
    void SetUp() override
    {
        ParameterSetFixture::SetUp();
        qivKestoLog_SetTimerCallback([](void* user) { return *static_cast<std::uint64_t*>(user); }, &clockUs_);
        SetNowMs(10000);
    }

    void TearDown() override
    {
        qivKestoLog_SetTimerCallback(nullptr, nullptr);
        ParameterSetFixture::TearDown();
    }

    void SetNowMs(std::uint32_t ms)
    {
        clockUs_ = static_cast<std::uint64_t>(ms) * 1000U;
        qivKestoLog_UpdateTimeStamp();
    }

    static float Value(KestoSoundParameter* set, std::int32_t id)
    {
        return std::bit_cast<float>(qivKestoSoundParameter_GetRaw(set, id));
    }

private:
    std::uint64_t clockUs_ = 0;
};

TEST_F(QivKestoSoundParameterTransitionTest, VelocityGivesTheDuration)
{
    ErrorCapture errors;
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_SetFloat(set, 0, 0.2F);
    qivKestoSoundParameter_StartTransitionAtVelocity(set, 0, 1.0F, 0.4F, 0, 0.0F, -1);
    const KestoSoundParameterTransition* entry = qivKestoSoundParameter_FindTransition(set, 0, -1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->duration, 2000U);
    EXPECT_EQ(entry->start_time, 10000U);
    for (float velocity : {0.0F, -1.0F, std::bit_cast<float>(0x7FC00000U)})
        qivKestoSoundParameter_StartTransitionAtVelocity(set, 3, 1.0F, velocity, 0, 0.0F, -1);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>(3, "E2013102477")));
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 3), 0);
}

TEST_F(QivKestoSoundParameterTransitionTest, ZeroDurationWritesTheEndAndLeavesNoEntry)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_StartTransition(set, 3, 300.0F, 1000, 0, 0.0F);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionCount(), 1);
    qivKestoSoundParameter_StartTransition(set, 3, 600.0F, 0, 0, 0.0F);
    EXPECT_EQ(Value(set, 3), 600.0F);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 3), 0);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionCount(), 0);
}

TEST_F(QivKestoSoundParameterTransitionTest, StepsMoveTheValueAndFinish)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_StartTransition(set, 3, 100.0F, 1000, 0, 0.0F);
    EXPECT_EQ(Value(set, 3), 0.0F); // the start value is written at once
    qivKestoSoundParameter_AdvanceAllTransitions(10250, 16);
    EXPECT_FLOAT_EQ(Value(set, 3), 25.0F);
    qivKestoSoundParameter_AdvanceAllTransitions(11000, 16);
    EXPECT_EQ(Value(set, 3), 100.0F);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionCount(), 0);
}

TEST_F(QivKestoSoundParameterTransitionTest, LoopingWrapsAroundItsDuration)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_StartTransitionEx(set, 3, 100.0F, 1000, 0, 0.0F, 1, 0);
    qivKestoSoundParameter_AdvanceAllTransitions(12500, 16);
    EXPECT_FLOAT_EQ(Value(set, 3), 50.0F);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 3), 1);
}

TEST_F(QivKestoSoundParameterTransitionTest, PauseKeepsProgress)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_StartTransition(set, 3, 100.0F, 1000, 0, 0.0F);
    qivKestoSoundParameter_AdvanceAllTransitions(10400, 400);
    KestoSoundParameterTransition* entry = qivKestoSoundParameter_FindTransition(set, 3, -1);
    ASSERT_NE(entry, nullptr);
    entry->paused = 1;
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 3), 2);
    qivKestoSoundParameter_AdvanceAllTransitions(10500, 100);
    for (std::uint32_t now = 11000; now <= 12000; now += 500)
        qivKestoSoundParameter_AdvanceAllTransitions(now, 500);
    EXPECT_FLOAT_EQ(Value(set, 3), 40.0F);
    entry->paused = 0;
    qivKestoSoundParameter_AdvanceAllTransitions(12100, 100);
    EXPECT_FLOAT_EQ(Value(set, 3), 50.0F);
}

TEST_F(QivKestoSoundParameterTransitionTest, SecondTransitionReplacesTheFirst)
{
    KestoSoundParameter* set = MakeSet();
    KestoSoundParameter* other = MakeSet();
    qivKestoSoundParameter_StartTransition(set, 3, 100.0F, 1000, 0, 0.0F);
    qivKestoSoundParameter_StartTransition(other, 0, 0.0F, 1000, 0, 0.0F);
    SetNowMs(10500);
    qivKestoSoundParameter_StartTransition(set, 3, -100.0F, 2000, 0, 0.0F);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionCount(), 2);
    const KestoSoundParameterTransition* entry = qivKestoSoundParameter_FindTransition(set, 3, -1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->duration, 2000U);
    EXPECT_EQ(entry->start_time, 10500U);
    // Releasing a set gives its transitions back.
    qivKestoSoundParameter_Reset(set);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionCount(), 1);
}

TEST_F(QivKestoSoundParameterTransitionTest, ControlsAndBusSendsStartFromTheirDefaults)
{
    KestoSoundParameter* set = MakeSet(1);
    qivKestoSoundParameter_StartTransition(set, 0x10003, 1.0F, 1000, 0, 0.0F);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 0x10003), 1);
    ErrorCapture errors;
    qivKestoSoundParameter_StartTransition(set, 0x10004, 1.0F, 1000, 0, 0.0F); // control list full
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 0x10004), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"W2013091001"});
    qivKestoSoundParameter_StartTransition(set, 125, 1.0F, 1000, 0, 0.0F); // no slot
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 125), 0);
}

TEST_F(QivKestoSoundParameterTransitionTest, TweensAttachOnceAndAtMostEight)
{
    ErrorCapture errors;
    KestoSoundParameter* set = MakeSet();
    std::vector<QivKestoExTween> tweens(9);
    EXPECT_EQ(qivKestoSoundParameter_AttachTween(set, &tweens[0]), 1);
    EXPECT_EQ(qivKestoSoundParameter_AttachTween(set, &tweens[0]), 1);
    EXPECT_EQ(tweens[0].uses.load(), 1);
    for (std::size_t i = 1; i < 8; ++i)
        qivKestoSoundParameter_AttachTween(set, &tweens[i]);
    EXPECT_EQ(qivKestoSoundParameter_AttachTween(set, &tweens[8]), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2013102360"});
    EXPECT_EQ(tweens[8].uses.load(), 0);
    qivKestoSoundParameter_DetachAllTweens(set);
    for (const QivKestoExTween& tween : tweens)
        EXPECT_EQ(tween.uses.load(), 0);
    EXPECT_EQ(qivKestoExTween_GetParameter(nullptr), nullptr);
    EXPECT_EQ(errors.Ids().back(), "E2013102356");
}

} // namespace
