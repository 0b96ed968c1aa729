// Preview latency: how long a preview takes to be heard, and to follow a
// change of level, on the two routes a tool previews through.
//
// In process: QivKestoForgeC in script-server mode on a copy of the sample
// previews the looping cue "TitleLoop" through its own runtime, driven by
// "start_playback_cue" and by a "set_value" of the cue's volume (6 dB down)
// while it plays. The first start builds and loads the binaries; the rounds
// after it find them cached.
// Over TCP: the same program and script calls preview on preview_game,
// listening on a loopback address of this process's own as the README's
// recipe sets it up (the sample's PC target tied to a preview setting at the
// game's address): the first start sends the binaries to the game.
//
// Both play on the WAV stand-in of the audio output, which writes every
// hand-over when the device takes it; a thread of this program notes the
// time at which the file grows, so each frame's arrival is known. Per
// round: (a) from the start request to the first non-silent frame the
// device receives; (b) from the volume request to the first server frame
// at the new level. Both end at the hand-over to the device: what a real
// device's buffer adds after it is not counted. The goals are absolute, on
// the median round: (a) 50 ms, three server frames at 60 Hz; (b) 66.7 ms,
// four. Exits with 2 when a goal is missed.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>

#include "app/KfScriptServerFrame.h"
#include "bench/BenchResult.h"
#include "bench/ServerOnAFreePort.h"
#include "bench/WorkingFolders.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "framework/utilities/HelpOption.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;
using namespace Qivx::Zel2::QivKestoForge::KfScript;

constexpr double kServerFrameMs = 1000.0 / 60.0;
constexpr double kHeardGoalMs = 3 * kServerFrameMs; // 50 ms
constexpr double kLevelGoalMs = 4 * kServerFrameMs; // 66.7 ms
constexpr std::int64_t kWavHeaderBytes = 44;
constexpr const char* kLoopCuePath = "/WorkUnits/Music/CueSheetFolder/BGM/TitleLoop";
constexpr float kLower = 0.5011872F; // 6.02 dB down
constexpr int kDefaultRounds = 5;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The times at which a growing file reached its sizes, noted by a thread
// that looks every quarter millisecond.
class GrowthWatch {
public:
    explicit GrowthWatch(fs::path path) : path_(std::move(path)), thread_([this] { Run(); }) {}
    ~GrowthWatch()
    {
        stop_ = true;
        thread_.join();
    }
    GrowthWatch(const GrowthWatch&) = delete;
    GrowthWatch& operator=(const GrowthWatch&) = delete;

    // The size the file had at that time.
    std::int64_t SizeAt(Clock::time_point when) const
    {
        const std::lock_guard<std::mutex> guard(lock_);
        std::int64_t size = 0;
        for (const Growth& g : growths_)
            if (g.when <= when)
                size = g.size;
        return size;
    }
    // When the file first held that many bytes.
    std::optional<Clock::time_point> ArrivalOf(std::int64_t bytes) const
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const Growth& g : growths_)
            if (g.size >= bytes)
                return g.when;
        return std::nullopt;
    }

