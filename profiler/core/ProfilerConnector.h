#pragma once

#include "platform/socket/TcpSocket.h"
#include "profiler/core/Profiler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Qivx::Zel2::Profiler {

// A profiler's TCP connection to the monitor of a running application:
// the protocol-version handshake, the start and stop of logging, and the
// monitor's log records handed to the owner's callbacks in arrival order.
// Each operation has two names; the second is the alias of the first.
class ProfilerConnector {
public:
    enum LogType : std::int32_t { Information = 0, Warning = 1, Error = 2 };

    using MessageCallback = std::function<void(LogType, const std::string&)>;
    using RuntimeMessageCallback = std::function<void(const std::string&)>;
    using RecordCallback = std::function<void(const QivTcpLogHeader*)>;
    using RecordsCallback = std::function<void(const QivTcpLogHeader* const*, std::uint64_t)>;
    using DisconnectCallback = std::function<void()>;

    static constexpr std::uint32_t kDefaultProtocolVersion = 0x1000000;
    // The largest packet the receive side holds; a longer one ends the
    // connection.
    static constexpr std::uint32_t kReceiveBufferBytes = 0x400000;
    static constexpr std::chrono::milliseconds kHandshakeTimeout{20000};

    // Bits 0-15 the platform code, bits 16-23 the channel kind (0 preview,
    // 1 profiler), bits 24-31 kept with them.
    explicit ProfilerConnector(std::uint32_t configuration);
    virtual ~ProfilerConnector();
    ProfilerConnector(const ProfilerConnector&) = delete;
    ProfilerConnector& operator=(const ProfilerConnector&) = delete;

    // The monitor's port; the owner may set it directly before Connect.
    std::uint16_t port;

    std::uint32_t Configuration() const { return configuration_; }

    void SetAddress(const std::string& address);
    void SetIpAddress(const std::string& address) { SetAddress(address); }
    void SetProtocolVersion(std::uint32_t version);
    std::uint32_t GetProtocolVersion() const { return protocolVersion_; }
    // How long Connect waits for the monitor's answer (tests shorten it).
    void SetHandshakeTimeout(std::chrono::milliseconds timeout) { handshakeTimeout_ = timeout; }
    // Connect gives up when this answers true, asked every 50 ms while it
    // waits for the monitor (a signal ends a wait of up to that timeout).
    void SetCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }

    // Callbacks replace the stored one (an empty one removes it) and run on
    // the connector's processing thread, or on the caller's during Connect.
    void SetConnectionLogCallback(MessageCallback callback);
    void SetMessageCallback(MessageCallback callback) { SetConnectionLogCallback(std::move(callback)); }
    void SetErrorStringCallback(RuntimeMessageCallback callback);
    void SetRuntimeMessageCallback(RuntimeMessageCallback callback) { SetErrorStringCallback(std::move(callback)); }
    void SetDisconnectedCallback(DisconnectCallback callback);
    void SetDisconnectCallback(DisconnectCallback callback) { SetDisconnectedCallback(std::move(callback)); }
    // Records go to the records callback in batches; the record callback
    // gets them one by one only when no records callback is set, so that an
    // owner installing both does not receive each record twice.
    void SetRecordCallback(RecordCallback callback);
    void SetRecordsCallback(RecordsCallback callback);

    virtual bool Connect() = 0;
    // Stops logging, sends the disconnect command, waits for the receive
    // side and closes; harmless when not connected.
    virtual void Disconnect() = 0;
    // Closes without a word to the monitor (it ended the connection):
    // clears the logging mark, joins the threads and closes the socket. Not
    // to be called from the connector's callbacks.
    virtual void Close() = 0;
    virtual bool IsConnected() const = 0;

    // Sends the start command (22) with the mode as "Log Record Mode" once;
    // returns 1.
    std::int32_t StartLogging(std::int32_t mode);
    std::int32_t StartLog(std::int32_t mode) { return StartLogging(mode); }
    // Sends the stop command (24) when logging and waits for what is being
    // handed on; returns 1.
    std::int32_t StopLogging();
    std::int32_t StopLog() { return StopLogging(); }
    bool IsLogging() const { return logging_.load(); }

