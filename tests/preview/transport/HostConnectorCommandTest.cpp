#include <gtest/gtest.h>

#include "preview/transport/HostConnector.h"
#include "preview/transport/QivList.h"
#include "preview/transport/QivKestoPreviewItem.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivThread.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/runtime/ErrorCapture.h"

#include <condition_variable>
#include <thread>

namespace {

using namespace QivPreviewTest;

class HostConnectorCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Listening());
        connector = ConnectTo(peer);
        ASSERT_NE(connector, nullptr);
    }
    void TearDown() override
    {
        if (connector != nullptr)
            connector->Destroy();
    }
    // The packets that reached the peer since the last call.
    std::vector<Bytes> Sent(std::size_t atLeast)
    {
        EXPECT_TRUE(peer.ReceiveAtLeast(atLeast));
        std::vector<Bytes> packets = peer.Packets();
        peer.ClearReceived();
        return packets;
    }
    // Every packet sent since the last call: a version request sent after
    // them arrives last, the connector sending in order on this thread.
    std::vector<Bytes> AllSent()
    {
        EXPECT_NE(connector->RequestVersion(), 0);
        EXPECT_TRUE(WaitUntil([&] {
            peer.Received(std::chrono::milliseconds(5));
            const std::vector<Bytes> packets = peer.Packets();
            return !packets.empty() && HeaderOf(packets.back()).kind == QIVKESTO_PACKET_VERSION;
        }));
        std::vector<Bytes> packets = peer.Packets();
        peer.ClearReceived();
        if (!packets.empty())
            packets.pop_back();
        return packets;
    }
    ErrorCapture errors;
    LoopbackPeer peer;
    HostConnector_PC* connector = nullptr;
};

std::vector<std::uint16_t> ItemIds(const Bytes& packet)
{
    QivKestoPacketReader reader(packet.data(), static_cast<std::int64_t>(packet.size()));
    std::vector<std::uint16_t> ids;
    QivKestoPacketItem item;
    while (reader.Next(&item))
        ids.push_back(item.id);
    return ids;
}

TEST_F(HostConnectorCommandTest, CommandsAddressTheirItemsAndCarryTheirParameters)
{
    const std::uint32_t player = connector->CreatePlayer();
    ASSERT_NE(player, 0u);
    std::vector<Bytes> packets = Sent(32);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(HeaderOf(packets[0]).code, 1006);
    EXPECT_EQ(HeaderOf(packets[0]).targetId, 0x80000000u | player);

    // Pause: one 8-bit item, 40 bytes with 5 of padding.
    ASSERT_TRUE(connector->PausePlayer(player, true));
    packets = Sent(40);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), 40u);
    EXPECT_EQ(HeaderOf(packets[0]).padding, 5);
    EXPECT_EQ(HeaderOf(packets[0]).kind, QIVKESTO_PACKET_COMMAND);

    // No block name travels as the NUL alone.
    ASSERT_TRUE(connector->SetPlayerFirstBlock(player, nullptr));
    packets = Sent(40);
    ASSERT_EQ(packets.size(), 1u);
    QivKestoPacketItem item;
    ASSERT_TRUE(QivKestoPacketReader(packets[0].data(), 40).Find(QIVKESTO_PARAM_BLOCK_NAME, &item));
    EXPECT_EQ(item.count, 1);
    EXPECT_EQ(item.value[0], 0);

    // Plain targets carry the id as it is; the runtime takes what it needs.
    ASSERT_TRUE(connector->SetGameVariableById(0x12345, 0.5F));
    packets = Sent(32);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(HeaderOf(packets[0]).targetId, 0x12345u);

    // Set-up: thirty items in one packet of 160 bytes, the frequencies as
    // floats.
    KfPreviewRuntimeConfig config;
    config.server_frequency = 50.0F;
    config.max_pitch = 1200.0F;
    ASSERT_NE(connector->SetupPreview(config), 0);
    packets = Sent(160);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), 160u);
    EXPECT_EQ(HeaderOf(packets[0]).padding, 1);
    const std::vector<std::uint16_t> ids = ItemIds(packets[0]);
    ASSERT_EQ(ids.size(), 30u);
    EXPECT_EQ(ids.front(), QIVKESTO_PARAM_THREAD_MODEL);
    EXPECT_EQ(ids.back(), QIVKESTO_PARAM_SOUND_RENDERER_TYPE_4_XPAMX);
    float value = 0.0F;
    const QivKestoPacketReader setup(packets[0].data(), 160);
    ASSERT_TRUE(setup.Float(QIVKESTO_PARAM_SERVER_FREQUENCY, &value));
    EXPECT_EQ(value, 50.0F);
    ASSERT_TRUE(setup.Float(QIVKESTO_PARAM_MAX_PITCH, &value));
    EXPECT_EQ(value, 1200.0F);
}

