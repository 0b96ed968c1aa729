#include <gtest/gtest.h>

#include "runtime/voice/QivKestoSgVoice.h"
#include "runtime/voice/QivKestoSgRender.h"
#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoSgSetup.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <cmath>
#include <vector>

namespace {

constexpr std::int32_t kBlock = 864; // 48000 Hz at 60 Hz

// The Sound Generator over recording voices of renderer types 1 and 2.
class SgSession {
public:
    explicit SgSession(std::int32_t rendererType = 1, std::int32_t rate = 48000, float frequency = 60.0f)
    {
        QivKestoSoundGeneratorConfig config;
        config.sound_renderer_type = rendererType;
        config.sampling_rate = rate;
        config.server_frequency = frequency;
        qivKestoSoundGenerator_Initialize(&config, nullptr, 0);
    }
    ~SgSession() { qivKestoSoundGenerator_Finalize(); }
    SgSession(const SgSession&) = delete;
    SgSession& operator=(const SgSession&) = delete;

private:
    CoreSession core_;
    CaptureOutput native_{1};
    CaptureOutput mixer_{2};
};

// A generator voice made through the runtime's voice table, prepared.
struct SgTestVoice {
    SgTestVoice()
    {
        QivKestoVoiceConfig config{};
        config.serverFrequency = 60.0f;
        config.channels = 1;
        config.samplingRate = 48000;
        // Another device keeps a type-1 request on type 1.
        config.deviceIndex = 1;
        const std::int32_t size = qivKestoVoice_CalculateWorkSize(QIVKESTO_SG_RENDERER_TYPE, &config);
        if (size <= 0)
            return;
        work.resize(std::size_t(size));
        record = qivKestoVoice_Create(QIVKESTO_SG_RENDERER_TYPE, &config, work.data(), size);
        if (record == nullptr)
            return;
        voice = static_cast<QivKestoSgVoice*>(record->handle);
        record->ops->setUp(record->handle, 1, 48000, nullptr);
    }
    // A square at 0 Hz stays at +1, so the output is the envelope's level.
    void HoldHigh() const
    {
        const QivKestoSgPrepareRecord dc{0.0f, QIVKESTO_SG_WAVE_SQUARE};
        qivKestoSgVoice_Prepare(voice, &dc);
    }
    ~SgTestVoice() { qivKestoVoice_Destroy(record); }
    CapturedVoice* Real() const { return CaptureOutput::Of(voice->realVoice); }
    const std::vector<float>& Samples() const { return Real()->samples[0]; }
    void Execute(int steps)
    {
        for (int i = 0; i < steps; ++i)
            record->ops->execute(record->handle);
    }
    std::vector<std::uint8_t> work;
    QivKestoVoice* record = nullptr;
    QivKestoSgVoice* voice = nullptr;
};

TEST(QivKestoSgVoiceTest, PhaseStepIsTheTruncatedFractionOfAPeriod)
{
    EXPECT_EQ(qivKestoSgVoice_CalculatePhaseStep(440.0f, 48000), 39370533u);
    EXPECT_EQ(qivKestoSgVoice_CalculatePhaseStep(1000.0f, 48000), 89478485u);
    EXPECT_EQ(qivKestoSgVoice_CalculatePhaseStep(0.0f, 48000), 0u);
}

TEST(QivKestoSgVoiceTest, BlockSizeFollowsRateAndServerFrequency)
{
    struct Case {
        std::int32_t rate;
        float frequency;
        std::int32_t block;
    };
    for (const Case& c : {Case{48000, 60.0f, 864}, Case{44100, 30.0f, 1568}, Case{48000, 120.0f, 448}}) {
        SgSession session(1, c.rate, c.frequency);
        ASSERT_NE(qivKestoSgVoice_GetModule(), nullptr);
        EXPECT_EQ(qivKestoSgVoice_GetModule()->blockSamples, c.block) << c.rate << " Hz at " << c.frequency;
    }
}

TEST(QivKestoSgVoiceTest, RendererTypeSelectsTheRealVoiceAndOtherTypesMeanNative)
{
    for (const auto& [configured, used] : {std::pair{5, 1}, std::pair{1, 1}, std::pair{2, 2}, std::pair{0, 1}}) {
        SgSession session(configured);
        SgTestVoice voice;
        ASSERT_NE(voice.voice, nullptr) << configured;
        EXPECT_EQ(voice.voice->realVoice->type, used) << configured;
    }
}

TEST(QivKestoSgVoiceTest, ZeroEnvelopeTimesRenderTheTableAtTheTargetLevelFromTheFirstBlock)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    const float level = 0.25f;
    const float levelArray[1] = {level / std::sqrt(2.0f)};
    const float* rows[1] = {levelArray};
    voice.record->ops->setSendLevels(voice.record->handle, 1, 1, rows);
    voice.record->ops->start(voice.record->handle);
    voice.Execute(2);
    const std::vector<float>& samples = voice.Samples();
    ASSERT_EQ(samples.size(), std::size_t(2 * kBlock));
    const std::uint32_t step = 39370533u;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint32_t phase = static_cast<std::uint32_t>(i) * step;
        const auto table = static_cast<float>(std::sin(((phase >> 20) & 0xFFF) * 6.283185307179586 / 4096));
        ASSERT_FLOAT_EQ(samples[i], voice.voice->outputLevel * table) << i;
    }
    EXPECT_FLOAT_EQ(voice.voice->outputLevel, level);
}

