#include <gtest/gtest.h>

#include <algorithm>

#include "preview/KfPreviewConnectWait.h"
#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "project/KfModelIncludes.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "model/KfObjectTreeSearch.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"

namespace {

using namespace QivPreviewManagerTest;
using namespace QivPreviewTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfPreview::KfPreviewConnection;

class KfPreviewConnectionTest : public PreviewManagerTest {};

// The preview commands and file-system packets a target received, in order.
std::vector<int> SetUpCommands(const std::vector<Bytes>& packets)
{
    std::vector<int> out;
    for (int code : KindsAndCodes(packets))
        if (code > 10000)
            out.push_back(code);
    return out;
}

const Bytes* Find(const std::vector<Bytes>& packets, std::uint16_t kind, std::uint16_t code)
{
    for (const Bytes& packet : packets)
        if (HeaderOf(packet).kind == kind && HeaderOf(packet).code == code)
            return &packet;
    return nullptr;
}

TEST_F(KfPreviewConnectionTest, APcTargetWithoutASpeakerSettingIsSetUpWithTheDefaultLayout)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    RouteTo(target);
    pc_->SetSpeakerSetting(nullptr);
    ASSERT_TRUE(manager_->Connect(false)) << context_.Problems();
    EXPECT_TRUE(listener_.Has(0, "Connecting to the Preview process on PC (or Public). (IP Address : 127.0.0.9) ..."));
    EXPECT_EQ(pings_.load(), 1);
    // One set-up: the file system, the runtime, four pools of 200 voices
    // (no instrument pool outside this program), 16 preview players and the
    // waveform player, the decrypter, then the 16 session players.
    std::vector<int> expected{261093, 261095, 475000, 261000, 261003, 261004, 261018, 261047};
    expected.insert(expected.end(), 17, 261006);
    // No public target: the decrypter is removed, twice.
    expected.insert(expected.end(), 2, 261023);
    expected.insert(expected.end(), 16, 261056);
    ASSERT_TRUE(WaitUntil([&] { return SetUpCommands(target.Packets()).size() >= expected.size(); }));
    const std::vector<Bytes> packets = target.Packets();
    EXPECT_EQ(SetUpCommands(packets), expected);
    EXPECT_EQ(IntegerOf(*Find(packets, QIVKESTO_PACKET_COMMAND, 1093), QIVKESTO_PARAM_FLAG), 0);
    EXPECT_EQ(IntegerOf(*Find(packets, QIVKESTO_PACKET_COMMAND, 1095), QIVKESTO_PARAM_SW), 0);
    EXPECT_EQ(IntegerOf(*Find(packets, QIVKESTO_PACKET_FILE_SYSTEM, 5000), QIVKESTO_PARAM_NUM_LOADERS),
              KfPreviewConnection::CountStreamingVoices(800, root_));
    const Bytes& setUp = *Find(packets, QIVKESTO_PACKET_COMMAND, 1000);
    EXPECT_EQ(setUp.size(), 160u);
    EXPECT_EQ(IntegerOf(setUp, QIVKESTO_PARAM_OUTPUT_CHANNELS), 8);
    for (std::uint16_t code : {1003, 1004, 1018, 1047})
        EXPECT_EQ(IntegerOf(*Find(packets, QIVKESTO_PACKET_COMMAND, code), QIVKESTO_PARAM_NUM_VOICES), 200) << code;
    EXPECT_TRUE(manager_->connected.load());
    EXPECT_EQ(listener_.Events().front(), 1);
}

TEST_F(KfPreviewConnectionTest, KindNamesChooseTheirConnectAndBadAddressesAreRefusedFirst)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION);
    RouteTo(target);
    struct Case {
        const char* kind;
        const char* address;
        ConnectionMode mode;
        bool connects;
        std::int32_t platform;
        const char* message;
        int pings;
    };
    const Case cases[] = {
        {"WeBgL", "127.0.0.1", ConnectionMode::connectionMode_Preview, false, 0,
         "webgl preview is not supported from Robot.", 1},
        {"ps6", "127.0.0.1", ConnectionMode::connectionMode_InGamePreview, false, 0, nullptr, 1},
        {"pc", "0.0.0.0:1", ConnectionMode::connectionMode_InGamePreview, false, 0, "0.0.0.0 is an invalid IP address.",
         0},
        {"PS5", "127.0.0.1", ConnectionMode::connectionMode_InGamePreview, true, 17, nullptr, 1},
        {"Pc", "127.0.0.1", ConnectionMode::connectionMode_InGamePreview, true, 1, nullptr, 1},
    };
    for (const Case& c : cases) {
        SetMode(c.mode);
        listener_.Clear();
        pings_ = 0;
        const int before = target.Connections();
        EXPECT_EQ(manager_->ConnectByName(c.kind, c.address), c.connects) << c.kind;
        EXPECT_EQ(pings_.load(), c.pings) << c.kind;
        if (c.message != nullptr) {
            EXPECT_TRUE(listener_.Has(4, c.message)) << c.kind;
        }
        if (!c.connects) {
            EXPECT_EQ(target.Connections(), before) << c.kind << ": nothing is opened";
            continue;
        }
        HostConnector* connector = qivKestoPreview_FindConnector(manager_->GetClient(), manager_->GetConnectionId());
        ASSERT_NE(connector, nullptr) << c.kind;
        EXPECT_EQ(connector->GetConfig().platform, c.platform) << c.kind;
        manager_->Disconnect();
    }
}

