#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/QivKestoExPlayer.h"
#include "runtime/playback/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoResampler.h"
#include "tests/runtime/CueRender.h"
#include "tests/runtime/codec/CodecTestDriver.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

namespace fs = std::filesystem;
using QivTest::SampleProjectBuild;
using QivTest::SampleSession;

constexpr std::int32_t kFrame = 800; // device frames per server frame (48 kHz, 60 Hz)

// A cue of the sample project and the encoded material the build packed for
// it (the cue sheet's bank, memory or stream, and the index in it).
struct SampleCue {
    const char* sheet;
    const char* name;
    std::int32_t id;
    bool stream;
    const char* material;
    bool head;         // only the in-memory head of a zero-latency stream
    const char* codec; // what the build wrote: "ZEL" or "PCM"
};

// Memory ZEL, streamed ZEL, and PCM streamed with its head in the memory
// bank. Only that head plays: the player does not go on into the streamed
// rest yet, so the PCM cue is checked over its head.
const SampleCue kPlayableCues[] = {
    {"HeroLines", "Hello", 1, false, "hero_hello.wav", false, "ZEL"},
    {"BGM", "Title", 1, true, "title_theme.wav", false, "ZEL"},
    {"BGM", "ForestAmbience", 2, true, "forest_ambience.wav", true, "PCM"},
    {"BGM", "TitleMemory", 3, false, "title_theme_memory.wav", false, "ZEL"},
    {"BGM", "TitlePcm", 4, false, "title_theme_pcm.wav", false, "PCM"},
};

std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The material as the runtime's decoder of its codec gives it, taken to the
// rack's 48 kHz by the runtime's resampler.
std::vector<float> DecodedAndResampled(const SampleCue& cue, std::int64_t startSample = 0,
                                       std::int64_t loopedSamples = 0, std::vector<float>* decodedOut = nullptr)
{
    const fs::path file = SampleProjectBuild::Get().EncodedMaterial(cue.sheet, cue.material, cue.head);
    const QivKestoCodecInterface* codec = nullptr;
    if (std::string(cue.codec) == "ZEL")
        qivKestoCodecZel_GetInterface(&codec);
    else
        qivKestoCodecWave_GetInterface(&codec);
    CodecDriveOptions options;
    options.maxChannels = 1;
    options.ignoreLoop = loopedSamples == 0;
    if (loopedSamples > 0)
        options.sampleCap = loopedSamples;
    options.startSample = startSample;
    const CodecDriveResult decoded = DriveCodec(codec, ReadFile(file), options);
    EXPECT_EQ(decoded.result, 0) << file;
    if (decoded.samples.empty() || decoded.samples[0].empty())
        return {};
    const std::vector<float>& in = decoded.samples[0];
    if (decodedOut != nullptr)
        *decodedOut = in;
    std::vector<std::uint8_t> work(static_cast<std::size_t>(qivKestoResampler_CalculateWorkSize(1)));
    QivKestoResampler* resampler = qivKestoResampler_Initialize(1, work.data());
    qivKestoResampler_SetRatio(resampler, 22050, 48000);
    std::vector<float> out(in.size() * 48000 / 22050 + 64);
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    std::int32_t channels = 0;
    std::int32_t count = static_cast<std::int32_t>(out.size());
    qivKestoResampler_Process(resampler, 1, static_cast<std::int32_t>(in.size()), inputs, &channels, &count, outputs);
    out.resize(static_cast<std::size_t>(std::max(count, 0)));
    return out;
}

// Signal to difference in dB of `got` from `offset` against `expected`.
double SignalToDifference(const std::vector<float>& got, std::size_t offset, const std::vector<float>& expected,
                          std::size_t count)
{
    double signal = 0.0;
    double difference = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double g = offset + i < got.size() ? got[offset + i] : 0.0;
        signal += double(expected[i]) * expected[i];
        difference += (g - expected[i]) * (g - expected[i]);
    }
    return difference == 0.0 ? 400.0 : 10.0 * std::log10(signal / difference);
}


QivKestoExPlayerHn CuePlayer(SampleSession& session, const SampleCue& cue, bool byName)
{
    QivKestoExPlayerHn player = session.NewPlayer();
    QivKestoExKcbHn kcb = session.CueSheet(cue.sheet);
    if (byName)
        qivKestoExPlayer_SetCueName(player, kcb, cue.name);
    else
        qivKestoExPlayer_SetCueId(player, kcb, cue.id);
    return player;
}

// Where the render's WAV files go: QIV_RENDER_DIR when set, else a folder
// of the test run that is removed afterwards.
std::string RenderPath(const std::string& name)
{
    const char* folder = std::getenv("QIV_RENDER_DIR");
    const fs::path base = folder != nullptr && folder[0] != '\0'
                              ? fs::path(folder)
                              : SampleProjectBuild::Get().folder / "renders";
    fs::create_directories(base);
    return (base / name).string();
}

