#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <memory>
#include <tuple>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "build/convert/BuildObjectRegistry.h"
#include "build/tom/KfTomCueSheet.h"
#include "framework/components/NotifyEventArgs.h"
#include "model/KfObjectTreeSearch.h"
#include "platform/socket/TcpSocket.h"
#include "preview/KfPreviewCallbacks.h"
#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewUpdateCore.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"
#include "tests/project/ProjectTestSupport.h"

// The manager against a recording target: the commands that connecting,
// playing, stopping and the preview event codes send, in order.
namespace {

using namespace QivPreviewManagerTest;
using namespace QivPreviewTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfPreview::KfPreviewKcbInfo;
using KfPreview::KfPreviewPlayerInfo;
using Qivx::Selka::Selka2Variant;

// The preview command codes among the packets.
std::vector<int> Commands(const std::vector<Bytes>& packets)
{
    std::vector<int> out;
    for (const Bytes& packet : packets)
        if (HeaderOf(packet).kind == QIVKESTO_PACKET_COMMAND)
            out.push_back(HeaderOf(packet).code);
    return out;
}

std::string TextOf(const Bytes& packet, std::uint16_t id)
{
    const QivKestoPacketReader reader(packet.data(), static_cast<std::int64_t>(packet.size()));
    char text[256] = {};
    reader.Text(id, text, sizeof text);
    return text;
}

const Bytes* FindCommand(const std::vector<Bytes>& packets, std::uint16_t code)
{
    for (const Bytes& packet : packets)
        if (HeaderOf(packet).kind == QIVKESTO_PACKET_COMMAND && HeaderOf(packet).code == code)
            return &packet;
    return nullptr;
}

class KfPreviewCommandsTest : public PreviewManagerTest {
protected:
    KfOoCueSynthCue* Cue(const std::string& name)
    {
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            if (cue->GetName() == name)
                return cue;
        return nullptr;
    }
    // Connected to the target, its set-up received, the packets cleared.
    void Connect(FakeTarget& target)
    {
        RouteTo(target);
        ASSERT_TRUE(manager_->Connect(false)) << context_.Problems();
        // The set-up may still be arriving: clear only once all of it has.
        ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
        ASSERT_GE(Commands(target.Packets()).size(), 40u);
        target.ClearPackets();
    }
    // What the target received once `count` commands arrived (or the wait ended).
    std::vector<Bytes> Received(FakeTarget& target, std::size_t count)
    {
        WaitUntil([&] { return Commands(target.Packets()).size() >= count; });
        return target.Packets();
    }
    std::shared_ptr<KfPreviewKcbInfo> Loaded(KfOoCueSynthCue* cue)
    {
        auto record = manager_->CreateKcbInfo(FindParentObject<KfOoCueSheet>(cue, false, true), cue);
        record->runtimeId = 7;
        record->loaded = true;
        return record;
    }
    std::shared_ptr<KfPreviewPlayerInfo> FirstPlayer() { return manager_->GetImpl().poolPlayers.front(); }
};

TEST_F(KfPreviewCommandsTest, AConnectShowsItsProgressThenEvent59AndAFailedOneIsReported)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    RouteTo(target);
    // The address check holds the attempt until five passes of the wait
    // showed their progress.
    KfPreview::KfPreviewConnection::SetPingCheckForTest([this](KfPreview::KfPreviewConnection&, const std::string&) {
        return WaitUntil([this] { return listener_.Progress().size() >= 5; });
    });
    ASSERT_TRUE(manager_->Connect(false));
    std::vector<std::string> lines;
    for (const auto& [kind, text] : listener_.Progress())
        lines.push_back(text);
    ASSERT_GE(lines.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i], "Trying to connect" + std::string(i, '.'));
    EXPECT_EQ(lines.back(), "");
    const std::vector<std::int32_t> events = listener_.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), 59);
    EXPECT_NE(manager_->sessionPlayerId, -1);
    EXPECT_EQ(manager_->GetImpl().poolPlayers.size(), 16u);
    EXPECT_EQ(manager_->GetImpl().sessionPlayers.size(), 16u);

    // Nobody listens at the next address: the failure, and not connected.
    manager_->Disconnect();
    listener_.Clear();
    // A port held bound and not listened on, so that no other test's
    // target can be there meanwhile.
    const Qivx::Platform::SocketHandle held = Qivx::Platform::OpenTcpSocket();
    ASSERT_TRUE(Qivx::Platform::BindSocket(held, kRemoteAddress, 0));
    HostConnector_PC::SetPortOverrideForTest(Qivx::Platform::GetSocketPort(held));
    EXPECT_FALSE(manager_->Connect(false));
    Qivx::Platform::CloseSocket(held);
    EXPECT_TRUE(listener_.Has(4, "Failed to connect to the previewer process."));
    EXPECT_FALSE(manager_->connected.load());
}

