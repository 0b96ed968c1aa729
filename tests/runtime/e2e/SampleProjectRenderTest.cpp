#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/utf/QivUtf.h"
#include "tests/runtime/CueRender.h"
#include "tests/runtime/DecodedSound.h"
#include "tests/runtime/codec/CodecTestDriver.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

namespace fs = std::filesystem;
using QivTest::SampleProjectBuild;
using QivTest::SampleSession;

constexpr std::int32_t kE2eFrame = 800; // device frames per server frame (48 kHz, 60 Hz)
// A stopping voice fades out over its next mixing block.
constexpr std::size_t kE2eFadeBlock = 256;

// A cue of the sample project and the encoded material the build packed for
// it (the cue sheet's bank, memory or stream, and the index in it).
struct E2eSampleCue {
    const char* sheet;
    const char* name;
    std::int32_t id;
    bool stream;
    const char* material;
    bool zeroLatency;  // its head is in the memory bank
    const char* codec; // what the build wrote: "ZEL" or "PCM"
};

// Memory ZEL, streamed ZEL, and PCM streamed with its head in the memory
// bank.
const E2eSampleCue kE2ePlayableCues[] = {
    {"HeroLines", "Hello", 1, false, "hero_hello.wav", false, "ZEL"},
    {"BGM", "Title", 1, true, "title_theme.wav", false, "ZEL"},
    {"BGM", "ForestAmbience", 2, true, "forest_ambience.wav", true, "PCM"},
    {"BGM", "TitleMemory", 3, false, "title_theme_memory.wav", false, "ZEL"},
    {"BGM", "TitlePcm", 4, false, "title_theme_pcm.wav", false, "PCM"},
};

// Where a cue's sound begins in the render from its start: a sound from
// memory (a zero-latency head too) on the first sample of the start's
// frame, a streamed one on the first sample of the next frame, once its
// first read landed.
std::size_t E2eSoundOffset(const E2eSampleCue& cue)
{
    return cue.stream && !cue.zeroLatency ? std::size_t(kE2eFrame) : 0;
}

std::vector<std::uint8_t> E2eReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The material as the runtime's decoder of its codec gives it, taken to the
// rack's 48 kHz by the runtime's resampler.
std::vector<float> E2eDecodedAndResampled(const E2eSampleCue& cue, std::int64_t startSample = 0,
                                       std::int64_t loopedSamples = 0, std::vector<float>* decodedOut = nullptr)
{
    const fs::path file = SampleProjectBuild::Get().EncodedMaterial(cue.sheet, cue.material, false);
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
    return QivTest::DecodeToRackRate(codec, E2eReadFile(file), 22050, options, decodedOut);
}

QivKestoExPlayerHn E2eCuePlayer(SampleSession& session, const E2eSampleCue& cue, bool byName)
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
std::string E2eRenderPath(const std::string& name)
{
    const char* folder = std::getenv("QIV_RENDER_DIR");
    const fs::path base = folder != nullptr && folder[0] != '\0'
                              ? fs::path(folder)
                              : SampleProjectBuild::Get().folder / "renders";
    fs::create_directories(base);
    return (base / name).string();
}

// How well (dB) the render from sample `at` matches `expected` from its
// sample `skip` on, over `count` samples.
double E2eSoundAt(const std::vector<float>& got, std::size_t at, const std::vector<float>& expected, std::size_t skip,
                  std::size_t count)
{
    const std::vector<float> tail(expected.begin() + static_cast<std::ptrdiff_t>(std::min(skip, expected.size())),
                                  expected.end());
    return QivTest::SignalToDifference(got, at + skip, tail, count);
}