TEST(QivKestoSgVoiceTest, ABlockTheRealVoiceRefusesIsOfferedAgainBeforeTheNext)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    voice.record->ops->start(voice.record->handle);
    voice.Real()->refuse = true;
    voice.Execute(3);
    EXPECT_TRUE(voice.Samples().empty());
    voice.Real()->refuse = false;
    voice.Execute(1);
    const std::vector<float>& samples = voice.Samples();
    ASSERT_EQ(samples.size(), std::size_t(2 * kBlock));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint32_t phase = static_cast<std::uint32_t>(i) * 39370533u;
        ASSERT_EQ(samples[i], voice.voice->sine[(phase >> 20) & 0xFFF]) << i;
    }
}

TEST(QivKestoSgVoiceTest, FinalisationDestroysLiveVoices)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    voice.record->ops->start(voice.record->handle);
    EXPECT_EQ(qivKestoSgVoice_GetModule()->count, 1);
    qivKestoSoundGenerator_Finalize();
    EXPECT_EQ(voice.voice->inUse, 0);
    EXPECT_EQ(voice.voice->realVoice, nullptr);
    EXPECT_EQ(voice.record->ops->isPlaying(voice.record->handle), 0);
    voice.Execute(1);
}

TEST(QivKestoSgVoiceTest, AttackRampsLinearlyThenHoldsTheTarget)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    voice.HoldHigh();
    // Two blocks of attack.
    voice.record->ops->setParameter(voice.record->handle, QIVKESTO_SG_GROUP_ENVELOPE, 0, 36.0f);
    voice.record->ops->enableParameterGroup(voice.record->handle, QIVKESTO_SG_GROUP_ENVELOPE, 1);
    voice.record->ops->start(voice.record->handle);
    voice.Execute(3);
    const std::vector<float>& samples = voice.Samples();
    ASSERT_EQ(samples.size(), std::size_t(3 * kBlock));
    EXPECT_FLOAT_EQ(samples[0], 0.0f);
    EXPECT_NEAR(samples[kBlock / 2], 0.25f, 1e-5f);
    EXPECT_NEAR(samples[kBlock], 0.5f, 1e-5f);
    EXPECT_NEAR(samples[2 * kBlock - 1], 1.0f - 0.5f / kBlock, 1e-5f);
    for (std::int32_t i = 2 * kBlock; i < 3 * kBlock; ++i)
        ASSERT_FLOAT_EQ(samples[std::size_t(i)], 1.0f) << i;
}

TEST(QivKestoSgVoiceTest, DisablingTheEnvelopeWhilePlayingStopsAtOnce)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    voice.record->ops->setParameter(voice.record->handle, QIVKESTO_SG_GROUP_ENVELOPE, 8, 500.0f);
    voice.record->ops->start(voice.record->handle);
    voice.Execute(1);
    voice.record->ops->enableParameterGroup(voice.record->handle, QIVKESTO_SG_GROUP_ENVELOPE, 0);
    EXPECT_EQ(voice.record->ops->isPlaying(voice.record->handle), 0);
    EXPECT_TRUE(voice.Real()->finished);
    voice.Execute(2);
    EXPECT_EQ(voice.Samples().size(), std::size_t(kBlock));
}