TEST_F(KfPreviewCommandsTest, FreeingThePoolsSendsSixFreesAndForgetsEveryId)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    ASSERT_EQ(manager_->aiffVoicePoolId, -1) << "the AIFF pool is never made";
    manager_->KestoExFreeAllVoicePools();
    // Fewer frees than six arrive: wait for what was sent, not for a count.
    ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
    const std::vector<Bytes> packets = target.Packets();
    std::vector<std::uint32_t> freed;
    for (const Bytes& packet : packets)
        if (HeaderOf(packet).kind == QIVKESTO_PACKET_COMMAND && HeaderOf(packet).code == 1005)
            freed.push_back(HeaderOf(packet).targetId);
    // Six frees are asked for; the client sends those of the four pools it
    // made (no AIFF pool, no instrument pool outside this program).
    EXPECT_EQ(freed.size(), 4u);
    for (std::int32_t id : {manager_->zelVoicePoolId, manager_->xpaVoicePoolId, manager_->xpaMxVoicePoolId,
                            manager_->waveVoicePoolId, manager_->aiffVoicePoolId, manager_->instrumentVoicePoolId})
        EXPECT_EQ(id, -1);
}

TEST_F(KfPreviewCommandsTest, CleaningRefusesToBeEnteredAgainFromAListener)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    struct Reentering : KfPreview::KfPreviewManagerListener {
        KfPreview::KfPreviewManager* manager = nullptr;
        std::vector<bool> answers;
        void OnPreviewEvent(const KfPreviewEventArgs& event) override
        {
            if (event.GetCode() == 2)
                answers.push_back(manager->CleanPreviewer(true));
        }
    } reentering;
    reentering.manager = manager_.get();
    manager_->AddListener(&reentering);
    EXPECT_TRUE(manager_->CleanPreviewer(true));
    manager_->RemoveListener(&reentering);
    EXPECT_EQ(reentering.answers, std::vector<bool>{false});
    EXPECT_TRUE(listener_.Has(2, "Cancel processing because finalizing processing is in progress."));
    EXPECT_FALSE(manager_->cleaningUp);
}

TEST_F(KfPreviewCommandsTest, TheSelectedMixerIsAttachedOnceAKcfIsThere)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    auto* mixer = FindChildObject<KfOoDspSetting>(root_, true, false);
    ASSERT_NE(mixer, nullptr);
    // Without a KCF sent, or without a mixer chosen, nothing goes.
    Settings()->SetCurrentDspSetting(mixer);
    manager_->ApplyCurrentDspBusAndBusSnapshot(Settings());
    Settings()->SetCurrentDspSetting(nullptr);
    manager_->SetKcfInfo(std::make_shared<KfPreview::KfPreviewKcfInfo>());
    manager_->ApplyCurrentDspBusAndBusSnapshot(Settings());
    EXPECT_TRUE(listener_.Has(2, "KfPreviewManager::ApplyCurrentDspBusAndBusSnapshot: No DSPSetting."));
    // What was sent has arrived.
    ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
    EXPECT_TRUE(Commands(target.Packets()).empty());

    Settings()->SetCurrentDspSetting(mixer);
    manager_->ApplyCurrentDspBusAndBusSnapshot(Settings());
    const std::vector<Bytes> packets = Received(target, 1);
    const std::vector<int> commands = Commands(packets);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), 1017);
    const Bytes* attach = FindCommand(packets, 1017);
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(TextOf(*attach, QIVKESTO_PARAM_SETTING_NAME), mixer->GetName());
}

