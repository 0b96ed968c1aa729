// The sample's mixer, extended by the program's script commands and built by
// the program, attached to rack 0 as an application attaches it: the cues'
// sends reach the setting's buses by name, its effects and snapshots act on
// them and the rack's meters read the result.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoExKsrMeter.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrRack.h"
#include "runtime/codec/QivKestoAmbi.h"
#include "runtime/mixer/QivLorvSpatial.h"
#include "runtime/output/QivLorvWasapiOutput.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/data/QivKestoExPanMatrix.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/e2e/SampleSession.h"
#include "tests/runtime/output/FilterResponse.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

using QivTest::SampleProjectBuild;
using QivTest::SampleSession;

// A WAV of 16-bit mono samples at 48 kHz.
bool MixerWriteWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples)
{
    const std::vector<std::uint8_t> bytes = MakeWav16(1, 48000, {samples});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good();
}

// The mixer's additions, made by the program's script commands: the
// sample's "EQ" bus peaking at 1 kHz (+6 dB), a bus "EchoBus" with an Echo
// (100 ms, feedback 0.5) sending to the master, the snapshot "Indoor"
// halving the reverb bus, and the BGM cues "sine1k" (a 1 kHz sine sent to
// "EQ"), "click" (one click sent to "Reverb") and "echoclick" (the click sent
// to "EchoBus"), and a second mixer "Bare" of the master bus alone. The
// sample's EQ and reverb buses send to the master.
constexpr const char* kMixerScript = R"(import qivkfscript as kf
folder = kf.call('get_script_argument')
sheet = kf.call('find_object', type='CueSheet', name='BGM')
materials = kf.call('get_material_rootfolder', workunit=kf.call('get_workunit', name='Music'))
mixer = kf.call('find_object', type='DspSetting', name='Mixer')
master = kf.call('get_child_object', parent=mixer, type='DspBusMaster', name='MasterOut')
reverb = kf.call('get_child_object', parent=mixer, type='DspBus', name='Reverb')
indoor = kf.call('get_child_object', parent=mixer, type='DspSettingSnapshot', name='Indoor')
eq = kf.call('get_child_object', parent=mixer, type='DspBus', name='EQ')
peak = kf.call('get_bus_effect', bus=eq, bus_effect_name='BiquadFilter')
kf.call('set_values', target=peak, field_name_and_values={'BiquadType': 'PeaqingEQ', 'BiquadFreq': '1000',
                                                           'BiquadQ': '1', 'BiquadGain': '2'})
echo_bus = kf.call('create_object', parent=mixer, type='DspBus', name='EchoBus')
echo = kf.call('add_bus_effect', bus=echo_bus, name='Echo')
kf.call('set_values', target=echo, field_name_and_values={'DelayTime': '100', 'FeedbackGain': '0.5'})
kf.call('add_mixer_bus_send', bus_from=echo_bus, bus_to=master, send_level='1')
kf.call('set_value', target=kf.call('get_child_object', parent=indoor, type='DspBus', name='Reverb'), field='Volume', value='0.5')
kf.call('create_mixer', object_name='Bare')
for name, bus in (('sine1k', 'EQ'), ('click', 'Reverb'), ('echoclick', 'EchoBus')):
    material = kf.call('register_material', parent=materials, file_path=folder + '/' + name + '.wav')
    kf.call('set_value', target=material, field='EncodeType', value='WAV16')
    cue = kf.call('create_simple_cue', parent=sheet, material=material)
    kf.call('set_value', target=cue, field='Name', value=name)
    # The cue's own bus map names its send.
    sends = kf.call('create_custom_busmap', cue=cue)
    kf.call('set_value', target=sends, field='DspBusName0', value=bus)
# A 4 kHz tone twice, sent to "EQ": "tone4k" as it is, "shaped4k" with a
# 100 ms attack and a low-pass of its own on the waveform region of its
# track.
tone = kf.call('register_material', parent=materials, file_path=folder + '/tone4k.wav')
kf.call('set_value', target=tone, field='EncodeType', value='WAV16')
shaped = kf.call('create_simple_cue', parent=sheet, material=tone)
kf.call('set_value', target=shaped, field='Name', value='shaped4k')
plain = kf.call('create_simple_cue', parent=sheet, material=tone)
for cue in (shaped, plain):
    kf.call('set_value', target=kf.call('create_custom_busmap', cue=cue), field='DspBusName0', value='EQ')