TEST(QivKestoSgVoiceTest, StopReleasesOverTheReleaseTimeThenTellsTheRealVoice)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    voice.HoldHigh();
    // Four blocks of release.
    voice.record->ops->setParameter(voice.record->handle, QIVKESTO_SG_GROUP_ENVELOPE, 8, 72.0f);
    voice.record->ops->start(voice.record->handle);
    voice.Execute(1);
    voice.record->ops->stop(voice.record->handle);
    EXPECT_EQ(voice.record->ops->isPlaying(voice.record->handle), 1);
    EXPECT_EQ(voice.voice->state, QIVKESTO_SG_STATE_RELEASING);
    voice.Execute(10);
    const std::vector<float>& samples = voice.Samples();
    // One block at full level, four falling to 0, then the end.
    ASSERT_EQ(samples.size(), std::size_t(5 * kBlock));
    EXPECT_NEAR(samples[2 * kBlock], 0.75f, 1e-5f);
    EXPECT_NEAR(samples.back(), 0.0f, 1e-3f);
    EXPECT_EQ(voice.record->ops->isPlaying(voice.record->handle), 0);
    EXPECT_TRUE(voice.Real()->endOfData);
}

TEST(QivKestoSgVoiceTest, ReleaseChangeWhileReleasingActsFromTheNextBlock)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    voice.HoldHigh();
    voice.record->ops->setParameter(voice.record->handle, QIVKESTO_SG_GROUP_ENVELOPE, 8, 72.0f);
    voice.record->ops->start(voice.record->handle);
    voice.Execute(1);
    voice.record->ops->stop(voice.record->handle);
    voice.Execute(1);
    // Halved: the next block falls by half the start level instead of a quarter.
    voice.record->ops->setParameter(voice.record->handle, QIVKESTO_SG_GROUP_ENVELOPE, 8, 36.0f);
    voice.Execute(5);
    const std::vector<float>& samples = voice.Samples();
    ASSERT_EQ(samples.size(), std::size_t(4 * kBlock));
    EXPECT_NEAR(samples[2 * kBlock], 0.75f, 1e-5f);
    EXPECT_NEAR(samples[2 * kBlock + kBlock / 2], 0.5f, 1e-5f);
    EXPECT_NEAR(samples[3 * kBlock], 0.25f, 1e-5f);
}

TEST(QivKestoSgVoiceTest, RenderReturnsTheSamplesWrittenBeforeTheEnvelopeEnds)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    voice.record->ops->start(voice.record->handle);
    std::vector<float> out(2 * kBlock);
    EXPECT_EQ(qivKestoSoundGenerator_Render(voice.voice, out.data(), kBlock / 2), kBlock / 2);
    // No release time: the envelope ends at the next step.
    voice.record->ops->stop(voice.record->handle);
    EXPECT_EQ(qivKestoSoundGenerator_Render(voice.voice, out.data(), 2 * kBlock), kBlock / 2);
    EXPECT_EQ(voice.voice->state, QIVKESTO_SG_STATE_STOPPED);
    EXPECT_TRUE(voice.Real()->endOfData);
}

