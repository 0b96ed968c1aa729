#include <gtest/gtest.h>

#include "runtime/codec/QivKestoXpaMxCore.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "runtime/voice/QivKestoXpaMx.h"
#include "runtime/voice/QivKestoXpaMxVoice.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/codec/XpaMxTestStreams.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Ids = std::vector<std::string>;
using XpaMxTestStreams::Make;
using XpaMxTestStreams::Player;

// A renderer that keeps what it is given and, when asked, goes on playing
// for a few of its own steps after a stop, as a device does while it
// drains.
struct Sink {
    std::int32_t channels = 0;
    std::atomic<bool> playing{false};
    std::atomic<int> stopSteps{-1};
    std::vector<std::vector<float>> samples;
};

std::vector<Sink*> g_sinks;
int g_stopDelay = 0;
int g_destroyedPlaying = 0;

Sink* S(QivKestoVoiceHn voice) { return static_cast<Sink*>(voice); }

const QivKestoVoiceInterface kSinkInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateWorkSize = [](const QivKestoVoiceConfig*) { return std::int32_t{8}; };
    ops.create = [](const QivKestoVoiceConfig* config, void*, std::int32_t) -> QivKestoVoiceHn {
        auto* sink = new Sink;
        sink->channels = config->channels;
        g_sinks.push_back(sink);
        return sink;
    };
    ops.destroy = [](QivKestoVoiceHn voice) {
        g_sinks.erase(std::find(g_sinks.begin(), g_sinks.end(), S(voice)));
        g_destroyedPlaying += S(voice)->playing ? 1 : 0;
        delete S(voice);
    };
    ops.setUp = [](QivKestoVoiceHn voice, std::int32_t channels, std::int32_t, std::int32_t*) {
        S(voice)->channels = channels;
        S(voice)->samples.assign(std::size_t(channels), {});
        return std::int32_t{1};
    };
    ops.start = [](QivKestoVoiceHn voice) { S(voice)->playing = true; };
    ops.stop = [](QivKestoVoiceHn voice) {
        if (g_stopDelay == 0)
            S(voice)->playing = false;
        else
            S(voice)->stopSteps = g_stopDelay;
    };
    ops.execute = [](QivKestoVoiceHn voice) {
        Sink* s = S(voice);
        if (s->stopSteps > 0 && --s->stopSteps == 0)
            s->playing = false;
        return std::int32_t{1};
    };
    const auto add = [](QivKestoVoiceHn voice, QivKestoBufferRecord* packet) -> QivKestoBufferRecord* {
        Sink* s = S(voice);
        const std::int32_t frames = packet->remaining / 4;
        for (std::int32_t c = 0; c < s->channels; ++c) {
            const auto* data = reinterpret_cast<const float*>(packet->channels[c]);
            s->samples[std::size_t(c)].insert(s->samples[std::size_t(c)].end(), data, data + frames);
        }
        qivKestoStreamBuffer_Advance(packet, packet->remaining);
        qivKestoVoice_ReturnBuffer(packet);
        return nullptr;
    };
    ops.addFirstPacket = add;
    ops.addPacket = add;
    ops.isPlaying = [](QivKestoVoiceHn voice) { return std::int32_t{S(voice)->playing ? 1 : 0}; };
    return ops;
}();

// Native output (type 1) on a second device: mixed once per server step.
// On the first device this platform renders native voices through the
// software mixer's type, which asks for its blocks instead.
constexpr std::int32_t kNativeSecondDevice = 1 | (1 << 16);

// Renderer types 1 and 2 go to the sink.
class XpaMxVoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_stopDelay = 0;
        g_destroyedPlaying = 0;
        qivKestoOutput_SetInterface(1, &kSinkInterface);
        qivKestoOutput_SetInterface(2, &kSinkInterface);
    }
    void TearDown() override
    {
        qivKestoOutput_SetInterface(1, nullptr);
        qivKestoOutput_SetInterface(2, nullptr);
        EXPECT_TRUE(g_sinks.empty());
        EXPECT_EQ(CoreSession::LiveBlocks(), 0);
    }

    static QivKestoXpaMxVoiceConfig Config()
    {
        QivKestoXpaMxVoiceConfig c;
        c.server_frequency = 60.0f;
        c.max_voices = 2;
        c.output_channels = 2;
        c.sound_renderer_type = kNativeSecondDevice;
        return c;
    }

    CoreSession session_;
    ErrorCapture errors_;
};

struct Voice {
    explicit Voice(const QivKestoXpaMxVoiceConfig& config) : voice(qivKestoXpaMxVoice_Create(&config, nullptr, 0)) {}
    ~Voice()
    {
        if (voice != nullptr)
            qivKestoXpaMxVoice_Destroy(voice);
    }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    QivKestoXpaMxVoice* voice;
};

// The samples a started voice handed on after the silence it starts with.
std::vector<std::vector<float>> Rendered(std::size_t skip)
{
    std::vector<std::vector<float>> out;
    for (const auto& channel : g_sinks.back()->samples)
        out.emplace_back(channel.begin() + std::ptrdiff_t(std::min(skip, channel.size())), channel.end());
    return out;
}

