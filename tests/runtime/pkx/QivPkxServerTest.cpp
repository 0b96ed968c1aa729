#include <gtest/gtest.h>

#include "platform/socket/TcpSocket.h"
#include "runtime/pkx/QivPkxServer.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/support/ConnectionOptions.h"
#include "tests/support/Patience.h"
#include "tests/support/ThreadList.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace PkxNet = Qivx::Platform;
using PkxClock = std::chrono::steady_clock;

// Every wait of these tests ends after this long, so a fault fails instead
// of hanging: a limit only a hang reaches.
constexpr auto kPkxDeadline = QivTest::kPatience;
const char* const kPkxLoopback = "127.0.0.1";

std::string PkxFrame(const std::string& body, std::uint32_t length)
{
    unsigned char header[QIV_PKX_HEADER_SIZE];
    qivPkxServer_MakeHeader(length, header);
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + body;
}

constexpr const char* kPkxThreadPrefix = "qivPkxServer_";

// The count of server threads once it is `expected` (or above `floor`), or
// what it is at the deadline.
int PkxThreadsSettledAt(int expected) { return QivTest::ThreadsNamedSettledAt(kPkxThreadPrefix, expected); }
int PkxThreadsAbove(int floor) { return QivTest::ThreadsNamedAbove(kPkxThreadPrefix, floor); }