TEST_F(KfPreviewCommandsTest, AStartSendsTheCueBlockStartTimeTavenValuesAndStartInOrder)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    // A cue whose TAVEN uses a control: its value goes with the start.
    KfOoCueSynthCue* footstep = Cue("Footstep");
    ASSERT_NE(footstep, nullptr);
    EXPECT_EQ(manager_->StartPlayer(FirstPlayer(), Loaded(footstep), footstep), 0);
    std::vector<Bytes> packets = Received(target, 4);
    ASSERT_EQ(Commands(packets), (std::vector<int>{1013, 1016, 1010, 1026}));
    EXPECT_EQ(IntegerOf(*FindCommand(packets, 1013), QIVKESTO_PARAM_CUE_SHEET_ID) & 0x7FFFFFFF, 7);

    // Blocks of 1000 and 500 ms: a start at 1200 ms begins the second
    // block 200 ms in; one beyond the last block names it and keeps the time.
    KfOoCueSynthCue* title = Cue("Title");
    QivTest::AddChild<KfOoBlock>(title, "Intro")->SetBlockDuration(1000.0);
    QivTest::AddChild<KfOoBlock>(title, "Body")->SetBlockDuration(500.0);
    for (const auto& [start, block, offset] : {std::tuple{1200.0, "Body", 200}, std::tuple{400.0, "Intro", 400},
                                                std::tuple{2000.0, "Body", 2000}}) {
        target.ClearPackets();
        manager_->startTimes[title] = start;
        // Another player: the first one keeps sending the TAVEN value it got.
        ASSERT_EQ(manager_->StartPlayer(manager_->GetImpl().poolPlayers[1], Loaded(title), title), 0);
        packets = Received(target, 4);
        ASSERT_EQ(Commands(packets), (std::vector<int>{1013, 1024, 1016, 1026})) << start;
        EXPECT_EQ(TextOf(*FindCommand(packets, 1024), QIVKESTO_PARAM_BLOCK_NAME), block) << start;
        EXPECT_EQ(IntegerOf(*FindCommand(packets, 1016), QIVKESTO_PARAM_START_TIME_MS), offset) << start;
    }
}

// A start inside a sub-synth selects the cue the build made for it by its
// row in the KCB's cue table, and starts at the sub-synth's own time; a
// build without that cue selects none.
TEST_F(KfPreviewCommandsTest, AStartInsideASubSynthSelectsItsCueRowFromTheBuild)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    KfOoCueSynthCue* title = Cue("Title");
    auto* sub = QivTest::AddChild<KfOoCueSynthSubSynth>(QivTest::AddChild<KfOoCueSynthTrack>(title, "Track"), "Sub");
    auto* region = QivTest::AddChild<KfOoCueSynthWaveform>(sub, "Region");
    manager_->startTimes[title] = 100.0;
    manager_->startTimes[sub] = 250.0;
    const auto built = KfMakeBinary::ConfigItem::NewTomCueSheetRoot();
    KfTomObjects::KfTomCue::List cues;
    for (const std::string& name : {std::string(), std::string("other"), sub->GetPreviewCueName()}) {
        auto* cue = new KfTomObjects::KfTomCue;
        KfMakeBinary::ConfigItem::BuildObjectRegistry::Register(*built, cue);
        cue->SetInternalName(name);
        cues.push_back(cue);
    }
    built->SetCues(cues);

    for (const bool listed : {true, false}) {
        target.ClearPackets();
        auto record = Loaded(title);
        record->targetObject = title;
        if (listed)
            record->kcbBuildData = built;
        ASSERT_EQ(manager_->StartPlayer(FirstPlayer(), record, region), 0);
        const std::vector<Bytes> packets = Received(target, listed ? 3 : 2);
        if (listed) {
            ASSERT_EQ(Commands(packets), (std::vector<int>{1084, 1016, 1026}));
            EXPECT_EQ(IntegerOf(*FindCommand(packets, 1084), QIVKESTO_PARAM_INDEX), 2);
            EXPECT_EQ(IntegerOf(*FindCommand(packets, 1084), QIVKESTO_PARAM_CUE_SHEET_ID) & 0x7FFFFFFF, 7);
            EXPECT_EQ(IntegerOf(*FindCommand(packets, 1016), QIVKESTO_PARAM_START_TIME_MS), 250);
        } else {
            ASSERT_EQ(Commands(packets), (std::vector<int>{1016, 1026}));
            EXPECT_EQ(IntegerOf(*FindCommand(packets, 1016), QIVKESTO_PARAM_START_TIME_MS), 100);
        }
    }
}

