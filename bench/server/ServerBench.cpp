// Requests per second that QivKestoForgeC answers in script-server mode on
// the sample project, each client waiting for every reply: one client and
// eight sending "get_value" of a cue sheet's name, then eight sending
// "ping", "get_tool_version" and that "get_value" in turn. Then how long
// another client's ping waits at most while requests wait: for the
// project's lock, for a silent previewer, and while the internal previewer
// starts (see ServerWaits.h). The program runs on the server processors,
// the clients on the client processors; by default the first processor the
// benchmark may use serves and the others are the clients'. Exits with 2
// when eight clients get fewer than 0.8 of the "get_value" replies a second
// that the floor gives them, or a ping waits longer than 0.1 s.
//
// The floor is what the machine allows at that moment: the same clients
// against a plain server of one thread on the same processors, which
// answers each frame with the program's own reply to it without reading it.
// The program and the floor are measured in turns, a fifth of the time
// each, so that both see the same load. Each client is a blocking socket
// that sends a frame and reads its reply, as a script's client does.
//
//   server_bench [seconds] [server processors] [client processors]
//   (lists such as "12" or "13,14" or "13-14")
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/server/ScriptClient.h"
#include "bench/WorkingFolders.h"
#include "bench/server/ServedProgram.h"
#include "bench/server/ServerWaits.h"
#include "framework/utilities/HelpOption.h"
#include "platform/socket/TcpSocket.h"
#include "platform/thread/Processors.h"

using namespace Qivx::Zel2::QivKestoForge::KfScript;
namespace Platform = Qivx::Platform;

namespace {

using QivBench::Client;
using QivBench::Frame;
using QivBench::HasWholeFrame;

// Eight clients' "get_value" replies a second as a share of what the plain
// server answers them on the same processors: the machine's speed falls on
// both.
constexpr double kFloorShareGoal = 0.8;
// A reply that takes longer than this means the server is stuck.
constexpr auto kReplyLimit = std::chrono::seconds(30);

// One request on a connection of its own; the reply's body, or "" when none came.
std::string Ask(std::uint16_t port, const std::string& body)
{
    Client client(port);
    std::string reply;
    return client.IsConnected() && client.Ask(Frame(body), reply) ? reply : std::string();
}

// The floor's server: one thread on the given processors that waits for
// its sockets, reads what came and answers every whole frame with `reply`.
class PlainServer {
public:
    PlainServer(std::vector<int> processors, std::string reply)
        : processors_(std::move(processors)), reply_(Frame(reply))
    {
        listener_ = Platform::OpenTcpSocket();
        if (listener_ == Platform::kNoSocket || !Platform::SetSocketReuseAddress(listener_)
            || !Platform::BindSocket(listener_, "127.0.0.1", 0) || !Platform::ListenOnSocket(listener_, 64))
            return;
        port_ = Platform::GetSocketPort(listener_);
        thread_ = std::thread([this] { Run(); });
    }
    ~PlainServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ != Platform::kNoSocket)
            Platform::CloseSocket(listener_);
    }
    PlainServer(const PlainServer&) = delete;
    PlainServer& operator=(const PlainServer&) = delete;

    std::uint16_t GetPort() const { return port_; }

