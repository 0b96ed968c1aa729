#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "framework/reflection/QivUuid.h"
#include "preview/KfPreviewConnectWait.h"
#include "preview/KfPreviewInGameRequests.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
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

std::vector<Bytes> OfKind(const std::vector<Bytes>& packets, std::uint16_t kind)
{
    std::vector<Bytes> out;
    for (const Bytes& packet : packets)
        if (HeaderOf(packet).kind == kind)
            out.push_back(packet);
    return out;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A game connected in in-game preview, through a fake target on 127.0.0.1.
class KfPreviewInGameTest : public PreviewManagerTest {
protected:
    void SetUp() override
    {
        PreviewManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        for (KfOoCueSheet* sheet : sheets_)
            if (sheet->GetName() == "BGM")
                bgm_ = sheet;
        ASSERT_NE(bgm_, nullptr);
    }
    void ConnectGame()
    {
        SetMode(ConnectionMode::connectionMode_InGamePreview);
        RouteTo(game_);
        ASSERT_TRUE(manager_->ConnectByName("pc", "127.0.0.1")) << context_.Problems();
    }
    void RequestKcf(std::int32_t size, std::int32_t categories, std::int32_t requestId)
    {
        game_.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_KCF_REQUEST)
                                .Int(QIVKESTO_PARAM_SIZE, static_cast<std::uint32_t>(size))
                                .Int(QIVKESTO_PARAM_NUM_CATEGORIES, static_cast<std::uint16_t>(categories))
                                .Text(QIVKESTO_PARAM_KCB_NAME, "")
                                .Int(QIVKESTO_PARAM_REQUEST_ID, static_cast<std::uint32_t>(requestId))
                                .Int(QIVKESTO_PARAM_TARGET_ID, 0)
                                .Build());
    }
    void RequestKcb(const std::uint8_t* guid, std::int32_t size, std::int32_t requestId)
    {
        game_.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST)
                                .Int(QIVKESTO_PARAM_SIZE, static_cast<std::uint32_t>(size))
                                .Guid(QIVKESTO_PARAM_GUID, guid)
                                .Text(QIVKESTO_PARAM_KCB_NAME, "BGM")
                                .Int(QIVKESTO_PARAM_REQUEST_ID, static_cast<std::uint32_t>(requestId))
                                .Int(QIVKESTO_PARAM_TARGET_ID, 0)
                                .Int(QIVKESTO_PARAM_NUM_STREAM_KWB, 0)
                                .Build());
    }
    // Waits for the game's answer of the kind, serving meanwhile; the
    // packets then.
    std::vector<Bytes> AnswerOf(std::uint16_t kind)
    {
        EXPECT_TRUE(WaitServing([&] { return !OfKind(game_.Packets(), kind).empty(); })) << kind;
        // A second answer would follow the first at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        manager_->RunPendingMainThreadSteps();
        return game_.Packets();
    }
    // The KCB sent in answer to the request (a successful answer), its
    // chunks put together.
    Bytes SentKcb(std::int32_t requestId)
    {
        const std::vector<Bytes> packets = AnswerOf(QIVKESTO_PACKET_KCB_REPLY);
        const std::vector<Bytes> results = OfKind(packets, QIVKESTO_PACKET_KCB_REPLY);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_TRUE(!results.empty() && IntegerOf(results[0], QIVKESTO_PARAM_REQUEST_ID) == requestId &&
                    IntegerOf(results[0], QIVKESTO_PARAM_RESULT) == 1);
        Bytes sent;
        for (const Bytes& chunk : OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCB + 2))
            sent.insert(sent.end(), chunk.begin() + 32, chunk.end());
        return sent;
    }
    const std::uint8_t* BgmGuid() const { return reinterpret_cast<const std::uint8_t*>(&bgm_->GetOoUniqId()); }

    FakeTarget game_{QIVKESTO_PROTOCOL_VERSION};
    KfOoCueSheet* bgm_ = nullptr;
};