TEST_F(XpaMxVoiceTest, OutputChannelsAboveEightAreRefused)
{
    QivKestoXpaMxVoiceConfig c = Config();
    c.output_channels = 8;
    EXPECT_GT(qivKestoXpaMxVoice_CalculateWorkSize(&c), 0);
    c.output_channels = 9;
    EXPECT_EQ(qivKestoXpaMxVoice_CalculateWorkSize(&c), -1);
    EXPECT_EQ(qivKestoXpaMxVoice_Create(&c, nullptr, 0), nullptr);
    c.output_channels = 2;
    c.max_input_channels = 17;
    EXPECT_EQ(qivKestoXpaMxVoice_CalculateWorkSize(&c), -1);
    c.max_input_channels = 2;
    std::vector<std::uint8_t> small(64);
    EXPECT_EQ(qivKestoXpaMxVoice_Create(&c, small.data(), std::int32_t(small.size())), nullptr);
    EXPECT_EQ(errors_.Ids(), (Ids{"E2010020550", "E2010020551", "E2012032391", "E2010020202"}));
}

TEST_F(XpaMxVoiceTest, MixesTenBlocksPerServerStepAt48000HzAnd60Hz)
{
    Voice v(Config());
    ASSERT_NE(v.voice, nullptr);
    EXPECT_EQ(qivKestoXpaMxVoice_GetBlocksPerServerStep(v.voice), 10);
    qivKestoXpaMxVoice_Start(v.voice);
    const std::size_t primed = g_sinks.back()->samples[0].size();
    qivKestoXpaMxVoice_Execute(v.voice);
    EXPECT_EQ(g_sinks.back()->samples[0].size() - primed, 1280U);
    EXPECT_EQ(g_sinks.back()->samples[1].size() - primed, 1280U);
}

TEST_F(XpaMxVoiceTest, VoiceOnTheSoftwareMixerMixesOnlyWhenABufferComesBack)
{
    QivKestoXpaMxVoiceConfig c = Config();
    c.sound_renderer_type = 1; // first device: rendered by type 2
    Voice v(c);
    EXPECT_EQ(qivKestoXpaMxVoice_GetKsrRackId(v.voice), 0);
    qivKestoXpaMxVoice_Start(v.voice);
    const std::size_t started = g_sinks.back()->samples[0].size();
    EXPECT_GT(started, 0U);
    qivKestoXpaMxVoice_Execute(v.voice);
    EXPECT_EQ(g_sinks.back()->samples[0].size(), started);
}

TEST_F(XpaMxVoiceTest, NineBlocksFollowTheLastStreamThenSilence)
{
    Voice v(Config());
    qivKestoXpaMxVoice_Start(v.voice);
    const std::size_t primed = g_sinks.back()->samples[0].size();
    Player stream(Make(2, 1, 7));
    std::int32_t slot = -1;
    ASSERT_EQ(qivKestoXpaMxVoice_ConnectStream(v.voice, stream.get(), &slot), QIVKESTO_XPAMX_VOICE_OK);
    ASSERT_EQ(slot, 0);
    qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 0, 0, 1.0f);
    qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 1, 1, 1.0f);
    // One frame is eight blocks: the step's last two blocks are the first of
    // the tail.
    qivKestoXpaMxVoice_Execute(v.voice);
    EXPECT_EQ(qivKestoXpaMxVoice_GetMixedSamples(v.voice), 1024);
    EXPECT_EQ(qivKestoXpaMxVoice_GetTailBlocks(v.voice), 7);
    std::int64_t position = 0;
    EXPECT_EQ(qivKestoXpaMxVoice_GetPlayingPosition(v.voice, slot, &position), QIVKESTO_XPAMX_VOICE_OK);
    EXPECT_EQ(position, 1024);
    qivKestoXpaMxVoice_Execute(v.voice);
    EXPECT_EQ(qivKestoXpaMxVoice_GetTailBlocks(v.voice), 0);
    qivKestoXpaMxVoice_Execute(v.voice);
    const auto out = Rendered(primed);
    ASSERT_EQ(out[0].size(), 3840U);
    float sound = 0.0f;
    float after = 0.0f;
    for (std::size_t i = 0; i < out[0].size(); ++i)
        (i < 1024 ? sound : after) = std::max(i < 1024 ? sound : after, std::fabs(out[0][i]));
    EXPECT_GT(sound, 0.0f);
    EXPECT_EQ(after, 0.0f);
    EXPECT_EQ(qivKestoXpaMxVoice_GetMixedSamples(v.voice), 1024);
}

struct Band {
    float lowHz = -1.0f; // below 0: not set
    float highHz = 0.0f;
};

// Four server steps of a fresh voice with the streams connected at their
// gains (and a little of the first channel on the second output).
std::vector<std::vector<float>> RenderThroughVoice(
    const std::vector<std::pair<const std::vector<std::uint8_t>*, float>>& inputs, Band band = {})
{
    QivKestoXpaMxVoiceConfig config;
    config.server_frequency = 60.0f;
    config.max_voices = 2;
    config.output_channels = 2;
    config.sound_renderer_type = kNativeSecondDevice;
    Voice v(config);
    qivKestoXpaMxVoice_Start(v.voice);
    const std::size_t primed = g_sinks.back()->samples[0].size();
    std::vector<std::unique_ptr<Player>> players;
    for (const auto& [bytes, gain] : inputs) {
        players.push_back(std::make_unique<Player>(*bytes));
        std::int32_t slot = -1;
        qivKestoXpaMxVoice_ConnectStream(v.voice, players.back()->get(), &slot);
        qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 0, 0, gain);
        qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 1, 1, gain);
        qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 0, 1, 0.25f * gain);
        if (band.lowHz >= 0.0f)
            qivKestoXpaMxVoice_SetBandRange(v.voice, slot, band.lowHz, band.highHz);
    }
    for (int step = 0; step < 4; ++step)
        qivKestoXpaMxVoice_Execute(v.voice);
    return Rendered(primed);
}

