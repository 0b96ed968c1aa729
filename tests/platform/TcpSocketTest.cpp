#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/socket/TcpSocket.h"

namespace {

using namespace Qivx::Platform;

// Both ends of one loopback connection.
class ConnectedPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener = OpenTcpSocket();
        ASSERT_NE(listener, kNoSocket);
        ASSERT_TRUE(BindSocket(listener, "127.0.0.1", 0));
        ASSERT_TRUE(ListenOnSocket(listener, 4));
        client = ConnectSocket("127.0.0.1", GetSocketPort(listener));
        ASSERT_NE(client, kNoSocket);
        char peer[kIPv4TextSize];
        server = AcceptConnection(listener, peer);
        ASSERT_NE(server, kNoSocket);
    }
    void TearDown() override
    {
        for (SocketHandle socket : {client, server, listener})
            if (socket != kNoSocket)
                CloseSocket(socket);
    }

    SocketHandle listener = kNoSocket;
    SocketHandle client = kNoSocket;
    SocketHandle server = kNoSocket;
};

TEST_F(ConnectedPair, CallsThatDoNotWaitTellAnEmptySocketFromAClosedOne)
{
    char buffer[64];
    EXPECT_EQ(ReceiveWithoutWaiting(server, buffer, sizeof buffer), kSocketWouldWait);

    const std::string hello = "hello";
    ASSERT_EQ(SendWithoutWaiting(client, hello.data(), hello.size()), static_cast<long>(hello.size()));
    // Once the bytes are there, the wait says so and the read takes them.
    std::uint8_t readable[2] = {9, 9};
    const SocketHandle both[2] = {client, server};
    ASSERT_EQ(WaitSocketsReadable(both, 2, readable, 30000), 1);
    EXPECT_EQ(readable[0], 0);
    EXPECT_EQ(readable[1], 1);
    ASSERT_EQ(ReceiveWithoutWaiting(server, buffer, sizeof buffer), static_cast<long>(hello.size()));
    EXPECT_EQ(std::string(buffer, hello.size()), hello);
    EXPECT_EQ(ReceiveWithoutWaiting(server, buffer, sizeof buffer), kSocketWouldWait);

    // The peer's close reads as 0 bytes.
    CloseSocket(client);
    client = kNoSocket;
    ASSERT_EQ(WaitSocketReadable(server, 30000), 1);
    EXPECT_EQ(ReceiveWithoutWaiting(server, buffer, sizeof buffer), 0);
}

TEST_F(ConnectedPair, ASendThatDoesNotWaitTakesWhatFitsAndThenNothing)
{
    // Nobody reads, so the connection's buffers fill and a send takes less
    // than it was given, then nothing, without blocking.
    const std::vector<char> block(1 << 20, 'x');
    long taken = 0;
    int full = 0;
    for (int i = 0; i < 256 && full == 0; ++i) {
        taken = SendWithoutWaiting(server, block.data(), block.size());
        ASSERT_GE(taken, 0);
        if (taken < static_cast<long>(block.size()))
            full = 1;
    }
    ASSERT_EQ(full, 1);
    EXPECT_EQ(SendWithoutWaiting(server, block.data(), block.size()), 0);
    // A peer that has gone makes it fail, without a signal.
    CloseSocket(client);
    client = kNoSocket;
    long result = 0;
    for (int i = 0; i < 1000 && result >= 0; ++i)
        result = SendWithoutWaiting(server, block.data(), 1);
    EXPECT_EQ(result, -1);
}

} // namespace
