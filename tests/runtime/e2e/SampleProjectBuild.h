#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace QivTest {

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
    // The sample with its mixer extended by a script of the program before
    // the build (see MixerProjectTest.cpp): a bus "EQ" with a peaking Biquad
    // sending to the master, the reverb bus sending to the master, the
    // snapshot "Indoor" (given the master bus it lacks) halving the reverb
    // bus, and the BGM cues "sine1k" (a 1 kHz sine sent to "EQ") and
    // "click" (one click sent to "Reverb").
    static const SampleProjectBuild& GetMixer();
};

} // namespace QivTest