// Reads until `size` bytes came, the peer closed or the deadline passed.
std::string ReceiveFromServer(PkxNet::SocketHandle client, std::size_t size)
{
    std::string received;
    const auto end = PkxClock::now() + kPkxDeadline;
    char buffer[1024];
    while (received.size() < size && PkxClock::now() < end) {
        if (PkxNet::WaitSocketReadable(client, 10) != 1)
            continue;
        const long n = PkxNet::ReceiveFromSocket(client, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// True once the peer has closed the connection (before the deadline).
bool SeesTheEnd(PkxNet::SocketHandle client)
{
    const auto end = PkxClock::now() + kPkxDeadline;
    char byte;
    while (PkxClock::now() < end)
        if (PkxNet::WaitSocketReadable(client, 10) == 1)
            return PkxNet::ReceiveFromSocket(client, &byte, 1) <= 0;
    return false;
}

class QivPkxServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        work_.resize(static_cast<std::size_t>(qivPkxServer_CalculateWorkSize()));
        server_ = qivPkxServer_Create(work_.data(), static_cast<std::int32_t>(work_.size()));
        ASSERT_NE(server_, nullptr);
    }
    void TearDown() override
    {
        for (PkxNet::SocketHandle client : clients_)
            PkxNet::CloseSocket(client);
        qivPkxServer_Destroy(server_);
    }

    bool WaitForState(int state)
    {
        const auto end = PkxClock::now() + kPkxDeadline;
        while (qivPkxServer_GetStatus(server_) != state) {
            if (PkxClock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Connects to the server, trying again while it is not listening yet.
    PkxNet::SocketHandle Connect(std::uint16_t port)
    {
        const auto end = PkxClock::now() + kPkxDeadline;
        while (PkxClock::now() < end) {
            const PkxNet::SocketHandle client = PkxNet::ConnectSocket(kPkxLoopback, port);
            if (client != PkxNet::kNoSocket) {
                clients_.push_back(client);
                return client;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return PkxNet::kNoSocket;
    }

    // The port the server listens on once it does; 0 when it failed.
    std::uint16_t ListeningPort()
    {
        const auto end = PkxClock::now() + kPkxDeadline;
        while (!qivPkxServer_IsListening(server_) && qivPkxServer_GetStatus(server_) != QIV_PKX_STATE_ERROR &&
               PkxClock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return qivPkxServer_IsListening(server_) ? qivPkxServer_GetListeningPort(server_) : 0;
    }

    // Starts the server on a port of the system's choice (port 0), which no
    // other process can take between a probe and the start.
    std::uint16_t StartOnFreePort()
    {
        qivPkxServer_StartWaitForConnection(server_, kPkxLoopback, 0);
        return ListeningPort();
    }

    // A started server with a client connected and its read running.
    PkxNet::SocketHandle ConnectClient()
    {
        const std::uint16_t port = StartOnFreePort();
        if (port == 0)
            return PkxNet::kNoSocket;
        const PkxNet::SocketHandle client = Connect(port);
        return client != PkxNet::kNoSocket && WaitForState(QIV_PKX_STATE_READING) ? client : PkxNet::kNoSocket;
    }

    std::vector<unsigned char> work_;
    QivPkxServer* server_ = nullptr;
    std::vector<PkxNet::SocketHandle> clients_;
};

TEST_F(QivPkxServerTest, ReportsEachStepOfAConnectionAndFramesItsReplies)
{
    EXPECT_EQ(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE);
    const std::uint16_t port = StartOnFreePort();
    ASSERT_NE(port, 0);
    char peer[32];
    EXPECT_EQ(qivPkxServer_GetPeerAddress(server_, peer, sizeof peer), 0) << "no connection yet";
    const PkxNet::SocketHandle client = Connect(port);
    ASSERT_NE(client, PkxNet::kNoSocket);
    ASSERT_TRUE(WaitForState(QIV_PKX_STATE_READING));
    ASSERT_EQ(qivPkxServer_GetPeerAddress(server_, peer, sizeof peer), 1);
    EXPECT_STREQ(peer, "127.0.0.1");
    EXPECT_EQ(SendsWithoutDelay(port, PkxNet::GetSocketPort(client)), std::optional<bool>(true))
        << "a reply is not held back for the peer's acknowledgement";
    EXPECT_EQ(qivPkxServer_GetPeerAddress(server_, peer, 9), 0) << "no room for the closing NUL";
    EXPECT_EQ(qivPkxServer_Send(server_, "early", 5, true), -1) << "nothing received yet";

    const std::string request = PkxFrame("{}", 2);
    ASSERT_TRUE(PkxNet::SendAllToSocket(client, request.data(), request.size()));
    ASSERT_TRUE(WaitForState(QIV_PKX_STATE_RECEIVED));
    ASSERT_EQ(qivPkxServer_GetReceivedSize(server_), 18);
    std::vector<char> copy(32, 'x');
    ASSERT_TRUE(qivPkxServer_GetReceivedData(server_, copy.data(), static_cast<int>(copy.size())));
    EXPECT_EQ(std::string(copy.data(), 18), request);
    EXPECT_EQ(std::string(copy.data() + 18, 14), std::string(14, '\0')) << "the rest is zeroed";
    std::vector<char> tooSmall(17, 'x');
    EXPECT_FALSE(qivPkxServer_GetReceivedData(server_, tooSmall.data(), static_cast<int>(tooSmall.size())));
    EXPECT_EQ(std::string(tooSmall.data(), tooSmall.size()), std::string(17, '\0'));
    QivPkxServerFrameState frame;
    ASSERT_TRUE(qivPkxServer_ParseHeader(copy.data(), 18, frame));
    EXPECT_EQ(frame.expected, 2);

    const std::string reply = R"({"ok":true})";
    ASSERT_EQ(qivPkxServer_Send(server_, reply.data(), static_cast<int>(reply.size()), true),
              static_cast<int>(reply.size()));
    ASSERT_EQ(qivPkxServer_Send(server_, "raw", 3, false), 3);
    const std::string answer = ReceiveFromServer(client, QIV_PKX_HEADER_SIZE + reply.size() + 3);
    ASSERT_EQ(answer.size(), QIV_PKX_HEADER_SIZE + reply.size() + 3);
    ASSERT_TRUE(qivPkxServer_ParseHeader(answer.data(), answer.size(), frame));
    EXPECT_EQ(frame.expected, static_cast<std::int32_t>(reply.size()));
    EXPECT_EQ(answer.substr(QIV_PKX_HEADER_SIZE), reply + "raw");

    // The next read: the state leaves "received" at once, so the same read
    // is never taken twice.
    ASSERT_EQ(qivPkxServer_StartReadThread(server_), 1);
    EXPECT_NE(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_RECEIVED);
    EXPECT_EQ(qivPkxServer_StartReadThread(server_), 0);
    EXPECT_FALSE(qivPkxServer_GetReceivedData(server_, copy.data(), static_cast<int>(copy.size())));
    ASSERT_TRUE(PkxNet::SendAllToSocket(client, "next", 4));
    ASSERT_TRUE(WaitForState(QIV_PKX_STATE_RECEIVED));
    ASSERT_TRUE(qivPkxServer_GetReceivedData(server_, copy.data(), static_cast<int>(copy.size())));
    EXPECT_STREQ(copy.data(), "next");

    // The client's close is a read of 0 bytes.
    ASSERT_EQ(qivPkxServer_StartReadThread(server_), 1);
    PkxNet::CloseSocket(client);
    clients_.clear();
    ASSERT_TRUE(WaitForState(QIV_PKX_STATE_RECEIVED));
    EXPECT_EQ(qivPkxServer_GetReceivedSize(server_), 0);

    EXPECT_TRUE(qivPkxServer_Close(server_));
    EXPECT_EQ(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE);
}

TEST_F(QivPkxServerTest, ReadsAtMostOneBufferAtATime)
{
    const PkxNet::SocketHandle client = ConnectClient();
    ASSERT_NE(client, PkxNet::kNoSocket);
    const std::string body(10000, 'b');
    ASSERT_TRUE(PkxNet::SendAllToSocket(client, body.data(), body.size()));
    std::size_t total = 0;
    std::vector<char> copy(QIV_PKX_READ_SIZE);
    while (total < body.size()) {
        ASSERT_TRUE(WaitForState(QIV_PKX_STATE_RECEIVED));
        const int size = qivPkxServer_GetReceivedSize(server_);
        ASSERT_GT(size, 0);
        ASSERT_LE(size, QIV_PKX_READ_SIZE);
        ASSERT_TRUE(qivPkxServer_GetReceivedData(server_, copy.data(), static_cast<int>(copy.size())));
        const auto count = static_cast<std::size_t>(size);
        EXPECT_EQ(std::string(copy.data(), count), std::string(count, 'b'));
        total += static_cast<std::size_t>(size);
        ASSERT_EQ(qivPkxServer_StartReadThread(server_), 1);
    }
    EXPECT_EQ(total, body.size());
}

TEST_F(QivPkxServerTest, FailsToListenOnATakenPortOrAnAddressThatIsNotDottedIPv4)
{
    const PkxNet::SocketHandle holder = PkxNet::OpenTcpSocket();
    ASSERT_NE(holder, PkxNet::kNoSocket);
    clients_.push_back(holder);
    ASSERT_TRUE(PkxNet::BindSocket(holder, kPkxLoopback, 0));
    ASSERT_TRUE(PkxNet::ListenOnSocket(holder, 1));
    const std::uint16_t taken = PkxNet::GetSocketPort(holder);

    struct Case {
        const char* name;
        const char* address;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"port in use", kPkxLoopback, taken},
        {"host name", "localhost", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        qivPkxServer_StartWaitForConnection(server_, c.address, c.port);
        EXPECT_TRUE(WaitForState(QIV_PKX_STATE_ERROR)) << c.name;
        EXPECT_TRUE(qivPkxServer_Close(server_)) << c.name;
        EXPECT_EQ(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE) << c.name;
    }
}

TEST_F(QivPkxServerTest, KeepsTheAddressBeforeWhenTheNewOneIsTooLong)
{
    ASSERT_NE(StartOnFreePort(), 0);
    ASSERT_TRUE(qivPkxServer_Close(server_));
    const std::string tooLong(64, '1');
    qivPkxServer_StartWaitForConnection(server_, tooLong.c_str(), 0);
    const std::uint16_t port = ListeningPort();
    ASSERT_NE(port, 0);
    const PkxNet::SocketHandle client = Connect(port);
    ASSERT_NE(client, PkxNet::kNoSocket) << "listens on 127.0.0.1 as before";
    EXPECT_TRUE(WaitForState(QIV_PKX_STATE_READING));
}

TEST_F(QivPkxServerTest, ConcurrencyCloseEndsBothThreadsAndFreesThePort)
{
    const int before = PkxThreadsSettledAt(0);
    // Waiting for a connection: the listening socket goes, so the port can
    // be listened on again at once.
    const std::uint16_t port = StartOnFreePort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(qivPkxServer_Close(server_));
    EXPECT_EQ(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE);
    EXPECT_EQ(PkxThreadsSettledAt(before), before);
    const PkxNet::SocketHandle probe = PkxNet::OpenTcpSocket();
    clients_.push_back(probe);
    EXPECT_TRUE(PkxNet::BindSocket(probe, kPkxLoopback, port) && PkxNet::ListenOnSocket(probe, 1));

    // Reading: the client sees its connection end.
    const PkxNet::SocketHandle client = ConnectClient();
    ASSERT_NE(client, PkxNet::kNoSocket);
    EXPECT_GT(PkxThreadsAbove(before), before);
    EXPECT_TRUE(qivPkxServer_Close(server_));
    EXPECT_EQ(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE);
    EXPECT_EQ(PkxThreadsSettledAt(before), before);
    EXPECT_TRUE(SeesTheEnd(client));
    EXPECT_EQ(qivPkxServer_GetPeerAddress(server_, std::vector<char>(32).data(), 32), 0);

    // A new wait while connected replaces the connection: one listening
    // socket and one connection at a time.
    const PkxNet::SocketHandle first = ConnectClient();
    ASSERT_NE(first, PkxNet::kNoSocket);
    const PkxNet::SocketHandle second = ConnectClient();
    ASSERT_NE(second, PkxNet::kNoSocket);
    EXPECT_TRUE(SeesTheEnd(first));
}

TEST_F(QivPkxServerTest, ConcurrencyCloseRacesAClientThatConnectsAndSends)
{
    const int before = PkxThreadsSettledAt(0);
    for (int round = 0; round < 20; ++round) {
        const std::uint16_t port = StartOnFreePort();
        ASSERT_NE(port, 0);
        std::atomic<bool> done{false};
        std::thread client([&] {
            const PkxNet::SocketHandle socket = PkxNet::ConnectSocket(kPkxLoopback, port);
            if (socket != PkxNet::kNoSocket) {
                PkxNet::SendAllToSocket(socket, "ping", 4);
                SeesTheEnd(socket);
                PkxNet::CloseSocket(socket);
            }
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(round * 150));
        qivPkxServer_GetStatus(server_);
        EXPECT_TRUE(qivPkxServer_Close(server_)) << "round " << round;
        EXPECT_EQ(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE) << "round " << round;
        client.join();
        EXPECT_TRUE(done);
    }
    EXPECT_EQ(PkxThreadsSettledAt(before), before);
}

// Between two connections the listener stays: a peer that connects while
// the last one's connection closes waits in its queue and is taken next, on
// the same port, and the server is never idle in between.
TEST_F(QivPkxServerTest, ClosingAConnectionKeepsTheListenerForTheNextPeer)
{
    const PkxNet::SocketHandle first = ConnectClient();
    ASSERT_NE(first, PkxNet::kNoSocket);
    const std::uint16_t port = qivPkxServer_GetListeningPort(server_);
    const PkxNet::SocketHandle waiting = PkxNet::ConnectSocket(kPkxLoopback, port);
    ASSERT_NE(waiting, PkxNet::kNoSocket) << "the listener's queue takes the next peer";
    clients_.push_back(waiting);
    ASSERT_TRUE(PkxNet::SendAllToSocket(waiting, "second", 6));

    EXPECT_TRUE(qivPkxServer_CloseConnection(server_));
    EXPECT_EQ(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE);
    EXPECT_TRUE(qivPkxServer_IsListening(server_));
    EXPECT_EQ(qivPkxServer_GetListeningPort(server_), port);
    EXPECT_TRUE(SeesTheEnd(first)) << "the first peer's connection is closed";
    qivPkxServer_StartWaitForNextConnection(server_);
    EXPECT_NE(qivPkxServer_GetStatus(server_), QIV_PKX_STATE_IDLE);
    ASSERT_TRUE(WaitForState(QIV_PKX_STATE_RECEIVED));
    std::vector<char> copy(32, 'x');
    ASSERT_TRUE(qivPkxServer_GetReceivedData(server_, copy.data(), static_cast<int>(copy.size())));
    EXPECT_STREQ(copy.data(), "second");
    EXPECT_EQ(qivPkxServer_GetListeningPort(server_), port);

    // Closed whole, the port is free again.
    EXPECT_TRUE(qivPkxServer_Close(server_));
    EXPECT_FALSE(qivPkxServer_IsListening(server_));
}

TEST(QivPkxServerCreateTest, NeedsAWholeWorkArea)
{
    ErrorCapture capture;
    const std::int32_t size = qivPkxServer_CalculateWorkSize();
    ASSERT_GT(size, 2 * QIV_PKX_READ_SIZE);
    EXPECT_EQ(qivPkxServer_Create(nullptr, size), nullptr);
    std::vector<unsigned char> shortArea(static_cast<std::size_t>(size) - 8);
    EXPECT_EQ(qivPkxServer_Create(shortArea.data(), static_cast<std::int32_t>(shortArea.size())), nullptr);
    // Any start of the area will do.
    std::vector<unsigned char> area(static_cast<std::size_t>(size) + 1);
    QivPkxServer* server = qivPkxServer_Create(area.data() + 1, size);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(qivPkxServer_GetStatus(server), QIV_PKX_STATE_IDLE);
    qivPkxServer_Destroy(server);
}

TEST(QivPkxServerFrameTest, ParsesHeadersByTheFrameRules)
{
    const std::string good = PkxFrame("", 10000);
    std::string version2 = good;
    version2[6] = 2;
    std::string byte7 = good;
    byte7[7] = 1;
    std::string sizeWord = good;
    sizeWord[11] = 'x';
    std::string magic = good;
    magic[0] = 'q';
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"whole header", good, true},
        {"header with body bytes after it", good + "{}", true},
        {"15 bytes", good.substr(0, 15), false},
        {"version 2", version2, false},
        {"byte 7 not 0", byte7, false},
        {"no \"size\"", sizeWord, false},
        {"other magic", magic, false},
        {"length with the top bit", PkxFrame("", 0x80000000u), false},
        {"largest length", PkxFrame("", 0x7FFFFFFFu), true},
    };
    for (const Case& c : cases) {
        QivPkxServerFrameState state;
        state.headerValid = 1;
        EXPECT_EQ(qivPkxServer_ParseHeader(c.bytes.data(), c.bytes.size(), state), c.valid) << c.name;
        EXPECT_EQ(state.headerValid, c.valid ? 1 : 0) << c.name;
    }
    QivPkxServerFrameState state;
    ASSERT_TRUE(qivPkxServer_ParseHeader(good.data(), good.size(), state));
    EXPECT_EQ(state.version, 1);
    EXPECT_EQ(state.headerSize, 16);
    EXPECT_EQ(state.expected, 10000);
    EXPECT_EQ(good.substr(0, 12), std::string("QivPkx\x01\x00size", 12));
    EXPECT_EQ(good.substr(12), std::string("\x10\x27\x00\x00", 4)) << "little-endian";
}

} // namespace
