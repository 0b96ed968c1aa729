// Projects of a real game's size: copies of the sample project whose Music
// work unit gets one cue sheet of N cues (each with a track and a waveform
// region of one of the sample's materials), made by the command line the
// way a user makes them, and per size the time and peak memory per cue of
//   - the CSV import of the sheet and the save after it,
//   - the load of the saved project (-workunitall -nobuild),
//   - the save of the loaded project (nothing changed: it is written only
//     where it differs),
//   - the build of the main job (KCF, KCB, wave banks, headers, C#, JSON,
//     information XML),
//   - the script server's "find_objects" of every cue (folder by folder)
//     and a "get_value" of each one's name,
// and one hour of 48 kHz stereo encoded by the ZEL encoder program and
// built by the program as a WAV16 stream. Each
// step's time comes from the program's own log (the lines it stamps around
// the step), its memory from the peak resident size of the run beyond a
// load of the sample alone. Exits with 2 ("MISSED") when a step's time or
// memory per cue at the largest size is more than twice its own at the
// smallest, when the largest sheet's build takes a minute or more, when
// the hour's ZEL encode takes more memory than its file's size, or when its
// WAV16 build takes more than the file's size and 64 MB beyond the sample's
// load.
//
//   scale_bench [cues...]   sizes (1000 8000 65534 unless given, smallest first)
//   scale_bench --no-hour   without the hour-long material
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchResult.h"
#include "bench/WaveHeader.h"
#include "bench/server/ScriptClient.h"

namespace {

namespace fs = std::filesystem;
using QivBench::Client;
using QivBench::Frame;

constexpr const char* kMaterials[] = {"Music/title_theme.wav",     "Music/forest_ambience.wav",
                                      "Music/title_theme_memory.wav", "Music/title_theme_pcm.wav",
                                      "Music/title_theme_loop.wav", "SE/footstep_grass.wav",
                                      "SE/footstep_stone.wav"};
constexpr const char* kFolder = "/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder";
// The script server answers at most 52,428 objects a request: the sheet's
// cues stand in folders of half the largest sheet, asked for one by one.
constexpr int kCuesPerFolder = 32767;
constexpr double kBuildSecondsGoal = 60.0;
constexpr double kPerCueGrowthGoal = 2.0;

struct Run {
    bool ok = false;
    double seconds = 0.0;
    long long peakBytes = 0;
    std::string log;
};

// Runs the program with `arguments`, its output to `logPath`; the wall time
// and the peak resident size of the run.
Run RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& logPath)
{
    Run run;
    const auto start = std::chrono::steady_clock::now();
    // What stdout holds would be written again by the child.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* log = std::freopen(logPath.c_str(), "w", stdout);
        if (log == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    run.log = text.str();
    return run;
}

// Seconds since midnight of a log line's "HH:MM:SS.mmm : " stamp.
double StampOf(const std::string& line)
{
    int h = 0, m = 0, s = 0, ms = 0;
    return std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms) == 4 ? h * 3600.0 + m * 60.0 + s + ms / 1000.0
                                                                          : -1.0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The time from the line holding `from` to the first line after it holding
// `to` (to the next line when `to` is empty); -1 when there are none.
double Span(const std::string& log, const std::string& from, const std::string& to)
{
    const std::vector<std::string> lines = Lines(log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(from) == std::string::npos)
            continue;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (to.empty() || lines[j].find(to) != std::string::npos)
                return StampOf(lines[j]) - StampOf(lines[i]);
        }
    }
    return -1.0;
}

// The time to the line holding `to` from the line before it.
double SpanBefore(const std::string& log, const std::string& to)
{
    const std::vector<std::string> lines = Lines(log);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].find(to) != std::string::npos)
            return StampOf(lines[i]) - StampOf(lines[i - 1]);
    }
    return -1.0;
}

double BuildTime(const std::string& log)
{
    std::smatch m;
    const std::regex pattern(R"(Build Time : (\d+):(\d+):(\d+)\.(\d+))");
    if (!std::regex_search(log, m, pattern))
        return -1.0;
    return std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]) + std::stoi(m[4]) / 1000.0;
}

