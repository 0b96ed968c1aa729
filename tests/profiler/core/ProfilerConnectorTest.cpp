// The monitor connector against a scripted monitor: the handshake and its
// failures, the logging commands, the records handed on and the packets
// that end a connection. The names say "Concurrency" so that the
// ThreadSanitizer build runs them too.
#include "profiler/core/ProfilerConnector.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/support/Patience.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/fake_monitor/FakeMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler;
using namespace std::chrono_literals;
using QivTest::kPatience;

// What the connector told its owner, collected from its threads.
struct Owner {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    std::vector<std::string> runtimeMessages;
    std::vector<std::uint16_t> codes;
    std::vector<std::size_t> batches;
    int disconnects = 0;

    void Attach(ProfilerConnector& connector, bool batched = true)
    {
        connector.SetMessageCallback([this](ProfilerConnector::LogType, const std::string& text) {
            Add([&] { messages.push_back(text); });
        });
        connector.SetRuntimeMessageCallback([this](const std::string& text) {
            Add([&] { runtimeMessages.push_back(text); });
        });
        connector.SetRecordCallback([this](const QivTcpLogHeader* record) {
            Add([&] { codes.push_back(static_cast<std::uint16_t>(record->code[0] << 8 | record->code[1])); });
        });
        if (batched)
            connector.SetRecordsCallback([this](const QivTcpLogHeader* const* records, std::uint64_t count) {
                Add([&] {
                    batches.push_back(count);
                    for (std::uint64_t i = 0; i < count; ++i)
                        codes.push_back(static_cast<std::uint16_t>(records[i]->code[0] << 8 | records[i]->code[1]));
                });
            });
        connector.SetDisconnectCallback([this] { Add([&] { ++disconnects; }); });
    }
    template <typename F> void Add(F change)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            change();
        }
        changed.notify_all();
    }
    bool WaitForDisconnect()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return disconnects > 0; });
    }
    bool WaitForRuntimeMessages(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return runtimeMessages.size() >= count; });
    }
    bool WaitForCodes(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return codes.size() >= count; });
    }
    std::string AllMessages()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::string all;
        for (const std::string& line : messages)
            all += line + "\n";
        return all;
    }
};

std::vector<std::uint8_t> Joined(const std::vector<std::vector<std::uint8_t>>& packets)
{
    std::vector<std::uint8_t> all;
    for (const auto& packet : packets)
        all.insert(all.end(), packet.begin(), packet.end());
    return all;
}

std::vector<std::vector<std::uint8_t>> PacketsOfKind(const FakeMonitor& monitor, std::uint16_t kind)
{
    std::vector<std::vector<std::uint8_t>> found;
    for (const auto& packet : monitor.Received())
        if ((packet[4] << 8 | packet[5]) == kind)
            found.push_back(packet);
    return found;
}

// A profiler connector aimed at the monitor, which answers: the handshake
// may take as long as a busy machine makes it.
struct ConnectorTo : ProfilerConnector_Win {
    explicit ConnectorTo(const FakeMonitor& monitor) : ProfilerConnector_Win(0x10001)
    {
        SetIpAddress("127.0.0.1");
        port = monitor.Port();
        SetHandshakeTimeout(kPatience);
    }
    using ProfilerConnector_Win::IsProcessing;
};

TEST(ProfilerConnectorConcurrency, DefaultPortsFollowTheChannelKindAndPlatform)
{
    const struct {
        std::uint32_t configuration;
        std::uint16_t port;
    } cases[] = {{0x00001, 2001}, {0x0000F, 4600}, {0x10001, 2002}, {0x1000F, 4601}, {0x20001, 2002}, {0x2000F, 4601}};
    for (const auto& c : cases) {
        ProfilerConnector_Win connector(c.configuration);
        EXPECT_EQ(connector.port, c.port) << std::hex << c.configuration;
        EXPECT_EQ(connector.GetProtocolVersion(), 0x1000000u);
    }
}

