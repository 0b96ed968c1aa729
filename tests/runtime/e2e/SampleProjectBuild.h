#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace QivTest {

// What a shell command prints on its standard output.
std::string CommandOutput(const std::string& command);

// The sample project as it stands, built for PC by the command-line program
// once per test program run; the build works on a copy in a temporary folder
// (removed at exit), so the sample in the tree is never written to.
struct SampleProjectBuild {
    bool ok = false;
    std::string log;                      // what the program printed
    std::filesystem::path folder;         // the temporary folder
    std::filesystem::path project;        // the copy of the sample project
    std::filesystem::path outputs;        // <outdir>/PC: KCF, KCBs, stream KWBs
    std::filesystem::path cache;          // the project's cache folder

    std::vector<std::uint8_t> Read(const std::string& name) const;
    // The encoded file the build made of a material for a cue sheet, as its
    // encode log names it; `head` asks for the in-memory head of a
    // zero-latency stream.
    std::filesystem::path EncodedMaterial(const std::string& cueSheet, const std::string& material,
                                          bool head = false) const;

    static const SampleProjectBuild& Get();
    // A build of another copy that `prepare` changes first (false: no build,
    // with what it put into the log); the copy is removed at exit as well.
    static const SampleProjectBuild& GetPrepared(const std::string& name,
                                                 const std::function<bool(SampleProjectBuild&)>& prepare);
    // A build of another copy whose files `edit` changes first (given the
    // copy's project folder); the copy is removed at exit as well.
    static const SampleProjectBuild& GetEdited(const std::string& name,
                                               const std::function<void(const std::filesystem::path&)>& edit);

    // Runs the command-line program on the copy, from its folder, with
    // `arguments` (quoted for the shell); its output is appended to `log`.
    int RunProgram(const std::string& arguments);
    static std::string Quoted(const std::filesystem::path& path);
};

} // namespace QivTest
