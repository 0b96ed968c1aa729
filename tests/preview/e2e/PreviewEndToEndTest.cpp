#include <gtest/gtest.h>

#include "platform/socket/TcpSocket.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/client/QivKestoPreviewTracker.h"
#include "preview/transport/HostConnectorCallingAPIDirect.h"
#include "preview/transport/HostConnector_PC.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoExKsrMeter.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/codec/QivKestoCodec.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/DecodedSound.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Net = Qivx::Platform;
using namespace QivPreviewTest;
using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

constexpr std::int32_t kLoopCueId = 5;  // "TitleLoop": the title as PCM, looping

constexpr const char* kLoopCueElement = "<Selka SelkaName=\"TitleLoop\" CueID=\"5\"";

// Inserts `attribute` after the start of the element `selka` of the project
// file `file`.
void InsertAttribute(const fs::path& file, const std::string& selka, const std::string& attribute)
{
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::size_t at = text.find(selka);
    if (at != std::string::npos)
        text.insert(at + selka.size(), " " + attribute);
    std::ofstream(file, std::ios::binary) << text;
}

// The sample with its looping cue sent to the master bus alone, as the
// sample was before it had a mix: the connection's tests compare levels of
// the material itself, through any rack.
void SendLoopDry(const fs::path& project)
{
    InsertAttribute(project / "WorkUnits" / "Music" / "Music.ksfgunit", kLoopCueElement,
                    "BusMap=\"/QivKestoForgeV2Root/GlobalSettings/BusMap/BusMapforCue/Dry\"");
}

const SampleProjectBuild& Sample()
{
    static const SampleProjectBuild& build = SampleProjectBuild::GetEdited("dry-loop", SendLoopDry);
    return build;
}

// A copy of the sample whose object named by `selka` (the start of its
// element in the project file `file`) is 6 dB quieter, as a later build.
const SampleProjectBuild& QuieterCopy(const std::string& name, const fs::path& file, const std::string& selka)
{
    return SampleProjectBuild::GetEdited(name, [&](const fs::path& project) {
        SendLoopDry(project);
        InsertAttribute(project / file, selka, "Volume=\"0.5011872\"");
    });
}

// The looping cue, as a later build of the same cue sheet.
const SampleProjectBuild& QuieterSample()
{
    static const SampleProjectBuild& build =
        QuieterCopy("quieter", fs::path("WorkUnits") / "Music" / "Music.ksfgunit", kLoopCueElement);
    return build;
}

// The mixer's master bus, as a later build of the configuration: the same
// tables, other values.
const SampleProjectBuild& QuieterMasterSample()
{
    static const SampleProjectBuild& build =
        QuieterCopy("quieter-master", "SampleGame.ksfgglobal", "<Selka SelkaName=\"MasterOut\"");
    return build;
}

// The playbacks the tracker of a connection holds.
std::vector<QivKestoPreviewPlayback> Playbacks(QivKestoPreviewInterface* iface, std::int32_t id)
{
    std::vector<QivKestoPreviewPlayback> out;
    qivKestoPreview_GetPlaybacks(iface, &out, id);
    return out;
}

// Frames of the render each level is heard for before the next step.
constexpr std::size_t kHeld = 30;

// The render being written, read as the playbacks of the looping cue: waits
// for the n-th playback (from 0) to reach a point of its own, however slowly
// the machine renders. A wait ends early when a playback more than that
// sounds: the render's checks then say what went wrong.
class RenderPoints {
public:
    explicit RenderPoints(const fs::path& wav) : growing_(wav), material_(LoopMaterial(Sample())) {}
    bool Reach(std::size_t n, std::function<bool(const Segment&)> reached)
    {
        return WaitUntil(PlaybackReaches(growing_, material_, n, std::move(reached)), kPatience);
    }
    // Heard for kHeld frames.
    bool Heard(std::size_t n)
    {
        return Reach(n, [](const Segment& s) { return s.gains.size() >= kHeld; });
    }
    // Heard 6 dB down, then for kHeld frames.
    bool HeardHalved(std::size_t n) { return Reach(n, HeardFor(-6.02, kHeld)); }

private:
    GrowingRender growing_;
    std::vector<float> material_;
};