// A range in Hz selects bands at the output rate: 375 Hz at 48000 Hz is band
// 2 (the test streams code the lower 64 bands only).
TEST_F(XpaMxVoiceTest, BandRangeInHzSelectsTheCoefficients)
{
    const auto full = Make(2, 2, 17);
    const auto twoSilent = Make(2, 2, 17, 2);
    const auto banded = RenderThroughVoice({{&full, 1.0f}}, Band{375.0f, 24000.0f});
    const auto reference = RenderThroughVoice({{&twoSilent, 1.0f}});
    for (std::size_t ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(banded[ch].size(), reference[ch].size());
        for (std::size_t i = 0; i < banded[ch].size(); ++i)
            ASSERT_NEAR(banded[ch][i], reference[ch][i], 1e-6f) << "channel " << ch << " sample " << i;
    }
    const auto low = RenderThroughVoice({{&full, 1.0f}}, Band{0.0f, 375.0f});
    EXPECT_NE(low[0], reference[0]);
}

// g1 x A + g2 x B, A and B rendered alone through the same kind of voice.
TEST_F(XpaMxVoiceTest, MixIsLinearInItsStreams)
{
    const auto a = Make(2, 3, 11);
    const auto b = Make(2, 3, 12);
    const auto render = [](const std::vector<std::pair<const std::vector<std::uint8_t>*, float>>& inputs) {
        return RenderThroughVoice(inputs);
    };
    const float g1 = 0.7f;
    const float g2 = 1.3f;
    const auto alone1 = render({{&a, 1.0f}});
    const auto alone2 = render({{&b, 1.0f}});
    const auto both = render({{&a, g1}, {&b, g2}});
    for (std::size_t ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(both[ch].size(), alone1[ch].size());
        float peak = 0.0f;
        for (float x : both[ch])
            peak = std::max(peak, std::fabs(x));
        ASSERT_GT(peak, 0.0f);
        for (std::size_t i = 0; i < both[ch].size(); ++i)
            ASSERT_NEAR(both[ch][i], g1 * alone1[ch][i] + g2 * alone2[ch][i], 1e-5f * std::max(1.0f, peak))
                << "channel " << ch << " sample " << i;
    }
}

// A frame whose check value fails is skipped, and bytes that are no frame
// at all end the stream without reading past it.
TEST_F(XpaMxVoiceTest, DamagedFramesAreSkipped)
{
    auto bytes = Make(2, 3, 13);
    const std::size_t header = bytes.size() - 3 * 1024;
    bytes[header + 1024 + 100] ^= 0x5A;
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0x12, 0xFF});
    Voice v(Config());
    qivKestoXpaMxVoice_Start(v.voice);
    Player stream(bytes);
    std::int32_t slot = -1;
    qivKestoXpaMxVoice_ConnectStream(v.voice, stream.get(), &slot);
    qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 0, 0, 1.0f);
    for (int step = 0; step < 4; ++step)
        qivKestoXpaMxVoice_Execute(v.voice);
    EXPECT_EQ(qivKestoXpaMxVoice_GetMixedSamples(v.voice), 2048);
    EXPECT_EQ(qivKestoXpaMxStream_IsActive(stream.get()), 0);
}

