#include "bench/server/ServerWaits.h"

#include <QProcess>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/BenchResult.h"
#include "bench/server/ScriptClient.h"
#include "bench/server/ServedProgram.h"
#include "platform/file/FileLock.h"
#include "platform/socket/TcpSocket.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"

namespace QivBench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 100.0;
// The port every PC previewer listens on.
constexpr std::uint16_t kPreviewerPort = 2001;
constexpr int kPatienceMs = 60000;

std::string Request(const std::string& function, const std::string& arguments = "{}")
{
    return Frame(R"({"request":{"module":"w","function":")" + function + R"(","arguments":)" + arguments + "}}");
}

bool Succeeded(const std::string& reply) { return reply.find("\"status\":\"success\"") != std::string::npos; }

std::string DataOf(const std::string& reply)
{
    const std::size_t key = reply.find("\"data\":\"");
    return key == std::string::npos ? std::string() : reply.substr(key + 8, reply.find('"', key + 8) - key - 8);
}

std::string Found(Client& client, const std::string& type, const std::string& name)
{
    std::string reply;
    client.Ask(Request("find_object", R"({"type":")" + type + R"(","name":")" + name + R"("})"), reply);
    return DataOf(reply);
}

// A loopback address of this process's own, as the tests take theirs.
std::string OwnAddress(int second)
{
    const auto pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string(second) + "." + std::to_string(1 + (pid >> 8) % 250) + "." +
           std::to_string(4 + pid % 250);
}

// Pings on a connection of its own, one after another, while measuring:
// the longest round trip between Begin and End, a ping that End finds on
// its way counted when it is answered.
class Pinger {
public:
    explicit Pinger(std::uint16_t port) : client_(port), thread_([this] { Run(); }) {}
    ~Pinger()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        thread_.join();
    }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    void Begin()
    {
        std::lock_guard<std::mutex> guard(lock_);
        longest_ = 0.0;
        measuring_ = true;
    }
    // Negative when a ping lost its connection.
    double End()
    {
        std::unique_lock<std::mutex> guard(lock_);
        measuring_ = false;
        answered_.wait(guard, [this] { return !inFlight_; });
        return failed_ ? -1.0 : longest_;
    }

private:
    void Run()
    {
        const std::string ping = Request("ping");
        std::string reply;
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (stop_)
                    return;
                inFlight_ = measuring_;
            }
            if (!inFlight_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const Clock::time_point sent = Clock::now();
            const bool answered = client_.Ask(ping, reply) && Succeeded(reply);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            {
                std::lock_guard<std::mutex> guard(lock_);
                longest_ = std::max(longest_, ms);
                failed_ = failed_ || !answered;
                inFlight_ = false;
            }
            answered_.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    Client client_;
    std::mutex lock_;
    std::condition_variable answered_;
    bool stop_ = false;
    bool measuring_ = false;
    bool inFlight_ = false;
    bool failed_ = false;
    double longest_ = 0.0;
    std::thread thread_;
};

// A previewer on the previewers' port of an address: it takes the tool's
// connections and forwards what both sides send to a previewer behind it,
// or, silent, drops it, keeping the connections open.
class StandInPreviewer {
public:
    explicit StandInPreviewer(const std::string& address) : listener_(Platform::OpenTcpSocket())
    {
        if (listener_ == Platform::kNoSocket || !Platform::SetSocketReuseAddress(listener_) ||
            !Platform::BindSocket(listener_, address.c_str(), kPreviewerPort) || !Platform::ListenOnSocket(listener_, 4))
            Close(listener_);
    }
    ~StandInPreviewer()
    {
        Drop();
        Close(listener_);
    }
    StandInPreviewer(const StandInPreviewer&) = delete;
    StandInPreviewer& operator=(const StandInPreviewer&) = delete;

    bool IsListening() const { return listener_ != Platform::kNoSocket; }
    // Takes the tool's next connection; false when none came in time.
    bool Accept()
    {
        if (Platform::WaitSocketReadable(listener_, kPatienceMs) != 1)
            return false;
        char peer[Platform::kIPv4TextSize];
        const Platform::SocketHandle taken = Platform::AcceptConnection(listener_, peer);
        if (taken == Platform::kNoSocket)
            return false;
        std::lock_guard<std::mutex> guard(lock_);
        held_.push_back(taken);
        return true;
    }
    // Forwards the last connection taken to the previewer at the address.
    bool Forward(const std::string& address, std::uint16_t port)
    {
        const Platform::SocketHandle behind = Platform::ConnectSocketWithin(address.c_str(), port, kPatienceMs);
        if (behind == Platform::kNoSocket)
            return false;
        Platform::SocketHandle front;
        {
            std::lock_guard<std::mutex> guard(lock_);
            front = held_.back();
            held_.push_back(behind);
        }
        pumps_.emplace_back([this, front, behind] { Pump(front, behind); });
        return true;
    }
    void GoSilent() { silent_ = true; }
    // Ends every connection taken: the tool finds its previewer gone.
    void Drop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const Platform::SocketHandle socket : held_)
                Platform::ShutdownSocket(socket);
        }
        for (std::thread& pump : pumps_)
            pump.join();
        pumps_.clear();
        std::lock_guard<std::mutex> guard(lock_);
        for (Platform::SocketHandle& socket : held_)
            Close(socket);
        held_.clear();
        silent_ = false;
    }