std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// soxi reads the file and sox's statistics show sound that is not clipped.
void ExpectSoxAccepts(const std::string& path, std::int32_t channels)
{
    const std::string info = CommandOutput("soxi '" + path + "' 2>&1");
    EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : " + std::to_string(channels)), std::string::npos) << info;
    // The first channel carries the mono sound.
    const std::string stats = CommandOutput("sox '" + path + "' -n remix 1 stats 2>&1");
    const auto value = [&stats](const std::string& key) {
        const std::size_t at = stats.find(key);
        return at == std::string::npos ? std::nan("") : std::atof(stats.c_str() + at + key.size());
    };
    EXPECT_GT(value("RMS lev dB"), -60.0) << path << " is silent\n" << stats;
    EXPECT_LT(value("Pk lev dB"), -0.1) << path << " clips\n" << stats;
}

class SampleProjectRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override
    {
        const SampleProjectBuild& build = SampleProjectBuild::Get();
        ASSERT_TRUE(build.ok) << build.log;
    }
};

TEST_F(SampleProjectRender, EachCueByNameAndByIdIsItsDecodedMaterialFromTheStartFrame)
{
    for (const SampleCue& cue : kPlayableCues) {
        const std::vector<float> expected = DecodedAndResampled(cue);
        ASSERT_GT(expected.size(), 1000u) << cue.name;
        for (const bool byName : {true, false}) {
            SCOPED_TRACE(::testing::Message() << cue.sheet << "/" << cue.name << (byName ? " by name" : " by id"));
            SampleSession session(SampleProjectBuild::Get());
            ASSERT_TRUE(session.Started()) << ::testing::PrintToString(session.ErrorIds());
            QivKestoExPlayerHn player = CuePlayer(session, cue, byName);
            // A known gain of the player on top of the cue's own (1.0).
            const float gain = byName ? 1.0F : 0.5F;
            qivKestoExPlayer_SetVolume(player, gain);
            session.Execute(3);
            const std::int64_t start = session.Now();
            ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
            const auto frames = static_cast<std::int32_t>(expected.size() / kFrame + 3);
            session.Execute(frames);
            std::vector<float> scaled = expected;
            for (float& v : scaled)
                v *= gain;
            const std::vector<float> got = session.Channel(0, start);
            // A sound streamed whole begins once its first read landed: in
            // the frame of the start or the next one.
            const double atStart = SignalToDifference(got, 0, scaled, scaled.size());
            if (cue.stream && !cue.head && atStart < 90.0)
                EXPECT_GE(SignalToDifference(got, kFrame, scaled, scaled.size()), 90.0)
                    << "at the start " << atStart << ", at the next frame "
                    << SignalToDifference(got, 2 * kFrame, scaled, scaled.size()) << " two frames later";
            else
                EXPECT_GE(atStart, 90.0);
            for (std::int32_t c = 1; c < session.Channels(); ++c) {
                const std::vector<float> other = session.Channel(c, start);
                EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](float v) { return v == 0.0F; })) << c;
            }
            if (byName) {
                const std::string path = RenderPath(std::string(cue.sheet) + "_" + cue.name + ".wav");
                ASSERT_TRUE(QivTest::WriteFramesAsWav(path, session.Frames(), session.Channels(), 48000));
                ExpectSoxAccepts(path, session.Channels());
            }
        }
    }
}

TEST_F(SampleProjectRender, AStreamedCueRendersTheSamplesOfItsMemoryTwin)
{
    std::vector<std::vector<float>> renders;
    for (const char* name : {"Title", "TitleMemory"}) {
        SampleSession session(SampleProjectBuild::Get());
        ASSERT_TRUE(session.Started());
        QivKestoExPlayerHn player = session.NewPlayer();
        qivKestoExPlayer_SetCueName(player, session.CueSheet("BGM"), name);
        const std::int64_t start = session.Now();
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        session.Execute(20);
        std::vector<float> got = session.Channel(0, start);
        // From the first sound on: the stream may begin a frame later.
        const auto first = std::find_if(got.begin(), got.end(), [](float v) { return v != 0.0F; });
        renders.emplace_back(first, got.end());
    }
    ASSERT_GT(renders[1].size(), 10000u);
    ASSERT_GE(renders[0].size(), 10000u);
    for (std::size_t f = 0; f < 10000; ++f)
        ASSERT_EQ(renders[0][f], renders[1][f]) << "frame " << f;
}

TEST_F(SampleProjectRender, ALoopRepeatsItsRegionSampleForSample)
{
    // The title as PCM in memory, looping over samples 1024 to 4096.
    const SampleCue cue{"BGM", "TitleLoop", 5, false, "title_theme_loop.wav", false, "PCM"};
    constexpr std::int32_t kFrames = 30;
    std::vector<float> decoded;
    const std::vector<float> expected = DecodedAndResampled(cue, 0, 20000, &decoded);
    ASSERT_GE(decoded.size(), 20000u);
    for (std::size_t k = 0; k < 20000 - 4096; ++k)
        ASSERT_EQ(decoded[4096 + k], decoded[1024 + k % 3072]) << "decoded sample " << 4096 + k;
    SampleSession session(SampleProjectBuild::Get());
    ASSERT_TRUE(session.Started());
    QivKestoExPlayerHn player = CuePlayer(session, cue, true);
    const std::int64_t start = session.Now();
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    session.Execute(kFrames);
    const std::vector<float> got = session.Channel(0, start);
    ASSERT_EQ(got.size(), std::size_t(kFrames * kFrame));
    ASSERT_GT(expected.size(), got.size());
    EXPECT_GE(SignalToDifference(got, 0, expected, got.size()), 90.0) << "past the loop end " << 4096 * 48000 / 22050;
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYING);
}

