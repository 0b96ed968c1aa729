#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

// In-game preview as a user tries it: QivKestoForgeC runs a script that
// starts in-game preview while a game asks it for its binaries. The tool
// connects to the ports in-game preview fixes (2003 to a game over TCP;
// 2002 is where a browser game finds the tool), so these tests hold a
// lock of their own and never run beside each other.
namespace {

namespace fs = std::filesystem;
using namespace QivPreviewTest;
using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex(const Bytes& bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

class PreviewFixedPortEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override { ASSERT_TRUE(SampleProjectBuild::Get().ok) << SampleProjectBuild::Get().log; }
};

} // namespace

TEST_F(PreviewFixedPortEndToEnd, AGameGetsFreshBinariesAndAVolumeChangeReachesItsNextRound)
{
    const std::string script = std::string(kWaitingScript) + R"(kf.call('start_ingame_preview', target_config_type='pc', ip_address='127.0.0.1')
wait('played')
cue = kf.call('find_object', type='Cue', name='TitleLoop')
kf.call('set_value', target=cue, field='Volume', value='0.5011872')
open('edited', 'w').close()
wait('second')
kf.call('stop_ingame_preview')
open('stopped', 'w').close()
)";
    ToolRun tool(script);
    const std::string guid = tool.CueSheetGuid("BGM");
    ASSERT_FALSE(guid.empty());
    const fs::path wav = tool.Work() / "game.wav";
    GameProcess game({"--ingame", "--cuesheet", "BGM:" + guid, "--cue", "TitleLoop", "--rounds", "2", "--step",
                      "--play-ms", "3000"},
                     "wav:" + wav.string());
    ASSERT_TRUE(game.Started());
    ASSERT_EQ(game.WaitForLine("listening on"), "listening on 127.0.0.1:2003") << game.Errors();
    ASSERT_TRUE(tool.Start());

    // The game's first round plays what the tool built for it.
    EXPECT_EQ(game.WaitForLine("kcf result"), "kcf result 1") << game.Lines() << tool.Output();
    EXPECT_EQ(game.WaitForLine("cue sheet BGM result"), "cue sheet BGM result 1") << game.Lines() << tool.Output();
    ASSERT_EQ(game.WaitForLine("playing TitleLoop round 1"), "playing TitleLoop round 1") << game.Lines();
    tool.MakeFile("played");
    ASSERT_TRUE(tool.WaitForFile("edited")) << tool.Output();
    // The next round asks for the cue sheet again and gets it rebuilt.
    game.WriteLine("next");
    EXPECT_EQ(game.WaitForLine("released cue sheet BGM"), "released cue sheet BGM") << game.Lines();
    EXPECT_EQ(game.WaitForLine("cue sheet BGM result"), "cue sheet BGM result 1") << game.Lines() << tool.Output();
    ASSERT_EQ(game.WaitForLine("playing TitleLoop round 2"), "playing TitleLoop round 2") << game.Lines();
    EXPECT_EQ(game.WaitForLine("rounds done"), "rounds done") << game.Lines();
    tool.MakeFile("second");
    ASSERT_TRUE(tool.WaitForFile("stopped")) << tool.Output();
    EXPECT_EQ(tool.Finish(), 0) << tool.Output();
    const std::string output = tool.Output();
    EXPECT_TRUE(Has(output, "[Preview]Stop the In-Game Preview")) << output;
    EXPECT_TRUE(Has(output, "[Preview]The In-Game Preview has been stopped.")) << output;
    EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Lines();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();

    // Two playbacks of the cue's material, the second 6.02 dB lower; the
    // game plays them through the sample's mixer, whose EQ bus raises the
    // material's tone.
    const Render render = ReadRender(wav);
    ASSERT_GT(render.channels, 0);
    const std::vector<float> material = LoopMaterial(SampleProjectBuild::Get());
    const std::vector<Segment> segments = FindSegments(render.Channel(LoudestChannel(render)), material);
    ASSERT_EQ(segments.size(), 2u);
    for (const Segment& s : segments) {
        EXPECT_GT(s.correlation, 0.995) << "the cue's material at " << s.start;
        EXPECT_GT(s.gains.size(), 24u);
    }
    EXPECT_NEAR(Db(GainOver(segments[1], 2, 24) / GainOver(segments[0], 2, 24)), -6.02, 0.1);
}

