#include "profiler/core/ProfilerConnector.h"

#include "platform/thread/NativeThread.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace Net = Qivx::Platform;

namespace {

constexpr std::uint16_t kPlatformWithOwnPorts = 15;
constexpr std::size_t kReceivePiece = 64 * 1024;
// Reading pauses while this much waits to be handed on.
constexpr std::size_t kMaxQueuedBytes = 64u * 1024 * 1024;
constexpr int kReceiveWaitMilliseconds = 50;
// The stop waits this long at most for what is being handed on; the
// disconnect as long for the monitor to close.
constexpr int kStopWaitSteps = 2000;
constexpr int kDisconnectWaitSteps = 10;

std::uint16_t DefaultPort(std::uint32_t configuration)
{
    const bool ownPorts = (configuration & 0xFFFF) == kPlatformWithOwnPorts;
    const std::uint32_t kind = configuration >> 16 & 0xFF;
    if (kind == 0)
        return ownPorts ? 4600 : 2001;
    return ownPorts ? 4601 : 2002;
}

std::string SocketErrorText(int code) { return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")"; }

} // namespace

ProfilerConnector::ProfilerConnector(std::uint32_t configuration)
    : port(DefaultPort(configuration)), configuration_(configuration)
{
}

ProfilerConnector::~ProfilerConnector() = default;

void ProfilerConnector::SetAddress(const std::string& address) { address_ = address; }

void ProfilerConnector::SetProtocolVersion(std::uint32_t version) { protocolVersion_ = version; }

void ProfilerConnector::SetConnectionLogCallback(MessageCallback callback)
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    messageCallback_ = std::move(callback);
}

void ProfilerConnector::SetErrorStringCallback(RuntimeMessageCallback callback)
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    runtimeMessageCallback_ = std::move(callback);
}

void ProfilerConnector::SetDisconnectedCallback(DisconnectCallback callback)
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    disconnectCallback_ = std::move(callback);
}

void ProfilerConnector::SetRecordCallback(RecordCallback callback)
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    recordCallback_ = std::move(callback);
}

void ProfilerConnector::SetRecordsCallback(RecordsCallback callback)
{
    std::lock_guard<std::mutex> guard(callbackMutex_);
    recordsCallback_ = std::move(callback);
}

void ProfilerConnector::Message(LogType type, const std::string& text)
{
    MessageCallback callback;
    {
        std::lock_guard<std::mutex> guard(callbackMutex_);
        callback = messageCallback_;
    }
    if (callback)
        callback(type, text);
}

void ProfilerConnector::RuntimeMessage(const std::string& text)
{
    RuntimeMessageCallback callback;
    {
        std::lock_guard<std::mutex> guard(callbackMutex_);
        callback = runtimeMessageCallback_;
    }
    if (callback)
        callback(text);
}

void ProfilerConnector::HandOn(const std::vector<const QivTcpLogHeader*>& records)
{
    if (records.empty())
        return;
    RecordCallback single;
    RecordsCallback batch;
    {
        std::lock_guard<std::mutex> guard(callbackMutex_);
        single = recordCallback_;
        batch = recordsCallback_;
    }
    if (batch) {
        batch(records.data(), records.size());
        return;
    }
    if (single)
        for (const QivTcpLogHeader* record : records)
            single(record);
}

void ProfilerConnector::Disconnected()
{
    DisconnectCallback callback;
    {
        std::lock_guard<std::mutex> guard(callbackMutex_);
        callback = disconnectCallback_;
    }
    if (callback)
        callback();
}

std::vector<std::uint8_t>
ProfilerConnector::BuildPacket(std::uint16_t kind, std::uint32_t targetId,
                               const std::vector<std::pair<std::uint16_t, std::uint64_t>>& items)
{
    std::int64_t bytes = 0;
    for (const auto& item : items)
        bytes += qivKestoPacket_ItemBytes(item.first);
    const std::int64_t size = qivKestoPacket_SizeFor(bytes);
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
    QivKestoPacketWriter writer(packet.data(), size);
    for (const auto& [id, value] : items)
        writer.Integer(id, value);
    writer.Finish(qivKestoPacket_ParameterHeader(kind, 0, 0, 0, targetId, 0));
    return packet;
}

