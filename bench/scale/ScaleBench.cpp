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
// and the same steps but the script server's for the other shape a big game
// has: many cue sheets of 20 cues each (50, 400 and 3,000 sheets unless
// given). For both shapes an unchanged rebuild of the main job (the same
// options, nothing changed), and the main job's peak memory against the
// load's of the same project alone;
// and one hour of 48 kHz stereo encoded by the ZEL encoder program and
// built by the program as a WAV16 stream. Each
// step's time comes from the program's own log (the lines it stamps around
// the step), its memory from the peak resident size of the run beyond a
// load of the sample alone. Exits with 2 ("MISSED") when a step's time or
// memory per cue at the largest size is more than twice its own at the
// smallest (per sheet for the many sheets), when the largest sheet's build
// takes a minute or more, when an unchanged rebuild at the largest size of
// either shape takes more than 3 % of the build, when the build right after
// the main job run whole (imports, build and save) takes 3 % of that run's
// build or more at 8,000 cues or more, when the cue sheets' build record
// takes more than 10 % of a first build or one cue's edit more than its
// sheet's share of the full build and 3 % of it (at every size of the one
// sheet, at the largest of the many), when a -clean build of 400 sheets of
// 20 cues takes more than twice one of a sheet of 8,000 on a disk or 1.5
// times on a memory file system (with every description option and with
// none; the fastest of three builds of each), when the main job's peak or
// the build's after one cue's edit is more than twice the load's at any
// size, when a -clean build of the largest many sheets ends more than half
// a second after a SIGTERM or SIGINT (sent early, halfway and late in the
// build), when the hour's ZEL encode takes
// more memory than its file's size, or when its WAV16 build takes more than
// the file's size and 64 MB beyond the sample's load.
//
//   scale_bench [cues...]   sizes (1000 8000 65534 unless given, smallest first)
//   scale_bench --sheets 50,400,3000   the many sheets' sizes (0: none)
//   scale_bench --no-hour   without the hour-long material
//   scale_bench --folder /dev/shm   works in a folder made there (the current one unless given)
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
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
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/BenchResult.h"
#include "bench/ServerOnAFreePort.h"
#include "bench/WaveHeader.h"
#include "bench/WorkingFolders.h"
#include "bench/server/ScriptClient.h"
#include "framework/utilities/HelpOption.h"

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
// An unchanged rebuild's build step against the full build's.
constexpr double kRebuildShareGoal = 0.03;
// The main job's peak memory against the load of the same project alone.
constexpr double kMainJobPeakGoal = 2.0;
constexpr int kCuesPerSheet = 20;
// An unchanged build right after the main job (imports, build and save in
// one run) against that run's build step.
constexpr double kAfterMainJobShareGoal = 0.03;
// The cue sheets' build record (its digests, checks and writing) against
// the first build it is part of.
constexpr double kRecordShareGoal = 0.10;
// One cue's edit: its sheet's share of the full build and this share of the
// full build on top.
constexpr double kEditExtraShareGoal = 0.03;
// 400 sheets of 20 cues against one sheet of 8,000, both -clean, on a disk
// and on a memory file system.
constexpr double kManySheetsGoal = 2.0;
constexpr double kManySheetsInMemoryGoal = 1.5;
// The builds that comparison reads, each the fastest of this many: one
// build's time moves by a third with what else the machine does.
constexpr int kComparedBuildTakes = 3;
// From SIGTERM or SIGINT to the end of a build of the largest many sheets.
constexpr double kSignalSecondsGoal = 0.5;
// Where in that build the signal comes (the share of its steps done) and
// which one it is.
constexpr std::pair<double, int> kSignalPoints[] = {{0.05, SIGTERM}, {0.5, SIGINT}, {0.95, SIGTERM}, {0.95, SIGINT}};

// Figures beyond the steps, by shape and size ("cues.8000.clean").
std::map<std::string, double> gExtra;
// The number of many sheets whose build is stopped by signals (0: none).
int gSignalSheets = 0;

struct Run {
    bool ok = false;
    double seconds = 0.0;
    long long peakBytes = 0;
    std::string log;
};

// Runs the program with `arguments`, its output to `logPath`; the wall time
// and the peak resident size of the run.
Run RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& logPath,
               const char* input = nullptr)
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
        if (input != nullptr && std::freopen(input, "r", stdin) == nullptr)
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