void WriteCsv(const fs::path& path, int cues)
{
    std::ofstream csv(path, std::ios::binary);
    csv << "KestoCueSheetCSV,1.0.1.0\n"
        << "Type,Path,SelkaName,Comment,CueID,IgnoreLoop,LinkWaveform,LinkCueSynth,TargetObject,TargetObjectType\n"
        << "CueSheet," << kFolder << ",Big,,,,,,,\n";
    for (int i = 0; i < cues; ++i) {
        const std::string material = kMaterials[i % std::size(kMaterials)];
        const std::string folder = std::string(kFolder) + "/Big/F" + std::to_string(i / kCuesPerFolder);
        if (i % kCuesPerFolder == 0)
            csv << "CueFolder," << kFolder << "/Big,F" << i / kCuesPerFolder << ",,,,,,,\n";
        const std::string cue = folder + "/C" + std::to_string(i);
        csv << "CueSynthCue," << folder << ",C" << i << ",," << i + 1 << ",,,,,\n"
            << "CueSynthTrack," << cue << ",Track,,,,,,,\n"
            << "CueSynthWaveform," << cue << "/Track," << material.substr(material.find('/') + 1) << ",,,,"
            << "/QivKestoForgeV2Root/MaterialInfoFolder/SampleGame/MaterialRootFolder/" << material << ",,,\n";
    }
}

// A port on 127.0.0.1 that nothing listens on at the moment.
std::uint16_t FreePort()
{
    std::uint16_t port = 0;
    const QivBench::Platform::SocketHandle probe = QivBench::Platform::OpenTcpSocket();
    if (probe != QivBench::Platform::kNoSocket && QivBench::Platform::BindSocket(probe, "127.0.0.1", 0))
        port = QivBench::Platform::GetSocketPort(probe);
    if (probe != QivBench::Platform::kNoSocket)
        QivBench::Platform::CloseSocket(probe);
    return port;
}

// Every "…" string of the reply's "data" array.
std::vector<std::string> DataStrings(const std::string& reply)
{
    std::vector<std::string> values;
    const std::size_t data = reply.find("\"data\":[");
    const std::size_t end = data == std::string::npos ? data : reply.find(']', data);
    for (std::size_t at = data; at != std::string::npos && at < end;) {
        const std::size_t open = reply.find('"', at == data ? data + 8 : at);
        if (open == std::string::npos || open >= end)
            break;
        const std::size_t close = reply.find('"', open + 1);
        values.push_back(reply.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return values;
}

struct ServerFigures {
    bool ok = false;
    double findSeconds = 0.0;
    double getSeconds = 0.0;
    long long peakBytes = 0;
};

long long PeakOfProcess(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    }
    return 0;
}

// The program in script-server mode on the project: "find_objects" of the
// cues, then "get_value" of each one's name, each request waiting for its
// reply.
ServerFigures MeasureServer(const std::string& program, const fs::path& project, int cues, const fs::path& logPath)
{
    ServerFigures figures;
    const std::uint16_t port = FreePort();
    int input[2];
    if (port == 0 || pipe(input) != 0)
        return figures;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[1]);
        std::FILE* log = std::freopen(logPath.c_str(), "w", stdout);
        if (log == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0)
            _exit(127);
        const std::string portText = std::to_string(port);
        execl(program.c_str(), program.c_str(), project.c_str(), "-workunitall", "-nobuild", "-runrobotserver",
              "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    // Ready once it takes a connection; the load of a large project may
    // take a while.
    std::unique_ptr<Client> client;
    for (int i = 0; i < 1200 && !client; ++i) {
        auto attempt = std::make_unique<Client>(port);
        if (attempt->IsConnected())
            client = std::move(attempt);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (client) {
        std::string reply;
        const auto ask = [&](const std::string& body) { return client->Ask(Frame(body), reply) ? reply : std::string(); };
        auto start = std::chrono::steady_clock::now();
        std::vector<std::string> ids;
        for (const std::string& folder :
             DataStrings(ask(R"({"request":{"module":"b","function":"find_objects","arguments":{"type":"CueFolder"}}})"))) {
            const std::vector<std::string> found = DataStrings(
                ask(R"({"request":{"module":"b","function":"find_objects","arguments":{"type":"Cue","search_root":")" +
                    folder + R"("}}})"));
            ids.insert(ids.end(), found.begin(), found.end());
        }
        figures.findSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int named = 0;
        start = std::chrono::steady_clock::now();
        for (const std::string& id : ids) {
            if (client->Ask(Frame(R"({"request":{"module":"b","function":"get_value","arguments":{"target":")" + id +
                                  R"(","field_name":"Name"}}})"),
                            reply) &&
                reply.find("\"C") != std::string::npos)
                ++named;
        }
        figures.getSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.peakBytes = PeakOfProcess(child);
        figures.ok = named >= cues;
        if (!figures.ok)
            std::fprintf(stderr, "the server named %d of %d cues (%zu found): %.300s\n", named, cues, ids.size(),
                         reply.c_str());
    }
    client.reset();
    const char exitLine[] = "-serverexit\n";
    if (write(input[1], exitLine, std::strlen(exitLine)) < 0)
        kill(child, SIGTERM);
    close(input[1]);
    int status = 0;
    waitpid(child, &status, 0);
    figures.ok = figures.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

