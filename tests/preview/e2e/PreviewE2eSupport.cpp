#include "tests/preview/e2e/PreviewE2eSupport.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <utility>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "runtime/codec/QivKestoCodec.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/runtime/DecodedSound.h"

namespace QivPreviewE2e {

namespace fs = std::filesystem;
using QivPreviewTest::WaitUntil;

std::uint16_t LoopbackPortOf(const std::string& line)
{
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0)
        return 0;
    const unsigned long port = std::strtoul(line.c_str() + prefix.size(), nullptr, 10);
    return port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

GameProcess::GameProcess(std::uint16_t port, const std::string& audioOut)
{
    Start(QStringList{"--port", QString::number(port)}, audioOut);
}

GameProcess::GameProcess(const std::vector<std::string>& arguments, const std::string& audioOut, Input input)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    Start(list, audioOut, input);
}

void GameProcess::Start(const QStringList& arguments, const std::string& audioOut, Input input)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QIV_AUDIO_OUT", QString::fromStdString(audioOut));
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process_.setProcessEnvironment(environment);
    if (input == Input::Null)
        process_.setStandardInputFile(QProcess::nullDevice());
    process_.start(QIV_PREVIEW_GAME_PATH, arguments);
    started_ = process_.waitForStarted(static_cast<int>(std::chrono::milliseconds(kPatience).count()));
}

GameProcess::~GameProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

std::string GameProcess::WaitForLine(const std::string& prefix)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        while (process_.canReadLine()) {
            const std::string line = process_.readLine().trimmed().toStdString();
            lines_.push_back(line);
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        if (process_.state() == QProcess::NotRunning)
            break;
        process_.waitForReadyRead(50);
    }
    return {};
}

std::string GameProcess::Errors()
{
    errors_ += process_.readAllStandardError().toStdString();
    return errors_;
}

bool GameProcess::WaitForErrorText(const std::string& text)
{
    return WaitUntil(
        [&] {
            process_.waitForReadyRead(10);
            return Errors().find(text) != std::string::npos;
        },
        kPatience);
}

void GameProcess::WriteLine(const std::string& line)
{
    process_.write((line + "\n").c_str());
    process_.waitForBytesWritten(static_cast<int>(std::chrono::milliseconds(kPatience).count()));
}

void GameProcess::CloseInput() { process_.closeWriteChannel(); }

void GameProcess::Signal(int number)
{
    if (process_.processId() > 0)
        ::kill(static_cast<pid_t>(process_.processId()), number);
}

int GameProcess::Finish()
{
    if (process_.state() != QProcess::NotRunning &&
        !process_.waitForFinished(static_cast<int>(std::chrono::milliseconds(kPatience).count())))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void GameProcess::Kill()
{
    process_.kill();
    process_.waitForFinished(10000);
}

void GameProcess::Terminate()
{
    process_.terminate();
    if (!process_.waitForFinished(10000))
        Kill();
}

std::string GameProcess::Lines() const
{
    std::string all;
    for (const std::string& line : lines_)
        all += line + "\n";
    return all;
}

std::vector<float> Render::Channel(std::int32_t channel) const
{
    std::vector<float> out;
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += static_cast<std::size_t>(channels))
        out.push_back(samples[i]);
    return out;
}

Render ReadRender(const fs::path& path) { return GrowingRender(path).Read(); }

GrowingRender::GrowingRender(fs::path path) : path_(std::move(path)) {}