private:
    void Run()
    {
        Platform::BindToProcessors(processors_);
        std::vector<Platform::SocketHandle> sockets = {listener_};
        std::vector<std::string> held(1);
        std::vector<std::uint8_t> readable;
        std::vector<char> buffer(64 * 1024);
        while (!stop_) {
            readable.resize(sockets.size());
            if (Platform::WaitSocketsReadable(sockets.data(), sockets.size(), readable.data(), 100) <= 0)
                continue;
            // From the back, so that a closed connection's removal leaves the
            // others' places alone.
            for (std::size_t i = sockets.size(); i-- > 1;) {
                if (!readable[i])
                    continue;
                const long got = Platform::ReceiveFromSocket(sockets[i], buffer.data(), buffer.size());
                if (got <= 0) {
                    Platform::CloseSocket(sockets[i]);
                    sockets.erase(sockets.begin() + static_cast<std::ptrdiff_t>(i));
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                std::string& bytes = held[i];
                bytes.append(buffer.data(), static_cast<std::size_t>(got));
                std::size_t size = 0;
                while (HasWholeFrame(bytes, size)) {
                    Platform::SendAllToSocket(sockets[i], reply_.data(), reply_.size());
                    bytes.erase(0, size);
                }
            }
            if (readable[0]) {
                char peer[Platform::kIPv4TextSize];
                const Platform::SocketHandle connection = Platform::AcceptConnection(listener_, peer);
                if (connection != Platform::kNoSocket) {
                    Platform::SetSocketNoDelay(connection);
                    sockets.push_back(connection);
                    held.emplace_back();
                }
            }
        }
        for (std::size_t i = 1; i < sockets.size(); ++i)
            Platform::CloseSocket(sockets[i]);
    }

    std::vector<int> processors_;
    std::string reply_;
    Platform::SocketHandle listener_ = Platform::kNoSocket;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Replies per second over `seconds` with `clients` connections, each
// sending the requests in turn.
double Measure(std::uint16_t port, int clients, double seconds, const std::vector<std::string>& requests)
{
    std::atomic<long long> replies{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::condition_variable ended;
    int running = clients;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            Client client(port);
            std::string body;
            for (long long n = 0; client.IsConnected() && !stop; ++n) {
                if (!client.Ask(requests[static_cast<std::size_t>(n) % requests.size()], body)) {
                    failed = true;
                    break;
                }
                ++replies;
            }
            if (!client.IsConnected())
                failed = true;
            std::lock_guard<std::mutex> guard(lock);
            --running;
            ended.notify_all();
        });
    }
    const long long before = replies.load();
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long counted = replies.load() - before;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stop = true;
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!ended.wait_for(guard, kReplyLimit, [&] { return running == 0; })) {
            std::fprintf(stderr, "a client waited %lld s for its reply\n",
                         static_cast<long long>(kReplyLimit.count()));
            std::exit(1);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    if (failed) {
        std::fprintf(stderr, "a client lost its connection\n");
        std::exit(1);
    }
    return static_cast<double>(counted) / elapsed;
}

// Replies per second of the program and of the floor, measured in turns of
// a fifth of the time each, so that both see the same load.
std::pair<double, double> MeasureInTurns(std::uint16_t program, std::uint16_t floor, int clients, double seconds,
                                         const std::vector<std::string>& requests)
{
    constexpr int kTurns = 5;
    double programRate = 0.0;
    double floorRate = 0.0;
    for (int turn = 0; turn < kTurns; ++turn) {
        programRate += Measure(program, clients, seconds / kTurns, requests) / kTurns;
        floorRate += Measure(floor, clients, seconds / kTurns, requests) / kTurns;
    }
    return {programRate, floorRate};
}

// "12", "13,14", "12-14": the processor numbers; empty when the text is
// not such a list.
std::vector<int> ParseProcessors(const std::string& text)
{
    std::vector<int> processors;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, end - at);
        const std::size_t dash = part.find('-');
        char* rest = nullptr;
        const long first = std::strtol(part.c_str(), &rest, 10);
        long last = first;
        if (dash != std::string::npos)
            last = std::strtol(part.c_str() + dash + 1, &rest, 10);
        if (part.empty() || *rest != '\0' || first < 0 || last < first)
            return {};
        for (long cpu = first; cpu <= last; ++cpu)
            processors.push_back(static_cast<int>(cpu));
        at = end + 1;
    }
    return processors;
}