TEST(QivKestoSgVoiceTest, WaveformsWithoutEnvelopeAreTheRawOscillator)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    struct Case {
        std::uint8_t waveform;
        std::uint32_t phase;
        float value;
    };
    const Case cases[] = {
        {QIVKESTO_SG_WAVE_SINE, 0x40000000u, 1.0f},      {QIVKESTO_SG_WAVE_SQUARE, 0x80000000u, -1.0f},
        {QIVKESTO_SG_WAVE_SQUARE, 0u, 1.0f},             {QIVKESTO_SG_WAVE_TRIANGLE, 0xC0000000u, -1.0f},
        {QIVKESTO_SG_WAVE_TRIANGLE, 0u, 0.0f},           {QIVKESTO_SG_WAVE_TRIANGLE, 0x40000000u, 1.0f},
        {QIVKESTO_SG_WAVE_TRIANGLE, 0x80000000u, 0.0f}, {QIVKESTO_SG_WAVE_SAW_DOWN, 0x40000000u, -0.5f},
        {QIVKESTO_SG_WAVE_SAW_UP, 0x40000000u, 0.5f},    {QIVKESTO_SG_WAVE_SAW_UP, 0x80000000u, -1.0f},
        {9, 0x40000000u, 1.0f},
    };
    for (const Case& c : cases) {
        voice.voice->waveform = c.waveform;
        voice.voice->phase = c.phase;
        voice.voice->envelopeCounter = -1;
        float out = 2.0f;
        ASSERT_EQ(qivKestoSoundGenerator_Render(voice.voice, &out, 1), 1);
        EXPECT_FLOAT_EQ(out, c.value) << int(c.waveform) << " at " << c.phase;
    }
    // A 1000 Hz rising saw at 48000 Hz climbs by 1/24 a sample.
    voice.voice->waveform = QIVKESTO_SG_WAVE_SAW_UP;
    voice.voice->phase = 0x80000000u;
    voice.voice->phaseStep = qivKestoSgVoice_CalculatePhaseStep(1000.0f, 48000);
    std::vector<float> ramp(48);
    qivKestoSoundGenerator_Render(voice.voice, ramp.data(), 48);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        EXPECT_NEAR(ramp[i], -1.0f + float(i) / 24.0f, 1e-6f) << i;
}

TEST(QivKestoSgVoiceTest, FilterTypeChangeRedesignsAtOnceAndKeepsTheState)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    auto* handle = voice.record->handle;
    voice.record->ops->enableParameterGroup(handle, QIVKESTO_SG_GROUP_FILTER, 1);
    voice.record->ops->setParameter(handle, QIVKESTO_SG_GROUP_FILTER, 1, 1000.0f);
    voice.record->ops->start(handle);
    voice.Execute(1);
    const float state[2] = {voice.voice->filterState[0], voice.voice->filterState[1]};
    ASSERT_NE(state[0], 0.0f);
    voice.record->ops->setParameter(handle, QIVKESTO_SG_GROUP_FILTER, 0, 1.0f);
    float den[3];
    float num[3];
    qivkfx_iir_filter_calc_highpass(48000.0f, 1000.0f, 1.0f, den, num);
    EXPECT_FLOAT_EQ(voice.voice->den[0], 1.0f);
    EXPECT_FLOAT_EQ(voice.voice->den[1], den[1] / den[0]);
    EXPECT_FLOAT_EQ(voice.voice->num[0], num[0] / den[0]);
    EXPECT_EQ(voice.voice->filterState[0], state[0]);
    EXPECT_EQ(voice.voice->filterState[1], state[1]);
    // Stopping resets the filter to its neutral design and switches it off.
    voice.record->ops->enableParameterGroup(handle, QIVKESTO_SG_GROUP_ENVELOPE, 0);
    EXPECT_EQ(voice.voice->filterEnabled, 0);
    EXPECT_FLOAT_EQ(voice.voice->filterCutoff, 23900.0f);
    EXPECT_EQ(voice.voice->filterState[0], 0.0f);
}

TEST(QivKestoSgVoiceTest, LowPassFilterAttenuatesAHighTone)
{
    SgSession session;
    SgTestVoice voice;
    ASSERT_NE(voice.voice, nullptr);
    auto* handle = voice.record->handle;
    voice.voice->waveform = QIVKESTO_SG_WAVE_SINE;
    QivKestoSgPrepareRecord tone{8000.0f, QIVKESTO_SG_WAVE_SINE};
    qivKestoSgVoice_Prepare(voice.voice, &tone);
    voice.record->ops->setParameter(handle, QIVKESTO_SG_GROUP_FILTER, 1, 200.0f);
    voice.record->ops->enableParameterGroup(handle, QIVKESTO_SG_GROUP_FILTER, 1);
    voice.record->ops->start(handle);
    voice.Execute(3);
    float peak = 0.0f;
    for (std::size_t i = 2 * kBlock; i < voice.Samples().size(); ++i)
        peak = std::max(peak, std::fabs(voice.Samples()[i]));
    EXPECT_LT(peak, 0.01f);
}

