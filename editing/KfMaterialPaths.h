#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Qivx::Core {
class ComponentBase;
}
namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoSoundProgramBank;
class KfOoCueSynthWaveform;
class KfOoWorkUnit;

namespace Utils {

// A material and its object path below its material information, which
// begins with "/MaterialRootFolder".
struct MaterialPathPair {
    Selka::Selka2Object* material = nullptr;
    std::string relativePath;
};

// The message with its placeholders filled in one pass, so that a "%" in a
// path is never taken for a placeholder.
std::string ArgText(const char* text, const std::string& a);
std::string ArgText(const char* text, const std::string& a, const std::string& b);
std::string ArgText(const char* text, const std::string& a, const std::string& b, const std::string& c,
                    const std::string& d);

// The part of `text` after the first `marker`; empty when there is none.
std::string RemoveThroughFirst(const std::string& text, const std::string& marker);

// The waveforms and MIDI materials of `objects` with their paths relative
// to `root`. Throws std::runtime_error when one does not lie below it.
std::vector<MaterialPathPair> MakeRelativeMaterialPaths(const std::vector<Selka::Selka2Object*>& objects,
                                                        Selka::Selka2Object* root);

// Where the material files lie on disk: the work unit's own "Materials"
// folder when it keeps its own materials, else the project's.
std::string GetWorkUnitMaterialDirectory(KfCoreManager* coreManager, KfOoWorkUnit* workUnit,
                                         bool usesOwnMaterialInfo);
std::string GetSoundInstrumentMaterialDirectory(KfCoreManager* coreManager, KfOoSoundProgramBank* bank);

using ErrorCallback = std::function<void(const std::string&)>;

// Whether the region may link to `material`: a waveform of the material
// information that the region's work unit uses. The refusal goes to
// `onError`, or to the log when none is given.
bool CheckLinkMaterialOfWaveformRegion(KfCoreManager* coreManager, KfOoCueSynthWaveform* region,
                                       Selka::Selka2Object* material, const ErrorCallback& onError = {});

// Analyses the waveforms of `objects` (and below other objects) and logs
// what failed and whether loop information was corrected. False when
// there was nothing to analyse or the analysis reported errors.
bool AnalyzeWaveformInformation(const std::vector<Selka::Selka2Object*>& objects, KfCoreManager* coreManager,
                                Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
