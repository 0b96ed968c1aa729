#pragma once
// A script client for the benchmarks: frames and a blocking connection that
// sends a request and waits for its whole reply, as a script's client does.
#include <string>
#include <vector>

#include "app/KfScriptServerFrame.h"
#include "platform/socket/TcpSocket.h"

namespace QivBench {

using namespace Qivx::Zel2::QivKestoForge::KfScript;
namespace Platform = Qivx::Platform;

inline std::string Frame(const std::string& body)
{
    const auto header = MakeFrameHeader(static_cast<std::uint32_t>(body.size()));
    return std::string(header.data(), header.size()) + body;
}

// Whether `bytes` begin with a whole frame; its size in `size`.
inline bool HasWholeFrame(const std::string& bytes, std::size_t& size)
{
    ScriptServerFrameState state;
    if (bytes.size() < kScriptServerHeaderSize || !qivPkxServer_ParseHeader(bytes.data(), bytes.size(), state))
        return false;
    size = kScriptServerHeaderSize + static_cast<std::size_t>(state.expected);
    return bytes.size() >= size;
}

// One connection that sends a frame and blocks until the whole reply is in.
class Client {
public:
    explicit Client(std::uint16_t port) : socket_(Platform::ConnectSocketWithin("127.0.0.1", port, 30000))
    {
        if (socket_ != Platform::kNoSocket)
            Platform::SetSocketNoDelay(socket_);
        buffer_.resize(64 * 1024);
    }
    ~Client()
    {
        if (socket_ != Platform::kNoSocket)
            Platform::CloseSocket(socket_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool IsConnected() const { return socket_ != Platform::kNoSocket; }
    // The reply's body; false when the connection failed first.
    bool Ask(const std::string& frame, std::string& body) { return Send(frame) && Receive(body); }
    // The two halves, for a request whose reply comes later.
    bool Send(const std::string& frame) { return Platform::SendAllToSocket(socket_, frame.data(), frame.size()); }
    bool Receive(std::string& body)
    {
        received_.clear();
        std::size_t size = 0;
        while (!HasWholeFrame(received_, size)) {
            const long got = Platform::ReceiveFromSocket(socket_, buffer_.data(), buffer_.size());
            if (got <= 0)
                return false;
            received_.append(buffer_.data(), static_cast<std::size_t>(got));
        }
        body.assign(received_, kScriptServerHeaderSize, size - kScriptServerHeaderSize);
        return true;
    }

private:
    Platform::SocketHandle socket_;
    std::vector<char> buffer_;
    std::string received_;
};

} // namespace QivBench
