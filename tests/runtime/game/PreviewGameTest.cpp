#include <gtest/gtest.h>

#include "platform/socket/TcpSocket.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/transport/HostConnector_PC.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/BankHeaderCopies.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/XmlRoundTrip.h"

#include <signal.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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
    explicit RawPeer(std::uint16_t port)
        : socket_(Net::ConnectSocketWithin("127.0.0.1", port,
                                           static_cast<int>(std::chrono::milliseconds(kPatience).count())))
    {
    }
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool Connected() const { return socket_ != Net::kNoSocket; }
    bool Send(const Bytes& packet) { return Net::SendAllToSocket(socket_, packet.data(), packet.size()); }
    // The end of what it sends; it still reads.
    bool EndInput() { return Net::ShutdownSocketSending(socket_); }
    // Receives until the packets received so far satisfy `enough`, the game
    // closes the connection or the time for a hang is up; every packet.
    const std::vector<Bytes>& ReceiveUntil(const std::function<bool(const std::vector<Bytes>&)>& enough)
    {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::uint8_t buffer[4096];
        while (!enough(packets_) && std::chrono::steady_clock::now() < end) {
            const long got = Net::ReceiveFromSocketWithin(socket_, buffer, sizeof buffer, 20);
            if (got == 0 || got == -1) {
                closed_ = true;
                break;
            }
            if (got > 0)
                bytes_.insert(bytes_.end(), buffer, buffer + got);
            std::size_t at = 0;
            while (bytes_.size() - at >= 32) {
                const std::size_t size = HeaderOf(Bytes(bytes_.begin() + std::ptrdiff_t(at), bytes_.end())).size;
                if (size < 32 || bytes_.size() - at < size)
                    break;
                packets_.emplace_back(bytes_.begin() + std::ptrdiff_t(at), bytes_.begin() + std::ptrdiff_t(at + size));
                at += size;
            }
            bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(at));
        }
        return packets_;
    }
    // Whether the game closed the connection, as it does when it ends.
    bool WaitForClose()
    {
        ReceiveUntil([this](const std::vector<Bytes>&) { return closed_; });
        return closed_;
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
    std::vector<Bytes> packets_;
    bool closed_ = false;
};

std::vector<std::uint16_t> KindsOf(const std::vector<Bytes>& packets)
{
    std::vector<std::uint16_t> kinds;
    for (const Bytes& p : packets)
        kinds.push_back(HeaderOf(p).kind);
    return kinds;
}

std::size_t CountOfKind(const std::vector<Bytes>& packets, std::uint16_t kind)
{
    const std::vector<std::uint16_t> kinds = KindsOf(packets);
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

// The log records the tool's connection received while logging.
std::atomic<int> gLogRecords{0};
void CountLogRecord(std::uint32_t, const std::uint8_t*) { ++gLogRecords; }

// A game started on a port of the system's choosing, and that port once it
// listens (0 when it did not).
std::uint16_t ListeningPort(GameProcess& game) { return LoopbackPortOf(game.WaitForLine("listening on")); }

// Whether any sample of what the WAV device wrote so far sounds.
bool Sounds(GrowingRender& render)
{
    const std::vector<float>& samples = render.Read().samples;
    return std::any_of(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 1e-4F; });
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

TEST_F(PreviewGameTest, ACueSheetReleasedBehindAPlayersSelectionIsReadByNeitherAStartNorALoggingStart)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    const Bytes kcf = Sample().Read("SampleGame.kcf");
    const Bytes kcb = Sample().Read("BGM.kcb");
    GameProcess game(0, "null");
    ASSERT_TRUE(game.Started());
    const std::uint16_t port = ListeningPort(game);
    ASSERT_NE(port, 0) << game.Errors();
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
    // The logging start's first record says the game has run it, and with it
    // the dump of its state, before the close ends the session.
    gLogRecords = 0;
    c->SetLogRecordCallback(CountLogRecord);
    ASSERT_NE(c->StartLogging(kEveryCategory), 0);
    EXPECT_TRUE(WaitUntil([] { return gLogRecords.load() > 0; }, kPatience)) << game.Errors();
    EXPECT_EQ(qivKestoPreview_Close(&iface, id), 1);
    EXPECT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected") << game.Errors();
    game.CloseInput();
    EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
    EXPECT_FALSE(Has(game.Errors(), "AddressSanitizer")) << game.Errors();
}