// Bytes handed to the ring in uneven pieces, wrapping around its end many
// times, mix as the same bytes in memory do; a damaged frame is skipped and
// a cut-off last frame ends the stream once the input has ended.
TEST_F(XpaMxVoiceTest, RingFedStreamMixesAsItsBytesInMemory)
{
    auto bytes = Make(2, 20, 19);
    const std::size_t header = bytes.size() - 20 * 1024;
    bytes[header + 5 * 1024 + 300] ^= 0x41;
    bytes.resize(bytes.size() - 200);
    const auto render = [&](bool ring) {
        Voice v(Config());
        qivKestoXpaMxVoice_Start(v.voice);
        const std::size_t primed = g_sinks.back()->samples[0].size();
        std::vector<std::uint8_t> work(std::size_t(qivKestoXpaMxStream_CalculateWorkSize(2)));
        QivKestoXpaMxStream* stream = qivKestoXpaMxStream_Create(2, work.data(), std::int32_t(work.size()));
        std::size_t fed = 0;
        if (ring) {
            std::int32_t headerSize = 0;
            EXPECT_EQ(qivKestoXpaMxStream_SetStreamedHeader(stream, bytes.data(), 40, nullptr, 0, &headerSize), 1);
            EXPECT_EQ(qivKestoXpaMxStream_SetStreamedHeader(stream, bytes.data(), 40, bytes.data() + 40,
                                                            std::int32_t(bytes.size() - 40), &headerSize),
                      0);
            fed = std::size_t(headerSize);
        } else {
            qivKestoXpaMxStream_SetData(stream, bytes.data(), std::int64_t(bytes.size()));
        }
        std::int32_t slot = -1;
        qivKestoXpaMxVoice_ConnectStream(v.voice, stream, &slot);
        qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 0, 0, 1.0f);
        qivKestoXpaMxVoice_SetSendLevel(v.voice, slot, 1, 1, 1.0f);
        for (int step = 0; step < 20; ++step) {
            while (ring && fed < bytes.size()) {
                const std::int32_t piece = std::int32_t(std::min<std::size_t>(700, bytes.size() - fed));
                const std::int32_t taken = qivKestoXpaMxStream_Append(stream, bytes.data() + fed, piece);
                fed += std::size_t(taken);
                if (taken < piece)
                    break;
            }
            if (ring && fed == bytes.size())
                qivKestoXpaMxStream_EndInput(stream);
            qivKestoXpaMxVoice_Execute(v.voice);
        }
        EXPECT_EQ(qivKestoXpaMxStream_IsAtEnd(stream), 1);
        EXPECT_EQ(qivKestoXpaMxStream_GetDecodedSamples(stream), 18 * 1024);
        qivKestoXpaMxVoice_DisconnectStream(v.voice, slot);
        qivKestoXpaMxStream_Destroy(stream);
        return Rendered(primed);
    };
    const auto inMemory = render(false);
    const auto fromRing = render(true);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(fromRing[ch].size(), inMemory[ch].size());
        EXPECT_TRUE(fromRing[ch] == inMemory[ch]) << "channel " << ch;
    }
}

TEST_F(XpaMxVoiceTest, StreamTableChecksItsIndexes)
{
    Voice v(Config());
    Player a(Make(2, 1, 1));
    Player b(Make(2, 1, 2));
    Player c(Make(2, 1, 3));
    std::int32_t slot = -1;
    qivKestoXpaMxVoice_ConnectStream(v.voice, a.get(), &slot);
    qivKestoXpaMxVoice_ConnectStream(v.voice, b.get(), &slot);
    EXPECT_EQ(qivKestoXpaMxVoice_ConnectStream(v.voice, c.get(), &slot), QIVKESTO_XPAMX_VOICE_OK);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(qivKestoXpaMxVoice_SetSendLevel(v.voice, 0, 2, 0, 1.0f), QIVKESTO_XPAMX_VOICE_BAD_INDEX);
    EXPECT_EQ(qivKestoXpaMxVoice_SetSendLevel(v.voice, 0, 0, 2, 1.0f), QIVKESTO_XPAMX_VOICE_BAD_INDEX);
    EXPECT_EQ(qivKestoXpaMxVoice_SetPause(v.voice, 2, 1), QIVKESTO_XPAMX_VOICE_BAD_INDEX);
    EXPECT_EQ(qivKestoXpaMxVoice_DisconnectStream(v.voice, -1), QIVKESTO_XPAMX_VOICE_BAD_INDEX);
    EXPECT_EQ(qivKestoXpaMxVoice_SetBandRange(nullptr, 0, 0.0f, 1.0f), QIVKESTO_XPAMX_VOICE_NO_CORE);
    EXPECT_EQ(qivKestoXpaMxVoice_SetBandRange(v.voice, 2, 0.0f, 24000.0f), QIVKESTO_XPAMX_VOICE_BAD_INDEX);
    EXPECT_EQ(qivKestoXpaMxVoice_DisconnectStream(v.voice, 0), QIVKESTO_XPAMX_VOICE_OK);
    EXPECT_EQ(qivKestoXpaMxVoice_ConnectStream(v.voice, c.get(), &slot), QIVKESTO_XPAMX_VOICE_OK);
    EXPECT_EQ(slot, 0);
    std::int64_t position = -1;
    EXPECT_EQ(qivKestoXpaMxVoice_GetPlayingPosition(v.voice, 0, &position), QIVKESTO_XPAMX_VOICE_OK);
    EXPECT_EQ(position, 0); // not started
}

// --- the module set-up ---

class XpaMxSetUpTest : public XpaMxVoiceTest {
protected:
    static QivKestoExXpaMxConfig ModuleConfig()
    {
        QivKestoExXpaMxConfig c;
        c.num_mixers = 2;
        c.max_voices = 4;
        c.output_channels = 2;
        c.sound_renderer_type = kNativeSecondDevice;
        return c;
    }
};

TEST_F(XpaMxSetUpTest, ServerFrequencyMustMatchTheCoreOnlyWithVoices)
{
    QivKestoExXpaMxConfig c = ModuleConfig();
    c.server_frequency = 30.0f;
    qivKestoXpaMx_Initialize(&c, nullptr, 0);
    EXPECT_EQ(qivKestoXpaMx_IsInitialized(), 0);
    EXPECT_EQ(errors_.Ids(), Ids{"E2010061032"});
    c.max_voices = 0;
    qivKestoXpaMx_Initialize(&c, nullptr, 0);
    EXPECT_EQ(qivKestoXpaMx_IsInitialized(), 1);
    EXPECT_EQ(errors_.Ids(), Ids{"E2010061032"});
    qivKestoXpaMx_Finalize();
    EXPECT_EQ(qivKestoXpaMx_IsInitialized(), 0);
}