std::int32_t ProfilerConnector::StartLogging(std::int32_t mode)
{
    if (logging_.exchange(true))
        return 1;
    logMode_ = mode;
    SendPacket(BuildPacket(QIVKESTO_PACKET_LOG_START, 0,
                           {{QIVKESTO_PARAM_LOG_RECORD_MODE, static_cast<std::uint32_t>(mode)}}));
    return 1;
}

std::int32_t ProfilerConnector::StopLogging()
{
    if (!logging_.exchange(false))
        return 1;
    SendPacket(BuildPacket(QIVKESTO_PACKET_LOG_STOP, 0, {}));
    for (int step = 0; step < kStopWaitSteps && IsProcessing(); ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

ProfilerConnector_Win::ProfilerConnector_Win(std::uint32_t configuration) : ProfilerConnector(configuration)
{
    libraryStarted_ = Net::StartSocketLibrary();
}

ProfilerConnector_Win::~ProfilerConnector_Win()
{
    if (connected_.load() && !OnOwnThread())
        Disconnect();
    else
        Close();
    {
        std::lock_guard<std::mutex> joining(joinMutex_);
        if (receiveThread_.joinable())
            receiveThread_.detach();
        if (processThread_.joinable())
            processThread_.detach();
    }
    if (libraryStarted_)
        Net::EndSocketLibrary();
}

bool ProfilerConnector_Win::OnOwnThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return self == receiveId_.load() || self == processId_.load();
}

bool ProfilerConnector_Win::Connect()
{
    Close();
    Message(Information, "Try Connection.");
    const int limit = static_cast<int>(std::clamp<std::int64_t>(handshakeTimeout_.count(), 1, 0x7FFFFFFF));
    const Net::SocketHandle socket = Net::ConnectSocketWithin(address_.c_str(), port, limit);
    if (socket == Net::kNoSocket) {
        Message(Error, "Cannot connect to " + address_ + ":" + std::to_string(port) + ": " +
                           SocketErrorText(Net::GetLastSocketError()));
        Disconnect();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queue_.clear();
        queuedBytes_ = 0;
        receiveEnded_ = false;
        endReason_.clear();
        processing_ = false;
        disconnectReported_ = false;
        established_ = false;
        handshakeDecided_ = false;
        answeredVersion_.reset();
    }
    lost_ = false;
    socket_ = socket;
    stopping_ = false;
    receiving_ = true;
    connected_ = true;
    {
        std::lock_guard<std::mutex> joining(joinMutex_);
        receiveThread_ = std::thread([this] { ReceiveThread(); });
        processThread_ = std::thread([this] { ProcessThread(); });
    }

    if (!SendPacket(BuildPacket(QIVKESTO_PACKET_VERSION, protocolVersion_, {}))) {
        Disconnect();
        return false;
    }
    std::optional<std::uint32_t> answer;
    bool ended = false;
    bool canceled = false;
    std::string reason;
    {
        // An answer that came before the connection ended is taken: the
        // wait ends on the end only once everything received was read.
        const auto decided = [&] {
            return answeredVersion_.has_value() || (receiveEnded_ && queue_.empty() && !processing_);
        };
        const auto deadline = std::chrono::steady_clock::now() + handshakeTimeout_;
        std::unique_lock<std::mutex> lock(queueMutex_);
        while (!decided() && std::chrono::steady_clock::now() < deadline) {
            if (cancelCheck_ && cancelCheck_()) {
                canceled = true;
                break;
            }
            queueWake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
                                  decided);
        }
        answer = answeredVersion_;
        ended = receiveEnded_ && !answer;
        if (ended)
            reason = std::move(endReason_);
        // From here on a lost connection is the owner's disconnect.
        established_ = answer.has_value() && *answer == protocolVersion_;
    }
    if (canceled && !answer) {
        Message(Error, "TryConnection Canceled.");
        Close();
        return false;
    }
    if (!answer) {
        Message(Error, ended ? reason : std::string("TryConnection Timeout."));
        Disconnect();
        return false;
    }
    if (*answer != protocolVersion_) {
        Message(Error, "Failed. CheckProtocolVersion in Try Connection.");
        Disconnect();
        return false;
    }
    Message(Information, "Connection Successed");
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        handshakeDecided_ = true;
    }
    queueWake_.notify_all();
    return true;
}

