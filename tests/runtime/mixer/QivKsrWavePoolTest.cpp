#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoResampler.h"

#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

namespace {

void IgnorePcm(void*, std::int32_t, float* const*, std::int32_t) {}

// Five pool voices of 16-bit data at the rack's rate on a stereo rack, each
// with its own output levels, changed while they play, sends cleared and
// one stopped; with `tapped`, every
// voice has a PCM callback, which keeps its blocks in the voice's buffers.
std::vector<float> RenderLeveledVoices(int channels, bool tapped)
{
    CoreSession core;
    KsrRenderHarness harness(2);
    QivKestoExWaveVoicePoolConfig config;
    config.num_voices = 5;
    config.player_config.max_channels = 2;
    QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateWaveVoicePool(&config, nullptr, 0);
    EXPECT_NE(pool, nullptr);
    if (pool == nullptr)
        return {};
    std::vector<std::vector<std::uint8_t>> waves;
    for (int v = 0; v < 5; ++v)
        waves.push_back(MakeWav16(channels, 48000, Ramp(channels, 9000, v + 1)));
    // Per voice, rows of left and right levels; 1e-35 is below the range in
    // which the gain's scale folds into one product.
    const float levels[5][4] = {{1.0F, 0.0F, 0.0F, 1.0F},
                                {0.7071F, 0.7071F, 0.25F, -0.5F},
                                {0.3F, 1e-35F, 1.0F, 1.0F},
                                {0.0F, 0.9F, 0.6F, 0.0F},
                                {1.5F, -1.5F, 0.0F, 0.125F}};
    auto setLevels = [&](int v, float scale) {
        const QivKestoVoice* voice = qivKestoPlayer_GetVoice(qivKestoVoicePool_GetVoice(pool, v)->player);
        const float rows[2][2] = {{levels[v][0] * scale, levels[v][1] * scale},
                                  {levels[v][2] * scale, levels[v][3] * scale}};
        const float* pointers[2] = {rows[0], rows[1]};
        voice->ops->setSendLevels(voice->handle, channels, 2, pointers);
    };
    for (int v = 0; v < 5; ++v) {
        QivKestoPlayerHn player = qivKestoVoicePool_GetVoice(pool, v)->player;
        EXPECT_EQ(qivKestoPlayer_SetData(player, waves[std::size_t(v)].data(),
                                         std::int32_t(waves[std::size_t(v)].size())), 0);
        qivKestoPlayer_SetRackId(player, 0);
        if (v == 4)
            qivKestoPlayer_SetSendLevel(player, 0, 0.5F);
        const QivKestoVoice* voice = qivKestoPlayer_GetVoice(player);
        if (tapped)
            voice->ops->setPcmCallback(voice->handle, IgnorePcm, nullptr);
        setLevels(v, 1.0F);
        EXPECT_EQ(qivKestoPlayer_Start(player), 0);
    }
    for (int s = 0; s < 4; ++s)
        harness.StepCore();
    // Changed levels ramp over a block and then hold; the same levels again
    // change nothing.
    setLevels(1, 0.5F);
    setLevels(2, 1.0F);
    qivKestoPlayer_SetSendLevel(qivKestoVoicePool_GetVoice(pool, 4)->player, 0, 0.25F);
    for (int s = 0; s < 6; ++s)
        harness.StepCore();
    // One voice's sends cleared while it plays, another's cleared and set
    // again, a third voice stopped, and the rest played past the end of
    // their data.
    qivKestoPlayer_ClearSends(qivKestoVoicePool_GetVoice(pool, 0)->player);
    QivKestoPlayerHn resent = qivKestoVoicePool_GetVoice(pool, 4)->player;
    qivKestoPlayer_ClearSends(resent);
    qivKestoPlayer_SetSendLevel(resent, 0, 0.75F);
    qivKestoPlayer_Stop(qivKestoVoicePool_GetVoice(pool, 3)->player, 0);
    for (int s = 0; s < 3; ++s)
        harness.StepCore();
    std::vector<float> rendered = harness.Rendered();
    qivKestoExVoicePool_Free(pool);
    return rendered;
}

} // namespace

TEST(QivKsrWavePool, VoicesMixedStraightFromTheirDataSumWhatTheirBuffersWould)
{
    for (const int channels : {1, 2}) {
        const std::vector<float> direct = RenderLeveledVoices(channels, false);
        const std::vector<float> buffered = RenderLeveledVoices(channels, true);
        ASSERT_EQ(direct.size(), std::size_t(13 * 800 * 2));
        ASSERT_EQ(buffered.size(), direct.size());
        EXPECT_TRUE(std::any_of(direct.begin(), direct.end(), [](float v) { return v != 0.0F; }));
        for (std::size_t i = 0; i < direct.size(); ++i)
            ASSERT_EQ(direct[i], buffered[i]) << channels << " channels, sample " << i / 2 << " of channel " << i % 2;
    }
}