private:
    struct Growth {
        Clock::time_point when;
        std::int64_t size;
    };
    void Run()
    {
        std::int64_t last = -1;
        while (!stop_) {
            struct stat info {};
            const Clock::time_point now = Clock::now();
            if (::stat(path_.c_str(), &info) == 0 && std::int64_t(info.st_size) != last) {
                last = std::int64_t(info.st_size);
                const std::lock_guard<std::mutex> guard(lock_);
                growths_.push_back(Growth{now, last});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    }

    fs::path path_;
    mutable std::mutex lock_;
    std::vector<Growth> growths_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// When a round asked for the start and for the lower volume.
struct Round {
    Clock::time_point start;
    Clock::time_point lower;
};

struct Latencies {
    std::vector<double> heard; // (a), ms
    std::vector<double> level; // (b), ms
    std::string failure;
};

// The rounds found in a render: the first non-silent frame after each start
// request and the first server frame at the lower level after each volume
// request, timed by when the device received them.
Latencies Measure(const fs::path& wav, const GrowthWatch& watch, const std::vector<Round>& rounds,
                  const std::vector<float>& material)
{
    Latencies result;
    const Render render = ReadRender(wav);
    if (render.channels == 0) {
        result.failure = "no render in " + wav.string();
        return result;
    }
    const std::int64_t frameBytes = std::int64_t(render.channels) * 4;
    const std::vector<float> out = render.Channel(LoudestChannel(render));
    const std::vector<Segment> segments = FindSegments(out, material);
    const auto frameAt = [&](Clock::time_point when) {
        return std::size_t(std::max<std::int64_t>(0, watch.SizeAt(when) - kWavHeaderBytes) / frameBytes);
    };
    const auto arrival = [&](std::size_t frameEnd) {
        return watch.ArrivalOf(kWavHeaderBytes + std::int64_t(frameEnd) * frameBytes);
    };
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        std::size_t first = frameAt(rounds[r].start);
        while (first < out.size() && std::abs(out[first]) <= 1e-4F)
            ++first;
        const std::optional<Clock::time_point> heard = arrival(first + 1);
        if (first >= out.size() || !heard) {
            result.failure = "round " + std::to_string(r + 1) + ": nothing was heard after the start";
            return result;
        }
        result.heard.push_back(Ms(*heard - rounds[r].start));
        const auto segment = std::find_if(segments.begin(), segments.end(), [&](const Segment& s) {
            return s.start <= first + std::size_t(kFrame) && first < s.start + s.gains.size() * std::size_t(kFrame);
        });
        const std::size_t lowered = frameAt(rounds[r].lower);
        if (segment == segments.end() || lowered < segment->start + 12 * std::size_t(kFrame)) {
            result.failure = "round " + std::to_string(r + 1) + ": the cue's material was not found before the change";
            return result;
        }
        const std::size_t from = (lowered - segment->start) / std::size_t(kFrame);
        const double before = GainOver(*segment, from - 10, from);
        std::size_t j = from;
        while (j < segment->gains.size() && std::abs(Db(segment->gains[j] / before) - Db(kLower)) > 0.5)
            ++j;
        const std::optional<Clock::time_point> at = arrival(segment->start + (j + 1) * std::size_t(kFrame));
        if (j >= segment->gains.size() || !at) {
            result.failure = "round " + std::to_string(r + 1) + ": the level never fell by 6 dB";
            return result;
        }
        result.level.push_back(Ms(*at - rounds[r].lower));
    }
    return result;
}

// --- In process: the program's script server ---------------------------------

std::string Frame(const std::string& body)
{
    const auto header = MakeFrameHeader(static_cast<std::uint32_t>(body.size()));
    return std::string(header.data(), header.size()) + body;
}

bool ReadExactly(QTcpSocket& socket, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(60000))
            return false;
        const qint64 read = socket.read(data + done, size - done);
        if (read < 0)
            return false;
        done += read;
    }
    return true;
}

// A request and its reply's "data" as text; empty when no reply came.
class ScriptClient {
public:
    bool Connect(quint16 port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket_.waitForConnected(1000))
            return false;
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    std::string Call(const std::string& function, const QJsonObject& arguments, Clock::time_point* sent = nullptr)
    {
        QJsonObject request{{"module", "b"}, {"function", QString::fromStdString(function)}};
        if (!arguments.isEmpty())
            request.insert("arguments", arguments);
        const std::string frame =
            Frame(QJsonDocument(QJsonObject{{"request", request}}).toJson(QJsonDocument::Compact).toStdString());
        if (sent != nullptr)
            *sent = Clock::now();
        socket_.write(frame.data(), static_cast<qint64>(frame.size()));
        socket_.flush();
        char header[16];
        ScriptServerFrameState state;
        if (!ReadExactly(socket_, header, 16) || !qivPkxServer_ParseHeader(header, 16, state))
            return {};
        std::string reply(static_cast<std::size_t>(state.expected), '\0');
        if (!ReadExactly(socket_, reply.data(), state.expected))
            return {};
        const QJsonObject response =
            QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object().value("response").toObject();
        const QJsonValue data = response.value("data");
        return data.isString() ? data.toString().toStdString() : response.value("status").toString().toStdString();
    }

private:
    QTcpSocket socket_;
};