// The game plays through the KCF's mixer: an edit of the EQ bus's volume
// while the cue plays reaches it at once and is heard as its step.
TEST_F(PreviewFixedPortEndToEnd, ABusVolumeEditWhileTheGamePlaysIsHeardAsItsLevelStep)
{
    const std::string script = std::string(kWaitingScript) + R"(kf.call('start_ingame_preview', target_config_type='pc', ip_address='127.0.0.1')
wait('played')
mixer = kf.call('find_object', type='DspSetting', name='Mixer')
eq = kf.call('get_child_object', parent=mixer, type='DspBus', name='EQ')
kf.call('set_value', target=eq, field='Volume', value='0.5011872')
wait('done')
kf.call('stop_ingame_preview')
)";
    ToolRun tool(script);
    const std::string guid = tool.CueSheetGuid("BGM");
    ASSERT_FALSE(guid.empty());
    const fs::path wav = tool.Work() / "game.wav";
    // The game plays the cue until the test ends it, once the render held
    // the edit for half a second.
    GameProcess game({"--ingame", "--cuesheet", "BGM:" + guid, "--cue", "TitleLoop", "--play-ms", "600000"},
                     "wav:" + wav.string());
    ASSERT_TRUE(game.Started());
    ASSERT_EQ(game.WaitForLine("listening on"), "listening on 127.0.0.1:2003") << game.Errors();
    ASSERT_TRUE(tool.Start());
    EXPECT_EQ(game.WaitForLine("kcf result"), "kcf result 1") << game.Lines() << tool.Output();
    EXPECT_EQ(game.WaitForLine("mixer"), "mixer Mixer") << game.Lines();
    ASSERT_EQ(game.WaitForLine("playing TitleLoop round 1"), "playing TitleLoop round 1") << game.Lines();
    const std::vector<float> material = LoopMaterial(SampleProjectBuild::Get());
    GrowingRender growing(wav);
    const auto heard = [](const Segment& s) { return s.gains.size() >= 30; };
    ASSERT_TRUE(tool.WaitFor(PlaybackReaches(growing, material, 0, heard))) << "the cue was never heard\n"
                                                                            << tool.Output();
    tool.MakeFile("played");
    EXPECT_TRUE(tool.WaitFor(PlaybackReaches(growing, material, 0, HeardFor(-6.02, 30))))
        << "the bus's volume was never heard\n" << tool.Output();
    tool.MakeFile("done");
    EXPECT_EQ(tool.Finish(), 0) << tool.Output();
    game.CloseInput();
    EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Lines();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();

    // One playback: the bus's level before the edit, then 6.02 dB lower.
    const Render render = ReadRender(wav);
    ASSERT_GT(render.channels, 0);
    const std::vector<Segment> segments = FindSegments(render.Channel(LoudestChannel(render)), material);
    ASSERT_EQ(segments.size(), 1u);
    const Segment& s = segments.front();
    ASSERT_GT(s.gains.size(), 60u);
    EXPECT_NEAR(Db(GainOver(s, s.gains.size() - 12, s.gains.size() - 2) / GainOver(s, 2, 12)), -6.02, 0.1);
}

// The usual order: the script starts in-game preview before the game
// listens. That start fails and leaves preview as it was, so the next start,
// once the game listens, connects and serves the game's requests.
TEST_F(PreviewFixedPortEndToEnd, AStartBeforeTheGameListensFailsAndTheNextOneServesTheGame)
{
    const std::string script = std::string(kWaitingScript) + R"(first = kf.request('start_ingame_preview', {'target_config_type': 'pc', 'ip_address': '127.0.0.1'})
open('first_' + first.get('status'), 'w').close()
wait('listening')
kf.call('start_ingame_preview', target_config_type='pc', ip_address='127.0.0.1')
wait('served')
kf.call('stop_ingame_preview')
)";
    ToolRun tool(script);
    const std::string guid = tool.CueSheetGuid("BGM");
    ASSERT_FALSE(guid.empty());
    ASSERT_TRUE(tool.Start());
    ASSERT_TRUE(tool.WaitForFile("first_error")) << tool.Output();
    GameProcess game({"--ingame", "--cuesheet", "BGM:" + guid, "--cue", "TitleLoop", "--play-ms", "500"}, "null");
    ASSERT_TRUE(game.Started());
    ASSERT_EQ(game.WaitForLine("listening on"), "listening on 127.0.0.1:2003") << game.Errors();
    tool.MakeFile("listening");
    EXPECT_EQ(game.WaitForLine("kcf result"), "kcf result 1") << game.Lines() << tool.Output();
    EXPECT_EQ(game.WaitForLine("cue sheet BGM result"), "cue sheet BGM result 1") << game.Lines() << tool.Output();
    tool.MakeFile("served");
    // The first request's failure makes the run's exit code 1.
    EXPECT_EQ(tool.Finish(), 1) << tool.Output();
    const std::string output = tool.Output();
    EXPECT_TRUE(Has(output, "[Preview]Failed to start in-game preview")) << output;
    EXPECT_FALSE(Has(output, "Playback and stop from QIV Kesto Forge is not possible")) << output;
    EXPECT_TRUE(Has(output, "[Preview]The In-Game Preview has been stopped.")) << output;
}

