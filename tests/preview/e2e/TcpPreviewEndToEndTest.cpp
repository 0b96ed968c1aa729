#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

// Previewing on a game over TCP as the README's recipe sets it up: the
// user's project settings tie the sample's PC target (by its id) to a
// preview setting, and that setting previews at the game's address instead
// of the internal previewer. A script starts the cue many times, the game
// dies under it (SIGTERM, then SIGKILL) and comes back, and the script plays
// again.
namespace {

namespace fs = std::filesystem;
using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

// The argument is the number of starts. Each start must reach "2" and each
// stop "4"; the cue is stopped once the test heard it in the game's render,
// and started again once the render fell silent after it. Then, twice: the
// cue plays, the test ends the game, the status answers "4", a play without
// a game fails (its status answers "-1"), and a play on the game started
// again reaches "2".
const char* const kTcpScript = R"(import os, time
import qivkfscript as kf
os.chdir(os.path.dirname(kf.call('get_script_file_path')))
cue = kf.call('find_object', type='Cue', name='TitleLoop')

def status():
    return kf.request('get_playback_status', {'cue': cue}).get('data')

def wait_for(wanted, what):
    end = time.time() + 120
    while time.time() < end:
        if status() == wanted:
            return
        time.sleep(0.02)
    raise SystemExit(what + ': the status never answered ' + wanted + ' but ' + str(status()))

def wait_file(name):
    end = time.time() + 120
    while not os.path.exists(name):
        if time.time() > end:
            raise SystemExit('no ' + name)
        time.sleep(0.01)

for start in range(int(kf.call('get_script_argument'))):
    kf.call('start_playback_cue', cue=cue)
    wait_for('2', 'start ' + str(start))
    wait_file('heard' + str(start))
    kf.call('stop_all')
    wait_for('4', 'stop ' + str(start))
    open('stopped' + str(start), 'w').close()
    wait_file('ended' + str(start))
for game in range(2):
    kf.call('start_playback_cue', cue=cue)
    wait_for('2', 'game ' + str(game))
    open('playing' + str(game), 'w').close()
    wait_file('gone' + str(game))
    wait_for('4', 'game ' + str(game) + ' gone')
    started = kf.request('start_playback_cue', {'cue': cue})
    if started.get('message') != 'Failed to connect to the previewer process.':
        raise SystemExit('a play without a game answers ' + str(started))
    if status() != '-1':
        raise SystemExit('a play without a game answers ' + str(status()))
    open('noticed' + str(game), 'w').close()
    wait_file('back' + str(game))
    kf.call('start_playback_cue', cue=cue)
    wait_for('2', 'game ' + str(game) + ' back')
kf.call('stop_all')
wait_for('4', 'the last stop')
)";

// Frames each start is heard for: a fifth of a second.
constexpr std::size_t kHeard = 12;

class PreviewOverTcpEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override { ASSERT_TRUE(SampleProjectBuild::Get().ok) << SampleProjectBuild::Get().log; }
};