track = kf.call('get_child_object', parent=shaped, type='CueSynthTrack', name='Track_tone4k')
region = kf.call('get_child_object', parent=track, type='CueSynthWaveform', name='tone4k.wav')
kf.call('set_value', target=region, field='EgAttackTimeMs', value='100')
kf.call('set_value', target=region, field='EnableTrackFilterSetting', value='False')
kf.call('set_value', target=region, field='BiquadType', value='LowPass')
kf.call('set_value', target=region, field='BiquadCof', value='0.54')
kf.call('save_project_all')
)";

bool MixerExtend(SampleProjectBuild& build)
{
    std::vector<std::int16_t> sine(48000 * 2);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::int16_t(std::lround(8192.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0)));
    std::vector<std::int16_t> click(48000, 0);
    click[0] = 16384;
    std::vector<std::int16_t> tone(48000 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(8192.0 * std::sin(2.0 * M_PI * 4000.0 * double(i) / 48000.0)));
    const std::filesystem::path sources = build.folder / "sources";
    std::filesystem::create_directories(sources);
    if (!MixerWriteWave(sources / "sine1k.wav", sine) || !MixerWriteWave(sources / "click.wav", click) ||
        !MixerWriteWave(sources / "echoclick.wav", click) || !MixerWriteWave(sources / "tone4k.wav", tone))
        return false;
    std::ofstream(build.folder / "mixer.py") << kMixerScript;
    const int status = build.RunProgram("-workunitall -script mixer.py -scriptplugintype python3.11 "
                                        "-scriptargument " + SampleProjectBuild::Quoted(sources));
    return status == 0;
}

const SampleProjectBuild& MixerBuild()
{
    static const SampleProjectBuild& build = SampleProjectBuild::GetPrepared("mixer", MixerExtend);
    return build;
}

// The render of one BGM cue, all channels, from its start.
std::vector<float> MixerRenderCue(SampleSession& session, const char* cue, std::int32_t frames)
{
    QivKestoExPlayerHn player = session.NewPlayer(true);
    qivKestoExPlayer_SetCueName(player, session.CueSheet("BGM"), cue);
    const std::int64_t from = session.Now();
    EXPECT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID) << cue;
    session.Execute(frames);
    std::vector<float> out(session.Frames().begin() + from * session.Channels(), session.Frames().end());
    session.DestroyPlayer(player);
    return out;
}

// Mean square per channel over frames [from, to).
std::vector<double> MixerMeanSquares(const std::vector<float>& interleaved, std::int32_t channels, std::size_t from,
                                     std::size_t to)
{
    std::vector<double> out(std::size_t(channels), 0.0);
    to = std::min(to, interleaved.size() / std::size_t(channels));
    for (std::size_t f = from; f < to; ++f)
        for (std::int32_t c = 0; c < channels; ++c) {
            const double v = interleaved[f * std::size_t(channels) + std::size_t(c)];
            out[std::size_t(c)] += v * v;
        }
    for (double& v : out)
        v /= double(std::max<std::size_t>(to - from, 1));
    return out;
}

double MixerSumDb(const std::vector<double>& meanSquares)
{
    double sum = 0.0;
    for (double v : meanSquares)
        sum += v;
    return 10.0 * std::log10(sum + 1e-30);
}

class MixerProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        const SampleProjectBuild& build = MixerBuild();
        ASSERT_TRUE(build.ok) << build.log;
        session_ = std::make_unique<SampleSession>(build);
        ASSERT_TRUE(session_->Started());
    }
    void TearDown() override { session_.reset(); }
    std::unique_ptr<SampleSession> session_;
};

