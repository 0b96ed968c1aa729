#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "preview/KfPreviewCallbacks.h"
#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "preview/client/QivKestoPreviewTracker.h"
#include "preview/transport/HostConnector_PC.h"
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
using namespace Qivx::Zel2::QivKestoForge::KfPreview;

// The three floats of a vector item of a packet.
std::vector<float> VectorOf(const Bytes& packet, std::uint16_t id)
{
    const QivKestoPacketReader reader(packet.data(), static_cast<std::int64_t>(packet.size()));
    QivKestoPacketItem item;
    std::vector<float> out;
    if (!reader.Find(id, &item) || item.bytes != 12)
        return out;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t bits = qivKestoPacket_Be32(item.value + 4 * i);
        float value = 0.0F;
        std::memcpy(&value, &bits, sizeof value);
        out.push_back(value);
    }
    return out;
}

// A manager whose connection is opened straight on a fake previewer.
class KfPreviewManagerTest : public PreviewManagerTest {
protected:
    void Open()
    {
        RouteTo(target_);
        const std::int32_t id = qivKestoPreview_Open(manager_->GetClient(), "127.0.0.1", 0, 0);
        ASSERT_GT(id, 0);
        manager_->SetConnectionId(id);
        ASSERT_TRUE(manager_->CheckConnection(false));
        target_.ClearPackets();
    }
    // The preview commands of the code the target received, once a marker
    // sent after them arrived.
    std::vector<Bytes> Commands(std::uint16_t code)
    {
        const auto markers = [&] {
            std::size_t n = 0;
            for (const Bytes& packet : target_.Packets())
                n += HeaderOf(packet).kind == QIVKESTO_PACKET_COMMAND && HeaderOf(packet).code == 1055 ? 1 : 0;
            return n;
        };
        const std::size_t before = markers();
        manager_->Update3dListener();
        EXPECT_TRUE(WaitUntil([&] { return markers() > before; }));
        std::vector<Bytes> out;
        for (const Bytes& packet : target_.Packets())
            if (HeaderOf(packet).kind == QIVKESTO_PACKET_COMMAND && HeaderOf(packet).code == code)
                out.push_back(packet);
        return out;
    }
    KfPreviewManager::Impl::PlayerRef AddPlayer(std::vector<KfPreviewManager::Impl::PlayerRef>& list, std::int32_t id)
    {
        auto player = std::make_shared<KfPreviewPlayerInfo>();
        player->playerId = id;
        list.push_back(player);
        return player;
    }

    FakeTarget target_{QIVKESTO_PROTOCOL_VERSION};
};

TEST_F(KfPreviewManagerTest, TheListenersFrontTravelsWithTheTopVectorAndUnknownPlayersGetNothing)
{
    Open();
    manager_->SetListenerFront(1.0F, 0.0F, 0.0F);
    const std::vector<Bytes> orientation = Commands(1054);
    ASSERT_EQ(orientation.size(), 1u);
    EXPECT_EQ(VectorOf(orientation[0], QIVKESTO_PARAM_3D_POS_VECTOR_CONE), (std::vector<float>{1.0F, 0.0F, 0.0F}));
    EXPECT_EQ(VectorOf(orientation[0], QIVKESTO_PARAM_3D_POS_VECTOR_LISTENER_TOP), (std::vector<float>{0.0F, 1.0F, 0.0F}));

    target_.ClearPackets();
    auto known = AddPlayer(manager_->GetImpl().poolPlayers, qivKestoPreview_CreatePlayer(manager_->GetClient(),
                                                                                      manager_->GetConnectionId()));
    manager_->SetSourcePosition(known->playerId + 1000, 5.0F, 6.0F, 7.0F);
    EXPECT_TRUE(Commands(1048).empty());
    EXPECT_EQ(known->sourcePosition[0], 0.0F);
    manager_->SetSourcePosition(known->playerId, 5.0F, 6.0F, 7.0F);
    ASSERT_EQ(Commands(1048).size(), 1u);
    EXPECT_EQ(known->sourcePosition[2], 7.0F);
    manager_->SetPlayer3d(known->playerId, true);
    EXPECT_EQ(Commands(1063).size(), 1u);
    EXPECT_EQ(Commands(1061).size(), 1u);
    EXPECT_TRUE(listener_.Has(2, "Attach Player3D : " + std::to_string(known->playerId)));
}

