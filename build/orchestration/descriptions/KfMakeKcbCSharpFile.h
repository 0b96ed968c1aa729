#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoProjectV2;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The C# file written beside a KCB: a class of cue-id constants, the Cue
// enum and the enum of the TAVEN controls the cues use. Names are written
// as they stand; a cue name that is no C# identifier gets a warning with
// the name to use instead. Nothing is kept between calls.
class KfMakeKcbCSharpFile {
public:
    // Writes the file at `filePath` unless the file there is already the
    // same. A key of 0 is no key. Warnings are appended in every case;
    // false with `errorMessage` set when the file cannot be replaced.
    static bool CreateKcbCSharpFile(KfCore::KfOoCueSheet* cueSheet, const std::string& filePath,
                                    const KfCore::KfOoProjectV2* project, std::uint64_t encryptionKey,
                                    std::string& errorMessage, std::vector<std::string>& warnings);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