TEST_F(PreviewFixedPortEndToEnd, ABrowserGameReachesTheToolOverWebSocketAndGetsTheKcf)
{
    const std::string script = R"(import os, time
import qivkfscript as kf
os.chdir(os.path.dirname(kf.call('get_script_file_path')))
kf.call('start_ingame_preview', target_config_type='webgl', ip_address='127.0.0.1')
for _ in range(2400):
    if os.path.exists('served'):
        break
    time.sleep(0.05)
kf.call('stop_ingame_preview')
)";
    ToolRun tool(script);
    const Bytes versionReply = PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION)
                                   .Text(QIVKESTO_PARAM_VERSION_STRING, "browser")
                                   .Build();
    const Bytes request = PacketBuilder(QIVKESTO_PACKET_KCF_REQUEST)
                              .Int(QIVKESTO_PARAM_SIZE, 8 * 1024 * 1024)
                              .Int(QIVKESTO_PARAM_NUM_CATEGORIES, 0xFFFF)
                              .Text(QIVKESTO_PARAM_KCB_NAME, "")
                              .Int(QIVKESTO_PARAM_REQUEST_ID, 21)
                              .Int(QIVKESTO_PARAM_TARGET_ID, 0)
                              .Build();
    const fs::path stream = tool.Work() / "stream.bin";
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    ASSERT_TRUE(tool.Start());
    browser.start(QIV_SYSTEM_PYTHON, QStringList{QIV_BROWSER_GAME_SCRIPT, "ws://127.0.0.1:2002/",
                                                 QString::fromStdString(Hex(versionReply)),
                                                 QString::fromStdString(Hex(request)),
                                                 QString::fromStdString(stream.string())});
    ASSERT_TRUE(browser.waitForStarted(5000));
    // While the browser is connected the tool listens on this machine only.
    bool listening = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!browser.waitForFinished(50) && std::chrono::steady_clock::now() < end) {
        const std::string sockets = QivTest::CommandOutput("ss -ltn 2>/dev/null");
        if (listening || !Has(sockets, ":2002 "))
            continue;
        listening = true;
        EXPECT_TRUE(Has(sockets, "127.0.0.1:2002")) << sockets;
        EXPECT_FALSE(Has(sockets, "0.0.0.0:2002")) << sockets;
        EXPECT_FALSE(Has(sockets, "*:2002")) << sockets;
    }
    EXPECT_EQ(browser.state(), QProcess::NotRunning);
    EXPECT_EQ(browser.exitCode(), 0) << browser.readAll().toStdString() << tool.Output();
    EXPECT_TRUE(listening || QivTest::CommandOutput("ss -ltn 2>/dev/null").empty()) << "the listener was never seen";
    tool.MakeFile("served");
    EXPECT_EQ(tool.Finish(), 0) << tool.Output();

    // What came over the WebSocket: the KCF upload, whole, then the result.
    const std::string bytes = ReadText(stream);
    const Bytes received(bytes.begin(), bytes.end());
    const std::string kcf = ReadText(tool.BuiltKcf());
    const Bytes built(kcf.begin(), kcf.end());
    ASSERT_FALSE(built.empty()) << tool.Output();
    EXPECT_TRUE(Has(tool.Output(), "KCF has been transferred. (" + tool.BuiltKcf().string() + ")")) << tool.Output();
    Bytes data;
    bool begun = false;
    int results = 0;
    for (std::size_t at = 0; at + 32 <= received.size();) {
        const QivKestoPacketHeader h = HeaderOf(Bytes(received.begin() + static_cast<std::ptrdiff_t>(at),
                                                      received.begin() + static_cast<std::ptrdiff_t>(at + 32)));
        if (h.size < 32 || at + h.size > received.size())
            break;
        if (h.kind == QIVKESTO_PACKET_REQUESTED_KCF)
            begun = true;
        if (h.kind == QIVKESTO_PACKET_REQUESTED_KCF + 2)
            data.insert(data.end(), received.begin() + static_cast<std::ptrdiff_t>(at + 32),
                        received.begin() + static_cast<std::ptrdiff_t>(at + h.size));
        if (h.kind == QIVKESTO_PACKET_KCF_REPLY)
            ++results;
        at += h.size;
    }
    EXPECT_TRUE(begun);
    EXPECT_EQ(results, 1);
    ASSERT_GE(data.size(), built.size());
    const auto differ = std::mismatch(built.begin(), built.end(), data.begin());
    EXPECT_EQ(differ.first, built.end()) << "the bytes are the built KCF's; they differ at "
                                         << (differ.first - built.begin()) << " of " << built.size() << ", "
                                         << received.size() << " bytes received";
}