TEST_F(KfPreviewManagerTest, ThePlayingBlockIsTheOneWhoseSpanHoldsThePlaybackTime)
{
    Open();
    auto* cue = QivTest::AddChild<KfOoCueSynthCue>(sheets_[0], "Blocks");
    qiv_uuid id;
    qiv_uuid::Create(id);
    cue->SetOoUniqId(id);
    QivTest::AddChild<KfOoBlock>(cue, "A")->SetBlockDuration(1000.0);
    QivTest::AddChild<KfOoBlock>(cue, "B")->SetBlockDuration(2000.0);
    const std::int32_t player = 42;
    for (auto [time, index] : {std::pair{999, 0}, std::pair{1000, 1}, std::pair{3000, -1}}) {
        PlaybackEventRecord event;
        event.connectionId = static_cast<std::uint32_t>(manager_->GetConnectionId());
        event.event = 1;
        event.playbackId = 7;
        event.guid = reinterpret_cast<const std::uint8_t*>(&cue->GetOoUniqId());
        event.context = player;
        event.status = 2;
        event.position = static_cast<std::uint64_t>(time);
        ASSERT_TRUE(OnPlaybackEvent(event));
        EXPECT_EQ(manager_->GetPlayingBlockIndex(player, cue), index) << time;
    }
    EXPECT_EQ(manager_->GetPlayingBlockIndex(player, nullptr), -1);
}

TEST_F(KfPreviewManagerTest, ThePlaybackListCopiesWhatTheTargetReportedWithoutUnnumberedOnes)
{
    EXPECT_TRUE(manager_->GetPlaybackInfoList().empty());
    Open();
    static const std::uint8_t kGuid[16] = {1, 2, 3};
    for (const std::int32_t playbackId : {7, -1}) {
        PlaybackEventRecord event;
        event.connectionId = static_cast<std::uint32_t>(manager_->GetConnectionId());
        event.event = 1;
        event.playbackId = playbackId;
        event.guid = kGuid;
        event.context = 42;
        event.status = 2;
        event.position = 1500;
        ASSERT_TRUE(OnPlaybackEvent(event));
    }
    const auto records = manager_->GetPlaybackInfoList();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].playbackId, 7);
    EXPECT_EQ(records[0].playerId, 42);
    EXPECT_EQ(records[0].status, 2);
    EXPECT_EQ(records[0].guid[2], 3);
}

TEST_F(KfPreviewManagerTest, AWaveFileIsReadOncePerFileAndConfiguresThePlayerEachTime)
{
    Open();
    const std::string copy = folder_.path().toStdString() + "/one.wav";
    std::filesystem::copy_file(QivTest::SampleProjectFolder() + "/Materials/SE/footstep_grass.wav", copy);
    auto player = std::make_shared<KfPreviewPlayerInfo>();
    player->playerId = qivKestoPreview_CreatePlayer(manager_->GetClient(), manager_->GetConnectionId());
    manager_->waveformPlayer.Attach(manager_->GetConnectionId(), manager_->GetClient(), player);
    ASSERT_TRUE(manager_->waveformPlayer.PlayFile(copy));
    std::filesystem::remove(copy);
    ASSERT_TRUE(manager_->waveformPlayer.PlayFile(copy)) << "the second play takes the stored entry";
    EXPECT_EQ(manager_->waveformPlayer.GetKnownFiles().size(), 1u);
    const std::vector<Bytes> formats = Commands(1086);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(Commands(1088).size(), 2u);
    EXPECT_EQ(Commands(1087).size(), 2u);
    EXPECT_EQ(Commands(1089).size(), 2u);
    EXPECT_FALSE(manager_->waveformPlayer.PlayFile(folder_.path().toStdString() + "/missing.wav"));
    EXPECT_EQ(manager_->waveformPlayer.GetKnownFiles().size(), 1u);
    // Detached, a known file configures nothing.
    manager_->waveformPlayer.Attach(0, nullptr, nullptr);
    EXPECT_TRUE(manager_->waveformPlayer.PlayFile(copy));
    EXPECT_EQ(Commands(1086).size(), 2u);
}

