#include "project/KfObjectUtility.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <iostream>

#include "build/convert/KfMidiImport.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEnumValueText.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;

struct TargetPreviewPair {
    const TypeInfo* previewSetting;
    const TypeInfo* targetConfig;
};

const std::array<TargetPreviewPair, 8>& TargetPreviewPairs()
{
    static const std::array<TargetPreviewPair, 8> pairs{{
        {&TypeInfoOf<KfOoTargetPreviewSettingAndroid>(), &TypeInfoOf<KfOoTargetConfigAndroid>()},
        {&TypeInfoOf<KfOoTargetPreviewSettingiPhone>(), &TypeInfoOf<KfOoTargetConfigiPhone>()},
        {&TypeInfoOf<KfOoTargetPreviewSettingPc>(), &TypeInfoOf<KfOoTargetConfigPc>()},
        {&TypeInfoOf<KfOoTargetPreviewSettingPs4>(), &TypeInfoOf<KfOoTargetConfigPs4>()},
        {&TypeInfoOf<KfOoTargetPreviewSettingPublic>(), &TypeInfoOf<KfOoTargetConfigPublic>()},
        {&TypeInfoOf<KfOoTargetPreviewSettingWebGl>(), &TypeInfoOf<KfOoTargetConfigWebGl>()},
        {&TypeInfoOf<KfOoTargetPreviewSettingXboxOne>(), &TypeInfoOf<KfOoTargetConfigXboxOne>()},
        {&TypeInfoOf<KfOoTargetPreviewSettingSwitch>(), &TypeInfoOf<KfOoTargetConfigSwitch>()},
    }};
    return pairs;
}

KfOoUserSettings* UserSettingsOf(Selka2Object* root)
{
    return FindChildObject<KfOoUserSettings>(root, false, true);
}

bool IsOmitted(const Selka2Object* object)
{
    const auto* omitable = dynamic_cast<const IKfOoOmitable*>(object);
    return omitable && omitable->GetOmit();
}

class WaveformCollector {
public:
    WaveformCollector(bool skipOmitted, KfOoLanguageSetting* language, const IKfWaveformResolver& resolver)
        : skipOmitted_(skipOmitted), language_(language), resolver_(resolver)
    {
    }

    void Visit(Selka2Object* synth, int depth)
    {
        if (depth > KfObjectUtility::kMaxLinkDepth)
            return;
        std::vector<KfOoCueSynth*> synths;
        if (auto* self = dynamic_cast<KfOoCueSynth*>(synth))
            synths.push_back(self);
        FindChildObjects(synth, synths, true, true);
        for (KfOoCueSynth* object : synths) {
            auto* link = dynamic_cast<KfOoCueSynthLink*>(object);
            if (link && link->GetLinkCueSynth()) {
                Visit(link->GetLinkCueSynth(), depth + 1);
                continue;
            }
            if (skipOmitted_ && IsOmitted(object))
                continue;
            if (language_ && dynamic_cast<KfOoCueSynthTrack*>(object->GetParent()) &&
                KfObjectQueries::HasLanguageName(object->GetParent(), language_))
                continue;
            if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(object))
                Add(region);
        }
    }

    std::vector<KfWaveformUse> Take() { return std::move(uses_); }

private:
    void Add(KfOoCueSynthWaveform* region)
    {
        KfOoWaveform* waveform = KfObjectQueries::GetPlayedWaveform(region, resolver_);
        if (!waveform)
            return;
        auto found = std::find_if(uses_.begin(), uses_.end(),
                                  [&](const KfWaveformUse& use) { return use.waveform == waveform; });
        if (found == uses_.end()) {
            uses_.push_back({waveform, region, {}});
            return;
        }
        KfOoEncodeJob* job = region->GetEncodeJob();
        if (job && std::find(found->encodeJobs.begin(), found->encodeJobs.end(), job) == found->encodeJobs.end())
            found->encodeJobs.push_back(job);
    }

    bool skipOmitted_;
    KfOoLanguageSetting* language_;
    const IKfWaveformResolver& resolver_;
    std::vector<KfWaveformUse> uses_;
};

void CollectBlocks(Selka2Object* object, std::vector<KfOoBlock*>& blocks)
{
    for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (auto* block = dynamic_cast<KfOoBlock*>(child))
            blocks.push_back(block);
        if (child->HasChildren())
            CollectBlocks(child, blocks);
    }
}

} // namespace

const TypeInfo* KfObjectUtility::GetTargetConfigTypeOfPreviewSetting(const TypeInfo& previewSettingClass)
{
    for (const TargetPreviewPair& pair : TargetPreviewPairs())
        if (*pair.previewSetting == previewSettingClass)
            return pair.targetConfig;
    return nullptr;
}