TEST_F(KfPreviewCommandsTest, RefusedStartsSendNothingAndSayWhy)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    KfOoCueSynthCue* title = Cue("Title");
    // Players without an id on the previewer.
    for (std::int32_t id : {0, -1}) {
        auto player = std::make_shared<KfPreviewPlayerInfo>();
        player->playerId = id;
        EXPECT_EQ(manager_->StartPlayer(player, Loaded(title), title), 5) << id;
        EXPECT_TRUE(player->playingItems.empty());
    }
    // This program has no menus: the texts say what a script does instead.
    EXPECT_TRUE(listener_.Has(4, "Unable to preview because no playable player is found. Please stop once.\nTo play "
                                 "more cues at once, stop one of them first (\"stop_all\" stops every cue)."));
    // Every preview player busy: no player, and the hint.
    Settings()->SetSinglePlayerPreviewFlag(false);
    auto busy = Loaded(title);
    for (const auto& player : manager_->GetImpl().poolPlayers)
        player->Add(title, busy);
    manager_->AddKcbInfo(busy);
    manager_->lastPlayedObject = title;
    listener_.Clear();
    EXPECT_FALSE(manager_->Play(title, 0));
    EXPECT_TRUE(listener_.Has(4, "Failed to Preview"));
    EXPECT_TRUE(listener_.Has(4, "It may be fixed by stopping every cue (\"stop_all\") and playing again."));
    EXPECT_EQ(listener_.Count("menu ["), 0u);

    // In-game, playing is refused and reported as a failure.
    SetMode(ConnectionMode::connectionMode_InGamePreview);
    target.ClearPackets();
    EXPECT_FALSE(manager_->Play(title, 0));
    EXPECT_TRUE(listener_.Has(4, "Playback and stop from QIV Kesto Forge is not possible during ingame connection."));
    // What was sent has arrived.
    ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
    for (int code : Commands(target.Packets()))
        EXPECT_NE(code, 1026);
}

// The pass-through port's default mixer cannot be the mixer a cue previews
// through: the play is refused before any player is asked.
TEST_F(KfPreviewCommandsTest, APlayThroughThePassThroughPortsMixerIsRefused)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    auto* global = FindChildObject<KfOoGlobalFolder>(root_, false, false);
    auto* ports = FindChildObject<KfOoOutputPortFolder>(global, false, false);
    if (ports == nullptr)
        ports = QivTest::AddChild<KfOoOutputPortFolder>(global, "OutputPorts");
    auto* port = QivTest::AddChild<KfOoOutputPort>(ports, "_pass_through");
    auto* mixer = FindChildObject<KfOoDspSetting>(root_, true, false);
    port->SetDefaultMixer(mixer);
    Settings()->SetCurrentDspSetting(mixer);
    KfOoCueSynthCue* title = Cue("Title");
    manager_->AddKcbInfo(Loaded(title));
    manager_->lastPlayedObject = title;
    target.ClearPackets();
    EXPECT_FALSE(manager_->Play(title, 0));
    EXPECT_TRUE(listener_.Has(3, "Cannot preview by specifying the same mixer for the preview mixer as the \"Default "
                                 "Mixer\" of the Output Port \"_pass_through\". Mixer Name: " + mixer->GetName()));
    // What was sent has arrived.
    ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
    for (int code : Commands(target.Packets()))
        EXPECT_NE(code, 1026);
}