// The user's script: set up, upload, play the looping cue three times:
// once with a volume change while it plays, once with an update of its cue
// sheet that makes it quieter, once more after the update. Each step waits
// until the render, which `wav` receives, has played the last one for a
// while.
struct ScriptResult {
    bool ok = false;
    bool endedDuringUpdate = true;
    std::string failure;
};

ScriptResult RunScript(QivKestoPreviewInterface* iface, std::int32_t id, const fs::path& wav)
{
    ScriptResult r;
    HostConnector* c = qivKestoPreview_FindConnector(iface, id);
    auto fail = [&](const std::string& what) {
        r.failure = what;
        return r;
    };
    if (c == nullptr)
        return fail("no connector");
    const std::vector<std::uint8_t> kcf = Sample().Read("SampleGame.kcf");
    const std::vector<std::uint8_t> kcb = Sample().Read("BGM.kcb");
    const std::vector<std::uint8_t> quieter = QuieterSample().Read("BGM.kcb");
    if (kcf.empty() || kcb.empty() || quieter.empty() || quieter == kcb)
        return fail("the sample's binaries are missing: KCF " + std::to_string(kcf.size()) + ", KCB " +
                    std::to_string(kcb.size()) + ", the quieter KCB " + std::to_string(quieter.size()));
    KfPreviewRuntimeConfig config;
    if (c->SetupPreview(config) == 0)
        return fail("set-up refused");
    c->AllocateWaveVoicePool(8);
    c->AllocateZelVoicePool(8);
    const std::uint32_t player = c->CreatePlayer();
    if (player == 0 || c->SendConfigurationData(static_cast<std::int64_t>(kcf.size()), kcf.data()) == 0)
        return fail("player or configuration");
    const std::uint32_t item = c->SendCueSheetData(static_cast<std::int64_t>(kcb.size()), kcb.data(), 0);
    if (item == 0 || !c->SetPlayerCueById(player, item, kLoopCueId))
        return fail("cue sheet or cue");
    const auto playing = [&] { return WaitUntil([&] { return Playbacks(iface, id).size() == 1; }, kPatience); };
    const auto silent = [&] { return WaitUntil([&] { return Playbacks(iface, id).empty(); }, kPatience); };
    RenderPoints render(wav);

    if (!c->StartPlayer(player) || !playing())
        return fail("first start: no playback notification");
    if (!render.Heard(0))
        return fail("first start: not heard");
    c->SetPlayerVolume(player, 0.5F);
    if (!render.HeardHalved(0))
        return fail("the player's volume: not heard");
    c->StopPlayer(player);
    if (!silent())
        return fail("first stop");

    c->SetPlayerVolume(player, 1.0F);
    if (!c->StartPlayer(player) || !playing())
        return fail("second start");
    const std::int32_t playback = Playbacks(iface, id)[0].playbackId;
    if (!render.Heard(1))
        return fail("second start: not heard");
    if (!c->UpdateCueSheetData(item, quieter.data(), static_cast<std::int64_t>(quieter.size())))
        return fail("update refused");
    if (!render.HeardHalved(1))
        return fail("the updated cue sheet: not heard");
    const std::vector<QivKestoPreviewPlayback> during = Playbacks(iface, id);
    r.endedDuringUpdate = during.size() != 1 || during[0].playbackId != playback;
    c->StopPlayer(player);
    if (!silent())
        return fail("second stop");

    if (!c->StartPlayer(player) || !playing())
        return fail("third start");
    if (!render.Heard(2))
        return fail("third start: not heard");
    c->StopPlayer(player);
    if (!silent())
        return fail("third stop");
    r.ok = true;
    return r;
}


