// Requests per second that QivKestoForgeC answers in script-server mode on
// the sample project, each client waiting for every reply: one client and
// eight sending "get_value" of a cue sheet's name, then eight sending
// "ping", "get_tool_version" and that "get_value" in turn. The program runs
// on the server processors, the clients on the client processors; by
// default the first processor the benchmark may use serves and the others
// are the clients'. Exits with 2 when eight clients get fewer than 50,000
// "get_value" replies a second.
//
//   server_bench [seconds] [server processors] [client processors]
//   (lists such as "12" or "13,14" or "13-14")
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/KfScriptServerFrame.h"
#include "platform/thread/Processors.h"

using namespace Qivx::Zel2::QivKestoForge::KfScript;

namespace {

constexpr double kGoal = 50000.0;

bool CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir() ? !CopyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

std::string Frame(const std::string& body)
{
    const auto header = MakeFrameHeader(static_cast<std::uint32_t>(body.size()));
    return std::string(header.data(), header.size()) + body;
}

bool ReadExactly(QTcpSocket& socket, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(30000))
            return false;
        const qint64 read = socket.read(data + done, size - done);
        if (read < 0)
            return false;
        done += read;
    }
    return true;
}

// One request on a connection of its own; the reply's body, or "" when none came.
std::string Ask(quint16 port, const std::string& body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(30000))
        return {};
    const std::string request = Frame(body);
    socket.write(request.data(), static_cast<qint64>(request.size()));
    char header[16];
    ScriptServerFrameState state;
    if (!ReadExactly(socket, header, 16) || !qivPkxServer_ParseHeader(header, 16, state))
        return {};
    std::string reply(static_cast<std::size_t>(state.expected), '\0');
    return ReadExactly(socket, reply.data(), state.expected) ? reply : std::string();
}

// Replies per second over `seconds` with `clients` connections, each
// sending the requests in turn.
double Measure(quint16 port, int clients, double seconds, const std::vector<std::string>& requests)
{
    std::atomic<long long> replies{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (!socket.waitForConnected(30000)) {
                failed = true;
                return;
            }
            socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            std::vector<char> body;
            for (long long n = 0; !stop; ++n) {
                const std::string& request = requests[static_cast<std::size_t>(n) % requests.size()];
                socket.write(request.data(), static_cast<qint64>(request.size()));
                char header[16];
                ScriptServerFrameState state;
                if (!ReadExactly(socket, header, 16) || !qivPkxServer_ParseHeader(header, 16, state)) {
                    failed = true;
                    return;
                }
                body.resize(static_cast<std::size_t>(state.expected));
                if (!ReadExactly(socket, body.data(), state.expected)) {
                    failed = true;
                    return;
                }
                ++replies;
            }
        });
    }
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long counted = replies.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    if (failed) {
        std::fprintf(stderr, "a client lost its connection\n");
        std::exit(1);
    }
    return static_cast<double>(counted) / elapsed;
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
    if (!folder.isValid() || !CopyFolder(QStringLiteral(QIV_SAMPLE_PROJECT), folder.path() + "/SampleGame")) {
        std::fprintf(stderr, "cannot copy the sample project\n");
        return 1;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.path() + "/home");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path() + "/home/data");
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path() + "/home/config");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    // The program keeps the processors of the thread that starts it.
    if (!Qivx::Platform::BindToProcessors(serverCpus)) {
        std::fprintf(stderr, "cannot run on processors %s\n", Describe(serverCpus).c_str());
        return 1;
    }
    program.start(QStringLiteral(QIV_PROGRAM_PATH),
                  {folder.path() + "/SampleGame/SampleGame.ksfgproject", "-workunitall", "-nobuild", "-runrobotserver",
                   "127.0.0.1", QString::number(port)});
    if (!Qivx::Platform::BindToProcessors(clientCpus)) {
        std::fprintf(stderr, "cannot run on processors %s\n", Describe(clientCpus).c_str());
        return 1;
    }
    // Ready once it answers.
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        up = socket.waitForConnected(100);
        if (!up)
            QThread::msleep(100);
    }
    if (!up) {
        std::fprintf(stderr, "the program did not start listening on port %u\n", port);
        return 1;
    }

    // The id of a cue sheet, whose name every third request reads.
    const std::string found =
        Ask(port, R"({"request":{"module":"b","function":"find_object","arguments":{"type":"CueSheet","name":"BGM"}}})");
    const std::size_t key = found.find("\"data\":\"");
    const std::string cueSheetId =
        key == std::string::npos ? std::string() : found.substr(key + 8, found.find('"', key + 8) - key - 8);
    if (cueSheetId.empty() || Ask(port, R"({"request":{"module":"b","function":"get_value","arguments":{"target":")" +
                                            cueSheetId + R"(","field_name":"Name"}}})")
                                      .find("BGM") == std::string::npos) {
        std::fprintf(stderr, "cannot read the cue sheet BGM: %s\n", found.c_str());
        return 1;
    }

    const std::string getValue =
        Frame(R"({"request":{"module":"b","function":"get_value","arguments":{"target":")" + cueSheetId +
              R"(","field_name":"Name"}}})");
    const std::vector<std::string> mix = {Frame(R"({"request":{"module":"b","function":"ping"}})"),
                                          Frame(R"({"request":{"module":"b","function":"get_tool_version"}})"),
                                          getValue};
    const double one = Measure(port, 1, seconds, {getValue});
    const double eight = Measure(port, 8, seconds, {getValue});
    const double eightMixed = Measure(port, 8, seconds, mix);
    std::printf("server on processors %s, clients on %s\n", Describe(serverCpus).c_str(),
                Describe(clientCpus).c_str());
    std::printf("get_value, 1 client : %10.0f replies/s\n", one);
    std::printf("get_value, 8 clients: %10.0f replies/s (goal %.0f)%s\n", eight, kGoal,
                eight >= kGoal ? "" : "  MISSED");
    std::printf("ping, get_tool_version and get_value in turn, 8 clients: %10.0f replies/s\n", eightMixed);

    program.write("-serverexit\n");
    program.closeWriteChannel();
    if (!program.waitForFinished(30000) || program.exitCode() != 0) {
        std::fprintf(stderr, "the program did not end after -serverexit\n");
        return 1;
    }
    return eight >= kGoal ? 0 : 2;
}
