#pragma once

#include <string>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoGlobalFolder;
class KfOoProjectV2;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The C header written beside a KCF: count macros for every kind of global
// configuration object and one macro per category, TAVEN control, global
// TAVEN, voice-limit group, DSP setting and snapshot, DSP bus name, game
// variable, selector with its labels and output port. Nothing is kept
// between calls.
class KfMakeKcfCHeader {
public:
    // Writes the header at `headerPath` unless the file there is already
    // the same. The user settings (may be null) decide whether the path and
    // the time of the KCF are shown; `projectNameText`, the size and the
    // time texts describe the KCF. False with `errorMessage` set when the
    // project or the global folder is missing or the file cannot be replaced.
    static bool CreateKcfCHeader(const KfCore::KfOoProjectV2* project, KfCore::KfOoGlobalFolder* globalFolder,
                                 const KfCore::KfOoUserSettings* userSettings, const std::string& headerPath,
                                 const std::string& projectNameText, const std::string& fileSizeText,
                                 const std::string& dateTimeText, const std::string& targetName,
                                 std::string& errorMessage);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