// soxi reads the file and sox's statistics show sound that is not clipped.
void E2eExpectSoxAccepts(const std::string& path, std::int32_t channels)
{
    const std::string info = QivTest::CommandOutput("soxi '" + path + "' 2>&1");
    EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : " + std::to_string(channels)), std::string::npos) << info;
    // The first channel carries the mono sound.
    const std::string stats = QivTest::CommandOutput("sox '" + path + "' -n remix 1 stats 2>&1");
    const auto value = [&stats](const std::string& key) {
        const std::size_t at = stats.find(key);
        return at == std::string::npos ? std::nan("") : std::atof(stats.c_str() + at + key.size());
    };
    EXPECT_GT(value("RMS lev dB"), -60.0) << path << " is silent\n" << stats;
    EXPECT_LT(value("Pk lev dB"), -0.1) << path << " clips\n" << stats;
}

// Writes the session's render as a WAV file and has sox check it.
void E2eWriteAndCheck(const SampleSession& session, const std::string& name)
{
    const std::string path = E2eRenderPath(name + ".wav");
    ASSERT_TRUE(QivTest::WriteFramesAsWav(path, session.Frames(), session.Channels(), 48000)) << path;
    E2eExpectSoxAccepts(path, session.Channels());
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

TEST_F(SampleProjectRender, TheExtendedSampleLoadsAndBuildsWithoutComplaint)
{
    const std::string& log = SampleProjectBuild::Get().log;
    EXPECT_NE(log.find("All builds are completed."), std::string::npos) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // A fresh copy's materials are analysed, and the test's user has no
        // settings file yet.
        if (line.find("[AnalyzeAudio]") != std::string::npos || line.find("UserSettingsFile") != std::string::npos)
            continue;
        EXPECT_EQ(line.find("[Warning]"), std::string::npos) << line;
        EXPECT_EQ(line.find("[Error]"), std::string::npos) << line;
    }
}

TEST_F(SampleProjectRender, EachCueByNameAndByIdIsItsDecodedMaterialFromTheStartFrame)
{
    for (const E2eSampleCue& cue : kE2ePlayableCues) {
        const std::vector<float> expected = E2eDecodedAndResampled(cue);
        ASSERT_GT(expected.size(), 1000u) << cue.name;
        if (cue.zeroLatency) {
            // The whole is far longer than its memory head: a render that
            // ends with the head fails the comparison.
            const SampleProjectBuild& build = SampleProjectBuild::Get();
            ASSERT_LT(fs::file_size(build.EncodedMaterial(cue.sheet, cue.material, true)) * 2,
                      fs::file_size(build.EncodedMaterial(cue.sheet, cue.material, false)));
        }
        for (const bool byName : {true, false}) {
            SCOPED_TRACE(::testing::Message() << cue.sheet << "/" << cue.name << (byName ? " by name" : " by id"));
            SampleSession session(SampleProjectBuild::Get());
            ASSERT_TRUE(session.Started()) << ::testing::PrintToString(session.ErrorIds());
            QivKestoExPlayerHn player = E2eCuePlayer(session, cue, byName);
            // A known gain of the player on top of the cue's own (1.0).
            const float gain = byName ? 1.0F : 0.5F;
            qivKestoExPlayer_SetVolume(player, gain);
            session.Execute(3);
            const std::int64_t start = session.Now();
            ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
            const auto frames = static_cast<std::int32_t>(expected.size() / kE2eFrame + 3);
            session.Execute(frames);
            // The cue's send names its bus through the cue sheet's strings.
            const std::vector<std::string> errors = session.ErrorIds();
            EXPECT_EQ(std::count(errors.begin(), errors.end(), "W2020031100"), 0) << ::testing::PrintToString(errors);
            std::vector<float> scaled = expected;
            for (float& v : scaled)
                v *= gain;
            const std::vector<float> got = session.Channel(0, start);
            EXPECT_GE(QivTest::SignalToDifference(got, E2eSoundOffset(cue), scaled, scaled.size()), 90.0);
            for (std::int32_t c = 1; c < session.Channels(); ++c) {
                const std::vector<float> other = session.Channel(c, start);
                EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](float v) { return v == 0.0F; })) << c;
            }
            if (byName)
                E2eWriteAndCheck(session, std::string(cue.sheet) + "_" + cue.name);
        }
    }
}