TEST_F(XpaMxSetUpTest, ConfigurationsTheMixerCannotUseAreRefused)
{
    QivKestoExXpaMxConfig c = ModuleConfig();
    c.sound_renderer_type = 0;
    EXPECT_EQ(qivKestoXpaMx_CalculateWorkSize(&c), -1);
    c = ModuleConfig();
    c.num_mixers = 9;
    EXPECT_EQ(qivKestoXpaMx_CalculateWorkSize(&c), -1);
    c.num_mixers = 0;
    EXPECT_EQ(qivKestoXpaMx_CalculateWorkSize(&c), -1);
    EXPECT_EQ(qivKestoXpaMx_GetKsrRackId(0), -1);
    qivKestoXpaMx_Finalize();
    EXPECT_EQ(errors_.Ids(), (Ids{"E2014033102", "E2010021561", "E2010021561", "E2022060801", "E2011013104"}));
}

TEST_F(XpaMxSetUpTest, WorkAreaOfTheCalculatedSizeHoldsEveryMixer)
{
    const QivKestoExXpaMxConfig c = ModuleConfig();
    const std::int32_t size = qivKestoXpaMx_CalculateWorkSize(&c);
    ASSERT_GT(size, 0);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    qivKestoXpaMx_Initialize(&c, work.data(), size);
    ASSERT_EQ(qivKestoXpaMx_IsInitialized(), 1);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);
    EXPECT_NE(qivKestoXpaMxMixer_GetVoice(1), nullptr);
    EXPECT_EQ(qivKestoXpaMxMixer_GetVoice(2), nullptr);
    EXPECT_EQ(qivKestoXpaMx_GetKsrRackId(0), -1); // not rendered by the software mixer
    // The server cycle steps every mixer.
    const std::size_t before = g_sinks[1]->samples[0].size();
    CoreSession::Step();
    EXPECT_EQ(g_sinks[1]->samples[0].size() - before, 1280U);
    qivKestoXpaMx_Finalize();
    EXPECT_TRUE(errors_.Ids().empty());
}

TEST_F(XpaMxSetUpTest, FinalizationReturnsOnlyOnceEveryOutputStopped)
{
    g_stopDelay = 5;
    const QivKestoExXpaMxConfig c = ModuleConfig();
    qivKestoXpaMx_Initialize(&c, nullptr, 0);
    ASSERT_EQ(g_sinks.size(), 2U);
    // Each sink plays on for five of its steps after the stop; only the
    // finalisation's polling steps it here.
    qivKestoXpaMx_Finalize();
    EXPECT_TRUE(g_sinks.empty());
    EXPECT_EQ(g_destroyedPlaying, 0);
    EXPECT_TRUE(errors_.Ids().empty());
}

// What mixer 0 hands its renderer over `steps` server steps, `connect`
// having run before the first.
template <typename Connect>
std::vector<std::vector<float>> RenderOnMixer(int steps, Connect connect)
{
    QivKestoExXpaMxConfig c;
    c.max_voices = 2;
    c.output_channels = 2;
    c.sound_renderer_type = kNativeSecondDevice;
    qivKestoXpaMx_Initialize(&c, nullptr, 0);
    Sink* sink = g_sinks.back();
    const std::size_t primed = sink->samples[0].size();
    connect(qivKestoXpaMxMixer_GetVoice(0));
    for (int step = 0; step < steps; ++step) {
        OfflineHarness::WaitForFileReads(); // a streamed player's reads land before each step
        CoreSession::Step();
    }
    std::vector<std::vector<float>> out;
    for (const auto& channel : sink->samples)
        out.emplace_back(channel.begin() + std::ptrdiff_t(primed), channel.end());
    qivKestoXpaMx_Finalize();
    return out;
}

TEST_F(XpaMxSetUpTest, PlayerOfAnXpaMxPoolRendersAsItsStreamOnTheMixer)
{
    const std::vector<std::uint8_t> bytes = Make(2, 3, 11);
    const std::vector<std::uint8_t> kwb = MakeKwb({7}, {bytes});
    QivKestoKwbHn bank = qivKestoKwb_CreateOnMemory(kwb.data(), std::int64_t(kwb.size()), nullptr, 0);
    ASSERT_NE(bank, nullptr);
    QivKestoExXpaMxVoicePoolConfig poolConfig;
    poolConfig.num_voices = 1;
    QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateXpaMxVoicePool(&poolConfig, nullptr, 0);
    ASSERT_NE(pool, nullptr);
    QivKestoPlayerHn player = qivKestoVoicePool_GetVoice(pool, 0)->player;
    ASSERT_EQ(qivKestoPlayer_SetWaveId(player, bank, 7), 0);

    // Without a mixer the start fails with a message.
    qivKestoPlayer_Start(player);
    CoreSession::Step();
    EXPECT_EQ(qivKestoPlayer_GetStatus(player), QIVKESTO_PLAYER_STATUS_ERROR);
    EXPECT_EQ(errors_.Ids(), (Ids{"E2011031027"}));

    // The player connects in the step it starts, after that step's blocks.
    const auto played = RenderOnMixer(5, [&](QivKestoXpaMxVoice*) { qivKestoPlayer_Start(player); });
    EXPECT_EQ(qivKestoPlayer_GetStatus(player), QIVKESTO_PLAYER_STATUS_PLAYEND);
    XpaMxTestStreams::Player reference(bytes);
    const auto expected = RenderOnMixer(4, [&](QivKestoXpaMxVoice* voice) {
        std::int32_t slot = -1;
        qivKestoXpaMxVoice_ConnectStream(voice, reference.get(), &slot);
        qivKestoXpaMxVoice_SetSendLevel(voice, slot, 0, 0, 1.0f);
        qivKestoXpaMxVoice_SetSendLevel(voice, slot, 1, 1, 1.0f);
    });
    ASSERT_EQ(played.size(), 2U);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(played[c].size(), expected[c].size() + 1280U);
        EXPECT_TRUE(std::all_of(played[c].begin(), played[c].begin() + 1280, [](float v) { return v == 0.0f; }));
        EXPECT_TRUE(std::equal(expected[c].begin(), expected[c].end(), played[c].begin() + 1280));
        EXPECT_GT(*std::max_element(expected[c].begin(), expected[c].end()), 0.0f);
    }
    qivKestoExVoicePool_Free(pool);
    qivKestoKwb_Destroy(bank);
    EXPECT_EQ(errors_.Ids(), (Ids{"E2011031027"}));
}