TEST_F(KfPreviewCommandsTest, PreviewEventCodesReachTheirOperations)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    KfOoCueSynthCue* title = Cue("Title");
    const std::int32_t player = FirstPlayer()->playerId;
    // A selector label goes only to a previewer that holds the KCF.
    auto kcf = std::make_shared<KfPreview::KfPreviewKcfInfo>();
    kcf->loaded = true;
    manager_->SetKcfInfo(kcf);
    struct Row {
        int code;
        bool withObject;
        std::vector<Selka2Variant> values;
        std::vector<int> commands;
    };
    const std::vector<Row> rows = {
        {12, false, {}, {1045}},       // the whole player pauses
        {13, false, {}, {1045}},       // and resumes
        {12, true, {}, {}},            // only the cue's playbacks: none recorded
        {60, false, {Selka2Variant(0.5F)}, {1040}},
        {60, false, {Selka2Variant(1)}, {}}, // a value of another kind does nothing
        {63, false, {}, {1065}},
        {88, false, {Selka2Variant(std::string("Surface")), Selka2Variant(std::string("Stone")), Selka2Variant(title)},
         {1035}},
        {88, false,
         {Selka2Variant(std::string("Surface")), Selka2Variant(std::string("Stone")), Selka2Variant(title),
          Selka2Variant(player)},
         {1035, 1035}},
        {91, false, {Selka2Variant(2), Selka2Variant(0.25F)}, {1031}},
    };
    for (const Row& row : rows) {
        target.ClearPackets();
        KfPreviewEventArgs event(row.code, row.withObject ? static_cast<Qivx::Selka::Selka2Object*>(title) : nullptr);
        event.SetValue(player);
        event.values = row.values;
        manager_->updateCore->PreviewMessage(nullptr, nullptr, &event);
        Received(target, row.commands.size());
        // No further command follows.
        ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
        EXPECT_EQ(Commands(target.Packets()), row.commands) << "code " << row.code;
    }

    // 20 selects a snapshot (with the event's fade time), then the fade time
    // is back at 1000; for another object it does nothing.
    auto* snapshot = FindChildObject<KfOoDspSettingSnapshot>(root_, true, false);
    ASSERT_NE(snapshot, nullptr);
    KfPreviewEventArgs notSnapshot(20, title);
    notSnapshot.amount = 250;
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &notSnapshot);
    EXPECT_TRUE(context_.Core().GetSelectedObjects().empty());
    KfPreviewEventArgs select(20, snapshot);
    select.amount = 250;
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &select);
    EXPECT_EQ(context_.Core().GetSelectedObjects(), (std::vector<Qivx::Selka::Selka2Object*>{snapshot}));
    EXPECT_EQ(manager_->snapshotFadeTimeMs, 1000);

    // Codes without an operation, and unknown ones, leave the event as it was.
    for (int code : {4, 200, 100}) {
        target.ClearPackets();
        KfPreviewEventArgs event(code, title);
        event.values = {Selka2Variant(1)};
        manager_->updateCore->PreviewMessage(nullptr, nullptr, &event);
        EXPECT_EQ(event.values.size(), 1u) << code;
        EXPECT_FALSE(event.GetResult()) << code;
        EXPECT_EQ(event.GetPlaybackStatus(), 4) << code;
        // What was sent has arrived.
        ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
        EXPECT_TRUE(Commands(target.Packets()).empty()) << code;
    }
}