bool WaitForStatus(ScriptClient& client, const std::string& cue, const std::string& wanted)
{
    for (int i = 0; i < 1200; ++i) {
        if (client.Call("get_playback_status", QJsonObject{{"cue", QString::fromStdString(cue)}}) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// QivKestoForgeC's script server previews the cue through its own runtime,
// or, given a game address, on preview_game listening there.
Latencies ThroughTool(int rounds, const fs::path& folder, const std::vector<float>& material,
                      const std::string& gameAddress)
{
    Latencies failed;
    const bool overTcp = !gameAddress.empty();
    const fs::path work = folder / (overTcp ? "over-tcp" : "in-process");
    std::error_code error;
    fs::create_directories(work / "home", error);
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    fs::copy(fs::path(fixtures) / "../../examples/SampleGame", work / "SampleGame", fs::copy_options::recursive, error);
    if (error) {
        failed.failure = "cannot copy the sample: " + error.message();
        return failed;
    }
    if (overTcp && !SetUpTcpPreview(work / "SampleGame", work / "home", gameAddress)) {
        failed.failure = "cannot set up the preview at " + gameAddress;
        return failed;
    }
    const fs::path wav = work / "preview.wav";
    // The game renders what is heard over TCP; the program's own output
    // stays silent then.
    std::unique_ptr<GameProcess> game;
    if (overTcp) {
        game = std::make_unique<GameProcess>(std::vector<std::string>{"--address", gameAddress, "--port", "2001"},
                                             "wav:" + wav.string());
        if (!game->Started() || game->WaitForLine("listening on").empty()) {
            failed.failure = "preview_game did not listen: " + game->Errors();
            return failed;
        }
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString((work / "home").string());
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    // The user whose project settings the TCP set-up writes.
    environment.insert("USER", "sample");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QIV_AUDIO_OUT", QString::fromStdString(overTcp ? std::string("null") : "wav:" + wav.string()));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const fs::path log = work / "program.log";
    program.setStandardOutputFile(QString::fromStdString(log.string()));
    const std::uint16_t port = QivBench::ServeOnAFreePort(
        log.string(),
        [&](std::uint16_t free) {
            program.start(QStringLiteral(QIV_PROGRAM_PATH),
                          {QString::fromStdString((work / "SampleGame/SampleGame.ksfgproject").string()),
                           "-workunitall", "-nobuild", "-runrobotserver", "127.0.0.1", QString::number(free)});
            return true;
        },
        [&](int milliseconds) {
            return program.waitForFinished(milliseconds) || program.state() == QProcess::NotRunning;
        });
    ScriptClient client;
    if (port == 0 || !client.Connect(port)) {
        failed.failure = "the program listened on no free port of 127.0.0.1; its log is " + log.string();
        return failed;
    }
    const std::string cue = client.Call("get_object_from_path", QJsonObject{{"object_path", kLoopCuePath}});
    const QJsonObject onCue{{"cue", QString::fromStdString(cue)}};
    const auto volume = [&](float value, Clock::time_point* sent) {
        client.Call("set_value",
                    QJsonObject{{"target", QString::fromStdString(cue)}, {"field", "Volume"},
                                {"value", QString::number(double(value), 'g', 8)}},
                    sent);
    };
    // The first start builds and loads the binaries.
    client.Call("start_playback_cue", onCue);
    if (cue.empty() || !WaitForStatus(client, cue, "2")) {
        failed.failure = "the first start of " + std::string(kLoopCuePath) + " did not play (cue \"" + cue + "\")";
        return failed;
    }
    client.Call("stop_all", {});
    WaitForStatus(client, cue, "4");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<Round> played;
    const GrowthWatch watch(wav);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int r = 0; r < rounds; ++r) {
        Round round;
        client.Call("start_playback_cue", onCue, &round.start);
        WaitForStatus(client, cue, "2");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        volume(kLower, &round.lower);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        client.Call("stop_all", {});
        WaitForStatus(client, cue, "4");
        volume(1.0F, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        played.push_back(round);
    }
    program.write("-serverexit\n");
    program.closeWriteChannel();
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    if (game != nullptr) {
        game->CloseInput();
        if (game->Finish() < 0)
            game->Kill();
    }
    return Measure(wav, watch, played, material);
}

// Min, median and max of a route's figure, against its goal; false when the
// median misses it.
bool Report(const char* route, const char* what, const std::string& key, std::vector<double> figures, double goalMs)
{
    std::sort(figures.begin(), figures.end());
    const double median = figures[figures.size() / 2];
    const bool met = median <= goalMs;
    std::printf("%-12s %-38s %8.1f %8.1f %8.1f ms  (goal: median %.1f ms or less) %s\n", route, what, figures.front(),
                median, figures.back(), goalMs, met ? "met" : "MISSED");
    QivBench::PrintResult(key.c_str(), "ms", median, {"<=", goalMs}, met);
    return met;
}

} // namespace

// An optional argument gives the number of rounds per route (5 by default).
int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: preview_latency_bench [rounds]\n");
        answer >= 0)
        return answer;
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    ::setenv("QIV_TEST_FIXTURES", QIV_BENCH_FIXTURES, 0);
    ::setenv("QIV_AUDIO_OUT", "null", 1);
    const SampleProjectBuild& build = SampleProjectBuild::Get();
    const QivBench::RemovedOnInterrupt removed(build.folder.string());
    if (!build.ok) {
        std::fprintf(stderr, "preview_latency_bench: the sample could not be built:\n%s\n", build.log.c_str());
        return 1;
    }
    const std::vector<float> material = LoopMaterial(build);
    bool met = true;
    bool failed = false;
    std::printf("preview latency up to the device's hand-over, %d rounds per route: min, median, max\n", rounds);
    const auto route = [&](const char* name, const std::string& key, const Latencies& l) {
        if (!l.failure.empty()) {
            std::fprintf(stderr, "preview_latency_bench: %s: %s\n", name, l.failure.c_str());
            failed = true;
            return;
        }
        met = Report(name, "(a) start to the first sound", "preview." + key + ".start", l.heard, kHeardGoalMs) && met;
        met = Report(name, "(b) volume change to the new level", "preview." + key + ".level", l.level, kLevelGoalMs) &&
              met;
    };
    route("in process", "in_process", ThroughTool(rounds, build.folder, material, {}));
    route("over TCP", "tcp", ThroughTool(rounds, build.folder, material, OwnLoopbackAddress()));
    if (failed)
        return 1;
    return met ? 0 : 2;
}
