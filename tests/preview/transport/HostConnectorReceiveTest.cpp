#include <gtest/gtest.h>

#include "preview/transport/HostConnector.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/support/ConnectionOptions.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace QivPreviewTest;

// What the callbacks of the connectors under test saw.
struct Seen {
    std::mutex lock;
    std::vector<std::int32_t> sequenceValues;
    std::vector<PlaybackEventRecord> events;
    struct Request {
        PreviewCallbackCommand command;
        std::int32_t requestId;
        std::int32_t count;
        std::string name;
    };
    std::vector<Request> requests;
    std::vector<std::string> waveBanks;
    std::atomic<std::int32_t> previewAnswer{1};

    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        sequenceValues.clear();
        events.clear();
        requests.clear();
        waveBanks.clear();
        previewAnswer = 1;
    }
    std::size_t SequenceCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sequenceValues.size();
    }
    std::size_t RequestCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return requests.size();
    }
};

Seen& Observed()
{
    static Seen seen;
    return seen;
}

void OnSequence(std::uint32_t, std::int64_t, std::int32_t value, const char*)
{
    std::lock_guard<std::mutex> guard(Observed().lock);
    Observed().sequenceValues.push_back(value);
}

bool OnEvent(const PlaybackEventRecord& record)
{
    std::lock_guard<std::mutex> guard(Observed().lock);
    Observed().events.push_back(record);
    return true;
}

std::int32_t OnPreview(std::uint32_t, PreviewCallbackCommand command, std::int32_t, std::uint32_t, const std::uint8_t*,
                       std::int32_t count, std::int32_t requestId, const char* name)
{
    std::lock_guard<std::mutex> guard(Observed().lock);
    Observed().requests.push_back({command, requestId, count, name != nullptr ? name : ""});
    return Observed().previewAnswer.load();
}

std::int32_t OnWaveBank(std::uint32_t, std::int32_t phase, const char* name, const std::uint8_t*)
{
    std::lock_guard<std::mutex> guard(Observed().lock);
    Observed().waveBanks.push_back(std::to_string(phase) + ":" + (name != nullptr ? name : ""));
    return 1;
}

Bytes SequencePacket(std::int32_t value)
{
    return PacketBuilder(QIVKESTO_PACKET_SEQUENCE_CALLBACK)
        .Int(QIVKESTO_PARAM_SEQUENCE_PLAYBACK_POSITION, 0)
        .Int(QIVKESTO_PARAM_CALLBACK_VALUE, static_cast<std::uint32_t>(value))
        .Build();
}

Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Whether a packet is the answer of that kind to that request, with that
// result.
void ExpectAnswer(const Bytes& packet, std::uint16_t kind, std::int64_t requestId, std::int64_t result)
{
    const QivKestoPacketReader reply(packet.data(), static_cast<std::int64_t>(packet.size()));
    EXPECT_EQ(reply.Header().kind, kind);
    std::int64_t value = 0;
    EXPECT_TRUE(reply.Integer(QIVKESTO_PARAM_REQUEST_ID, &value));
    EXPECT_EQ(value, requestId);
    EXPECT_TRUE(reply.Integer(QIVKESTO_PARAM_RESULT, &value));
    EXPECT_EQ(value, result);
}

class HostConnectorReceiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Observed().Clear();
        ASSERT_TRUE(peer.Listening());
        connector = ConnectTo(peer);
        ASSERT_NE(connector, nullptr);
        connector->SetSequenceCallback(OnSequence);
        connector->SetPlaybackEventCallback(OnEvent);
    }
    void TearDown() override
    {
        if (connector != nullptr)
            connector->Destroy();
    }
    // Dispatches until the condition holds.
    bool DispatchUntil(const std::function<bool()>& condition)
    {
        return WaitUntil([&] {
            connector->ReceiveAndDispatch();
            return condition();
        });
    }
    ErrorCapture errors;
    LoopbackPeer peer;
    HostConnector_PC* connector = nullptr;
};

