#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/runtime/e2e/SampleProjectBuild.h"

// What the preview's end-to-end tests share: preview_game run as a user runs
// it, the renders it writes and the playbacks found in them.
namespace QivPreviewE2e {

// Samples of one server step at 48 kHz and 60 Hz.
constexpr std::int32_t kFrame = 800;

// The port of a game's "listening on 127.0.0.1:<port>" line, which a game
// started on port 0 prints with the port the system gave it; 0 for any
// other line.
std::uint16_t LoopbackPortOf(const std::string& line);

// preview_game as a user starts it, with its output lines at hand.
class GameProcess {
public:
    // Its standard input: a pipe the test writes to, or the null device.
    enum class Input { Pipe, Null };
    // Port 0 asks the system for a free one: the game's first line names it.
    GameProcess(std::uint16_t port, const std::string& audioOut);
    // With the arguments given, the port among them when one is wanted.
    GameProcess(const std::vector<std::string>& arguments, const std::string& audioOut, Input input = Input::Pipe);
    ~GameProcess();
    bool Started() const { return started_; }
    // Waits for an output line that begins with the text; the line.
    std::string WaitForLine(const std::string& prefix);
    std::string Errors();
    bool WaitForErrorText(const std::string& text);
    // A line on the game's input.
    void WriteLine(const std::string& line);
    // The end of the game's input.
    void CloseInput();
    // A signal to the game, as a user or a service manager sends it.
    void Signal(int number);
    // The exit code once the game ended, -1 when it did not end in time.
    int Finish();
    // Ends the game as SIGKILL or SIGTERM does, and waits for it.
    void Kill();
    void Terminate();
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    std::string Lines() const;

private:
    void Start(const QStringList& arguments, const std::string& audioOut, Input input = Input::Pipe);