TEST_F(KfPreviewInGameTest, AKcfRequestIsAnsweredWithTheFreshKcfInChunksAndOneResult)
{
    ConnectGame();
    game_.ClearPackets();
    RequestKcf(8 * 1024 * 1024, -1, 3);
    const std::vector<Bytes> packets = AnswerOf(QIVKESTO_PACKET_KCF_REPLY);
    const std::shared_ptr<KfPreviewKcfInfo> kcf = manager_->GetInGameKcfInfo();
    ASSERT_NE(kcf, nullptr);
    const Bytes built = ReadFile(kcf->filePath);
    ASSERT_FALSE(built.empty());
    const std::vector<Bytes> begin = OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCF);
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(HeaderOf(begin[0]).code, 1015);
    EXPECT_EQ(HeaderOf(begin[0]).targetId, 0x80000000u);
    EXPECT_EQ(IntegerOf(begin[0], QIVKESTO_PARAM_SIZE), static_cast<std::int64_t>(built.size()));
    EXPECT_EQ(IntegerOf(begin[0], QIVKESTO_PARAM_REQUEST_ID), 3);
    Bytes sent;
    for (const Bytes& chunk : OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCF + 2)) {
        EXPECT_LE(chunk.size() - 32, 1048544u);
        sent.insert(sent.end(), chunk.begin() + 32, chunk.end());
    }
    ASSERT_GE(sent.size(), built.size());
    EXPECT_TRUE(std::equal(built.begin(), built.end(), sent.begin()));
    const std::vector<Bytes> results = OfKind(packets, QIVKESTO_PACKET_KCF_REPLY);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(IntegerOf(results[0], QIVKESTO_PARAM_REQUEST_ID), 3);
    EXPECT_EQ(IntegerOf(results[0], QIVKESTO_PARAM_RESULT), 1);
    EXPECT_TRUE(manager_->kcfSentToGame.load());
    EXPECT_TRUE(listener_.Has(0, "KCF was requested for in-game preview."));
    EXPECT_TRUE(listener_.Has(0, "KCF has been transferred. (" + kcf->filePath + ")"));
}

TEST_F(KfPreviewInGameTest, ABinaryLargerThanTheReservedSpaceIsNotSentAndAnsweredOnce)
{
    ConnectGame();
    RequestKcf(1000, -1, 4);
    std::vector<Bytes> packets = AnswerOf(QIVKESTO_PACKET_KCF_REPLY);
    EXPECT_TRUE(OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCF).empty());
    ASSERT_EQ(OfKind(packets, QIVKESTO_PACKET_KCF_REPLY).size(), 1u);
    EXPECT_EQ(IntegerOf(OfKind(packets, QIVKESTO_PACKET_KCF_REPLY)[0], QIVKESTO_PARAM_RESULT), 0);

    game_.ClearPackets();
    RequestKcb(BgmGuid(), 16, 9);
    packets = AnswerOf(QIVKESTO_PACKET_KCB_REPLY);
    EXPECT_TRUE(OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCB).empty());
    const std::vector<Bytes> results = OfKind(packets, QIVKESTO_PACKET_KCB_REPLY);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(IntegerOf(results[0], QIVKESTO_PARAM_REQUEST_ID), 9);
    EXPECT_EQ(IntegerOf(results[0], QIVKESTO_PARAM_RESULT), 0);
    const std::shared_ptr<KfPreviewKcbInfo> record = manager_->GetInGameKcbInfo(bgm_);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->buildState, 3);
    EXPECT_EQ(record->transferId, 0);
    manager_->PollPreviewer();
    EXPECT_EQ(listener_.Count("ERR#The size of the KCF for the in-game binary is too large. ["), 1u);
    EXPECT_EQ(listener_.Count("ERR#The size of the KCB for the in-game binary is too large. ["), 1u);
    EXPECT_TRUE(listener_.Has(3, "CueSheet(BGM) could not be created on the tool side. Preview using application side KCB."));
}