const TypeInfo* KfObjectUtility::GetPreviewSettingTypeOfTargetConfig(const TypeInfo& targetConfigClass)
{
    for (const TargetPreviewPair& pair : TargetPreviewPairs())
        if (*pair.targetConfig == targetConfigClass)
            return pair.previewSetting;
    return nullptr;
}

std::string KfObjectUtility::GetCurrentIpAddress(KfCoreManager* core, const KfOoTargetConfigBase* target)
{
    static const std::string kLocal = "127.0.0.1";
    KfOoUserSettings* settings = core ? UserSettingsOf(core->GetRootObject()) : nullptr;
    if (!settings || !target)
        return kLocal;
    const qiv_uuid& targetId = target->GetOoUniqId();
    std::vector<KfOoTargetPreviewSettingMap*> maps;
    FindChildObjects(settings, maps, true, true);
    auto map = std::find_if(maps.begin(), maps.end(), [&](KfOoTargetPreviewSettingMap* candidate) {
        return candidate->GetTypeInfo() == TypeInfoOf<KfOoTargetPreviewSettingMap>() &&
               candidate->GetTargetConfigUniqId() == targetId;
    });
    if (map == maps.end())
        return kLocal;
    for (auto* preview : FindChildObjects<KfOoTargetPreviewSettingDefault>(core->GetPreviewSettings(), true, true))
        if (preview->GetOoUniqId() == (*map)->GetPreviewSettingsUniqId())
            return preview->GetIpAddress();
    return {};
}

bool KfObjectUtility::IsPlatformTargetConfig(const KfOoTargetConfigBase* target)
{
    return KfObjectQueries::IsPlatformTargetConfig(target);
}

bool KfObjectUtility::IsNotPublicTargetConfig(const KfOoTargetConfigBase* target)
{
    return KfObjectQueries::IsNotPublicTargetConfig(target);
}

void KfObjectUtility::UpdateCustomPluginType(KfCoreManager* core, KfOoDspFxCustomPlugin* plugin)
{
    EffectPluginManager* manager = core ? core->GetEffectPluginManager() : nullptr;
    if (!manager || !plugin)
        return;
    const int kind = manager->GetPluginType(static_cast<std::uint64_t>(plugin->GetFxInstanceID()));
    int type = 0;
    if (kind == 1 || kind == 4) {
        type = kind;
    } else if (kind == 2 || kind == 3) {
        type = kind;
        // A remote non-PC target runs these plug-ins as the renderer's own
        // effects while previewing.
        KfOoUserSettings* settings = UserSettingsOf(core->GetRootObject());
        KfOoTargetConfigBase* target = settings ? settings->GetCurrentPreviewTargetConfig() : nullptr;
        const auto& names = EffectPluginManager::GetBrandedPluginNames();
        if (target && static_cast<int>(settings->GetCurrentConnectionMode()) == 0 &&
            target->GetTypeInfo() != TypeInfoOf<KfOoTargetConfigPc>() &&
            !IsLocalPreviewTarget(core, target) &&
            std::find(names.begin(), names.end(), plugin->GetEffectName()) != names.end())
            type = 1;
    }
    plugin->SetDspFxPluginType(static_cast<DspFxPluginType>(type));
}

std::uint64_t KfObjectUtility::CreateEffectPluginInstance(EffectPluginManager* manager, KfOoDspFxCustomPlugin* plugin)
{
    if (!manager || !plugin)
        return 0;
    return manager->GetPluginIDWithCreatePluginIntance(plugin->GetEffectName(), plugin->GetVendorName(),
                                                       static_cast<int>(plugin->GetDspFxPluginType()),
                                                       plugin->GetPluginFileHash());
}

std::uint64_t KfObjectUtility::AssignEffectPluginInstance(EffectPluginManager* manager, KfOoDspFxCustomPlugin* plugin)
{
    if (!plugin)
        return 0;
    const std::int32_t id = ToInstanceIdField(CreateEffectPluginInstance(manager, plugin));
    plugin->SetFxInstanceID(id);
    return static_cast<std::uint64_t>(id);
}

void KfObjectUtility::ApplyEffectPluginParameters(EffectPluginManager* manager, const KfOoDspFxCustomPlugin* plugin)
{
    if (!manager || !plugin || plugin->GetFxInstanceID() <= 0)
        return;
    const auto instance = static_cast<std::uint64_t>(plugin->GetFxInstanceID());
    const std::vector<std::pair<std::string, float>> live = GetPluginParameterList(manager, instance);
    for (const auto& stored : plugin->GetParameters())
        for (std::size_t index = 0; index < live.size(); ++index)
            if (live[index].first == stored.key) {
                manager->SetParameterValue(instance, static_cast<std::int32_t>(index), stored.value);
                break;
            }
}

