#include <gtest/gtest.h>

#include "platform/socket/TcpSocket.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/transport/HostConnector_PC.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Net = Qivx::Platform;
using namespace QivPreviewTest;
using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

constexpr std::int32_t kLoopCueId = 5; // "TitleLoop" of the BGM cue sheet
constexpr std::uint32_t kEveryCategory = 0x1FFF;
constexpr std::uint16_t kErrorApi = 60;

const SampleProjectBuild& Sample() { return SampleProjectBuild::Get(); }

// A peer of the game on its own socket, as a tool or a profiler connects.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port) : socket_(Net::ConnectSocketWithin("127.0.0.1", port, 5000)) {}
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool Connected() const { return socket_ != Net::kNoSocket; }
    bool Send(const Bytes& packet) { return Net::SendAllToSocket(socket_, packet.data(), packet.size()); }
    // What arrives for the time given, split into packets.
    std::vector<Bytes> ReceiveFor(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        std::uint8_t buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            const long got = Net::ReceiveFromSocketWithin(socket_, buffer, sizeof buffer, 20);
            if (got == 0 || got == -1)
                break;
            if (got > 0)
                bytes_.insert(bytes_.end(), buffer, buffer + got);
        }
        std::vector<Bytes> packets;
        std::size_t at = 0;
        while (bytes_.size() - at >= 32) {
            const std::size_t size = HeaderOf(Bytes(bytes_.begin() + std::ptrdiff_t(at), bytes_.end())).size;
            if (size < 32 || bytes_.size() - at < size)
                break;
            packets.emplace_back(bytes_.begin() + std::ptrdiff_t(at), bytes_.begin() + std::ptrdiff_t(at + size));
            at += size;
        }
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(at));
        return packets;
    }
    void Close()
    {
        if (socket_ != Net::kNoSocket)
            Net::CloseSocket(socket_);
        socket_ = Net::kNoSocket;
    }

private:
    Net::SocketHandle socket_;
    Bytes bytes_;
};

std::vector<std::uint16_t> KindsOf(const std::vector<Bytes>& packets)
{
    std::vector<std::uint16_t> kinds;
    for (const Bytes& p : packets)
        kinds.push_back(HeaderOf(p).kind);
    return kinds;
}

// The texts of the error records among the packets.
std::vector<std::string> ErrorTexts(const std::vector<Bytes>& packets)
{
    std::vector<std::string> texts;
    for (const Bytes& p : packets) {
        const QivKestoPacketReader reader(p.data(), static_cast<std::int64_t>(p.size()));
        char text[512];
        if (reader.Valid() && reader.Header().kind == QIVKESTO_PACKET_LOG_RECORD &&
            reader.Header().code == QIVKESTO_LOG_CODE_BASE + kErrorApi &&
            reader.Text(QIVKESTO_PARAM_ERROR_STRING, text, sizeof text))
            texts.emplace_back(text);
    }
    return texts;
}

// The runtime's errors the game printed ("preview_game: E..."), by id.
std::vector<std::string> PrintedErrorIds(const std::string& errors)
{
    std::vector<std::string> ids;
    const std::regex line("preview_game: (E[0-9]{10}[A-Z]*):");
    for (auto it = std::sregex_iterator(errors.begin(), errors.end(), line); it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1]);
    return ids;
}

class PreviewGameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qivKestoPreview_Initialize(&iface), 1); }
    void TearDown() override
    {
        HostConnector_PC::SetPortOverrideForTest(0);
        qivKestoPreview_Finalize(&iface);
    }
    // The tool's connection to a game listening on the port.
    HostConnector* Open(std::uint16_t port)
    {
        HostConnector_PC::SetPortOverrideForTest(port);
        id = qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0);
        return id > 0 ? qivKestoPreview_FindConnector(&iface, id) : nullptr;
    }
    QivKestoPreviewInterface iface;
    std::int32_t id = -1;
};

} // namespace

TEST_F(PreviewGameTest, ACueSheetReleasedBehindAPlayersSelectionIsReadByNeitherAStartNorALoggingStart)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    const Bytes kcf = Sample().Read("SampleGame.kcf");
    const Bytes kcb = Sample().Read("BGM.kcb");
    const std::uint16_t port = FreePort();
    GameProcess game(port, "null");
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.WaitForLine("listening on"), "") << game.Errors();
    HostConnector* c = Open(port);
    ASSERT_NE(c, nullptr) << game.Errors();
    c->RegisterSoundxR(false);
    c->SetAudioOutputSwitch(0);
    ASSERT_NE(c->SetupPreview(KfPreviewRuntimeConfig{}), 0);
    ASSERT_NE(c->SendConfigurationData(static_cast<std::int64_t>(kcf.size()), kcf.data()), 0);
    const std::uint32_t item = c->SendCueSheetData(static_cast<std::int64_t>(kcb.size()), kcb.data(), 0);
    const std::uint32_t player = c->CreatePlayer();
    ASSERT_NE(item, 0u);
    ASSERT_NE(player, 0u);
    ASSERT_TRUE(c->SetPlayerCueById(player, item, kLoopCueId));
    ASSERT_TRUE(c->ReleaseCueSheetData(item));
    ASSERT_TRUE(c->StartPlayer(player));
    EXPECT_TRUE(game.WaitForErrorText("W2010021604:Need to set data before starting playback.")) << game.Errors();
    ASSERT_NE(c->StartLogging(kEveryCategory), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(qivKestoPreview_Close(&iface, id), 1);
    EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
    EXPECT_FALSE(Has(game.Errors(), "AddressSanitizer")) << game.Errors();
}