TEST_F(KfPreviewCommandsTest, ATerminatedPreviewerIsResetOnceAfterThePollReleasedTheStatusMutex)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    // The reset's connect thread takes the status mutex: had the poll kept
    // it, the reset would wait for that thread for ever.
    struct LockingListener : KfPreview::KfPreviewManagerListener {
        KfPreview::KfPreviewManager* manager = nullptr;
        std::atomic<int> locked{0};
        void OnPreviewEvent(const KfPreviewEventArgs& event) override
        {
            if (event.GetCode() != 1 || std::this_thread::get_id() == mainThread)
                return;
            std::lock_guard<std::recursive_mutex> lock(manager->statusMutex);
            ++locked;
        }
        std::thread::id mainThread = std::this_thread::get_id();
    } connectThread;
    connectThread.manager = manager_.get();
    manager_->AddListener(&connectThread);
    std::atomic<int>& locked = connectThread.locked;
    const std::string terminated = "E2016071424:The recv function returned error. : 0";
    ASSERT_EQ(terminated[48], '0');
    listener_.Clear();
    KfPreview::OnTargetErrorText(1, terminated.c_str());
    KfPreview::OnTargetErrorText(1, "E2016071441:restart please");
    manager_->PollPreviewer();
    EXPECT_TRUE(listener_.Has(2, "Previewer Message: プレビューアが終了されました。"));
    EXPECT_TRUE(listener_.Has(0, "It restarts because Previewer was forcibly terminated."));
    EXPECT_EQ(listener_.Count("It restarts"), 1u) << "two reasons, one reset";
    EXPECT_EQ(listener_.Count("Reset Previewer."), 1u);
    EXPECT_EQ(locked.load(), 1) << "the reset connected again";
    EXPECT_TRUE(manager_->connected.load());

    // A new connection allows one more.
    listener_.Clear();
    KfPreview::OnTargetErrorText(1, terminated.c_str());
    manager_->PollPreviewer();
    EXPECT_EQ(listener_.Count("It restarts"), 1u);
    manager_->RemoveListener(&connectThread);
}

TEST_F(KfPreviewCommandsTest, TheProjectsUpdateRefreshesTheDecrypterForThePreviewTarget)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    manager_->updateCore->UpdateProject();
    EXPECT_EQ(Commands(Received(target, 2)), (std::vector<int>{1023, 1023})) << "not a public target";

    auto* publicTarget = FindChildObject<KfOoTargetConfigPublic>(root_, true, false);
    ASSERT_NE(publicTarget, nullptr);
    Settings()->SetCurrentPreviewTargetConfig(publicTarget);
    target.ClearPackets();
    manager_->updateCore->UpdateProject();
    const std::vector<Bytes> packets = Received(target, 2);
    EXPECT_EQ(Commands(packets), (std::vector<int>{1023, 1022}));
    if (const Bytes* set = FindCommand(packets, 1022)) {
        EXPECT_EQ(IntegerOf(*set, QIVKESTO_PARAM_KEY), 0);
        EXPECT_EQ(IntegerOf(*set, QIVKESTO_PARAM_SW), 1);
    }

    // In-game, the update leaves the game's decrypter alone.
    SetMode(ConnectionMode::connectionMode_InGamePreview);
    target.ClearPackets();
    manager_->updateCore->UpdateProject();
    // What was sent has arrived.
    ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
    EXPECT_TRUE(Commands(target.Packets()).empty());
}

TEST_F(KfPreviewCommandsTest, ATavenControlForPlayerZeroReachesEveryPlayerAndIsKeptForItsStarts)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    auto* control = FindChildObject<KfOoTavenControl>(root_, true, false);
    ASSERT_NE(control, nullptr);
    control->SetControlValue(0.25F);
    manager_->SetTavenControl(control, 0);
    const std::vector<Bytes> packets = Received(target, 16);
    EXPECT_EQ(Commands(packets), std::vector<int>(16, 1010));
    std::vector<std::uint32_t> players;
    for (const Bytes& packet : packets)
        players.push_back(HeaderOf(packet).targetId);
    std::sort(players.begin(), players.end());
    EXPECT_EQ(std::unique(players.begin(), players.end()) - players.begin(), 16);
    const auto id = static_cast<std::int32_t>(control->GetControlId());
    for (const auto& player : manager_->GetImpl().poolPlayers) {
        ASSERT_EQ(player->tavenValues.count(id), 1u);
        EXPECT_FLOAT_EQ(player->tavenValues.at(id), 0.25F);
    }
    // One player alone: only it gets the value and keeps it.
    target.ClearPackets();
    control->SetControlValue(0.75F);
    const std::int32_t first = FirstPlayer()->playerId;
    manager_->SetTavenControl(control, first);
    EXPECT_EQ(Commands(Received(target, 1)), (std::vector<int>{1010}));
    EXPECT_FLOAT_EQ(FirstPlayer()->tavenValues.at(id), 0.75F);
    EXPECT_FLOAT_EQ(manager_->GetImpl().poolPlayers.back()->tavenValues.at(id), 0.25F);
}

