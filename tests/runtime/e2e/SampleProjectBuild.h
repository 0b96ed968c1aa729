#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace QivTest {

// The sample project built for PC by the command-line program, once per test
// program run, in a temporary folder that is removed at exit.
struct SampleProjectBuild {
    bool ok = false;
    std::string log;                      // what the program printed
    std::filesystem::path folder;         // the temporary folder
    std::filesystem::path project;        // the copy of the sample project
    std::filesystem::path outputs;        // <outdir>/PC: KCF, KCBs, stream KWBs
    std::filesystem::path cache;          // the project's cache folder

    std::vector<std::uint8_t> Read(const std::string& name) const;
    // The encoded materials packed into a cue sheet's bank (memory: the
    // internal bank in the cache; stream: the KWB beside the KCB), by their
    // index in the bank.
    std::map<int, std::filesystem::path> BankContents(const std::string& cueSheet, bool stream) const;

    static const SampleProjectBuild& Get();
};

} // namespace QivTest
