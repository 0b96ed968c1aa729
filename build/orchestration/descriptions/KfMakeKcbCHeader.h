#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynthCue;
class KfOoProjectV2;
class KfOoTavenControl;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace Descriptions {

// The cues of a cue sheet that game code may address: in tree order,
// without omitted cues and cues inside a private cue folder. With
// `belowCues` the walk also looks for cues below a cue.
std::vector<KfCore::KfOoCueSynthCue*> CollectPublicCues(KfCore::KfOoCueSheet* cueSheet, bool belowCues);
// The TAVEN controls that drive the cues' TAVENs (those of the control-driven
// kind and those that TAVEN links point at), each once, by control id.
std::vector<KfCore::KfOoTavenControl*> CollectUsedTavenControls(const std::vector<KfCore::KfOoCueSynthCue*>& cues);

} // namespace Descriptions

// The C header written beside a KCB: macros for the cue sheet's cues, the
// blocks of each cue and the TAVEN controls its cues use, after a comment
// block describing the KCB. Nothing is kept between calls.
class KfMakeKcbCHeader {
public:
    // Writes the header at `headerPath` unless the file there is already
    // the same. The size and time texts describe the KCB; a key of 0 is no
    // key. False with `errorMessage` set when the file cannot be replaced.
    static bool CreateKcbCHeader(KfCore::KfOoCueSheet* cueSheet, const std::string& headerPath,
                                 const KfCore::KfOoProjectV2& project, const std::string& fileSizeText,
                                 const std::string& dateTimeText, const std::string& targetName,
                                 const std::string& streamKwbPath, std::uint64_t encryptionKey,
                                 std::string& errorMessage);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