struct Step {
    double seconds = 0.0;
    long long bytes = 0;
};

using Steps = std::map<std::string, Step>;

bool Fail(const std::string& what, const Run& run)
{
    std::fprintf(stderr, "%s failed:\n%s\n", what.c_str(), run.log.substr(run.log.size() > 3000 ? run.log.size() - 3000 : 0).c_str());
    return false;
}

// The steps of one size, or false when a run failed.
bool MeasureSize(const std::string& program, const fs::path& work, int cues, long long baseline, Steps& steps)
{
    const fs::path folder = work / ("p" + std::to_string(cues));
    fs::create_directories(folder);
    fs::copy(QIV_SAMPLE_FOLDER, folder / "SampleGame", fs::copy_options::recursive);
    const std::string project = (folder / "SampleGame" / "SampleGame.ksfgproject").string();
    const fs::path csv = folder / "Big.csv";
    WriteCsv(csv, cues);
    const fs::path log = folder / "log.txt";

    const Run import = RunProgram(program,
                                  {project, "-workunitall", "-nobuild", "-saveproject", "-importcuesheetcsv",
                                   csv.string() + ",Music/CueSheetFolder/"},
                                  log);
    if (!import.ok)
        return Fail("The CSV import", import);
    const Run load = RunProgram(program, {project, "-workunitall", "-nobuild"}, log);
    if (!load.ok)
        return Fail("The load", load);
    const Run save = RunProgram(program, {project, "-workunitall", "-nobuild", "-saveproject"}, log);
    if (!save.ok)
        return Fail("The save", save);
    const Run build = RunProgram(program,
                                 {project, "-workunitall", "-target", "PC", "-header", "-csheader", "-json",
                                  "-kcbinfoxml", "-outdir", (folder / "build").string()},
                                 log);
    if (!build.ok)
        return Fail("The build", build);
    const ServerFigures server = MeasureServer(program, project, cues, log);
    if (!server.ok)
        return false;

    const auto beyond = [&](long long peak) { return std::max(0LL, peak - baseline); };
    // The import's log says nothing between the import and the save after it.
    steps["import_save"] = {Span(import.log, "import \"", "Saved project"), beyond(import.peakBytes)};
    steps["load"] = {Span(load.log, "Args :", "Completed to include WorkUnit."), beyond(load.peakBytes)};
    steps["save"] = {SpanBefore(save.log, "Saved project"), beyond(save.peakBytes)};
    steps["build"] = {BuildTime(build.log), beyond(build.peakBytes)};
    steps["find_objects"] = {server.findSeconds, beyond(server.peakBytes)};
    steps["get_value"] = {server.getSeconds, beyond(server.peakBytes)};
    for (const auto& [name, step] : steps) {
        if (step.seconds < 0.0) {
            std::fprintf(stderr, "no time for the step %s in its log\n", name.c_str());
            return false;
        }
    }
    fs::remove_all(folder);
    return true;
}