TEST(QivKestoSgVoiceTest, SetUpRefusals)
{
    {
        CoreSession core;
        ErrorCapture errors;
        qivKestoSoundGenerator_Initialize(nullptr, nullptr, 0);
        ASSERT_EQ(qivKestoSoundGenerator_IsInitialized(), 1);
        qivKestoSoundGenerator_Initialize(nullptr, nullptr, 0);
        EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2017100624"});
        EXPECT_EQ(qivKestoSoundGenerator_IsInitialized(), 1);
        qivKestoSoundGenerator_Finalize();
        EXPECT_EQ(CoreSession::LiveBlocks(), 0);
    }
    {
        CoreSession core;
        ErrorCapture errors;
        std::vector<std::uint8_t> work(QIVKESTO_SG_MODULE_WORK_SIZE);
        qivKestoSoundGenerator_Initialize(nullptr, work.data(), QIVKESTO_SG_MODULE_WORK_SIZE - 1);
        qivKestoSoundGenerator_Initialize(nullptr, nullptr, QIVKESTO_SG_MODULE_WORK_SIZE);
        QivKestoSoundGeneratorConfig noRate;
        noRate.sampling_rate = 0;
        qivKestoSoundGenerator_Initialize(&noRate, nullptr, 0);
        EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2017110803", "E2017110803", "E2017110804"}));
        EXPECT_EQ(qivKestoSoundGenerator_IsInitialized(), 0);
        qivKestoSoundGenerator_Initialize(nullptr, work.data(), QIVKESTO_SG_MODULE_WORK_SIZE);
        EXPECT_EQ(qivKestoSoundGenerator_IsInitialized(), 1);
        qivKestoSoundGenerator_Finalize();
    }
    {
        ErrorCapture errors;
        qivKestoSoundGenerator_Initialize(nullptr, nullptr, 0);
        qivKestoExSoundGenerator_Initialize(nullptr, nullptr, 0);
        EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2017090600", "E2017090603"}));
        EXPECT_EQ(qivKestoSoundGenerator_IsInitialized(), 0);
    }
}

TEST(QivKestoSgVoiceTest, ApplicationSetUpRunsOnTheLibrary)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    qivKestoExSoundGenerator_Initialize(nullptr, nullptr, 0);
    EXPECT_EQ(qivKestoSoundGenerator_IsInitialized(), 1);
    EXPECT_NE(qivKestoOutput_GetInterface(QIVKESTO_SG_RENDERER_TYPE), nullptr);
    qivKestoExSoundGenerator_Finalize();
    EXPECT_EQ(qivKestoSoundGenerator_IsInitialized(), 0);
    EXPECT_EQ(qivKestoOutput_GetInterface(QIVKESTO_SG_RENDERER_TYPE), nullptr);
    harness.StopLibrary();
    EXPECT_TRUE(harness.ErrorIds().empty());
}

TEST(QivKestoSgVoiceTest, PlayerNeedsItsWholeWorkSize)
{
    SgSession session(2);
    std::int32_t flag = 0;
    QivKestoPlayerConfig config;
    qivKestoSoundGenerator_GetFormat(&config, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(config.maxChannels, 1);
    const std::int32_t size = qivKestoSoundGenerator_CalculateWorkSize(&config);
    ASSERT_GT(size, 0);
    std::vector<std::uint8_t> work(std::size_t(size) + 16);
    auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(work.data()) + 15) & ~std::uintptr_t{15});
    {
        ErrorCapture errors;
        EXPECT_EQ(qivKestoSoundGenerator_Create(&config, aligned, size - 1), nullptr);
        EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2017090506"});
    }
    QivKestoPlayerHn inWork = qivKestoSoundGenerator_Create(&config, aligned, size);
    ASSERT_NE(inWork, nullptr);
    EXPECT_EQ(qivKestoPlayer_GetVoice(inWork)->type, QIVKESTO_SG_RENDERER_TYPE);
    qivKestoPlayer_Destroy(inWork);
    QivKestoPlayerHn allocated = qivKestoSoundGenerator_Create(nullptr, nullptr, 0);
    ASSERT_NE(allocated, nullptr);
    EXPECT_GT(CoreSession::LiveBlocks(), 0);
    qivKestoPlayer_Destroy(allocated);
}

} // namespace