// One player of an XPA-MX pool of its own.
struct MxPoolPlayer {
    explicit MxPoolPlayer(bool streaming)
    {
        QivKestoExXpaMxVoicePoolConfig config;
        config.num_voices = 1;
        config.streaming_flag = streaming ? 1 : 0;
        pool = qivKestoExVoicePool_AllocateXpaMxVoicePool(&config, nullptr, 0);
        player = pool != nullptr ? qivKestoVoicePool_GetVoice(pool, 0)->player : nullptr;
    }
    ~MxPoolPlayer() { qivKestoExVoicePool_Free(pool); }
    MxPoolPlayer(const MxPoolPlayer&) = delete;
    MxPoolPlayer& operator=(const MxPoolPlayer&) = delete;
    QivKestoExVoicePoolHn pool = nullptr;
    QivKestoPlayerHn player = nullptr;
};

// What a player started before the first step renders on mixer 0 from the
// block it connects in on: a player of data in memory connects in the step
// it starts, after that step's blocks.
std::vector<std::vector<float>> RenderPlayer(QivKestoPlayerHn player, int steps)
{
    auto out = RenderOnMixer(steps, [&](QivKestoXpaMxVoice*) { qivKestoPlayer_Start(player); });
    for (auto& channel : out)
        channel.erase(channel.begin(), channel.begin() + std::ptrdiff_t(std::min<std::size_t>(1280, channel.size())));
    return out;
}

// The stream's bytes connected straight to mixer 0 at full level.
std::vector<std::vector<float>> RenderStream(const std::vector<std::uint8_t>& bytes, int steps)
{
    XpaMxTestStreams::Player stream(bytes);
    return RenderOnMixer(steps, [&](QivKestoXpaMxVoice* voice) {
        std::int32_t slot = -1;
        qivKestoXpaMxVoice_ConnectStream(voice, stream.get(), &slot);
        qivKestoXpaMxVoice_SetSendLevel(voice, slot, 0, 0, 1.0f);
        qivKestoXpaMxVoice_SetSendLevel(voice, slot, 1, 1, 1.0f);
    });
}

// Frames 1 and 2 of four are the loop. A start goes to the frame that holds
// its sample and wraps into the loop; a loop limit of 0 plays through.
TEST_F(XpaMxSetUpTest, PlayerLoopsItsFramesAndStartsAtTheFrameOfItsStart)
{
    XpaTestWriter::Stream looped = XpaMxTestStreams::Frames(2, 4, 21);
    looped.loop = true;
    looped.loopStartFrame = 1;
    looped.loopEndFrame = 2;
    const std::vector<std::uint8_t> bytes = XpaTestWriter::Write(looped);
    struct Case {
        const char* name;
        std::int64_t startSample;
        std::int64_t startTimeUs;
        std::int32_t loopLimit;
        std::vector<int> frames; // what plays
        std::int64_t played; // the played count at the end: start frame + decoded samples
    };
    const Case cases[] = {
        {"from the start", 0, 0, -1, {0, 1, 2, 1, 2, 1, 2, 1, 2}, 70 * 128},
        {"sample 1500 in frame 1", 1500, 0, -1, {1, 2, 1, 2, 1, 2, 1, 2, 1}, 1024 + 70 * 128},
        {"62500 us at 48000 Hz", 0, 62500, -1, {2, 1, 2, 1, 2, 1, 2, 1, 2}, 2048 + 70 * 128},
        {"sample 5000 wraps to frame 2", 5000, 0, -1, {2, 1, 2, 1, 2, 1, 2, 1, 2}, 2048 + 70 * 128},
        {"loop limit 0", 1024, 0, 0, {1, 2, 3}, 1024 + 3 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MxPoolPlayer p(false);
        ASSERT_NE(p.player, nullptr);
        ASSERT_EQ(qivKestoPlayer_SetData(p.player, bytes.data(), std::int32_t(bytes.size())), 0);
        qivKestoPlayer_SetStartSample(p.player, c.startSample);
        if (c.startTimeUs > 0)
            qivKestoPlayer_SetStartTime(p.player, c.startTimeUs);
        qivKestoPlayer_SetLoopLimit(p.player, c.loopLimit);
        // Seven steps after the connecting one mix 70 blocks: eight frames
        // and six sub-frames of the ninth.
        const auto played = RenderPlayer(p.player, 8);
        const auto expected = RenderStream(XpaMxTestStreams::Reordered(looped, c.frames), 7);
        ASSERT_EQ(played.size(), 2U);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(played[ch].size(), expected[ch].size());
            const auto diff = std::mismatch(played[ch].begin(), played[ch].end(), expected[ch].begin());
            EXPECT_TRUE(diff.first == played[ch].end())
                << "channel " << ch << " differs from sample " << (diff.first - played[ch].begin());
        }
        std::int64_t samples = -1;
        std::int32_t rate = 0;
        ASSERT_TRUE(qivKestoPlayer_GetNumPlayedSamples(p.player, &samples, &rate));
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(samples, c.played);
        // A looping player is still connected when the mixers are finalised.
        EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), c.loopLimit == 0 ? QIVKESTO_PLAYER_STATUS_PLAYEND
                                                                        : QIVKESTO_PLAYER_STATUS_ERROR);
    }
    EXPECT_TRUE(errors_.Ids().empty());
}

