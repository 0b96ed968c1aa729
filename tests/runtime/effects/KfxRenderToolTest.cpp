// kfx_render against outside references: sox makes the inputs and measures
// the outputs; a short script measures reverberation times.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>


#include "runtime/wave/QivWaveStream.h"
#include "tests/runtime/voice/VoiceTestSupport.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/OwnHome.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string output;
};

// What a shell line writes on its standard output, and its exit code.
ToolRun RunShell(const std::string& line)
{
    ToolRun run{-1, {}};
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
    if (!pipe)
        return run;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), int(buffer.size()), pipe.get()) != nullptr)
        run.output += buffer.data();
    const int status = pclose(pipe.release());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The command's output, its errors too unless `errors` is false.
ToolRun Capture(const std::string& command, bool errors = true)
{
    return RunShell(command + (errors ? " 2>&1" : " 2>/dev/null"));
}

// Runs the tool in a folder of its own.
class KfxRenderFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = QivTest::OwnFolder("kfx");
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    std::string Path(const std::string& name) const { return std::string("'").append((folder_ / name).string()).append("'"); }
    ToolRun Render(const std::string& effect, const std::string& in, const std::string& out, const std::string& args)
    {
        return Capture(std::string(QIV_KFX_RENDER_PATH) + " " + effect + " " + Path(in) + " " + Path(out) + " " + args);
    }
    // The same, with only what the tool writes on its standard error.
    ToolRun RenderErrors(const std::string& effect, const std::string& in, const std::string& out,
                         const std::string& args)
    {
        return RunShell(std::string(QIV_KFX_RENDER_PATH) + " " + effect + " " + Path(in) + " " + Path(out) + " " +
                        args + " 2>&1 >/dev/null");
    }
    void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& wave)
    {
        std::FILE* f = std::fopen((folder_ / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(wave.data(), 1, wave.size(), f), wave.size());
        ASSERT_EQ(std::fclose(f), 0);
    }
    // A 16-bit WAV at 48 kHz written by hand, so nothing else sounds.
    void WriteWave(const std::string& name, const std::vector<std::vector<std::int16_t>>& channels)
    {
        WriteBytes(name, MakeWav16(std::int32_t(channels.size()), 48000, channels));
    }
    // The same with 32-bit float samples, stored as they are given.
    void WriteFloatWave(const std::string& name, const std::vector<std::vector<float>>& channels)
    {
        WriteBytes(name, MakeWavFloat(std::int32_t(channels.size()), 48000, channels));
    }
    // Each channel's sample of the largest magnitude, its sign kept.
    std::vector<float> Peaks(const std::string& name)
    {
        std::vector<float> peaks;
        WSTM_Initialize();
        if (WstmHn wave = WSTM_Open((folder_ / name).c_str())) {
            const auto channels = std::size_t(WSTM_GetNumChannels(wave));
            std::vector<float> samples(std::size_t(WSTM_GetNumSamples(wave)) * channels);
            if (WSTM_GetFloatFrames(wave, samples.data(), WSTM_GetNumSamples(wave)) == WSTM_GetNumSamples(wave)) {
                peaks.assign(channels, 0.0F);
                for (std::size_t i = 0; i < samples.size(); ++i)
                    if (std::fabs(samples[i]) > std::fabs(peaks[i % channels]))
                        peaks[i % channels] = samples[i];
            }
            WSTM_Close(wave);
        }
        WSTM_Finalize();
        return peaks;
    }
    fs::path folder_;
};