protected:
    virtual bool SendPacket(const std::vector<std::uint8_t>& packet) = 0;
    // True while the processing side is handing records on.
    virtual bool IsProcessing() const = 0;

    void Message(LogType type, const std::string& text);
    void RuntimeMessage(const std::string& text);
    void HandOn(const std::vector<const QivTcpLogHeader*>& records);
    void Disconnected();

    // A parameter packet of the kind with the items given.
    static std::vector<std::uint8_t> BuildPacket(std::uint16_t kind, std::uint32_t targetId,
                                                 const std::vector<std::pair<std::uint16_t, std::uint64_t>>& items);

    std::string address_ = "127.0.0.1";
    std::uint32_t protocolVersion_ = kDefaultProtocolVersion;
    std::chrono::milliseconds handshakeTimeout_ = kHandshakeTimeout;
    std::function<bool()> cancelCheck_;
    std::atomic<bool> logging_{false};
    std::int32_t logMode_ = 0;

private:
    std::uint32_t configuration_;
    mutable std::mutex callbackMutex_;
    MessageCallback messageCallback_;
    RuntimeMessageCallback runtimeMessageCallback_;
    RecordCallback recordCallback_;
    RecordsCallback recordsCallback_;
    DisconnectCallback disconnectCallback_;
};

// Whether a monitor packet of this kind and code belongs in a log: API and
// playback records, and performance packets that carry a record's code.
bool IsLogRecordPacket(std::uint16_t kind, std::uint16_t code);

// The connector over this system's sockets: a receive thread assembles the
// monitor's packets (each 32 bytes up to the receive buffer long; any other
// length ends the connection with a message) and a processing thread hands
// them on.
class ProfilerConnector_Win : public ProfilerConnector {
public:
    explicit ProfilerConnector_Win(std::uint32_t configuration);
    ~ProfilerConnector_Win() override;

    bool Connect() override;
    void Disconnect() override;
    void Close() override;
    bool IsConnected() const override { return connected_.load(); }

protected:
    bool SendPacket(const std::vector<std::uint8_t>& packet) override;
    bool IsProcessing() const override;

private:
    void ReceiveThread();
    void ProcessThread();
    void Process(const std::uint8_t* packet, std::uint32_t size, std::vector<const QivTcpLogHeader*>& records);
    // Ends the receive side with the reason (empty when this side asked).
    void EndReceiving(std::string reason);
    void Teardown();
    bool OnOwnThread() const;

    bool libraryStarted_ = false;
    std::atomic<Platform::SocketHandle> socket_{Platform::kNoSocket};
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> receiving_{false};
    // Set once the connection is known to be gone, before this side shuts
    // it down: nothing more is sent, and a send it cut short is no news.
    std::atomic<bool> lost_{false};
    std::thread receiveThread_;
    std::thread processThread_;
    // Each thread notes its own id first thing, so that it knows itself
    // while another thread may be joining or replacing the objects above.
    std::atomic<std::thread::id> receiveId_{};
    std::atomic<std::thread::id> processId_{};
    // Held while the threads are started or joined: the owner's close and a
    // lost connection's worker may close at once, and a thread is joined once.
    std::mutex joinMutex_;
    std::mutex sendMutex_;

    // Received packets waiting for the processing thread.
    mutable std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::size_t queuedBytes_ = 0;
    bool receiveEnded_ = false;
    std::string endReason_;
    bool processing_ = false;
    bool disconnectReported_ = false;
    bool established_ = false;
    // Connect has answered: a loss is reported from then on, after its
    // last message.
    bool handshakeDecided_ = false;
    std::optional<std::uint32_t> answeredVersion_;
};

} // namespace Qivx::Zel2::Profiler