const Render& GrowingRender::Read()
{
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return render_;
    if (render_.channels == 0) {
        // The device writes the header when it opens, before any frame.
        char header[44];
        if (!in.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 || header[20] != 3 ||
            header[22] == 0)
            return render_;
        render_.channels = static_cast<unsigned char>(header[22]);
        energy_.assign(std::size_t(render_.channels), 0.0);
        offset_ = sizeof header;
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    // Whole frames only: the rest is still being written.
    const std::uint64_t block = std::uint64_t(render_.channels) * 4;
    const std::uint64_t bytes = size > offset_ ? (size - offset_) / block * block : 0;
    if (bytes == 0)
        return render_;
    const std::size_t at = render_.samples.size();
    render_.samples.resize(at + bytes / 4);
    in.seekg(static_cast<std::streamoff>(offset_));
    if (!in.read(reinterpret_cast<char*>(render_.samples.data() + at), static_cast<std::streamsize>(bytes))) {
        render_.samples.resize(at);
        return render_;
    }
    offset_ += bytes;
    for (std::size_t i = at; i < render_.samples.size(); ++i)
        energy_[i % energy_.size()] += double(render_.samples[i]) * double(render_.samples[i]);
    return render_;
}

std::size_t GrowingRender::Frames() const
{
    return render_.channels > 0 ? render_.samples.size() / std::size_t(render_.channels) / kFrame : 0;
}

std::vector<Segment> GrowingRender::Segments(const std::vector<float>& material, std::size_t from) const
{
    if (render_.channels == 0)
        return {};
    const auto channels = std::size_t(render_.channels);
    const auto loudest = std::size_t(std::max_element(energy_.begin(), energy_.end()) - energy_.begin());
    std::vector<float> out;
    for (std::size_t i = from * std::size_t(kFrame) * channels + loudest; i < render_.samples.size(); i += channels)
        out.push_back(render_.samples[i]);
    std::vector<Segment> segments = FindSegments(out, material);
    for (Segment& s : segments)
        s.start += from * std::size_t(kFrame);
    return segments;
}

std::function<bool()> PlaybackReaches(GrowingRender& render, const std::vector<float>& material, std::size_t n,
                                      std::function<bool(const Segment&)> reached)
{
    return [&render, &material, n, reached = std::move(reached)] {
        render.Read();
        const std::vector<Segment> segments = render.Segments(material);
        return segments.size() > n + 1 || (segments.size() == n + 1 && reached(segments[n]));
    };
}

std::vector<float> LoopMaterial(const QivTest::SampleProjectBuild& build)
{
    const fs::path file = build.EncodedMaterial("BGM", "title_theme_loop.wav");
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const QivKestoCodecInterface* codec = nullptr;
    qivKestoCodecWave_GetInterface(&codec);
    CodecDriveOptions options;
    options.maxChannels = 1;
    options.sampleCap = 22050 * 20;
    return QivTest::DecodeToRackRate(codec, bytes, 22050, options);
}

double Dot(const float* a, const float* b, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(a[i]) * double(b[i]);
    return sum;
}

// The loudest channel: where the preview player's sound lies.
std::int32_t LoudestChannel(const Render& render)
{
    std::int32_t best = 0;
    double energy = -1.0;
    for (std::int32_t c = 0; c < render.channels; ++c) {
        const std::vector<float> ch = render.Channel(c);
        const double e = Dot(ch.data(), ch.data(), ch.size());
        if (e > energy) {
            energy = e;
            best = c;
        }
    }
    return best;
}

std::vector<Segment> FindSegments(const std::vector<float>& out, const std::vector<float>& material)
{
    std::vector<Segment> segments;
    const std::size_t frames = out.size() / kFrame;
    std::size_t f = 0;
    while (f < frames) {
        const float* frame = out.data() + f * kFrame;
        if (Dot(frame, frame, kFrame) < 1e-6) {
            ++f;
            continue;
        }
        Segment s;
        s.start = f * kFrame;
        const std::size_t n = std::min({std::size_t(4 * kFrame), material.size(), out.size() - s.start});
        const double e = Dot(material.data(), material.data(), n);
        const double o = Dot(out.data() + s.start, out.data() + s.start, n);
        s.correlation = Dot(out.data() + s.start, material.data(), n) / std::sqrt(e * o);
        for (std::size_t j = 0; f + j < frames; ++j) {
            const float* got = out.data() + (f + j) * kFrame;
            const double energy = Dot(got, got, kFrame);
            if (energy < 1e-9)
                break;
            ++s.frames;
            if ((j + 1) * kFrame > material.size())
                continue;
            const float* want = material.data() + j * kFrame;
            const double wanted = Dot(want, want, kFrame);
            const double along = Dot(got, want, kFrame);
            s.gains.push_back(wanted > 0.0 ? along / wanted : 0.0);
            s.matches.push_back(wanted > 0.0 ? along / std::sqrt(energy * wanted) : 0.0);
        }
        f += s.frames;
        segments.push_back(s);
    }
    return segments;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// The median gain of frames [from, to) of a segment.
double GainOver(const Segment& s, std::size_t from, std::size_t to)
{
    std::vector<double> g(s.gains.begin() + static_cast<std::ptrdiff_t>(from),
                          s.gains.begin() + static_cast<std::ptrdiff_t>(std::min(to, s.gains.size())));
    std::sort(g.begin(), g.end());
    return g.empty() ? 0.0 : g[g.size() / 2];
}

bool HoldsLevel(const Segment& s, double db, std::size_t frames, double tolerance)
{
    if (frames == 0 || s.gains.size() < 12 + frames)
        return false;
    const double reference = GainOver(s, 2, 12);
    const double level = GainOver(s, s.gains.size() - frames, s.gains.size());
    return reference > 0.0 && level > 0.0 && std::abs(Db(level / reference) - db) <= tolerance;
}

std::function<bool(const Segment&)> HeardFor(double db, std::size_t frames)
{
    return [db, frames, heard = std::size_t(0)](const Segment& s) mutable {
        if (heard == 0 && HoldsLevel(s, db, 10, 0.5))
            heard = s.gains.size();
        return heard != 0 && s.gains.size() >= heard + frames;
    };
}

// --- The tool run ---------------------------------------------------------------

const char* const kWaitingScript = R"(import os, time
import qivkfscript as kf
os.chdir(os.path.dirname(kf.call('get_script_file_path')))

def wait(name):
    for _ in range(2400):
        if os.path.exists(name):
            return
        time.sleep(0.05)
    raise RuntimeError('no ' + name)

)";

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return !out.fail();
}

} // namespace

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// In the child between fork and exec: async-signal-safe calls only.
void SizeLimitedProcess::setupChildProcess()
{
    if (fileSizeLimit_ == 0)
        return;
    // At its default, as a shell starts it: the program itself must turn
    // the signal into a failed write.
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{static_cast<rlim_t>(fileSizeLimit_), static_cast<rlim_t>(fileSizeLimit_)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

ToolRun::ToolRun(const std::string& script)
{
    namespace fs = std::filesystem;
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    fs::copy(fs::path(fixtures != nullptr ? fixtures : "../../fixtures") / "../../examples/SampleGame",
             Work() / "SampleGame", fs::copy_options::recursive);
    std::ofstream(Work() / "t.py") << script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString((Work() / "home").string());
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("USER", "sample");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QString::fromStdString(Work().string()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

ToolRun::~ToolRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void ToolRun::SetEnvironment(const std::string& name, const std::string& value)
{
    QProcessEnvironment environment = process_.processEnvironment();
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_.setProcessEnvironment(environment);
}

bool ToolRun::Start(const std::string& scriptArgument)
{
    QStringList arguments{"SampleGame/SampleGame.ksfgproject", "-workunitall", "-script", "t.py",
                          "-scriptplugintype", "python3.11"};
    if (!scriptArgument.empty())
        arguments << "-scriptargument" << QString::fromStdString(scriptArgument);
    process_.start(QIV_PROGRAM_PATH, arguments);
    return process_.waitForStarted(static_cast<int>(std::chrono::milliseconds(kPatience).count()));
}

bool ToolRun::WaitForFile(const std::string& name)
{
    return WaitFor([&] { return std::filesystem::exists(Work() / name); });
}

bool ToolRun::WaitFor(const std::function<bool()>& condition)
{
    // Reading meanwhile keeps the program from blocking on a full pipe.
    return QivPreviewTest::WaitUntil(
               [&] {
                   process_.waitForReadyRead(20);
                   output_ += process_.readAll().toStdString();
                   return condition() || process_.state() == QProcess::NotRunning;
               },
               kPatience) &&
           condition();
}

void ToolRun::MakeFile(const std::string& name) { std::ofstream(Work() / name) << ""; }

int ToolRun::Finish()
{
    if (!process_.waitForFinished(120000))
        return -1;
    output_ += process_.readAll().toStdString();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::string ToolRun::Output()
{
    output_ += process_.readAll().toStdString();
    return output_;
}

std::string ToolRun::CueSheetGuid(const std::string& name)
{
    const std::string unit = ReadAll(Work() / "SampleGame/WorkUnits/Music/Music.ksfgunit");
    std::smatch match;
    const std::regex pattern("SelkaName=\"" + name + "\"[^>]*OoUniqId=\"([0-9a-f-]+)\"");
    return std::regex_search(unit, match, pattern) ? match[1].str() : "";
}

std::filesystem::path ToolRun::BuiltKcf()
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Work() / "SampleGame/SampleGame_Cache"))
        if (entry.path().extension() == ".kcf" && entry.path().parent_path().filename() == "inGamePreview")
            return entry.path();
    return {};
}

// --- Previewing over TCP ---------------------------------------------------------

std::string OwnLoopbackAddress()
{
    const auto pid = static_cast<unsigned>(getpid());
    return "127.77." + std::to_string(1 + (pid >> 8) % 250) + "." + std::to_string(4 + pid % 250);
}

bool SetUpTcpPreview(const fs::path& project, const fs::path& home, const std::string& address)
{
    const std::string global = ReadAll(project / "SampleGame.ksfgglobal");
    std::smatch pc;
    if (!std::regex_search(global, pc, std::regex("<Selka SelkaName=\"PC\" OoUniqId=\"([0-9a-f-]+)\"")))
        return false;
    const std::string id = pc[1];

    bool written = WriteAll(project / "SampleGame_sample.user_settings", R"xml(<?xml version="1.0" encoding="UTF-8"?>
<SelkaTrees ObjectTypeExpression="Full" BinaryEncodingType="Base64" FileVersion="3" FileRevision="0">
  <SelkaTree SelkaName="(no name)">
    <Selka SelkaName="UserSettings" CurrentBusMap="/QivKestoForgeV2Root/GlobalSettings/BusMap/BusMapforCue/Dry" CurrentDefaultValuePresetName="Default" CurrentPreviewTargetConfig="/QivKestoForgeV2Root/GlobalSettings/TargetConfigs/PC" CurrentTargetConfig="/QivKestoForgeV2Root/GlobalSettings/TargetConfigs/PC" FormatVersion="Ver.1.04.00" VersionInfoV3="Ver.3.54.08" SelkaType="Qivx.QivKestoForge.KfCore.KfOoUserSettings">
      <Selka SelkaName="TargetPreviewSettingMapFolder" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMapFolder">
        <Selka SelkaName="PC" TargetConfigUniqId=")xml" + id + R"xml(" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMap"/>
      </Selka>
    </Selka>
  </SelkaTree>
</SelkaTrees>
)xml");

    const fs::path settings = home / "data/QIVTONE/Zel2/QivKestoForge/Config_1_10_00";
    std::error_code error;
    fs::create_directories(settings, error);
    written = WriteAll(settings / "QivKestoForgePreview.setting", R"xml(<?xml version="1.0" encoding="UTF-8"?>
<SelkaTrees ObjectTypeExpression="Full" BinaryEncodingType="Base64" FileVersion="3" FileRevision="0">
  <SelkaTree SelkaName="(no name)">
    <Selka SelkaName="PreviewSetting" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingFolder">
      <Selka SelkaName="PC" IpAddress=")xml" + address + R"xml(" IsConnectInteriorLibrary="False" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPc"/>
    </Selka>
  </SelkaTree>
</SelkaTrees>
)xml") && written;
    return written && !error;
}

} // namespace QivPreviewE2e