TEST_F(SampleProjectRender, AStreamedCueRendersTheSamplesOfItsMemoryTwin)
{
    std::vector<std::vector<float>> renders;
    for (const E2eSampleCue* cue : {&kE2ePlayableCues[1], &kE2ePlayableCues[3]}) {
        SampleSession session(SampleProjectBuild::Get());
        ASSERT_TRUE(session.Started());
        QivKestoExPlayerHn player = session.NewPlayer();
        qivKestoExPlayer_SetCueName(player, session.CueSheet("BGM"), cue->name);
        const std::int64_t start = session.Now();
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        session.Execute(20);
        std::vector<float> got = session.Channel(0, start);
        const std::size_t offset = E2eSoundOffset(*cue);
        EXPECT_TRUE(std::all_of(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(offset),
                                [](float v) { return v == 0.0F; }));
        renders.emplace_back(got.begin() + static_cast<std::ptrdiff_t>(offset), got.end());
    }
    ASSERT_GT(renders[1].size(), 10000u);
    ASSERT_GE(renders[0].size(), 10000u);
    for (std::size_t f = 0; f < 10000; ++f)
        ASSERT_EQ(renders[0][f], renders[1][f]) << "frame " << f;
}

// Another cue sheet's stream bank under this one's name is refused when its
// table of contents is read, naming the file and the cue sheet, instead of
// streaming the wrong sound.
TEST_F(SampleProjectRender, AnotherCueSheetsStreamBankUnderThisOnesNameIsRefused)
{
    SampleProjectBuild swapped = SampleProjectBuild::Get();
    swapped.outputs = swapped.folder / "swapped-bank" / "PC";
    fs::create_directories(swapped.outputs);
    for (const auto& entry : fs::directory_iterator(SampleProjectBuild::Get().outputs))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), swapped.outputs / entry.path().filename(), fs::copy_options::overwrite_existing);
    // The hero's lines' bank, which their cue sheet carries in memory.
    std::vector<std::uint8_t> lines = swapped.Read("HeroLines.kcb");
    const std::int32_t workSize = qivUtf_CalculateWorkSize(lines.data(), std::int64_t(lines.size()));
    std::vector<unsigned char> work(std::size_t(std::max(workSize, 0)));
    QivUtfHn header = qivUtf_Open(lines.data(), std::int64_t(lines.size()), work.data(), std::int32_t(work.size()));
    ASSERT_NE(header, nullptr);
    std::uint32_t length = 0;
    const std::uint8_t* bank = qivUtf_GetData(header, 0, qivUtf_FindColumn(header, "KwbFile"), &length);
    ASSERT_NE(bank, nullptr);
    ASSERT_GE(length, 16u);
    std::ofstream(swapped.outputs / "BGM.kwb", std::ios::binary).write(reinterpret_cast<const char*>(bank), length);
    SampleSession session(swapped);
    EXPECT_FALSE(session.Started());
    const std::vector<std::string> messages = session.Harness().Errors().Messages();
    const auto refused = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("E2027010101:", 0) == 0;
    });
    ASSERT_NE(refused, messages.end()) << ::testing::PrintToString(messages);
    EXPECT_NE(refused->find((swapped.outputs / "BGM.kwb").string() + "' does not belong to the cuesheet(BGM)"),
              std::string::npos)
        << *refused;
}

