#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

// Previewing a cue as a new user tries it: QivKestoForgeC loads a copy of
// the sample and runs a script that plays a cue, waits for it to play,
// stops everything and waits for it to end, while the program's own runtime
// plays into a WAV file. The script stops the cue once the test heard a
// second of it in the render and ends once the render went on for a second
// after the stop (files pass the word), however slowly the machine renders.
namespace {

using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

// The cue's path is the script's argument; the status answers 2 while the
// cue plays, 4 once nothing plays it and -1 when its start failed.
const std::string kCueScript = std::string(kWaitingScript) + R"(

path = kf.call('get_script_argument')
cue = kf.call('get_object_from_path', object_path=path)
if not cue:
    raise SystemExit('No cue at ' + path)

def wait_for(wanted):
    end = time.time() + 120
    while time.time() < end:
        status = kf.request('get_playback_status', {'cue': cue}).get('data')
        if status == wanted:
            return
        if status == '-1':
            raise SystemExit('The cue at ' + path + ' did not start')
        time.sleep(0.05)
    raise SystemExit('The cue at ' + path + ' never reached status ' + wanted)
)";

const std::string kScript = std::string(kCueScript) + R"(
kf.call('start_playback_cue', cue=cue)
wait_for('2')
wait('heard')
kf.call('stop_all')
wait_for('4')
open('stopped', 'w').close()
wait('rendered')
)";

// A second of the render.
constexpr std::size_t kSecond = 60;

constexpr const char* kLoopCue = "/WorkUnits/Music/CueSheetFolder/BGM/TitleLoop";

// Before the play: the cue's own bus map sends the cue to the reverb bus.
const char* const kWetSetUp = R"(import qivkfscript as kf
cue = kf.call('get_object_from_path', object_path=kf.call('get_script_argument'))
kf.call('set_value', target=kf.call('create_custom_busmap', cue=cue), field='DspBusName0', value='Reverb')
)";

// How long the render rings on once the sound fell 20 dB below its loudest
// 10 ms block, until it falls 60 dB below it: a release is over at once, a
// reverb lasts.
double RingSeconds(const std::vector<float>& out)
{
    constexpr std::size_t kBlock = 480;
    std::vector<double> levels;
    for (std::size_t at = 0; at + kBlock <= out.size(); at += kBlock)
        levels.push_back(std::sqrt(Dot(&out[at], &out[at], kBlock) / double(kBlock)));
    if (levels.empty())
        return 0.0;
    const double loudest = *std::max_element(levels.begin(), levels.end());
    const auto lastAbove = [&](double level) {
        std::size_t last = 0;
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i] > level)
                last = i;
        return last;
    };
    return double(lastAbove(loudest * 0.001) - lastAbove(loudest * 0.1)) * double(kBlock) / 48000.0;
}

// The script's run on the looping cue into the WAV file: a second of the
// cue, the stop, a second more.
::testing::AssertionResult PlayAndStop(ToolRun& tool, const std::filesystem::path& wav)
{
    const std::vector<float> material = LoopMaterial(SampleProjectBuild::Get());
    GrowingRender growing(wav);
    if (!tool.Start(kLoopCue))
        return ::testing::AssertionFailure() << "the program did not start";
    if (!tool.WaitFor([&] {
            growing.Read();
            const std::vector<Segment> segments = growing.Segments(material);
            return !segments.empty() && segments.front().frames >= kSecond;
        }))
        return ::testing::AssertionFailure() << "the cue was never heard for a second\n" << tool.Output();
    tool.MakeFile("heard");
    if (!tool.WaitForFile("stopped"))
        return ::testing::AssertionFailure() << "the cue never stopped\n" << tool.Output();
    growing.Read();
    const std::size_t stopped = growing.Frames();
    if (!tool.WaitFor([&] {
            growing.Read();
            return growing.Frames() >= stopped + kSecond;
        }))
        return ::testing::AssertionFailure() << "the render ended with the stop\n" << tool.Output();
    tool.MakeFile("rendered");
    return ::testing::AssertionSuccess();
}

class CuePreviewEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override { ASSERT_TRUE(SampleProjectBuild::Get().ok) << SampleProjectBuild::Get().log; }
};

