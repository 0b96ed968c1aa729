#pragma once

#include <string>
#include <vector>

#include "tests/build/orchestration/WorkerTestSupport.h"

// A worker project (WorkerTestSupport.h) with what the descriptions list:
// global configuration objects whose comments hold "*/" and line breaks,
// two DSP settings sharing a bus name, and cues in the cue sheet "Voice".
namespace QivBuildTest {

class DescriptionProject : public WorkerProject {
public:
    DescriptionProject();

    // Global configuration: categories Sound (BGM 0, SE 1) and Voice
    // (Lines 2); TAVEN controls Distance (2) and Speed (9); the global TAVEN
    // DistanceFade; voice-limit groups b, a, ab; DSP settings Battle (buses
    // Master and Reverb, snapshot Calm) and Quiet (bus Master, snapshot
    // Night); the game variable g; the selector Surface with the labels
    // Grass and Stone; the output port Main.
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCategoryGroup* sound = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCategory* bgm = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCategory* se = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoTavenControl* distance = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoTavenControl* speed = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoTaven* distanceFade = nullptr;

    // Cues of "Voice": Hello (CueID 7, blocks Intro and Loop, a TAVEN on
    // Speed) and, in the cue folder Folder, Shout (CueID 12, a link to
    // DistanceFade); an omitted cue and a cue in a private folder.
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSynthCue* hello = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSynthCue* shout = nullptr;
};

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

} // namespace QivBuildTest