// The cue sheets' build record's time of a build, from the line the
// program prints at the build's end; -1 without one.
double RecordTime(const std::string& log)
{
    std::smatch m;
    const std::regex pattern(R"(Cue-sheet build record Time : (\d+):(\d+):(\d+)\.(\d+))");
    if (!std::regex_search(log, m, pattern))
        return -1.0;
    return std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]) + std::stoi(m[4]) / 1000.0;
}

// A build stopped by `signal` once its log shows the step at `fraction` of
// its steps: the time from the signal to the program's end, and the step
// it was at.
struct Stopped {
    bool ok = false;
    double seconds = 0.0;
    int step = 0;
    int steps = 0;
};

Stopped StopBuild(const std::string& program, const std::vector<std::string>& arguments, const fs::path& logPath,
                  double fraction, int signal)
{
    Stopped stopped;
    // Emptied before the start: the step lines of an earlier run in the same
    // log, read before the program opens it, would be taken for this one's.
    std::ofstream(logPath, std::ios::trunc).close();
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
    if (child < 0)
        return stopped;
    // The log is read as it grows; a step's line "[k / n] Building ...".
    const std::regex stepLine(R"(\[(\d+) / (\d+)\] )");
    std::string pending;
    std::ifstream in;
    std::streamoff offset = 0;
    int status = 0;
    bool sent = false;
    std::chrono::steady_clock::time_point at;
    for (;;) {
        const pid_t done = waitpid(child, &status, sent ? 0 : WNOHANG);
        if (done == child)
            break;
        if (!in.is_open())
            in.open(logPath, std::ios::binary);
        if (in.is_open()) {
            in.clear();
            in.seekg(offset);
            std::string chunk((std::istreambuf_iterator<char>(in)), {});
            offset += static_cast<std::streamoff>(chunk.size());
            pending += chunk;
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::smatch m;
                const std::string line = pending.substr(0, end);
                if (std::regex_search(line, m, stepLine)) {
                    stopped.step = std::stoi(m[1]);
                    stopped.steps = std::stoi(m[2]);
                }
            }
        }
        if (stopped.steps > 0 && stopped.step >= fraction * stopped.steps) {
            kill(child, signal);
            at = std::chrono::steady_clock::now();
            sent = true;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!sent)
        return stopped;
    stopped.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
    std::ifstream whole(logPath);
    std::stringstream text;
    text << whole.rdbuf();
    // Ended as a failed run, by the signal, not by a crash.
    stopped.ok = WIFEXITED(status) && WEXITSTATUS(status) == 1 && text.str().find("Interrupted (") != std::string::npos;
    if (!stopped.ok)
        std::fprintf(stderr, "the build stopped at step %d of %d did not end on the signal:\n%s\n", stopped.step,
                     stopped.steps, text.str().substr(text.str().size() > 3000 ? text.str().size() - 3000 : 0).c_str());
    return stopped;
}

