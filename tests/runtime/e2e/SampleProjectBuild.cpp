#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace QivTest {

namespace fs = std::filesystem;

namespace {

std::string E2eReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string E2eQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool E2eInsertBefore(const fs::path& path, const std::string& anchor, const std::string& text)
{
    std::string content = E2eReadText(path);
    const std::size_t at = content.find(anchor);
    if (at == std::string::npos)
        return false;
    content.insert(at, text);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

constexpr const char* kE2eKf = "Qivx.QivKestoForge.KfCore.";
const std::string kE2eGlobals = "/QivKestoForgeV2Root/GlobalSettings/";

std::string E2eMaterial(const std::string& name, const std::string& fields)
{
    return "          <Selka SelkaName=\"" + name + "\" " + fields + " SrcFilePath=\"Music/" + name +
           "\" SelkaType=\"" + kE2eKf + "KfOoWaveform\"/>\n";
}

std::string E2eCue(const std::string& name, int id, const std::string& material, const std::string& fields = {},
                   const std::string& regionFields = {})
{
    return "          <Selka SelkaName=\"" + name + "\" CueID=\"" + std::to_string(id) + "\"" + fields +
           " SelkaType=\"" + kE2eKf + "KfOoCueSynthCue\">\n" +
           "            <Selka SelkaName=\"Track\" SelkaType=\"" + kE2eKf + "KfOoCueSynthTrack\">\n" +
           "              <Selka SelkaName=\"" + material +
           "\" LinkWaveform=\"/QivKestoForgeV2Root/MaterialInfoFolder/SampleGame/MaterialRootFolder/Music/" +
           material + "\"" + regionFields + " SelkaType=\"" + kE2eKf + "KfOoCueSynthWaveform\"/>\n" +
           "            </Selka>\n          </Selka>\n";
}

// Cases the sample lacks, added to the copy: the title's material again as
// memory ZEL (the twin of the streamed title), as memory PCM, and as memory
// PCM looping over samples 1024 to 4096, each with its cue in BGM; a
// voice-limit group of one voice and a category with a cue limit of one,
// each with cues of the PCM title.
bool E2eAddCases(const fs::path& project)
{
    const fs::path music = project / "Materials" / "Music";
    std::error_code error;
    for (const char* name : {"title_theme_memory.wav", "title_theme_pcm.wav", "title_theme_loop.wav"})
        fs::copy_file(music / "title_theme.wav", music / name, error);
    if (error)
        return false;
    const std::string materials =
        E2eMaterial("title_theme_memory.wav", "EncodeType=\"ZEL\"") +
        E2eMaterial("title_theme_pcm.wav", "EncodeType=\"WAV16\"") +
        E2eMaterial("title_theme_loop.wav",
                    "EncodeType=\"WAV16\" ReloopEnableFlag=\"True\" ReloopStart=\"1024\" ReloopEnd=\"4096\"");
    const std::string limited = " Category0=\"" + kE2eGlobals + "Categories/Sound/Limited\"";
    const std::string cues =
        E2eCue("TitleMemory", 3, "title_theme_memory.wav") + E2eCue("TitlePcm", 4, "title_theme_pcm.wav") +
        E2eCue("TitleLoop", 5, "title_theme_loop.wav") +
        E2eCue("Solo", 6, "title_theme_pcm.wav", {},
               " VoiceLimitGroup=\"" + kE2eGlobals + "VoiceLimitGroups/Solo\"") +
        E2eCue("Limited", 7, "title_theme_pcm.wav", limited) +
        E2eCue("LimitedFirst", 8, "title_theme_pcm.wav", " CategoryPriorityType=\"FirstPriority\"" + limited);
    const std::string category = "          <Selka SelkaName=\"Limited\" CategoryId=\"3\" CueLimitEnableFlag=\"True\" "
                                 "CueLimits=\"1\" SelkaType=\"" + std::string(kE2eKf) + "KfOoCategory\"/>\n";
    const std::string groups = "      <Selka SelkaName=\"VoiceLimitGroups\" SelkaType=\"" + std::string(kE2eKf) +
                               "KfOoVoiceLimitGroupFolder\">\n        <Selka SelkaName=\"Solo\" VoiceLimitNum=\"1\" "
                               "SelkaType=\"" + kE2eKf + "KfOoVoiceLimitGroup\"/>\n      </Selka>\n";
    const fs::path globals = project / "SampleGame.ksfgglobal";
    return E2eInsertBefore(project / "SampleGame.materialinfo", "        </Selka>\n        <Selka SelkaName=\"SE\"",
                           materials) &&
           E2eInsertBefore(project / "WorkUnits" / "Music" / "Music.ksfgunit",
                           "        </Selka>\n      </Selka>\n    </Selka>", cues) &&
           E2eInsertBefore(globals, "        </Selka>\n      </Selka>\n      <Selka SelkaName=\"OutputPorts\"", category) &&
           E2eInsertBefore(globals, "      <Selka SelkaName=\"OutputPorts\"", groups);
}

SampleProjectBuild E2eBuildSample()
{
    SampleProjectBuild build;
    build.folder = fs::temp_directory_path() / ("qiv-e2e-" + std::to_string(::getpid()));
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
    if (!E2eAddCases(build.project)) {
        build.log = "cannot add the test's cases to the copy of the sample";
        return build;
    }
    build.outputs = build.folder / "build" / "PC";
    build.cache = build.project / "SampleGame_Cache";
    const fs::path log = build.folder / "build.log";
    // The program's own leaks are the application tests' business.
    const std::string command = "cd " + E2eQuoted(build.folder) + " && HOME=" + E2eQuoted(build.folder / "home") +
                                " QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " QIV_PROGRAM_PATH " " +
                                E2eQuoted(build.project / "SampleGame.ksfgproject") +
                                " -workunitall -target PC -outdir " + E2eQuoted(build.folder / "build") + " >" +
                                E2eQuoted(log) + " 2>&1";
    const int status = std::system(command.c_str());
    build.log = E2eReadText(log);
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
    static const SampleProjectBuild build = E2eBuildSample();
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