TEST_F(KfPreviewConnectionTest, TheLoopbackAddressIsRefusedInPreviewModeOnly)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, "127.0.0.2");
    RouteTo(target);
    KfOoTargetPreviewSettingPc* setting = FindChildObject<KfOoTargetPreviewSettingPc>(context_.Core().GetPreviewSettings(), true, false);
    setting->SetIpAddress("127.0.0.2");
    EXPECT_FALSE(manager_->Connect(false));
    EXPECT_TRUE(listener_.Has(4, "TCPIP connection to the local host is not currently supported. (127.0.0.2)"));
    EXPECT_TRUE(listener_.Has(4, "Check [Preview using the internal previewer] of the corresponding preview preset from "
                                 "project/global setting tree, [TargetConfigs] > [PC] > [Edit Preview-Setting...]"));
    EXPECT_EQ(pings_.load(), 0);
    EXPECT_TRUE(listener_.Has(4, "Failed to connect to the previewer process."));
    EXPECT_EQ(target.Connections(), 0);
    SetMode(ConnectionMode::connectionMode_InGamePreview);
    EXPECT_TRUE(manager_->Connect(false));
    EXPECT_EQ(pings_.load(), 1);
    EXPECT_EQ(target.Connections(), 1);
    // In-game preview sets no runtime up.
    EXPECT_TRUE(SetUpCommands(target.Packets()).empty());
}

TEST_F(KfPreviewConnectionTest, FailedOpensAreReportedByTheirIds)
{
    {
        FakeTarget older(0x00900000, kRemoteAddress);
        RouteTo(older);
        EXPECT_FALSE(manager_->Connect(false));
        EXPECT_TRUE(listener_.Has(2, "Connection ID : -2"));
        EXPECT_TRUE(listener_.Has(4, "Cannot connect to target PC.\nThe version of the tool and the version of the Kesto "
                                     "library to which it is connected are illegal combinations."));
        EXPECT_TRUE(listener_.Has(4, "Target Protocol Version : " + std::to_string(0x00900000)));
    }
    // The client has no profiler mode: the open gives up at once.
    listener_.Clear();
    SetMode(ConnectionMode::connectionMode_Profiler);
    EXPECT_FALSE(manager_->Connect(false));
    EXPECT_TRUE(listener_.Has(4, "Connection process timed out."));
    EXPECT_EQ(manager_->GetConnectionId(), -1) << "a failed open leaves its id";
}

TEST_F(KfPreviewConnectionTest, TheInternalPreviewerIsOpenedWithoutAddressCheckOrIdLine)
{
    ASSERT_TRUE(manager_->Connect(true)) << context_.Problems();
    EXPECT_EQ(pings_.load(), 0);
    EXPECT_EQ(listener_.Count("Connection ID"), 0u);
    HostConnector* connector = qivKestoPreview_FindConnector(manager_->GetClient(), manager_->GetConnectionId());
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->GetConfig().inProcess, 1);
    EXPECT_NE(manager_->instrumentVoicePoolId, -1) << "the internal previewer's own pool";
    manager_->Disconnect();
}

TEST_F(KfPreviewConnectionTest, TargetsWithoutAConnectMakeNoAttempt)
{
    auto* mac = QivTest::AddChild<KfOoTargetConfigMacOSX>(pc_->GetParent(), "Mac");
    Settings()->SetCurrentPreviewTargetConfig(mac);
    EXPECT_FALSE(manager_->Connect(false));
    EXPECT_EQ(pings_.load(), 0);
    EXPECT_EQ(listener_.Count("Connecting to"), 0u);
}

TEST_F(KfPreviewConnectionTest, StreamingVoicesOfTheProjectsPoolsSizeTheFileSystem)
{
    auto* global = FindChildObject<KfOoGlobalFolder>(root_, false, false);
    auto* folder = FindChildObject<KfOoVoicePoolFolder>(global, false, true);
    ASSERT_NE(folder, nullptr);
    const std::int32_t before = KfPreviewConnection::CountStreamingVoices(100, root_);
    for (auto [name, type] : {std::pair{"Memory", KfOoVoicePool::VoicePoolStreamType::Memory},
                              std::pair{"Both", KfOoVoicePool::VoicePoolStreamType::MemoryAndStream},
                              std::pair{"Stream", KfOoVoicePool::VoicePoolStreamType::Stream}}) {
        auto* pool = QivTest::AddChild<KfOoVoicePool>(folder, name);
        pool->SetVoicePoolStreamType(type);
        pool->SetNumVoices(10);
    }
    EXPECT_EQ(KfPreviewConnection::CountStreamingVoices(100, root_), before + 20);
    EXPECT_EQ(KfPreviewConnection::CountStreamingVoices(100, nullptr), 100);
}