// One hour of 48 kHz stereo, 16-bit, at `wave`.
bool WriteHourWave(const fs::path& wave)
{
    constexpr std::uint32_t kRate = 48000;
    constexpr std::uint32_t kFrames = kRate * 3600;
    std::ofstream out(wave, std::ios::binary);
    QivBench::WriteWaveHeader(out, 2, kRate, kFrames);
    // A tone that wanders, so that every frame has its scales to try.
    std::vector<std::int16_t> block(2 * 4800);
    std::uint32_t noise = 12345;
    for (std::uint32_t at = 0; at < kFrames; at += 4800) {
        for (std::size_t i = 0; i < 4800; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = double(at + i) / kRate;
            const double tone = 0.3 * std::sin(2.0 * 3.14159265358979 * (220.0 + 40.0 * std::sin(t / 7.0)) * t);
            const double value = tone + 0.05 * (double(noise >> 8) / double(1u << 24) - 0.5);
            block[2 * i] = std::int16_t(value * 32767.0);
            block[2 * i + 1] = std::int16_t(-value * 32767.0);
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", wave.c_str());
        return false;
    }
    return true;
}

// One hour of 48 kHz stereo through the ZEL encoder program: seconds and
// peak memory against the file's size.
bool MeasureHour(const fs::path& work, bool& met)
{
    const fs::path wave = work / "hour.wav";
    if (!WriteHourWave(wave))
        return false;
    const Run run = RunProgram(QIV_ZEL_ENCODER, {"-i", wave.string(), "-o", (work / "hour.zel").string()},
                               work / "hour.txt");
    const long long size = static_cast<long long>(fs::file_size(wave));
    fs::remove(wave);
    fs::remove(work / "hour.zel");
    if (!run.ok)
        return Fail("The hour's encode", run);
    met = run.peakBytes <= size;
    std::printf("one hour of 48 kHz stereo (%.0f MB): ZEL encode %.1f s (%.0fx real time), peak memory %.1f MB "
                "(goal <= the file's %.0f MB)%s\n",
                size / 1e6, run.seconds, 3600.0 / run.seconds, run.peakBytes / 1e6, size / 1e6, met ? "" : "  MISSED");
    QivBench::PrintResult("scale.hour.memory", "ratio", double(run.peakBytes) / double(size), {"<=", 1.0}, met);
    QivBench::PrintResult("scale.hour.speed", "x", 3600.0 / run.seconds);
    return true;
}

// What an encode in the build program may take beyond its material's size.
constexpr long long kEncodeRoomBytes = 64LL << 20;

// The same hour as the sample's streamed WAV16 material, built by the
// program (analysis, prepared file, encode, stream bank): the build's peak
// memory beyond the load of the sample alone, against the file's size.
bool MeasureHourWav16(const std::string& program, const fs::path& work, long long baseline, bool& met)
{
    const fs::path folder = work / "wav16";
    fs::create_directories(folder);
    fs::copy(QIV_SAMPLE_FOLDER, folder / "SampleGame", fs::copy_options::recursive);
    const fs::path wave = folder / "SampleGame" / "Materials" / "Music" / "forest_ambience.wav";
    fs::remove(wave);
    if (!WriteHourWave(wave))
        return false;
    const long long size = static_cast<long long>(fs::file_size(wave));
    const Run run = RunProgram(program,
                               {(folder / "SampleGame" / "SampleGame.ksfgproject").string(), "-workunit", "Music",
                                "-cuesheet", "BGM", "-target", "PC", "-outdir", (folder / "build").string()},
                               folder / "log.txt");
    fs::remove_all(folder);
    if (!run.ok)
        return Fail("The hour's WAV16 build", run);
    const long long peak = std::max(0LL, run.peakBytes - baseline);
    met = peak <= size + kEncodeRoomBytes;
    std::printf("one hour of 48 kHz stereo (%.0f MB) as a WAV16 stream: build %.1f s, peak memory %.1f MB beyond "
                "the sample's load (goal <= the file's %.0f MB + %lld MB)%s\n",
                size / 1e6, run.seconds, peak / 1e6, size / 1e6, kEncodeRoomBytes >> 20, met ? "" : "  MISSED");
    QivBench::PrintResult("scale.hour.wav16.memory", "MB", peak / 1e6, {"<=", (size + kEncodeRoomBytes) / 1e6}, met);
    QivBench::PrintResult("scale.hour.wav16.seconds", "s", run.seconds);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::vector<int> sizes;
    bool hour = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-hour") == 0)
            hour = false;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 8000, 65534};
    if (std::any_of(sizes.begin(), sizes.end(), [](int cues) { return cues < 1 || cues > 65534; })) {
        std::fprintf(stderr, "usage: scale_bench [cues (1 to 65534)...] [--no-hour]\n");
        return 1;
    }
    QTemporaryDir folder(QDir::current().absoluteFilePath(QStringLiteral("scale_bench-XXXXXX")));
    const fs::path work = folder.path().toStdString();
    // The program's settings and logs stay in the folder.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(name, (work / "home").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program = QIV_PROGRAM_PATH;

    // The sample alone: what every run takes before its cues.
    fs::create_directories(work / "sample");
    fs::copy(QIV_SAMPLE_FOLDER, work / "sample" / "SampleGame", fs::copy_options::recursive);
    const Run sample = RunProgram(
        program, {(work / "sample" / "SampleGame" / "SampleGame.ksfgproject").string(), "-workunitall", "-nobuild"},
        work / "sample.txt");
    if (!sample.ok)
        return Fail("The sample's load", sample), 1;
    fs::remove_all(work / "sample");

    std::vector<std::pair<int, Steps>> measured;
    for (int cues : sizes) {
        Steps steps;
        if (!MeasureSize(program, work, cues, sample.peakBytes, steps))
            return 1;
        std::printf("%d cues in one cue sheet\n", cues);
        for (const auto& [name, step] : steps)
            std::printf("  %-13s %9.3f s %9.2f us/cue  %9.1f MB %8.2f KB/cue\n", name.c_str(), step.seconds,
                        1e6 * step.seconds / cues, step.bytes / 1e6, step.bytes / 1e3 / cues);
        std::fflush(stdout);
        measured.emplace_back(cues, std::move(steps));
    }

    bool met = true;
    const auto& [smallest, first] = measured.front();
    const auto& [largest, last] = measured.back();
    if (measured.size() > 1) {
        std::printf("per cue at %d cues against %d cues (goal <= %.0fx):\n", largest, smallest, kPerCueGrowthGoal);
        for (const auto& [name, step] : last) {
            const Step& base = first.at(name);
            // A step too short to time at the small size is held to a
            // millisecond there.
            const double time = (step.seconds / largest) / (std::max(base.seconds, 0.001) / smallest);
            // Memory below a megabyte beyond the sample is not told apart.
            const double memory =
                (double(step.bytes) / largest) / (double(std::max(base.bytes, 1000000LL)) / smallest);
            const bool stepMet = time <= kPerCueGrowthGoal && memory <= kPerCueGrowthGoal;
            met = met && stepMet;
            std::printf("  %-13s time %.2fx, memory %.2fx%s\n", name.c_str(), time, memory, stepMet ? "" : "  MISSED");
            QivBench::PrintResult(("scale.time." + name).c_str(), "x", time, {"<=", kPerCueGrowthGoal},
                                  time <= kPerCueGrowthGoal);
            QivBench::PrintResult(("scale.memory." + name).c_str(), "x", memory, {"<=", kPerCueGrowthGoal},
                                  memory <= kPerCueGrowthGoal);
        }
    }
    const double build = last.at("build").seconds;
    const bool buildMet = build < kBuildSecondsGoal;
    met = met && buildMet;
    std::printf("build of %d cues: %.1f s (goal < %.0f s)%s\n", largest, build, kBuildSecondsGoal,
                buildMet ? "" : "  MISSED");
    QivBench::PrintResult("scale.build.seconds", "s", build, {"<", kBuildSecondsGoal}, buildMet);
    if (hour) {
        bool hourMet = false;
        if (!MeasureHour(work, hourMet))
            return 1;
        met = met && hourMet;
        bool wav16Met = false;
        if (!MeasureHourWav16(program, work, sample.peakBytes, wav16Met))
            return 1;
        met = met && wav16Met;
    }
    return met ? 0 : 2;
}
