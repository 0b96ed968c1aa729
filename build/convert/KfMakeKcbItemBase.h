#pragma once

#include <functional>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "build/convert/KfMakeBinaryItemBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge {
// Finds the localized waveform of a waveform; declared with the encoding.
class KfLanguageSettingUtilityEntity;
} // namespace Qivx::Zel2::QivKestoForge

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynth;
class KfOoCueSynthTrack;
class KfOoLanguageSetting;
class KfOoParamPallet;
class KfOoTaven;
class KfOoWaveform;
class KfOoProjectV2;
class KfOoTargetConfigBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBlockSequence;
class KfTomCue;
class KfTomObjectBase;
class KfTomStringValue;
class KfTomSequence;
class KfTomSoundGenerator;
class KfTomSynth;
class KfTomWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// Bytes of a cue's TAVEN control map: one bit per control.
inline constexpr std::size_t kControlMapSize = 32;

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
        // The MD5 digest (hexadecimal) of a stream bank the build already
        // knows, empty where it does not: the bank is then read.
        std::function<std::string(const std::string& path)> KnownBankDigest;
        // The cue sheet's stream banks: each bank's path and where it is
        // read meanwhile (empty: at its path). None given: the cue sheet's
        // main stream bank alone.
        std::vector<std::pair<std::string, std::string>> StreamBanks;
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
        // The pallets among an ancestor's children.
        std::unordered_map<const Selka::Selka2Object*, std::vector<KfCore::KfOoParamPallet*>> PalletsOfAncestor;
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
    // The same on a cue sheet held by the caller; nothing without one.
    std::uint16_t RecordKcfReference(const std::shared_ptr<KfTomObjects::KfTomCueSheet>& cueSheet, std::int32_t type,
                                     std::optional<std::string_view> name,
                                     std::optional<std::int32_t> id = std::nullopt,
                                     std::optional<std::string_view> name2 = std::nullopt) const;

    // String values. Each returns the first value whose text is equal byte
    // for byte, else a new one; where a search and the list extended differ
    // (an update refers to the cue sheet built before), the name says which.
    // Null when the item has no cue sheet.
    KfTomObjects::KfTomStringValue* FindOrAddStringValue(const std::string& text) const;
    KfTomObjects::KfTomStringValue* FindOrAddStringValueWithReference(const std::string& text,
                                                                      std::uint16_t* refIndex = nullptr) const;
    KfTomObjects::KfTomStringValue* FindOrAddSnapshotValue(const std::string& text, const std::string& name,
                                                           std::uint16_t* refIndex = nullptr) const;
    KfTomObjects::KfTomStringValue* FindOrAddDspSettingValue(const std::string& text,
                                                             std::uint16_t* refIndex = nullptr) const;
    KfTomObjects::KfTomStringValue* FindOrAddStringValueInBase(const std::string& text) const;
    KfTomObjects::KfTomStringValue* FindOrAddStringValueFromBase(const std::string& text) const;
    KfTomObjects::KfTomStringValue* FindOrAddLabelValue(const std::string& text, const std::string& name2,
                                                        std::uint16_t* refIndex = nullptr) const;
    // The position in the cue sheet built before, empty entries skipped in
    // the search; -1 without a cue sheet.
    std::int32_t GetStringValueIndex(const std::string& text) const;

    // The sequence type of the binary for a cue-synth object; 0 for none.
    std::int32_t GetSequenceType(const KfCore::KfOoCueSynth* object) const;
    // Work size of a sequence or synth of that type with `count` tracks.
    std::int32_t GetSequenceWorkSize(std::int32_t type, std::int32_t count, const KfCore::KfOoCueSynth* object) const;
    // Whether an object with the id is reachable from the build object
    // through synth items and sequence children. Each object is searched
    // once, so shared and cyclic structures end.
    bool ContainsGuid(const KfTomObjects::KfTomObjectBase* buildObject, const KfTomObjects::Guid& guid) const;
    // The TAVEN children of `object`, then the TAVENs that the links below
    // `linkOwner` designate and the list does not hold yet.
    static std::vector<KfCore::KfOoTaven*> CollectTavens(Selka::Selka2Object* object, Selka::Selka2Object* linkOwner);
    // The pallets of the object, or of it and its ancestors below the cue
    // sheet, the farthest first. An ancestor's are found once a conversion:
    // every cue of a folder asks for the folder's, among all its cues.
    std::vector<KfCore::KfOoParamPallet*> CollectParamPallets(Selka::Selka2Object* object, bool withAncestors) const;
    // Whether the object belongs in a build of the language: objects without
    // language names belong in every build.
    static bool IsForLanguage(const KfCore::KfOoCueSynth* object, const KfCore::KfOoLanguageSetting* languageSetting);
    // The value the build object carries as a track of a synth or sequence
    // of that type; switch ranges are added to `sum`.
    void SetTrackSelectionValue(std::int32_t type, const KfCore::KfOoCueSynth* track, const Selka::Selka2Object* owner,
                                KfTomObjects::KfTomObjectBase* buildObject, float& sum) const;

    // The waveform that stands for the linked one in the language built.
    KfCore::KfOoWaveform* ResolveWaveform(KfCore::KfOoWaveform* waveform) const;

    // Clears the conversion's success and reports the message.
    void Fail(ConfigItem::BuildMessageId id, std::vector<std::string>&& arguments = {}) const;
    // Clears the conversion's success and sends the text as it is.
    void FailWithText(const std::string& text) const;
    bool Succeeded() const;
    void ReportDebug(const std::string& text) const;

private:
    KfTomObjects::KfTomCueSheet* BaseCueSheet() const;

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