    QProcess process_;
    bool started_ = false;
    std::vector<std::string> lines_;
    std::string errors_;
};

// The channels of a 32-bit float WAV file as the WAV device writes it.
struct Render {
    std::int32_t channels = 0;
    std::vector<float> samples; // interleaved
    std::vector<float> Channel(std::int32_t channel) const;
};
// The whole render, once the device closed its file.
Render ReadRender(const std::filesystem::path& path);

// The looping cue's material ("TitleLoop" of the BGM cue sheet) of a build,
// as the runtime decodes it and resamples it to the rack's rate: twenty
// seconds of the loop, longer than any playback of these tests (one pass of
// the resampler reaches no further than about 23 s).
std::vector<float> LoopMaterial(const QivTest::SampleProjectBuild& build);

// A playback in the render: where it starts (the first sample of a server
// frame), how many frames it sounds, and frame by frame its gain against
// the material and how closely it follows it (1 for the material itself at
// any gain: a playback that started again from the material's beginning
// falls far below that).
struct Segment {
    std::size_t start = 0;
    std::size_t frames = 0;
    std::vector<double> gains;
    std::vector<double> matches;
    double correlation = 0.0;
};
double Dot(const float* a, const float* b, std::size_t n);
// The loudest channel: where the preview player's sound lies.
std::int32_t LoudestChannel(const Render& render);
// Each run of sounding frames is one segment, however long: where it
// outlasts the material, it has fewer gains than frames.
std::vector<Segment> FindSegments(const std::vector<float>& out, const std::vector<float>& material);
double Db(double ratio);
// The median gain of frames [from, to) of a segment.
double GainOver(const Segment& s, std::size_t from, std::size_t to);
// Whether the segment's last `frames` frames lie within `tolerance` dB of
// `db` against its frames [2, 12), by their median: most of them sound at
// that level. Frame by frame the gain against the dry material wavers with
// what the mix does to each note.
bool HoldsLevel(const Segment& s, double db, std::size_t frames, double tolerance);
// For a playback while it grows: true once it was heard at `db` (within
// half a decibel, by HoldsLevel over ten frames) and then `frames` frames
// more. Ask the same one each time.
std::function<bool(const Segment&)> HeardFor(double db, std::size_t frames);

// A render while the device writes it: the file grows by what each server
// step renders (the WAV device writes unbuffered), so a test can wait for
// the render to reach a point of its own instead of sleeping, however fast
// the machine renders.
class GrowingRender {
public:
    explicit GrowingRender(std::filesystem::path path);
    // Reads what was written since the last read; the render so far.
    const Render& Read();
    // Server frames read so far.
    std::size_t Frames() const;
    // The playbacks on the loudest channel of what was read, from the
    // server frame `from` on (their starts count from the render's first
    // sample): a wait looks at the part it waits on alone, however long the
    // render grew.
    std::vector<Segment> Segments(const std::vector<float>& material, std::size_t from = 0) const;

private:
    std::filesystem::path path_;
    Render render_;
    std::uint64_t offset_ = 0;
    std::vector<double> energy_; // of each channel
};

// A wait's condition on a render while it grows: its n-th playback (from 0)
// reached the point, or a later one sounds already (the render's checks
// then say what went wrong).
std::function<bool()> PlaybackReaches(GrowingRender& render, const std::vector<float>& material, std::size_t n,
                                      std::function<bool(const Segment&)> reached);

// How long the e2e tests wait for a program to reach a point: a limit that
// only fails a test that would hang, even under ThreadSanitizer on two busy
// processors.
constexpr auto kPatience = std::chrono::seconds(120);

// The start of the scripts that wait for files the test makes: wait(name)
// returns once the file is in the script's folder, the current one.
extern const char* const kWaitingScript;

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// How often the part stands in the text, apart.
std::size_t Occurrences(const std::string& text, const std::string& part);

// A process whose writes past a file size fail (EFBIG), as on a full disk:
// the limit is set in the child before it runs the program, with SIGXFSZ at
// its default: the program sees the failure only because it ignores the
// signal itself.
class SizeLimitedProcess : public QProcess {
public:
    // 0: no limit.
    void SetFileSizeLimit(std::uint64_t bytes) { fileSizeLimit_ = bytes; }

protected:
    void setupChildProcess() override;

private:
    std::uint64_t fileSizeLimit_ = 0;
};

// A copy of the sample project, and QivKestoForgeC running a Python script
// on it as the sample's user.
class ToolRun {
public:
    explicit ToolRun(const std::string& script);
    ~ToolRun();
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;
    std::filesystem::path Work() const { return std::filesystem::path(folder_.path().toStdString()); }
    void SetEnvironment(const std::string& name, const std::string& value);
    // No file the program writes grows past `bytes`; set before Start.
    void SetFileSizeLimit(std::uint64_t bytes) { process_.SetFileSizeLimit(bytes); }
    // The script gets the extra arguments after "-scriptargument".
    bool Start(const std::string& scriptArgument = {});
    // Waits until the script made the file.
    bool WaitForFile(const std::string& name);
    // Waits until the condition holds, reading the program's output
    // meanwhile; false when the program ended first or the time is up.
    bool WaitFor(const std::function<bool()>& condition);
    void MakeFile(const std::string& name);
    // The exit code, -1 when the program did not end in time or crashed.
    int Finish();
    std::string Output();
    // The cue sheet's GUID as the project file writes it.
    std::string CueSheetGuid(const std::string& name);
    // The in-game KCF the tool built.
    std::filesystem::path BuiltKcf();

private:
    QTemporaryDir folder_;
    SizeLimitedProcess process_;
    std::string output_;
};

// Previewing on a game over TCP as the README's recipe sets it up. Preview
// mode connects to port 2001; a loopback address of the process's own keeps
// parallel runs apart (127.0.0.1 to 127.0.0.3 are refused there).
std::string OwnLoopbackAddress();
// The recipe's steps on a copy of the sample and the settings folder of its
// user's home (the user "sample"): the user's project settings tie the PC
// target, by its id, to a preview setting, and that setting previews at the
// address instead of the internal previewer. False when the PC target has no
// id or a file was not written.
bool SetUpTcpPreview(const std::filesystem::path& project, const std::filesystem::path& home,
                     const std::string& address);

} // namespace QivPreviewE2e