TEST_F(PreviewGameTest, APeerThatSetsUpAndLogsGetsNoFalseErrorAndItsSessionEndsWithIt)
{
    GameProcess game(0, "null");
    ASSERT_TRUE(game.Started());
    const std::uint16_t port = ListeningPort(game);
    ASSERT_NE(port, 0) << game.Errors();
    {
        RawPeer first(port);
        ASSERT_TRUE(first.Connected());
        first.Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build());
        first.Send(PacketBuilder(QIVKESTO_PACKET_CONNECT).Build());
        first.Send(PacketBuilder(QIVKESTO_PACKET_COMMAND, 1000).Build());
        first.Send(PacketBuilder(QIVKESTO_PACKET_LOG_START).Int(QIVKESTO_PARAM_LOG_RECORD_MODE, kEveryCategory).Build());
        // A second of logging at least: two performance records, half a
        // second apart.
        const std::vector<Bytes>& packets = first.ReceiveUntil(
            [](const std::vector<Bytes>& got) { return CountOfKind(got, QIVKESTO_PACKET_PERFORMANCE) >= 2; });
        EXPECT_GE(CountOfKind(packets, QIVKESTO_PACKET_PERFORMANCE), 2u);
        for (const std::string& text : ErrorTexts(packets))
            EXPECT_FALSE(Has(text, "E2010030802")) << text;
        // It goes without a word.
    }
    EXPECT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected") << game.Errors();

    RawPeer second(port);
    ASSERT_TRUE(second.Connected());
    ASSERT_EQ(game.WaitForLine("peer connected"), "peer connected from 127.0.0.1");
    // The first peer's preview went with it: a player needs a set-up again,
    // and the refused session ends with the closing packets. Whatever the
    // game still had for the first peer, or logs for it (the refusal's
    // warning), would come before them: it sends in the order it writes.
    second.Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build());
    second.Send(PacketBuilder(QIVKESTO_PACKET_COMMAND, 1006, QIVKESTO_ITEM_BIT | 1u).Build());
    const std::vector<std::uint16_t> kinds = KindsOf(second.ReceiveUntil(
        [](const std::vector<Bytes>& got) { return CountOfKind(got, QIVKESTO_PACKET_CLOSE_SECOND) > 0; }));
    EXPECT_EQ(kinds, (std::vector<std::uint16_t>{QIVKESTO_PACKET_VERSION, QIVKESTO_PACKET_CLOSE,
                                                 QIVKESTO_PACKET_CLOSE_SECOND}))
        << "records the first peer asked for";
    EXPECT_TRUE(game.WaitForErrorText("W2025011510:The preview command 1006 is refused")) << game.Errors();
    EXPECT_FALSE(Has(game.Errors(), "E2010030802")) << game.Errors();
    // A refused session takes nothing more, a disconnect neither.
    second.Close();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
}