// Checks against sox, which measures what the tool renders.
class KfxRenderTool : public KfxRenderFiles {
protected:
    void SetUp() override
    {
        if (Capture("sox --version").status != 0)
            GTEST_SKIP() << "sox is not installed";
        KfxRenderFiles::SetUp();
    }
    // A figure of `sox <file> -n <effects> stats`, such as "RMS lev dB".
    double Stat(const std::string& file, const std::string& effects, const std::string& name)
    {
        const ToolRun run = Capture("sox " + Path(file) + " -n " + effects + " stats");
        const std::size_t at = run.output.find(name);
        EXPECT_NE(at, std::string::npos) << run.output;
        return at == std::string::npos ? NAN : std::atof(run.output.c_str() + at + name.size());
    }
    // The first frame whose sample on `channel` reaches `level`, -1 for none.
    std::int64_t FirstLoud(const std::string& name, std::int32_t channel, double level)
    {
        WSTM_Initialize();
        WstmHn wave = WSTM_Open((folder_ / name).c_str());
        std::int64_t found = -1;
        if (wave != nullptr) {
            std::vector<std::int32_t> frame(std::size_t(WSTM_GetNumChannels(wave)));
            for (std::int64_t f = 0; found < 0 && f < WSTM_GetNumSamples(wave) &&
                                     WSTM_GetSamples(wave, frame.data(), std::int32_t(frame.size())) >= 0;
                 ++f)
                if (std::fabs(double(frame[std::size_t(channel)]) / 2147483648.0) >= level)
                    found = f;
            WSTM_Close(wave);
        }
        WSTM_Finalize();
        return found;
    }
};

TEST_F(KfxRenderTool, PeakingBiquadRaisesItsBandAndLeavesOthers)
{
    for (const auto& [hz, gain, tolerance] : {std::array<double, 3>{1000, 6.02, 0.2}, {100, 0.0, 0.5}}) {
        const std::string in = "sine" + std::to_string(int(hz)) + ".wav";
        ASSERT_EQ(Capture("sox -n -r 48000 -c 1 -b 16 " + Path(in) + " synth 1 sine " + std::to_string(hz) +
                          " vol 0.25")
                      .status,
                  0);
        const ToolRun run = Render("QIVTONE/Biquad", in, "eq.wav", "0=5 1=1000 2=1 3=2");
        ASSERT_EQ(run.status, 0) << run.output;
        const double before = Stat(in, "trim 0.2 0.6", "RMS lev dB");
        const double after = Stat("eq.wav", "trim 0.2 0.6", "RMS lev dB");
        EXPECT_NEAR(after - before, gain, tolerance) << hz << " Hz";
    }
}

TEST_F(KfxRenderTool, BandpassNarrowerThanOneHertzPassesTheSine)
{
    ASSERT_EQ(Capture("sox -n -r 48000 -c 2 -b 16 " + Path("in.wav") + " synth 0.5 sine 440 vol 0.3").status, 0);
    const ToolRun run = Render("QIVTONE/Bandpass", "in.wav", "out.wav", "0=1000 1=1000.5");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NEAR(Stat("out.wav", "trim 0 0.5", "RMS lev dB"), Stat("in.wav", "", "RMS lev dB"), 0.01);
}

TEST_F(KfxRenderTool, ReverbDecaysInItsReverbTime)
{
    // One full-scale sample and half a second of zeros.
    std::vector<std::int16_t> click(24000, 0);
    click[0] = 32767;
    WriteWave("impulse.wav", {click, click});
    const ToolRun run = Render("QIVTONE/Reverb", "impulse.wav", "ir.wav", "c0=100 c1=20 c2=0 0=1000 1=10 2=20");
    ASSERT_EQ(run.status, 0) << run.output;
    const ToolRun decay = Capture(std::string("python3 ") + QIV_EFFECT_TEST_DIR + "/decay_time.py " + Path("ir.wav"));
    ASSERT_EQ(decay.status, 0) << decay.output;
    EXPECT_NEAR(std::atof(decay.output.c_str()), 1.0, 0.2) << decay.output;

    // Reverb time 0: the output ends one pre-delay after the input's last
    // sound; a second of reverb time rings a second longer.
    ASSERT_EQ(Capture("sox -n -r 48000 -c 2 -b 16 " + Path("tone.wav") + " synth 0.5 sine 440 vol 0.3").status, 0);
    for (const auto& [time, tail] : {std::pair<const char*, long>{"0", 960}, {"1000", 960 + 48000}}) {
        const ToolRun tailRun =
            Render("QIVTONE/Reverb", "tone.wav", "tail.wav", std::string("c0=100 c1=20 c2=0 0=") + time + " 1=10 2=20");
        ASSERT_EQ(tailRun.status, 0) << tailRun.output;
        const long samples = std::atol(Capture("soxi -s " + Path("tail.wav"), false).output.c_str());
        EXPECT_GE(samples, 24000 + tail) << time;
        EXPECT_LE(samples, 24000 + tail + 2 * 256) << time;
    }
}

