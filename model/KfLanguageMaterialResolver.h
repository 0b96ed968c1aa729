#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/KfObjectQueries.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoKestoForgeV2Root;
class KfOoLanguageSetting;

// Which waveform stands for a waveform of a language folder in one
// language: the material at the same place in that language's reference
// folder, with the language's prefix and suffix around the common name.
class KfLanguageMaterialResolver : public IKfWaveformResolver {
public:
    // For the language's project and the given languages of it.
    KfLanguageMaterialResolver(KfOoLanguageSetting* language, std::vector<KfOoLanguageSetting*> languages);
    // For the object's project, its languages and the user's current one.
    explicit KfLanguageMaterialResolver(Selka::Selka2Object* projectObject);

    // 0: the waveform itself (no language, or outside the language
    // folders); 1: looked up for the current language; 2: looked up for its
    // replacement language. The waveform is none when the lookup fails.
    std::pair<int, KfOoWaveform*> ResolveWaveformWithKind(KfOoWaveform* waveform) const;
    KfOoWaveform* ResolveWaveform(KfOoWaveform* waveform) const override;

    // The object path of the waveform's material in the language; empty
    // when the waveform lies in no language folder or its path cannot be
    // split into a language root and the rest.
    std::string GetLocalizedMaterialPath(KfOoWaveform* waveform, const KfOoLanguageSetting& language) const;

private:
    std::pair<std::string, std::string> SplitByFolderName(const std::string& path) const;
    std::pair<std::string, std::string> SplitByLanguageFolder(const std::string& path) const;
    std::pair<std::string, std::string> SplitByLanguageRoot(const std::string& path) const;
    KfOoWaveform* FindWaveform(const std::string& path) const;
    // Visits the directories of the path upwards, each with its object,
    // until the visit splits the path; fails at the material information or
    // a directory without object.
    std::pair<std::string, std::string> WalkUpDirectories(
        const std::string& path,
        const std::function<std::pair<std::string, std::string>(const std::string&, Selka::Selka2Object*)>& visit)
        const;

    KfOoKestoForgeV2Root* root_ = nullptr;
    std::vector<KfOoLanguageSetting*> languages_;
    KfOoLanguageSetting* language_ = nullptr;
};

// head + "/" + folder + "/" + tail, or head + "/" + tail without a folder.
std::string JoinMaterialPath(const std::string& head, const std::string& folder, const std::string& tail);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