TEST_F(KfPreviewInGameTest, CueSheetsAreFoundByTheirGuidInEitherFieldOrder)
{
    ConnectGame();
    qiv_uuid reversed;
    qiv_uuid::SwapByteOrder(bgm_->GetOoUniqId(), reversed);
    EXPECT_EQ(FindCueSheetByGuid(sheets_, BgmGuid()), bgm_);
    EXPECT_EQ(FindCueSheetByGuid(sheets_, reinterpret_cast<const std::uint8_t*>(&reversed)), bgm_);
    RequestKcb(reinterpret_cast<const std::uint8_t*>(&reversed), 8 * 1024 * 1024, 11);
    std::vector<Bytes> packets = AnswerOf(QIVKESTO_PACKET_KCB_REPLY);
    ASSERT_EQ(OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCB).size(), 1u);
    ASSERT_EQ(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY).size(), 1u);
    EXPECT_EQ(IntegerOf(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY)[0], QIVKESTO_PARAM_RESULT), 1);
    // Served before any KCF request: warned once.
    EXPECT_EQ(listener_.Count("was requested before an in-game preview KCF request"), 1u);

    game_.ClearPackets();
    static const std::uint8_t kUnknown[16] = {0xDE, 0xAD};
    RequestKcb(kUnknown, 8 * 1024 * 1024, 12);
    packets = AnswerOf(QIVKESTO_PACKET_KCB_REPLY);
    ASSERT_EQ(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY).size(), 1u);
    EXPECT_EQ(IntegerOf(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY)[0], QIVKESTO_PARAM_RESULT), 0);
    EXPECT_TRUE(OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCB).empty());
    std::string text;
    qiv_uuid unknown;
    std::memcpy(&unknown, kUnknown, sizeof unknown);
    qiv_uuid::ToString(unknown, text);
    EXPECT_TRUE(listener_.Has(4, "ERR#The corresponding CueSheet(BGM) does not exist in the project. CueSheet-GUID:" + text));
    EXPECT_EQ(listener_.Count("was requested before an in-game preview KCF request"), 1u);
}

// A KCB kept for a game belongs to the cue sheet it was built from, not to
// whichever cue sheet now stands at that cue sheet's old place in the tree.
TEST_F(KfPreviewInGameTest, ACueSheetAtTheRenamedOnesPlaceGetsAKcbOfItsOwn)
{
    ConnectGame();
    RequestKcb(BgmGuid(), 8 * 1024 * 1024, 41);
    const Bytes first = SentKcb(41);
    ASSERT_FALSE(first.empty());

    Qivx::Selka::Selka2Object* folder = bgm_->GetParent();
    bgm_->SetName("BGM_Before");
    KfProjectGenerator generator(&context_.Core());
    KfOoCueSheet* fresh = generator.CreateCueSheet(folder, "BGM");
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(generator.CreateCue(fresh, "FreshCue", true), nullptr);
    ASSERT_EQ(fresh->GetPath(), "/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/BGM");
    std::vector<KfOoCueSheet*> all = sheets_;
    all.push_back(fresh);
    const auto* freshGuid = reinterpret_cast<const std::uint8_t*>(&fresh->GetOoUniqId());
    ASSERT_EQ(FindCueSheetByGuid(all, freshGuid), fresh);

    game_.ClearPackets();
    RequestKcb(freshGuid, 8 * 1024 * 1024, 42);
    const Bytes second = SentKcb(42);
    const std::shared_ptr<KfPreviewKcbInfo> record = manager_->GetInGameKcbInfo(fresh);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->cueSheet, fresh);
    EXPECT_NE(second, first) << "the renamed cue sheet's KCB was sent for the new one";
    // The renamed one still has the record it was sent with.
    const std::shared_ptr<KfPreviewKcbInfo> renamed = manager_->GetInGameKcbInfo(bgm_);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->cueSheet, bgm_);
    EXPECT_NE(renamed, record);
}

