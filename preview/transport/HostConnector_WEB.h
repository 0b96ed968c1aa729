#pragma once

#include "platform/socket/TcpSocket.h"
#include "preview/transport/HostConnector.h"

#include <atomic>
#include <cstdint>
#include <string>

// The host connector for a game running in a browser (platform 19): a
// browser cannot accept connections, so this program listens on 127.0.0.1
// and the game connects as a WebSocket client (RFC 6455). Monitor packets
// travel as the payload of final binary frames. All socket work runs on
// the threads that call Connect, ReceiveAndDispatch and Send; there is no
// receive thread.
class HostConnector_WEB final : public HostConnector {
public:
    enum class State { Idle = 0, Listening = 1, Handshaking = 2, Open = 3 };

    // How the opening request reads: more bytes are needed, it is refused
    // (never answered), or it is valid.
    enum class RequestCheck { Incomplete, Bad, Valid };
    struct HandshakeRequest {
        std::string path;
        std::string host;
        std::string origin;
        std::string key;
    };

    static constexpr std::int32_t kBufferSize = 4096;
    // Texts of the request longer than this are cut.
    static constexpr std::size_t kMaxFieldLength = 1024;
    static constexpr std::uint32_t kConnectLimitMs = 3000;

    explicit HostConnector_WEB(const HostConnectorConfig& config);
    ~HostConnector_WEB() override;

    bool IsConnected() override { return connected_.load(); }
    // Listens, then waits up to 3000 ms for a client whose opening
    // handshake is valid; false when none came.
    bool Connect() override;
    void Disconnect() override;
    const char* GetAddress() const override { return "127.0.0.1"; }
    bool ReceiveAndDispatch() override;
    // Final binary frames of at most 4096 bytes: false when not connected,
    // when a send fails or for more than 0x7FFFFFF5 bytes.
    bool Send(std::uint16_t kind, const void* data, std::int64_t size) override;

    State GetState() const { return state_.load(); }
    // The port listened on (2001 in mode 0, 2002 in mode 1); for tests, any
    // port, where 0 takes a free one, which GetPort then tells.
    std::uint16_t GetPort() const { return port_.load(); }
    void SetPortForTest(std::uint16_t port);

    static RequestCheck CheckRequest(const char* bytes, std::size_t size, HandshakeRequest* request);
    // The Sec-WebSocket-Accept value of a key.
    static std::string AcceptValue(const std::string& key);

protected:
    void EndTransport() override;

private:
    // One step of the state machine.
    void Advance();
    void Accept();
    void Handshake();
    void ReceiveFrames();
    // Takes the complete frames at the buffer's start; false when the
    // connection was closed by one of them.
    bool ProcessFrames();
    // The peer is gone or broke the framing: the client socket goes, the
    // state is idle.
    void CloseClient(bool sendCloseFrame);
    // Milliseconds since the start, on the runtime's clock.
    std::uint32_t Elapsed(std::uint32_t since) const;

    std::atomic<State> state_{State::Idle};
    std::atomic<std::uint16_t> port_{0};
    bool testPortSet_ = false;
    std::uint16_t testPort_ = 0;
    Qivx::Platform::SocketHandle listener_ = Qivx::Platform::kNoSocket;
    std::atomic<Qivx::Platform::SocketHandle> client_{Qivx::Platform::kNoSocket};
    std::uint8_t receive_[kBufferSize] = {};
    std::int32_t filled_ = 0;
    std::uint8_t frame_[kBufferSize] = {};
    std::uint32_t listenStart_ = 0;
    std::uint32_t handshakeStart_ = 0;
    bool libraryStarted_ = false;
    bool clockStarted_ = false;
};