TEST_F(MixerProject, TheSettingsBusesCarryTheCuesThroughTheirEffects)
{
    SampleSession& session = *session_;
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
    const std::uint16_t eq = qivKestoExKsrRack_GetBusNumber(0, "EQ");
    const std::uint16_t reverb = qivKestoExKsrRack_GetBusNumber(0, "Reverb");
    ASSERT_NE(eq, QIVKSR_NO_BUS);
    ASSERT_NE(reverb, QIVKSR_NO_BUS);
    EXPECT_GE(qivKestoExKsrRack_GetNumBuses(0), 3);
    EXPECT_NE(qivKestoExKsrRack_GetBusSettingIndex(0, eq), QIVKSR_NO_KCF_BUS);
    EXPECT_FLOAT_EQ(qivKestoExKsrRack_GetBusSendLevel(0, eq, 0), 1.0F);
    EXPECT_FLOAT_EQ(qivKestoExKsrRack_GetBusSendLevel(0, reverb, 0), 1.0F);

    // The sine through the peaking band, then with the band bypassed; with
    // the bus muted nothing of the cue reaches the output.
    const std::int32_t channels = session.Channels();
    const auto level = [&](const std::vector<float>& render) {
        return MixerSumDb(MixerMeanSquares(render, channels, 24000, 44000));
    };
    const std::vector<float> raised = MixerRenderCue(session, "sine1k", 60);
    QivKestoExKsrLoudnessMeterInfo loudness{};
    qivKestoExKsrRack_GetLoudnessMeterInfo(0, &loudness);
    qivKestoExKsrRack_SetEffectBypass(0, eq, "QIVTONE/Biquad", 1);
    const double plain = level(MixerRenderCue(session, "sine1k", 60));
    EXPECT_NEAR(level(raised) - plain, 6.0, 0.3);
    EXPECT_NEAR(plain, 20.0 * std::log10(8192.0 / 32768.0 / std::sqrt(2.0)), 0.1);
    qivKestoExKsrRack_SetBusVolume(0, eq, 0.0F);
    EXPECT_LT(level(MixerRenderCue(session, "sine1k", 60)), -200.0);
    qivKestoExKsrRack_SetBusVolume(0, eq, 1.0F);
    // The rack's momentary loudness read while the raised sine played: a
    // K-weighted 1 kHz tone reads its power, whatever its channels.
    EXPECT_NEAR(loudness.momentary, level(raised), 0.2);

    // A click into the reverb bus rings on after the click; with the
    // setting gone the click is heard dry on the output, without a tail.
    const std::vector<float> wet = MixerRenderCue(session, "click", 60);
    const double early = MixerSumDb(MixerMeanSquares(wet, channels, 4800, 9600));
    const double late = MixerSumDb(MixerMeanSquares(wet, channels, 24000, 28800));
    EXPECT_GT(early, -90.0);
    EXPECT_GT(early, late + 6.0);
    qivKestoExKsrRack_DetachDspBusSetting(0);
    const std::vector<float> dry = MixerRenderCue(session, "click", 60);
    EXPECT_GT(MixerSumDb(MixerMeanSquares(dry, channels, 0, 4800)), -60.0);
    EXPECT_LT(MixerSumDb(MixerMeanSquares(dry, channels, 4800, 9600)), -200.0);
}

// A cue whose bus map names a bus that the rack does not have, with no
// setting attached or with a setting without that bus, is heard on the
// rack's output at the level a send straight to it gives; the runtime says
// so once per cue sheet (no setting) or once per setting, naming the bus.
TEST_F(MixerProject, ACueSentToABusTheRackDoesNotHaveIsHeardOnTheOutput)
{
    SampleSession& session = *session_;
    ErrorCapture errors;
    const std::int32_t channels = session.Channels();
    const auto level = [&](const char* cue) {
        return MixerSumDb(MixerMeanSquares(MixerRenderCue(session, cue, 60), channels, 24000, 44000));
    };
    // Both tones at 8192 of 32768, panned to the middle.
    const double dry = 20.0 * std::log10(8192.0 / 32768.0 / std::sqrt(2.0));
    const auto warnings = [&](const std::string& id) {
        std::vector<std::string> found;
        for (const std::string& message : errors.Messages())
            if (message.compare(0, id.size(), id) == 0)
                found.push_back(message);
        return found;
    };
    for (const char* cue : {"sine1k", "tone4k"})
        EXPECT_NEAR(level(cue), dry, 0.1) << cue;
    std::vector<std::string> told = warnings("W2026122911");
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(errors.Messages());
    EXPECT_NE(told[0].find("Bus \"EQ\" of cue sheet \"BGM\" is not on rack 0"), std::string::npos) << told[0];
    // Loaded again, as by the next peer of a game, the cue sheet is warned
    // about again, once.
    ASSERT_TRUE(session.ReloadCueSheet("BGM"));
    for (const char* cue : {"sine1k", "tone4k"})
        EXPECT_NEAR(level(cue), dry, 0.1) << cue;
    EXPECT_EQ(warnings("W2026122911").size(), 2u) << ::testing::PrintToString(errors.Messages());

    qivKestoExKsrRack_AttachDspBusSetting(0, "Bare", nullptr, 0);
    ASSERT_TRUE(qivKestoExKsrRack_HasDspBusSetting(0));
    for (const char* cue : {"sine1k", "tone4k"})
        EXPECT_NEAR(level(cue), dry, 0.1) << cue;
    told = warnings("W2026122912");
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(errors.Messages());
    EXPECT_NE(told[0].find("Bus \"EQ\" is not in the DSP bus setting \"Bare\" of rack 0"), std::string::npos)
        << told[0];

    // Where the bus is, the cue goes through it (its band raises the sine)
    // and nothing is said.
    errors.Clear();
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    EXPECT_NEAR(level("sine1k") - dry, 6.0, 0.3);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{});
    qivKestoExKsrRack_DetachDspBusSetting(0);
}

