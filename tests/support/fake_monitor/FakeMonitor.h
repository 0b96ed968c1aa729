#pragma once

#include "platform/socket/TcpSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted stand-in for a running application's monitor, for the
// profiler connector's failure cases: it listens on 127.0.0.1 (a free port),
// takes one connection, answers the version request with the version given
// or stays silent, and sends the bytes given once logging is asked for.
class FakeMonitor {
public:
    struct Script {
        std::uint32_t version = 0x1000000;
        bool silent = false;
        // Sent when the start-logging command arrives.
        std::vector<std::uint8_t> onLogStart;
        // Ends the connection right after those bytes.
        bool closeAfterSending = false;
        // Sent with the version's answer, in the same write.
        std::vector<std::uint8_t> afterVersion;
    };

    explicit FakeMonitor(Script script);
    ~FakeMonitor();
    FakeMonitor(const FakeMonitor&) = delete;
    FakeMonitor& operator=(const FakeMonitor&) = delete;

    // 0 when it could not listen.
    std::uint16_t Port() const { return port_; }
    // Every packet the peer sent, whole, in arrival order.
    std::vector<std::vector<std::uint8_t>> Received() const;
    // Waits until a packet of the kind has arrived.
    bool WaitForKind(std::uint16_t kind, std::chrono::milliseconds timeout) const;
    bool Send(const std::vector<std::uint8_t>& bytes);
    // Ends the current connection.
    void CloseConnection();
    // True once the peer has closed its side.
    bool WaitForPeerClose(std::chrono::milliseconds timeout) const;

    // A log record of the kind (31, or 43 for the periodic ones) with the
    // code, its integer items and an optional text item.
    static std::vector<std::uint8_t> Record(std::uint16_t kind, std::uint16_t code,
                                            const std::vector<std::pair<std::uint16_t, std::uint64_t>>& integers,
                                            std::uint16_t textId = 0, const char* text = nullptr);
    // The named scripts of fake_monitor's --send, for the console's tests:
    // "bad-records" (records the profiler refuses between good ones),
    // "message" (a record with a runtime message),
    // "short" and "long" (a length below a header or beyond any buffer),
    // "cut" (a record cut off; the script then ends the connection). Empty
    // for another name.
    static std::vector<std::uint8_t> Scripted(const std::string& name);
    // Only a 32-byte header of the kind, its size field as given.
    static std::vector<std::uint8_t> Header(std::uint16_t kind, std::uint32_t size, std::uint32_t targetId = 0);

private:
    void Run();

    Script script_;
    std::uint16_t port_ = 0;
    Qivx::Platform::SocketHandle listener_ = Qivx::Platform::kNoSocket;
    std::atomic<Qivx::Platform::SocketHandle> peer_{Qivx::Platform::kNoSocket};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // Sends and the close of the connection, which must not meet.
    std::mutex sendMutex_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> received_;
    bool peerClosed_ = false;
};