TEST_F(SampleProjectRender, ALoopRepeatsItsRegionSampleForSample)
{
    // The title as PCM in memory, looping over samples 1024 to 4096.
    const E2eSampleCue cue{"BGM", "TitleLoop", 5, false, "title_theme_loop.wav", false, "PCM"};
    constexpr std::int32_t kFrames = 30;
    std::vector<float> decoded;
    const std::vector<float> expected = E2eDecodedAndResampled(cue, 0, 20000, &decoded);
    ASSERT_GE(decoded.size(), 20000u);
    for (std::size_t k = 0; k < 20000 - 4096; ++k)
        ASSERT_EQ(decoded[4096 + k], decoded[1024 + k % 3072]) << "decoded sample " << 4096 + k;
    SampleSession session(SampleProjectBuild::Get());
    ASSERT_TRUE(session.Started());
    QivKestoExPlayerHn player = E2eCuePlayer(session, cue, true);
    const std::int64_t start = session.Now();
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    session.Execute(kFrames);
    const std::vector<float> got = session.Channel(0, start);
    ASSERT_EQ(got.size(), std::size_t(kFrames * kE2eFrame));
    ASSERT_GT(expected.size(), got.size());
    EXPECT_GE(E2eSoundAt(got, 0, expected, 0, got.size()), 90.0) << "past the loop end at " << 4096 * 48000 / 22050;
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYING);
    E2eWriteAndCheck(session, "BGM_TitleLoop");
}

// Two players start the same cue five server frames apart; the render of
// channel 0 from the first start, the second start's offset in it, the
// playback ids and the players' states at the end.
struct E2eTwoStarts {
    std::vector<float> got;
    std::size_t second = 0;
    QivKestoExPlaybackId ids[2] = {QIVKESTOEX_INVALID_PLAYBACK_ID, QIVKESTOEX_INVALID_PLAYBACK_ID};
    QivKestoExPlayerStatus status[2] = {};
};

E2eTwoStarts E2eStartTwice(const char* name)
{
    E2eTwoStarts result;
    SampleSession session(SampleProjectBuild::Get());
    EXPECT_TRUE(session.Started());
    QivKestoExPlayerHn players[2] = {session.NewPlayer(), session.NewPlayer()};
    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_SetCueName(player, session.CueSheet("BGM"), name);
    const std::int64_t start = session.Now();
    result.ids[0] = qivKestoExPlayer_Start(players[0]);
    session.Execute(5);
    result.second = static_cast<std::size_t>(session.Now() - start);
    result.ids[1] = qivKestoExPlayer_Start(players[1]);
    session.Execute(12);
    result.got = session.Channel(0, start);
    for (int i = 0; i < 2; ++i)
        result.status[i] = qivKestoExPlayer_GetStatus(players[i]);
    E2eWriteAndCheck(session, std::string("BGM_") + name + "_twice");
    return result;
}

// The render from the second start on: the second sound alone after the
// older one faded out over a block, or the first going on alone.
void E2eExpectOneSoundAfterTheSecondStart(const E2eTwoStarts& run, const std::vector<float>& expected,
                                          bool newestWins)
{
    ASSERT_NE(run.ids[0], QIVKESTOEX_INVALID_PLAYBACK_ID);
    // Each sound begins on the first sample of its start's frame.
    EXPECT_GE(E2eSoundAt(run.got, 0, expected, 0, run.second), 90.0) << "the first sound alone";
    const std::size_t count = run.got.size() - run.second - kE2eFadeBlock;
    if (newestWins) {
        EXPECT_GE(E2eSoundAt(run.got, run.second, expected, kE2eFadeBlock, count), 90.0) << "the second sound alone";
    } else {
        const std::size_t after = run.second + kE2eFadeBlock;
        EXPECT_GE(E2eSoundAt(run.got, 0, expected, after, count), 90.0) << "the first sound goes on alone";
    }
}

TEST_F(SampleProjectRender, ACategoryCueLimitStopsTheOldestPlaybackOrRefusesTheNewStart)
{
    // A category with a cue limit of one: the newest start stops the oldest
    // playback, or, with the first playbacks keeping priority, is refused.
    const std::vector<float> expected = E2eDecodedAndResampled(kE2ePlayableCues[4]);
    SCOPED_TRACE("newest wins");
    const E2eTwoStarts newest = E2eStartTwice("Limited");
    E2eExpectOneSoundAfterTheSecondStart(newest, expected, true);
    EXPECT_EQ(newest.status[0], QIVKESTOEXPLAYER_STATUS_PLAYEND) << "stopped by the limit";
    EXPECT_EQ(newest.status[1], QIVKESTOEXPLAYER_STATUS_PLAYING);
    SCOPED_TRACE("first playbacks keep priority");
    const E2eTwoStarts first = E2eStartTwice("LimitedFirst");
    E2eExpectOneSoundAfterTheSecondStart(first, expected, false);
    EXPECT_EQ(first.status[0], QIVKESTOEXPLAYER_STATUS_PLAYING);
    EXPECT_EQ(first.status[1], QIVKESTOEXPLAYER_STATUS_PLAYEND) << "refused";
}