private:
    static void Close(Platform::SocketHandle& socket)
    {
        if (socket != Platform::kNoSocket)
            Platform::CloseSocket(socket);
        socket = Platform::kNoSocket;
    }
    void Pump(Platform::SocketHandle front, Platform::SocketHandle behind)
    {
        const std::array<Platform::SocketHandle, 2> sockets = {front, behind};
        std::array<std::uint8_t, 2> readable = {};
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            if (Platform::WaitSocketsReadable(sockets.data(), sockets.size(), readable.data(), 100) < 0)
                return;
            for (std::size_t i = 0; i < sockets.size(); ++i) {
                if (!readable[i])
                    continue;
                const long got = Platform::ReceiveFromSocket(sockets[i], buffer.data(), buffer.size());
                if (got <= 0)
                    return;
                if (!silent_ && !Platform::SendAllToSocket(sockets[1 - i], buffer.data(), std::size_t(got)))
                    return;
            }
        }
    }

    Platform::SocketHandle listener_;
    std::mutex lock_;
    std::vector<Platform::SocketHandle> held_;
    std::vector<std::thread> pumps_;
    std::atomic<bool> silent_{false};
};

// (a) and (d), on the sample as it is: its target previews through the
// internal previewer.
bool LockAndInternalStart(const QString& folder, int rounds, const std::vector<int>& serverCpus,
                          const std::vector<int>& clientCpus, WaitHolds& holds)
{
    QProcess program;
    std::uint16_t port = 0;
    if (!StartServedSample(program, folder, {{"QIV_AUDIO_OUT", "null"}}, serverCpus, clientCpus, port,
                           holds.failure))
        return false;
    Client asker(port);
    const std::string build = R"({"cuesheet":")" + Found(asker, "CueSheet", "BGM") + R"(","target":")" +
                              Found(asker, "TargetConfigPc", "PC") + R"("})";
    const std::string cue = R"({"cue":")" + Found(asker, "Cue", "TitleLoop") + R"("})";
    const std::string pool = Found(asker, "VoicePool", "VoicePool");
    Client builders[3] = {Client(port), Client(port), Client(port)};
    Pinger pinger(port);
    std::string reply;
    const std::string lockPath = (folder + "/SampleGame/SampleGame.ksfgproject.lock").toStdString();
    for (int round = 0; round < rounds; ++round) {
        Platform::FileLock lock;
        long long holder = 0;
        std::string error;
        if (lock.Acquire(lockPath, 0, holder, error) != Platform::FileLock::Result::Taken) {
            holds.failure = "cannot take the project's lock: " + error;
            return false;
        }
        for (Client& builder : builders)
            builder.Send(Request("build_cuesheet", build));
        pinger.Begin();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        holds.lockMs = std::max(holds.lockMs, pinger.End());
        lock.Release();
        for (Client& builder : builders)
            if (!builder.Receive(reply) || !Succeeded(reply)) {
                holds.failure = "a build that waited for the lock failed: " + reply;
                return false;
            }

        // An edit of the voice pool restarts a running internal previewer;
        // the start starts it when nothing runs.
        pinger.Begin();
        asker.Ask(Request("set_value", R"({"target":")" + pool + R"(","field":"NumVoices","value":")" +
                                           std::to_string(16 + round % 2) + R"("})"),
                  reply);
        const bool started = asker.Ask(Request("start_playback_cue", cue), reply) && Succeeded(reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holds.internalStartMs = std::max(holds.internalStartMs, pinger.End());
        if (!started) {
            holds.failure = "the internal previewer's start failed: " + reply;
            return false;
        }
        asker.Ask(Request("stop_all"), reply);
    }
    if (holds.lockMs < 0 || holds.internalStartMs < 0) {
        holds.failure = "a ping lost its connection";
        return false;
    }
    if (!StopServedSample(program)) {
        holds.failure = "the program did not end after -serverexit";
        return false;
    }
    return true;
}