// A plain player's cue whose bus map names only "EQ" is heard through that
// bus alone: nothing of it reaches the master bus dry.
TEST_F(MixerProject, APlainPlayersCueIsHeardOnlyThroughTheBusesItsBusMapNames)
{
    SampleSession& session = *session_;
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    const std::uint16_t eq = qivKestoExKsrRack_GetBusNumber(0, "EQ");
    ASSERT_NE(eq, QIVKSR_NO_BUS);
    qivKestoExKsrRack_SetEffectBypass(0, eq, "QIVTONE/Biquad", 1);
    const auto peak = [&](const std::vector<float>& render) {
        float most = 0.0F;
        for (std::size_t i = std::size_t(24000 * session.Channels()); i < render.size(); ++i)
            most = std::max(most, std::fabs(render[i]));
        return most;
    };
    // The tone (0.25) once, through the bus; with the bus silent, nothing
    // but what is left of its volume's glide.
    EXPECT_NEAR(peak(MixerRenderCue(session, "tone4k", 60)), 0.25F, 0.01F);
    qivKestoExKsrRack_SetBusVolume(0, eq, 0.0F);
    EXPECT_LT(peak(MixerRenderCue(session, "tone4k", 60)), 1e-4F);
    qivKestoExKsrRack_SetBusVolume(0, eq, 1.0F);
    qivKestoExKsrRack_DetachDspBusSetting(0);
}

TEST_F(MixerProject, AnEchoOnABusRepeatsTheClickAtItsDelayFallingByItsFeedback)
{
    SampleSession& session = *session_;
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    ASSERT_NE(qivKestoExKsrRack_GetBusNumber(0, "EchoBus"), QIVKSR_NO_BUS);
    const std::int32_t channels = session.Channels();
    const std::vector<float> render = MixerRenderCue(session, "echoclick", 60);
    std::vector<float> left;
    for (std::size_t i = 0; i < render.size(); i += std::size_t(channels))
        left.push_back(render[i]);
    // The echo bus gives the delayed click only: the first echo, then one
    // every 100 ms, each 6 dB below the one before.
    std::size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1e-3F)
        ++first;
    ASSERT_LT(first + 4 * 4800, left.size());
    double previous = 20.0 * std::log10(std::fabs(left[first]));
    for (std::size_t k = 1; k <= 4; ++k) {
        const std::size_t at = first + k * 4800;
        EXPECT_LT(std::fabs(left[at - 1]), 1e-4F * std::fabs(left[at])) << k;
        const double level = 20.0 * std::log10(std::fabs(left[at]));
        EXPECT_NEAR(level - previous, 20.0 * std::log10(0.5), 0.5) << k;
        previous = level;
    }
    qivKestoExKsrRack_DetachDspBusSetting(0);
}

