// The monitor's TCP side, on the runtime's packet server: a receive thread
// assembles the peer's packets from the server's reads and queues them for
// the thread that drives the runtime; a send thread sends what the monitor
// writes into its send buffer while a peer is connected (and drops it
// otherwise, so the buffer never fills).
#include "runtime/log/QivKestoExMonitor.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivEvent.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/base/QivThread.h"
#include "runtime/pkx/QivPkxServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A declared size beyond this can never complete: the peer is dropped.
constexpr std::int64_t kMaxPacket = 0x400000;
// Reading pauses while this many received bytes wait to be executed.
constexpr std::int64_t kMaxQueued = 64LL * 1024 * 1024;
constexpr const char* kDefaultAddress = "127.0.0.1";

struct MonitorServer {
    void* pkxWork = nullptr;
    QivPkxServer* pkx = nullptr;
    char address[64] = {};
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    alignas(8) unsigned char receiveArea[QIV_THREAD_WORK_SIZE] = {};
    alignas(8) unsigned char sendArea[QIV_THREAD_WORK_SIZE] = {};
    alignas(8) unsigned char wakeArea[QIV_EVENT_WORK_SIZE] = {};
    QivThread* receiveThread = nullptr;
    QivThread* sendThread = nullptr;
    QivEvent* wake = nullptr;
    QivCsMutex queueLock;
    std::deque<std::vector<std::uint8_t>> queue;
    std::int64_t queued = 0;
    // Under queueLock: a peer left and its preview is still to be torn down,
    // on the thread that drives the runtime; the next peer is taken once it
    // is.
    bool peerEnded = false;
    // Under queueLock: a packet taken from the queue is being executed.
    bool executing = false;
    // Held while bytes are taken and sent, and while a peer comes or goes,
    // so that bytes written for one peer never reach the next.
    std::mutex sendMutex;
};

std::mutex gServerMutex;
MonitorServer* gServer = nullptr;
std::atomic<MonitorServer*> gActive{nullptr};
std::atomic<QivKestoExMonitorServerCallback> gCallback{nullptr};
std::atomic<void*> gCallbackUser{nullptr};

void Report(int event, const char* text)
{
    if (QivKestoExMonitorServerCallback callback = gCallback.load())
        callback(gCallbackUser.load(), event, text);
}

// Starts listening and waits (at most five seconds) until the listener
// listens or fails.
bool Listen(MonitorServer* s)
{
    qivPkxServer_StartWaitForConnection(s->pkx, s->address, s->port);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (qivPkxServer_IsListening(s->pkx))
            return true;
        const int state = qivPkxServer_GetStatus(s->pkx);
        if (state == QIV_PKX_STATE_ERROR)
            return false;
        qivPkxServer_WaitWhileStatus(s->pkx, state, 5);
    }
    return qivPkxServer_IsListening(s->pkx);
}

void ReportListening(const MonitorServer* s)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s:%u", s->address, static_cast<unsigned>(s->port));
    Report(0, text);
}

// The peer's session ends with it: nothing it asked for is logged for the
// next one, and its preview goes (see qivKestoExMonitor_ExecuteReceivedPackets).
void EndPeer(MonitorServer* s, QivKestoMonitorLoc* m, int event)
{
    if (m != nullptr) {
        std::lock_guard<std::mutex> sending(s->sendMutex);
        m->serverPeer = false;
        m->toolConnected = false;
        m->logging = false;
    }
    {
        std::lock_guard<QivCsMutex> guard(s->queueLock);
        s->queue.clear();
        s->queued = 0;
        s->peerEnded = true;
    }
    // The listener stays: a peer that connects meanwhile waits in its queue
    // and is taken once this session has ended.
    qivPkxServer_CloseConnection(s->pkx);
    // What the teardown writes (the racks' ends) is this peer's too, so the
    // next one waits for it (bounded, should the runtime's thread stand).
    bool ended = false;
    for (int i = 0; i < 1000 && !s->stopping && !ended; ++i) {
        {
            std::lock_guard<QivCsMutex> guard(s->queueLock);
            ended = !s->peerEnded;
        }
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended && !s->stopping)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2025011518:The last peer's session has not ended after five seconds; the next peer is taken.");
    // Reported once the next peer can connect.
    bool listening = false;
    if (!s->stopping && qivPkxServer_IsListening(s->pkx)) {
        qivPkxServer_StartWaitForNextConnection(s->pkx);
        listening = qivPkxServer_IsListening(s->pkx);
    }
    if (!s->stopping && !listening)
        listening = Listen(s);
    Report(event, "");
    if (listening)
        ReportListening(s);
}