TEST_F(HostConnectorCommandTest, MissingItemsAndRacksSendNothing)
{
    EXPECT_FALSE(connector->StartPlayer(999));
    EXPECT_FALSE(connector->FreeVoicePool(999));
    EXPECT_FALSE(connector->ReleaseCueSheetData(999));
    EXPECT_FALSE(connector->ApplyDspBusSnapshot(3, "Snap", 100)) << "the peer reported no rack of type 3";
    EXPECT_FALSE(connector->SetRackTavenControl(9, 1, 0.5F));
    EXPECT_FALSE(connector->UpdateConfigurationData("kcf", 3)) << "no configuration was sent yet";
    // Addresses of this process never leave it.
    int object = 0;
    EXPECT_FALSE(connector->RegisterDspInterface(&object));
    EXPECT_FALSE(connector->SetInstrumentCallback(&object, &object));
    EXPECT_FALSE(connector->SetBusDspPlugin(0, "Bus", 0, 2, "Fx", &object));
    EXPECT_TRUE(AllSent().empty());
}

TEST_F(HostConnectorCommandTest, UploadsGoInFullChunksAndALastOneRoundedUpToThirtyTwo)
{
    const Bytes data(1048545, 0x5A);
    const std::uint32_t item = connector->SendCueSheetData(static_cast<std::int64_t>(data.size()), data.data(), 0);
    ASSERT_NE(item, 0u);
    std::vector<Bytes> packets = Sent(40 + 1048576 + 64);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(HeaderOf(packets[0]).kind, QIVKESTO_PACKET_NEW_KCB_DATA);
    EXPECT_EQ(HeaderOf(packets[0]).code, QIVKESTO_PACKET_UPLOAD_CODE);
    std::int64_t size = 0;
    EXPECT_TRUE(QivKestoPacketReader(packets[0].data(), static_cast<std::int64_t>(packets[0].size()))
                    .Integer(QIVKESTO_PARAM_SIZE, &size));
    EXPECT_EQ(size, 1048545);
    EXPECT_EQ(packets[1].size(), 1048576u);
    EXPECT_EQ(HeaderOf(packets[1]).kind, QIVKESTO_PACKET_NEW_KCB_DATA + 2);
    EXPECT_EQ(HeaderOf(packets[1]).handleWidth, 0);
    EXPECT_EQ(HeaderOf(packets[1]).targetId, 0x80000000u | item);
    ASSERT_EQ(packets[2].size(), 64u);
    EXPECT_EQ(packets[2][32], 0x5A);
    EXPECT_EQ(Bytes(packets[2].begin() + 33, packets[2].end()), Bytes(31, 0));

    // Nothing to upload: the begin packet alone.
    ASSERT_NE(connector->SendCueSheetData(0, nullptr, 0), 0u);
    packets = AllSent();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(HeaderOf(packets[0]).kind, QIVKESTO_PACKET_NEW_KCB_DATA);

    EXPECT_TRUE(connector->UpdateCueSheetData(item, data.data(), 100));
    packets = Sent(40 + 160);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(HeaderOf(packets[0]).kind, QIVKESTO_PACKET_KCB_UPDATE);
    EXPECT_EQ(packets[1].size(), 32u + 128u);
}

// The port is chosen when the connector connects, whether anything answers
// there or not: a loopback address that nothing of this system listens on
// refuses, and no other program's port is needed.
TEST(HostConnectorTcpTest, PortsFollowTheModeAndThePlatform)
{
    struct Case {
        std::int32_t platform;
        std::int32_t mode;
        std::uint16_t port;
    };
    for (const Case c : {Case{1, 0, 2001}, Case{1, 1, 2003}, Case{15, 0, 4600}, Case{15, 1, 4602}}) {
        ErrorCapture errors;
        HostConnector* connector = HostConnector::Create(HostConnectorConfig{c.platform, c.mode, 0});
        ASSERT_NE(connector, nullptr);
        connector->SetAddress("127.77.0.1");
        connector->Connect();
        EXPECT_EQ(static_cast<HostConnector_PC*>(connector)->GetPort(), c.port)
            << "platform " << c.platform << ", mode " << c.mode;
        connector->Destroy();
    }
}