// A cue sheet of the same name at the top of another work unit's cue-sheet
// folder has the same KCB path: a game asking again for the first one gets
// the first one's KCB, not the file the other's build left there.
TEST_F(KfPreviewInGameTest, ACueSheetSharingItsKcbPathWithAnotherIsSentItsOwnKcb)
{
    auto* unit = FindParentObject<KfOoWorkUnit>(bgm_, false, true);
    ASSERT_NE(unit, nullptr);
    auto* levels = QivTest::AddChild<KfOoWorkUnit>(unit->GetParent(), "Levels");
    auto* folder = QivTest::AddChild<KfOoCueSheetFolder>(levels, "CueSheetFolder");
    KfProjectGenerator generator(&context_.Core());
    KfOoCueSheet* other = generator.CreateCueSheet(folder, "BGM");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(generator.CreateCue(other, "OtherCue", true), nullptr);
    const auto* otherGuid = reinterpret_cast<const std::uint8_t*>(&other->GetOoUniqId());
    ConnectGame();

    RequestKcb(BgmGuid(), 8 * 1024 * 1024, 51);
    const Bytes first = SentKcb(51);
    ASSERT_FALSE(first.empty());
    game_.ClearPackets();
    RequestKcb(otherGuid, 8 * 1024 * 1024, 52);
    const Bytes second = SentKcb(52);
    ASSERT_NE(manager_->GetInGameKcbInfo(other), nullptr);
    ASSERT_EQ(manager_->GetInGameKcbInfo(other)->filePath, manager_->GetInGameKcbInfo(bgm_)->filePath)
        << "the case this test is about";
    ASSERT_NE(second, first);
    game_.ClearPackets();
    RequestKcb(BgmGuid(), 8 * 1024 * 1024, 53);
    EXPECT_EQ(SentKcb(53), first);
}

TEST_F(KfPreviewInGameTest, NamesLongerThanTheirBuffersAndNegativeSpacesAreRefusedWithoutABuild)
{
    ConnectGame();
    const std::string name(300, 'n');
    game_.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST)
                            .Int(QIVKESTO_PARAM_SIZE, 8 * 1024 * 1024)
                            .Guid(QIVKESTO_PARAM_GUID, BgmGuid())
                            .Text(QIVKESTO_PARAM_KCB_NAME, name)
                            .Int(QIVKESTO_PARAM_REQUEST_ID, 31)
                            .Int(QIVKESTO_PARAM_NUM_STREAM_KWB, 0)
                            .Build());
    std::vector<Bytes> packets = AnswerOf(QIVKESTO_PACKET_KCB_REPLY);
    ASSERT_EQ(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY).size(), 1u);
    EXPECT_EQ(IntegerOf(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY)[0], QIVKESTO_PARAM_REQUEST_ID), 31);
    EXPECT_EQ(IntegerOf(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY)[0], QIVKESTO_PARAM_RESULT), 0);
    EXPECT_EQ(manager_->GetInGameKcbInfo(bgm_), nullptr) << "nothing is built for it";

    game_.ClearPackets();
    game_.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_KCF_REQUEST)
                            .Int(QIVKESTO_PARAM_SIZE, 8 * 1024 * 1024)
                            .Text(QIVKESTO_PARAM_KCB_NAME, name)
                            .Int(QIVKESTO_PARAM_REQUEST_ID, 32)
                            .Build());
    packets = AnswerOf(QIVKESTO_PACKET_KCF_REPLY);
    ASSERT_EQ(OfKind(packets, QIVKESTO_PACKET_KCF_REPLY).size(), 1u);
    EXPECT_EQ(IntegerOf(OfKind(packets, QIVKESTO_PACKET_KCF_REPLY)[0], QIVKESTO_PARAM_RESULT), 0);
    EXPECT_TRUE(OfKind(packets, QIVKESTO_PACKET_REQUESTED_KCF).empty());
    EXPECT_EQ(manager_->GetInGameKcfInfo(), nullptr);
    manager_->PollPreviewer();
    EXPECT_EQ(listener_.Count("names a binary longer than"), 2u);

    // A reserved space below 0 builds nothing either.
    game_.ClearPackets();
    RequestKcb(BgmGuid(), -5, 33);
    packets = AnswerOf(QIVKESTO_PACKET_KCB_REPLY);
    ASSERT_EQ(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY).size(), 1u);
    EXPECT_EQ(IntegerOf(OfKind(packets, QIVKESTO_PACKET_KCB_REPLY)[0], QIVKESTO_PARAM_RESULT), 0);
    EXPECT_EQ(manager_->GetInGameKcbInfo(bgm_), nullptr);
    EXPECT_TRUE(listener_.Has(4, "ERR#The game reserved -5 bytes for the KCB of CueSheet(BGM); the request is refused."));
}