// The peer's input ended, or it asked to end its session: what it sent
// before is executed and what that wrote is sent before its session ends as
// any other's (each wait bounded, should the runtime's thread stand).
void FinishPeer(MonitorServer* s, QivKestoMonitorLoc* m)
{
    for (int i = 0; i < 1000 && !s->stopping; ++i) {
        {
            std::lock_guard<QivCsMutex> guard(s->queueLock);
            if (s->queue.empty() && !s->executing)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; m != nullptr && m->GetSendRingBuffer() != nullptr && i < 200 && !s->stopping; ++i) {
        qivKestoMonitor_LockSendBuffer();
        const std::int32_t waiting = qivSjRbf_GetNumData(m->GetSendRingBuffer(), QIVSJ_LINE_DATA);
        qivKestoMonitor_UnlockSendBuffer();
        if (waiting <= 0)
            break;
        qivEvent_Set(s->wake);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // EndPeer takes the send lock, so a send in progress completes first.
    EndPeer(s, m, 2);
}

void ReceiveThread(void* argument)
{
    auto* s = static_cast<MonitorServer*>(argument);
    std::vector<std::uint8_t> assembly;
    std::vector<std::uint8_t> piece(QIV_PKX_READ_SIZE);
    bool peer = false;
    while (!s->stopping) {
        QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor();
        int state = qivPkxServer_GetStatus(s->pkx);
        if (state == QIV_PKX_STATE_WAITING || (state == QIV_PKX_STATE_READING && peer))
            state = qivPkxServer_WaitWhileStatus(s->pkx, state, 20);
        if (s->stopping)
            break;
        // A new peer, seen reading or (when its first bytes came at once)
        // with them in hand.
        if ((state == QIV_PKX_STATE_READING || state == QIV_PKX_STATE_RECEIVED) && !peer) {
            peer = true;
            assembly.clear();
            if (m != nullptr) {
                m->toolConnected = false;
                m->SetPeerDetached(0);
                // What the monitor wrote before is no business of this peer.
                std::lock_guard<std::mutex> sending(s->sendMutex);
                qivKestoMonitor_LockSendBuffer();
                qivSjRbf_Reset(m->GetSendRingBuffer());
                qivKestoMonitor_UnlockSendBuffer();
                m->serverPeer = true;
            }
            char address[32] = {};
            qivPkxServer_GetPeerAddress(s->pkx, address, sizeof address);
            Report(1, address);
            if (state == QIV_PKX_STATE_READING)
                continue;
        }
        if (state == QIV_PKX_STATE_ERROR || state == QIV_PKX_STATE_IDLE) {
            if (peer) {
                peer = false;
                EndPeer(s, m, 2);
            } else if (!s->stopping && Listen(s)) {
                ReportListening(s);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        if (state != QIV_PKX_STATE_RECEIVED)
            continue;
        const int size = qivPkxServer_GetReceivedSize(s->pkx);
        if (size == 0) {
            // The end of the peer's input ends its requests, not the
            // answers to those it sent; a packet left partial is dropped.
            peer = false;
            FinishPeer(s, m);
            continue;
        }
        if (size < 0 || !qivPkxServer_GetReceivedData(s->pkx, piece.data(), static_cast<int>(piece.size()))) {
            peer = false;
            EndPeer(s, m, 2);
            continue;
        }
        assembly.insert(assembly.end(), piece.begin(), piece.begin() + size);
        bool broken = false;
        bool farewell = false;
        std::size_t at = 0;
        while (assembly.size() - at >= 4 && !farewell) {
            const std::int64_t declared = qivKestoPacket_Be32(assembly.data() + at);
            if (declared < QIVKESTO_PACKET_HEADER_SIZE || declared > kMaxPacket) {
                broken = true;
                break;
            }
            if (assembly.size() - at < static_cast<std::size_t>(declared))
                break;
            const std::uint8_t* kind = assembly.data() + at + 4;
            farewell = (kind[0] << 8 | kind[1]) == QIVKESTO_PACKET_DISCONNECT;
            std::lock_guard<QivCsMutex> guard(s->queueLock);
            s->queue.emplace_back(assembly.begin() + static_cast<std::ptrdiff_t>(at),
                                  assembly.begin() + static_cast<std::ptrdiff_t>(at + declared));
            s->queued += declared;
            at += static_cast<std::size_t>(declared);
        }
        assembly.erase(assembly.begin(), assembly.begin() + static_cast<std::ptrdiff_t>(at));
        if (farewell) {
            // A disconnect ends the session as the peer's close does:
            // nothing it sends after it is read.
            peer = false;
            FinishPeer(s, m);
            continue;
        }
        if (broken) {
            // A packet that can never complete: only this connection ends.
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2025011530:The peer announced a packet that cannot be received; it is disconnected.");
            peer = false;
            EndPeer(s, m, 3);
            continue;
        }
        for (;;) {
            {
                std::lock_guard<QivCsMutex> guard(s->queueLock);
                if (s->queued < kMaxQueued)
                    break;
            }
            if (s->stopping)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (qivPkxServer_StartReadThread(s->pkx) == 0 && peer) {
            peer = false;
            EndPeer(s, m, 2);
        }
    }
}

void SendThread(void* argument)
{
    auto* s = static_cast<MonitorServer*>(argument);
    std::vector<std::uint8_t> out;
    while (!s->stopping) {
        qivEvent_Wait(s->wake, 20000);
        QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor();
        if (m == nullptr || m->GetSendRingBuffer() == nullptr)
            continue;
        out.clear();
        std::lock_guard<std::mutex> sending(s->sendMutex);
        qivKestoMonitor_LockSendBuffer();
        QivSjChunk chunk;
        qivSjRbf_GetChunk(m->GetSendRingBuffer(), QIVSJ_LINE_DATA, 0x7FFFFFFF, &chunk);
        if (chunk.size > 0) {
            out.assign(chunk.data, chunk.data + chunk.size);
            qivSjRbf_PutChunk(m->GetSendRingBuffer(), QIVSJ_LINE_FREE, &chunk);
        }
        qivKestoMonitor_UnlockSendBuffer();
        if (!out.empty() && m->serverPeer.load())
            qivPkxServer_SendToPeer(s->pkx, out.data(), static_cast<int>(out.size()));
    }
}

void DestroyServer(MonitorServer* s)
{
    s->stopping = true;
    if (s->wake != nullptr)
        qivEvent_Set(s->wake);
    if (s->pkx != nullptr)
        qivPkxServer_Close(s->pkx);
    qivThread_Destroy(s->receiveThread);
    qivThread_Destroy(s->sendThread);
    if (s->pkx != nullptr)
        qivPkxServer_Destroy(s->pkx);
    if (s->wake != nullptr)
        qivEvent_Destroy(s->wake);
    std::free(s->pkxWork);
    delete s;
}

} // namespace

void qivKestoMonitor_NotifyPacketWritten()
{
    MonitorServer* s = gActive.load();
    if (s != nullptr && s->wake != nullptr)
        qivEvent_Set(s->wake);
}

bool qivKestoExMonitor_StartServer(const char* address, std::uint16_t port)
{
    std::lock_guard<std::mutex> guard(gServerMutex);
    QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor();
    if (m == nullptr || gServer != nullptr)
        return false;
    const char* where = address != nullptr && address[0] != '\0' ? address : kDefaultAddress;
    if (std::strlen(where) >= sizeof MonitorServer::address)
        return false;
    auto* s = new MonitorServer;
    std::strcpy(s->address, where);
    s->port = port;
    const std::int32_t workSize = qivPkxServer_CalculateWorkSize();
    s->pkxWork = std::malloc(static_cast<std::size_t>(workSize));
    s->pkx = s->pkxWork != nullptr ? qivPkxServer_Create(s->pkxWork, workSize) : nullptr;
    s->wake = qivEvent_Create(s->wakeArea, sizeof s->wakeArea);
    m->SetInProcessMode(false);
    if (s->pkx == nullptr || s->wake == nullptr || !Listen(s)) {
        DestroyServer(s);
        return false;
    }
    s->port = qivPkxServer_GetListeningPort(s->pkx);
    gActive = s;
    s->receiveThread = qivThread_Create(s->receiveArea, sizeof s->receiveArea, ReceiveThread, s, "QivKestoMonitor_Receive");
    s->sendThread = qivThread_Create(s->sendArea, sizeof s->sendArea, SendThread, s, "QivKestoMonitor_Send");
    if (s->receiveThread == nullptr || s->sendThread == nullptr) {
        gActive = nullptr;
        DestroyServer(s);
        return false;
    }
    gServer = s;
    ReportListening(s);
    return true;
}

void qivKestoExMonitor_StopServer()
{
    MonitorServer* s = nullptr;
    {
        std::lock_guard<std::mutex> guard(gServerMutex);
        s = gServer;
        gServer = nullptr;
    }
    if (s == nullptr)
        return;
    gActive = nullptr;
    DestroyServer(s);
    if (QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor()) {
        m->serverPeer = false;
        m->toolConnected = false;
    }
}

void qivKestoExMonitor_SetServerCallback(QivKestoExMonitorServerCallback callback, void* user)
{
    gCallbackUser = user;
    gCallback = callback;
}

int qivKestoExMonitor_ExecuteReceivedPackets()
{
    MonitorServer* s = gActive.load();
    QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor();
    if (s == nullptr || m == nullptr)
        return 0;
    int executed = 0;
    for (;;) {
        std::vector<std::uint8_t> packet;
        bool ended = false;
        {
            std::lock_guard<QivCsMutex> guard(s->queueLock);
            ended = s->peerEnded;
            if (!ended && s->queue.empty())
                break;
            if (!ended) {
                packet = std::move(s->queue.front());
                s->queue.pop_front();
                s->queued -= static_cast<std::int64_t>(packet.size());
                s->executing = true;
            }
        }
        if (ended) {
            // Whatever the peer set up goes with it, as the runtime's own
            // teardown does it.
            if (const QivKestoMonitorCommandTable* commands = qivKestoMonitor_GetCommandTable())
                commands->endPeerPreview(m, true);
            std::lock_guard<QivCsMutex> guard(s->queueLock);
            s->peerEnded = false;
            continue;
        }
        qivKestoMonitor_ExecutePacket(m, packet.data(), static_cast<std::int64_t>(packet.size()), true);
        {
            std::lock_guard<QivCsMutex> guard(s->queueLock);
            s->executing = false;
        }
        ++executed;
    }
    return executed;
}

bool qivKestoExMonitor_TakeDisconnectRequest()
{
    QivKestoMonitorLoc* m = qivKestoExMonitor_GetMonitor();
    return m != nullptr && m->disconnectRequested.exchange(false);
}