// A target that goes away (a game that died) is noticed by the next poll and
// said once, naming it; what it held is forgotten, and the next connect
// reaches it again. An in-game connection that goes away ends in-game
// preview.
TEST_F(KfPreviewConnectionTest, ATargetThatGoesAwayIsNoticedOnceAndReachedAgainLater)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    RouteTo(target);
    const auto lose = [&] {
        listener_.Clear();
        target.Drop();
        return WaitUntil([&] {
            manager_->PollPreviewer();
            return !manager_->connected.load();
        });
    };
    ASSERT_TRUE(manager_->Connect(false)) << context_.Problems();
    ASSERT_FALSE(manager_->GetImpl().poolPlayers.empty());
    ASSERT_TRUE(lose());
    for (int i = 0; i < 5; ++i)
        manager_->PollPreviewer();
    EXPECT_EQ(listener_.Count("The connection to the preview target [PC] (127.0.0.9) was lost; the next playback "
                              "connects again."),
              1u);
    EXPECT_TRUE(manager_->GetImpl().poolPlayers.empty());
    EXPECT_TRUE(manager_->playersIdle);
    ASSERT_TRUE(manager_->Connect(false)) << context_.Problems();
    EXPECT_EQ(target.Connections(), 2);
    manager_->Disconnect();

    ASSERT_TRUE(manager_->StartInGamePreviewByName("pc", kRemoteAddress));
    ASSERT_TRUE(lose());
    EXPECT_EQ(listener_.Count("The connection to the preview target [pc] (127.0.0.9) was lost; in-game preview has "
                              "stopped."),
              1u);
    EXPECT_EQ(Settings()->GetCurrentConnectionMode(), ConnectionMode::connectionMode_Preview);
    EXPECT_FALSE(manager_->inGamePreviewActive.load());
    const std::vector<std::int32_t> codes = listener_.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 45), codes.end());
}

// A connect whose wait a waiter took over returns at once, still connecting;
// once its attempt has ended, the waiter's conclusion or the next connect
// takes the outcome (the steps after a connect run then) instead of making
// another connection.
TEST_F(KfPreviewConnectionTest, AParkedConnectIsTakenOnceByItsConclusionOrTheNextConnect)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    RouteTo(target);
    for (const bool concluded : {true, false}) {
        SCOPED_TRACE(concluded ? "concluded" : "taken by the next connect");
        const int connections = target.Connections();
        KfPreview::ConnectWait taken;
        const KfPreview::ConnectWaiter before =
            KfPreview::SetConnectWaiter([&taken](const KfPreview::ConnectWait& wait) {
                taken = wait;
                return true;
            });
        EXPECT_FALSE(manager_->Connect(false));
        KfPreview::SetConnectWaiter(before);
        EXPECT_TRUE(manager_->IsAttemptParked());
        EXPECT_TRUE(manager_->EnsureConnected()) << "a connection is being made";
        EXPECT_EQ(listener_.Count("Failed to connect"), 0u);
        ASSERT_TRUE(WaitUntil(taken.finished));
        EXPECT_TRUE(manager_->NeedsConnect());
        if (concluded) {
            taken.conclude();
        } else {
            EXPECT_TRUE(manager_->EnsureConnected());
        }
        EXPECT_FALSE(manager_->IsAttemptParked());
        EXPECT_FALSE(manager_->IsConnecting());
        EXPECT_TRUE(manager_->connected.load()) << context_.Problems();
        EXPECT_FALSE(manager_->GetImpl().poolPlayers.empty());
        EXPECT_EQ(target.Connections(), connections + 1);
        manager_->Disconnect();
    }
}

// A failed in-game start (the game did not listen yet) leaves the mode as it
// was, so the next start tries again and reaches the game.
TEST_F(KfPreviewConnectionTest, AnInGameStartAfterAFailedOneTriesAgain)
{
    {
        FakeTarget absent(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
        RouteTo(absent);
    }
    EXPECT_FALSE(manager_->StartInGamePreviewByName("pc", kRemoteAddress));
    EXPECT_EQ(Settings()->GetCurrentConnectionMode(), ConnectionMode::connectionMode_Preview);
    FakeTarget game(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    RouteTo(game);
    EXPECT_TRUE(manager_->StartInGamePreviewByName("pc", kRemoteAddress));
    EXPECT_EQ(game.Connections(), 1);
    EXPECT_EQ(Settings()->GetCurrentConnectionMode(), ConnectionMode::connectionMode_InGamePreview);
    EXPECT_TRUE(manager_->StopInGamePreview());
}

}  // namespace