// Gives the first cue named C1 of the work unit's file a comment, as an
// edit of one cue in the tool would.
bool EditOneCue(const fs::path& workUnit)
{
    std::ifstream in(workUnit, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const std::string name = "SelkaName=\"C1\" ";
    const std::size_t at = text.find(name);
    if (at == std::string::npos)
        return false;
    text.insert(at + name.size(), "Comment=\"edited\" ");
    std::ofstream out(workUnit, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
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

// `sheets` cue sheets "S<n>" of kCuesPerSheet cues each, in a cue folder of
// their own, the cues numbered through the project.
void WriteSheetsCsv(const fs::path& path, int sheets)
{
    std::ofstream csv(path, std::ios::binary);
    csv << "KestoCueSheetCSV,1.0.1.0\n"
        << "Type,Path,SelkaName,Comment,CueID,IgnoreLoop,LinkWaveform,LinkCueSynth,TargetObject,TargetObjectType\n";
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const std::string name = "S" + std::to_string(sheet);
        const std::string folder = std::string(kFolder) + "/" + name + "/F";
        csv << "CueSheet," << kFolder << "," << name << ",,,,,,,\n"
            << "CueFolder," << kFolder << "/" << name << ",F,,,,,,,\n";
        for (int c = 0; c < kCuesPerSheet; ++c) {
            const int i = sheet * kCuesPerSheet + c;
            const std::string material = kMaterials[i % std::size(kMaterials)];
            const std::string cue = folder + "/C" + std::to_string(c);
            csv << "CueSynthCue," << folder << ",C" << c << ",," << c + 1 << ",,,,,\n"
                << "CueSynthTrack," << cue << ",Track,,,,,,,\n"
                << "CueSynthWaveform," << cue << "/Track," << material.substr(material.find('/') + 1) << ",,,,"
                << "/QivKestoForgeV2Root/MaterialInfoFolder/SampleGame/MaterialRootFolder/" << material << ",,,\n";
        }
    }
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
    int input[2] = {-1, -1};
    pid_t child = -1;
    const auto startServer = [&](std::uint16_t free) {
        // A run that could not listen on the port before has ended.
        if (child > 0) {
            close(input[1]);
            waitpid(child, nullptr, 0);
            child = -1;
        }
        if (pipe(input) != 0)
            return false;
        std::fflush(stdout);
        child = fork();
        if (child == 0) {
            dup2(input[0], STDIN_FILENO);
            close(input[1]);
            std::FILE* log = std::freopen(logPath.c_str(), "w", stdout);
            if (log == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0)
                _exit(127);
            const std::string portText = std::to_string(free);
            execl(program.c_str(), program.c_str(), project.c_str(), "-workunitall", "-nobuild", "-runrobotserver",
                  "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        if (child < 0)
            close(input[1]);
        return child > 0;
    };
    // Whether it has ended, leaving it to be waited for.
    const auto endedWithin = [&](int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    };
    const std::uint16_t port = QivBench::ServeOnAFreePort(logPath.string(), startServer, endedWithin);
    if (child <= 0)
        return figures;
    std::unique_ptr<Client> client;
    if (port != 0)
        client = std::make_unique<Client>(port);
    if (client && client->IsConnected()) {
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
    if (port == 0 || write(input[1], exitLine, std::strlen(exitLine)) < 0)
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

// The main job's peak memory, the build's after one cue's edit, and the
// load's of the same project, whole.
struct Peaks {
    long long load = 0;
    long long build = 0;
    long long edit = 0;
};

// The steps of one project, made by importing the CSV that `writeCsv`
// writes into a copy of the sample, or false when a run failed. The script
// server's steps only with `server`.
bool MeasureSteps(const std::string& program, const fs::path& folder, const std::function<void(const fs::path&)>& writeCsv,
                  bool server, int cues, long long baseline, Steps& steps, Peaks& peaks)
{
    fs::create_directories(folder);
    fs::copy(QIV_SAMPLE_FOLDER, folder / "SampleGame", fs::copy_options::recursive);
    const std::string project = (folder / "SampleGame" / "SampleGame.ksfgproject").string();
    const fs::path csv = folder / "Big.csv";
    writeCsv(csv);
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
    const std::vector<std::string> mainJob{project, "-workunitall", "-target", "PC", "-header", "-csheader", "-json",
                                           "-kcbinfoxml", "-outdir", (folder / "build").string()};
    const Run build = RunProgram(program, mainJob, log);
    if (!build.ok)
        return Fail("The build", build);
    const Run rebuild = RunProgram(program, mainJob, log);
    if (!rebuild.ok)
        return Fail("The unchanged rebuild", rebuild);
    std::vector<std::string> cleanJob = mainJob;
    cleanJob.push_back("-clean");
    // The -clean builds that 400 sheets and one sheet of 8,000 compare.
    const int takes = (server ? cues == 8000 : cues / kCuesPerSheet == 400) ? kComparedBuildTakes : 1;
    const auto fastest = [&](const std::vector<std::string>& job) {
        Run best;
        for (int take = 0; take < takes; ++take) {
            Run run = RunProgram(program, job, log);
            if (!run.ok)
                return run;
            if (take == 0 || BuildTime(run.log) < BuildTime(best.log))
                best = std::move(run);
        }
        return best;
    };
    const Run clean = fastest(cleanJob);
    if (!clean.ok)
        return Fail("The clean build", clean);
    if (!EditOneCue(folder / "SampleGame" / "WorkUnits" / "Music" / "Music.ksfgunit"))
        return Fail("The edit of one cue", clean);
    const Run edit = RunProgram(program, mainJob, log);
    if (!edit.ok)
        return Fail("The build after one cue's edit", edit);
    // The same -clean build without a description file, the binaries alone:
    // after the edit's build, which it would make build every sheet again.
    const std::vector<std::string> plainJob{project, "-workunitall", "-target", "PC", "-outdir",
                                            (folder / "build").string(), "-clean"};
    const Run plain = fastest(plainJob);
    if (!plain.ok)
        return Fail("The plain clean build", plain);

    // The main job in one run on a copy of its own, then the same build.
    const fs::path mainFolder = folder / "main";
    fs::create_directories(mainFolder);
    fs::copy(QIV_SAMPLE_FOLDER, mainFolder / "SampleGame", fs::copy_options::recursive);
    const std::string mainProject = (mainFolder / "SampleGame" / "SampleGame.ksfgproject").string();
    std::vector<std::string> wholeJob{mainProject, "-workunitall", "-target", "PC", "-header", "-csheader", "-json",
                                      "-kcbinfoxml", "-outdir", (mainFolder / "build").string()};
    std::vector<std::string> importJob = wholeJob;
    importJob.insert(importJob.end(), {"-saveproject", "-importcuesheetcsv", csv.string() + ",Music/CueSheetFolder/"});
    const Run whole = RunProgram(program, importJob, log);
    if (!whole.ok)
        return Fail("The main job", whole);
    const Run after = RunProgram(program, wholeJob, log);
    if (!after.ok)
        return Fail("The build after the main job", after);
    const std::string shape = std::string(server ? "cues." : "sheets.") + std::to_string(server ? cues : cues / kCuesPerSheet);
    gExtra[shape + ".clean"] = BuildTime(clean.log);
    gExtra[shape + ".clean_plain"] = BuildTime(plain.log);
    gExtra[shape + ".edit"] = BuildTime(edit.log);
    gExtra[shape + ".record"] = RecordTime(build.log);
    gExtra[shape + ".main"] = BuildTime(whole.log);
    gExtra[shape + ".after"] = BuildTime(after.log);
    const ServerFigures figures = server ? MeasureServer(program, project, cues, log) : ServerFigures{true};
    if (!figures.ok)
        return false;
    if (!server && cues / kCuesPerSheet == gSignalSheets) {
        double longest = 0.0;
        for (const auto& [fraction, signal] : kSignalPoints) {
            const Stopped stopped = StopBuild(program, cleanJob, log, fraction, signal);
            if (!stopped.ok)
                return false;
            longest = std::max(longest, stopped.seconds);
            std::printf("%s at step %d of %d of a -clean build of %d cue sheets: ended %.3f s later\n",
                        signal == SIGINT ? "SIGINT" : "SIGTERM", stopped.step, stopped.steps, gSignalSheets,
                        stopped.seconds);
        }
        gExtra[shape + ".signal"] = longest;
    }

    const auto beyond = [&](long long peak) { return std::max(0LL, peak - baseline); };
    // The import's log says nothing between the import and the save after it.
    steps["import_save"] = {Span(import.log, "import \"", "Saved project"), beyond(import.peakBytes)};
    steps["load"] = {Span(load.log, "Args :", "Completed to include WorkUnit."), beyond(load.peakBytes)};
    steps["save"] = {SpanBefore(save.log, "Saved project"), beyond(save.peakBytes)};
    steps["build"] = {BuildTime(build.log), beyond(build.peakBytes)};
    steps["rebuild"] = {BuildTime(rebuild.log), beyond(rebuild.peakBytes)};
    if (server) {
        steps["find_objects"] = {figures.findSeconds, beyond(figures.peakBytes)};
        steps["get_value"] = {figures.getSeconds, beyond(figures.peakBytes)};
    }
    peaks = {load.peakBytes, build.peakBytes, edit.peakBytes};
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

// One cue sheet of `cues` cues.
bool MeasureSize(const std::string& program, const fs::path& work, int cues, long long baseline, Steps& steps,
                 Peaks& peaks)
{
    return MeasureSteps(
        program, work / ("p" + std::to_string(cues)), [cues](const fs::path& csv) { WriteCsv(csv, cues); }, true, cues,
        baseline, steps, peaks);
}

// `sheets` cue sheets of kCuesPerSheet cues each.
bool MeasureSheets(const std::string& program, const fs::path& work, int sheets, long long baseline, Steps& steps,
                   Peaks& peaks)
{
    return MeasureSteps(
        program, work / ("s" + std::to_string(sheets)), [sheets](const fs::path& csv) { WriteSheetsCsv(csv, sheets); },
        false, sheets * kCuesPerSheet, baseline, steps, peaks);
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

// The hour's 48 kHz stereo cut to `seconds`.
bool WriteCut(const fs::path& hour, const fs::path& cut, std::uint32_t seconds)
{
    std::ifstream in(hour, std::ios::binary);
    std::ofstream out(cut, std::ios::binary);
    QivBench::WriteWaveHeader(out, 2, 48000, 48000 * seconds);
    in.seekg(44);
    std::vector<char> block(1 << 20);
    for (std::uint64_t left = std::uint64_t(48000) * seconds * 4; left > 0 && in;) {
        const std::size_t count = std::size_t(std::min<std::uint64_t>(left, block.size()));
        in.read(block.data(), std::streamsize(count));
        out.write(block.data(), in.gcount());
        left -= std::uint64_t(in.gcount());
    }
    return bool(out);
}

// Ten minutes and the hour of 48 kHz stereo through the AAC library, as the
// build has it encode one (its one call in a process of its own): that
// process's peak memory against the material's size and 64 MB.
bool MeasureAac(const fs::path& work, bool& met)
{
    met = true;
    const std::string library = fs::path(QIV_AAC_HOST).parent_path() / "QivAACEncoder.so";
    if (!fs::exists(library)) {
        std::printf("AAC encode: no AAC library was built (libavcodec missing), not measured\n");
        return true;
    }
    const fs::path hour = work / "aac-hour.wav";
    const fs::path minutes = work / "aac-10min.wav";
    if (!WriteHourWave(hour) || !WriteCut(hour, minutes, 600))
        return false;
    std::ofstream(work / "aac-key.txt") << "0\n";
    const std::pair<const char*, fs::path> materials[] = {{"10min", minutes}, {"hour", hour}};
    for (const auto& [name, wave] : materials) {
        const fs::path encoded = work / "aac.m4a";
        const Run run = RunProgram(QIV_AAC_HOST, {library, wave.string(), encoded.string(), "4", "2", "48000", "0", "0"},
                                   work / "aac.txt", (work / "aac-key.txt").c_str());
        const long long size = static_cast<long long>(fs::file_size(wave));
        const long long output = fs::exists(encoded) ? static_cast<long long>(fs::file_size(encoded)) : 0;
        fs::remove(encoded);
        if (!run.ok || run.log.find("result 0") == std::string::npos)
            return Fail("The AAC encode", run);
        const bool within = run.peakBytes <= size + kEncodeRoomBytes;
        met = met && within;
        std::printf("%s of 48 kHz stereo (%.0f MB) through the AAC library: %.1f s, encoded %.1f MB, peak memory "
                    "%.1f MB (goal <= the file's %.0f MB + %lld MB)%s\n",
                    name, size / 1e6, run.seconds, output / 1e6, run.peakBytes / 1e6, size / 1e6,
                    kEncodeRoomBytes >> 20, within ? "" : "  MISSED");
        QivBench::PrintResult((std::string("scale.aac.") + name + ".memory").c_str(), "MB", run.peakBytes / 1e6,
                              {"<=", (size + kEncodeRoomBytes) / 1e6}, within);
    }
    fs::remove(hour);
    fs::remove(minutes);
    return true;
}

// "50,400,3000"; "0" for none.
std::vector<int> SizeList(const std::string& text)
{
    std::vector<int> sizes;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (const int size = std::atoi(item.c_str()); size != 0 || item != "0")
            sizes.push_back(size);
    }
    return sizes;
}

// Each step's time and memory, also per `unit` of the `units`.
void PrintSteps(const char* title, const Steps& steps, int units, const char* unit)
{
    std::printf("%s\n", title);
    for (const auto& [name, step] : steps)
        std::printf("  %-13s %9.3f s %9.2f us/%s  %9.1f MB %8.2f KB/%s\n", name.c_str(), step.seconds,
                    1e6 * step.seconds / units, unit, step.bytes / 1e6, step.bytes / 1e3 / units, unit);
    std::fflush(stdout);
}

// Every step's time and memory per unit at the largest size against the
// smallest's.
bool CheckGrowth(const std::vector<std::pair<int, Steps>>& measured, const char* unit, const std::string& key)
{
    if (measured.size() < 2)
        return true;
    bool met = true;
    const auto& [smallest, first] = measured.front();
    const auto& [largest, last] = measured.back();
    std::printf("per %s at %d against %d (goal <= %.0fx):\n", unit, largest, smallest, kPerCueGrowthGoal);
    for (const auto& [name, step] : last) {
        const Step& base = first.at(name);
        // A step too short to time at the small size is held to a
        // millisecond there.
        const double time = (step.seconds / largest) / (std::max(base.seconds, 0.001) / smallest);
        // Memory below a megabyte beyond the sample is not told apart.
        const double memory = (double(step.bytes) / largest) / (double(std::max(base.bytes, 1000000LL)) / smallest);
        const bool stepMet = time <= kPerCueGrowthGoal && memory <= kPerCueGrowthGoal;
        met = met && stepMet;
        std::printf("  %-13s time %.2fx, memory %.2fx%s\n", name.c_str(), time, memory, stepMet ? "" : "  MISSED");
        QivBench::PrintResult((key + "time." + name).c_str(), "x", time, {"<=", kPerCueGrowthGoal},
                              time <= kPerCueGrowthGoal);
        QivBench::PrintResult((key + "memory." + name).c_str(), "x", memory, {"<=", kPerCueGrowthGoal},
                              memory <= kPerCueGrowthGoal);
    }
    return met;
}

// The unchanged rebuild's build step against the full build's.
bool CheckRebuild(const std::pair<int, Steps>& size, const char* unit, const char* key)
{
    const double build = size.second.at("build").seconds;
    const double rebuild = size.second.at("rebuild").seconds;
    const double share = build > 0.0 ? rebuild / build : 1.0;
    const bool met = share <= kRebuildShareGoal;
    std::printf("unchanged rebuild of %d %s: %.2f s against the build's %.2f s, %.1f %% (goal <= %.0f %%)%s\n",
                size.first, unit, rebuild, build, 100.0 * share, 100.0 * kRebuildShareGoal, met ? "" : "  MISSED");
    QivBench::PrintResult(key, "ratio", share, {"<=", kRebuildShareGoal}, met);
    return met;
}

// The main job's peak against the load's of the same project, at every size.
bool CheckPeaks(const std::vector<std::pair<int, Peaks>>& peaks, const char* unit, const std::string& key)
{
    bool met = true;
    for (const auto& [size, peak] : peaks) {
        const double ratio = double(peak.build) / double(std::max(peak.load, 1LL));
        const bool sizeMet = ratio <= kMainJobPeakGoal;
        met = met && sizeMet;
        std::printf("main job's peak at %d %s: %.1f MB against the load's %.1f MB, %.2fx (goal <= %.0fx)%s\n", size,
                    unit, peak.build / 1e6, peak.load / 1e6, ratio, kMainJobPeakGoal, sizeMet ? "" : "  MISSED");
        QivBench::PrintResult((key + std::to_string(size)).c_str(), "x", ratio, {"<=", kMainJobPeakGoal}, sizeMet);
        const double edit = double(peak.edit) / double(std::max(peak.load, 1LL));
        const bool editMet = edit <= kMainJobPeakGoal;
        met = met && editMet;
        std::printf("peak of the build after one cue's edit at %d %s: %.1f MB against the load's %.1f MB, %.2fx "
                    "(goal <= %.0fx)%s\n",
                    size, unit, peak.edit / 1e6, peak.load / 1e6, edit, kMainJobPeakGoal, editMet ? "" : "  MISSED");
        QivBench::PrintResult((key + "edit." + std::to_string(size)).c_str(), "x", edit, {"<=", kMainJobPeakGoal},
                              editMet);
    }
    return met;
}

// The goals beyond the steps for one size of one shape ("cues", "sheets"):
// the build right after the main job (checked from 8,000 cues on, where the
// build outweighs the program's start), the record's share of the first
// build, and one cue's edit against its sheet's share of the full build.
bool CheckExtra(const std::string& shape, int size, int sheets, double build, bool afterChecked)
{
    bool met = true;
    const std::string key = shape + "." + std::to_string(size);
    const double main = gExtra[key + ".main"];
    const double after = gExtra[key + ".after"];
    const double afterShare = main > 0.0 ? after / main : 1.0;
    const bool afterMet = afterShare < kAfterMainJobShareGoal;
    std::printf("unchanged build right after the main job at %d %s: %.3f s against its build's %.2f s, %.1f %% "
                "(goal < %.0f %%)%s\n",
                size, shape.c_str(), after, main, 100.0 * afterShare, 100.0 * kAfterMainJobShareGoal,
                afterMet || !afterChecked ? "" : "  MISSED");
    if (afterChecked) {
        met = afterMet;
        QivBench::PrintResult(("scale." + key + ".after_main_job").c_str(), "ratio", afterShare,
                              {"<", kAfterMainJobShareGoal}, afterMet);
    }
    const double record = gExtra[key + ".record"];
    const double recordShare = build > 0.0 && record >= 0.0 ? record / build : 1.0;
    const bool recordMet = recordShare <= kRecordShareGoal;
    std::printf("the cue sheets' build record in the first build at %d %s: %.3f s of %.2f s, %.1f %% (goal <= %.0f "
                "%%)%s\n",
                size, shape.c_str(), record, build, 100.0 * recordShare, 100.0 * kRecordShareGoal,
                recordMet ? "" : "  MISSED");
    QivBench::PrintResult(("scale." + key + ".record_share").c_str(), "ratio", recordShare, {"<=", kRecordShareGoal},
                          recordMet);
    const double edit = gExtra[key + ".edit"];
    const double budget = build / sheets + kEditExtraShareGoal * build;
    const double editRatio = budget > 0.0 ? edit / budget : 1.0;
    const bool editMet = editRatio <= 1.0;
    std::printf("one cue's edit at %d %s: %.3f s against its sheet's share %.3f s + %.0f %% of the full build's "
                "%.2f s, %.2fx (goal <= 1)%s\n",
                size, shape.c_str(), edit, build / sheets, 100.0 * kEditExtraShareGoal, build, editRatio,
                editMet ? "" : "  MISSED");
    QivBench::PrintResult(("scale." + key + ".edit").c_str(), "x", editRatio, {"<=", 1.0}, editMet);
    return met && recordMet && editMet;
}

// 400 cue sheets of 20 cues against one cue sheet of 8,000, both built
// -clean, with every description option and without any, when both were
// measured: within 2x on a disk, within 1.5x on a memory file system.
bool CheckManySheets(bool inMemory)
{
    const double goal = inMemory ? kManySheetsInMemoryGoal : kManySheetsGoal;
    bool met = true;
    for (const auto& [suffix, what, key] :
         {std::tuple<const char*, const char*, const char*>{".clean", "every description option", ""},
          {".clean_plain", "no description option", ".plain"}}) {
        const auto one = gExtra.find(std::string("cues.8000") + suffix);
        const auto many = gExtra.find(std::string("sheets.400") + suffix);
        if (one == gExtra.end() || many == gExtra.end())
            continue;
        const double ratio = one->second > 0.0 ? many->second / one->second : 1e9;
        const bool within = ratio <= goal;
        std::printf("-clean build of 400 cue sheets of 20 cues (%s, %s): %.2f s against one cue sheet of 8,000's "
                    "%.2f s, %.2fx (goal <= %.1fx)%s\n",
                    what, inMemory ? "memory file system" : "disk", many->second, one->second, ratio, goal,
                    within ? "" : "  MISSED");
        QivBench::PrintResult((std::string("scale.sheets.400_against_8000") + key).c_str(), "x", ratio,
                              {"<=", goal}, within);
        met = met && within;
    }
    return met;
}

// Whether the folder lies on a file system kept in memory.
bool InMemory(const fs::path& folder)
{
    struct statfs status {};
    return ::statfs(folder.c_str(), &status) == 0 &&
           (status.f_type == TMPFS_MAGIC || status.f_type == RAMFS_MAGIC);
}

// The many cue sheets at every size, with their goals.
bool MeasureAllSheets(const std::string& program, const fs::path& work, const std::vector<int>& sizes,
                      long long baseline)
{
    if (sizes.empty())
        return true;
    std::vector<std::pair<int, Steps>> measured;
    std::vector<std::pair<int, Peaks>> peaks;
    gSignalSheets = sizes.back();
    for (int sheets : sizes) {
        Steps steps;
        Peaks peak;
        if (!MeasureSheets(program, work, sheets, baseline, steps, peak))
            return false;
        PrintSteps((std::to_string(sheets) + " cue sheets of " + std::to_string(kCuesPerSheet) + " cues").c_str(),
                   steps, sheets, "sheet");
        measured.emplace_back(sheets, std::move(steps));
        peaks.emplace_back(sheets, peak);
    }
    bool met = CheckGrowth(measured, "sheet", "scale.sheets.");
    met = CheckRebuild(measured.back(), "sheets", "scale.sheets.rebuild.share") && met;
    const auto& [largest, last] = measured.back();
    met = CheckExtra("sheets", largest, largest, last.at("build").seconds, false) && met;
    const double signal = gExtra["sheets." + std::to_string(largest) + ".signal"];
    const bool signalMet = signal <= kSignalSecondsGoal;
    std::printf("SIGTERM or SIGINT during a -clean build of %d cue sheets, early to late: the longest %.3f s to the "
                "program's end (goal <= %.1f s)%s\n",
                largest, signal, kSignalSecondsGoal, signalMet ? "" : "  MISSED");
    QivBench::PrintResult("scale.sheets.signal.seconds", "s", signal, {"<=", kSignalSecondsGoal}, signalMet);
    met = met && signalMet;
    return CheckPeaks(peaks, "sheets", "scale.sheets.peak.") && met;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv,
            "usage: scale_bench [cues (1 to 65534)...] [--sheets n,n,...] [--no-hour] [--folder path]\n",
            {{"--sheets", true}, {"--no-hour"}, {"--folder", true}});
        answer >= 0)
        return answer;
    QCoreApplication application(argc, argv);
    std::vector<int> sizes;
    std::vector<int> sheetSizes{50, 400, 3000};
    bool hour = true;
    QString workBeside = QDir::currentPath();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-hour") == 0)
            hour = false;
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            workBeside = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--sheets") == 0 && i + 1 < argc)
            sheetSizes = SizeList(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 8000, 65534};
    if (std::any_of(sizes.begin(), sizes.end(), [](int cues) { return cues < 1 || cues > 65534; })
        || std::any_of(sheetSizes.begin(), sheetSizes.end(), [](int sheets) { return sheets < 1 || sheets > 10000; })) {
        std::fprintf(stderr, "usage: scale_bench [cues (1 to 65534)...] [--sheets n,n,...] [--no-hour] [--folder path]\n");
        return 1;
    }
    QTemporaryDir folder(QDir(workBeside).absoluteFilePath(QStringLiteral("scale_bench-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "scale_bench: no work folder can be made in %s\n", workBeside.toLocal8Bit().constData());
        return 1;
    }
    const QivBench::RemovedOnInterrupt removed(folder.path().toStdString());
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
    std::vector<std::pair<int, Peaks>> peaks;
    for (int cues : sizes) {
        Steps steps;
        Peaks peak;
        if (!MeasureSize(program, work, cues, sample.peakBytes, steps, peak))
            return 1;
        PrintSteps((std::to_string(cues) + " cues in one cue sheet").c_str(), steps, cues, "cue");
        measured.emplace_back(cues, std::move(steps));
        peaks.emplace_back(cues, peak);
    }

    bool met = CheckGrowth(measured, "cue", "scale.");
    met = CheckRebuild(measured.back(), "cues", "scale.rebuild.share") && met;
    met = CheckPeaks(peaks, "cues", "scale.peak.") && met;
    const auto& [largest, last] = measured.back();
    const double build = last.at("build").seconds;
    const bool buildMet = build < kBuildSecondsGoal;
    met = met && buildMet;
    std::printf("build of %d cues: %.1f s (goal < %.0f s)%s\n", largest, build, kBuildSecondsGoal,
                buildMet ? "" : "  MISSED");
    QivBench::PrintResult("scale.build.seconds", "s", build, {"<", kBuildSecondsGoal}, buildMet);
    for (const auto& [cues, steps] : measured)
        met = CheckExtra("cues", cues, 1, steps.at("build").seconds, cues >= 8000) && met;
    met = MeasureAllSheets(program, work, sheetSizes, sample.peakBytes) && met;
    met = CheckManySheets(InMemory(work)) && met;
    if (hour) {
        bool hourMet = false;
        if (!MeasureHour(work, hourMet))
            return 1;
        met = met && hourMet;
        bool wav16Met = false;
        if (!MeasureHourWav16(program, work, sample.peakBytes, wav16Met))
            return 1;
        met = met && wav16Met;
        bool aacMet = false;
        if (!MeasureAac(work, aacMet))
            return 1;
        met = met && aacMet;
    }
    return met ? 0 : 2;
}