void ProfilerConnector_Win::Disconnect()
{
    if (connected_.load() && !OnOwnThread()) {
        StopLogging();
        if (SendPacket(BuildPacket(QIVKESTO_PACKET_DISCONNECT, 0, {})))
            for (int step = 0; step < kDisconnectWaitSteps && receiving_.load(); ++step)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Close();
}

void ProfilerConnector_Win::Close()
{
    logging_ = false;
    Teardown();
}

void ProfilerConnector_Win::Teardown()
{
    stopping_ = true;
    connected_ = false;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        receiveEnded_ = true;
    }
    queueWake_.notify_all();
    const Net::SocketHandle socket = socket_.load();
    if (socket != Net::kNoSocket)
        Net::ShutdownSocket(socket);
    // A callback that closes its own connector leaves the joins to a later
    // Close or to the destructor.
    if (OnOwnThread())
        return;
    {
        std::lock_guard<std::mutex> joining(joinMutex_);
        if (receiveThread_.joinable())
            receiveThread_.join();
        if (processThread_.joinable())
            processThread_.join();
        // A later thread may be given the id of one that was joined.
        receiveId_ = std::thread::id();
        processId_ = std::thread::id();
    }
    {
        std::lock_guard<std::mutex> guard(sendMutex_);
        const Net::SocketHandle closing = socket_.exchange(Net::kNoSocket);
        if (closing != Net::kNoSocket)
            Net::CloseSocket(closing);
    }
    receiving_ = false;
}

bool ProfilerConnector_Win::SendPacket(const std::vector<std::uint8_t>& packet)
{
    std::lock_guard<std::mutex> guard(sendMutex_);
    const Net::SocketHandle socket = socket_.load();
    if (socket == Net::kNoSocket || !connected_.load() || lost_.load())
        return false;
    if (Net::SendAllToSocket(socket, packet.data(), packet.size()))
        return true;
    if (!lost_.load())
        Message(Error, "Cannot send to the monitor: " + SocketErrorText(Net::GetLastSocketError()));
    return false;
}

bool ProfilerConnector_Win::IsProcessing() const
{
    std::lock_guard<std::mutex> guard(queueMutex_);
    return processing_ || !queue_.empty();
}

void ProfilerConnector_Win::EndReceiving(std::string reason)
{
    lost_ = true;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        receiveEnded_ = true;
        endReason_ = std::move(reason);
    }
    queueWake_.notify_all();
    receiving_ = false;
}

void ProfilerConnector_Win::ReceiveThread()
{
    receiveId_ = std::this_thread::get_id();
    Platform::SetCurrentNativeThreadName("ProfilerReceive");
    const Net::SocketHandle socket = socket_.load();
    std::vector<std::uint8_t> piece(kReceivePiece);
    std::vector<std::uint8_t> pending;
    while (!stopping_.load()) {
        const long received = Net::ReceiveFromSocketWithin(socket, piece.data(), piece.size(), kReceiveWaitMilliseconds);
        if (received == Net::kReceiveTimedOut)
            continue;
        if (stopping_.load())
            break;
        if (received <= 0) {
            std::string reason;
            if (received < 0)
                reason = "The connection to the monitor failed: " + SocketErrorText(Net::GetLastSocketError());
            else if (!pending.empty())
                reason = "The monitor closed the connection in the middle of a packet (" +
                         std::to_string(pending.size()) + " bytes of it received).";
            else
                reason = "The monitor closed the connection.";
            EndReceiving(std::move(reason));
            return;
        }
        pending.insert(pending.end(), piece.begin(), piece.begin() + received);
        std::size_t complete = 0;
        std::string broken;
        while (pending.size() - complete >= 4) {
            const std::uint32_t size = qivKestoPacket_Be32(pending.data() + complete);
            if (size < static_cast<std::uint32_t>(QIVKESTO_PACKET_HEADER_SIZE) || size > kReceiveBufferBytes) {
                broken = "Refused a packet of " + std::to_string(size) + " bytes from the monitor (a packet is " +
                         std::to_string(QIVKESTO_PACKET_HEADER_SIZE) + " to " + std::to_string(kReceiveBufferBytes) +
                         " bytes long); the connection is closed.";
                break;
            }
            if (pending.size() - complete < size)
                break;
            complete += size;
        }
        if (complete > 0) {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queue_.emplace_back(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(complete));
            queuedBytes_ += complete;
            lock.unlock();
            queueWake_.notify_all();
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(complete));
        }
        if (!broken.empty()) {
            lost_ = true;
            Net::ShutdownSocket(socket);
            EndReceiving(std::move(broken));
            return;
        }
        std::unique_lock<std::mutex> lock(queueMutex_);
        queueWake_.wait(lock, [&] { return queuedBytes_ < kMaxQueuedBytes || stopping_.load(); });
    }
    EndReceiving({});
}