TEST_F(KfPreviewInGameTest, ARequestWhileAnotherIsServedIsRefusedAndTheGameMayEndTheConnection)
{
    ConnectGame();
    manager_->progressMuted = true;
    EXPECT_EQ(PreviewCallback(1, KcbRequest, 10, 0, BgmGuid(), 0, 1, "BGM"), 0);
    EXPECT_TRUE(listener_.Has(4, "ERR#Canceled the prevessing as preview callback is being precessed. command:0"));
    EXPECT_TRUE(manager_->progressMuted.load()) << "the request being served keeps the mark";
    manager_->progressMuted = false;

    game_.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_CLOSE).Build());
    EXPECT_TRUE(WaitUntil([&] { return manager_->closeRequested.load(); }));
    manager_->Update();
    EXPECT_FALSE(manager_->connected.load());
    EXPECT_EQ(Settings()->GetCurrentConnectionMode(), ConnectionMode::connectionMode_Preview);
    EXPECT_TRUE(listener_.Has(0, "The in-game connection is terminated because connection termination was requested."));
    EXPECT_TRUE(listener_.Has(0, "The In-Game Preview has been stopped."));
}

// What the game sends while one of its requests is being served, which
// holds the turn of the game's requests, is done all the same: a release
// lets go of the released cue sheet's KCB, an end of the connection ends it.
TEST_F(KfPreviewInGameTest, AReleaseOrAnEndWhileARequestIsServedIsDone)
{
    ConnectGame();
    RequestKcb(BgmGuid(), 8 * 1024 * 1024, 51);
    AnswerOf(QIVKESTO_PACKET_KCB_REPLY);
    const std::shared_ptr<KfPreviewKcbInfo> sent = manager_->GetInGameKcbInfo(bgm_);
    ASSERT_NE(sent, nullptr);
    ASSERT_GT(sent->transferId, 0);
    // A request of the game that waits for the main thread, which serves
    // nothing until the game's next packet has been taken.
    const std::uint8_t unknown[16] = {0x5A};
    const auto holdARequest = [&](std::int32_t requestId) {
        RequestKcb(unknown, 8 * 1024 * 1024, requestId);
        return WaitUntil([&] { return manager_->progressMuted.load(); });
    };

    ASSERT_TRUE(holdARequest(52));
    game_.SendOnCurrent(
        PacketBuilder(QIVKESTO_PACKET_KCB_RELEASED, 0, 0x80000000u | static_cast<std::uint32_t>(sent->transferId))
            .Guid(QIVKESTO_PARAM_GUID, BgmGuid())
            .Build());
    ASSERT_TRUE(WaitUntil([&] { return listener_.Has(2, "DEBUG#[Preview - Preview] command : 1"); }));
    EXPECT_TRUE(WaitServing([&] { return manager_->GetInGameKcbInfo(bgm_) == nullptr; }))
        << "the released KCB is still on record";
    ASSERT_TRUE(WaitServing([&] { return !manager_->progressMuted.load(); })) << "the request's turn ends";

    ASSERT_TRUE(holdARequest(53));
    game_.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_CLOSE).Build());
    EXPECT_TRUE(WaitUntil([&] { return manager_->closeRequested.load(); })) << "the game's end went unheard";
    EXPECT_TRUE(WaitServing([&] { return !manager_->progressMuted.load(); }));
}