// The render's path is relative, as the README gives it: it names a file
// below the folder the program was started in, not the program's own.
TEST_F(CuePreviewEndToEnd, AScriptPlaysACueThroughTheProgramsRuntimeAndStopsIt)
{
    ToolRun tool(kScript);
    std::filesystem::create_directory(tool.Work() / "out");
    const std::filesystem::path wav = tool.Work() / "out/preview.wav";
    tool.SetEnvironment("QIV_AUDIO_OUT", "wav:out/preview.wav");
    ASSERT_TRUE(PlayAndStop(tool, wav));
    ASSERT_EQ(tool.Finish(), 0) << tool.Output();

    const Render render = ReadRender(wav);
    ASSERT_GT(render.channels, 0) << tool.Output();
    const std::vector<float> out = render.Channel(LoudestChannel(render));
    const std::vector<Segment> segments = FindSegments(out, LoopMaterial(SampleProjectBuild::Get()));
    ASSERT_FALSE(segments.empty()) << "nothing was heard";
    EXPECT_GT(segments.front().correlation, 0.99) << "the cue's material at " << segments.front().start;
    // About a second of the loop, then the stop and its release: the last
    // half second of the file is silent.
    const std::size_t tail = std::min<std::size_t>(out.size(), 24000);
    const float loudest =
        std::abs(*std::max_element(out.end() - static_cast<std::ptrdiff_t>(tail), out.end(),
                                   [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_LT(loudest, 1e-5F);
    const std::size_t heard = std::count_if(out.begin(), out.end(), [](float s) { return std::abs(s) > 1e-4F; });
    EXPECT_GT(heard, 24000u) << "the cue played for less than half a second";
    EXPECT_LT(RingSeconds(out), 0.05) << "the dry cue rang on after its stop";
}

// The cue sent to the reverb bus, which sends to the master: the preview
// renders through the project's mixer, so the stop leaves the reverb's tail.
// The sample as it is: its snapshot "Indoor" has a reverb bus and no master
// bus, and the send mirrored into it reaches the mixer's.
TEST_F(CuePreviewEndToEnd, ACueSentToTheReverbBusLeavesATailAfterItsStop)
{
    ToolRun tool(std::string(kWetSetUp) + kScript);
    const std::filesystem::path wav = tool.Work() / "preview.wav";
    tool.SetEnvironment("QIV_AUDIO_OUT", "wav:" + wav.string());
    ASSERT_TRUE(PlayAndStop(tool, wav));
    ASSERT_EQ(tool.Finish(), 0) << tool.Output();
    EXPECT_FALSE(Has(tool.Output(), "ERR#")) << tool.Output();
    EXPECT_FALSE(Has(tool.Output(), "Destination bus is not found")) << tool.Output();

    const Render render = ReadRender(wav);
    ASSERT_GT(render.channels, 0) << tool.Output();
    const std::vector<float> out = render.Channel(LoudestChannel(render));
    EXPECT_GT(RingSeconds(out), 0.5) << "no reverb tail after the stop";
}

// A user trying a cue again and again: play it, wait for it to play, stop
// everything. A stop lands anywhere in the runtime's frame; wherever, it
// stops the cue without an error.
TEST_F(CuePreviewEndToEnd, RoundsOfPlayAndStopAllLogNoError)
{
    ToolRun tool(std::string(kCueScript) + R"(
for _ in range(100):
    kf.call('start_playback_cue', cue=cue)
    wait_for('2')
    time.sleep(0.05)
    kf.call('stop_all')
wait_for('4')
)");
    tool.SetEnvironment("QIV_AUDIO_OUT", "null");
    ASSERT_TRUE(tool.Start(kLoopCue));
    ASSERT_EQ(tool.Finish(), 0) << tool.Output();
    EXPECT_FALSE(Has(tool.Output(), "E2009010525")) << tool.Output();
    EXPECT_FALSE(Has(tool.Output(), "[Error]")) << tool.Output();
}

// An output that cannot be used fails the cue's start: its status answers
// -1, so the script's wait ends at once instead of waiting for a play.
TEST_F(CuePreviewEndToEnd, AnUnknownCueOrAnUnusableOutputEndsTheRunWithALineNamingIt)
{
    {
        ToolRun tool(kScript);
        tool.SetEnvironment("QIV_AUDIO_OUT", "null");
        ASSERT_TRUE(tool.Start("/WorkUnits/Music/CueSheetFolder/BGM/NoSuchCue"));
        EXPECT_EQ(tool.Finish(), 1);
        EXPECT_TRUE(Has(tool.Output(), "No cue at /WorkUnits/Music/CueSheetFolder/BGM/NoSuchCue")) << tool.Output();
    }
    struct Case {
        const char* value;
        std::string said; // {work}: the folder the program was started in
    };
    for (const Case& c : {Case{"bogus", "QIV_AUDIO_OUT=\"bogus\" names no audio output"},
                          Case{"wav:no-such-folder/cue.wav", "QIV_AUDIO_OUT=\"wav:no-such-folder/cue.wav\": cannot "
                                                             "create \"{work}/no-such-folder/cue.wav\""}}) {
        SCOPED_TRACE(c.value);
        ToolRun tool(kScript);
        std::string said = c.said;
        if (const std::size_t at = said.find("{work}"); at != std::string::npos)
            said.replace(at, 6, std::filesystem::canonical(tool.Work()).string());
        tool.SetEnvironment("QIV_AUDIO_OUT", c.value);
        ASSERT_TRUE(tool.Start(kLoopCue));
        EXPECT_EQ(tool.Finish(), 1) << tool.Output();
        const std::string output = tool.Output();
        EXPECT_TRUE(Has(output, said)) << output;
        // The start is answered with that failure.
        EXPECT_TRUE(Has(output, "[start_playback_cue] Failed to connect to the previewer process.")) << output;
    }
}

// A script that starts a cue and goes on whatever the start answered: a WAV
// output that is no regular file is refused with a line naming it, and the
// run's end says that a start failed and fails.
TEST_F(CuePreviewEndToEnd, AStartThatFoundNoOutputFailsTheRunEvenWhenTheScriptIgnoresIt)
{
    const std::string script = std::string(kWaitingScript) + R"(
cue = kf.call('get_object_from_path', object_path=kf.call('get_script_argument'))
kf.call('start_playback_cue', cue=cue)
)";
    ToolRun tool(script);
    const std::string folder = std::filesystem::canonical(tool.Work()).string();
    tool.SetEnvironment("QIV_AUDIO_OUT", "wav:" + folder);
    ASSERT_TRUE(tool.Start(kLoopCue));
    EXPECT_EQ(tool.Finish(), 1) << tool.Output();
    const std::string output = tool.Output();
    EXPECT_TRUE(Has(output, "cannot create \"" + folder + "\": it is not a regular file")) << output;
    EXPECT_EQ(Occurrences(output, "A start of the internal previewer failed (QIV_AUDIO_OUT=\"wav:" + folder + "\""), 1u)
        << output;
}

// The statuses the cue went through after its start, until it answered -1
// (a limit for a hang only), into the file "statuses".
const std::string kStatusScript = std::string(kCueScript) + R"(
kf.call('start_playback_cue', cue=cue)
seen = []
for _ in range(1200):
    status = kf.request('get_playback_status', {'cue': cue}).get('data')
    if not seen or seen[-1] != status:
        seen.append(status)
    if status == '-1':
        break
    time.sleep(0.05)
kf.call('stop_all')
open('statuses', 'w').write(' '.join(seen))
)";

// A WAV file that does not take what the preview plays into it: the run
// says so once, naming the file and why, the looping cue that still plays
// answers -1, and the run fails. The writes fail for real: below a
// file-size limit smaller than the header from the first write (no file is
// left), past a larger one while the cue plays, after a good start.
TEST_F(CuePreviewEndToEnd, AWavOutputWhoseWritesFailIsSaidOnceAndFailsTheRun)
{
    struct Case {
        const char* name;
        std::uint64_t limit; // bytes
    };
    for (const Case& c : {Case{"a limit below the header", 20}, Case{"a file-size limit", 2u << 20}}) {
        SCOPED_TRACE(c.name);
        ToolRun tool(kStatusScript);
        const std::string path = (tool.Work() / "cue.wav").string();
        tool.SetEnvironment("QIV_AUDIO_OUT", "wav:" + path);
        tool.SetFileSizeLimit(c.limit);
        ASSERT_TRUE(tool.Start(kLoopCue));
        EXPECT_EQ(tool.Finish(), 1) << tool.Output();
        const std::string output = tool.Output();
        EXPECT_EQ(Occurrences(output, "The internal previewer's output failed: cannot write \"" + path +
                                          "\": File too large"),
                  1u)
            << output;
        std::ifstream statuses(tool.Work() / "statuses");
        const std::string seen((std::istreambuf_iterator<char>(statuses)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(seen.size() >= 2 && seen.compare(seen.size() - 2, 2, "-1") == 0) << seen << "\n" << output;
        if (c.limit < 44) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "a file without its header";
        } else {
            // Finished all the same: the header counts the frames the file holds.
            std::ifstream wav(path, std::ios::binary);
            unsigned char header[44] = {};
            ASSERT_TRUE(wav.read(reinterpret_cast<char*>(header), sizeof header));
            std::uint64_t data = 0;
            for (int at = 43; at >= 40; --at)
                data = data << 8 | header[at];
            const std::uint64_t size = std::filesystem::file_size(path);
            EXPECT_GT(data, 0u);
            EXPECT_LE(44 + data, size);
            EXPECT_LE(size, c.limit);
        }
    }
}

} // namespace