// A voice-limit group of one voice: an equal priority takes the voice away
// from the older sound, whose playback then ends.
TEST_F(SampleProjectRender, AVoiceLimitGroupOfOneKeepsOneVoice)
{
    const std::vector<float> expected = E2eDecodedAndResampled(kE2ePlayableCues[4]);
    const E2eTwoStarts run = E2eStartTwice("Solo");
    E2eExpectOneSoundAfterTheSecondStart(run, expected, true);
    EXPECT_EQ(run.status[1], QIVKESTOEXPLAYER_STATUS_PLAYING);
}

TEST_F(SampleProjectRender, AStopSilencesTheOutputFromItsFrame)
{
    const E2eSampleCue& cue = kE2ePlayableCues[0];
    const std::vector<float> expected = E2eDecodedAndResampled(cue);
    SampleSession session(SampleProjectBuild::Get());
    ASSERT_TRUE(session.Started());
    QivKestoExPlayerHn player = E2eCuePlayer(session, cue, true);
    const std::int64_t start = session.Now();
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    session.Execute(6);
    const std::int64_t stop = session.Now();
    qivKestoExPlayer_Stop(player);
    session.Execute(6);
    const std::vector<float> got = session.Channel(0, start);
    const auto stopAt = static_cast<std::size_t>(stop - start);
    ASSERT_GE(E2eSoundAt(got, 0, expected, 0, stopAt), 90.0) << "what played before the stop";
    ASSERT_GT(expected.size(), stopAt + 6 * kE2eFrame);
    // The sample's cues give no release time: the voice fades out over its
    // next block of 256 samples and is silent after it.
    for (std::size_t f = stopAt; f < stopAt + kE2eFadeBlock; ++f)
        ASSERT_LE(std::fabs(got[f]), std::fabs(expected[f]) + 1e-6F)
            << "frame " << f - stopAt << " after the stop";
    for (std::size_t f = stopAt + kE2eFadeBlock; f < got.size(); ++f)
        ASSERT_EQ(got[f], 0.0F) << "frame " << f - stopAt << " after the stop";
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_STOP);
    E2eWriteAndCheck(session, "HeroLines_Hello_stopped");
}

TEST_F(SampleProjectRender, APlayerDestroyedWhileItsCuePlaysLeavesNoSequenceHoldingIt)
{
    // The title's sequence runs on (its beat-sync and action tracks) after
    // the player and its playback are gone; its next steps must not reach
    // the freed player (the address sanitizer watches).
    SampleSession session(SampleProjectBuild::Get());
    ASSERT_TRUE(session.Started());
    QivKestoExPlayerHn player = session.NewPlayer();
    qivKestoExPlayer_SetCueName(player, session.CueSheet("BGM"), "Title");
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    session.Execute(3);
    session.DestroyPlayer(player);
    const std::int64_t gone = session.Now();
    session.Execute(3);
    const std::vector<float>& frames = session.Frames();
    EXPECT_TRUE(std::all_of(frames.begin() + (gone + kE2eFadeBlock) * session.Channels(), frames.end(),
                            [](float v) { return v == 0.0F; }));
}

