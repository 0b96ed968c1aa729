#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoResampler.h"

#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The samples a 16-bit WAV carries, as the decoder gives them.
std::vector<std::vector<float>> AsFloat(const std::vector<std::vector<std::int16_t>>& samples)
{
    std::vector<std::vector<float>> out;
    for (const auto& channel : samples) {
        out.emplace_back();
        for (std::int16_t v : channel)
            out.back().push_back(float(v) / 32768.0F);
    }
    return out;
}

std::vector<float> Resampled(const std::vector<float>& in, std::int32_t from, std::int32_t to)
{
    std::vector<std::uint8_t> work(std::size_t(qivKestoResampler_CalculateWorkSize(1)));
    QivKestoResampler* r = qivKestoResampler_Initialize(1, work.data());
    qivKestoResampler_SetRatio(r, from, to);
    std::vector<float> out(in.size() * 2);
    const float* i[1] = {in.data()};
    float* o[1] = {out.data()};
    std::int32_t channels = 0, count = std::int32_t(out.size());
    qivKestoResampler_Process(r, 1, std::int32_t(in.size()), i, &channels, &count, o);
    out.resize(std::size_t(count));
    return out;
}

} // namespace

TEST(QivKsrWavePool, WaveOfAPoolVoiceReachesTheDeviceSampleForSample)
{
    struct Case {
        int channels;
        int rate;
        float ratio = 1.0F; // twice the pitch takes two steps of data per step
        int frames = 3000;
    };
    for (Case c : {Case{1, 48000}, Case{2, 48000}, Case{1, 44100}, Case{1, 48000, 2.0F, 10000}}) {
        CoreSession core;
        const bool resampled = c.rate != 48000 || c.ratio != 1.0F;
        const auto samples = Ramp(c.channels, c.frames, 7);
        const std::vector<std::uint8_t> wav = MakeWav16(c.channels, c.rate, samples);
        const auto expected = AsFloat(samples);
        std::vector<float> rendered;
        {
            KsrRenderHarness harness(c.channels);
            QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateWaveVoicePool(nullptr, nullptr, 0);
            ASSERT_NE(pool, nullptr);
            QivKestoPlayerHn player = qivKestoVoicePool_GetVoice(pool, 0)->player;
            ASSERT_EQ(qivKestoPlayer_SetData(player, wav.data(), std::int32_t(wav.size())), 0);
            qivKestoPlayer_SetRackId(player, 0);
            qivKestoPlayer_SetFrequencyRatio(player, c.ratio);
            ASSERT_EQ(qivKestoPlayer_Start(player), 0);
            for (int s = 0; s < 8; ++s)
                harness.StepCore();
            EXPECT_EQ(qivKestoPlayer_GetStatus(player), QIVKESTO_PLAYER_STATUS_PLAYEND);
            rendered = harness.Rendered();
            qivKestoExVoicePool_Free(pool);
        }
        ASSERT_EQ(rendered.size(), std::size_t(8 * 800 * c.channels));
        // The voice may begin a step late (the player prepares first);
        // from its first sample on, the data arrive unchanged.
        std::size_t first = 0;
        while (first < 2400 && rendered[first * std::size_t(c.channels)] == 0.0F)
            ++first;
        const std::vector<float> reference =
            resampled ? Resampled(expected[0], std::int32_t(float(c.rate) * c.ratio), 48000) : expected[0];
        std::size_t lead = 0;
        while (lead < reference.size() && reference[lead] == 0.0F)
            ++lead;
        ASSERT_GE(first, lead);
        const std::size_t offset = first - lead;
        const std::size_t frames = std::min<std::size_t>(reference.size() - 16, rendered.size() / c.channels - offset);
        for (std::size_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch) {
                const float want = !resampled ? expected[std::size_t(ch)][f] : (ch == 0 ? reference[f] : 0.0F);
                if (resampled && ch != 0)
                    continue;
                ASSERT_EQ(rendered[(offset + f) * std::size_t(c.channels) + std::size_t(ch)], want)
                    << c.channels << " ch at " << c.rate << " x " << c.ratio << ", frame " << f;
            }
    }
}
