#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/objects/Selka2FieldValue.h"
#include "framework/reflection/TypeInfo.h"
#include "model/KfObjectQueries.h"

namespace Qivx {
class ClassTypeInfo;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class EffectPluginManager;
class KfCoreManager;
class KfOoCategory;
class KfOoCueSynth;
class KfOoCueSynthWaveform;
class KfOoCueSynthWaveformFade;
class KfOoCueSynthWaveformTrimmer;
class KfOoDspFxCustomPlugin;
class KfOoEncodeJob;
class KfOoLanguageSetting;
class KfOoProjectV2;
class KfOoTargetConfigBase;
class KfOoWaveform;

// One waveform that a cue synth plays: the first region found playing it and
// the distinct encode jobs of the regions found after it.
struct KfWaveformUse {
    KfOoWaveform* waveform = nullptr;
    KfOoCueSynthWaveform* firstRegion = nullptr;
    std::vector<KfOoEncodeJob*> encodeJobs;
};

// Where a cue synth starts playing at a time: the time within that block
// and the block's name.
struct KfBlockPosition {
    unsigned long long time = 0;
    std::string blockName;
};

// Stateless queries over the project tree shared by the build, preview,
// script and editing layers. A null object gives the empty result (0, false,
// an empty text or list); nothing here reports an error. Only
// UpdateCustomPluginType changes a field.
class KfObjectUtility {
public:
    using Object = Selka::Selka2Object;
    // Followed links of a cue synth before the waveform walk stops.
    static constexpr int kMaxLinkDepth = 64;

    // Target configurations and preview addresses.
    static const TypeInfo* GetTargetConfigTypeOfPreviewSetting(const TypeInfo& previewSettingClass);
    static const TypeInfo* GetPreviewSettingTypeOfTargetConfig(const TypeInfo& targetConfigClass);
    // "127.0.0.1" when the user settings map no preview setting to the
    // target; empty when the mapped preview setting does not exist.
    static std::string GetCurrentIpAddress(KfCoreManager* core, const KfOoTargetConfigBase* target);
    static bool IsPlatformTargetConfig(const KfOoTargetConfigBase* target);
    static bool IsNotPublicTargetConfig(const KfOoTargetConfigBase* target);

    // Effect plug-ins.
    static void UpdateCustomPluginType(KfCoreManager* core, KfOoDspFxCustomPlugin* plugin);
    static std::uint64_t CreateEffectPluginInstance(EffectPluginManager* manager, KfOoDspFxCustomPlugin* plugin);
    // Makes an instance for the effect and keeps its id in the effect's
    // 32-bit FxInstanceID (0 when none was made or the id does not fit);
    // the id kept.
    static std::uint64_t AssignEffectPluginInstance(EffectPluginManager* manager, KfOoDspFxCustomPlugin* plugin);
    // Gives the effect's instance its stored parameter values, each to the
    // instance's parameter of the same name; nothing without an instance.
    static void ApplyEffectPluginParameters(EffectPluginManager* manager, const KfOoDspFxCustomPlugin* plugin);
    // The first of the kinds 3, 2 and 1 under which the plug-in is
    // available; 0 when none.
    static int FindPluginKind(EffectPluginManager* manager, const std::string& effectName,
                              const std::string& vendorName);
    // Each parameter's name, blanks trimmed, and current value, in order.
    static std::vector<std::pair<std::string, float>> GetPluginParameterList(EffectPluginManager* manager,
                                                                            std::uint64_t pluginId);
    // Same length, byte-equal names and values within single-precision
    // epsilon of each other (or both NaN), position by position.
    static bool IsSamePluginParameterList(const std::vector<Selka::Selka2FieldValue<float>>& a,
                                          const std::vector<Selka::Selka2FieldValue<float>>& b);

    // Categories.
    static std::vector<KfOoCategory*> GetCategories(Object* object);
    static std::vector<KfOoCategory*> GetEffectiveCategories(Object* object, bool& inherited);

    // Waveforms and regions. Without a resolver, the region's project's
    // current language is played.
    static KfOoWaveform* GetPlayedWaveform(const KfOoCueSynthWaveform* region);
    static KfOoWaveform* GetPlayedWaveform(const KfOoCueSynthWaveform* region, const IKfWaveformResolver& resolver);
    // The waveforms that the cue synth and the cue synths it links to (up to
    // kMaxLinkDepth links deep) play for the language of the list, in the
    // order first found. Regions of a track for `language` are passed over.
    static std::vector<KfWaveformUse> GetWaveformsOfCueSynth(Object* cueSynth, bool skipOmitted,
                                                             KfOoLanguageSetting* language,
                                                             const std::vector<KfOoLanguageSetting*>& languages);
    static int GetWaveBankWaveformId(int kind, const KfOoCueSynthWaveform* region);
    static KfRegionLoop GetEffectiveLoop(const KfOoWaveform* waveform, const KfOoCueSynthWaveform* region,
                                         const KfOoCueSynthWaveformTrimmer* trimmer, bool keepLoop);
    static KfTrimSamples GetTrimRangeSamples(const KfOoCueSynthWaveformTrimmer* trimmer,
                                             const KfOoCueSynthWaveform* region);
    static KfFadeTimes GetEffectiveFadeTimes(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformFade* fade);
    static KfSilenceSamples GetInsertSilenceSamples(Object* object);
    static unsigned int GetInsertSilenceIntroSamples(Object* encodeJob);
    static unsigned int GetInsertSilenceOutroSamples(Object* encodeJob);
    // Material folders, waveforms, encode jobs and their steps.
    static bool IsMaterialObject(const Object* object);
    static std::string GetLipSyncFileName(const Object* object);

    // The program that the MIDI track starts with: of the file its event
    // plays, the first program change of the file track its channel value
    // numbers (0 before a note or without one); 0 without an event, file or
    // track. A file of the wrong format writes its message to standard output.
    static int GetInitialProgramOfMidiTrack(const Object* midiTrack);

    // Blocks.
    static KfBlockPosition GetBlockAtTime(KfOoCueSynth* cueSynth, unsigned long long time);
    // The name of the index-th block below the object, depth first.
    static std::string GetBlockNameAt(Object* object, int index);

    // Pitch, pan and languages.
    static float GetMaxPitch(Object* object);
    static int GetEffectivePanType(Object* object);
    static bool HasLanguageName(Object* object, const std::string& name);
    static bool HasLanguageName(Object* object, const Object* language);

    // Field texts.
    static std::string GetFieldDisplayName(const ClassTypeInfo& classInfo, const std::string& key);
    // A text field's value or an enumeration field's display text.
    static std::string GetFieldValueText(const ClassTypeInfo& classInfo, const Object* object, const std::string& key);

    // Small conversions.
    static std::string GetProjectFolderPath(const KfOoProjectV2* project);
    static float FrequencyToNormalized(float hz);
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