// A start by kind name warns of the project's target of that kind, whatever
// the current preview target is. Neither the PC nor the Public target is
// tied to a preview setting of its kind here.
TEST_F(KfPreviewInGameTest, AStartByKindNameWarnsOfTheTargetOfThatKind)
{
    auto* publicTarget = FindChildObject<KfOoTargetConfigPublic>(root_, true, false);
    ASSERT_NE(publicTarget, nullptr);
    struct Case {
        KfOoTargetConfigBase* current;
        const char* kind;
        const char* warnedOf;
    };
    for (const Case& c : {Case{publicTarget, "pc", "PC"}, Case{pc_, "Public", "Public"},
                          Case{publicTarget, "public", "Public"}}) {
        SCOPED_TRACE(std::string(c.kind) + " with " + c.current->GetName() + " current");
        Settings()->SetCurrentPreviewTargetConfig(c.current);
        SetMode(ConnectionMode::connectionMode_InGamePreview);
        RouteTo(game_);
        listener_.Clear();
        ASSERT_TRUE(manager_->ConnectByName(c.kind, "127.0.0.1")) << context_.Problems();
        EXPECT_EQ(listener_.Count("No preview settings associated"), 1u);
        EXPECT_TRUE(listener_.Has(3, "No preview settings associated with TargetConfig [" + std::string(c.warnedOf) +
                                         "] were found.\nPreview using the internal previewer."));
        manager_->CloseConnection();
    }
}

// A start whose wait a waiter took over returns at once and says nothing of
// its outcome; run again once the attempt has ended, it takes that outcome
// instead of connecting again. Given up, the run again fails once and puts
// the connection mode back.
TEST_F(KfPreviewInGameTest, AParkedStartRunAgainTakesItsAttemptsOutcome)
{
    FakeTarget silent(0);
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the game answers" : "the attempt is given up");
        SetMode(ConnectionMode::connectionMode_Preview);
        RouteTo(answers ? game_ : silent);
        listener_.Clear();
        ConnectWait taken;
        const ConnectWaiter before = SetConnectWaiter([&taken](const ConnectWait& wait) {
            taken = wait;
            return true;
        });
        EXPECT_FALSE(manager_->StartInGamePreviewByName("pc", "127.0.0.1"));
        SetConnectWaiter(before);
        ASSERT_TRUE(manager_->IsAttemptParked());
        EXPECT_TRUE(manager_->IsConnecting());
        EXPECT_FALSE(listener_.Has(4, "Failed to start in-game preview"));
        if (!answers)
            taken.giveUp();
        ASSERT_TRUE(WaitUntil(taken.finished));
        EXPECT_FALSE(manager_->IsConnecting());

        const int connections = game_.Connections();
        EXPECT_EQ(manager_->StartInGamePreviewByName("pc", "127.0.0.1"), answers) << context_.Problems();
        EXPECT_FALSE(manager_->IsAttemptParked());
        EXPECT_EQ(game_.Connections(), connections) << "a second connection";
        EXPECT_EQ(manager_->inGamePreviewActive.load(), answers);
        EXPECT_EQ(listener_.Count("Failed to start in-game preview"), answers ? 0u : 1u);
        EXPECT_EQ(Settings()->GetCurrentConnectionMode(), answers ? ConnectionMode::connectionMode_InGamePreview
                                                                  : ConnectionMode::connectionMode_Preview);
        if (answers) {
            EXPECT_TRUE(manager_->StopInGamePreview());
        }
    }
}

