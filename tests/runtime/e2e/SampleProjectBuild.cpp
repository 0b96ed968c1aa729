#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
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

// A copy of the sample built for PC; `prepare` may change the copy first
// (false stops with what it put into the log).
SampleProjectBuild E2eBuildSample(const std::string& name, const std::function<bool(SampleProjectBuild&)>& prepare)
{
    SampleProjectBuild build;
    build.folder = fs::temp_directory_path() /
                   ("qiv-e2e-" + std::to_string(::getpid()) + (name.empty() ? "" : "-" + name));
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
    if (prepare && !prepare(build))
        return build;
    // The jingles cue sheet of the main job (its "Retry" stops the ambience).
    const int status =
        build.RunProgram("-workunitall -target PC -outdir " + SampleProjectBuild::Quoted(build.folder / "build") +
                         " -importcuesheetcsv " + SampleProjectBuild::Quoted(build.project / "Csv" / "Jingles.csv") +
                         ",Music/CueSheetFolder/");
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

std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

const SampleProjectBuild& SampleProjectBuild::Get()
{
    static const SampleProjectBuild build = E2eBuildSample("", nullptr);
    static const E2eCleanup cleanup{build.folder};
    return build;
}

const SampleProjectBuild& SampleProjectBuild::GetPrepared(const std::string& name,
                                                          const std::function<bool(SampleProjectBuild&)>& prepare)
{
    static std::vector<std::unique_ptr<SampleProjectBuild>> builds;
    static std::vector<std::unique_ptr<E2eCleanup>> cleanups;
    builds.push_back(std::make_unique<SampleProjectBuild>(E2eBuildSample(name, prepare)));
    cleanups.push_back(std::make_unique<E2eCleanup>());
    cleanups.back()->folder = builds.back()->folder;
    return *builds.back();
}

const SampleProjectBuild& SampleProjectBuild::GetEdited(const std::string& name,
                                                        const std::function<void(const fs::path&)>& edit)
{
    return GetPrepared(name, [&edit](SampleProjectBuild& build) {
        if (edit)
            edit(build.project);
        return true;
    });
}

std::string SampleProjectBuild::Quoted(const fs::path& path) { return std::string("'").append(path.string()).append("'"); }

int SampleProjectBuild::RunProgram(const std::string& arguments)
{
    const fs::path output = folder / "program.log";
    // The program's own leaks are the application tests' business.
    const std::string command = "cd " + Quoted(folder) + " && HOME=" + Quoted(folder / "home") +
                                " QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " QIV_PROGRAM_PATH " " +
                                Quoted(project / "SampleGame.ksfgproject") + " " + arguments + " >" +
                                Quoted(output) + " 2>&1";
    const int status = std::system(command.c_str());
    log += E2eReadText(output);
    return status;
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