void ProfilerConnector_Win::ProcessThread()
{
    processId_ = std::this_thread::get_id();
    Platform::SetCurrentNativeThreadName("ProfilerProcess");
    std::vector<const QivTcpLogHeader*> records;
    for (;;) {
        std::vector<std::uint8_t> chunk;
        std::string reason;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueWake_.wait(lock, [&] { return !queue_.empty() || receiveEnded_; });
            if (queue_.empty() || stopping_.load()) {
                processing_ = false;
                queueWake_.notify_all();
                // Whether the loss is the owner's to hear depends on how
                // Connect ends.
                queueWake_.wait(lock, [&] { return handshakeDecided_ || stopping_.load(); });
                reason = std::move(endReason_);
                if (!reason.empty() && !stopping_.load() && !disconnectReported_ && established_)
                    disconnectReported_ = true;
                else
                    reason.clear();
                lock.unlock();
                if (!reason.empty()) {
                    // The monitor went without its closing packets: the owner
                    // learns of it as of a disconnect.
                    Message(Error, reason);
                    connected_ = false;
                    Disconnected();
                }
                return;
            }
            chunk = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= chunk.size();
            processing_ = true;
        }
        queueWake_.notify_all();
        records.clear();
        for (std::size_t at = 0; at < chunk.size();) {
            const std::uint32_t size = qivKestoPacket_Be32(chunk.data() + at);
            Process(chunk.data() + at, size, records);
            at += size;
        }
        if (logging_.load())
            HandOn(records);
        {
            std::lock_guard<std::mutex> guard(queueMutex_);
            processing_ = false;
        }
        queueWake_.notify_all();
    }
}

void ProfilerConnector_Win::Process(const std::uint8_t* packet, std::uint32_t size,
                                    std::vector<const QivTcpLogHeader*>& records)
{
    QivKestoPacketHeader header;
    if (!qivKestoPacket_GetHeader(packet, size, &header))
        return;
    switch (header.kind) {
    case QIVKESTO_PACKET_VERSION:
    case QIVKESTO_PACKET_VERSION_VARIANT: {
        {
            std::lock_guard<std::mutex> guard(queueMutex_);
            answeredVersion_ = header.targetId;
        }
        queueWake_.notify_all();
        return;
    }
    case QIVKESTO_PACKET_CLOSE:
    case QIVKESTO_PACKET_CLOSE_SECOND: {
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(queueMutex_);
            first = !disconnectReported_;
            disconnectReported_ = true;
        }
        if (!first)
            return;
        // What came before the close reaches the owner before the close does.
        if (logging_.load())
            HandOn(records);
        records.clear();
        Disconnected();
        return;
    }
    default: {
        if (!IsLogRecordPacket(header.kind, header.code))
            return;
        const QivKestoPacketReader reader(packet, size);
        char text[1024];
        if (reader.Valid() && reader.Text(QIVKESTO_PARAM_ERROR_STRING, text, sizeof text))
            RuntimeMessage(text);
        records.push_back(reinterpret_cast<const QivTcpLogHeader*>(packet));
        return;
    }
    }
}

bool IsLogRecordPacket(std::uint16_t kind, std::uint16_t code)
{
    switch (kind) {
    case QIVKESTO_PACKET_PERFORMANCE: return code >= 2000;
    // The playbacks' allocation, status and end come under kinds of their
    // own; the log needs them to know when each playback ended.
    case QIVKESTO_PACKET_PLAYBACK_INFO:
    case QIVKESTO_PACKET_PLAYBACK_STATUS:
    case QIVKESTO_PACKET_PLAYBACK_ENDED:
    case QIVKESTO_PACKET_LOG_RECORD: return true;
    default: return false;
    }
}

} // namespace Qivx::Zel2::Profiler