// Script runs one after another, as a tool's scripts reach the game: each
// asks for the version, sends a few packets and ends with a disconnect
// packet, closing at once or once the game has closed; the next connects the
// moment the last one has gone, or while it is still connected, and waits in
// the listener's queue. Every one is answered, the game outlives all of them
// and listens after each.
TEST_F(PreviewGameTest, AGameOutlivesEveryPeerAndServesOneThatConnectsTheMomentTheLastOneGoes)
{
    GameProcess game(0, "null");
    ASSERT_TRUE(game.Started());
    const std::uint16_t port = ListeningPort(game);
    ASSERT_NE(port, 0) << game.Errors();
    const auto versionAnswered = [](const std::vector<Bytes>& got) {
        return CountOfKind(got, QIVKESTO_PACKET_VERSION) > 0;
    };
    // Every third run connects the next peer early, the last one too.
    constexpr int kRuns = 50;
    static_assert(kRuns % 3 == 2);
    std::unique_ptr<RawPeer> waiting;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::unique_ptr<RawPeer> peer = waiting != nullptr ? std::move(waiting) : std::make_unique<RawPeer>(port);
        ASSERT_TRUE(peer->Connected()) << game.Errors();
        ASSERT_TRUE(peer->Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build()));
        EXPECT_EQ(CountOfKind(peer->ReceiveUntil(versionAnswered), QIVKESTO_PACKET_VERSION), 1u) << game.Errors();
        peer->Send(PacketBuilder(QIVKESTO_PACKET_CONNECT).Build());
        peer->Send(PacketBuilder(QIVKESTO_PACKET_COMMAND, 1000).Build());
        peer->Send(PacketBuilder(QIVKESTO_PACKET_LOG_STOP).Build());
        if (run % 3 == 1)
            waiting = std::make_unique<RawPeer>(port);
        peer->Send(PacketBuilder(QIVKESTO_PACKET_DISCONNECT).Build());
        if (run % 2 == 0) {
            EXPECT_TRUE(peer->WaitForClose()) << game.Errors();
        }
        peer.reset();
        ASSERT_TRUE(game.Running()) << game.Lines() << game.Errors();
    }
    // The last session's end, then the game listens again.
    std::string last;
    for (int listening = 0; listening < kRuns; ++listening) {
        last = game.WaitForLine("listening on");
        ASSERT_NE(last, "") << listening << "\n" << game.Lines() << game.Errors();
    }
    EXPECT_EQ(last, "listening on 127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(game.Running());
    // The last run left a peer waiting.
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(waiting->Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build()));
    EXPECT_EQ(CountOfKind(waiting->ReceiveUntil(versionAnswered), QIVKESTO_PACKET_VERSION), 1u) << game.Errors();
    waiting.reset();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
}

// A peer that ends its input right after its request, as a script's client
// that half-closes does: the request is answered before the game closes the
// connection, however soon the end follows it.
TEST_F(PreviewGameTest, ARequestFollowedByTheEndOfThePeersInputIsAnswered)
{
    GameProcess game(0, "null");
    ASSERT_TRUE(game.Started());
    const std::uint16_t port = ListeningPort(game);
    ASSERT_NE(port, 0) << game.Errors();
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        RawPeer peer(port);
        ASSERT_TRUE(peer.Connected());
        ASSERT_TRUE(peer.Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build()));
        ASSERT_TRUE(peer.EndInput());
        EXPECT_TRUE(peer.WaitForClose()) << game.Errors();
        EXPECT_EQ(KindsOf(peer.ReceiveUntil([](const std::vector<Bytes>&) { return true; })),
                  std::vector<std::uint16_t>{QIVKESTO_PACKET_VERSION})
            << game.Errors();
    }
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
        {"SIGTERM after a peer's disconnect packet, which ends its session only",
         [](GameProcess& game, std::uint16_t port) {
             RawPeer peer(port);
             peer.Send(PacketBuilder(QIVKESTO_PACKET_DISCONNECT).Build());
             EXPECT_TRUE(peer.WaitForClose()) << game.Errors();
             EXPECT_EQ(game.WaitForLine("listening on"), "listening on 127.0.0.1:" + std::to_string(port));
             EXPECT_TRUE(game.Running());
             game.Signal(SIGTERM);
         }},
    };
    QTemporaryDir folder;
    for (const End& end : ends) {
        SCOPED_TRACE(end.what);
        const std::string wav = folder.filePath(QString::number(&end - ends) + ".wav").toStdString();
        GameProcess game({"--port", "0", "--play", Sample().outputs.string()}, "wav:" + wav);
        ASSERT_TRUE(game.Started());
        const std::uint16_t port = ListeningPort(game);
        ASSERT_NE(port, 0) << game.Errors();
        ASSERT_NE(game.WaitForLine("playing "), "") << game.Errors();
        // The first cues of the stream bank play.
        GrowingRender render(wav);
        EXPECT_TRUE(WaitUntil([&] { return Sounds(render); }, kPatience)) << game.Errors();
        end.end(game, port);
        EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
        EXPECT_EQ(game.Finish(), 0) << game.Errors();
        EXPECT_EQ(PrintedErrorIds(game.Errors()), std::vector<std::string>{}) << game.Errors();
        EXPECT_TRUE(Has(game.Lines(), "mixer Mixer")) << game.Lines();
    }
}