TEST_F(MixerProject, SnapshotsMoveTheChangedBusAndRefusalsChangeNothing)
{
    SampleSession& session = *session_;
    ErrorCapture errors;
    qivKestoExKsrRack_AttachDspBusSetting(0, "Studio", nullptr, 0);
    ASSERT_EQ(errors.Count("E2022061500"), 1);
    EXPECT_NE(errors.Messages().back().find("\"Studio\""), std::string::npos);
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    const std::uint16_t reverb = qivKestoExKsrRack_GetBusNumber(0, "Reverb");
    QivKsrBusMixer* mixer = qivKestoExKsrRack_GetHandle(0);
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Outdoor", 500);
    EXPECT_EQ(errors.Count("E2023110100"), 1);
    session.Execute(2);
    EXPECT_FLOAT_EQ(qivKsrBusMixer_GetBusVolume(mixer, reverb), 1.0F);

    qivKestoExKsrRack_ApplyDspBusSnapshot(0, "Indoor", 500);
    float previous = 1.0F;
    for (int step = 0; step < 15; ++step) {
        session.Execute(1);
        const float now = qivKsrBusMixer_GetBusVolume(mixer, reverb);
        EXPECT_LT(now, previous) << step;
        EXPECT_LT(previous - now, 0.5F / 30.0F * 1.5F) << step;
        previous = now;
    }
    qivKestoExKsrRack_ApplyDspBusSnapshot(0, nullptr, 500);
    session.Execute(1);
    EXPECT_GT(qivKsrBusMixer_GetBusVolume(mixer, reverb), previous);
    EXPECT_LT(qivKsrBusMixer_GetBusVolume(mixer, reverb), previous + 0.05F);

    // A rack of the application's with fewer buses than the setting.
    QivKestoExKsrRackConfig small;
    small.num_buses = 1;
    const std::int32_t fallback = qivKestoExKsrRack_CreateFallback(&small, nullptr, 0);
    ASSERT_GT(fallback, 0);
    qivKestoExKsrRack_AttachDspBusSetting(fallback, "Mixer", nullptr, 0);
    EXPECT_EQ(errors.Count("E2011061646"), 1);
    qivKestoExKsrRack_Destroy(fallback);
}

// An attack and a low-pass set through the script commands reach the cue's
// voice: its first 100 ms rise linearly, and the tone above the cut-off
// comes out attenuated by the design's response.
TEST_F(MixerProject, ARegionsAttackAndLowPassShapeItsVoice)
{
    SampleSession& session = *session_;
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    qivKestoExKsrRack_SetEffectBypass(0, qivKestoExKsrRack_GetBusNumber(0, "EQ"), "QIVTONE/Biquad", 1);
    const std::int32_t channels = session.Channels();
    const auto level = [&](const std::vector<float>& render, std::size_t from, std::size_t to) {
        return MixerSumDb(MixerMeanSquares(render, channels, from, to));
    };
    const std::vector<float> plain = MixerRenderCue(session, "tone4k", 30);
    const std::vector<float> shaped = MixerRenderCue(session, "shaped4k", 30);
    const double steady = level(shaped, 9600, 19200);
    EXPECT_NEAR(steady - level(plain, 9600, 19200),
                LowPassResponseDb(48000.0F, qivKestoSoundParameter_CutoffToHz(0.54F), 1.0F, 4000.0), 0.5);
    // Four periods of the tone around 50 ms: half the level.
    EXPECT_NEAR(level(shaped, 2400 - 24, 2400 + 24) - steady, 20.0 * std::log10(0.5), 1.0);
    EXPECT_LT(level(shaped, 0, 48), steady - 30.0);
    EXPECT_NEAR(level(shaped, 4800, 4848), steady, 1.0);
    qivKestoExKsrRack_DetachDspBusSetting(0);
}

// The application's pan callback for an ambisonics rack: a mono source at
// its pan angle (degrees, positive to the right) encoded into the rack's
// first-order channels.
std::int32_t EncodeAtPanAngle(void*, std::int32_t inputs, std::uint32_t, std::int32_t outputs,
                              std::int32_t layoutType, const QivKestoExPanCallbackInfo* info, void*,
                              float* const* rows)
{
    const std::int32_t order = outputs == 4 ? 1 : outputs == 9 ? 2 : outputs == 16 ? 3 : 0;
    if (layoutType < 9 || layoutType > 11 || inputs != 1 || order == 0)
        return 2;
    float coefficients[QIVKESTO_AMBI_MAX_CHANNELS] = {};
    qivKestoAmbi_Encode(order, -info->angle * 0.017453292F, 0.0F, coefficients);
    for (std::int32_t k = 0; k < outputs; ++k)
        rows[0][k] = coefficients[k];
    return 1;
}