// Checks the three playbacks of the script in a render; the segments.
std::vector<Segment> ExpectTheScriptsLevels(const fs::path& wav)
{
    const Render render = ReadRender(wav);
    EXPECT_GT(render.channels, 0) << wav;
    if (render.channels == 0)
        return {};
    const std::vector<float> material = LoopMaterial(Sample());
    EXPECT_GT(material.size(), std::size_t(48000));
    const std::vector<float> out = render.Channel(LoudestChannel(render));
    std::vector<Segment> segments = FindSegments(out, material);
    EXPECT_EQ(segments.size(), 3u);
    if (segments.size() != 3)
        return segments;
    for (const Segment& s : segments) {
        EXPECT_GT(s.correlation, 0.999) << "the cue's material at " << s.start;
        EXPECT_GT(s.gains.size(), 24u);
    }
    const double full = GainOver(segments[0], 2, 12);
    EXPECT_GT(full, 0.01);
    // After each change the level settles within a few frames: compare the
    // first frames with the last ones before the stop.
    const auto last = [](const Segment& s) { return GainOver(s, s.gains.size() - 12, s.gains.size() - 2); };
    EXPECT_NEAR(Db(last(segments[0]) / full), -6.02, 0.1) << "the player's volume";
    EXPECT_NEAR(Db(GainOver(segments[1], 2, 12) / full), 0.0, 0.1);
    EXPECT_NEAR(Db(last(segments[1]) / full), -6.02, 0.1) << "the updated cue sheet, while the cue plays";
    EXPECT_NEAR(Db(GainOver(segments[2], 2, 12) / full), -6.02, 0.1) << "the next start";
    return segments;
}

class PreviewEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        (void)Sample();
        (void)QuieterSample();
        (void)QuieterMasterSample();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Sample().ok) << Sample().log;
        ASSERT_TRUE(QuieterSample().ok) << QuieterSample().log;
        ASSERT_TRUE(QuieterMasterSample().ok) << QuieterMasterSample().log;
        ASSERT_EQ(qivKestoPreview_Initialize(&iface), 1);
        qivKestoPreview_SetRuntimeErrorHandler(&iface, 0, [](const char* text) {
            std::fprintf(stderr, "runtime: %s\n", text);
            return text;
        });
    }
    void TearDown() override
    {
        HostConnector_PC::SetPortOverrideForTest(0);
        qivKestoPreview_Finalize(&iface);
    }
    fs::path Output(const std::string& name) const
    {
        const char* keep = std::getenv("QIV_RENDER_DIR");
        return keep != nullptr && keep[0] != '\0' ? fs::path(keep) / name : Sample().folder / name;
    }
    QivKestoPreviewInterface iface;
};

TEST_F(PreviewEndToEnd, AGameOverTcpPlaysWhatTheToolSendsAndTheRuntimeInProcessRendersTheSame)
{
    const fs::path tcpWav = Output("tcp.wav");
    std::vector<Segment> tcp;
    {
        GameProcess game(0, "wav:" + tcpWav.string());
        ASSERT_TRUE(game.Started());
        const std::uint16_t port = LoopbackPortOf(game.WaitForLine("listening on"));
        ASSERT_NE(port, 0) << game.Errors();
        HostConnector_PC::SetPortOverrideForTest(port);
        const std::int32_t id = qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0);
        ASSERT_GT(id, 0);
        EXPECT_EQ(game.WaitForLine("peer connected"), "peer connected from 127.0.0.1");
        const ScriptResult result = RunScript(&iface, id, tcpWav);
        EXPECT_TRUE(result.ok) << result.failure << "\n" << game.Errors();
        EXPECT_FALSE(result.endedDuringUpdate) << "the update does not stop the cue";
        EXPECT_EQ(qivKestoPreview_Close(&iface, id), 1);
        // The tool's goodbye ends its session, not the game.
        EXPECT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected") << game.Errors();
        game.CloseInput();
        EXPECT_EQ(game.WaitForLine("ended"), "ended");
        EXPECT_EQ(game.Finish(), 0) << game.Errors();
    }
    tcp = ExpectTheScriptsLevels(tcpWav);

    // The same script through the runtime linked into this process.
    const fs::path localWav = Output("in-process.wav");
    ::setenv("QIV_AUDIO_OUT", ("wav:" + localWav.string()).c_str(), 1);
    const std::int32_t id = qivKestoPreview_Open(&iface, "", 0, 1);
    ASSERT_GT(id, 0);
    const ScriptResult result = RunScript(&iface, id, localWav);
    EXPECT_TRUE(result.ok) << result.failure;
    EXPECT_FALSE(result.endedDuringUpdate);
    EXPECT_EQ(qivKestoPreview_Close(&iface, id), 1);
    ::setenv("QIV_AUDIO_OUT", "null", 1);
    const std::vector<Segment> local = ExpectTheScriptsLevels(localWav);
    ASSERT_EQ(local.size(), tcp.size());

    // Frame by frame from each start, wherever both renders play at the
    // same level, they carry the same samples.
    const Render a = ReadRender(tcpWav);
    const Render b = ReadRender(localWav);
    const std::vector<float> outA = a.Channel(LoudestChannel(a));
    const std::vector<float> outB = b.Channel(LoudestChannel(b));
    for (std::size_t s = 0; s < tcp.size(); ++s) {
        std::size_t compared = 0;
        const std::size_t frames = std::min(tcp[s].gains.size(), local[s].gains.size());
        for (std::size_t j = 0; j < frames; ++j) {
            if (std::abs(tcp[s].gains[j] - local[s].gains[j]) > 1e-4 * std::abs(tcp[s].gains[j]))
                continue;
            double worst = 0.0;
            for (std::size_t k = 0; k < std::size_t(kFrame); ++k)
                worst = std::max(worst, double(std::abs(outA[tcp[s].start + j * kFrame + k] -
                                                       outB[local[s].start + j * kFrame + k])));
            EXPECT_LT(worst, 1e-6) << "playback " << s << " frame " << j;
            ++compared;
        }
        EXPECT_GT(compared, 20u) << "playback " << s;
    }
}