TEST_F(KfPreviewInGameTest, StartAndStopWaitForNoGameRequestForEver)
{
    SetMode(ConnectionMode::connectionMode_Preview);
    manager_->inGameTransferActive = true;
    EXPECT_FALSE(manager_->StartInGamePreview());
    EXPECT_TRUE(listener_.Has(4, "WARN#InGame start was canceled because it is communicating with the connection "
                                 "destination."));
    EXPECT_EQ(Settings()->GetCurrentConnectionMode(), ConnectionMode::connectionMode_Preview);
    manager_->inGameTransferActive = false;

    // A request that never ends: the stop gives up after its ten seconds.
    auto now = std::chrono::steady_clock::time_point();
    std::chrono::milliseconds slept{0};
    manager_->SetClockForTest([&] { return now; },
                              [&](std::chrono::milliseconds wait) {
                                  now += wait;
                                  slept += wait;
                              });
    manager_->progressMuted = true;
    EXPECT_FALSE(manager_->StopInGamePreview());
    EXPECT_GE(slept, std::chrono::milliseconds(10000));
    EXPECT_LE(slept, std::chrono::milliseconds(10200));
    EXPECT_TRUE(listener_.Has(3, "WARN#The process requested by the application is being executed. The InGame preview "
                                 "cannot be terminated until the process is complete."));
    // While the game's request is served no progress line reaches anyone.
    EXPECT_TRUE(listener_.Progress().empty());
    // Without a request the stop closes at once.
    manager_->progressMuted = false;
    EXPECT_TRUE(manager_->StopInGamePreview());
    EXPECT_TRUE(listener_.Has(0, "Stop the In-Game Preview"));
    EXPECT_TRUE(listener_.Has(0, "The In-Game Preview has been stopped."));
}

TEST_F(KfPreviewInGameTest, TheSizeCheckComparesSizesAndCategoriesWithTheGamesLimits)
{
    KfPreviewManager::Impl& impl = manager_->GetImpl();
    auto kcb = std::make_shared<KfPreviewKcbInfo>();
    kcb->sizeLimit = 1234567;
    kcb->fileSize = 1234567;
    EXPECT_EQ(impl.CheckInGameBinarySize(kcb), 1);
    kcb->fileSize = 1234568;
    EXPECT_EQ(impl.CheckInGameBinarySize(kcb), 3);
    std::vector<std::string> texts = TakeTargetErrorTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "ERR#The size of the KCB for the in-game binary is too large. [1,234,568 / 1,234,567] bytes");

    auto kcf = std::make_shared<KfPreviewKcfInfo>();
    kcf->sizeLimit = 100;
    kcf->fileSize = 10;
    kcf->categoryCapacity = -1;
    EXPECT_EQ(impl.CheckInGameBinarySize(kcf), 1);
    auto* global = FindChildObject<KfOoGlobalFolder>(root_, false, false);
    auto* folder = FindChildObject<KfOoCategoryFolder>(global, false, false);
    ASSERT_NE(folder, nullptr);
    for (int i = 0; FindChildObjects<KfOoCategory>(folder, true, true).size() < 17; ++i)
        QivTest::AddChild<KfOoCategory>(folder, "Extra" + std::to_string(i));
    kcf->categoryCapacity = 16;
    EXPECT_EQ(impl.CheckInGameBinarySize(kcf), 4);
    texts = TakeTargetErrorTexts();
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "ERR#The number of categories registered in the project exceeds the number in the KCF. (17 / 16)",
                         "ERR#To update during in-game, the number of categories must be less than or equal to 16."}));
    kcf->categoryCapacity = 17;
    EXPECT_EQ(impl.CheckInGameBinarySize(kcf), 1);
}

}  // namespace