TEST_F(PreviewOverTcpEndToEnd, EveryStartPlaysAndAGameThatDiesIsNoticedAndReachedAgain)
{
    constexpr int kStarts = 50;
    ToolRun tool(kTcpScript);
    const std::string address = OwnLoopbackAddress();
    ASSERT_TRUE(SetUpTcpPreview(tool.Work() / "SampleGame", tool.Work() / "home", address));
    const std::vector<std::string> arguments{"--address", address, "--port", "2001"};
    const fs::path firstRender = tool.Work() / "first.wav";
    auto game = std::make_unique<GameProcess>(arguments, "wav:" + firstRender.string());
    ASSERT_TRUE(game->Started());
    ASSERT_EQ(game->WaitForLine("listening on"), "listening on " + address + ":2001") << game->Errors();
    ASSERT_TRUE(tool.Start(std::to_string(kStarts)));

    // Each start is heard, and its end too, before the script goes on. The
    // render is looked at from the end of the playback before.
    const std::vector<float> material = LoopMaterial(SampleProjectBuild::Get());
    GrowingRender growing(firstRender);
    std::size_t from = 0;
    // The first playback from there on, and whether a silent frame followed.
    Segment playback;
    bool ended = false;
    const auto read = [&] {
        growing.Read();
        const std::vector<Segment> segments = growing.Segments(material, from);
        if (segments.empty()) {
            // Nothing sounded so far: nothing before the end starts a playback.
            from = growing.Frames();
            playback = Segment{};
            ended = false;
            return;
        }
        playback = segments.front();
        ended = playback.start / kFrame + playback.frames < growing.Frames();
    };
    for (int start = 0; start < kStarts; ++start) {
        const std::string n = std::to_string(start);
        ASSERT_TRUE(tool.WaitFor([&] {
            read();
            return playback.frames >= kHeard;
        })) << "start " << n << " was not heard\n" << tool.Output();
        tool.MakeFile("heard" + n);
        ASSERT_TRUE(tool.WaitForFile("stopped" + n)) << tool.Output();
        ASSERT_TRUE(tool.WaitFor([&] {
            read();
            return ended;
        })) << "start " << n << " did not end in the render\n" << tool.Output();
        from = playback.start / kFrame + playback.frames;
        tool.MakeFile("ended" + n);
    }

    for (int round = 0; round < 2; ++round) {
        const std::string n = std::to_string(round);
        ASSERT_TRUE(tool.WaitForFile("playing" + n)) << tool.Output();
        if (round == 0)
            game->Terminate();
        else
            game->Kill();
        tool.MakeFile("gone" + n);
        ASSERT_TRUE(tool.WaitForFile("noticed" + n)) << tool.Output();
        game = std::make_unique<GameProcess>(arguments, "null");
        ASSERT_EQ(game->WaitForLine("listening on"), "listening on " + address + ":2001") << game->Errors();
        tool.MakeFile("back" + n);
    }
    // The plays without a game failed: so does the run.
    ASSERT_EQ(tool.Finish(), 1) << tool.Output();

    const std::string output = tool.Output();
    // Each loss once, naming the target; the play without a game fails with
    // the connection's own words, and no line names a menu.
    EXPECT_EQ(Occurrences(output, "[start_playback_cue] Failed to connect to the previewer process."), 2u) << output;
    EXPECT_EQ(Occurrences(output, "ExitCode = EXIT_FAILURE (1)"), 1u) << output;
    const std::string lost = "[Preview]The connection to the preview target [PC] (" + address + ") was lost";
    EXPECT_EQ(Occurrences(output, lost), 2u) << output;
    EXPECT_EQ(Occurrences(output, "[Preview]Connection process failed."), 2u) << output;
    EXPECT_EQ(Occurrences(output, "menu ["), 0u) << output;
    // Fifty stops while the cue plays, each asked of its voice once.
    EXPECT_EQ(Occurrences(output, "E2009010525"), 0u) << output;
    // A failed connect gives its reason first, then the summary.
    EXPECT_LT(output.find("[Preview]Connection process failed."),
              output.find("[Preview]Failed to connect to the previewer process."))
        << output;
    // The transport's own error of each failed attempt is logged once, with
    // that attempt: none follows the summary of a failed one or comes later.
    const std::string refused = "E2016071438";
    EXPECT_EQ(Occurrences(output, refused), 2u) << output;
    for (std::size_t at = output.find(refused); at != std::string::npos; at = output.find(refused, at + 1)) {
        const std::size_t summary = output.find("[Preview]Failed to connect to the previewer process.", at);
        EXPECT_LT(summary, output.find(refused, at + 1)) << "the error is logged after its attempt\n" << output;
        EXPECT_NE(summary, std::string::npos) << "the error is logged after its attempt\n" << output;
    }

    // The first game heard every start.
    const Render render = ReadRender(firstRender);
    ASSERT_GT(render.channels, 0) << game->Errors();
    const std::vector<Segment> segments =
        FindSegments(render.Channel(LoudestChannel(render)), LoopMaterial(SampleProjectBuild::Get()));
    std::size_t heard = 0;
    for (const Segment& s : segments)
        heard += s.correlation > 0.99 ? 1 : 0;
    EXPECT_GE(heard, std::size_t(kStarts)) << segments.size() << " segments";
}

} // namespace