std::string Describe(const std::vector<int>& processors)
{
    std::string text;
    for (const int cpu : processors) {
        if (!text.empty())
            text.push_back(',');
        text.append(std::to_string(cpu));
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: server_bench [seconds] [server processors] [client processors]\n");
        answer >= 0)
        return answer;
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const std::vector<int> allowed = Qivx::Platform::AllowedProcessors();
    std::vector<int> serverCpus = argc > 2 ? ParseProcessors(argv[2]) : std::vector<int>(allowed.begin(), allowed.begin() + 1);
    std::vector<int> clientCpus = argc > 3 ? ParseProcessors(argv[3])
                                           : allowed.size() > 1 ? std::vector<int>(allowed.begin() + 1, allowed.end())
                                                                : allowed;
    if (seconds <= 0.0 || serverCpus.empty() || clientCpus.empty()) {
        std::fprintf(stderr, "usage: server_bench [seconds] [server processors] [client processors]\n");
        return 1;
    }
    QTemporaryDir folder;
    const QivBench::RemovedOnInterrupt removed(folder.path().toStdString());
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    QProcess program;
    std::uint16_t port = 0;
    std::string failure;
    if (!QivBench::StartServedSample(program, folder.path() + "/throughput", {}, serverCpus, clientCpus, port,
                                     failure)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }

    // The id of a cue sheet, whose name every third request reads.
    const std::string found =
        Ask(port, R"({"request":{"module":"b","function":"find_object","arguments":{"type":"CueSheet","name":"BGM"}}})");
    const std::size_t key = found.find("\"data\":\"");
    const std::string cueSheetId =
        key == std::string::npos ? std::string() : found.substr(key + 8, found.find('"', key + 8) - key - 8);
    const std::string getValueBody = R"({"request":{"module":"b","function":"get_value","arguments":{"target":")" +
                                     cueSheetId + R"(","field_name":"Name"}}})";
    const std::string getValueReply = cueSheetId.empty() ? std::string() : Ask(port, getValueBody);
    if (getValueReply.find("BGM") == std::string::npos) {
        std::fprintf(stderr, "cannot read the cue sheet BGM: %s\n", found.c_str());
        return 1;
    }

    const std::string getValue = Frame(getValueBody);
    const std::vector<std::string> mix = {Frame(R"({"request":{"module":"b","function":"ping"}})"),
                                          Frame(R"({"request":{"module":"b","function":"get_tool_version"}})"),
                                          getValue};
    double one = 0.0;
    double eight = 0.0;
    double floorOne = 0.0;
    double floorEight = 0.0;
    {
        PlainServer plain(serverCpus, getValueReply);
        if (plain.GetPort() == 0) {
            std::fprintf(stderr, "the plain server cannot listen on 127.0.0.1\n");
            return 1;
        }
        std::tie(one, floorOne) = MeasureInTurns(port, plain.GetPort(), 1, seconds, {getValue});
        std::tie(eight, floorEight) = MeasureInTurns(port, plain.GetPort(), 8, seconds, {getValue});
    }
    const double eightMixed = Measure(port, 8, seconds, mix);
    const double share = eight / floorEight;
    const bool met = share >= kFloorShareGoal;
    std::printf("server on processors %s, clients on %s\n", Describe(serverCpus).c_str(),
                Describe(clientCpus).c_str());
    std::printf("get_value, 1 client : %10.0f replies/s\n", one);
    std::printf("get_value, 8 clients: %10.0f replies/s\n", eight);
    std::printf("ping, get_tool_version and get_value in turn, 8 clients: %10.0f replies/s\n", eightMixed);
    std::printf("floor, a plain server on the same processors, 1 client : %10.0f replies/s\n", floorOne);
    std::printf("floor, a plain server on the same processors, 8 clients: %10.0f replies/s\n", floorEight);
    std::printf("get_value against the floor: 1 client %.2f, 8 clients %.2f (goal >= %.2f)%s\n", one / floorOne, share,
                kFloorShareGoal, met ? "" : "  MISSED");
    std::printf("goal: 8 clients get at least %.2f of the floor's get_value replies a second: %.2f, %s\n",
                kFloorShareGoal, share, met ? "met" : "missed");

    if (!QivBench::StopServedSample(program)) {
        std::fprintf(stderr, "the program did not end after -serverexit\n");
        return 1;
    }

    // Another client's longest wait while requests wait.
    const QivBench::WaitHolds holds =
        QivBench::MeasureWaitHolds(folder.path(), seconds >= 5.0 ? 3 : 1, serverCpus, clientCpus);
    if (!holds.failure.empty()) {
        std::fprintf(stderr, "%s\n", holds.failure.c_str());
        return 1;
    }
    const bool heldLittle = QivBench::ReportWaitHolds(holds);
    return met && heldLittle ? 0 : 2;
}