int KfObjectUtility::FindPluginKind(EffectPluginManager* manager, const std::string& effectName,
                                   const std::string& vendorName)
{
    if (!manager)
        return 0;
    for (int kind : {3, 2, 1})
        if (manager->GetPluginAvailability(effectName, vendorName, kind) != 0)
            return kind;
    return 0;
}

std::vector<std::pair<std::string, float>> KfObjectUtility::GetPluginParameterList(EffectPluginManager* manager,
                                                                                   std::uint64_t pluginId)
{
    std::vector<std::pair<std::string, float>> parameters;
    if (!manager || pluginId == 0)
        return parameters;
    const std::uint32_t count = manager->GetParameterCount(pluginId);
    for (std::int32_t index = 0; static_cast<std::uint32_t>(index) < count; ++index)
        parameters.emplace_back(SprockQt::StringUtility::Trim(manager->GetParameterName(pluginId, index)),
                                manager->GetParameterValue(pluginId, index));
    return parameters;
}

bool KfObjectUtility::IsSamePluginParameterList(const std::vector<Selka::Selka2FieldValue<float>>& a,
                                                const std::vector<Selka::Selka2FieldValue<float>>& b)
{
    // The difference is taken in double so that it is not rounded itself.
    constexpr double kEpsilon = 1.1920929e-7f;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        const bool sameValue = x.value == y.value || (std::isnan(x.value) && std::isnan(y.value)) ||
                               std::fabs(double(x.value) - double(y.value)) <= kEpsilon;
        return x.key == y.key && sameValue;
    });
}

std::vector<KfOoCategory*> KfObjectUtility::GetCategories(Object* object)
{
    return KfObjectQueries::GetCategories(object);
}

std::vector<KfOoCategory*> KfObjectUtility::GetEffectiveCategories(Object* object, bool& inherited)
{
    return KfObjectQueries::GetEffectiveCategories(object, inherited);
}

KfOoWaveform* KfObjectUtility::GetPlayedWaveform(const KfOoCueSynthWaveform* region)
{
    if (!region)
        return nullptr;
    return GetPlayedWaveform(region, KfLanguageMaterialResolver(const_cast<KfOoCueSynthWaveform*>(region)));
}

KfOoWaveform* KfObjectUtility::GetPlayedWaveform(const KfOoCueSynthWaveform* region,
                                                 const IKfWaveformResolver& resolver)
{
    return KfObjectQueries::GetPlayedWaveform(region, resolver);
}

std::vector<KfWaveformUse> KfObjectUtility::GetWaveformsOfCueSynth(Object* cueSynth, bool skipOmitted,
                                                                   KfOoLanguageSetting* language,
                                                                   const std::vector<KfOoLanguageSetting*>& languages)
{
    if (!cueSynth)
        return {};
    const KfLanguageMaterialResolver resolver(language, languages);
    WaveformCollector collector(skipOmitted, language, resolver);
    collector.Visit(cueSynth, 0);
    return collector.Take();
}

int KfObjectUtility::GetWaveBankWaveformId(int kind, const KfOoCueSynthWaveform* region)
{
    return KfObjectQueries::GetWaveBankWaveformId(kind, region);
}

KfRegionLoop KfObjectUtility::GetEffectiveLoop(const KfOoWaveform* waveform, const KfOoCueSynthWaveform* region,
                                               const KfOoCueSynthWaveformTrimmer* trimmer, bool keepLoop)
{
    return KfObjectQueries::GetEffectiveLoop(waveform, region, trimmer, keepLoop);
}

KfTrimSamples KfObjectUtility::GetTrimRangeSamples(const KfOoCueSynthWaveformTrimmer* trimmer,
                                                   const KfOoCueSynthWaveform* region)
{
    return KfObjectQueries::GetTrimRangeSamples(trimmer, region);
}

KfFadeTimes KfObjectUtility::GetEffectiveFadeTimes(const KfOoCueSynthWaveform* region,
                                                   const KfOoCueSynthWaveformFade* fade)
{
    if (!region)
        return {};
    return KfObjectQueries::GetEffectiveFadeTimes(
        region, fade, KfLanguageMaterialResolver(const_cast<KfOoCueSynthWaveform*>(region)));
}

KfSilenceSamples KfObjectUtility::GetInsertSilenceSamples(Object* object)
{
    return KfObjectQueries::GetInsertSilenceSamples(object);
}

unsigned int KfObjectUtility::GetInsertSilenceIntroSamples(Object* encodeJob)
{
    return KfObjectQueries::GetInsertSilenceIntroSamples(encodeJob);
}

unsigned int KfObjectUtility::GetInsertSilenceOutroSamples(Object* encodeJob)
{
    return KfObjectQueries::GetInsertSilenceOutroSamples(encodeJob);
}

