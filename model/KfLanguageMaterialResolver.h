#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/KfObjectQueries.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSheet;
class KfOoKestoForgeV2Root;
class KfOoLanguageSetting;
class KfOoWaveformFolder;

// Finds the waveform that stands for a waveform in one language: the
// materials of a language folder lie in sub folders named after each
// language's reference folder, decorated with its prefix and suffix.
class KfLanguageMaterialResolver : public IKfWaveformResolver {
public:
    // 0 no localization applies, 1 looked up for the current language, 2 the
    // replacement language was tried.
    enum Kind : int { NotLocalized = 0, CurrentLanguage = 1, ReplacementLanguage = 2 };

    KfLanguageMaterialResolver(KfCore::KfOoLanguageSetting* language, std::vector<KfCore::KfOoLanguageSetting*> languages);
    // The project's languages and the user's current language.
    explicit KfLanguageMaterialResolver(Selka::Selka2Object* anyProjectObject);

    KfCore::KfOoWaveform* ResolveWaveform(KfCore::KfOoWaveform* waveform) const override;
    std::pair<int, KfCore::KfOoWaveform*> ResolveWaveformWithKind(KfCore::KfOoWaveform* waveform) const;
    // (source path, in a language folder); an empty path when the waveform of
    // the language is missing.
    std::pair<std::string, bool> GetResolvedSourcePath(KfCore::KfOoWaveform* waveform) const;
    // Object paths; empty when no localization applies.
    std::string GetLocalizedMaterialPath(KfCore::KfOoWaveform* waveform, const KfCore::KfOoLanguageSetting* language) const;
    std::string GetCommonMaterialPath(const std::string& objectPath) const;

    KfCore::KfOoLanguageSetting* GetCurrentLanguage() const { return mCurrent; }

private:
    using Split = std::pair<std::string, std::string>;
    Split SplitByFolderName(const std::string& path) const;
    Split SplitByLanguageFolder(const std::string& path) const;
    Split SplitByLanguageRoot(const std::string& path) const;
    Selka::Selka2Object* Lookup(const std::string& path) const;
    KfCore::KfOoWaveform* LookupWaveform(const std::string& path) const;

    KfCore::KfOoKestoForgeV2Root* mRoot = nullptr;
    std::vector<KfCore::KfOoLanguageSetting*> mLanguages;
    KfCore::KfOoLanguageSetting* mCurrent = nullptr;
};

bool IsInLanguageFolder(const KfCore::KfOoWaveformFolder* folder);
// Does a language build change anything below the object.
bool NeedsLanguageBuild(const Selka::Selka2Object* object);
// Whether the cue sheet holds language data, so that only its language
// builds make anything of it.
bool ContainsLanguageData(const KfOoCueSheet* cueSheet);
std::string JoinMaterialPath(const std::string& head, const std::string& folderName, const std::string& tail);
std::string GetToolVersionText();

} // namespace Qivx::Zel2::QivKestoForge::KfCore
