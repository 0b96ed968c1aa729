#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket/TcpSocket.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/DamagedTables.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

// In-game preview as a user tries it: QivKestoForgeC runs a script that
// starts in-game preview while a game asks it for its binaries. The tool
// uses the ports that in-game preview fixes: it connects to a game over TCP
// on port 2003 of the address the script names, and listens for a browser
// game on port 2002 of 127.0.0.1. The games over TCP listen on an address
// of this test program's own, so that another run on this machine, or a
// game a user runs on 127.0.0.1, is not in their way; the browser game's
// case takes turns with the same case of other runs on this machine. Where
// another program holds the port a case needs, the case is skipped.
namespace {

namespace fs = std::filesystem;
using namespace QivPreviewTest;
using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;
namespace Net = Qivx::Platform;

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

// Waits until the game listens; true when it could not, since another
// program holds the in-game port of its address.
bool GamePortTaken(GameProcess& game, std::string& listening)
{
    listening = game.WaitForLine("listening on");
    return listening.empty() && Has(game.Errors(), "preview_game: cannot listen on");
}

// A port bound and not listened on: no other program can listen there
// meanwhile, and a connection to it is refused.
class BoundPort {
public:
    BoundPort(const std::string& address, std::uint16_t port) : socket_(Net::OpenTcpSocket())
    {
        if (socket_ != Net::kNoSocket) {
            Net::SetSocketReuseAddress(socket_);
            bound_ = Net::BindSocket(socket_, address.c_str(), port);
        }
    }
    ~BoundPort() { Release(); }
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;
    bool Bound() const { return bound_; }
    void Release()
    {
        if (socket_ != Net::kNoSocket)
            Net::CloseSocket(socket_);
        socket_ = Net::kNoSocket;
        bound_ = false;
    }

private:
    Net::SocketHandle socket_;
    bool bound_ = false;
};

// A network of this thread's own while it lives, its loopback up: the port
// the protocol fixes is then this case's alone, whatever else the machine
// runs, and the programs it starts from this thread share it. Needs the
// right to make one (root, as CI runs); Made() says whether it was.
class OwnNetwork {
public:
    OwnNetwork()
    {
        before_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (before_ < 0 || ::unshare(CLONE_NEWNET) != 0)
            return;
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback{};
        std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
        made_ = probe >= 0 && ::ioctl(probe, SIOCGIFFLAGS, &loopback) == 0 &&
                (loopback.ifr_flags |= IFF_UP, ::ioctl(probe, SIOCSIFFLAGS, &loopback) == 0);
        if (probe >= 0)
            ::close(probe);
    }
    ~OwnNetwork()
    {
        if (before_ >= 0) {
            (void)::setns(before_, CLONE_NEWNET);
            ::close(before_);
        }
    }
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;
    bool Made() const { return made_; }

private:
    int before_ = -1;
    bool made_ = false;
};

class PreviewFixedPortEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override { ASSERT_TRUE(SampleProjectBuild::Get().ok) << SampleProjectBuild::Get().log; }
};