TEST_F(SampleProjectRender, AStartTimeSeeksToItsSample)
{
    struct Case {
        const E2eSampleCue* cue;
        std::int64_t milliseconds;
        std::size_t at; // where the sound begins
    };
    // ZEL restarts on its 32-sample frame: 100 ms is sample 2205, frame
    // start 2176; PCM starts on the sample itself. The zero-latency stream
    // starts inside its memory head at once, and in its streamed rest once
    // the first read landed.
    const E2eSampleCue& forest = kE2ePlayableCues[2];
    for (const Case& c : {Case{&kE2ePlayableCues[0], 100, 0}, Case{&kE2ePlayableCues[1], 100, kE2eFrame},
                          Case{&kE2ePlayableCues[4], 100, 0}, Case{&forest, 40, 0}, Case{&forest, 700, kE2eFrame}}) {
        SCOPED_TRACE(::testing::Message() << c.cue->name << " from " << c.milliseconds << " ms");
        const std::int64_t sample = c.milliseconds * 22050 / 1000;
        const std::vector<float> expected = E2eDecodedAndResampled(*c.cue, sample);
        const std::vector<float> whole = E2eDecodedAndResampled(*c.cue);
        SampleSession session(SampleProjectBuild::Get());
        ASSERT_TRUE(session.Started());
        QivKestoExPlayerHn player = E2eCuePlayer(session, *c.cue, true);
        qivKestoExPlayer_SetStartTime(player, c.milliseconds);
        const std::int64_t start = session.Now();
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        const std::size_t count = std::min<std::size_t>(expected.size(), 8 * kE2eFrame);
        session.Execute(static_cast<std::int32_t>(count / kE2eFrame + 2));
        const std::vector<float> got = session.Channel(0, start);
        const std::size_t at = c.at;
        EXPECT_TRUE(std::all_of(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(at),
                                [](float v) { return v == 0.0F; }));
        EXPECT_GE(E2eSoundAt(got, at, expected, 0, count), 90.0);
        EXPECT_LT(E2eSoundAt(got, at, whole, 0, count), 20.0) << "the start time was not applied";
    }
}

// A delay in milliseconds on the player (parameter 149, as a cue's delay
// command sets it) holds the voice back by that many output samples: the
// render is the undelayed one shifted, sample for sample.
TEST_F(SampleProjectRender, AStartDelayShiftsTheSoundByItsSamples)
{
    const E2eSampleCue& cue = kE2ePlayableCues[0];
    std::vector<float> undelayed;
    for (const float ms : {0.0F, 5.0F, 12.5F}) {
        SCOPED_TRACE(::testing::Message() << ms << " ms");
        SampleSession session(SampleProjectBuild::Get());
        ASSERT_TRUE(session.Started());
        QivKestoExPlayerHn player = E2eCuePlayer(session, cue, true);
        if (ms > 0.0F)
            qivKestoExPlayerParameter_SetFloat32(player->parameter, 149, ms);
        const std::int64_t start = session.Now();
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        session.Execute(8);
        const std::vector<float> got = session.Channel(0, start);
        if (ms == 0.0F) {
            undelayed = got;
            ASSERT_TRUE(std::any_of(got.begin(), got.begin() + 64, [](float v) { return v != 0.0F; }));
            continue;
        }
        const auto shift = static_cast<std::size_t>(ms * 48.0F);
        ASSERT_EQ(got.size(), undelayed.size());
        EXPECT_TRUE(std::all_of(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(shift),
                                [](float v) { return v == 0.0F; }));
        for (std::size_t f = shift; f < got.size(); ++f)
            ASSERT_EQ(got[f], undelayed[f - shift]) << "frame " << f;
    }
}