TEST(ProfilerConnectorConcurrency, HandshakeAnswersDecideTheConnection)
{
    const struct {
        const char* name;
        std::uint32_t answer;
        bool silent;
        bool connects;
        const char* text;
    } cases[] = {{"same version", 0x800000, false, true, "Connection Successed"},
                 {"other version", 0x1000000, false, false, "Failed. CheckProtocolVersion in Try Connection."},
                 {"silent", 0x800000, true, false, "TryConnection Timeout."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMonitor::Script script;
        script.version = c.answer;
        script.silent = c.silent;
        FakeMonitor monitor(script);
        ASSERT_NE(monitor.Port(), 0);
        Owner owner;
        ProfilerConnector_Win connector(0x10001);
        connector.port = monitor.Port();
        // Only the silent monitor's case waits the limit out.
        connector.SetHandshakeTimeout(c.silent ? std::chrono::milliseconds(300) : kPatience);
        connector.SetProtocolVersion(0x800000);
        owner.Attach(connector);
        EXPECT_EQ(connector.Connect(), c.connects);
        EXPECT_EQ(connector.IsConnected(), c.connects);
        ASSERT_GE(owner.messages.size(), 2u) << owner.AllMessages();
        EXPECT_EQ(owner.messages.front(), "Try Connection.");
        EXPECT_EQ(owner.messages.back(), c.text);
        // The request carries the protocol version as its target id. A
        // silent monitor's thread may not have read it yet when the limit
        // ends the handshake.
        ASSERT_TRUE(monitor.WaitForKind(QIVKESTO_PACKET_VERSION, kPatience));
        const auto requests = PacketsOfKind(monitor, QIVKESTO_PACKET_VERSION);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(qivKestoPacket_Be32(requests[0].data() + 20), 0x800000u);
        if (!c.connects) {
            EXPECT_TRUE(monitor.WaitForPeerClose(kPatience)) << "a failed handshake closes the connection";
        }
        EXPECT_EQ(owner.disconnects, 0);
    }
}

TEST(ProfilerConnectorConcurrency, NoMonitorListeningFailsWithTheSocketError)
{
    const QivTest::RefusingPort nobody;
    const std::uint16_t port = nobody.Port();
    ASSERT_NE(port, 0);
    Owner owner;
    ProfilerConnector_Win connector(0x10001);
    connector.port = port;
    owner.Attach(connector);
    EXPECT_FALSE(connector.Connect());
    ASSERT_EQ(owner.messages.size(), 2u);
    EXPECT_NE(owner.messages[1].find("Cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << owner.messages[1];
    connector.Close();
    connector.Close();
}

TEST(ProfilerConnectorConcurrency, LoggingCommandsCarryTheModeAndStopOnce)
{
    FakeMonitor monitor(FakeMonitor::Script{});
    ConnectorTo connector(monitor);
    ASSERT_TRUE(connector.Connect());
    EXPECT_EQ(connector.StartLog(-1), 1);
    EXPECT_EQ(connector.StartLog(5), 1);
    EXPECT_TRUE(connector.IsLogging());
    ASSERT_TRUE(monitor.WaitForKind(QIVKESTO_PACKET_LOG_START, kPatience));
    EXPECT_EQ(connector.StopLog(), 1);
    EXPECT_EQ(connector.StopLog(), 1);
    EXPECT_FALSE(connector.IsLogging());
    ASSERT_TRUE(monitor.WaitForKind(QIVKESTO_PACKET_LOG_STOP, kPatience));

    const auto starts = PacketsOfKind(monitor, QIVKESTO_PACKET_LOG_START);
    ASSERT_EQ(starts.size(), 1u);
    const QivKestoPacketReader reader(starts[0].data(), static_cast<std::int64_t>(starts[0].size()));
    QivKestoPacketItem mode;
    ASSERT_TRUE(reader.Find(QIVKESTO_PARAM_LOG_RECORD_MODE, &mode));
    EXPECT_EQ(mode.bytes, 4);
    EXPECT_EQ(mode.Unsigned(), 0xFFFFFFFFu);
    EXPECT_EQ(PacketsOfKind(monitor, QIVKESTO_PACKET_LOG_STOP).size(), 1u);

    // A closing connector says goodbye; the stop it needs was sent already.
    connector.Disconnect();
    EXPECT_EQ(PacketsOfKind(monitor, QIVKESTO_PACKET_DISCONNECT).size(), 1u);
    EXPECT_EQ(PacketsOfKind(monitor, QIVKESTO_PACKET_LOG_STOP).size(), 1u);
    EXPECT_FALSE(connector.IsConnected());
}

TEST(ProfilerConnectorConcurrency, DeletingAConnectedConnectorDisconnects)
{
    FakeMonitor monitor(FakeMonitor::Script{});
    {
        ConnectorTo connector(monitor);
        ASSERT_TRUE(connector.Connect());
        connector.StartLog(-1);
    }
    EXPECT_EQ(PacketsOfKind(monitor, QIVKESTO_PACKET_LOG_STOP).size(), 1u);
    EXPECT_EQ(PacketsOfKind(monitor, QIVKESTO_PACKET_DISCONNECT).size(), 1u);
}

// The owner's close and the worker a lost connection starts may close at
// once: each returns, and the connector's threads are joined once.
TEST(ProfilerConnectorConcurrency, TwoClosesAtOnceBothReturn)
{
    for (int round = 0; round < 20; ++round) {
        FakeMonitor monitor(FakeMonitor::Script{});
        ConnectorTo connector(monitor);
        ASSERT_TRUE(connector.Connect());
        std::atomic<int> arriving{2};
        const auto close = [&] {
            --arriving;
            while (arriving.load() > 0)
                std::this_thread::yield();
            connector.Close();
        };
        std::thread other(close);
        close();
        other.join();
        EXPECT_FALSE(connector.IsConnected());
    }
}

// Records the monitor sends after the start: what reaches the owner, in
// order, and what does not.
std::vector<std::uint8_t> MixedRecords()
{
    return Joined({FakeMonitor::Record(QIVKESTO_PACKET_LOG_RECORD, 2060, {}, QIVKESTO_PARAM_ERROR_STRING, "E1:broken"),
                   FakeMonitor::Record(QIVKESTO_PACKET_ERROR_COPY, 2060, {}, QIVKESTO_PARAM_ERROR_STRING, "E1:broken"),
                   FakeMonitor::Record(QIVKESTO_PACKET_PERFORMANCE, 138, {}),
                   FakeMonitor::Record(QIVKESTO_PACKET_PERFORMANCE, 2138, {{QIVKESTO_PARAM_NUM_USED_VOICES, 3}}),
                   FakeMonitor::Record(QIVKESTO_PACKET_LOG_RECORD, 2001, {}),
                   // A playback's allocation, status and end, under their own kinds.
                   FakeMonitor::Record(QIVKESTO_PACKET_PLAYBACK_INFO, 2058, {}),
                   FakeMonitor::Record(QIVKESTO_PACKET_PLAYBACK_STATUS, 2059, {}),
                   FakeMonitor::Record(QIVKESTO_PACKET_PLAYBACK_ENDED, 2059, {}),
                   FakeMonitor::Record(QIVKESTO_PACKET_PLAYBACK_STARTED, 0, {}),
                   FakeMonitor::Header(QIVKESTO_PACKET_CLOSE, 32), FakeMonitor::Header(QIVKESTO_PACKET_CLOSE_SECOND, 32)});
}

TEST(ProfilerConnectorConcurrency, RecordsReachTheOwnerInOrderAndTheCloseDisconnects)
{
    for (const bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "records callback" : "record callback alone");
        FakeMonitor::Script script;
        script.onLogStart = MixedRecords();
        FakeMonitor monitor(script);
        Owner owner;
        ConnectorTo connector(monitor);
        owner.Attach(connector, batched);
        ASSERT_TRUE(connector.Connect());
        connector.StartLog(-1);
        ASSERT_TRUE(owner.WaitForDisconnect());
        connector.StopLog();
        connector.Close();
        EXPECT_EQ(owner.codes, (std::vector<std::uint16_t>{2060, 2138, 2001, 2058, 2059, 2059}));
        EXPECT_EQ(owner.batches.empty(), !batched);
        EXPECT_EQ(owner.runtimeMessages, std::vector<std::string>{"E1:broken"});
        EXPECT_EQ(owner.disconnects, 1) << "the two closing packets are one end";
        EXPECT_TRUE(PacketsOfKind(monitor, QIVKESTO_PACKET_DISCONNECT).empty()) << "Close sends nothing";
    }
}

TEST(ProfilerConnectorConcurrency, RecordsBeforeTheStartAreNotHandedOn)
{
    FakeMonitor monitor(FakeMonitor::Script{});
    Owner owner;
    ConnectorTo connector(monitor);
    owner.Attach(connector);
    ASSERT_TRUE(connector.Connect());
    // Its runtime message says the record came; once nothing is being
    // processed, the record was passed over.
    ASSERT_TRUE(monitor.Send(
        FakeMonitor::Record(QIVKESTO_PACKET_LOG_RECORD, 2001, {}, QIVKESTO_PARAM_ERROR_STRING, "E1:before")));
    ASSERT_TRUE(owner.WaitForRuntimeMessages(1));
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (connector.IsProcessing() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(connector.IsProcessing());
    connector.StartLog(-1);
    ASSERT_TRUE(monitor.WaitForKind(QIVKESTO_PACKET_LOG_START, kPatience));
    ASSERT_TRUE(monitor.Send(FakeMonitor::Record(QIVKESTO_PACKET_LOG_RECORD, 2002, {})));
    ASSERT_TRUE(owner.WaitForCodes(1));
    connector.Close();
    EXPECT_EQ(owner.codes, std::vector<std::uint16_t>{2002});
}

TEST(ProfilerConnectorConcurrency, BrokenPacketsEndTheConnectionWithAMessage)
{
    const std::vector<std::uint8_t> record = FakeMonitor::Record(QIVKESTO_PACKET_LOG_RECORD, 2001, {});
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool close;
        const char* cause;
    } cases[] = {
        {"length 8", Joined({record, FakeMonitor::Header(QIVKESTO_PACKET_LOG_RECORD, 8)}), false,
         "Refused a packet of 8 bytes"},
        {"length 2^31", Joined({record, FakeMonitor::Header(QIVKESTO_PACKET_LOG_RECORD, 0x80000000u)}), false,
         "Refused a packet of 2147483648 bytes"},
        {"cut packet", Joined({record, std::vector<std::uint8_t>(record.begin(), record.begin() + 20)}), true,
         "in the middle of a packet"},
        {"closed", record, true, "The monitor closed the connection."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMonitor::Script script;
        script.onLogStart = c.bytes;
        script.closeAfterSending = c.close;
        FakeMonitor monitor(script);
        Owner owner;
        ConnectorTo connector(monitor);
        owner.Attach(connector);
        ASSERT_TRUE(connector.Connect());
        connector.StartLog(-1);
        ASSERT_TRUE(owner.WaitForDisconnect()) << owner.AllMessages();
        EXPECT_NE(owner.AllMessages().find(c.cause), std::string::npos) << owner.AllMessages();
        EXPECT_FALSE(connector.IsConnected());
        EXPECT_TRUE(monitor.WaitForPeerClose(kPatience));
        connector.StopLog();
        connector.Close();
        EXPECT_EQ(owner.codes, std::vector<std::uint16_t>{2001}) << "the whole record before it is kept";
        EXPECT_EQ(owner.disconnects, 1);
    }
}

} // namespace

namespace {

// A broken packet in the same read as the version's answer: the answer
// decides the connection, the loss is reported once after it, and the
// logging commands that follow send nothing and report nothing.
TEST(ProfilerConnectorConcurrency, ABrokenPacketRightAfterTheAnswerIsALossAfterAConnection)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        FakeMonitor::Script script;
        script.afterVersion = FakeMonitor::Header(QIVKESTO_PACKET_LOG_RECORD, 8);
        FakeMonitor monitor(script);
        Owner owner;
        ConnectorTo connector(monitor);
        owner.Attach(connector);
        ASSERT_TRUE(connector.Connect()) << owner.AllMessages();
        connector.StartLog(-1);
        ASSERT_TRUE(owner.WaitForDisconnect()) << owner.AllMessages();
        connector.StopLog();
        connector.Close();
        const std::string said = owner.AllMessages();
        EXPECT_LT(said.find("Connection Successed"), said.find("Refused a packet of 8 bytes")) << said;
        EXPECT_EQ(said.find("Cannot send"), std::string::npos) << said;
        EXPECT_EQ(owner.disconnects, 1);
    }
}

// The cancel check ends the wait for a monitor that never answers.
TEST(ProfilerConnectorConcurrency, TheCancelCheckEndsTheWaitForTheAnswer)
{
    FakeMonitor::Script script;
    script.silent = true;
    FakeMonitor monitor(script);
    Owner owner;
    ConnectorTo connector(monitor);
    owner.Attach(connector);
    std::atomic<bool> cancel{false};
    connector.SetCancelCheck([&] { return cancel.load(); });
    std::thread canceling([&] {
        monitor.WaitForKind(QIVKESTO_PACKET_VERSION, kPatience);
        cancel = true;
    });
    EXPECT_FALSE(connector.Connect());
    canceling.join();
    EXPECT_EQ(owner.messages.back(), "TryConnection Canceled.") << owner.AllMessages();
    EXPECT_FALSE(connector.IsConnected());
    EXPECT_TRUE(monitor.WaitForPeerClose(kPatience));
    EXPECT_EQ(owner.disconnects, 0);
}

} // namespace
