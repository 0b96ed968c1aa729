// kfx_render against outside references: sox makes the inputs and measures
// the outputs; a short script measures reverberation times.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string output;
};

// The command's output, its errors too unless `errors` is false.
ToolRun Capture(const std::string& command, bool errors = true)
{
    ToolRun run{-1, {}};
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + (errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r"),
                                               pclose);
    if (!pipe)
        return run;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), int(buffer.size()), pipe.get()) != nullptr)
        run.output += buffer.data();
    const int status = pclose(pipe.release());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class KfxRenderTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Capture("sox --version").status != 0)
            GTEST_SKIP() << "sox is not installed";
        folder_ = fs::temp_directory_path() / ("qiv-kfx-" + std::to_string(::getpid()));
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
    // A figure of `sox <file> -n <effects> stats`, such as "RMS lev dB".
    double Stat(const std::string& file, const std::string& effects, const std::string& name)
    {
        const ToolRun run = Capture("sox " + Path(file) + " -n " + effects + " stats");
        const std::size_t at = run.output.find(name);
        EXPECT_NE(at, std::string::npos) << run.output;
        return at == std::string::npos ? NAN : std::atof(run.output.c_str() + at + name.size());
    }
    fs::path folder_;
};

} // namespace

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
    // A WAV of one full-scale sample and half a second of zeros, written by
    // hand so nothing else sounds.
    std::vector<std::int16_t> click(24000, 0);
    click[0] = 32767;
    const std::vector<std::uint8_t> wave = MakeWav16(2, 48000, {click, click});
    {
        std::FILE* f = std::fopen((folder_ / "impulse.wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(wave.data(), 1, wave.size(), f), wave.size());
        ASSERT_EQ(std::fclose(f), 0);
    }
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
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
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