TEST_F(PreviewFixedPortEndToEnd, AGameGetsFreshBinariesAndAVolumeChangeReachesItsNextRound)
{
    const std::string script = std::string(kWaitingScript) + R"(kf.call('start_ingame_preview', target_config_type='pc', ip_address=kf.call('get_script_argument'))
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
    const std::string address = OwnLoopbackAddress();
    GameProcess game({"--ingame", "--address", address, "--cuesheet", "BGM:" + guid, "--cue", "TitleLoop",
                      "--rounds", "2", "--step", "--play-ms", "3000"},
                     "wav:" + wav.string());
    ASSERT_TRUE(game.Started());
    std::string listening;
    if (GamePortTaken(game, listening))
        GTEST_SKIP() << "another program holds the in-game port: " << game.Errors();
    ASSERT_EQ(listening, "listening on " + address + ":2003") << game.Errors();
    ASSERT_TRUE(tool.Start(address));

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
    // The tool's goodbye ends its session; the game ends with its input.
    EXPECT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected") << game.Lines();
    game.CloseInput();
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

// A streamed cue plays in the game from the bank the tool built for in-game
// preview, found below the folder the game is given; without one the game
// says which bank it lacks. A bank of the right name that is another cue
// sheet's (renamed) is refused by what the in-game cue sheet knows of its
// streamed waves, naming both files, and one cut in the middle of its first
// wave is refused naming it; neither is said to be attached, nothing is
// streamed from it and the game ends with 1, saying nothing but the refusal.
TEST_F(PreviewFixedPortEndToEnd, AStreamedCuePlaysFromTheBankTheToolBuilt)
{
    const std::string script = std::string(kWaitingScript) + R"(kf.call('start_ingame_preview', target_config_type='pc', ip_address=kf.call('get_script_argument'))
wait('played')
kf.call('stop_ingame_preview')
)";
    enum class Banks { TheTools, None, AnotherSheets, CutShort };
    for (const Banks banks : {Banks::TheTools, Banks::None, Banks::AnotherSheets, Banks::CutShort}) {
        SCOPED_TRACE(banks == Banks::TheTools        ? "--banks given"
                     : banks == Banks::None          ? "no --banks"
                     : banks == Banks::AnotherSheets ? "Jingles.kwb"
                                                     : "BGM.kwb cut in its first wave");
        const bool refused = banks == Banks::AnotherSheets || banks == Banks::CutShort;
        ToolRun tool(script);
        const std::string guid = tool.CueSheetGuid("BGM");
        ASSERT_FALSE(guid.empty());
        const fs::path wav = tool.Work() / "game.wav";
        const fs::path other = tool.Work() / "other" / "BGM.kwb";
        const std::string address = OwnLoopbackAddress();
        std::vector<std::string> arguments{"--ingame", "--address", address, "--cuesheet", "BGM:" + guid,
                                           "--cue", "ForestAmbience", "--play-ms", "1500"};
        if (banks == Banks::TheTools)
            arguments.insert(arguments.end(), {"--banks", tool.Work().string()});
        if (banks == Banks::AnotherSheets) {
            fs::create_directories(other.parent_path());
            fs::copy_file(SampleProjectBuild::Get().outputs / "Jingles.kwb", other);
            arguments.insert(arguments.end(), {"--banks", other.parent_path().string()});
        }
        if (banks == Banks::CutShort) {
            const std::string built = ReadText(SampleProjectBuild::Get().outputs / "BGM.kwb");
            const std::vector<std::uint8_t> bank(built.begin(), built.end());
            const std::vector<QivTest::DamagedCopy> cut = QivTest::DamagedStreamBanks(bank);
            ASSERT_FALSE(cut.empty());
            fs::create_directories(other.parent_path());
            const std::vector<std::uint8_t>& bytes = cut.front().bytes;
            std::ofstream(other, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            arguments.insert(arguments.end(), {"--banks", other.parent_path().string()});
        }
        GameProcess game(arguments, "wav:" + wav.string());
        ASSERT_TRUE(game.Started());
        std::string listening;
        if (GamePortTaken(game, listening))
            GTEST_SKIP() << "another program holds the in-game port: " << game.Errors();
        ASSERT_TRUE(tool.Start(address));
        EXPECT_EQ(game.WaitForLine("cue sheet BGM result"), "cue sheet BGM result 1") << game.Lines() << tool.Output();
        const std::string bank = banks == Banks::TheTools
                                     ? game.WaitForLine("attached stream bank BGM from ")
                                     : game.WaitForLine("cannot read the stream bank BGM of cue sheet BGM");
        if (banks == Banks::TheTools) {
            EXPECT_TRUE(Has(bank, "inGamePreview/")) << game.Lines();
        } else if (banks == Banks::None) {
            EXPECT_EQ(bank, "cannot read the stream bank BGM of cue sheet BGM: no --banks folder is given")
                << game.Lines();
        } else {
            EXPECT_EQ(bank, "cannot read the stream bank BGM of cue sheet BGM: " + other.string()) << game.Lines();
        }
        EXPECT_EQ(game.WaitForLine("rounds done"), "rounds done") << game.Lines();
        tool.MakeFile("played");
        EXPECT_EQ(tool.Finish(), 0) << tool.Output();
        game.CloseInput();
        if (!refused) {
            EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Lines();
        }
        const int code = game.Finish();
        if (refused) {
            EXPECT_EQ(code, 1) << game.Lines() << game.Errors();
            EXPECT_TRUE(Has(game.Errors(), banks == Banks::AnotherSheets
                                               ? "E2027010101:The KWB file '" + other.string() +
                                                     "' does not belong to the cuesheet(BGM)"
                                               : "E2027010102:The KWB file '" + other.string() + "' is damaged"))
                << game.Errors();
            EXPECT_EQ(Occurrences(game.Errors(), "preview_game: E"), 1u) << game.Errors();
            EXPECT_FALSE(Has(game.Errors(), "E2010100706")) << game.Errors();
            EXPECT_FALSE(Has(game.Lines(), "attached stream bank")) << game.Lines();
            EXPECT_TRUE(Has(game.Lines(), "cue ForestAmbience not played in round 1: a stream bank of cue sheet BGM "
                                          "was refused"))
                << game.Lines();
        } else {
            EXPECT_EQ(code, 0) << game.Errors();
        }
        if (banks != Banks::TheTools)
            continue;
        // The cue is heard, not the silence of a bank never attached.
        EXPECT_FALSE(Has(game.Errors(), "W2010053100")) << game.Errors();
        const Render render = ReadRender(wav);
        ASSERT_GT(render.channels, 0);
        float peak = 0.0F;
        for (float sample : render.samples)
            peak = std::max(peak, std::abs(sample));
        EXPECT_GT(peak, 0.01F);
    }
}

// The game plays through the KCF's mixer: an edit of the EQ bus's volume
// while the cue plays reaches it at once and is heard as its step.
TEST_F(PreviewFixedPortEndToEnd, ABusVolumeEditWhileTheGamePlaysIsHeardAsItsLevelStep)
{
    const std::string script = std::string(kWaitingScript) + R"(kf.call('start_ingame_preview', target_config_type='pc', ip_address=kf.call('get_script_argument'))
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
    const std::string address = OwnLoopbackAddress();
    // The game plays the cue until the test ends it, once the render held
    // the edit for half a second.
    GameProcess game({"--ingame", "--address", address, "--cuesheet", "BGM:" + guid, "--cue", "TitleLoop",
                      "--play-ms", "600000"},
                     "wav:" + wav.string());
    ASSERT_TRUE(game.Started());
    std::string listening;
    if (GamePortTaken(game, listening))
        GTEST_SKIP() << "another program holds the in-game port: " << game.Errors();
    ASSERT_EQ(listening, "listening on " + address + ":2003") << game.Errors();
    ASSERT_TRUE(tool.Start(address));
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
    const std::string script = std::string(kWaitingScript) + R"(address = kf.call('get_script_argument')
first = kf.request('start_ingame_preview', {'target_config_type': 'pc', 'ip_address': address})
open('first_' + first.get('status'), 'w').close()
wait('listening')
kf.call('start_ingame_preview', target_config_type='pc', ip_address=address)
wait('served')
kf.call('stop_ingame_preview')
)";
    ToolRun tool(script);
    const std::string guid = tool.CueSheetGuid("BGM");
    ASSERT_FALSE(guid.empty());
    // Nothing listens on the port until the game does.
    const std::string address = OwnLoopbackAddress();
    BoundPort held(address, 2003);
    if (!held.Bound())
        GTEST_SKIP() << "another program holds port 2003 of " << address;
    ASSERT_TRUE(tool.Start(address));
    ASSERT_TRUE(tool.WaitForFile("first_error")) << tool.Output();
    held.Release();
    GameProcess game({"--ingame", "--address", address, "--cuesheet", "BGM:" + guid, "--cue", "TitleLoop",
                      "--play-ms", "500"},
                     "null");
    ASSERT_TRUE(game.Started());
    std::string listening;
    if (GamePortTaken(game, listening))
        GTEST_SKIP() << "another program holds the in-game port: " << game.Errors();
    ASSERT_EQ(listening, "listening on " + address + ":2003") << game.Errors();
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
    // The tool listens on 127.0.0.1:2002 whoever runs it: in a network of
    // this case's own, no other run or program can hold that port.
    const OwnNetwork network;
    if (!network.Made())
        GTEST_SKIP() << "no network of its own could be made (it needs root)";
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    ASSERT_TRUE(tool.Start());
    browser.start(QIV_SYSTEM_PYTHON, QStringList{QIV_BROWSER_GAME_SCRIPT, "ws://127.0.0.1:2002/",
                                                 QString::fromStdString(Hex(versionReply)),
                                                 QString::fromStdString(Hex(request)),
                                                 QString::fromStdString(stream.string())});
    ASSERT_TRUE(browser.waitForStarted(static_cast<int>(std::chrono::milliseconds(kPatience).count())));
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
    tool.MakeFile("served");
    const int toolCode = tool.Finish();
    EXPECT_EQ(browser.exitCode(), 0) << browser.readAll().toStdString() << tool.Output();
    EXPECT_TRUE(listening || QivTest::CommandOutput("ss -ltn 2>/dev/null").empty()) << "the listener was never seen";
    EXPECT_EQ(toolCode, 0) << tool.Output();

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

}  // namespace