// The mixer of --play: the setting --mixer names, else the KCF's first, and
// the snapshot --snapshot names applied once the first cue plays; a name the
// KCF lacks ends the game at once, naming it.
TEST_F(PreviewGameTest, PlayTakesTheChosenMixerAndSnapshotOrRefusesANameTheKcfLacks)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    struct Case {
        std::vector<std::string> options;
        const char* refusal; // null: it plays
    };
    const Case cases[] = {
        {{"--mixer", "Mixer", "--snapshot", "Indoor", "250"}, nullptr},
        {{"--snapshot", "Indoor"}, nullptr},
        {{"--mixer", "Attic"}, "the KCF has no DSP bus setting \"Attic\""},
        {{"--snapshot", "Attic", "100"}, "the DSP bus setting \"Mixer\" has no snapshot \"Attic\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> arguments{"--port", "0", "--play", Sample().outputs.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        GameProcess game(arguments, "null");
        ASSERT_TRUE(game.Started());
        if (c.refusal != nullptr) {
            EXPECT_EQ(game.Finish(), 1) << game.Lines();
            EXPECT_TRUE(Has(game.Errors(), c.refusal)) << game.Errors();
            EXPECT_FALSE(Has(game.Lines(), "playing ")) << game.Lines();
            continue;
        }
        EXPECT_EQ(game.WaitForLine("mixer"), "mixer Mixer") << game.Errors();
        EXPECT_EQ(game.WaitForLine("snapshot"), "snapshot Indoor") << game.Errors();
        game.CloseInput();
        EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
        EXPECT_EQ(game.Finish(), 0) << game.Errors();
        EXPECT_EQ(PrintedErrorIds(game.Errors()), std::vector<std::string>{}) << game.Errors();
    }
}

// A stream bank the cue sheet names that is missing, no bank or cut short
// ends --play at once, naming the file, rather than playing silent cues or
// part of a wave.
TEST_F(PreviewGameTest, PlayRefusesAStreamBankItCannotRead)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"a deleted bank", [](const fs::path& bank) { fs::remove(bank); }},
        {"a file that is no bank", [](const fs::path& bank) { std::ofstream(bank, std::ios::trunc) << "no bank"; }},
        {"a bank cut to half", [](const fs::path& bank) { fs::resize_file(bank, fs::file_size(bank) / 2); }},
        {"a bank cut to 1,024 bytes", [](const fs::path& bank) { fs::resize_file(bank, 1024); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const fs::path copy = fs::path(folder.path().toStdString()) / "PC";
        fs::copy(Sample().outputs, copy, fs::copy_options::recursive);
        const fs::path bank = copy / "BGM.kwb";
        ASSERT_TRUE(fs::exists(bank));
        c.damage(bank);
        GameProcess game({"--port", "0", "--play", copy.string()}, "null");
        ASSERT_TRUE(game.Started());
        EXPECT_EQ(game.Finish(), 1) << game.Errors();
        EXPECT_TRUE(Has(game.Errors(), "cannot read the stream bank " + bank.string())) << game.Errors();
        EXPECT_FALSE(Has(game.Lines(), "playing ")) << game.Lines();
    }
}

// A cue sheet whose copy of its stream bank's header is damaged, beside
// another cue sheet's bank in its bank's place, is refused naming the table
// and the column: the damaged copy never lets the wrong bank stream.
TEST_F(PreviewGameTest, PlayRefusesACueSheetWhoseCopyOfItsBanksHeaderIsDamaged)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    namespace fs = std::filesystem;
    const std::string bgm = QivTest::ReadFileBytes((Sample().outputs / "BGM.kcb").string());
    for (const QivTest::DamagedBankHeaderCopy& damaged :
         QivTest::DamagedBankHeaderCopies(std::vector<std::uint8_t>(bgm.begin(), bgm.end()))) {
        SCOPED_TRACE(damaged.what);
        QTemporaryDir folder;
        const fs::path copy = fs::path(folder.path().toStdString()) / "PC";
        fs::copy(Sample().outputs, copy, fs::copy_options::recursive);
        std::ofstream(copy / "BGM.kcb", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged.bytes.data()), std::streamsize(damaged.bytes.size()));
        fs::copy_file(copy / "Jingles.kwb", copy / "BGM.kwb", fs::copy_options::overwrite_existing);
        GameProcess game({"--port", "0", "--play", copy.string()}, "null");
        ASSERT_TRUE(game.Started());
        EXPECT_EQ(game.Finish(), 1) << game.Lines() << game.Errors();
        EXPECT_TRUE(Has(game.Errors(), "E2022030203:The cuesheet(BGM) cannot be loaded: " + damaged.said + "."))
            << game.Errors();
        EXPECT_TRUE(Has(game.Errors(), "the runtime refused " + (copy / "BGM.kcb").string())) << game.Errors();
        EXPECT_FALSE(Has(game.Lines(), "playing ")) << game.Lines();
    }
}