TEST_F(PreviewEndToEnd, TheToolsMixerSettingFollowsAConfigurationUpdateWhileTheCuePlays)
{
    const std::vector<std::uint8_t> kcf = Sample().Read("SampleGame.kcf");
    const std::vector<std::uint8_t> quieter = QuieterMasterSample().Read("SampleGame.kcf");
    const std::vector<std::uint8_t> kcb = Sample().Read("BGM.kcb");
    ASSERT_FALSE(kcf.empty());
    ASSERT_FALSE(kcb.empty());
    ASSERT_EQ(quieter.size(), kcf.size()) << "a value changed, no table";
    ASSERT_NE(quieter, kcf);

    const fs::path wav = Output("mixer.wav");
    ::setenv("QIV_AUDIO_OUT", ("wav:" + wav.string()).c_str(), 1);
    const std::int32_t id = qivKestoPreview_Open(&iface, "", 0, 1);
    ASSERT_GT(id, 0);
    auto* c = dynamic_cast<HostConnectorCallingAPIDirect*>(qivKestoPreview_FindConnector(&iface, id));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->SetupPreview(KfPreviewRuntimeConfig{}), 0);
    c->AllocateWaveVoicePool(8);
    c->AllocateZelVoicePool(8);
    const std::uint32_t player = c->CreatePlayer();
    ASSERT_NE(player, 0u);
    ASSERT_NE(c->SendConfigurationData(static_cast<std::int64_t>(kcf.size()), kcf.data()), 0);
    const std::uint32_t item = c->SendCueSheetData(static_cast<std::int64_t>(kcb.size()), kcb.data(), 0);
    ASSERT_NE(item, 0u);
    ASSERT_TRUE(c->SetPlayerCueById(player, item, kLoopCueId));
    // The runtime runs in this process: its mixer can be asked directly.
    EXPECT_TRUE(c->AttachDspBusSetting("Mixer"));
    EXPECT_STREQ(qivKestoExKsrRack_GetDspBusSettingName(0), "Mixer");
    EXPECT_TRUE(c->ApplyDspBusSnapshot(0, "Indoor", 0));
    EXPECT_FALSE(c->ApplyDspBusSnapshot(0, "Attic", 0));

    const auto playing = [&] { return Playbacks(&iface, id).size() == 1; };
    const auto silent = [&] { return Playbacks(&iface, id).empty(); };
    RenderPoints points(wav);
    ASSERT_TRUE(c->StartPlayer(player));
    ASSERT_TRUE(WaitUntil(playing, kPatience));
    const std::int32_t playback = Playbacks(&iface, id)[0].playbackId;
    ASSERT_TRUE(points.Heard(0));
    EXPECT_TRUE(c->UpdateConfigurationData(quieter.data(), static_cast<std::int64_t>(quieter.size())));
    EXPECT_TRUE(points.HeardHalved(0)) << "the master bus of the updated configuration";
    const std::vector<QivKestoPreviewPlayback> during = Playbacks(&iface, id);
    EXPECT_TRUE(during.size() == 1 && during[0].playbackId == playback) << "the update does not stop the cue";
    EXPECT_STREQ(qivKestoExKsrRack_GetDspBusSettingName(0), "Mixer");
    EXPECT_STREQ(qivKestoExKsrRack_GetCurrentSnapshotName(0), "Indoor");
    c->StopPlayer(player);
    ASSERT_TRUE(WaitUntil(silent, kPatience));

    // The material preview rack plays into the output beside rack 0, past
    // rack 0's quieter master bus.
    const std::int32_t materialRack = qivKestoExKsr_GetMaterialPreviewRackId(0);
    ASSERT_GE(materialRack, 0);
    EXPECT_TRUE(c->SetPlayerMaterialPreviewOutputPort(player));
    ASSERT_TRUE(c->StartPlayer(player));
    ASSERT_TRUE(WaitUntil(playing, kPatience));
    // Longer than the momentary loudness's 400 ms.
    ASSERT_TRUE(points.Heard(1));
    QivKestoExKsrLoudnessMeterInfo main{}, material{};
    qivKestoExKsrRack_GetLoudnessMeterInfo(0, &main);
    qivKestoExKsrRack_GetLoudnessMeterInfo(materialRack, &material);
    EXPECT_LT(main.momentary, -90.0F);
    EXPECT_GT(material.momentary, -60.0F);
    c->StopPlayer(player);
    ASSERT_TRUE(WaitUntil(silent, kPatience));

    // The preview rack types ask the renderer for their racks.
    std::int32_t mapping = 0;
    EXPECT_TRUE(c->GetRackSpeakerMappingDirect(4, &mapping));
    EXPECT_EQ(mapping, 3135) << "no fallback rack";
    QivKestoExKsrRackConfig stereo;
    stereo.output_channels = 2;
    stereo.speaker_mapping = 2;
    const std::int32_t fallback = qivKestoExKsrRack_CreateFallback(&stereo, nullptr, 0);
    ASSERT_GE(fallback, 0);
    EXPECT_TRUE(c->GetRackSpeakerMappingDirect(4, &mapping));
    EXPECT_EQ(mapping, 3) << "stereo";
    qivKestoExKsrRack_Destroy(fallback);
    EXPECT_EQ(qivKestoPreview_Close(&iface, id), 1);
    ::setenv("QIV_AUDIO_OUT", "null", 1);

    const Render render = ReadRender(wav);
    ASSERT_GT(render.channels, 0);
    const std::vector<Segment> segments = FindSegments(render.Channel(LoudestChannel(render)), LoopMaterial(Sample()));
    ASSERT_EQ(segments.size(), 2u);
    for (const Segment& s : segments) {
        EXPECT_GT(s.correlation, 0.999) << "the cue's material at " << s.start;
        EXPECT_GT(s.gains.size(), 24u);
    }
    const Segment& first = segments[0];
    const double before = GainOver(first, 2, 12);
    EXPECT_NEAR(Db(GainOver(first, first.gains.size() - 12, first.gains.size() - 2) / before), -6.02, 0.1)
        << "the master bus of the updated configuration, while the cue plays";
    EXPECT_NEAR(Db(GainOver(segments[1], 2, 12) / before), 0.0, 0.1) << "the material preview rack";
}