// The first non-zero sample of the first channel, where a player's sound
// begins on the mixer.
std::size_t SoundStart(const std::vector<std::vector<float>>& out)
{
    const auto& first = out[0];
    return std::size_t(std::find_if(first.begin(), first.end(), [](float v) { return v != 0.0f; }) - first.begin());
}

// A file or a stream bank plays through the stream's ring exactly what the
// same bytes in memory play, from the same start frame, to the end.
TEST_F(XpaMxSetUpTest, StreamedPlayerRendersWhatItsMemoryTwinRenders)
{
    constexpr int kFrames = 24;
    const std::vector<std::uint8_t> bytes = XpaMxTestStreams::Make(2, kFrames, 41);
    const std::string file = WriteTempFile("mx_stream.xpa", bytes);
    const std::string bankFile = WriteTempFile("mx_stream.kwb", MakeKwb({3, 5}, {Make(2, 1, 1), bytes}));
    for (const bool bank : {false, true}) {
        for (const std::int64_t start : {std::int64_t{0}, std::int64_t{2048}}) {
            SCOPED_TRACE(std::string(bank ? "bank" : "file") + ", start " + std::to_string(start));
            MxPoolPlayer memory(false);
            ASSERT_EQ(qivKestoPlayer_SetData(memory.player, bytes.data(), std::int32_t(bytes.size())), 0);
            qivKestoPlayer_SetStartSample(memory.player, start);
            const auto twin = RenderPlayer(memory.player, 30);

            MxPoolPlayer streamed(true);
            ASSERT_NE(streamed.player, nullptr);
            QivKestoKwbHn streamBank = bank ? OpenStreamedBank(bankFile) : nullptr;
            if (bank) {
                ASSERT_NE(streamBank, nullptr);
                ASSERT_EQ(qivKestoPlayer_SetWaveId(streamed.player, streamBank, 5), 0);
            } else {
                ASSERT_EQ(qivKestoPlayer_SetFile(streamed.player, nullptr, file.c_str()), 0);
            }
            qivKestoPlayer_SetStartSample(streamed.player, start);
            const auto out = RenderPlayer(streamed.player, 40);
            EXPECT_TRUE(qivKestoPlayer_IsStreaming(streamed.player));
            EXPECT_EQ(qivKestoPlayer_GetStatus(streamed.player), QIVKESTO_PLAYER_STATUS_PLAYEND);
            std::int64_t samples = 0;
            qivKestoPlayer_GetNumPlayedSamples(streamed.player, &samples, nullptr);
            EXPECT_EQ(samples, kFrames * 1024);

            const std::size_t length = std::size_t(kFrames * 1024 - start) + 9 * 128;
            const std::size_t at = SoundStart(out);
            ASSERT_EQ(SoundStart(twin), 0U);
            ASSERT_LE(at + length, out[0].size());
            for (std::size_t ch = 0; ch < 2; ++ch) {
                EXPECT_TRUE(std::equal(twin[ch].begin(), twin[ch].begin() + std::ptrdiff_t(length),
                                       out[ch].begin() + std::ptrdiff_t(at)))
                    << "channel " << ch;
                EXPECT_TRUE(std::all_of(out[ch].begin() + std::ptrdiff_t(at + length), out[ch].end(),
                                        [](float v) { return v == 0.0f; }));
            }
            if (streamBank != nullptr)
                qivKestoKwb_Destroy(streamBank);
        }
    }
    EXPECT_TRUE(errors_.Ids().empty());
}

