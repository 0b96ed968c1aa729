#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynthCue;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// Turns one cue sheet (or one changed cue of it) into the build objects of
// its cue-sheet binary. One maker serves one cue sheet: it keeps the cue
// sheet it builds alive, also after a failed conversion, until it goes.
class KfMakeKcb {
public:
    // The item every converter item of the conversion is copied from.
    class MakeKcbPropertys : public KfMakeKcbItemBase {
    public:
        // A fresh conversion state and fresh caches.
        explicit MakeKcbPropertys(KfCore::KfOoProjectV2* project);
    };

    explicit KfMakeKcb(const KfCore::KfOoProjectV2* project);

    // The whole cue sheet; null when an argument is missing or the
    // conversion reported an error.
    std::shared_ptr<KfTomObjects::KfTomCueSheet> MakeTomCueSheet(
        const KfCore::KfOoCueSheet* cueSheet, const std::shared_ptr<KfTomObjects::KfTomConfig>& tomConfig,
        const KfCore::KfOoProjectV2* project, KfCore::KfOoLanguageSetting* languageSetting,
        std::vector<KfCore::KfOoLanguageSetting*> languageSettings);
    // One cue again, into a new cue sheet that refers to `baseCueSheet`; the
    // caller keeps `baseCueSheet` alive while it uses the result.
    std::shared_ptr<KfTomObjects::KfTomCueSheet> UpdateTomCue(
        const KfCore::KfOoCueSynthCue* cue, const KfCore::KfOoCueSheet* cueSheet,
        const std::shared_ptr<KfTomObjects::KfTomConfig>& tomConfig,
        std::shared_ptr<KfTomObjects::KfTomCueSheet> baseCueSheet, const KfCore::KfOoProjectV2* project,
        KfCore::KfOoLanguageSetting* languageSetting, std::vector<KfCore::KfOoLanguageSetting*> languageSettings);

    // Set by the caller before either conversion.
    MakeKcbPropertys& GetProperties() { return mProperties; }
    bool PreviewBuild = false;
    // The digest of a stream bank that the caller knows (empty where not).
    std::function<std::string(const std::string& path)> KnownBankDigest;
    // Every stream bank of the cue sheet, the main one and those of its
    // stream-bank folders: its path and where it is read meanwhile (empty:
    // at its path). Left empty, the cue sheet's main stream bank alone.
    std::vector<std::pair<std::string, std::string>> StreamBanks;
    KfCore::KfOoTargetConfigBase* TargetConfig = nullptr;
    ConfigItem::TextCallback OnError;
    ConfigItem::TextCallback OnWarning;
    ConfigItem::TextCallback OnInfo;

private:
    // The item that runs the conversion: the properties with the callbacks
    // (standard output for those not set), the target and the languages.
    template <class Item>
    Item MakeItem(KfCore::KfOoLanguageSetting* languageSetting,
                  const std::vector<KfCore::KfOoLanguageSetting*>& languageSettings) const;
    void Start(const std::shared_ptr<KfTomObjects::KfTomConfig>& tomConfig, const KfCore::KfOoProjectV2* project);
    // Runs the conversion; a thrown failure becomes a build error.
    template <class Run>
    void Guarded(const KfMakeKcbItemBase& item, Run&& run) const;
    std::shared_ptr<KfTomObjects::KfTomCueSheet> Result() const;

    MakeKcbPropertys mProperties;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