// A raw client of the game: connects, sends bytes, then waits until the
// game closes the connection; after `patience` it leaves by itself. Whether
// the game closed first.
bool SendAndWaitForClose(std::uint16_t port, const Bytes& bytes,
                         std::chrono::milliseconds patience = std::chrono::milliseconds(kDeadline))
{
    const Net::SocketHandle socket = Net::ConnectSocket("127.0.0.1", port);
    if (socket == Net::kNoSocket)
        return false;
    Net::SendAllToSocket(socket, bytes.data(), bytes.size());
    bool closed = false;
    const auto end = std::chrono::steady_clock::now() + patience;
    std::uint8_t buffer[4096];
    while (!closed && std::chrono::steady_clock::now() < end) {
        if (Net::WaitSocketReadable(socket, 20) == 1)
            closed = Net::ReceiveFromSocket(socket, buffer, sizeof buffer) <= 0;
    }
    Net::CloseSocket(socket);
    return closed;
}

TEST_F(PreviewEndToEnd, TheGameDropsHostilePeersAndServesTheNextOne)
{
    GameProcess game(0, "null");
    ASSERT_TRUE(game.Started());
    const std::uint16_t port = LoopbackPortOf(game.WaitForLine("listening on"));
    ASSERT_NE(port, 0) << game.Errors();

    // It listens on the loopback address only.
    const std::string sockets = QivTest::CommandOutput("ss -ltn 2>/dev/null");
    if (!sockets.empty()) {
        EXPECT_NE(sockets.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << sockets;
        EXPECT_EQ(sockets.find("0.0.0.0:" + std::to_string(port)), std::string::npos) << sockets;
        EXPECT_EQ(sockets.find("*:" + std::to_string(port)), std::string::npos) << sockets;
    }

    Bytes zero(32, 0);
    Bytes huge = PacketBuilder(QIVKESTO_PACKET_VERSION).Build();
    huge[0] = 0x00, huge[1] = 0x50, huge[2] = 0x00, huge[3] = 0x00;
    std::mt19937 random(110);
    Bytes noise(64 * 1024);
    for (std::uint8_t& b : noise)
        b = static_cast<std::uint8_t>(random());
    for (const Bytes* hostile : {&zero, &huge}) {
        EXPECT_TRUE(SendAndWaitForClose(port, *hostile)) << hostile->size() << " bytes: the game keeps the peer\n"
                                                          << game.Errors() << game.Lines();
        EXPECT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected: protocol error");
    }
    // Noise may announce a packet it never completes; the game is left with
    // a peer that went away, never with one that holds it.
    SendAndWaitForClose(port, noise, std::chrono::milliseconds(500));
    EXPECT_NE(game.WaitForLine("peer disconnected"), "") << game.Lines() << game.Errors();
    ASSERT_TRUE(game.Running());

    // The next peer is served, and an address it sends is refused.
    HostConnector_PC::SetPortOverrideForTest(port);
    std::int32_t id = -1;
    ASSERT_TRUE(WaitUntil([&] { return (id = qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0)) > 0; }, kPatience));
    HostConnector* c = qivKestoPreview_FindConnector(&iface, id);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->SetupPreview(KfPreviewRuntimeConfig{}), 0);
    const HostPacketItem address = HostPacketItem::Int(QIVKESTO_PARAM_DSP_OBJECT, 0x1234);
    ASSERT_NE(c->BuildAndSendPacket(QIVKESTO_PACKET_COMMAND, 0, 0, 0, 0, 1094, address.Bytes(), 1, &address), 0);
    EXPECT_TRUE(game.WaitForErrorText("W2025011512:The preview command 1094")) << game.Errors();
    EXPECT_EQ(qivKestoPreview_Close(&iface, id), 1);
    EXPECT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected") << game.Errors();
    game.CloseInput();
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
}

TEST_F(PreviewEndToEnd, APeerOfAnotherProtocolVersionIsRefusedAndLeft)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening());
    std::atomic<bool> left{false};
    std::thread target([&] {
        if (!peer.Accept() || !peer.ReceiveAtLeast(32))
            return;
        peer.Send(PacketBuilder(QIVKESTO_PACKET_VERSION, 0, 0x00900000).Build());
        // The tool says goodbye (kind 12) or just closes.
        left = WaitUntil([&] {
            peer.Received(std::chrono::milliseconds(20));
            for (const Bytes& packet : peer.Packets())
                if (HeaderOf(packet).kind == QIVKESTO_PACKET_DISCONNECT)
                    return true;
            return peer.PeerClosed();
        });
    });
    HostConnector_PC::SetPortOverrideForTest(peer.Port());
    EXPECT_EQ(qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0), -2);
    EXPECT_EQ(qivKestoPreview_GetTargetVersion(&iface, -2), 0x00900000);
    target.join();
    EXPECT_TRUE(left.load());
}

}  // namespace