TEST_F(KfPreviewCommandsTest, SelectingARegionInsideASubSynthSendsTheSubSynthsStartTime)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    KfOoCueSynthCue* title = Cue("Title");
    auto* subSynth = QivTest::AddChild<KfOoCueSynthSubSynth>(title, "Sub");
    auto* region = QivTest::AddChild<KfOoCueSynthWaveform>(subSynth, "Region");
    manager_->startTimes[title] = 99.0;
    manager_->startTimes[subSynth] = 1234.0;
    auto record = Loaded(title);
    FirstPlayer()->Add(title, record);
    manager_->updateCore->ApplySelection(Qivx::Core::SelectedObjectsEventArgs({region}));
    const std::vector<Bytes> packets = Received(target, 1);
    const Bytes* start = FindCommand(packets, 1016);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(IntegerOf(*start, QIVKESTO_PARAM_START_TIME_MS), 1234);

    // Nothing plays the cue: nothing is sent.
    FirstPlayer()->playingItems.clear();
    Settings()->SetSinglePlayerPreviewFlag(false);
    target.ClearPackets();
    manager_->updateCore->ApplySelection(Qivx::Core::SelectedObjectsEventArgs({region}));
    // What was sent has arrived.
    ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
    EXPECT_EQ(FindCommand(target.Packets(), 1016), nullptr);
}

TEST_F(KfPreviewCommandsTest, ABusPlugInAddressNeverLeavesTheProcessOverTcp)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    int record = 0;
    EXPECT_EQ(qivKestoPreview_SetBusDspPlugin(manager_->GetClient(), manager_->GetConnectionId(), 0, "Reverb",
                                              "Reverb", 0, 2, &record),
              0);
    // What was sent has arrived.
    ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
    EXPECT_EQ(FindCommand(target.Packets(), 1046), nullptr);
}

TEST_F(KfPreviewCommandsTest, ThePollTakesBusLevelsThatDifferByMoreThanTheRelativeEpsilon)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    Connect(target);
    const auto level = [&](double peak) {
        target.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_BUS_LEVELS, 0, 3)
                                 .Float(QIVKESTO_PARAM_PEAK_LEVEL, peak)
                                 .Float(QIVKESTO_PARAM_RMS_LEVEL, 0.25)
                                 .Float(QIVKESTO_PARAM_PEAK_HOLD_LEVEL, 0.75)
                                 .Build());
        return WaitUntil([&] {
            float now = 0.0F;
            qivKestoPreview_GetBusLevel(manager_->GetClient(), manager_->GetConnectionId(), 0, 3, 0, &now, nullptr,
                                        nullptr);
            return now == static_cast<float>(peak);
        });
    };
    const KfPreview::KfPreviewBusLevel& entry = manager_->previewerStatus.meters[0][3];
    ASSERT_TRUE(level(0.5));
    manager_->PollPreviewer();
    EXPECT_TRUE(entry.changed);
    EXPECT_EQ(entry.peak[0], 0.5F);
    EXPECT_EQ(entry.peakHold[0], 0.75F);
    // One step of a float at 0.5 is below max(1, |new|, |old|) x 2^-23.
    ASSERT_TRUE(level(std::nextafter(0.5F, 1.0F)));
    manager_->PollPreviewer();
    EXPECT_FALSE(entry.changed);
    EXPECT_EQ(entry.peak[0], 0.5F);
    ASSERT_TRUE(level(0.6));
    manager_->PollPreviewer();
    EXPECT_TRUE(entry.changed);
    EXPECT_EQ(entry.peak[0], 0.6F);
    EXPECT_FALSE(manager_->previewerStatus.meters[0][4].changed);
}

} // namespace
