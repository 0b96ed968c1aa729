#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "tests/runtime/voice/VoiceTestSupport.h"

namespace QivTest {

namespace fs = std::filesystem;

namespace {

std::string E2eReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string E2eQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A WAV of 16-bit mono samples at 48 kHz.
bool E2eWriteWave(const fs::path& path, const std::vector<std::int16_t>& samples)
{
    const std::vector<std::uint8_t> bytes = MakeWav16(1, 48000, {samples});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good();
}

// The mixer's additions, made by the program's script commands.
constexpr const char* kE2eMixerScript = R"(import qivkfscript as kf
folder = kf.call('get_script_argument')
sheet = kf.call('find_object', type='CueSheet', name='BGM')
materials = kf.call('get_material_rootfolder', workunit=kf.call('get_workunit', name='Music'))
mixer = kf.call('find_object', type='DspSetting', name='Mixer')
master = kf.call('get_child_object', parent=mixer, type='DspBusMaster', name='MasterOut')
reverb = kf.call('get_child_object', parent=mixer, type='DspBus', name='Reverb')
indoor = kf.call('get_child_object', parent=mixer, type='DspSettingSnapshot', name='Indoor')
eq = kf.call('create_object', parent=mixer, type='DspBus', name='EQ')
peak = kf.call('add_bus_effect', bus=eq, name='BiquadFilter')
kf.call('set_values', target=peak, field_name_and_values={'BiquadType': 'PeaqingEQ', 'BiquadFreq': '1000',
                                                           'BiquadQ': '1', 'BiquadGain': '2'})
kf.call('add_mixer_bus_send', bus_from=eq, bus_to=master, send_level='1')
kf.call('add_mixer_bus_send', bus_from=reverb, bus_to=master, send_level='1')
kf.call('set_value', target=kf.call('get_child_object', parent=indoor, type='DspBus', name='Reverb'), field='Volume', value='0.5')
for name, bus in (('sine1k', 'EQ'), ('click', 'Reverb')):
    material = kf.call('register_material', parent=materials, file_path=folder + '/' + name + '.wav')
    kf.call('set_value', target=material, field='EncodeType', value='WAV16')
    cue = kf.call('create_simple_cue', parent=sheet, material=material)
    kf.call('set_value', target=cue, field='Name', value=name)
    # The cue's own bus map names its send.
    sends = kf.call('create_custom_busmap', cue=cue)
    kf.call('set_value', target=sends, field='DspBusName0', value=bus)
kf.call('save_project_all')
)";

bool E2eExtendMixer(SampleProjectBuild& build)
{
    std::vector<std::int16_t> sine(48000 * 2);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::int16_t(std::lround(8192.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0)));
    std::vector<std::int16_t> click(48000, 0);
    click[0] = 16384;
    const fs::path sources = build.folder / "sources";
    fs::create_directories(sources);
    if (!E2eWriteWave(sources / "sine1k.wav", sine) || !E2eWriteWave(sources / "click.wav", click))
        return false;
    // The sample's snapshot holds only its reverb bus; the sends made below
    // are mirrored into it and need their destination there.
    const fs::path global = build.project / "SampleGame.ksfgglobal";
    std::string text = E2eReadText(global);
    const std::string snapshot = "<Selka SelkaName=\"Indoor\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoDspSettingSnapshot\">";
    const std::size_t at = text.find(snapshot);
    if (at == std::string::npos) {
        build.log = "no snapshot Indoor in " + global.string();
        return false;
    }
    text.insert(at + snapshot.size(),
                "<Selka SelkaName=\"MasterOut\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoDspBusMaster\"/>");
    std::ofstream(global, std::ios::binary) << text;
    std::ofstream(build.folder / "mixer.py") << kE2eMixerScript;
    const fs::path log = build.folder / "script.log";
    const std::string command = "cd " + E2eQuoted(build.folder) + " && HOME=" + E2eQuoted(build.folder / "home") +
                                " QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " QIV_PROGRAM_PATH " " +
                                E2eQuoted(build.project / "SampleGame.ksfgproject") +
                                " -workunitall -script mixer.py -scriptplugintype python3.11 -scriptargument " +
                                E2eQuoted(sources) + " >" + E2eQuoted(log) + " 2>&1";
    const int status = std::system(command.c_str());
    build.log = E2eReadText(log);
    return status == 0;
}

SampleProjectBuild E2eBuildSample(const std::string& name, bool (*prepare)(SampleProjectBuild&))
{
    SampleProjectBuild build;
    build.folder = fs::temp_directory_path() / ("qiv-e2e-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(build.folder);
    fs::create_directories(build.folder / "home");
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const fs::path sample = fs::path(fixtures != nullptr ? fixtures : "../../fixtures") / "../../examples/SampleGame";
    std::error_code error;
    fs::copy(sample, build.folder / "SampleGame", fs::copy_options::recursive, error);
    if (error) {
        build.log = "cannot copy " + sample.string() + ": " + error.message();
        return build;
    }
    build.project = build.folder / "SampleGame";
    build.outputs = build.folder / "build" / "PC";
    build.cache = build.project / "SampleGame_Cache";
    if (prepare != nullptr && !prepare(build))
        return build;
    const fs::path log = build.folder / "build.log";
    // The program's own leaks are the application tests' business.
    const std::string command = "cd " + E2eQuoted(build.folder) + " && HOME=" + E2eQuoted(build.folder / "home") +
                                " QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " QIV_PROGRAM_PATH " " +
                                E2eQuoted(build.project / "SampleGame.ksfgproject") +
                                " -workunitall -target PC -outdir " + E2eQuoted(build.folder / "build") +
                                // The jingles cue sheet of the main job (its "Retry" stops the ambience).
                                " -importcuesheetcsv " + E2eQuoted(build.project / "Csv" / "Jingles.csv") +
                                ",Music/CueSheetFolder/ >" +
                                E2eQuoted(log) + " 2>&1";
    const int status = std::system(command.c_str());
    build.log += E2eReadText(log);
    build.ok = status == 0 && fs::is_regular_file(build.outputs / "SampleGame.kcf");
    return build;
}

struct E2eCleanup {
    fs::path folder;
    ~E2eCleanup()
    {
        std::error_code error;
        if (!folder.empty())
            fs::remove_all(folder, error);
    }
};

} // namespace

const SampleProjectBuild& SampleProjectBuild::Get()
{
    static const SampleProjectBuild build = E2eBuildSample("sample", nullptr);
    static const E2eCleanup cleanup{build.folder};
    return build;
}

const SampleProjectBuild& SampleProjectBuild::GetMixer()
{
    static const SampleProjectBuild build = E2eBuildSample("mixer", E2eExtendMixer);
    static const E2eCleanup cleanup{build.folder};
    return build;
}

std::vector<std::uint8_t> SampleProjectBuild::Read(const std::string& name) const
{
    std::ifstream in(outputs / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path SampleProjectBuild::EncodedMaterial(const std::string& cueSheet, const std::string& material, bool head) const
{
    std::istringstream lines(E2eReadText(cache / "PC" / (cueSheet + ".kwbTmpencodeLog.txt")));
    const std::string prefix = (head ? "\t" : "") + material + " => ";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return {};
}

} // namespace QivTest