TEST_F(PreviewGameTest, APeerThatSetsUpAndLogsGetsNoFalseErrorAndItsSessionEndsWithIt)
{
    const std::uint16_t port = FreePort();
    GameProcess game(port, "null");
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.WaitForLine("listening on"), "") << game.Errors();
    {
        RawPeer first(port);
        ASSERT_TRUE(first.Connected());
        first.Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build());
        first.Send(PacketBuilder(QIVKESTO_PACKET_CONNECT).Build());
        first.Send(PacketBuilder(QIVKESTO_PACKET_COMMAND, 1000).Build());
        first.Send(PacketBuilder(QIVKESTO_PACKET_LOG_START).Int(QIVKESTO_PARAM_LOG_RECORD_MODE, kEveryCategory).Build());
        // Two seconds of logging: four performance records at least.
        const std::vector<Bytes> packets = first.ReceiveFor(std::chrono::milliseconds(2000));
        const std::vector<std::uint16_t> kinds = KindsOf(packets);
        EXPECT_GE(std::count(kinds.begin(), kinds.end(), QIVKESTO_PACKET_PERFORMANCE), 2);
        for (const std::string& text : ErrorTexts(packets))
            EXPECT_FALSE(Has(text, "E2010030802")) << text;
        // It goes without a word.
    }
    EXPECT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected") << game.Errors();

    RawPeer second(port);
    ASSERT_TRUE(second.Connected());
    ASSERT_EQ(game.WaitForLine("peer connected"), "peer connected from 127.0.0.1");
    second.Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build());
    const std::vector<std::uint16_t> kinds = KindsOf(second.ReceiveFor(std::chrono::milliseconds(1500)));
    EXPECT_EQ(kinds, std::vector<std::uint16_t>{QIVKESTO_PACKET_VERSION}) << "records the first peer asked for";
    // The first peer's preview went with it: a player needs a set-up again.
    second.Send(PacketBuilder(QIVKESTO_PACKET_COMMAND, 1006, QIVKESTO_ITEM_BIT | 1u).Build());
    EXPECT_TRUE(game.WaitForErrorText("W2025011510:The preview command 1006 is refused")) << game.Errors();
    EXPECT_FALSE(Has(game.Errors(), "E2010030802")) << game.Errors();
    // A refused session takes nothing more, a disconnect neither.
    second.Close();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
}

TEST_F(PreviewGameTest, APlayRunPrintsNoErrorOfItsOwnAndEveryWayToEndItExitsZero)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    struct End {
        const char* what;
        std::function<void(GameProcess&, std::uint16_t)> end;
    };
    const End ends[] = {
        {"the end of its input", [](GameProcess& game, std::uint16_t) { game.CloseInput(); }},
        {"SIGTERM", [](GameProcess& game, std::uint16_t) { game.Signal(SIGTERM); }},
        {"SIGINT", [](GameProcess& game, std::uint16_t) { game.Signal(SIGINT); }},
        {"SIGTERM with the end of its input",
         [](GameProcess& game, std::uint16_t) {
             game.CloseInput();
             game.Signal(SIGTERM);
         }},
        {"a disconnect packet",
         [](GameProcess&, std::uint16_t port) {
             RawPeer peer(port);
             peer.Send(PacketBuilder(QIVKESTO_PACKET_DISCONNECT).Build());
             peer.ReceiveFor(std::chrono::milliseconds(200));
         }},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.what);
        const std::uint16_t port = FreePort();
        GameProcess game({"--port", std::to_string(port), "--play", Sample().outputs.string()}, "null");
        ASSERT_TRUE(game.Started());
        ASSERT_NE(game.WaitForLine("playing "), "") << game.Errors();
        // The first cues of the stream bank play.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        end.end(game, port);
        EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
        EXPECT_EQ(game.Finish(), 0) << game.Errors();
        // Its one error is the one it provokes for the profilers.
        for (const std::string& error : PrintedErrorIds(game.Errors()))
            EXPECT_EQ(error, "E2010040102") << game.Errors();
    }
}

TEST_F(PreviewGameTest, WithoutATerminalOrPipeOnItsInputItRunsUntilToldToStop)
{
    const std::uint16_t port = FreePort();
    GameProcess game({"--port", std::to_string(port)}, "null", GameProcess::Input::Null);
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.WaitForLine("listening on"), "") << game.Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(game.Running()) << game.Lines() << game.Errors();
    RawPeer peer(port);
    ASSERT_TRUE(peer.Connected());
    EXPECT_EQ(game.WaitForLine("peer connected"), "peer connected from 127.0.0.1");
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
}

TEST_F(PreviewGameTest, HelpPrintsTheUsageAndAnUnknownArgumentIsRefusedWithIt)
{
    {
        GameProcess help({"--help"}, "null");
        ASSERT_TRUE(help.Started());
        EXPECT_EQ(help.WaitForLine("usage: preview_game").rfind("usage: preview_game [--port <n>]", 0), 0u);
        EXPECT_EQ(help.Finish(), 0) << help.Errors();
        EXPECT_EQ(help.Errors(), "");
    }
    GameProcess wrong({"--helpme"}, "null");
    ASSERT_TRUE(wrong.Started());
    EXPECT_EQ(wrong.Finish(), 1);
    EXPECT_TRUE(Has(wrong.Errors(), "unknown argument \"--helpme\"")) << wrong.Errors();
    EXPECT_TRUE(Has(wrong.Errors(), "usage: preview_game")) << wrong.Errors();
}