// A bank that is read at first and then cut short in place while a cue
// streams from it fails the run as a game's would; a cue sheet file that
// holds another cue sheet is said.
TEST_F(PreviewGameTest, PlayCountsTheRuntimesErrorsAndSaysACueSheetOfAnotherName)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage; // before the game starts
        std::function<void(const fs::path&)> whilePlaying;
        const char* error; // null: the run ends clean
        const char* said;
    };
    const Case cases[] = {
        {"BGM.kwb cut to 1,024 bytes in place while its cues stream", [](const fs::path&) {},
         [](const fs::path& copy) { fs::resize_file(copy / "BGM.kwb", 1024); }, "E", "the runtime reported"},
        {"Jingles.kcb holding BGM",
         [](const fs::path& copy) {
             fs::copy_file(copy / "BGM.kcb", copy / "Jingles.kcb", fs::copy_options::overwrite_existing);
         },
         [](const fs::path&) {}, nullptr, "the cue sheet Jingles holds the cue sheet BGM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const fs::path copy = fs::path(folder.path().toStdString()) / "PC";
        fs::copy(Sample().outputs, copy, fs::copy_options::recursive);
        ASSERT_TRUE(fs::exists(copy / "Jingles.kcb"));
        c.damage(copy);
        GameProcess game({"--port", "0", "--play", copy.string()}, "null");
        ASSERT_TRUE(game.Started());
        EXPECT_EQ(game.WaitForLine("playing "), "playing " + copy.string()) << game.Errors();
        c.whilePlaying(copy);
        if (c.error != nullptr)
            ASSERT_TRUE(game.WaitForErrorText(std::string("preview_game: ") + c.error)) << game.Errors();
        else
            ASSERT_TRUE(game.WaitForErrorText(c.said)) << game.Errors();
        game.CloseInput();
        if (c.error == nullptr) {
            EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
        }
        EXPECT_EQ(game.Finish(), c.error != nullptr ? 1 : 0) << game.Lines() << game.Errors();
        EXPECT_TRUE(Has(game.Errors(), c.said)) << game.Errors();
    }
}

// The bank with every wave's bytes zeroed: what a rebuild that wrote other
// waves under the same table of contents leaves in its place, which no
// stream of the first bank's waves can decode.
std::vector<std::uint8_t> WithZeroedWaves(std::vector<std::uint8_t> kwb)
{
    const auto little = [&](std::size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | kwb.at(at + std::size_t(i));
        return static_cast<std::size_t>(value);
    };
    const int width = kwb.at(5);
    const std::size_t offsets = 16 + little(8, 4) * kwb.at(6);
    std::fill(kwb.begin() + std::ptrdiff_t(little(offsets, width)), kwb.end(), std::uint8_t{0});
    return kwb;
}