// (b) and (c): the sample's PC target previews on a previewer at an address
// of this process's own, where the stand-in takes its connections. A reset
// whose previewer went silent tries again after its time is up: each round
// has a program, a stand-in and a game of its own.
bool SilentPreviewerRound(const QString& folder, const std::string& address, const std::string& gameAddress,
                          const std::vector<int>& serverCpus, const std::vector<int>& clientCpus, WaitHolds& holds)
{
    // Each round its own stand-in and game: an earlier program's connection
    // never reaches this one's.
    StandInPreviewer previewer(address);
    QivPreviewE2e::GameProcess game({"--address", gameAddress, "--port", std::to_string(kPreviewerPort)}, "null");
    if (!previewer.IsListening() || !game.Started() || game.WaitForLine("listening on").empty()) {
        holds.failure = "cannot listen on " + address + " and " + gameAddress + " port 2001: " + game.Errors();
        return false;
    }
    if (!CopyFolder(QStringLiteral(QIV_SAMPLE_PROJECT), folder + "/SampleGame") ||
        !QivPreviewE2e::SetUpTcpPreview((folder + "/SampleGame").toStdString(), (folder + "/home").toStdString(),
                                        address)) {
        holds.failure = "cannot set up the preview at " + address;
        return false;
    }
    QProcess program;
    std::uint16_t port = 0;
    if (!StartServedSample(program, folder, {{"QIV_AUDIO_OUT", "null"}, {"USER", "sample"}}, serverCpus, clientCpus,
                           port, holds.failure))
        return false;
    Client asker(port);
    const std::string cue = R"({"cue":")" + Found(asker, "Cue", "TitleLoop") + R"("})";
    const std::string pool = Found(asker, "VoicePool", "VoicePool");
    Pinger pinger(port);
    std::string reply;
    asker.Send(Request("start_playback_cue", cue));
    if (!previewer.Accept()) {
        holds.failure = "the start never reached the previewer";
        return false;
    }
    pinger.Begin();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    holds.silentStartMs = std::max(holds.silentStartMs, pinger.End());
    previewer.Drop();
    asker.Receive(reply);

    asker.Send(Request("start_playback_cue", cue));
    if (!previewer.Accept() || !previewer.Forward(gameAddress, kPreviewerPort) || !asker.Receive(reply) ||
        !Succeeded(reply)) {
        holds.failure = "the start through the stand-in failed: " + reply;
        return false;
    }
    previewer.GoSilent();
    pinger.Begin();
    asker.Send(Request("set_value", R"({"target":")" + pool + R"(","field":"NumVoices","value":"16"})"));
    // The reset connects again, and waits for the answer until its time
    // is up.
    const bool again = previewer.Accept();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    previewer.Drop();
    asker.Receive(reply);
    holds.silentResetMs = std::max(holds.silentResetMs, pinger.End());
    if (!again) {
        holds.failure = "the reset never connected again";
        return false;
    }
    if (holds.silentStartMs < 0 || holds.silentResetMs < 0) {
        holds.failure = "a ping lost its connection";
        return false;
    }
    if (!StopServedSample(program)) {
        holds.failure = "the program did not end after -serverexit";
        return false;
    }
    game.CloseInput();
    game.Finish();
    return true;
}

bool SilentPreviewer(const QString& folder, int rounds, const std::vector<int>& serverCpus,
                     const std::vector<int>& clientCpus, WaitHolds& holds)
{
    const std::string address = OwnAddress(75);
    const std::string gameAddress = OwnAddress(76);
    for (int round = 0; round < rounds; ++round)
        if (!SilentPreviewerRound(folder + "-" + QString::number(round), address, gameAddress, serverCpus, clientCpus,
                                  holds))
            return false;
    return true;
}

} // namespace

WaitHolds MeasureWaitHolds(const QString& folder, int rounds, const std::vector<int>& serverCpus,
                           const std::vector<int>& clientCpus)
{
    WaitHolds holds;
    if (LockAndInternalStart(folder + "/internal", rounds, serverCpus, clientCpus, holds))
        SilentPreviewer(folder + "/silent", rounds, serverCpus, clientCpus, holds);
    return holds;
}

bool ReportWaitHolds(const WaitHolds& holds)
{
    const double longest =
        std::max({holds.lockMs, holds.silentStartMs, holds.silentResetMs, holds.internalStartMs});
    const bool met = longest <= kGoalMs;
    std::printf("another client's longest ping while requests wait:\n");
    const std::pair<const char*, double> rows[] = {
        {"three builds waiting for the project's lock", holds.lockMs},
        {"a start waiting for a silent previewer", holds.silentStartMs},
        {"an edit resetting a previewer gone silent", holds.silentResetMs},
        {"the internal previewer's start", holds.internalStartMs},
    };
    for (const auto& [what, ms] : rows)
        std::printf("  %-46s %7.1f ms\n", what, ms);
    std::printf("goal: another client waits at most %.0f ms while requests wait: %.1f ms, %s\n", kGoalMs, longest,
                met ? "met" : "missed");
    const std::pair<const char*, double> keys[] = {{"server.waits.lock", holds.lockMs},
                                                   {"server.waits.silent_start", holds.silentStartMs},
                                                   {"server.waits.silent_reset", holds.silentResetMs},
                                                   {"server.waits.internal_start", holds.internalStartMs}};
    for (const auto& [key, ms] : keys)
        PrintResult(key, "ms", ms, {"<=", kGoalMs}, ms <= kGoalMs);
    return met;
}

} // namespace QivBench
