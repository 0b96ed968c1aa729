// The sample's mix as a game hears it: the sample built for PC by the
// program, its KCF's DSP bus setting attached to rack 0 by the calls the
// game program makes, cues rendered into a WAV file. What the render must
// show is computed here from the KCF's values (the equaliser's band, the
// reverb's times, the snapshot's volumes) with the design formulas, not with
// the runtime's filters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

namespace fs = std::filesystem;
using QivTest::SampleProjectBuild;
using QivTest::SampleSession;

constexpr double kRate = 48000.0;
constexpr std::int32_t kBiquad = 0, kPeaking = 5;

// A bus of the attached setting or of one of its snapshots, as the KCF holds
// it: its volume and the values of its effects by name.
struct KcfBus {
    float volume = 1.0F;
    std::vector<std::pair<std::string, std::vector<float>>> effects;
    const std::vector<float>* Effect(const char* name) const
    {
        for (const auto& [effect, values] : effects)
            if (effect == name)
                return &values;
        return nullptr;
    }
};

KcfBus ReadBus(const std::uint16_t* rows, std::int32_t count, const char* name)
{
    KcfBus found;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoKcfBus bus{};
        const char* busName = qivKestoKcf_GetBus(rows[i], &bus) != 0 ? qivKestoKcf_GetBusName(bus.nameIndex) : nullptr;
        if (busName == nullptr || std::strcmp(busName, name) != 0)
            continue;
        found.volume = bus.volume;
        for (std::int32_t e = 0; e < bus.numEffects; ++e) {
            std::vector<float> values(64);
            std::int32_t bypass = 0;
            const std::int32_t n = qivKestoKcf_ReadEffectValues(bus.firstEffect + e, values.data(), 64, &bypass);
            values.resize(std::size_t(std::max(n, 0)));
            found.effects.emplace_back(qivKestoKcf_GetEffectName(bus.firstEffect + e), values);
        }
    }
    return found;
}

// |H| of the cookbook peaking section at `f` Hz.
double PeakingGain(double f0, double q, double gain, double f)
{
    const double a = std::sqrt(gain);
    const double w0 = 2.0 * M_PI * f0 / kRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / kRate);
    const std::complex<double> b = (1.0 + alpha * a) + (-2.0 * std::cos(w0)) * z + (1.0 - alpha * a) * z * z;
    const std::complex<double> d = (1.0 + alpha / a) + (-2.0 * std::cos(w0)) * z + (1.0 - alpha / a) * z * z;
    return std::abs(b / d);
}

// |H| at `f` of the band-pass between two edges (pre-warped, bilinear), the
// loop filter of a reverb comb.
double BandPassGain(double low, double high, double f)
{
    low = std::max(low, 10.0);
    high = std::min(high, kRate / 2.0 - 100.0);
    const auto warp = [](double edge) { return 2.0 * M_PI * std::tan(M_PI * edge / kRate) * kRate / M_PI; };
    const double wl = warp(low), wh = warp(high);
    const double bandwidth = wh - wl, k = 2.0 * kRate;
    const double d = k * k + bandwidth * k + wl * wh;
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / kRate);
    const std::complex<double> num = (bandwidth * k / d) * (1.0 - z * z);
    const std::complex<double> den = 1.0 + (2.0 * (wl * wh - k * k) / d) * z + ((k * k - bandwidth * k + wl * wh) / d) * z * z;
    return std::abs(num / den);
}