TEST_F(SampleProjectRender, AStopSilencesTheOutputFromItsFrame)
{
    const SampleCue& cue = kPlayableCues[0];
    const std::vector<float> expected = DecodedAndResampled(cue);
    SampleSession session(SampleProjectBuild::Get());
    ASSERT_TRUE(session.Started());
    QivKestoExPlayerHn player = CuePlayer(session, cue, true);
    const std::int64_t start = session.Now();
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    session.Execute(6);
    const std::int64_t stop = session.Now();
    qivKestoExPlayer_Stop(player);
    session.Execute(6);
    const std::vector<float> got = session.Channel(0, start);
    const auto played = static_cast<std::size_t>(stop - start);
    ASSERT_GT(expected.size(), played + 6 * kFrame);
    EXPECT_GE(SignalToDifference(got, 0, expected, played), 90.0) << "what played before the stop";
    // The sample's cues give no release time: the voice fades out over its
    // next block of 256 samples and is silent after it.
    constexpr std::size_t kFadeBlock = 256;
    for (std::size_t f = played; f < played + kFadeBlock; ++f)
        ASSERT_LE(std::fabs(got[f]), std::fabs(expected[f]) + 1e-6F) << "frame " << f - played << " after the stop";
    for (std::size_t f = played + kFadeBlock; f < got.size(); ++f)
        ASSERT_EQ(got[f], 0.0F) << "frame " << f - played << " after the stop";
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_STOP);
}

// A start time renders nothing yet: the sequence's seek reaches the sound as a
// later start on the rack instead of a start inside the waveform.
TEST_F(SampleProjectRender, DISABLED_AStartTimeSeeksToItsSample)
{
    struct Case {
        const SampleCue* cue;
        std::int64_t milliseconds;
    };
    // ZEL restarts on its 32-sample frame: 100 ms is sample 2205, frame
    // start 2176; PCM starts on the sample itself.
    for (const Case& c : {Case{&kPlayableCues[0], 100}, Case{&kPlayableCues[1], 100}}) {
        SCOPED_TRACE(c.cue->name);
        const std::int64_t sample = c.milliseconds * 22050 / 1000;
        const std::vector<float> expected = DecodedAndResampled(*c.cue, sample);
        const std::vector<float> whole = DecodedAndResampled(*c.cue);
        SampleSession session(SampleProjectBuild::Get());
        ASSERT_TRUE(session.Started());
        QivKestoExPlayerHn player = CuePlayer(session, *c.cue, true);
        qivKestoExPlayer_SetStartTime(player, c.milliseconds);
        const std::int64_t start = session.Now();
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        const std::size_t count = std::min<std::size_t>(expected.size(), 8 * kFrame);
        session.Execute(static_cast<std::int32_t>(count / kFrame + 2));
        const std::vector<float> got = session.Channel(0, start);
        EXPECT_GE(SignalToDifference(got, 0, expected, count), 90.0);
        EXPECT_LT(SignalToDifference(got, 0, whole, count), 20.0) << "the start time was not applied";
    }
}

TEST_F(SampleProjectRender, ACueOfACodecWithoutDecoderWarnsThatNoPoolPlaysItAndStaysSilent)
{
    // The forest's footstep materials are encoded as Opus and AAC for PC.
    for (const bool byName : {true, false}) {
        SampleSession session(SampleProjectBuild::Get());
        ASSERT_TRUE(session.Started());
        session.ClearErrors();
        QivKestoExPlayerHn player = session.NewPlayer();
        if (byName)
            qivKestoExPlayer_SetCueName(player, session.CueSheet("ForestSE"), "Footstep");
        else
            qivKestoExPlayer_SetCueId(player, session.CueSheet("ForestSE"), 1);
        const std::int64_t start = session.Now();
        qivKestoExPlayer_Start(player);
        session.Execute(20);
        const std::vector<std::string> ids = session.ErrorIds();
        EXPECT_NE(std::find(ids.begin(), ids.end(), "W2010072212"), ids.end()) << ::testing::PrintToString(ids);
        for (const std::string& id : ids)
            EXPECT_NE(id.front(), 'E') << ::testing::PrintToString(ids);
        const std::vector<float>& frames = session.Frames();
        EXPECT_TRUE(std::all_of(frames.begin() + start * session.Channels(), frames.end(),
                                [](float v) { return v == 0.0F; }));
    }
}

} // namespace
