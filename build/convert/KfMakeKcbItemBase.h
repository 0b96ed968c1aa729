#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "build/convert/KfMakeBinaryItemBase.h"

namespace Qivx::Zel2::QivKestoForge {
// Finds the localized waveform of a waveform; declared with the encoding.
class KfLanguageSettingUtilityEntity;
} // namespace Qivx::Zel2::QivKestoForge

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoLanguageSetting;
class KfOoProjectV2;
class KfOoTargetConfigBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBlockSequence;
class KfTomCue;
class KfTomSequence;
class KfTomSoundGenerator;
class KfTomSynth;
class KfTomWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// The base of the cue-sheet build's items. Items made from one another share
// the state and the caches of one conversion; the project objects they point
// to are the caller's.
class KfMakeKcbItemBase : public ConfigItem::KfMakeBinaryItemBase {
public:
    struct ConvertPropertys {
        // Control map of the cue being converted.
        std::vector<std::uint8_t> ControlMapAccumulator;
        // Work size of the cue being converted.
        std::int32_t WorkSizeSum = 0;
        std::int32_t StreamWaveformCount = 0;
        // Cleared by every conversion error.
        bool Succeeded = true;
        // Whether the last synth conversion made a new object.
        bool SynthCreated = true;
        bool PreviewBuild = false;
        // Non-zero when external cue links are identified by name.
        std::int32_t IdentifyLinksByName = 0;
        // Cues made during the conversion, appended after the converted ones.
        std::vector<KfTomObjects::KfTomCue*> ExtraCues;
    };

    // Objects already converted in this conversion, by a key that the
    // converter using the cache makes.
    struct HashTables {
        template <class T>
        using Cache = std::unordered_map<std::string, T*>;

        Cache<KfTomObjects::KfTomCue> CueByName;
        Cache<KfTomObjects::KfTomSynth> SynthByKey;
        Cache<KfTomObjects::KfTomSequence> SequenceByKey;
        Cache<KfTomObjects::KfTomBlockSequence> BlockSequenceByKey;
        Cache<KfTomObjects::KfTomWaveform> WaveformByKey;
        // By the material's unique id.
        Cache<KfTomObjects::KfTomSoundGenerator> SoundGeneratorByKey;
    };

    using LanguageSettings = std::vector<KfCore::KfOoLanguageSetting*>;

    // Everything empty; the conversion's first item then receives a fresh
    // state and caches.
    KfMakeKcbItemBase() = default;
    // Made from a parent item: shares its state, caches and language entity.
    KfMakeKcbItemBase(const KfMakeKcbItemBase& parent) = default;
    KfMakeKcbItemBase& operator=(const KfMakeKcbItemBase&) = default;
    // Made from a configuration-side item running inside a cue-sheet build:
    // only the channels, roots and versions are taken.
    explicit KfMakeKcbItemBase(const ConfigItem::KfMakeBinaryItemBase& configItem);
    ~KfMakeKcbItemBase() override;

    void SetLanguageSettings(KfCore::KfOoLanguageSetting* languageSetting, LanguageSettings languageSettings);
    KfCore::KfOoLanguageSetting* GetLanguageSetting() const { return mLanguageSetting; }
    const LanguageSettings& GetLanguageSettings() const { return mLanguageSettings; }
    void SetTargetConfig(KfCore::KfOoTargetConfigBase* target) { mTargetConfig = target; }
    KfCore::KfOoTargetConfigBase* GetTargetConfig() const { return mTargetConfig; }
    void SetProject(KfCore::KfOoProjectV2* project) { mProject = project; }
    KfCore::KfOoProjectV2* GetProject() const { return mProject; }

    const std::shared_ptr<ConvertPropertys>& GetProperties() const { return mProperties; }
    void SetProperties(std::shared_ptr<ConvertPropertys> properties) { mProperties = std::move(properties); }
    const std::shared_ptr<HashTables>& GetHashTables() const { return mHashTables; }
    void SetHashTables(std::shared_ptr<HashTables> tables) { mHashTables = std::move(tables); }
    const std::shared_ptr<KfLanguageSettingUtilityEntity>& GetLanguageSettingEntity() const
    {
        return mLanguageSettingEntity;
    }
    void SetLanguageSettingEntity(std::shared_ptr<KfLanguageSettingUtilityEntity> entity)
    {
        mLanguageSettingEntity = std::move(entity);
    }

    // The position of the first reference of that kind whose given values
    // (name, id, second name; absent ones are not compared) are equal; a new
    // reference is appended when none is. No position (0xFFFF) when the item
    // can make no build object.
    std::uint16_t FindOrAddKcfReference(KfTomObjects::KfTomCueSheet& cueSheet, std::int32_t type,
                                        std::optional<std::string_view> name,
                                        std::optional<std::int32_t> id = std::nullopt,
                                        std::optional<std::string_view> name2 = std::nullopt) const;

private:
    LanguageSettings mLanguageSettings;
    KfCore::KfOoLanguageSetting* mLanguageSetting = nullptr;
    KfCore::KfOoTargetConfigBase* mTargetConfig = nullptr;
    std::shared_ptr<ConvertPropertys> mProperties;
    std::shared_ptr<HashTables> mHashTables;
    KfCore::KfOoProjectV2* mProject = nullptr;
    std::shared_ptr<KfLanguageSettingUtilityEntity> mLanguageSettingEntity;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