// A cue on an ambisonics rack reaches the headphones through the spatial
// voice's ambisonics binauralizer once the binaural switch is on; panned
// fully right, it is louder in the right ear.
TEST_F(MixerProject, AToneOnTheRightOfAnAmbisonicsRackIsLouderInTheRightEar)
{
    SampleSession& session = *session_;
    ErrorCapture errors;
    qivKestoEx_SetBinauralEnabled(1);
    QivKestoExKsrRackConfig config;
    config.num_buses = 1;
    config.output_channels = 2;
    config.speaker_mapping = 9;
    config.sound_renderer_type = 0x10004;
    const std::int32_t rackId = qivKestoKsrRack_CreateForKcfLinkage(&config, nullptr, 0);
    ASSERT_GE(rackId, 0) << ::testing::PrintToString(errors.Ids());
    qivKestoExKsr_EnableBinauralizer(1);
    QivKestoVoice* spatial = qivKestoKsr_GetRack(rackId)->outputVoice;
    ASSERT_EQ(spatial->type, QIVLORV_SPATIAL_RENDERER_TYPE);
    QivLorvSpatialSubVoiceInfo binaural{};
    ASSERT_TRUE(qivLorvSpatial_GetSubVoice(spatial->handle, 0, &binaural));
    ASSERT_EQ(binaural.spatializerType, QIVLORV_SPATIALIZER_AMBISONICS_BINAURALIZER);
    // The headphones are an endpoint of their own, taken at the rebuild the
    // device change asks for.
    static Qivx::Platform::OfflineAudioOutput ears(48000 * 4);
    qivLorvWasapi_SetOutputDevice(qivLorvWasapi_FromVoice(binaural.voice), &ears);
    qivLorvWasapi_NotifyDeviceChanged();
    session.Execute(2);
    std::vector<float> drop(48000 * 2);
    while (ears.Take(drop.data(), 48000) > 0) {
    }

    qivKestoExPan_SetSpeakerCallback(EncodeAtPanAngle, nullptr);
    QivKestoExOutputPortConfig portConfig;
    portConfig.name = "Headphones";
    std::vector<std::uint8_t> portWork(std::size_t(qivKestoExOutputPort_CalculateWorkSize(&portConfig)));
    QivKestoExOutputPortHn port =
        qivKestoExOutputPort_Create(&portConfig, portWork.data(), std::int32_t(portWork.size()));
    ASSERT_NE(port, nullptr);
    qivKestoExOutputPort_SetKsrRackId(port, rackId);
    QivKestoExPlayerHn player = session.NewPlayer();
    qivKestoExPlayer_AddOutputPort(player, port);
    qivKestoExPlayer_SetPan3dAngle(player, 90.0F);
    qivKestoExPlayer_SetCueName(player, session.CueSheet("BGM"), "tone4k");
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    std::vector<float> render;
    std::vector<float> block(48000 * 2);
    for (int i = 0; i < 60; ++i) {
        session.Execute(1);
        const std::int32_t got = ears.Take(block.data(), 48000);
        render.insert(render.end(), block.begin(), block.begin() + std::ptrdiff_t(got) * 2);
    }
    session.DestroyPlayer(player);
    qivKestoExOutputPort_Destroy(port);
    qivKestoExPan_SetSpeakerCallback(nullptr, nullptr);
    qivKestoExKsr_EnableBinauralizer(0);
    qivKestoEx_SetBinauralEnabled(0);

    EXPECT_EQ(ears.GetChannels(), 2);
    ASSERT_GT(render.size(), std::size_t(2 * 48000 / 2));
    const std::vector<double> ms = MixerMeanSquares(render, 2, 4800, render.size() / 2);
    ASSERT_GT(ms[1], 0.0);
    const double difference = 10.0 * std::log10(ms[1] / std::max(ms[0], 1e-30));
    EXPECT_GT(difference, 6.0) << "left " << ms[0] << ", right " << ms[1];
}

}  // namespace