TEST_F(HostConnectorReceiveTest, TheConnectionSendsEachWriteAtOnce)
{
    // A packet's header and its chunks are separate writes: none may wait
    // for the game's acknowledgement of the one before.
    EXPECT_EQ(SendsWithoutDelay(0, peer.Port()), std::optional<bool>(true));
}

TEST_F(HostConnectorReceiveTest, TwoPacketsInOneReadAndOnePacketSplitOverTwoReadsAreEachDispatchedOnce)
{
    ASSERT_TRUE(peer.Send(Concat({SequencePacket(1), SequencePacket(2)})));
    ASSERT_TRUE(DispatchUntil([] { return Observed().SequenceCount() == 2; }));

    const Bytes third = SequencePacket(3);
    ASSERT_TRUE(peer.Send(Bytes(third.begin(), third.begin() + 20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(connector->ReceiveAndDispatch());
    EXPECT_EQ(Observed().SequenceCount(), 2u) << "half a packet is not dispatched";
    ASSERT_TRUE(peer.Send(Bytes(third.begin() + 20, third.end())));
    ASSERT_TRUE(DispatchUntil([] { return Observed().SequenceCount() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    connector->ReceiveAndDispatch();
    std::lock_guard<std::mutex> guard(Observed().lock);
    EXPECT_EQ(Observed().sequenceValues, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(HostConnectorReceiveTest, PacketsAcrossTheReceiveBuffersEndAreDispatchedInOrder)
{
    // 48-byte packets do not divide the 4 MiB ring: some packet straddles
    // its end at every turn, and more than a ring's worth arrives.
    constexpr std::int32_t kCount = 100000;
    std::thread sender([this] {
        for (std::int32_t first = 0; first < kCount; first += 1000) {
            std::vector<Bytes> batch;
            for (std::int32_t i = first; i < first + 1000; ++i)
                batch.push_back(SequencePacket(i));
            if (!peer.Send(Concat(batch)))
                return;
        }
    });
    const bool all = DispatchUntil([] { return Observed().SequenceCount() == kCount; });
    sender.join();
    ASSERT_TRUE(all) << Observed().SequenceCount();
    std::lock_guard<std::mutex> guard(Observed().lock);
    for (std::int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(Observed().sequenceValues[static_cast<std::size_t>(i)], i);
}

TEST_F(HostConnectorReceiveTest, ImpossibleSizesCloseTheConnectionAndOtherConnectionsGoOn)
{
    LoopbackPeer otherPeer;
    HostConnector_PC* other = ConnectTo(otherPeer, 1, 1);
    ASSERT_NE(other, nullptr);
    other->SetSequenceCallback(OnSequence);

    // A truncated playback status (shorter than its fixed offsets) is
    // ignored and the connection stays.
    Bytes truncated = PacketBuilder(QIVKESTO_PACKET_PLAYBACK_STATUS).Int(QIVKESTO_PARAM_PLAYBACK_ID, 9).Build();
    ASSERT_TRUE(peer.Send(Concat({truncated, SequencePacket(7)})));
    ASSERT_TRUE(DispatchUntil([] { return Observed().SequenceCount() == 1; }));
    {
        std::lock_guard<std::mutex> guard(Observed().lock);
        EXPECT_TRUE(Observed().events.empty());
    }

    Bytes zero(32, 0);
    ASSERT_TRUE(peer.Send(zero));
    ASSERT_TRUE(WaitUntil([&] { return !connector->ReceiveAndDispatch(); }));
    EXPECT_FALSE(connector->IsConnected());
    EXPECT_EQ(errors.Count("E2025011501"), 1);

    // The other connection keeps working, and the same holds for a size of
    // 5 MiB on it afterwards.
    ASSERT_TRUE(otherPeer.Send(SequencePacket(8)));
    ASSERT_TRUE(WaitUntil([&] {
        other->ReceiveAndDispatch();
        return Observed().SequenceCount() == 2;
    }));
    Bytes huge = SequencePacket(9);
    huge[0] = 0x00, huge[1] = 0x50, huge[2] = 0x00, huge[3] = 0x00;
    ASSERT_TRUE(otherPeer.Send(huge));
    ASSERT_TRUE(WaitUntil([&] { return !other->ReceiveAndDispatch(); }));
    EXPECT_FALSE(other->IsConnected());
    other->Destroy();
}

TEST_F(HostConnectorReceiveTest, PlaybackReportsGiveTheirEventsByPosition)
{
    const std::uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes started = PacketBuilder(QIVKESTO_PACKET_PLAYBACK_STARTED)
                              .Int(QIVKESTO_PARAM_PLAYBACK_ID, 42)
                              .Guid(QIVKESTO_PARAM_GUID, guid)
                              .Int(QIVKESTO_PARAM_PREVIEW_CONTEXT, 0x80000003u)
                              .TimeStamp(1234)
                              .Build();
    const Bytes status = PacketBuilder(QIVKESTO_PACKET_PLAYBACK_STATUS)
                             .Int(QIVKESTO_PARAM_PLAYBACK_ID, 42)
                             .Guid(QIVKESTO_PARAM_GUID, guid)
                             .Int(QIVKESTO_PARAM_PREVIEW_CONTEXT, 0x80000003u)
                             .Int(QIVKESTO_PARAM_PLAYBACK_STATUS, 2)
                             .Int(QIVKESTO_PARAM_SEQUENCE_PLAYBACK_POSITION, 5000)
                             .Int(QIVKESTO_PARAM_EX_PLAYBACK_ID_UNIQUE64, 1)
                             .Build();
    const Bytes ended = PacketBuilder(QIVKESTO_PACKET_PLAYBACK_ENDED)
                            .Int(QIVKESTO_PARAM_PLAYBACK_ID, 42)
                            .Guid(QIVKESTO_PARAM_GUID, guid)
                            .Int(QIVKESTO_PARAM_PREVIEW_CONTEXT, 0)
                            .Build();
    ASSERT_TRUE(peer.Send(Concat({started, status, ended})));
    ASSERT_TRUE(DispatchUntil([] {
        std::lock_guard<std::mutex> guard(Observed().lock);
        return Observed().events.size() == 3;
    }));
    std::lock_guard<std::mutex> guard(Observed().lock);
    const auto& e = Observed().events;
    EXPECT_EQ(e[0].event, 1u);
    EXPECT_EQ(e[0].playbackId, 42u);
    EXPECT_EQ(e[0].context, 3u) << "the player's top bit is cleared";
    EXPECT_EQ(e[0].status, 2u);
    EXPECT_EQ(e[0].position, 1234u);
    EXPECT_EQ(e[1].status, 2u);
    EXPECT_EQ(e[1].position, 5000u);
    EXPECT_EQ(e[2].event, 2u);
}

TEST_F(HostConnectorReceiveTest, CueSheetRequestsWaitForTheirStreamBanksAndASecondOneIsBusy)
{
    connector->SetPreviewCallback(OnPreview);
    connector->SetWaveBankInfoCallback(OnWaveBank);
    const Bytes request = PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST, 0, 0x11)
                              .Int(QIVKESTO_PARAM_SIZE, 4096)
                              .Text(QIVKESTO_PARAM_KCB_NAME, "BGM")
                              .Int(QIVKESTO_PARAM_REQUEST_ID, 5)
                              .Int(QIVKESTO_PARAM_TARGET_ID, 77)
                              .Int(QIVKESTO_PARAM_NUM_STREAM_KWB, 2)
                              .Build();
    const std::uint8_t md5[16] = {};
    const Bytes bank = PacketBuilder(QIVKESTO_PACKET_STREAM_KWB)
                           .Guid(QIVKESTO_PARAM_MD5, md5)
                           .Text(QIVKESTO_PARAM_KWB_NAME, "BGM_stream")
                           .Build();
    ASSERT_TRUE(peer.Send(Concat({request, bank})));
    ASSERT_TRUE(DispatchUntil([] {
        std::lock_guard<std::mutex> guard(Observed().lock);
        return Observed().waveBanks.size() == 2;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connector->ReceiveAndDispatch();
    EXPECT_EQ(Observed().RequestCount(), 0u) << "one of two stream banks reported";

    // A second request while this one is open: busy, with its own id.
    const Bytes second = PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST, 0, 0x22)
                             .Int(QIVKESTO_PARAM_REQUEST_ID, 6)
                             .Int(QIVKESTO_PARAM_NUM_STREAM_KWB, 0)
                             .Build();
    ASSERT_TRUE(peer.Send(Concat({second, bank})));
    ASSERT_TRUE(DispatchUntil([] { return Observed().RequestCount() == 1; }));
    {
        std::lock_guard<std::mutex> guard(Observed().lock);
        EXPECT_EQ(Observed().requests[0].command, KcbRequest);
        EXPECT_EQ(Observed().requests[0].requestId, 5);
        EXPECT_EQ(Observed().requests[0].count, 2);
        EXPECT_EQ(Observed().requests[0].name, "BGM");
        EXPECT_EQ(Observed().waveBanks, (std::vector<std::string>{"0:", "1:BGM_stream", "1:BGM_stream"}));
    }
    ASSERT_TRUE(peer.ReceiveAtLeast(40));
    auto packets = peer.Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(HeaderOf(packets[0]).kind, QIVKESTO_PACKET_BUSY);
    EXPECT_EQ(HeaderOf(packets[0]).targetId, 0x22u);
    std::int64_t id = 0;
    EXPECT_TRUE(QivKestoPacketReader(packets[0].data(), 40).Integer(QIVKESTO_PARAM_REQUEST_ID, &id));
    EXPECT_EQ(id, 6);

    // The owner's answer names the open request, whatever id it passes, and
    // ends it: the next request is taken, and refused by the owner.
    peer.ClearReceived();
    connector->ReplyToRequest(false, 99, 1);
    Observed().previewAnswer = 0;
    const Bytes third = PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST).Int(QIVKESTO_PARAM_REQUEST_ID, 8).Build();
    ASSERT_TRUE(peer.Send(third));
    ASSERT_TRUE(DispatchUntil([] { return Observed().RequestCount() == 2; }));
    ASSERT_TRUE(peer.ReceiveAtLeast(80));
    packets = peer.Packets();
    ASSERT_EQ(packets.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const QivKestoPacketReader reply(packets[i].data(), static_cast<std::int64_t>(packets[i].size()));
        EXPECT_EQ(reply.Header().kind, QIVKESTO_PACKET_KCB_REPLY);
        reply.Integer(QIVKESTO_PARAM_REQUEST_ID, &id);
        EXPECT_EQ(id, i == 0 ? 5 : 8);
        reply.Integer(QIVKESTO_PARAM_RESULT, &id);
        EXPECT_EQ(id, i == 0 ? 1 : 0);
    }
}

// An owner that answers the game's first request itself and then returns
// 0, by which time the game has sent its next request, which the
// connector opened.
struct AnswerThenRefuse {
    std::mutex lock;
    std::condition_variable opened;
    HostConnector* connector = nullptr;
    int requestsOpened = 0;
    std::vector<std::int32_t> asked;
};

AnswerThenRefuse& Owner()
{
    static AnswerThenRefuse owner;
    return owner;
}

std::int32_t OnAnswerThenRefuse(std::uint32_t, PreviewCallbackCommand, std::int32_t, std::uint32_t,
                                const std::uint8_t*, std::int32_t, std::int32_t requestId, const char*)
{
    AnswerThenRefuse& owner = Owner();
    std::unique_lock<std::mutex> guard(owner.lock);
    owner.asked.push_back(requestId);
    if (owner.asked.size() > 1)
        return 1;
    guard.unlock();
    owner.connector->ReplyToRequest(false, requestId, 1);
    guard.lock();
    owner.opened.wait_for(guard, kDeadline, [&] { return owner.requestsOpened >= 2; });
    return 0;
}

std::int32_t OnRequestOpened(std::uint32_t, std::int32_t phase, const char*, const std::uint8_t*)
{
    if (phase == 0) {
        std::lock_guard<std::mutex> guard(Owner().lock);
        ++Owner().requestsOpened;
        Owner().opened.notify_all();
    }
    return 1;
}

// The job of a request that its owner answered and then refused ends that
// request only: the game's next one, open meanwhile, still reaches the
// owner and gets no refusal in its place.
TEST_F(HostConnectorReceiveTest, ARequestAnsweredAndThenRefusedLeavesTheNextRequestOpen)
{
    {
        std::lock_guard<std::mutex> guard(Owner().lock);
        Owner().connector = connector;
        Owner().requestsOpened = 0;
        Owner().asked.clear();
    }
    connector->SetPreviewCallback(OnAnswerThenRefuse);
    connector->SetWaveBankInfoCallback(OnRequestOpened);
    const auto request = [](std::uint32_t id) {
        return PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST).Int(QIVKESTO_PARAM_REQUEST_ID, id).Build();
    };
    ASSERT_TRUE(peer.Send(request(10)));
    ASSERT_TRUE(DispatchUntil([] {
        std::lock_guard<std::mutex> guard(Owner().lock);
        return Owner().asked.size() == 1;
    }));
    ASSERT_TRUE(peer.ReceiveAtLeast(40)) << "the owner's own answer";
    // The game, answered, asks for the next cue sheet.
    ASSERT_TRUE(peer.Send(request(11)));
    ASSERT_TRUE(DispatchUntil([&] {
        std::lock_guard<std::mutex> guard(Owner().lock);
        return Owner().asked.size() == 2 || peer.Received(std::chrono::milliseconds(1)).size() >= 80;
    }));
    {
        std::lock_guard<std::mutex> guard(Owner().lock);
        EXPECT_EQ(Owner().asked, (std::vector<std::int32_t>{10, 11}));
    }
    const auto packets = peer.Packets();
    ASSERT_EQ(packets.size(), 1u) << "one answer, the owner's";
    ExpectAnswer(packets[0], QIVKESTO_PACKET_KCB_REPLY, 10, 1);
}

// An owner that holds one kind of the game's requests until a later packet
// of the game has been dispatched, then takes it on, answering it itself
// first or not, or refuses it; it gives requests of other kinds its other
// answer at once.
struct HeldRequest {
    std::mutex lock;
    std::condition_variable changed;
    HostConnector* connector = nullptr;
    PreviewCallbackCommand held = KcfRequest;
    bool answer = true;
    bool answersFirst = false;
    std::int32_t otherAnswer = 1;
    bool released = false;
    std::vector<PreviewCallbackCommand> asked;
    std::vector<std::int32_t> askedIds;

    void Reset(HostConnector* to, PreviewCallbackCommand kind, bool takes, bool answering, std::int32_t others)
    {
        std::lock_guard<std::mutex> guard(lock);
        connector = to;
        held = kind;
        answer = takes;
        answersFirst = answering;
        otherAnswer = others;
        released = false;
        asked.clear();
        askedIds.clear();
    }
    std::size_t AskedCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return asked.size();
    }
};

HeldRequest& Held()
{
    static HeldRequest held;
    return held;
}

std::int32_t OnHeldRequest(std::uint32_t, PreviewCallbackCommand command, std::int32_t, std::uint32_t,
                           const std::uint8_t*, std::int32_t, std::int32_t requestId, const char*)
{
    HeldRequest& held = Held();
    std::unique_lock<std::mutex> guard(held.lock);
    held.asked.push_back(command);
    held.askedIds.push_back(requestId);
    if (command != held.held)
        return held.otherAnswer;
    held.changed.wait_for(guard, kDeadline, [&] { return held.released; });
    if (!held.answer)
        return 0;
    if (held.answersFirst) {
        guard.unlock();
        held.connector->ReplyToRequest(command == KcfRequest, requestId, 1);
    }
    return 1;
}

void ReleaseHeld()
{
    std::lock_guard<std::mutex> guard(Held().lock);
    Held().released = true;
    Held().changed.notify_all();
}

std::int32_t OnCueSheetOpened(std::uint32_t, std::int32_t phase, const char*, const std::uint8_t*)
{
    if (phase == 0)
        ReleaseHeld();
    return 1;
}

void OnLaterPacket(std::uint32_t, std::int64_t, std::int32_t, const char*) { ReleaseHeld(); }

class ConfigurationThenCueSheetTest : public HostConnectorReceiveTest, public ::testing::WithParamInterface<bool> {};

// The end of a configuration request, answered by the owner or refused,
// ends that request only: a cue-sheet request the game sent meanwhile
// still reaches the owner once the configuration job is done.
TEST_P(ConfigurationThenCueSheetTest, TheEndOfAConfigurationRequestLeavesAnOpenCueSheetRequest)
{
    Held().Reset(connector, KcfRequest, GetParam(), true, 1);
    connector->SetPreviewCallback(OnHeldRequest);
    connector->SetWaveBankInfoCallback(OnCueSheetOpened);
    ASSERT_TRUE(peer.Send(PacketBuilder(QIVKESTO_PACKET_KCF_REQUEST)
                              .Int(QIVKESTO_PARAM_SIZE, 4096)
                              .Int(QIVKESTO_PARAM_REQUEST_ID, 20)
                              .Build()));
    ASSERT_TRUE(DispatchUntil([] { return Held().AskedCount() == 1; }));
    ASSERT_TRUE(peer.Send(PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST).Int(QIVKESTO_PARAM_REQUEST_ID, 21).Build()));
    EXPECT_TRUE(DispatchUntil([] { return Held().AskedCount() == 2; }))
        << "the cue-sheet request never reached the owner";
    {
        std::lock_guard<std::mutex> guard(Held().lock);
        EXPECT_EQ(Held().asked, (std::vector<PreviewCallbackCommand>{KcfRequest, KcbRequest}));
        EXPECT_EQ(Held().askedIds, (std::vector<std::int32_t>{20, 21}));
    }
    ASSERT_TRUE(peer.ReceiveAtLeast(40));
    const auto packets = peer.Packets();
    ASSERT_EQ(packets.size(), 1u) << "the configuration's answer alone";
    ExpectAnswer(packets[0], QIVKESTO_PACKET_KCF_REPLY, 20, GetParam() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(AnsweredOrRefused, ConfigurationThenCueSheetTest, ::testing::Bool());

// A configuration request that comes while a cue-sheet request's job runs
// waits for that job, and then reaches the owner and gets its answer.
TEST_F(HostConnectorReceiveTest, AConfigurationRequestDuringACueSheetJobIsServedAfterIt)
{
    Held().Reset(connector, KcbRequest, true, false, 0);
    connector->SetPreviewCallback(OnHeldRequest);
    connector->SetSequenceCallback(OnLaterPacket);
    ASSERT_TRUE(peer.Send(PacketBuilder(QIVKESTO_PACKET_KCB_REQUEST).Int(QIVKESTO_PARAM_REQUEST_ID, 30).Build()));
    ASSERT_TRUE(DispatchUntil([] { return Held().AskedCount() == 1; }));
    const Bytes configuration =
        PacketBuilder(QIVKESTO_PACKET_KCF_REQUEST).Int(QIVKESTO_PARAM_SIZE, 4096).Int(QIVKESTO_PARAM_REQUEST_ID, 31).Build();
    ASSERT_TRUE(peer.Send(Concat({configuration, SequencePacket(1)})));
    EXPECT_TRUE(DispatchUntil([] { return Held().AskedCount() == 2; }))
        << "the configuration request never reached the owner";
    {
        std::lock_guard<std::mutex> guard(Held().lock);
        EXPECT_EQ(Held().asked, (std::vector<PreviewCallbackCommand>{KcbRequest, KcfRequest}));
        EXPECT_EQ(Held().askedIds, (std::vector<std::int32_t>{30, 31}));
    }
    ASSERT_TRUE(peer.ReceiveAtLeast(40));
    const auto packets = peer.Packets();
    ASSERT_EQ(packets.size(), 1u) << "the configuration's refusal alone";
    ExpectAnswer(packets[0], QIVKESTO_PACKET_KCF_REPLY, 31, 0);
}

TEST_F(HostConnectorReceiveTest, ReportedStateIsCachedWithinItsBounds)
{
    float peak = 1.0F;
    float rms = 1.0F;
    float hold = 1.0F;
    EXPECT_FALSE(connector->GetBusLevel(0, 64, 0, &peak, &rms, &hold));
    EXPECT_EQ(peak + rms + hold, 0.0F);
    EXPECT_FALSE(connector->GetBusLevel(2, 0, 16, &peak, &rms, &hold));

    PacketBuilder levels(QIVKESTO_PACKET_BUS_LEVELS, 0, 3);
    levels.Text(QIVKESTO_PARAM_DSP_SETTING_NAME, "Setting").Text(QIVKESTO_PARAM_SNAPSHOT_NAME, "Snap");
    levels.Int(QIVKESTO_PARAM_NUM_CH, 16);
    for (int channel = 0; channel < 2; ++channel)
        levels.Float(QIVKESTO_PARAM_PEAK_LEVEL, 0.5 + channel)
            .Float(QIVKESTO_PARAM_RMS_LEVEL, 0.25)
            .Float(QIVKESTO_PARAM_PEAK_HOLD_LEVEL, 0.75);
    // A bus outside the cache writes nothing.
    PacketBuilder outside(QIVKESTO_PACKET_BUS_LEVELS, 0, 500);
    outside.Float(QIVKESTO_PARAM_PEAK_LEVEL, 9.0).Float(QIVKESTO_PARAM_RMS_LEVEL, 9.0).Float(QIVKESTO_PARAM_PEAK_HOLD_LEVEL, 9.0);
    const Bytes old = PacketBuilder(QIVKESTO_PACKET_VERSION, 0, 0x00900000).Text(QIVKESTO_PARAM_VERSION_STRING, "0.9").Build();
    ASSERT_TRUE(peer.Send(Concat({levels.Build(), outside.Build(), old, SequencePacket(1)})));
    ASSERT_TRUE(DispatchUntil([] { return Observed().SequenceCount() == 1; }));
    EXPECT_TRUE(connector->GetBusLevel(0, 3, 1, &peak, &rms, &hold));
    EXPECT_EQ(peak, 1.5F);
    EXPECT_EQ(rms, 0.25F);
    EXPECT_EQ(hold, 0.75F);
    EXPECT_EQ(connector->GetPeerVersion(), 0x00900000u);
    EXPECT_FALSE(connector->IsCompatible());
    char text[32];
    connector->GetPeerVersionText(text, sizeof text);
    EXPECT_STREQ(text, "") << "a peer older than 0x00910000 sends no version text";

    const Bytes current =
        PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Text(QIVKESTO_PARAM_VERSION_STRING, "2.28").Build();
    ASSERT_TRUE(peer.Send(Concat({current, SequencePacket(2)})));
    ASSERT_TRUE(DispatchUntil([] { return Observed().SequenceCount() == 2; }));
    EXPECT_TRUE(connector->IsCompatible());
    connector->GetPeerVersionText(text, sizeof text);
    EXPECT_STREQ(text, "2.28");

    // An unknown GUID has no modulation value.
    const std::uint8_t guid[16] = {7};
    EXPECT_EQ(connector->GetAutoModulationValue(guid), -1.0F);
    const Bytes modulation = PacketBuilder(QIVKESTO_PACKET_AUTO_MODULATION)
                                 .Float(QIVKESTO_PARAM_TAVEN_CONTROL, 0.25)
                                 .Guid(QIVKESTO_PARAM_GUID, guid)
                                 .Build();
    ASSERT_TRUE(peer.Send(Concat({modulation, SequencePacket(3)})));
    ASSERT_TRUE(DispatchUntil([] { return Observed().SequenceCount() == 3; }));
    EXPECT_EQ(connector->GetAutoModulationValue(guid), 0.25F);
}

// A set-up runtime reports its players (kind 61) after every command, in
// order. The reports it owed for commands sent before a start were written
// before it ran that start: they leave the player starting. The report
// after the start decides, also when it says that the player stopped.
TEST_F(HostConnectorReceiveTest, StateReportsThatPredateAStartLeaveThePlayerStarting)
{
    const std::uint32_t player = connector->CreatePlayer();
    ASSERT_NE(player, 0u);
    ASSERT_TRUE(connector->SetPlayerStartTime(player, 0));
    ASSERT_TRUE(connector->StartPlayer(player));
    EXPECT_EQ(connector->GetPlayerStatus(player), 1);
    const std::uint8_t noGuid[16] = {};
    const auto report = [&](std::uint32_t status) {
        return PacketBuilder(QIVKESTO_PACKET_PLAYERS)
            .Int(QIVKESTO_PARAM_NUM_PLAYERS, 1)
            .Int(QIVKESTO_PARAM_ID, QIVKESTO_ITEM_BIT | player)
            .Int(QIVKESTO_PARAM_STATUS, status)
            .Int(QIVKESTO_PARAM_PLAYING_TIME, 0)
            .Guid(QIVKESTO_PARAM_GUID, noGuid)
            .Build();
    };
    // Each step's reports, then a marker that says they were all dispatched.
    std::int32_t marker = 0;
    const auto deliver = [&](const std::vector<Bytes>& reports) {
        std::vector<Bytes> parts = reports;
        parts.push_back(SequencePacket(++marker));
        return peer.Send(Concat(parts)) &&
               DispatchUntil([&] { return Observed().SequenceCount() == static_cast<std::size_t>(marker); });
    };
    ASSERT_TRUE(deliver({report(0), report(0)}));
    EXPECT_EQ(connector->GetPlayerStatus(player), 1) << "written before the start ran";
    ASSERT_TRUE(deliver({report(1)}));
    EXPECT_EQ(connector->GetPlayerStatus(player), 2);
    ASSERT_TRUE(connector->StartPlayer(player));
    ASSERT_TRUE(deliver({report(0)}));
    EXPECT_EQ(connector->GetPlayerStatus(player), 0) << "the start's own report: it ended at once";

    // A playing player is the start's news even before the owed reports
    // came (a peer that reports less often than owed).
    ASSERT_TRUE(connector->SetPlayerStartTime(player, 0));
    ASSERT_TRUE(connector->StartPlayer(player));
    ASSERT_TRUE(deliver({report(2)}));
    EXPECT_EQ(connector->GetPlayerStatus(player), 2);
    ASSERT_TRUE(deliver({report(0)}));
    EXPECT_EQ(connector->GetPlayerStatus(player), 0);
}

}  // namespace