// A zero-latency stream: the memory bank holds the first bytes of the
// streamed entry (cut inside a frame, ids differing). With the frames of a
// server step (two at 48000 Hz and 60 Hz) in the head from its start it
// sounds in the step it starts, as its memory twin does, and goes on into
// the streamed rest without a gap; otherwise it waits for the rest as a
// stream does.
TEST_F(XpaMxSetUpTest, ZeroLatencyStreamGoesOnFromItsMemoryHeadAsItsMemoryTwin)
{
    constexpr int kFrames = 24;
    const std::vector<std::uint8_t> bytes = XpaMxTestStreams::Make(2, kFrames, 43);
    const std::string bankFile = WriteTempFile("mx_rest.kwb", MakeKwb({9}, {bytes}));
    const std::size_t header = bytes.size() - kFrames * 1024; // frames of 1024 bytes
    struct Case {
        std::size_t headBytes;
        std::int64_t start;
        bool atOnce;
    };
    // Heads of a few frames and of more than the stream's ring holds; starts
    // in the head and in the rest.
    for (const Case& c : {Case{header + 2560, 0, true}, Case{header + 2560, 1024, false},
                          Case{header + 4608, 1024, true}, Case{header + 12 * 1024 + 100, 0, true},
                          Case{header + 2560, 16384, false}}) {
        SCOPED_TRACE(::testing::Message() << "head " << c.headBytes << ", start " << c.start);
        const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.headBytes));
        const std::vector<std::uint8_t> memoryBank = MakeKwb({4}, {head});
        QivKestoKwbHn memory = qivKestoKwb_CreateOnMemory(memoryBank.data(), std::int64_t(memoryBank.size()), nullptr, 0);
        QivKestoKwbHn streamed = OpenStreamedBank(bankFile);
        ASSERT_NE(memory, nullptr);
        ASSERT_NE(streamed, nullptr);

        MxPoolPlayer twin(false);
        ASSERT_EQ(qivKestoPlayer_SetData(twin.player, bytes.data(), std::int32_t(bytes.size())), 0);
        qivKestoPlayer_SetStartSample(twin.player, c.start);
        const auto expected = RenderPlayer(twin.player, 30);

        MxPoolPlayer p(true);
        ASSERT_NE(p.player, nullptr);
        ASSERT_EQ(qivKestoPlayer_SetWaveIdWithSecondBank(p.player, memory, streamed, 4, 9), 0);
        EXPECT_TRUE(qivKestoPlayer_IsStreaming(p.player));
        qivKestoPlayer_SetStartSample(p.player, c.start);
        const auto out = RenderPlayer(p.player, 40);
        EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_PLAYEND);
        std::int64_t samples = 0;
        qivKestoPlayer_GetNumPlayedSamples(p.player, &samples, nullptr);
        EXPECT_EQ(samples, kFrames * 1024);

        const std::size_t length = std::size_t(kFrames * 1024 - c.start) + 9 * 128;
        const std::size_t at = SoundStart(out);
        ASSERT_EQ(SoundStart(expected), 0U);
        if (c.atOnce)
            EXPECT_EQ(at, 0U);
        else
            EXPECT_GT(at, 0U);
        ASSERT_LE(at + length, out[0].size());
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const auto diff = std::mismatch(expected[ch].begin(), expected[ch].begin() + std::ptrdiff_t(length),
                                            out[ch].begin() + std::ptrdiff_t(at));
            EXPECT_TRUE(diff.first == expected[ch].begin() + std::ptrdiff_t(length))
                << "channel " << ch << " differs from sample " << (diff.first - expected[ch].begin());
            EXPECT_TRUE(std::all_of(out[ch].begin() + std::ptrdiff_t(at + length), out[ch].end(),
                                    [](float v) { return v == 0.0f; }));
        }
        qivKestoKwb_Destroy(streamed);
        qivKestoKwb_Destroy(memory);
    }
    EXPECT_TRUE(errors_.Ids().empty());
}

// The server thread steps the mixers while the application connects a
// stream, polls the position and finalises.
TEST(XpaMxConcurrencyTest, ServerThreadMixesWhileTheApplicationConnects)
{
    g_stopDelay = 0;
    qivKestoOutput_SetInterface(1, &kSinkInterface);
    qivKestoOutput_SetInterface(2, &kSinkInterface);
    QivKestoCoreConfig core;
    core.threadModel = 0;
    core.serverFrequency = 60.0f;
    ASSERT_TRUE(qivKesto_Initialize(&core));
    QivKestoExXpaMxConfig c;
    c.max_voices = 2;
    c.output_channels = 2;
    c.sound_renderer_type = kNativeSecondDevice;
    std::vector<std::uint8_t> work(static_cast<std::size_t>(qivKestoXpaMx_CalculateWorkSize(&c)));
    qivKestoXpaMx_Initialize(&c, work.data(), std::int32_t(work.size()));
    ASSERT_EQ(qivKestoXpaMx_IsInitialized(), 1);
    Player stream(Make(2, 8, 31));
    QivKestoXpaMxVoice* voice = qivKestoXpaMxMixer_GetVoice(0);
    std::int32_t slot = -1;
    qivKestoXpaMxVoice_ConnectStream(voice, stream.get(), &slot);
    qivKestoXpaMxVoice_SetSendLevel(voice, slot, 0, 0, 1.0f);
    std::int64_t position = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (position < 8192 && std::chrono::steady_clock::now() < deadline) {
        qivKestoXpaMxVoice_GetPlayingPosition(voice, slot, &position);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(position, 8192);
    qivKestoXpaMxVoice_DisconnectStream(voice, slot);
    qivKestoXpaMx_Finalize();
    qivKesto_Finalize();
    EXPECT_TRUE(g_sinks.empty());
    qivKestoOutput_SetInterface(1, nullptr);
    qivKestoOutput_SetInterface(2, nullptr);
}

} // namespace