TEST(HostConnectorTcpTest, AnAddressThatIsNoDottedAddressIsRefusedWithoutAnErrorCode)
{
    ErrorCapture errors;
    auto* connector = static_cast<HostConnector_PC*>(HostConnector::Create(HostConnectorConfig{1, 0, 0}));
    ASSERT_NE(connector, nullptr);
    connector->SetAddress("localhost");
    EXPECT_FALSE(connector->Connect());
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"E2022021700:Not in presentation format.\n"});
    EXPECT_EQ(connector->GetLastError(), 0);
    EXPECT_FALSE(connector->IsConnected());
    connector->Destroy();
    // Unknown platforms have no connector.
    EXPECT_EQ(HostConnector::Create(HostConnectorConfig{2, 0, 0}), nullptr);
}

TEST(HostConnectorTcpTest, APeerThatClosesEndsTheConnectionAtTheNextPass)
{
    ErrorCapture errors;
    LoopbackPeer peer;
    HostConnector_PC* connector = ConnectTo(peer);
    ASSERT_NE(connector, nullptr);
    EXPECT_TRUE(connector->ReceiveAndDispatch());
    peer.CloseConnection();
    EXPECT_TRUE(WaitUntil([&] { return !connector->ReceiveAndDispatch(); }));
    EXPECT_FALSE(connector->IsConnected());
    EXPECT_EQ(errors.Count("E2016071424"), 0) << "a close is no receive error";
    connector->Destroy();
}

TEST(QivKestoPreviewItemTest, IdsStartAtOneForEachKindAndSkipZero)
{
    for (const auto kind :
         {QivKestoPreviewItemKind::VoicePool, QivKestoPreviewItemKind::Player, QivKestoPreviewItemKind::Data}) {
        QivKestoPreviewItem::SetCounterForTest(kind, 0);
        QivKestoPreviewItem* first = QivKestoPreviewItem::Create(kind);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->id, 1u);
        QivKestoPreviewItem::SetCounterForTest(kind, 0xFFFFFFFFu);
        QivKestoPreviewItem* wrapped = QivKestoPreviewItem::Create(kind);
        EXPECT_EQ(wrapped->id, 1u);
        first->Release();
        wrapped->Release();
    }
    QivKestoPreviewItem* player = QivKestoPreviewItem::Create(QivKestoPreviewItemKind::Player);
    EXPECT_EQ(player->playerId, player->id);
    EXPECT_EQ(player->poolId, 0u);
    player->Release();
}

TEST(QivListTest, LinksItemsAndReportsInconsistencies)
{
    ErrorCapture errors;
    QivList list;
    auto* a = new QivListItem;
    auto* b = new QivListItem;
    list.Append(a);
    list.Append(b);
    EXPECT_EQ(list.Head(), a);
    EXPECT_EQ(list.Tail(), b);
    EXPECT_EQ(list.Count(), 2);
    list.Remove(a);
    list.Remove(b);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(errors.Ids().empty());
    list.Remove(a);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2009051105"}) << "an item that is in no list";
    a->Release();
    b->Release();
}

TEST_F(HostConnectorCommandTest, AnUploadThatCannotBeSentFailsAndKeepsNoItem)
{
    const Bytes data(100, 0x11);
    const std::uint32_t item = connector->SendCueSheetData(static_cast<std::int64_t>(data.size()), data.data(), 0);
    ASSERT_NE(item, 0u);
    ASSERT_TRUE(peer.ReceiveAtLeast(40 + 160));
    connector->Disconnect();
    EXPECT_EQ(connector->SendCueSheetData(static_cast<std::int64_t>(data.size()), data.data(), 0), 0u);
    EXPECT_FALSE(connector->UpdateCueSheetData(item, data.data(), static_cast<std::int64_t>(data.size())));
}