TEST_F(KfPreviewManagerTest, ThePollShowsEachPreviewerMessageOnceInItsWordsAndLevel)
{
    // The poll reads only while a connection stands.
    Open();
    std::thread([] {
        OnTargetSequenceCallback(1, 1500, 7, "A");
        OnTargetErrorText(1, "W2025000001:warned");
        OnTargetErrorText(1, "W2025000001:warned");
        OnTargetErrorText(1, "  E2025000002:failed\r\n");
        OnTargetErrorText(1, "W2016010600:no selector");
        OnTargetErrorText(1, "E2016071424:The recv function returned error. : 10054");
        // Too short to hold the value the termination test reads.
        OnTargetErrorText(1, "E2016071424:");
        OnTargetErrorText(1, "Info \x1b[2Jcleared");
        // The runtime's own id for a note its cue sheet does not know.
        OnTargetErrorText(1, "E2023021401AP:Cannot find specified Note. (Specified ProgramNo/NoteNo is 'Piano/3/60'.)");
    }).join();
    EXPECT_EQ(listener_.Count("position: 1500ms id: 7 tag: A"), 0u) << "nothing before the poll";
    manager_->previewBuildActive = true;
    manager_->PollPreviewer();
    EXPECT_EQ(listener_.Count("warned"), 0u) << "a build holds the poll back";
    manager_->previewBuildActive = false;
    manager_->PollPreviewer();
    EXPECT_TRUE(listener_.Has(0, "(Sequence Callback)position: 1500ms id: 7 tag: A"));
    EXPECT_TRUE(listener_.Has(3, "Previewer Message: W2025000001:warned"));
    EXPECT_EQ(listener_.Count("warned"), 1u) << "the same text is logged once";
    EXPECT_TRUE(listener_.Has(4, "Previewer Message: E2025000002:failed"));
    EXPECT_TRUE(listener_.Has(3, "Previewer Message: Prease playback again after setting selector in Session Window or "
                                 "selecting selector in GlobalSettings Tree (W2016010600:no selector)"));
    EXPECT_TRUE(listener_.Has(4, "Previewer Message: E2016071424:The recv function returned error. : 10054"));
    EXPECT_TRUE(listener_.Has(4, "Previewer Message: E2016071424:"));
    EXPECT_TRUE(listener_.Has(0, "Previewer Message: Info [2Jcleared")) << "control characters are dropped";
    EXPECT_EQ(listener_.Count("Can not find specified Note. [Piano (BankID : -1)] ProgramNo : 3, NoteNo : 60"), 1u);
    EXPECT_EQ(listener_.Count("It restarts"), 0u) << "a connection reset by the peer is no termination";
    for (const auto& line : listener_.Lines())
        EXPECT_EQ(line.thread, std::this_thread::get_id()) << line.text;
}

TEST_F(KfPreviewManagerTest, AFloodOfPreviewerMessagesIsCutAndCountedInOneLine)
{
    // The poll reads only while a connection stands.
    Open();
    std::thread([] {
        for (int i = 0; i < 5000; ++i)
            OnTargetErrorText(1, ("W2025000003:flood " + std::to_string(i)).c_str());
    }).join();
    manager_->PollPreviewer();
    EXPECT_LE(listener_.Count("flood"), 256u);
    EXPECT_GT(listener_.Count("flood"), 0u);
    EXPECT_EQ(listener_.Count("further messages were dropped"), 1u);
    EXPECT_TRUE(listener_.Has(3, "Previewer Message: 4744 further messages were dropped."));
}

TEST_F(KfPreviewManagerTest, AnAppliedSnapshotBecomesCurrentWithItsFadeTimeAndRecordsNeedAHandler)
{
    KfOoUserSettings* settings = Settings();
    ASSERT_NE(settings, nullptr);
    settings->SetCurrentDspSettingSnapshot(nullptr);
    // The poll reads only while a connection stands.
    Open();
    std::thread([] {
        OnTargetMixerSnapshotApplied(1, "Mixer", "Indoor", 250);
        OnTargetMixerSnapshotApplied(1, "NoSuchSetting", "Indoor", 0);
    }).join();
    EXPECT_EQ(settings->GetCurrentDspSettingSnapshot(), nullptr) << "nothing before the poll";
    manager_->PollPreviewer();
    ASSERT_NE(settings->GetCurrentDspSettingSnapshot(), nullptr);
    EXPECT_EQ(settings->GetCurrentDspSettingSnapshot()->GetName(), "Indoor");
    EXPECT_EQ(settings->GetCurrentPassThroughSnapshot(), nullptr) << "an unknown setting names no snapshot";
    EXPECT_EQ(manager_->snapshotFadeTimeMs, 1000);

    const std::uint8_t record[4] = {1, 2, 3, 4};
    EXPECT_EQ(OnProfilerRecord(3, record), 0) << "no handler installed";
    std::int32_t seenId = 0;
    const std::uint8_t* seenRecord = nullptr;
    manager_->recordHandler = [&](std::int32_t connectionId, const std::uint8_t* bytes) {
        seenId = connectionId;
        seenRecord = bytes;
        return 1;
    };
    EXPECT_EQ(OnProfilerRecord(3, record), 1);
    EXPECT_EQ(seenId, 3);
    EXPECT_EQ(seenRecord, record);
}

TEST_F(KfPreviewManagerTest, ProgressLinesPauseWhileAGamesRequestIsServed)
{
    manager_->SendMessage(4, "abc");
    EXPECT_TRUE(listener_.Has(4, "abc"));
    manager_->SendMessage(5, "abc");
    manager_->progressMuted = true;
    manager_->SendMessage(5, "def");
    manager_->progressMuted = false;
    EXPECT_EQ(listener_.Progress(), (std::vector<std::pair<std::int32_t, std::string>>{{1, "abc"}}));
}