// A build that puts a new bank in place (by rename, as it writes its
// outputs) while the game streams the bank it attached: the cues that start
// afterwards still stream the waves of the file the game attached, so the
// game plays on without an error and ends with 0. --play starts the sample's
// twelve cues one after another every 0.7 s, the first of them streamed.
TEST_F(PreviewGameTest, PlayStreamsOnFromTheBankItAttachedWhenABuildReplacesIt)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    namespace fs = std::filesystem;
    QTemporaryDir folder;
    const fs::path copy = fs::path(folder.path().toStdString()) / "PC";
    fs::copy(Sample().outputs, copy, fs::copy_options::recursive);
    const fs::path bank = copy / "BGM.kwb";
    const std::string built = QivTest::ReadFileBytes(bank.string());
    const std::vector<std::uint8_t> rebuilt = WithZeroedWaves(std::vector<std::uint8_t>(built.begin(), built.end()));
    const std::string wav = folder.filePath("play.wav").toStdString();
    GameProcess game({"--port", "0", "--play", copy.string()}, "wav:" + wav);
    ASSERT_TRUE(game.Started());
    ASSERT_NE(game.WaitForLine("playing "), "") << game.Errors();
    GrowingRender render(wav);
    ASSERT_TRUE(WaitUntil([&] { return Sounds(render); }, kPatience)) << game.Errors();
    const fs::path next = copy / "BGM.kwb.new";
    std::ofstream(next, std::ios::binary)
        .write(reinterpret_cast<const char*>(rebuilt.data()), std::streamsize(rebuilt.size()));
    fs::rename(next, bank);
    // Nine seconds on, the streamed cue has started again.
    const std::size_t renamed = render.Frames();
    ASSERT_TRUE(WaitUntil([&] { return render.Read(), render.Frames() >= renamed + 540; }, kPatience))
        << game.Errors();
    game.CloseInput();
    EXPECT_EQ(game.WaitForLine("ended"), "ended") << game.Errors();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
    EXPECT_EQ(PrintedErrorIds(game.Errors()), std::vector<std::string>{}) << game.Errors();
}

// A built KCF or KCB that is damaged, or is no file at all, ends --play with
// a line naming it: never an abort, a read without end or a blocked open.
TEST_F(PreviewGameTest, PlayRefusesABuiltFileThatIsNoFileAndEndsOnADamagedOne)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    for (const char* name : {"SampleGame.kcf", "BGM.kcb"}) {
        const std::string good = QivTest::ReadFileBytes((Sample().outputs / name).string());
        for (const QivTest::DamageKind kind : QivTest::AllDamageKinds()) {
            SCOPED_TRACE(std::string(name) + " as " + QivTest::DamageName(kind));
            QTemporaryDir folder;
            const std::filesystem::path copy = folder.path().toStdString() + "/PC";
            std::filesystem::copy(Sample().outputs, copy, std::filesystem::copy_options::recursive);
            const std::string path = (copy / name).string();
            if (!QivTest::MakeDamaged(path, kind, good))
                continue; // no permission means nothing to root
            GameProcess game({"--port", "0", "--play", copy.string()}, "null");
            ASSERT_TRUE(game.Started());
            const bool regular = kind == QivTest::DamageKind::Empty || kind == QivTest::DamageKind::Truncated ||
                                 kind == QivTest::DamageKind::RandomBytes;
            if (regular)
                game.CloseInput();
            const int code = game.Finish();
            ASSERT_NE(code, -1) << "the game did not end\n" << game.Lines() << game.Errors();
            if (!regular) {
                EXPECT_EQ(code, 1) << game.Lines();
                EXPECT_TRUE(Has(game.Errors(), "cannot read " + path + ": it is ")) << game.Errors();
            } else if (code != 0) {
                EXPECT_TRUE(Has(game.Errors(), path)) << game.Errors();
            }
        }
    }
}

// A WAV output on a FIFO that nothing reads would block the open for good:
// the game refuses it at once, naming it, as it refuses any file that is not
// a regular one.
TEST_F(PreviewGameTest, AWavOutputOnAFifoIsRefusedWithoutWaitingForAReader)
{
    ASSERT_TRUE(Sample().ok) << Sample().log;
    QTemporaryDir folder;
    const std::string fifo = folder.path().toStdString() + "/cue.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    GameProcess game({"--port", "0", "--play", Sample().outputs.string()}, "wav:" + fifo);
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Finish(), 1) << game.Lines() << game.Errors();
    EXPECT_TRUE(Has(game.Errors(), "cannot create \"" + fifo + "\": it is not a regular file")) << game.Errors();
}

TEST_F(PreviewGameTest, WithoutATerminalOrPipeOnItsInputItRunsUntilToldToStop)
{
    GameProcess game({"--port", "0"}, "null", GameProcess::Input::Null);
    ASSERT_TRUE(game.Started());
    const std::uint16_t port = ListeningPort(game);
    ASSERT_NE(port, 0) << game.Errors();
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
    EXPECT_TRUE(Has(wrong.Errors(), "unknown option \"--helpme\"")) << wrong.Errors();
    EXPECT_TRUE(Has(wrong.Errors(), "usage: preview_game")) << wrong.Errors();
}

}  // namespace