bool KfObjectUtility::IsMaterialObject(const Object* object)
{
    if (!object)
        return false;
    const TypeInfo& type = object->GetTypeInfo();
    return type == TypeInfoOf<KfOoWaveformSubFolder>() || type == TypeInfoOf<KfOoWaveform>() ||
           type == TypeInfoOf<KfOoEncodeJob>() || dynamic_cast<const KfOoEncodeJobParamBase*>(object);
}

int KfObjectUtility::GetInitialProgramOfMidiTrack(const Object* midiTrack)
{
    auto* event = midiTrack ? FindChildObject<KfOoCueSynthMIDITrackEvent>(midiTrack, false, true) : nullptr;
    auto* cue = event ? FindParentObject<KfOoCueSynthCue>(event, true, false) : nullptr;
    KfOoMIDI* midi = cue ? cue->GetLinkMidi() : nullptr;
    if (!midi)
        return 0;
    KfMidiImport::MidiParser reader;
    const int failure = KfMidiImport::LoadMidiFile(reader, midi->GetMidiPath());
    if (failure != KfMidiImport::MidiLoaded) {
        const std::string text = KfMidiImport::EnumTextForKind(failure);
        if (!text.empty())
            std::cout << text << std::endl;
        return 0;
    }
    const std::vector<std::uint8_t> programs = KfMidiImport::CollectTrackProgramNumbers(reader);
    const int index = event->GetMidiChannel();
    return index >= 0 && static_cast<std::size_t>(index) < programs.size() ? programs[index] : 0;
}

std::string KfObjectUtility::GetLipSyncFileName(const Object* object)
{
    return object ? GetLipSyncJsonFileName(object->GetName()) : std::string();
}

KfBlockPosition KfObjectUtility::GetBlockAtTime(KfOoCueSynth* cueSynth, unsigned long long time)
{
    if (!cueSynth || !cueSynth->GetIsBlockUseCue())
        return {time, {}};
    const double at = static_cast<double>(time);
    double sum = 0.0;
    std::string lastName;
    for (Selka2Object* child = cueSynth->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* block = dynamic_cast<KfOoBlock*>(child);
        if (!block)
            continue;
        const double duration = block->GetBlockDuration();
        if (sum <= at && at < sum + duration)
            return {static_cast<unsigned long long>(at - sum), block->GetName()};
        sum += duration;
        lastName = block->GetName();
    }
    return {time, lastName};
}

std::string KfObjectUtility::GetBlockNameAt(Object* object, int index)
{
    if (!object || index < 0)
        return {};
    std::vector<KfOoBlock*> blocks;
    CollectBlocks(object, blocks);
    return static_cast<std::size_t>(index) < blocks.size() ? blocks[index]->GetName() : std::string();
}

float KfObjectUtility::GetMaxPitch(Object* object)
{
    return KfObjectQueries::GetMaxPitch(object);
}

int KfObjectUtility::GetEffectivePanType(Object* object)
{
    return KfObjectQueries::GetEffectivePanType(object);
}

bool KfObjectUtility::HasLanguageName(Object* object, const std::string& name)
{
    return KfObjectQueries::HasLanguageName(object, name);
}

bool KfObjectUtility::HasLanguageName(Object* object, const Object* language)
{
    return KfObjectQueries::HasLanguageName(object, language);
}

std::string KfObjectUtility::GetFieldDisplayName(const ClassTypeInfo& classInfo, const std::string& key)
{
    const auto* display = KfAttributes::GetFieldDisplayAttribute(classInfo, key);
    return display ? display->DisplayName.toStdString() : std::string();
}

std::string KfObjectUtility::GetFieldValueText(const ClassTypeInfo& classInfo, const Object* object,
                                               const std::string& key)
{
    bool found = false;
    const Reflection::Field& field = classInfo.FindField(key, found);
    if (!found || !object || !field.HasGetter())
        return {};
    const TypeInfo& type = field.GetTypeInfo();
    try {
        if (type == TypeInfoOfStdString())
            return field.GetValue<std::string>(object);
        if (type.IsEnum())
            return KfAttributes::GetEnumValueText(
                type, *static_cast<const int*>(field.GetTypedValue(object, type)));
    } catch (const FrameworkError&) {
        // An enumeration without a registered table has no display text.
    }
    return {};
}

std::string KfObjectUtility::GetProjectFolderPath(const KfOoProjectV2* project)
{
    return project ? SprockQt::FileUtility::GetDirectoryPath(project->GetProjectFilePath()) : std::string();
}

float KfObjectUtility::FrequencyToNormalized(float hz)
{
    return KfObjectQueries::FrequencyToNormalized(hz);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