TEST_F(KfPreviewManagerTest, PlayersAreFoundAndChosenByTheUserSettings)
{
    KfPreviewManager::Impl& impl = manager_->GetImpl();
    impl.RefreshProjectObjects();
    auto first = AddPlayer(impl.poolPlayers, 1);
    auto second = AddPlayer(impl.poolPlayers, 2);
    auto third = AddPlayer(impl.poolPlayers, 3);
    auto session = AddPlayer(impl.sessionPlayers, 20);
    impl.waveformPlayer = std::make_shared<KfPreviewPlayerInfo>();
    impl.waveformPlayer->playerId = 30;
    EXPECT_EQ(impl.FindPlayer(2), second);
    EXPECT_EQ(impl.FindPlayer(20), session);
    EXPECT_EQ(impl.FindPlayer(30), impl.waveformPlayer);
    EXPECT_EQ(impl.FindPlayer(99), nullptr);
    Qivx::Selka::Selka2Object* object = sheets_[0];
    impl.AttachPlayback(first, object, nullptr);
    Settings()->SetSinglePlayerPreviewFlag(true);
    EXPECT_EQ(impl.ChoosePlayer(), first);
    EXPECT_EQ(impl.PlayersPlayingObject(root_), (std::vector<KfPreviewManager::Impl::PlayerRef>{first}));
    Settings()->SetSinglePlayerPreviewFlag(false);
    EXPECT_EQ(impl.ChoosePlayer(), second);
    impl.AttachPlayback(third, object, nullptr);
    EXPECT_EQ(impl.PlayersPlayingObject(object), (std::vector<KfPreviewManager::Impl::PlayerRef>{first, third}));
    impl.DetachPlayback(first, object);
    EXPECT_TRUE(first->playingItems.empty());
    impl.ClearPlayers();
    EXPECT_EQ(impl.ChoosePlayer(), nullptr);
}

TEST(KfPreviewFindersTest, FindersWalkInPreOrderByExactOrDerivedClass)
{
    auto* root = new KfOoGlobalFolder();
    auto* categories = QivTest::AddChild<KfOoCategoryFolder>(root, "Categories");
    auto* a = QivTest::AddChild<KfOoCategory>(categories, "A");
    auto* a1 = QivTest::AddChild<KfOoCategory>(a, "A1");
    auto* b = QivTest::AddChild<KfOoCategory>(categories, "B");
    EXPECT_EQ(CollectChildren<KfOoCategory>(categories, true, false), (std::vector<KfOoCategory*>{a, a1, b}));
    EXPECT_EQ(CollectChildren<KfOoCategory>(categories, false, true), (std::vector<KfOoCategory*>{a, b}));
    auto* busFolder = QivTest::AddChild<KfOoBusMapFolder>(root, "Buses");
    auto* busMap = QivTest::AddChild<KfOoBusMap>(busFolder, "Map");
    EXPECT_EQ(FindChild<KfOoBusMap>(root, false, false), nullptr);
    EXPECT_EQ(FindChild<KfOoBusMap>(root, true, false), busMap);
    EXPECT_EQ(FindChild<KfOoCategoryFolder>(root, false, true), categories);

    auto* sheet = QivTest::AddChild<KfOoCueSheet>(root, "Sheet");
    auto* cue = QivTest::AddChild<KfOoCueSynthCue>(sheet, "Cue");
    cue->SetCueID(12);
    auto* sub = QivTest::AddChild<KfOoCueSynthSubSynth>(cue, "Sub");
    sub->SetCueID(12);
    EXPECT_EQ(CollectChildrenOfExactType<KfOoCueSynth>(sheet, true).size(), 0u);
    EXPECT_EQ(CollectChildrenDerived<KfOoCueSynth>(sheet, true).size(), 2u);
    auto* link = QivTest::AddChild<KfOoCueSynthExternalSynthLink>(root, "Cue");
    link->SetExternalLinkCueId(12);
    EXPECT_TRUE(MatchesExternalLinkCueId(link)(cue));
    EXPECT_FALSE(MatchesExternalLinkCueId(link)(sub)) << "not exactly a cue";
    EXPECT_TRUE(MatchesExternalLinkCueName(link)(cue));
    EXPECT_FALSE(MatchesExternalLinkCueName(link)(sub));
    EXPECT_EQ(&UserSettingsTypeInfo(), &UserSettingsTypeInfo());
    delete root;
}

}  // namespace