bool IsPrime(std::int64_t n)
{
    if (n < 2)
        return false;
    for (std::int64_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// The reverb's nine combs: their lengths in samples and their decay in dB a
// second at `f` Hz, from its time, room size and cut-offs.
struct Combs {
    std::vector<std::int64_t> lengths;
    std::vector<double> decayDbPerSecond;
};

Combs ReverbCombs(const std::vector<float>& reverb, double f)
{
    static const double kLength[] = {1.024107, 0.6441419, 0.70034975, 0.7835373, 0.91393954,
                                     1.1657507, 1.397327, 1.2781664, 1.0926805};
    static const double kCutOff[] = {0.7528517, 1.026616, 0.85551333, 1.3688213, 0.99239546,
                                     1.1292776, 0.92395437, 0.78707224, 1.1634982};
    const double time = std::clamp(double(reverb[0]), 0.0, 20000.0);
    const double room = std::clamp(double(reverb[1]), 1.0, 100.0);
    const double low = std::clamp(double(reverb[3]), 0.0, 24000.0);
    const double high = std::clamp(double(reverb[4]), 8000.0, 24000.0);
    Combs combs;
    for (int i = 0; i < 9; ++i) {
        std::int64_t length = std::int64_t(room / 334.0 * kLength[i] * kRate);
        while (!IsPrime(length))
            ++length;
        const double feedback = std::min(std::pow(0.001, double(length) / kRate * 1000.0 / time), 0.99);
        const double pass = feedback * BandPassGain(kCutOff[i] * low, kCutOff[i] * high, f);
        combs.lengths.push_back(length);
        combs.decayDbPerSecond.push_back(20.0 * std::log10(pass) * kRate / double(length));
    }
    return combs;
}

// The rendered frames of a WAV file of 32-bit floats.
struct Wav {
    std::int32_t channels = 0;
    std::vector<float> samples;
    std::size_t Frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
    float At(std::size_t frame, std::int32_t channel) const { return samples[frame * std::size_t(channels) + std::size_t(channel)]; }
};

Wav ReadWav(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Wav wav;
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            std::uint16_t channels = 0;
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            wav.channels = channels;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 4;
            wav.samples.resize(count);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, count * 4);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Sum over channels of the mean square of frames [from, to).
double Power(const Wav& wav, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    to = std::min(to, wav.Frames());
    for (std::size_t f = from; f < to; ++f)
        for (std::int32_t c = 0; c < wav.channels; ++c)
            sum += double(wav.At(f, c)) * wav.At(f, c);
    return to > from ? sum / double(to - from) : 0.0;
}

double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// The first frame from `from` on where any channel is not silent.
std::size_t FirstSound(const Wav& wav, std::size_t from = 0, float threshold = 1e-9F)
{
    for (std::size_t f = from; f < wav.Frames(); ++f)
        for (std::int32_t c = 0; c < wav.channels; ++c)
            if (std::fabs(wav.At(f, c)) > threshold)
                return f;
    return wav.Frames();
}

// The loudest channel's frequency over frames [from, to), from its upward
// zero crossings.
double Frequency(const Wav& wav, std::size_t from, std::size_t to)
{
    std::int32_t loudest = 0;
    double most = -1.0;
    for (std::int32_t c = 0; c < wav.channels; ++c) {
        double power = 0.0;
        for (std::size_t f = from; f < to; ++f)
            power += double(wav.At(f, c)) * wav.At(f, c);
        if (power > most) {
            most = power;
            loudest = c;
        }
    }
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t f = from + 1; f < to; ++f) {
        const float a = wav.At(f - 1, loudest), b = wav.At(f, loudest);
        if (a < 0.0F && b >= 0.0F) {
            const double at = double(f - 1) + double(-a) / double(b - a);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? kRate * double(crossings - 1) / (last - first) : 0.0;
}

// One render of the sample (or of a copy of it): a fresh session on a WAV
// file, the mixer attached as the game program attaches it (unless a game
// that attaches none is asked for), `before` run on it, a cue started on a
// plain player (none without a cue), `during` called after each server frame
// with its index; `messages`, when given, receives what the runtime
// reported.
struct RenderRequest {
    const char* sheet = "BGM";
    const char* cue = "TitlePcm";
    std::int32_t frames = 30;
    std::function<void(QivKestoExPlayerHn)> before;
    std::function<void(QivKestoExPlayerHn, std::int32_t)> during;
    const SampleProjectBuild* build = nullptr;
    bool attachMixer = true;
    std::vector<std::string>* messages = nullptr;
    // Errors the render is meant to report.
    bool errorsExpected = false;
};

class SampleMix : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override { ASSERT_TRUE(SampleProjectBuild::Get().ok) << SampleProjectBuild::Get().log; }

    Wav Render(const std::string& name, const RenderRequest& request)
    {
        const SampleProjectBuild& build = request.build != nullptr ? *request.build : SampleProjectBuild::Get();
        // QIV_RENDER_DIR keeps the renders.
        const char* keep = std::getenv("QIV_RENDER_DIR");
        const fs::path path = (keep != nullptr && keep[0] != '\0' ? fs::path(keep) : build.folder / "mix") /
                              (name + ".wav");
        fs::create_directories(path.parent_path());
        {
            Qivx::Platform::WavFileAudioOutput device(path.string());
            SampleSession session(build, 8, &device);
            EXPECT_TRUE(session.Started());
            // The KCF's first DSP bus setting on rack 0, as a game attaches it.
            QivKestoExKcfDspSettingName mixer{};
            EXPECT_NE(qivKestoExKcf_GetDspBusSettingName(0, &mixer), 0);
            EXPECT_STREQ(mixer.name, "Mixer");
            if (mixer.name != nullptr && request.attachMixer) {
                qivKestoExKsrRack_AttachDspBusSetting(0, mixer.name, nullptr, 0);
                EXPECT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
            }
            ReadKcf();
            QivKestoExPlayerHn player = session.NewPlayer(true);
            if (request.cue != nullptr)
                qivKestoExPlayer_SetCueName(player, session.CueSheet(request.sheet), request.cue);
            if (request.before)
                request.before(player);
            // Values set on the rack ramp over the chunk that follows.
            session.Execute(1);
            if (request.cue != nullptr) {
                EXPECT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID) << request.cue;
            }
            for (std::int32_t frame = 0; frame < request.frames; ++frame) {
                session.Execute(1);
                if (request.during)
                    request.during(player, frame);
            }
            for (const std::string& id : session.ErrorIds()) {
                if (!request.errorsExpected) {
                    EXPECT_NE(id.front(), 'E') << name << ": " << id;
                }
            }
            if (request.messages != nullptr)
                *request.messages = session.Harness().Errors().Messages();
            session.DestroyPlayer(player);
        }
        return ReadWav(path);
    }

    // The KCF's mixer and its snapshot "Indoor", read while it is registered.
    void ReadKcf()
    {
        QivKestoKcfDspBusSetting setting{};
        ASSERT_EQ(qivKestoKcf_FindDspBusSetting("Mixer", &setting), 1);
        eq = ReadBus(setting.busIndexes, setting.numBuses, "EQ");
        reverb = ReadBus(setting.busIndexes, setting.numBuses, "Reverb");
        QivKestoKcfSnapshot snapshot{};
        ASSERT_EQ(qivKestoKcf_FindSnapshot(&setting, "Indoor", &snapshot), 1);
        indoorEq = ReadBus(snapshot.busIndexes, snapshot.numBuses, "EQ");
    }

    static std::uint16_t Bus(const char* name) { return qivKestoExKsrRack_GetBusNumber(0, name); }

    KcfBus eq, reverb, indoorEq;
};

// The EQ bus raises its band by the KCF's gain at the band's frequency and
// leaves a tone away from it as the section's response says; a cue sent only
// to "EQ" has no other way to the master bus.
TEST_F(SampleMix, TheEqBusShapesItsCuesByItsBandAndIsTheirOnlyWay)
{
    struct Case {
        const char* sheet;
        const char* cue;
    };
    // The title's tone, at the band; the footstep's, two octaves above. The
    // footstep's cue sends to the master bus: the player sends it to "EQ"
    // instead.
    for (const Case& c : {Case{"BGM", "TitlePcm"}, Case{"ForestSE", "Footstep"}}) {
        SCOPED_TRACE(c.cue);
        const bool footstep = std::strcmp(c.cue, "Footstep") == 0;
        const auto through = [&](QivKestoExPlayerHn player) {
            if (footstep) {
                qivKestoExPlayer_SetBusSendLevel(player, Bus("MasterOut"), 0.0F);
                qivKestoExPlayer_SetBusSendLevel(player, Bus("EQ"), 1.0F);
            }
        };
        const Wav shaped = Render(std::string("eq-") + c.cue, {c.sheet, c.cue, 20, through, nullptr});
        const Wav flat = Render(std::string("flat-") + c.cue, {c.sheet, c.cue, 20, [&](QivKestoExPlayerHn player) {
                                                                    through(player);
                                                                    qivKestoExKsrRack_SetEffectBypass(
                                                                        0, Bus("EQ"), "QIVTONE/Biquad", 1);
                                                                }, nullptr});
        const Wav muted = Render(std::string("muted-") + c.cue, {c.sheet, c.cue, 20, [&](QivKestoExPlayerHn player) {
                                                                     through(player);
                                                                     qivKestoExKsrRack_SetBusVolume(0, Bus("EQ"), 0.0F);
                                                                 }, nullptr});
        const std::vector<float>* band = eq.Effect("QIVTONE/Biquad");
        ASSERT_NE(band, nullptr);
        ASSERT_GE(band->size(), 4u);
        ASSERT_EQ(std::int32_t((*band)[kBiquad]), kPeaking);
        // 50 to 200 ms of the sound: past the section's settling, before the
        // material's end.
        const std::size_t start = FirstSound(flat);
        ASSERT_LT(start + 9600, flat.Frames());
        const std::size_t from = start + 2400, to = start + 9600;
        const double tone = Frequency(flat, from, to);
        ASSERT_GT(tone, 100.0);
        const double expected = 20.0 * std::log10(PeakingGain((*band)[1], (*band)[2], (*band)[3], tone));
        EXPECT_NEAR(Db(Power(shaped, from, to)) - Db(Power(flat, from, to)), expected, 0.1) << tone << " Hz";
        // What is left is the reverb's own faint input, whatever plays.
        EXPECT_LT(Db(Power(muted, 0, muted.Frames())), Db(Power(flat, from, to)) - 90.0)
            << "a way to the master bus past EQ";
    }
}

// The ambience sends to the reverb, which returns to the master bus: the
// reverb's answer to it begins one pre-delay and one shortest comb after the
// ambience and, once the ambience stops, falls at the rate the reverb's time
// and its combs' loop filters give. The answer is the render less the
// ambience alone (the reverb bus muted) and less what the reverb makes of its
// own faint input (nothing played), which the effects add up linearly.
TEST_F(SampleMix, TheReverbAnswersAfterItsDelaysAndDiesAwayAtItsTime)
{
    constexpr std::int32_t kStopFrame = 24;
    const auto stop = [](QivKestoExPlayerHn player, std::int32_t frame) {
        if (frame == kStopFrame)
            qivKestoExPlayer_Stop(player);
    };
    const Wav full = Render("reverb-full", {"BGM", "ForestAmbience", 75, nullptr, stop});
    const Wav dry = Render("reverb-dry", {"BGM", "ForestAmbience", 75,
                                          [](QivKestoExPlayerHn) { qivKestoExKsrRack_SetBusVolume(0, Bus("Reverb"), 0.0F); },
                                          stop});
    const Wav idle = Render("reverb-idle", {"BGM", nullptr, 75, nullptr, nullptr});
    ASSERT_EQ(full.samples.size(), dry.samples.size());
    ASSERT_EQ(full.samples.size(), idle.samples.size());
    ASSERT_EQ(full.channels, dry.channels);
    Wav wet = full;
    for (std::size_t i = 0; i < wet.samples.size(); ++i)
        wet.samples[i] -= dry.samples[i] + idle.samples[i];
    const std::vector<float>* room = reverb.Effect("QIVTONE/Reverb");
    ASSERT_NE(room, nullptr);
    ASSERT_GE(room->size(), 5u);

    const std::size_t start = FirstSound(dry);
    ASSERT_LT(start, dry.Frames());
    const double tone = Frequency(dry, start + 2400, start + 12000);
    const Combs combs = ReverbCombs(*room, tone);
    const std::size_t preDelay = std::max<std::size_t>(
        std::size_t(std::clamp(double((*room)[2]), 10.0, 1000.0) * kRate * 0.001), 16);
    const std::size_t onset = start + preDelay + std::size_t(*std::min_element(combs.lengths.begin(), combs.lengths.end()));
    EXPECT_EQ(FirstSound(wet), onset) << "the ambience starts at " << start;

    // Once the ambience has stopped, the decay in 20 ms blocks over the 30 dB
    // below the tail's loudest block.
    std::size_t end = dry.Frames();
    const auto silent = [&](std::size_t f) {
        for (std::int32_t c = 0; c < dry.channels; ++c)
            if (dry.At(f, c) != 0.0F)
                return false;
        return true;
    };
    while (end > start && silent(end - 1))
        --end;
    std::vector<double> levels;
    for (std::size_t at = end + 480; at + 960 <= wet.Frames(); at += 960)
        levels.push_back(Db(Power(wet, at, at + 960)));
    ASSERT_GT(levels.size(), 20u);
    const double loudest = *std::max_element(levels.begin(), levels.end());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (std::size_t k = std::size_t(std::max_element(levels.begin(), levels.end()) - levels.begin()); k < levels.size();
         ++k) {
        if (levels[k] > loudest - 6.0 || levels[k] < loudest - 36.0)
            continue;
        const double x = double(k) * 0.02;
        sx += x, sy += levels[k], sxx += x * x, sxy += x * levels[k], ++n;
    }
    ASSERT_GT(n, 10);
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const auto [fastest, slowest] = std::minmax_element(combs.decayDbPerSecond.begin(), combs.decayDbPerSecond.end());
    EXPECT_GT(slope, *fastest * 1.1) << "dB a second; the combs fall by " << *fastest << " to " << *slowest;
    EXPECT_LT(slope, *slowest * 0.9) << "dB a second; the combs fall by " << *fastest << " to " << *slowest;
}

// The snapshot "Indoor" applied while the title loops through "EQ": the
// level steps by the ratio of the snapshot's EQ volume to the mixer's.
TEST_F(SampleMix, TheIndoorSnapshotStepsTheMusicByItsEqVolume)
{
    constexpr std::int32_t kSnapshotFrame = 40;
    const Wav wav = Render("indoor", {"BGM", "TitleLoop", 80, nullptr, [](QivKestoExPlayerHn, std::int32_t frame) {
                                          if (frame == kSnapshotFrame)
                                              qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Indoor", 0);
                                      }});
    ASSERT_NE(eq.volume, 0.0F);
    ASSERT_NE(indoorEq.volume, eq.volume) << "the snapshot moves the EQ bus";
    // Four periods of the loop (3,072 samples of the material at 22,050 Hz)
    // before the step and after it.
    const std::size_t periods = std::size_t(std::lround(4.0 * 3072.0 * kRate / 22050.0));
    const std::size_t start = FirstSound(wav);
    const std::size_t step = start + std::size_t(kSnapshotFrame + 1) * 800;
    ASSERT_LT(step + 4800 + periods, wav.Frames());
    ASSERT_LT(start + 2400 + periods, step);
    const double before = Db(Power(wav, start + 2400, start + 2400 + periods));
    const double after = Db(Power(wav, step + 4800, step + 4800 + periods));
    EXPECT_NEAR(after - before, 20.0 * std::log10(double(indoorEq.volume) / double(eq.volume)), 0.1);
}

// The rack's meters on its master bus read what the WAV file holds: the
// title's loop through "EQ" repeats every 3,072 samples of its material, and
// over an analysis interval of four repeats each channel's peak and RMS are
// those of any four repeats of the render.
TEST_F(SampleMix, TheMasterBusMetersReadThePeakAndRmsOfTheRender)
{
    const double period = 3072.0 * kRate / 22050.0;
    const std::size_t periods = std::size_t(std::lround(4.0 * period));
    QivKestoExKsrBusAnalyzeInfo meters{};
    const Wav wav = Render("meters", {"BGM", "TitleLoop", 100,
                                      [&](QivKestoExPlayerHn) {
                                          qivKestoExKsrRack_AttachBusAnalyzer(
                                              0, 0, std::int32_t(std::lround(4.0 * period * 1000.0 / kRate)), 1000);
                                      },
                                      [&](QivKestoExPlayerHn, std::int32_t frame) {
                                          if (frame == 99)
                                              qivKestoExKsrRack_GetBusAnalyzeInfo(0, 0, &meters);
                                      }});
    ASSERT_EQ(meters.num_channels, wav.channels);
    // The last interval, which ended within the render's last four repeats,
    // began after the loop's first pass; the render's last four repeats.
    ASSERT_GT(wav.Frames(), FirstSound(wav) + std::size_t(4096.0 * kRate / 22050.0) + 2 * periods);
    const std::size_t from = wav.Frames() - periods, to = wav.Frames();
    int heard = 0;
    for (std::int32_t c = 0; c < wav.channels; ++c) {
        double peak = 0.0, sum = 0.0;
        for (std::size_t f = from; f < to; ++f) {
            peak = std::max(peak, double(std::fabs(wav.At(f, c))));
            sum += double(wav.At(f, c)) * wav.At(f, c);
        }
        if (peak < 1e-4) {
            EXPECT_LT(meters.peak_levels[c], 1e-4F) << "channel " << c;
            continue;
        }
        ++heard;
        EXPECT_NEAR(20.0 * std::log10(meters.peak_levels[c]), 20.0 * std::log10(peak), 0.1) << "channel " << c;
        EXPECT_NEAR(10.0 * std::log10(double(meters.rms_levels[c]) * meters.rms_levels[c]),
                    10.0 * std::log10(sum / double(to - from)), 0.1)
            << "channel " << c;
    }
    EXPECT_GT(heard, 0);
}

// What the sample's build holds of its mix: the mixer's buses "MasterOut",
// "Reverb" and "EQ", the two sending to the master bus, their effects, and
// the snapshot "Indoor" with both of them.
TEST_F(SampleMix, TheBuildHoldsTheMixersBusesSendsAndSnapshot)
{
    SampleSession session(SampleProjectBuild::Get());
    ASSERT_TRUE(session.Started());
    QivKestoKcfDspBusSetting setting{};
    ASSERT_EQ(qivKestoKcf_FindDspBusSetting("Mixer", &setting), 1);
    std::vector<std::string> names;
    for (std::int32_t b = 0; b < setting.numBuses; ++b) {
        QivKestoKcfBus bus{};
        ASSERT_EQ(qivKestoKcf_GetBus(setting.busIndexes[b], &bus), 1);
        const std::string name = qivKestoKcf_GetBusName(bus.nameIndex);
        names.push_back(name);
        if (name == "MasterOut")
            continue;
        ASSERT_EQ(bus.numSends, 1) << name;
        QivKestoKcfSend send{};
        ASSERT_EQ(qivKestoKcf_GetSend(bus.firstSend, &send), 1);
        EXPECT_EQ(send.destinationBus, 0) << name << " sends to the master bus";
        EXPECT_FLOAT_EQ(send.level, 1.0F) << name;
        ASSERT_EQ(bus.numEffects, 1) << name;
        EXPECT_STREQ(qivKestoKcf_GetEffectName(bus.firstEffect), name == "EQ" ? "QIVTONE/Biquad" : "QIVTONE/Reverb");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MasterOut", "Reverb", "EQ"}));
    QivKestoKcfSnapshot indoor{};
    ASSERT_EQ(qivKestoKcf_FindSnapshot(&setting, "Indoor", &indoor), 1);
    std::vector<std::string> snapshotBuses;
    for (std::int32_t b = 0; b < indoor.numBuses; ++b) {
        QivKestoKcfBus bus{};
        ASSERT_EQ(qivKestoKcf_GetBus(indoor.busIndexes[b], &bus), 1);
        snapshotBuses.push_back(qivKestoKcf_GetBusName(bus.nameIndex));
    }
    std::sort(snapshotBuses.begin(), snapshotBuses.end());
    EXPECT_EQ(snapshotBuses, (std::vector<std::string>{"EQ", "Reverb"}));
}

// A copy of the sample whose mixer carries, first on one of its buses, a
// plug-in effect that nothing hosts: the maker "Maker"'s "Gain", of the given
// plug-in type.
const SampleProjectBuild& UnhostedEffectBuild(const std::string& bus, const std::string& type)
{
    return SampleProjectBuild::GetEdited("unhosted-" + bus, [bus, type](const fs::path& project) {
        const fs::path file = project / "SampleGame.ksfgglobal";
        std::string text;
        {
            std::ifstream in(file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string gain = "<Selka SelkaName=\"Gain\" DspFxPluginType=\"" + type +
                                 "\" EffectName=\"Gain\" VendorName=\"Maker\" "
                                 "SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoDspFxCustomPlugin\"/>";
        // A snapshot's bus has the effects of the mixer's: both EQ buses
        // take it.
        const std::string master = "<Selka SelkaName=\"MasterOut\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoDspBusMaster\"/>";
        if (bus == "MasterOut") {
            const std::size_t at = text.find(master);
            if (at != std::string::npos)
                text.replace(at, master.size(), master.substr(0, master.size() - 2) + ">" + gain + "</Selka>");
        } else {
            for (std::size_t at = text.find("<Selka SelkaName=\"EQ\" "); at != std::string::npos;
                 at = text.find("<Selka SelkaName=\"EQ\" ", at + 1))
                text.insert(text.find('>', at) + 1, gain);
        }
        std::ofstream(file, std::ios::binary) << text;
    });
}

// Over 50 to 250 ms of the sound: the level in dB.
double LevelOfSound(const Wav& wav, std::size_t start)
{
    return Db(Power(wav, start + 2400, start + 12000));
}

std::vector<std::string> WithId(const std::vector<std::string>& messages, const std::string& id)
{
    std::vector<std::string> found;
    for (const std::string& message : messages)
        if (message.compare(0, id.size(), id) == 0)
            found.push_back(message);
    return found;
}

// A plug-in effect that nothing hosts, on the master bus or on "EQ" (before
// the band), passes its input through with one warning naming it: the rest
// of the mixer stays and the music is heard as the mix is without that one
// effect.
TEST_F(SampleMix, AnEffectThatNothingHostsLeavesTheMixAsItIsWithoutIt)
{
    const Wav mix = Render("unhosted-reference", {"BGM", "TitleLoop", 40, nullptr, nullptr});
    const std::size_t start = FirstSound(mix);
    ASSERT_LT(start + 12000, mix.Frames());
    ASSERT_GT(LevelOfSound(mix, start), -60.0);
    // The band of "EQ" shows in the level: a mix that lost the effects after
    // the one nothing hosts would not pass for the mix.
    const Wav flat = Render("unhosted-flat", {"BGM", "TitleLoop", 40, [](QivKestoExPlayerHn) {
                                                  qivKestoExKsrRack_SetEffectBypass(0, Bus("EQ"), "QIVTONE/Biquad", 1);
                                              }, nullptr});
    ASSERT_GT(std::fabs(LevelOfSound(flat, start) - LevelOfSound(mix, start)), 0.5);
    struct Case {
        const char* bus;
        const char* type;
    };
    for (const Case& c : {Case{"MasterOut", "VST3"}, Case{"EQ", "QivKFXPlugin"}}) {
        SCOPED_TRACE(c.bus);
        const SampleProjectBuild& build = UnhostedEffectBuild(c.bus, c.type);
        ASSERT_TRUE(build.ok) << build.log;
        std::vector<std::string> messages;
        RenderRequest request{"BGM", "TitleLoop", 40, nullptr, nullptr};
        request.build = &build;
        request.messages = &messages;
        const Wav heard = Render(std::string("unhosted-") + c.bus, request);
        ASSERT_EQ(FirstSound(heard), start);
        EXPECT_NEAR(LevelOfSound(heard, start), LevelOfSound(mix, start), 0.1);
        const std::vector<std::string> told = WithId(messages, "W2026122913");
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(messages);
        EXPECT_NE(told[0].find(std::string("\"Maker/Gain\" on bus \"") + c.bus + "\""), std::string::npos) << told[0];
    }
}

// A game that attaches no mixer hears the music, sent to "EQ", on the output
// as a send straight to the master bus gives it, and is told once that the
// cue sheet's bus is not there.
TEST_F(SampleMix, AGameWithoutAMixerHearsTheMusicDry)
{
    const Wav dry = Render("nomixer-reference", {"BGM", "TitleLoop", 40, [](QivKestoExPlayerHn player) {
                                                     qivKestoExPlayer_SetBusSendLevel(player, Bus("EQ"), 0.0F);
                                                     qivKestoExPlayer_SetBusSendLevel(player, Bus("MasterOut"), 1.0F);
                                                 }, nullptr});
    std::vector<std::string> messages;
    RenderRequest request{"BGM", "TitleLoop", 40, nullptr, nullptr};
    request.attachMixer = false;
    request.messages = &messages;
    const Wav heard = Render("nomixer", request);
    const std::size_t start = FirstSound(dry);
    ASSERT_LT(start + 12000, dry.Frames());
    ASSERT_GT(LevelOfSound(dry, start), -60.0);
    EXPECT_EQ(FirstSound(heard), start);
    EXPECT_NEAR(LevelOfSound(heard, start), LevelOfSound(dry, start), 0.1);
    const std::vector<std::string> told = WithId(messages, "W2026122911");
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_NE(told[0].find("Bus \"EQ\" of cue sheet \"BGM\""), std::string::npos) << told[0];
}

// The sample's outputs with the KCF's bus "EQ" renamed "EZ" (its one text
// in the KCF's strings): the cue sheets still send to "EQ", as cue sheets
// built before the mixer's bus was renamed and only the KCF rebuilt.
const SampleProjectBuild& EqRenamedBuild()
{
    static const SampleProjectBuild renamed = [] {
        SampleProjectBuild copy = SampleProjectBuild::Get();
        copy.outputs = copy.folder / "eq-renamed" / "PC";
        fs::create_directories(copy.outputs);
        for (const auto& entry : fs::directory_iterator(SampleProjectBuild::Get().outputs))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), copy.outputs / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        std::vector<std::uint8_t> kcf = copy.Read("SampleGame.kcf");
        const std::string text(kcf.begin(), kcf.end());
        const std::string eq("\0EQ\0", 4);
        const std::size_t at = text.find(eq);
        copy.ok = at != std::string::npos && text.find(eq, at + 1) == std::string::npos &&
                  text.find("\0EZ\0", 0, 4) == std::string::npos;
        if (copy.ok)
            kcf[at + 2] = 'Z';
        std::ofstream(copy.outputs / "SampleGame.kcf", std::ios::binary)
            .write(reinterpret_cast<const char*>(kcf.data()), std::streamsize(kcf.size()));
        return copy;
    }();
    return renamed;
}

// A cue sheet that sends to a bus the KCF has no bus of at all is heard on
// the output at its send's level, with or without a setting attached, and
// is told once which bus of which cue sheet that is.
TEST_F(SampleMix, ACueSheetsBusThatTheKcfLacksIsHeardOnTheOutput)
{
    const Wav dry = Render("unknownbus-reference", {"BGM", "TitleLoop", 40, [](QivKestoExPlayerHn player) {
                                                        qivKestoExPlayer_SetBusSendLevel(player, Bus("EQ"), 0.0F);
                                                        qivKestoExPlayer_SetBusSendLevel(player, Bus("MasterOut"), 1.0F);
                                                    }, nullptr});
    const std::size_t start = FirstSound(dry);
    ASSERT_LT(start + 12000, dry.Frames());
    ASSERT_GT(LevelOfSound(dry, start), -60.0);
    const SampleProjectBuild& renamed = EqRenamedBuild();
    ASSERT_TRUE(renamed.ok) << "the KCF holds the text \"EQ\" once and no \"EZ\"";
    for (const bool attach : {true, false}) {
        SCOPED_TRACE(attach ? "with the mixer" : "without a mixer");
        std::vector<std::string> messages;
        RenderRequest request{"BGM", "TitleLoop", 40, nullptr, nullptr};
        request.build = &renamed;
        request.attachMixer = attach;
        request.messages = &messages;
        const Wav heard = Render(std::string("unknownbus-") + (attach ? "mixer" : "none"), request);
        EXPECT_EQ(FirstSound(heard), start);
        EXPECT_NEAR(LevelOfSound(heard, start), LevelOfSound(dry, start), 1.0);
        const std::vector<std::string> told = WithId(messages, "W2026122914");
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(messages);
        EXPECT_NE(told[0].find("Bus \"EQ\" is not in the sound configuration: sounds of cue sheet \"BGM\""),
                  std::string::npos)
            << told[0];
    }
}

// A player's send by bus index goes to the bus at that index of rack 0's
// DSP bus setting, or without one to the fixed buses "BUS0" to "BUS7"
// (index 0 being the master bus), none of which but the master is on a rack
// without a setting: those are heard on its output. An index beyond them is
// refused. The footstep's cue sends only to the master bus; the player turns
// that send off and sends to the index instead, and which bus the sound took
// shows in which bus's mute silences it.
TEST_F(SampleMix, APlayersSendByIndexReachesTheBusOfThatIndexInTheSetting)
{
    const Wav dry = Render("byindex-reference", {"ForestSE", "Footstep", 40, nullptr, nullptr});
    const std::size_t start = FirstSound(dry);
    ASSERT_LT(start + 12000, dry.Frames());
    const double level = LevelOfSound(dry, start);
    ASSERT_GT(level, -60.0);
    struct Case {
        bool mixer;
        std::int32_t index;
        const char* reached; // null: refused
    };
    const Case cases[] = {{true, 0, "MasterOut"}, {true, 1, "Reverb"},    {true, 2, "EQ"},
                          {true, 3, nullptr},     {false, 0, "MasterOut"}, {false, 1, "output"},
                          {false, 4, "output"},   {false, 7, "output"},    {false, 8, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.mixer ? "Mixer" : "no setting") << ", index " << c.index);
        const auto send = [&c](QivKestoExPlayerHn player) {
            qivKestoExPlayer_SetBusSendLevel(player, 0, 0.0F);
            qivKestoExPlayer_SetBusSendLevel(player, c.index, 1.0F);
        };
        const std::string name = std::string("byindex-") + (c.mixer ? "mixer-" : "none-") + std::to_string(c.index);
        std::vector<std::string> messages;
        RenderRequest request{"ForestSE", "Footstep", 40, send, nullptr};
        request.attachMixer = c.mixer;
        request.messages = &messages;
        request.errorsExpected = c.reached == nullptr;
        const Wav heard = Render(name, request);
        const std::vector<std::string> refused = WithId(messages, "E2014101410");
        if (c.reached == nullptr) {
            ASSERT_EQ(refused.size(), 1u) << ::testing::PrintToString(messages);
            EXPECT_EQ(refused[0], "E2014101410:Specified bus index '" + std::to_string(c.index) + "' is not found.");
            EXPECT_LT(Db(Power(heard, 0, heard.Frames())), level - 90.0);
            continue;
        }
        EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(messages);
        if (!c.mixer) {
            // Straight to the output, at the send's level.
            EXPECT_NEAR(LevelOfSound(heard, start), level, 0.1);
            const std::vector<std::string> told = WithId(messages, "W2026122914");
            if (c.index == 0)
                EXPECT_TRUE(told.empty()) << ::testing::PrintToString(messages);
            else {
                ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(messages);
                // The player's own send: the bus is not called the cue
                // sheet's, the sound is.
                EXPECT_EQ(told[0].find("\" of cue sheet"), std::string::npos) << told[0];
                EXPECT_NE(told[0].find("sounds of cue sheet \""), std::string::npos) << told[0];
            }
            continue;
        }
        std::string through = "MasterOut";
        for (const char* bus : {"EQ", "Reverb"}) {
            const Wav muted = Render(name + "-muted-" + bus, {"ForestSE", "Footstep", 40, [&](QivKestoExPlayerHn player) {
                                                                  send(player);
                                                                  qivKestoExKsrRack_SetBusVolume(0, Bus(bus), 0.0F);
                                                              }, nullptr});
            if (Db(Power(muted, 0, muted.Frames())) < level - 60.0)
                through = bus;
        }
        ASSERT_GT(Db(Power(heard, 0, heard.Frames())), level - 40.0);
        EXPECT_EQ(through, c.reached);
        if (through == "MasterOut") {
            EXPECT_NEAR(LevelOfSound(heard, start), level, 0.1);
        }
    }
}

}  // namespace