// A copy of the sample whose footsteps are encoded as Opus and AAC for PC.
const SampleProjectBuild& E2eOpusAndAacBuild()
{
    static const SampleProjectBuild& build = SampleProjectBuild::GetEdited("opus-aac", [](const fs::path& project) {
        const fs::path materials = project / "SampleGame.materialinfo";
        std::string text;
        {
            std::ifstream in(materials, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        for (const auto& [material, codec] : {std::pair{"footstep_grass.wav", "SwitchOpus"}, {"footstep_stone.wav", "AAC_M4A"}}) {
            const std::string from = std::string("SelkaName=\"") + material + "\" Channels=\"0\" EncodeType=\"";
            const std::size_t at = text.find(from);
            if (at != std::string::npos)
                text.replace(at + from.size(), text.find('"', at + from.size()) - at - from.size(), codec);
        }
        std::ofstream(materials, std::ios::binary | std::ios::trunc) << text;
    });
    return build;
}

TEST_F(SampleProjectRender, ACueOfACodecWithoutDecoderWarnsThatNoPoolPlaysItAndStaysSilent)
{
    const SampleProjectBuild& build = E2eOpusAndAacBuild();
    ASSERT_TRUE(build.ok) << build.log;
    ASSERT_NE(build.EncodedMaterial("ForestSE", "footstep_grass.wav").extension(), ".zel");
    for (const bool byName : {true, false}) {
        SampleSession session(build);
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

// Retry (Jingles/2) links the win jingle and holds a stop action aimed at
// the ambience (BGM/2). The ambience plays ten frames, then Retry starts on
// another player by name or by id, or on the ambience's own player; the
// render of channel 0 from the ambience's start and Retry's frame in it.
enum class E2eRetryStart { OtherPlayerByName, OtherPlayerById, SamePlayer };

std::vector<float> E2eRetryRender(E2eRetryStart how, bool ambience, std::size_t* retryAt)
{
    SampleSession session(SampleProjectBuild::Get());
    EXPECT_TRUE(session.Started());
    QivKestoExPlayerHn bgm = session.NewPlayer();
    qivKestoExPlayer_SetCueName(bgm, session.CueSheet("BGM"), "ForestAmbience");
    const std::int64_t start = session.Now();
    if (ambience) {
        EXPECT_NE(qivKestoExPlayer_Start(bgm), QIVKESTOEX_INVALID_PLAYBACK_ID);
    }
    session.Execute(10);
    *retryAt = static_cast<std::size_t>(session.Now() - start);
    QivKestoExPlayerHn retry = how == E2eRetryStart::SamePlayer ? bgm : session.NewPlayer();
    if (how == E2eRetryStart::OtherPlayerById)
        qivKestoExPlayer_SetCueId(retry, session.CueSheet("Jingles"), 2);
    else
        qivKestoExPlayer_SetCueName(retry, session.CueSheet("Jingles"), "Retry");
    EXPECT_NE(qivKestoExPlayer_Start(retry), QIVKESTOEX_INVALID_PLAYBACK_ID);
    session.Execute(20);
    return session.Channel(0, start);
}

TEST_F(SampleProjectRender, RetrysStopActionSilencesTheAmbienceWithinABlock)
{
    for (const E2eRetryStart how :
         {E2eRetryStart::OtherPlayerByName, E2eRetryStart::OtherPlayerById, E2eRetryStart::SamePlayer}) {
        SCOPED_TRACE(::testing::Message() << "start " << static_cast<int>(how));
        std::size_t retryAt = 0;
        const std::vector<float> both = E2eRetryRender(how, true, &retryAt);
        std::size_t alone = 0;
        const std::vector<float> jingle = E2eRetryRender(how, false, &alone);
        ASSERT_EQ(alone, retryAt);
        ASSERT_EQ(both.size(), jingle.size());
        ASSERT_GT(both.size(), retryAt + 4 * kE2eFrame);
        // The ambience sounds before Retry; Retry's action has no delay, so
        // from one fade block after Retry's frame the render is Retry alone.
        EXPECT_TRUE(std::any_of(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(retryAt),
                                [](float v) { return v != 0.0F; }));
        for (std::size_t f = retryAt + kE2eFadeBlock; f < both.size(); ++f)
            ASSERT_EQ(both[f], jingle[f]) << "the ambience still sounds " << f - retryAt << " frames after Retry";
    }
}

// Channel 0 of one Jingles cue from its start, on a fresh session.
std::vector<float> E2eJingleRender(const char* cue)
{
    SampleSession session(SampleProjectBuild::Get());
    EXPECT_TRUE(session.Started());
    QivKestoExPlayerHn player = session.NewPlayer();
    qivKestoExPlayer_SetCueName(player, session.CueSheet("Jingles"), cue);
    const std::int64_t start = session.Now();
    EXPECT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID) << cue;
    session.Execute(30);
    return session.Channel(0, start);
}

// Retry's link to the win jingle sits on a track of Retry: Retry plays the
// jingle as Win itself does, from the server frame after Win's own start
// (the link's cue starts at the step after the link's).
TEST_F(SampleProjectRender, RetryPlaysTheWinJingle)
{
    const std::vector<float> win = E2eJingleRender("Win");
    const std::vector<float> retry = E2eJingleRender("Retry");
    ASSERT_EQ(retry.size(), win.size());
    const auto first = [](const std::vector<float>& render) {
        return std::size_t(std::find_if(render.begin(), render.end(), [](float v) { return v != 0.0F; }) -
                           render.begin());
    };
    const std::size_t start = first(win);
    ASSERT_LT(start + 8 * kE2eFrame, win.size());
    ASSERT_LT(first(retry), retry.size()) << "Retry is silent";
    EXPECT_EQ(first(retry), start + kE2eFrame);
    const std::size_t length = win.size() - start - kE2eFrame;
    for (std::size_t f = 0; f < length; ++f)
        ASSERT_EQ(retry[start + kE2eFrame + f], win[start + f]) << "Retry differs from Win " << f << " frames in";
}

// A listener at the origin and a source left or right of it, held by the
// player with pan type 1 (by 3D position): the cue sounds on that side.
TEST_F(SampleProjectRender, AThreeDimensionalSourceTakesACueToItsSide)
{
    for (const float x : {-10.0F, 10.0F}) {
        SCOPED_TRACE(::testing::Message() << "source at x = " << x);
        SampleSession session(SampleProjectBuild::Get());
        ASSERT_TRUE(session.Started());
        ASSERT_GE(session.Channels(), 2);
        QivKestoEx3dListenerHn listener = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
        QivKestoEx3dSourceHn source = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
        ASSERT_NE(listener, nullptr);
        ASSERT_NE(source, nullptr);
        qivKestoEx3dListener_Update(listener);
        const QivKestoExVector at{x, 0.0F, 0.0F};
        qivKestoEx3dSource_SetPosition(source, &at);
        // Beyond the minimum distance all of the sound is directional, and
        // within the maximum it stays audible.
        source->pendingOverrides.values[QIVKESTOEX_3D_OVERRIDE_MIN_DISTANCE] = std::bit_cast<std::uint32_t>(5.0F);
        source->pendingOverrides.values[QIVKESTOEX_3D_OVERRIDE_MAX_DISTANCE] = std::bit_cast<std::uint32_t>(50.0F);
        source->dirty = 1;
        qivKestoEx3dSource_Update(source);
        QivKestoExPlayerHn player = E2eCuePlayer(session, kE2ePlayableCues[0], true);
        qivKestoExPlayer_Set3dListenerHn(player, listener);
        qivKestoExPlayer_Set3dSourceHn(player, source);
        constexpr std::int32_t kPublicPanType = 5;
        qivKestoExPlayer_SetParameterFloat32(player, kPublicPanType, 1.0F);
        const std::int64_t start = session.Now();
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        session.Execute(10);
        double energy[2] = {0.0, 0.0};
        for (std::int32_t c = 0; c < 2; ++c)
            for (const float v : session.Channel(c, start))
                energy[c] += double(v) * v;
        const std::size_t near = x < 0.0F ? 0 : 1;
        EXPECT_GT(energy[near], 0.0);
        EXPECT_GT(energy[near], 100.0 * energy[1 - near]) << energy[0] << " left, " << energy[1] << " right";
        qivKestoExPlayer_StopWithoutReleaseTime(player);
        session.Execute(2);
        qivKestoExPlayer_Set3dSourceHn(player, nullptr);
        qivKestoExPlayer_Set3dListenerHn(player, nullptr);
        qivKestoEx3dSource_Destroy(source);
        qivKestoEx3dListener_Destroy(listener);
    }
}

} // namespace
