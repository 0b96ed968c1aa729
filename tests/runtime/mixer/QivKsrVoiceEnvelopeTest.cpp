#include "runtime/mixer/QivKsrVoiceEnvelope.h"

#include <gtest/gtest.h>

namespace {

struct Envelope {
    explicit Envelope(float rate = 48000.0F) : e(qivKsrVoiceEnvelope_Initialize(work, rate)) {}
    void Set(std::int32_t index, float value) { qivKsrVoiceEnvelope_SetParameter(e, index, value); }
    alignas(8) unsigned char work[QIVKSR_ENVELOPE_WORK_SIZE];
    QivKsrVoiceEnvelope* e;
};

} // namespace

TEST(QivKsrVoiceEnvelope, LinearAttackReachesFullLevelAtItsLastSample)
{
    Envelope env;
    env.Set(QIVKSR_ENVELOPE_ATTACK_MS, 10.0F);
    env.Set(QIVKSR_ENVELOPE_SUSTAIN_LEVEL, 0.5F);
    env.Set(QIVKSR_ENVELOPE_DECAY_MS, 10.0F);
    qivKsrVoiceEnvelope_Start(env.e);
    EXPECT_EQ(env.e->state, QIVKSR_ENVELOPE_ATTACK);
    EXPECT_EQ(qivKsrVoiceEnvelope_GetLevel(env.e), 0.0F);
    qivKsrVoiceEnvelope_Advance(env.e, 240);
    EXPECT_FLOAT_EQ(qivKsrVoiceEnvelope_GetLevel(env.e), 0.5F);
    qivKsrVoiceEnvelope_Advance(env.e, 239);
    EXPECT_LT(qivKsrVoiceEnvelope_GetLevel(env.e), 1.0F);
    qivKsrVoiceEnvelope_Advance(env.e, 1);
    EXPECT_EQ(qivKsrVoiceEnvelope_GetLevel(env.e), 1.0F);
    // The samples left over go on into the decay.
    qivKsrVoiceEnvelope_Advance(env.e, 240);
    EXPECT_EQ(env.e->state, QIVKSR_ENVELOPE_DECAY);
    EXPECT_FLOAT_EQ(qivKsrVoiceEnvelope_GetLevel(env.e), 0.75F);
    qivKsrVoiceEnvelope_Advance(env.e, 1000);
    EXPECT_EQ(env.e->state, QIVKSR_ENVELOPE_SUSTAIN);
    EXPECT_EQ(qivKsrVoiceEnvelope_GetLevel(env.e), 0.5F);
    EXPECT_FALSE(qivKsrVoiceEnvelope_IsSilentEnd(env.e));
}

TEST(QivKsrVoiceEnvelope, ZeroStagesPassAtOnceAndADelayHoldsTheAttackBack)
{
    Envelope env;
    env.Set(QIVKSR_ENVELOPE_SUSTAIN_LEVEL, 0.25F);
    qivKsrVoiceEnvelope_Start(env.e);
    EXPECT_EQ(env.e->state, QIVKSR_ENVELOPE_SUSTAIN);
    EXPECT_EQ(qivKsrVoiceEnvelope_GetLevel(env.e), 0.25F);

    // 1 ms and 500 µs: 48 whole samples and 24 more.
    Envelope delayed;
    delayed.Set(QIVKSR_ENVELOPE_ATTACK_MS, 1.0F);
    delayed.Set(QIVKSR_ENVELOPE_DELAY_MS, 1.0F);
    delayed.Set(QIVKSR_ENVELOPE_DELAY_US, 500.0F);
    qivKsrVoiceEnvelope_Start(delayed.e);
    EXPECT_EQ(delayed.e->state, QIVKSR_ENVELOPE_DELAY);
    qivKsrVoiceEnvelope_Advance(delayed.e, 71);
    EXPECT_EQ(delayed.e->state, QIVKSR_ENVELOPE_DELAY);
    qivKsrVoiceEnvelope_Advance(delayed.e, 1 + 24);
    EXPECT_EQ(delayed.e->state, QIVKSR_ENVELOPE_ATTACK);
    EXPECT_FLOAT_EQ(qivKsrVoiceEnvelope_GetLevel(delayed.e), 0.5F);
}

TEST(QivKsrVoiceEnvelope, ReleaseLastsAtLeastFiveMilliseconds)
{
    for (const float releaseMs : {0.0F, 3.0F, 10.0F}) {
        SCOPED_TRACE(releaseMs);
        Envelope env;
        env.Set(QIVKSR_ENVELOPE_RELEASE_MS, releaseMs);
        qivKsrVoiceEnvelope_Start(env.e);
        qivKsrVoiceEnvelope_Release(env.e);
        const std::uint32_t length = releaseMs < 5.0F ? 240 : std::uint32_t(releaseMs * 48);
        qivKsrVoiceEnvelope_Advance(env.e, length - 1);
        EXPECT_EQ(env.e->state, QIVKSR_ENVELOPE_RELEASE);
        EXPECT_GT(qivKsrVoiceEnvelope_GetLevel(env.e), 0.0F);
        qivKsrVoiceEnvelope_Advance(env.e, 1);
        EXPECT_EQ(env.e->state, QIVKSR_ENVELOPE_FINISHED);
        EXPECT_TRUE(qivKsrVoiceEnvelope_IsSilentEnd(env.e));
        // A second release does not start over.
        qivKsrVoiceEnvelope_Release(env.e);
        EXPECT_EQ(env.e->state, QIVKSR_ENVELOPE_FINISHED);
    }
}

TEST(QivKsrVoiceEnvelope, SustainOfZeroEndsTheVoiceWhenTheDecayCompletes)
{
    Envelope env;
    env.Set(QIVKSR_ENVELOPE_DECAY_MS, 5.0F);
    env.Set(QIVKSR_ENVELOPE_SUSTAIN_LEVEL, 0.0F);
    env.Set(QIVKSR_ENVELOPE_DECAY_CURVE, 2.9F); // truncated to the slow curve
    EXPECT_EQ(env.e->decayCurve, 2);
    qivKsrVoiceEnvelope_Start(env.e);
    qivKsrVoiceEnvelope_Advance(env.e, 239);
    EXPECT_FALSE(qivKsrVoiceEnvelope_IsSilentEnd(env.e));
    qivKsrVoiceEnvelope_Advance(env.e, 1);
    EXPECT_TRUE(qivKsrVoiceEnvelope_IsSilentEnd(env.e));
}