// Two uploads on two threads, the second begun at the one moment the first
// lets go of a lock it took before: a request job sending a requested cue
// sheet while the main thread sends a configuration update. The lock entry
// hook holds the first thread there until the second has reached that lock.
struct UploadGap {
    std::atomic<std::uint64_t> first{0};
    std::atomic<std::uint64_t> second{0};
    std::atomic<const QivCs*> gap{nullptr};
    std::mutex lock;
    std::condition_variable changed;
    bool secondGo = false;
    bool secondAtGap = false;
    // Written by the first thread only.
    const QivCs* entered[8] = {};
    int entries[8] = {};

    void Reset()
    {
        first = 0;
        second = 0;
        gap = nullptr;
        secondGo = false;
        secondAtGap = false;
        for (int i = 0; i < 8; ++i) {
            entered[i] = nullptr;
            entries[i] = 0;
        }
    }
};

UploadGap gGap;

void HoldFirstUploadInItsGap(const QivCs* section)
{
    const std::uint64_t self = qivThread_GetCurrentId();
    if (self == gGap.second.load()) {
        if (section == gGap.gap.load()) {
            std::lock_guard<std::mutex> guard(gGap.lock);
            gGap.secondAtGap = true;
            gGap.changed.notify_all();
        }
        return;
    }
    // A nested entry is no gap: the section was never let go.
    if (self != gGap.first.load() || qivCs_GetOwner(section) == self || gGap.gap.load() != nullptr)
        return;
    for (int i = 0; i < 8; ++i) {
        if (gGap.entered[i] != nullptr && gGap.entered[i] != section)
            continue;
        gGap.entered[i] = section;
        if (++gGap.entries[i] < 2)
            return;
        // Taken a second time: the upload let it go in between.
        gGap.gap = section;
        std::unique_lock<std::mutex> guard(gGap.lock);
        gGap.secondGo = true;
        gGap.changed.notify_all();
        gGap.changed.wait_for(guard, kDeadline, [] { return gGap.secondAtGap; });
        return;
    }
}

TEST_F(HostConnectorCommandTest, AnUploadOnAnotherThreadGoesOutBeforeOrAfterTheOneOnTheWireNeverInside)
{
    const Bytes kcf(100, 0x33);
    ASSERT_NE(connector->SendConfigurationData(static_cast<std::int64_t>(kcf.size()), kcf.data()), 0);
    ASSERT_EQ(Sent(40 + 160).size(), 2u);

    const Bytes kcb(100, 0x44);
    gGap.Reset();
    std::thread second([&] {
        gGap.second = qivThread_GetCurrentId();
        {
            std::unique_lock<std::mutex> guard(gGap.lock);
            gGap.changed.notify_all();
            gGap.changed.wait_for(guard, kDeadline, [] { return gGap.secondGo; });
        }
        EXPECT_TRUE(connector->UpdateConfigurationData(kcf.data(), static_cast<std::int64_t>(kcf.size())));
    });
    {
        std::unique_lock<std::mutex> guard(gGap.lock);
        ASSERT_TRUE(gGap.changed.wait_for(guard, kDeadline, [] { return gGap.second.load() != 0; }));
    }
    gGap.first = qivThread_GetCurrentId();
    qivCs_SetEnterHook(HoldFirstUploadInItsGap);
    const std::int32_t item =
        connector->SendRequestedData(false, static_cast<std::int64_t>(kcb.size()), kcb.data(), 7);
    qivCs_SetEnterHook(nullptr);
    gGap.first = 0;
    {
        // An upload that left no gap: the other one follows it.
        std::lock_guard<std::mutex> guard(gGap.lock);
        gGap.secondGo = true;
        gGap.changed.notify_all();
    }
    second.join();
    EXPECT_GT(item, 0);

    // The peer keeps one upload at a time: a begin packet ends the one
    // before, and a chunk counts for the upload its target and kind name.
    const std::vector<Bytes> packets = Sent(2 * (40 + 160));
    ASSERT_EQ(packets.size(), 4u);
    for (std::size_t at = 1; at < packets.size(); at += 2) {
        const QivKestoPacketHeader begin = HeaderOf(packets[at - 1]);
        const QivKestoPacketHeader chunk = HeaderOf(packets[at]);
        EXPECT_EQ(begin.code, QIVKESTO_PACKET_UPLOAD_CODE) << "packet " << at - 1;
        EXPECT_EQ(chunk.kind, begin.kind + 2) << "packet " << at << " follows the begin of another upload";
        EXPECT_EQ(chunk.targetId, begin.targetId) << "packet " << at;
    }
}

}  // namespace
