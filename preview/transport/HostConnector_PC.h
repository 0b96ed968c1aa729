#pragma once

#include "platform/socket/TcpSocket.h"
#include "preview/transport/HostConnector.h"
#include "runtime/base/QivThread.h"

#include <atomic>
#include <cstdint>

// The host connector for previewers and games that run a monitor reachable
// over TCP: this program is the client. A receive thread moves what arrives
// into the receive ring buffer; every packet and chunk goes out with
// blocking sends under the send lock.
class HostConnector_PC final : public HostConnector {
public:
    explicit HostConnector_PC(const HostConnectorConfig& config);
    ~HostConnector_PC() override;

    bool IsConnected() override;
    bool Connect() override;
    void Disconnect() override;
    // An empty address means this machine (127.0.0.1).
    void SetAddress(const char* address) override;
    const char* GetAddress() const override { return address_; }
    bool ReceiveAndDispatch() override;
    bool Send(std::uint16_t kind, const void* data, std::int64_t size) override;
    // Kinds 6 and 8: the last chunk's length, 0 when the begin packet was
    // not sent.
    std::int64_t SendRawData(std::uint32_t itemId, std::int64_t size, const void* data);

    std::uint16_t GetPort() const { return port_; }
    // For tests of the port table: the port of the next connect.
    void SetPortForTest(std::uint16_t port) { testPort_ = port; }
    // For tests that reach targets on ports of their own choosing through
    // the client: every connector of the process connects there (0 ends it).
    static void SetPortOverrideForTest(std::uint16_t port);
    int GetLastError() const { return lastError_.load(); }

protected:
    void EndTransport() override;
    void OnProtocolError() override;

private:
    static void ReceiveThread(void* connector);

    char address_[32] = {};
    std::uint16_t port_ = 0;
    std::uint16_t testPort_ = 0;
    std::atomic<Qivx::Platform::SocketHandle> socket_{Qivx::Platform::kNoSocket};
    alignas(8) unsigned char threadArea_[QIV_THREAD_WORK_SIZE] = {};
    QivThread* thread_ = nullptr;
    std::atomic<bool> socketConnected_{false};
    std::atomic<bool> error_{false};
    std::atomic<bool> receiving_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> lastError_{0};
    bool libraryStarted_ = false;
};