TEST_F(KfxRenderTool, BadArgumentsEndWithALineNamingThem)
{
    ASSERT_EQ(Capture("sox -n -r 48000 -c 1 -b 16 " + Path("in.wav") + " synth 0.1 sine 440").status, 0);
    const struct {
        std::string effect, in, args, named;
    } cases[] = {
        {"QIVTONE/NoSuchEffect", "in.wav", "", "QIVTONE/NoSuchEffect"},
        {"QIVTONE/Biquad", "missing.wav", "", "missing.wav"},
        {"QIVTONE/Biquad", "in.wav", "4=1", "parameter index 4"},
        {"QIVTONE/Biquad", "in.wav", "x=1", "x"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Render(c.effect, c.in, "out.wav", c.args);
        EXPECT_EQ(run.status, 1) << c.named;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
        // The runtime's own messages (the wave reader's) may stand before it.
        const std::vector<std::string> lines = Lines(run.output);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                      return line.rfind("kfx_render: ", 0) == 0;
                  }),
                  1)
            << run.output;
    }
}

TEST_F(KfxRenderTool, DelayMatchesSoxDelayAndDistortionClipsAtItsLevel)
{
    ASSERT_EQ(Capture("sox -n -r 48000 -c 2 -b 32 -e floating-point " + Path("in.wav") + " synth 0.5 sine 440 vol 0.5")
                  .status,
              0);
    ToolRun run = Render("QIVTONE/Delay", "in.wav", "delayed.wav", "c0=200 0=50");
    ASSERT_EQ(run.status, 0) << run.output;
    // sox's delay pads the start with 50 ms of silence: the same samples.
    ASSERT_EQ(Capture("sox " + Path("in.wav") + " " + Path("reference.wav") + " delay 0.05 0.05 trim 0 0.5").status, 0);
    ASSERT_EQ(Capture("sox " + Path("delayed.wav") + " " + Path("cut.wav") + " trim 0 0.5").status, 0);
    const ToolRun difference =
        Capture("sox -m -v 1 " + Path("cut.wav") + " -v -1 " + Path("reference.wav") + " -n stats");
    const std::size_t at = difference.output.find("Pk lev dB");
    ASSERT_NE(at, std::string::npos) << difference.output;
    EXPECT_LT(std::atof(difference.output.c_str() + at + 9), -100.0) << difference.output;

    run = Render("QIVTONE/Distortion", "in.wav", "clipped.wav", "0=48 1=0 2=1 3=1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NEAR(Stat("clipped.wav", "", "Pk lev dB"), 20.0 * std::log10(std::pow(10.0, -48.0 / 40.0)), 0.01);
}

// Effects that hold or convert what they store take every index below their
// parameter count, and none beyond it.
TEST_F(KfxRenderTool, MatricesAndTheHeadphoneSurroundTakeTheirParameters)
{
    // A sine on the left only.
    // Undithered, so the right channel holds zeros.
    ASSERT_EQ(
        Capture("sox -D -n -r 48000 -c 2 -b 16 " + Path("in2.wav") + " synth 0.5 sine 440 vol 0.5 remix 1 0").status,
        0);
    const double level = Stat("in2.wav", "remix 1", "RMS lev dB");
    for (const char* matrix : {"QIVTONE/Matrix", "QIVTONE/Matrix16"}) {
        const ToolRun run = Render(matrix, "in2.wav", "swapped.wav", "c0=2 c1=2 0=0 1=1 2=1 3=0");
        ASSERT_EQ(run.status, 0) << matrix << ": " << run.output;
        EXPECT_LT(Stat("swapped.wav", "remix 1", "RMS lev dB"), -100.0) << matrix;
        EXPECT_NEAR(Stat("swapped.wav", "remix 2", "RMS lev dB"), level, 0.01) << matrix;
        const ToolRun beyond = Render(matrix, "in2.wav", "swapped.wav", "c0=2 c1=2 4=1");
        EXPECT_EQ(beyond.status, 1) << matrix;
        EXPECT_NE(beyond.output.find("parameter index 4 is outside the parameters of"), std::string::npos)
            << beyond.output;
    }

    // Output gain in dB: -6 dB below the render at 0 dB.
    ASSERT_EQ(Capture("sox -n -r 48000 -c 2 -b 16 " + Path("both.wav") + " synth 0.5 sine 440 vol 0.3").status, 0);
    ToolRun run = Render("QIVTONE/HeadphoneVirtualSurround", "both.wav", "full.wav", "0=0 1=0");
    ASSERT_EQ(run.status, 0) << run.output;
    run = Render("QIVTONE/HeadphoneVirtualSurround", "both.wav", "lower.wav", "0=-6");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NEAR(Stat("lower.wav", "trim 0.1 0.3", "RMS lev dB") - Stat("full.wav", "trim 0.1 0.3", "RMS lev dB"), -6.0,
                0.01);
    EXPECT_EQ(Render("QIVTONE/HeadphoneVirtualSurround", "both.wav", "lower.wav", "2=-6").status, 1);
}

// The IR reverb convolves with the responses given as files: an impulse
// 100 ms into the response moves the click 100 ms on.
TEST_F(KfxRenderTool, TheIrReverbConvolvesWithTheResponseFilesItIsGiven)
{
    std::vector<std::int16_t> click(24000, 0);
    click[0] = 32767;
    WriteWave("click.wav", {click, click});
    std::vector<std::int16_t> now(4800, 0);
    now[0] = 32767;
    std::vector<std::int16_t> later(9600, 0);
    later[4800] = 32767;
    WriteWave("now.wav", {now});
    WriteWave("later.wav", {later});
    // Only the wet signal, at full response gain.
    const std::string wet = " 0=0 1=1 2=1";
    ToolRun run = Render("QIVTONE/IRReverb", "click.wav", "direct.wav", "ir=" + Path("now.wav") + wet);
    ASSERT_EQ(run.status, 0) << run.output;
    run = Render("QIVTONE/IRReverb", "click.wav", "moved.wav",
                 "ir=" + Path("now.wav") + " ir=" + Path("later.wav") + wet + " 12=1");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::int64_t direct = FirstLoud("direct.wav", 0, 0.3);
    ASSERT_GE(direct, 0);
    EXPECT_LE(direct, 2 * 1024);
    EXPECT_EQ(FirstLoud("moved.wav", 0, 0.3), direct + 4800);

    // A response only the IR reverb takes, with the channels it takes.
    WriteWave("three.wav", {now, now, now});
    const struct {
        std::string effect, args, named;
    } refused[] = {
        {"QIVTONE/Biquad", "ir=" + Path("now.wav"), "QIVTONE/IRReverb"},
        {"QIVTONE/IRReverb", "ir=" + Path("three.wav"), "three.wav"},
        {"QIVTONE/IRReverb", "ir=" + Path("missing.wav"), "missing.wav"},
    };
    for (const auto& c : refused) {
        run = Render(c.effect, "click.wav", "out.wav", c.args);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    }
}

// An input or an impulse response that is damaged, or no file at all, ends
// the tool with its line naming the file; none blocks it or reads without
// end. The system's time-out only bounds a hang.
TEST_F(KfxRenderTool, AnInputOrResponseThatIsNoWaveEndsTheToolNamingIt)
{
    std::vector<std::int16_t> click(4800, 0);
    click[0] = 32767;
    WriteWave("click.wav", {click});
    WriteWave("good.wav", {click});
    std::string good;
    {
        std::ifstream file(folder_ / "good.wav", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    for (const QivTest::DamageKind kind : QivTest::AllDamageKinds()) {
        if (kind == QivTest::DamageKind::Truncated)
            continue; // a wave cut short still plays what it holds
        SCOPED_TRACE(QivTest::DamageName(kind));
        const std::string path = (folder_ / "damaged.wav").string();
        if (!QivTest::MakeDamaged(path, kind, good))
            continue; // no permission means nothing to root
        for (const bool response : {false, true}) {
            const std::string command = "timeout 120 " + std::string(QIV_KFX_RENDER_PATH) + " QIVTONE/IRReverb " +
                                        Path(response ? "click.wav" : "damaged.wav") + " " + Path("out.wav") +
                                        (response ? " ir=" + Path("damaged.wav") : std::string()) + " 0=0 1=1 2=1";
            const ToolRun run = Capture(command);
            EXPECT_EQ(run.status, 1) << (response ? "ir=" : "input ") << run.output;
            EXPECT_NE(run.output.find("kfx_render: "), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(path), std::string::npos) << run.output;
        }
    }
}

// Float files pass their samples unchanged, beyond full scale too: in the
// input, in an impulse response and in the output. Integer files scale as
// they always have (-32768 is -1 exactly).
TEST_F(KfxRenderFiles, FloatSamplesBeyondFullScaleKeepTheirValues)
{
    std::vector<float> impulse(4800, 0.0F);
    impulse[0] = 0.25F;
    std::vector<float> loud(1000, 0.0F);
    loud[10] = 1.5F;
    std::vector<float> response(512, 0.0F);
    response[0] = 1.5F;
    // A stereo response whose right side dips below full scale.
    std::vector<float> left(2048, 0.0F);
    std::vector<float> right(2048, 0.0F);
    left[0] = 0.5F;
    left[700] = -0.25F;
    right[0] = -1.019F;
    right[1500] = 0.125F;
    std::vector<std::int16_t> lowest(1000, 0);
    lowest[10] = -32768;
    WriteFloatWave("impulse.wav", {impulse, impulse});
    WriteFloatWave("loud.wav", {loud, std::vector<float>(loud.size(), 0.0F)});
    WriteFloatWave("response.wav", {response});
    WriteFloatWave("stereo.wav", {left, right});
    WriteWave("lowest.wav", {lowest, lowest});
    // The IR reverb wet only, each side convolved with its own response and
    // returned to its own channel at full level.
    const std::string wet = " 0=0 1=1 2=1 3=1 4=1 8=1";
    const struct {
        std::string effect, in, args;
        std::vector<float> peaks;
    } cases[] = {
        {"QIVTONE/IRReverb", "impulse.wav", "ir=" + Path("response.wav") + wet, {0.375F, 0.375F}},
        {"QIVTONE/IRReverb", "impulse.wav", "ir=" + Path("stereo.wav") + wet, {0.125F, -0.25475F}},
        {"QIVTONE/Matrix", "loud.wav", "c0=1 c1=1 0=0.5", {0.75F, 0.0F}},
        {"QIVTONE/Matrix", "loud.wav", "c0=1 c1=1 0=1", {1.5F, 0.0F}},
        {"QIVTONE/Matrix", "lowest.wav", "c0=2 c1=2 0=0.5 1=0 2=0 3=0.25", {-0.5F, -0.25F}},
    };
    for (const auto& c : cases) {
        const ToolRun run = Render(c.effect, c.in, "out.wav", c.args);
        ASSERT_EQ(run.status, 0) << c.effect << " " << c.args << ": " << run.output;
        const std::vector<float> peaks = Peaks("out.wav");
        ASSERT_EQ(peaks.size(), c.peaks.size()) << c.args;
        for (std::size_t channel = 0; channel < peaks.size(); ++channel)
            EXPECT_NEAR(peaks[channel], c.peaks[channel], 1e-6) << c.effect << " " << c.args << ", channel " << channel;
    }
}

// The runtime's warnings and errors reach standard error as it reports them;
// a warning leaves the exit code 0, a failure ends with the tool's own line.
TEST_F(KfxRenderFiles, TheRuntimesWarningsAndErrorsGoToStandardError)
{
    std::vector<std::int16_t> click(4800, 0);
    click[0] = 16384;
    std::vector<std::int16_t> response(512, 0);
    response[0] = 16384;
    WriteWave("click.wav", {click, click});
    WriteWave("mono.wav", {click});
    WriteWave("response.wav", {response});
    // A data chunk that declares more than the file holds.
    std::vector<std::uint8_t> truncated = MakeWav16(1, 48000, {click});
    truncated.resize(truncated.size() - 100);
    WriteBytes("truncated.wav", truncated);
    const std::string ir = "ir=" + Path("response.wav");
    const struct {
        std::string effect, in, args;
        int status;
        std::string message; // every line but the tool's own; none for a clean run
    } cases[] = {
        {"QIVTONE/IRReverb", "click.wav", ir, 0, ""},
        {"QIVTONE/IRReverb", "click.wav", ir + " 12=1",
         0, "W2020111901:Set IR index is out of range of the list. 0 is set for IR index instead."},
        {"QIVTONE/IRReverb", "click.wav", "", 0, "W20220202:IR Reverb is not initialized correctly."},
        {"QIVTONE/Matrix", "truncated.wav", "c0=1 c1=1", 0, "W2026121703 : Data chunk is truncated."},
        {"QIVTONE/HeadphoneVirtualSurround", "mono.wav", "", 1,
         "E2018072698:Virtual Surround Effect requires stereo output."},
    };
    for (const auto& c : cases) {
        const ToolRun run = RenderErrors(c.effect, c.in, "out.wav", c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
        std::vector<std::string> lines = Lines(run.output);
        if (c.status != 0) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("kfx_render: ", 0), 0U) << run.output;
            lines.pop_back();
        }
        EXPECT_EQ(lines.empty(), c.message.empty()) << c.args << ": " << run.output;
        for (const std::string& line : lines)
            EXPECT_EQ(line, c.message) << c.args;
    }
}


// A block align wider than the channels' samples is refused, naming the
// file, rather than read at that stride as noise.
TEST_F(KfxRenderFiles, ABlockAlignThatContradictsTheFormatIsRefused)
{
    std::vector<std::int16_t> sine(4800);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::int16_t(16000.0 * std::sin(double(i) * 0.05));
    for (const std::uint8_t blockAlign : {3, 4}) {
        SCOPED_TRACE(int(blockAlign));
        std::vector<std::uint8_t> wave = MakeWav16(1, 48000, {sine});
        ASSERT_EQ(std::string(wave.begin() + 12, wave.begin() + 16), "fmt ");
        wave[32] = blockAlign;
        WriteBytes("odd.wav", wave);
        const ToolRun run = Render("QIVTONE/Matrix", "odd.wav", "out.wav", "c0=1");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("kfx_render: the block align of " + (folder_ / "odd.wav").string() + " is " +
                                  std::to_string(blockAlign) + " bytes, not the 2 of its channels and bits"),
                  std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(folder_ / "out.wav"));
    }
}

// A preview bridge without its plug-in writes nothing, and the tool goes on
// with its input as a bus does: the sound comes out as it went in, no longer.
TEST_F(KfxRenderFiles, APreviewBridgeWithoutItsPluginPassesTheInputThrough)
{
    std::vector<std::int16_t> left(4800);
    std::vector<std::int16_t> right(4800);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::int16_t(16000.0 * std::sin(double(i) * 0.05));
        right[i] = std::int16_t(-8000.0 * std::sin(double(i) * 0.02));
    }
    WriteWave("in.wav", {left, right});
    const std::vector<float> in = Peaks("in.wav");
    ASSERT_EQ(in.size(), 2u);
    for (const char* bridge : {"QIVTONE/VST3BridgeForPreviewer", "QIVTONE/VST2_4BridgeForPreviewer"}) {
        SCOPED_TRACE(bridge);
        // The file the bridge before wrote is not this one's.
        fs::remove(folder_ / "out.wav");
        const ToolRun run = Render(bridge, "in.wav", "out.wav", "");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Peaks("out.wav"), in);
        WSTM_Initialize();
        WstmHn out = WSTM_Open((folder_ / "out.wav").c_str());
        ASSERT_NE(out, nullptr);
        // Whole blocks of 256 frames: the block the input ends in, no tail.
        EXPECT_EQ(WSTM_GetNumSamples(out), 4864);
        WSTM_Close(out);
        WSTM_Finalize();
    }
}

// Past a shell's file-size limit the output's write fails and the tool says
// so, instead of the limit's signal ending it without a word.
TEST_F(KfxRenderFiles, AWritePastTheFileSizeLimitFailsWithAMessage)
{
    WriteWave("long.wav", {std::vector<std::int16_t>(48000, 1000), std::vector<std::int16_t>(48000, -1000)});
    const ToolRun run = RunShell("ulimit -f 64 && " + std::string(QIV_KFX_RENDER_PATH) + " QIVTONE/Matrix " +
                                 Path("long.wav") + " " + Path("out.wav") + " c0=2 c1=2 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("kfx_render: cannot write the WAV file " + (folder_ / "out.wav").string()),
              std::string::npos)
        << run.output;
}

}  // namespace
