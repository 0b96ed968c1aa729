#include "preview/KfPreviewUpdateCore.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/components/UpdateObjectData.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewObjects.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfPreviewUpdateAttributes.h"

// The project's object events: each becomes one update request, by the
// class of the object and the key of the changed field.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using KcbRef = std::shared_ptr<KfPreviewKcbInfo>;
using Objects = std::vector<Selka::Selka2Object*>;

const std::array<const char*, 10> kIgnoredKeys = {
    "Expand",    "Height",      "TimeLineHScrollPosition", "TimeLineVScrollValue", "Expansion",
    "TrackHeightId", "Comment", "Timebase",                "ObjectColor",          "MovieFilePath"};

bool Among(const std::string& key, std::initializer_list<const char*> keys)
{
    return std::any_of(keys.begin(), keys.end(), [&](const char* candidate) { return key == candidate; });
}

// "Prefix0" to "Prefix<last>".
bool Numbered(const std::string& key, const char* prefix, int last)
{
    const std::string head(prefix);
    if (key.size() <= head.size() || key.compare(0, head.size(), head) != 0)
        return false;
    const std::string digits = key.substr(head.size());
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), digit) ||
        (digits.size() == 2 && digits[0] == '0'))
        return false;
    return std::stoi(digits) <= last;
}

// Values a playing cue takes over through an in-place KCB update.
bool IsLiveCueParameter(const std::string& key)
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list = {"Volume", "VolumeRnd", "Pitch", "PitchRnd", "PanAngle", "PanAngleRnd",
                                         "PanVolume", "PanDistance", "PanDistanceRnd", "CenterVolume", "LFEVolume"};
        for (int i = 0; i < 8; ++i)
            list.push_back("BusSendEx" + std::to_string(i));
        for (int i = 0; i < 8; ++i)
            list.push_back("BusSendExUseFlag" + std::to_string(i));
        for (const char* key :
             {"BiquadType", "BiquadCof", "BiquadCofRnd", "BiquadQ", "BiquadQRnd", "BiquadGain", "BandPassLow",
              "BandPassHi", "EgAttackTimeMs", "EgHoldTimeMs", "EgDecayTimeMs", "EgSustainLevel", "EgReleaseTimeMs",
              "EgAttackCurveType", "EgAttackCurveStrength", "EgDecayCurveType", "EgDecayCurveStrength",
              "EgReleaseCurveType", "EgReleaseCurveStrength", "VoicePriority", "VoicePriorityType", "Pos3dVolume",
              "Pos3dInsideAngle", "Pos3dOutsideAngle", "Pos3dDistanceMin", "Pos3dDistanceMax", "PreDelayTime",
              "PreDelayTimeRnd", "EnableTrackFilterSetting", "MuteFlag", "PlaybackRatio", "BlockTransitionTiming",
              "BlockDivisionNum", "BlockPlaybackLoopNum", "BlockTransitionDestinationType", "PlaybackProbability"})
            list.emplace_back(key);
        return list;
    }();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

template <class T>
T* AsA(Selka::Selka2Object* object)
{
    return dynamic_cast<T*>(object);
}

template <class T>
T* ExactlyOf(Selka::Selka2Object* object)
{
    return object != nullptr && object->GetTypeInfo() == StaticTypeInfoOf<T>() ? dynamic_cast<T*>(object) : nullptr;
}

// The nearest T at or above the object (derived classes count).
template <class T>
T* AtOrAbove(Selka::Selka2Object* object)
{
    return FindParentObject<T>(object, true, true);
}

// The nearest T strictly above the object.
template <class T>
T* Above(Selka::Selka2Object* object)
{
    return FindParentObject<T>(object, true, false);
}

// The class's processing bits of the attribute kind; false without one.
template <class Attr>
bool ProcessingBits(const Selka::Selka2Object* object, std::uint32_t& bits)
{
    bool found = false;
    const ClassTypeInfo& type = GetClassTypeInfo(object->GetTypeInfo(), found);
    if (!found)
        return false;
    const auto* attribute = dynamic_cast<const KfPreviewUpdateAttribute*>(type.GetAttribute(TypeInfoOf<Attr>(), true));
    if (attribute == nullptr)
        return false;
    bits = static_cast<std::uint32_t>(attribute->ProcessingBits);
    return true;
}

bool SameParameter(const Selka::Selka2FieldValue<float>& a, const Selka::Selka2FieldValue<float>& b)
{
    if (a.key != b.key)
        return false;
    if (std::isnan(a.value) && std::isnan(b.value))
        return true;
    return std::fabs(double(a.value) - double(b.value)) <= double(1.1920929e-7f);
}

// Bits 0x1 to 0x8, shared by the create, delete and move attributes.
void ApplyCommonBits(std::uint32_t bits, Selka::Selka2Object* object, KfPreviewUpdateRequest& request)
{
    if (bits & 0x1)
        request.reloadAll = true;
    if (bits & 0x2)
        request.stopAllFirst = true;
    if (bits & 0x4)
        request.rebuildSentKcbs = true;
    if (bits & 0x8) {
        if (AsA<KfOoWaveform>(object) != nullptr)
            request.waveforms.push_back(object);
        else
            request.rebuildAllWaveforms = true;
    }
}

bool IsCueSide(Selka::Selka2Object* object)
{
    return AsA<KfOoCueSynth>(object) != nullptr || AsA<KfOoActionBase>(object) != nullptr ||
           ExactlyOf<KfOoBlock>(object) != nullptr;
}

} // namespace

// --- Field changes ---------------------------------------------------------------

bool KfPreviewUpdateCore::IsIgnoredField(const std::string& key)
{
    return std::any_of(kIgnoredKeys.begin(), kIgnoredKeys.end(), [&](const char* ignored) { return key == ignored; });
}

void KfPreviewUpdateCore::ApplyFieldChanges(const Core::UpdateObjectList& changes)
{
    KfPreviewUpdateRequest request;
    for (const Core::UpdateObjectData& change : changes)
        if (!IsIgnoredField(change.GetFieldName()))
            ApplyFieldChange(change, request);
    Update(std::move(request));
}

void KfPreviewUpdateCore::ApplyFieldChange(const Core::UpdateObjectData& change, KfPreviewUpdateRequest& request)
{
    KfPreviewManager& m = *manager_;
    Selka::Selka2Object* o = change.GetObject();
    const std::string& n = change.GetFieldName();
    if (o == nullptr)
        return;
    if (IsCueSide(o)) {
        if (Among(n, {"LinkWaveform", "EncodeJob", "LanguageName", "Omit", "BlockTransitionDestinationType"})) {
            if (Selka::Selka2Object* cueSheet = CueSheetOf(o))
                request.waveformCueSheets.push_back(cueSheet);
        } else if (n == "PanType" || n == "DelayTimeMS") {
            if (Selka::Selka2Object* cue = CueOf(o))
                request.rebuildFlagCues.push_back(cue);
        } else {
            ApplyCueFieldChange(change, request);
        }
        return;
    }
    if (AsA<KfOoTargetConfigBase>(o) != nullptr) {
        request.rebuildAllWaveforms = true;
        request.kcfObjects.push_back(o);
        if (n == "XpamxPlaybackRate")
            m.CleanPreviewer(true);
    } else if (ExactlyOf<KfOoCategory>(o) != nullptr) {
        if (n == "Volume")
            request.kcfObjects.push_back(o);
        else
            request.reloadAll = true;
    } else if (AsA<KfOoDspBus>(o) != nullptr) {
        if (Among(n, {"PanAngle", "PanDistance", "Volume", "PanVolume", "AppliedSnapshot"}))
            request.kcfObjects.push_back(o);
        else
            request.reloadAll = true;
    } else if (ExactlyOf<KfOoDspBusLink>(o) != nullptr) {
        if (n == "BusSendLevel")
            request.kcfObjects.push_back(o->GetParent());
        else
            request.reloadAll = true;
    } else if (auto* effect = AsA<KfOoDspFxBase>(o)) {
        if (IsEqBandLayoutChanged(change) || n == "ModuleVersion") {
            request.reloadAll = true;
        } else if (n != "Bypass" && effect->IsSnapshotCommonField(n)) {
            request.reloadAll = true;
            return;
        }
        if (n != "Bypass")
            request.updateCustomFxParameters = true;
        request.kcfObjects.push_back(o->GetParent());
    } else if (auto* parameter = AsA<KfOoDspFxParamBase>(o)) {
        if (parameter->IsSnapshotCommonField(n)) {
            request.reloadAll = true;
            return;
        }
        Selka::Selka2Object* effectOwner = o->GetParent();
        request.kcfObjects.push_back(effectOwner != nullptr ? effectOwner->GetParent() : nullptr);
    } else if (auto* variable = ExactlyOf<KfOoGameVariable>(o)) {
        if (n == "PreviewWriteValue")
            m.SetGameVariableByName(InProjectCharacterCode(FindProject(m.GetRootObject(), false), variable->GetName()),
                                    variable->GetPreviewWriteValue());
        else
            request.reloadAll = true;
    } else if (auto* param = AsA<KfOoParamBase>(o)) {
        const auto type = static_cast<int>(param->GetParamType());
        if (type >= 1 && type <= 3) {
            if (Selka::Selka2Object* cue = FindParentObject<KfOoCueSynthCue>(o, false, false))
                request.currentCues.push_back(cue);
            else if (o->GetParent() != nullptr)
                request.kcfObjects.push_back(o->GetParent()->GetParent());
        } else {
            request.reloadAll = true;
        }
    } else if (ExactlyOf<KfOoBusMap>(o) != nullptr) {
        if (Numbered(n, "DspBusName", 7)) {
            request.stopAllFirst = true;
            if (ExactlyOf<KfOoBusMapRootFolder>(o->GetParent()) != nullptr || Above<KfOoGlobalTavenFolder>(o) != nullptr)
                request.reloadAll = true;
            else
                request.rebuildSentKcbs = true;
        }
    } else if (auto* bank = ExactlyOf<KfOoSoundProgramBank>(o)) {
        m.soundProgramBankChanged = true;
        if (n == "Volume") {
            m.RebuildSoundProgramKcbInfos(o);
        } else if (n == "BankIndex" && change.GetOldValue().GetKind() == Selka::Selka2Variant::KindInt) {
            // The channels of the index it had let it go.
            m.ResetBankChannels(bank, *static_cast<const int*>(change.GetOldValue().ValuePtr()));
        }
    } else if (ExactlyOf<KfOoSoundProgram>(o) != nullptr || ExactlyOf<KfOoSoundProgramKeyGroup>(o) != nullptr) {
        m.RebuildSoundProgramKcbInfos(o);
    } else if (ExactlyOf<KfOoProjectV2>(o) != nullptr) {
        const bool layout = n == "SoftwareBinauralizerType" || n == "ChannelConfiguration12" ||
                            n == "ChannelConfiguration16" ||
                            (Numbered(n, "ChannelConfiguration", 10) && n != "ChannelConfiguration0");
        if (layout) {
            m.ResetPreviewer();
            request.reloadAll = true;
            request.stopAllFirst = true;
            request.rebuildSentKcbs = true;
        } else if (n == "EnablePlatformAssistedfeatures" || n == "HrtfType") {
            request.reloadAll = true;
            request.stopAllFirst = true;
        } else {
            request.updateProject = true;
        }
    } else if (ExactlyOf<KfOoTargetPreviewSettingMap>(o) != nullptr) {
        if (n == "PreviewSettings") {
            KfOoUserSettings* settings = FindUserSettings(m.GetRootObject(), false);
            m.UpdateCurrentCommunicationType(settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr);
            m.CleanPreviewer(true);
            request.reloadAll = true;
            request.stopAllFirst = true;
            request.rebuildSentKcbs = true;
        }
    } else if (ExactlyOf<KfOoVoicePool>(o) != nullptr || n == "VoicePoolStreamType" || n == "NumVoices") {
        m.ResetPreviewer();
        request.reloadAll = true;
        request.stopAllFirst = true;
    } else if (ExactlyOf<KfOoTavenControl>(o) != nullptr) {
        if (n != "ControlValue")
            request.reloadAll = true;
    } else if (ExactlyOf<KfOoSpeakerSetting>(o) != nullptr) {
        if (n != "EnableBinauralizer")
            request.reloadAll = true;
    } else {
        std::uint32_t bits = 0;
        if (!ProcessingBits<KfPreviewUpdateObjectParameChangeProcessingAttribute>(o, bits)) {
            if (KfCoreManager* core = m.GetCoreManager())
                core->SendLogs(nullptr, 2, "DEBUG# ====== KfPreviewUpdateCoreOnUpdate Unsupported objects have been detected.");
            request.reloadAll = true;
            return;
        }
        if (bits & 0x1)
            request.reloadAll = true;
        if (bits & 0x2)
            request.stopAllFirst = true;
        if (bits & 0x4)
            request.rebuildSentKcbs = true;
        if (bits & 0x8)
            for (Selka::Selka2Object* cueSheet : CollectCueSheetsUsingWaveforms({change}))
                request.waveformCueSheets.push_back(cueSheet);
        if (bits & 0x800)
            request.rebuildAllWaveforms = true;
        if (bits & 0x400)
            ApplyTavenPointChange(AsA<KfOoTavenPoint>(o), request);
        if (bits & 0x10)
            request.updateProject = true;
        if (bits & 0x20)
            ApplyUserSettingsChange(change, request);
        if ((bits & 0x40) && (n == "KcfLimitSize" || n == "DefaultMixer"))
            request.reloadAll = true;
        if (bits & 0x80) {
            if (AtOrAbove<KfOoGlobalFolder>(o) != nullptr) {
                request.kcfObjects.push_back(o);
            } else {
                request.stopAllFirst = true;
                request.rebuildSentKcbs = true;
            }
        }
    }
}

void KfPreviewUpdateCore::ApplyCueFieldChange(const Core::UpdateObjectData& change, KfPreviewUpdateRequest& request)
{
    Selka::Selka2Object* o = change.GetObject();
    const std::string& n = change.GetFieldName();
    const bool live = IsLiveCueParameter(n);
    Objects& destination = live ? request.currentCues : request.rebuildFlagCues;
    if (ExactlyOf<KfOoCueSynthCue>(o) != nullptr) {
        bool sent = false;
        if (SingleCueBuildPreview()) {
            sent = !SingleCueKcbInfos(o).empty();
        } else {
            const KcbRef record = manager_->FindKcbInfo(CueSheetOf(o));
            sent = record != nullptr;
        }
        if (sent)
            destination.push_back(o);
    } else if (Selka::Selka2Object* cue = FindParentObject<KfOoCueSynthCue>(o, false, false)) {
        destination.push_back(cue);
    }
    if (Numbered(n, "Category", 15) || Numbered(n, "DspBusName", 7)) {
        request.reloadAll = true;
        return;
    }
    if (!live && n != "DisplayUnit" && n != "BusMap" && !Numbered(n, "BusSendExUseFlag", 7) &&
        !Numbered(n, "BusSendExName", 7))
        request.stopAllFirst = true;
}

void KfPreviewUpdateCore::ApplyTavenPointChange(Selka::Selka2Object* point, KfPreviewUpdateRequest& request)
{
    if (point == nullptr || point->GetParent() == nullptr)
        return;
    Selka::Selka2Object* x = point->GetParent()->GetParent();
    if (x == nullptr)
        return;
    auto* t = AsA<KfOoTaven>(x);
    if (t != nullptr && t->GetTavenType() == TavenType::Automation) {
        auto* cue = FindParentObject<KfOoCueSynthCue>(t, true, false);
        if (cue != nullptr && cue->GetIsBlockUseCue()) {
            request.rebuildSentKcbs = true;
            request.stopAllFirst = true;
        }
    }
    if (Selka::Selka2Object* cue = AtOrAbove<KfOoCueSynthCue>(x)) {
        request.currentCues.push_back(cue);
    } else if (AtOrAbove<KfOoReferenceTavenFolder>(x) != nullptr) {
        request.rebuildSentKcbs = true;
        request.stopAllFirst = true;
    } else if (AtOrAbove<KfOoDspSetting>(x) != nullptr) {
        if (AsA<KfOoMixerTaven>(x) != nullptr)
            PartialUpdateKcfObject(x);
    } else if (AtOrAbove<KfOoGlobalFolder>(x) != nullptr) {
        request.reloadAll = true;
    }
    for (Selka::Selka2Object* at = x->GetParent(); at != nullptr; at = at->GetParent()) {
        if (ExactlyOf<KfOoCueSynthCue>(at) != nullptr) {
            request.currentCues.push_back(at);
            return;
        }
        if (ExactlyOf<KfOoReferenceTavenFolder>(at) != nullptr) {
            request.rebuildSentKcbs = true;
            request.stopAllFirst = true;
            return;
        }
        if (FindParentObject<KfOoGlobalTavenFolder>(at, false, false) != nullptr ||
            FindParentObject<KfOoCategory>(at, false, false) != nullptr) {
            if (t != nullptr)
                PartialUpdateKcfObject(t);
            return;
        }
        if (ExactlyOf<KfOoDspSetting>(at) != nullptr && AsA<KfOoMixerTaven>(x) != nullptr) {
            PartialUpdateKcfObject(x);
            return;
        }
    }
    if (t != nullptr)
        PartialUpdateKcfObject(t);
}

void KfPreviewUpdateCore::ApplyUserSettingsChange(const Core::UpdateObjectData& change, KfPreviewUpdateRequest& request)
{
    KfPreviewManager& m = *manager_;
    const std::string& n = change.GetFieldName();
    if (Among(n, {"CurrentDspSetting", "CurrentDspSettingSnapshot", "CurrentPassThroughSnapshot"})) {
        m.ApplyCurrentDspBusAndBusSnapshot(FindUserSettings(m.GetRootObject(), false));
    } else if (n == "CurrentPreviewTargetConfig") {
        m.ResetPreviewer();
    } else if (n == "CurrentLanguageSetting") {
        if (m.connected.load()) {
            // The reload keeps the records, whose KCBs were built for the
            // language before: built again, not sent again as they are.
            m.MarkAllBinariesForRebuild();
            request.rebuildAllWaveforms = true;
            request.reloadAll = true;
        }
    } else if (n == "SingleCueBuildPreviewFlag") {
        // The reload keeps the records, and a cue's record holds what its
        // mode built: one cue, or the whole cue sheet. Kept, one of the
        // other mode would serve plays and take rebuild marks meant for a
        // record of this mode. Bank records follow no mode and stay.
        if (!m.IsInGameConnection()) {
            const bool singleCue = m.IsSingleCueBuildMode();
            for (const KcbRef& record : m.GetKcbInfos())
                if (record->singleCueBuild != singleCue && CueOf(record->targetObject) != nullptr)
                    m.UnloadKcb(record);
        }
        request.rebuildAllWaveforms = true;
        request.reloadAll = true;
    } else if (n == "IncludeRelatedCuesInCuePreview") {
        request.rebuildAllCueSheets = true;
    }
}

Objects KfPreviewUpdateCore::CollectCueSheetsUsingWaveforms(const Core::UpdateObjectList& changes)
{
    Objects found;
    const std::vector<KcbRef> records = manager_->GetKcbInfos();
    if (records.empty())
        return found;
    Objects waveforms;
    for (const Core::UpdateObjectData& change : changes) {
        Selka::Selka2Object* owner = change.GetObject();
        if (AsA<KfOoWaveform>(owner) != nullptr) {
            waveforms.push_back(owner);
        } else if (AsA<KfOoCueSynthWaveformParameterBase>(owner) != nullptr) {
            if (auto* region = AtOrAbove<KfOoCueSynthWaveform>(owner); region != nullptr && region->GetLinkWaveform())
                waveforms.push_back(region->GetLinkWaveform());
        }
    }
    if (waveforms.empty())
        return found;
    const bool singleCue = SingleCueBuildPreview();
    for (const KcbRef& record : records) {
        std::vector<KfOoCueSynthWaveform*> regions;
        if (singleCue) {
            regions = CollectChildrenDerived<KfOoCueSynthWaveform>(record->targetObject, true);
            for (Selka::Selka2Object* cue : record->relatedCues.first)
                for (KfOoCueSynthWaveform* region : CollectChildrenDerived<KfOoCueSynthWaveform>(cue, true))
                    regions.push_back(region);
        } else {
            regions = CollectChildrenDerived<KfOoCueSynthWaveform>(record->cueSheet, true);
        }
        const bool uses = std::any_of(regions.begin(), regions.end(), [&](const KfOoCueSynthWaveform* region) {
            return std::find(waveforms.begin(), waveforms.end(), region->GetLinkWaveform()) != waveforms.end();
        });
        if (uses && record->cueSheet != nullptr)
            found.push_back(record->cueSheet);
    }
    std::sort(found.begin(), found.end(), std::less<Selka::Selka2Object*>());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

bool KfPreviewUpdateCore::IsEqBandLayoutChanged(const Core::UpdateObjectData& change)
{
    auto* eq = ExactlyOf<KfOoDspFx32BandEQ>(change.GetObject());
    if (eq == nullptr || change.GetFieldName() != "Parameters")
        return false;
    const auto* old = static_cast<const FloatFieldValues*>(change.GetOldValue().ValuePtr());
    if (change.GetOldValue().GetKind() != Selka::Selka2Variant::KindFloatPairs || old == nullptr)
        return true;
    const FloatFieldValues& current = eq->GetParameters();
    for (std::size_t k = 0; k + 1 < current.size(); k += 6) {
        // A shorter list before the change is another layout.
        if (k + 1 >= old->size())
            return true;
        if (!SameParameter(current[k], (*old)[k]) || !SameParameter(current[k + 1], (*old)[k + 1]))
            return true;
    }
    return false;
}

// --- Created, deleted, moved and selected objects --------------------------------

void KfPreviewUpdateCore::AddSingleCueKcbCueSheets(Selka::Selka2Object* cue, Objects& list)
{
    for (const KcbRef& record : SingleCueKcbInfos(cue))
        if (record->cueSheet != nullptr)
            list.push_back(record->cueSheet);
}

void KfPreviewUpdateCore::ApplyCreatedObjects(const Core::CreateObjectsEventArgs& event)
{
    if (event.GetObjects().empty())
        return;
    KfPreviewUpdateRequest request;
    for (Selka::Selka2Object* object : event.GetObjects())
        ClassifyCreatedObject(object, request);
    Update(std::move(request));
}

void KfPreviewUpdateCore::ClassifyCreatedObject(Selka::Selka2Object* o, KfPreviewUpdateRequest& request)
{
    if (o == nullptr)
        return;
    if (ExactlyOf<KfOoTaven>(o) != nullptr) {
        if (ExactlyOf<KfOoGlobalTavenFolder>(o->GetParent()) != nullptr) {
            request.reloadAll = true;
        } else {
            request.rebuildSentKcbs = true;
            request.stopAllFirst = true;
        }
    } else if (ExactlyOf<KfOoSoundProgramBank>(o) != nullptr) {
        manager_->soundProgramBankChanged = true;
    } else if (ExactlyOf<KfOoSoundProgramKeyGroup>(o) != nullptr || ExactlyOf<KfOoSoundProgram>(o) != nullptr) {
        manager_->RebuildSoundProgramKcbInfos(FindParentObject<KfOoSoundProgramBank>(o, false, false));
    } else if (ExactlyOf<KfOoParamPallet>(o) != nullptr || AsA<KfOoParamBase>(o) != nullptr) {
        if (Selka::Selka2Object* cue = CueOf(o)) {
            request.rebuildFlagCues.push_back(cue);
            if (ExactlyOf<KfOoParamPallet>(o) == nullptr)
                request.stopAllFirst = true;
        } else {
            request.reloadAll = true;
        }
    } else if (ExactlyOf<KfOoVoicePool>(o) != nullptr) {
        manager_->ResetPreviewer();
        request.reloadAll = true;
        request.stopAllFirst = true;
    } else {
        std::uint32_t bits = 0;
        if (!ProcessingBits<KfPreviewUpdateObjectCreateProcessingAttribute>(o, bits)) {
            request.reloadAll = true;
            request.stopAllFirst = true;
            return;
        }
        ApplyCommonBits(bits, o, request);
        if (bits & 0x10)
            request.updateProject = true;
        if (bits & 0x80) {
            request.stopAllFirst = true;
            if (FindParentObject<KfOoGlobalFolder>(o, false, false) != nullptr)
                request.reloadAll = true;
            else if (Selka::Selka2Object* cue = CueOf(o))
                request.rebuildFlagCues.push_back(cue);
        }
        if (bits & 0x100)
            if (Selka::Selka2Object* cue = CueOf(o))
                request.rebuildFlagCues.push_back(cue);
    }
}

namespace {

// A deleted object has left the tree: what it lay under is its old parent's chain.
bool OnChain(Selka::Selka2Object* start, const Selka::Selka2Object* object)
{
    for (Selka::Selka2Object* at = start; at != nullptr; at = at->GetParent())
        if (at == object)
            return true;
    return false;
}

template <class T>
T* FromParent(Selka::Selka2Object* parent)
{
    return FindParentObject<T>(parent, true, true);
}

} // namespace

void KfPreviewUpdateCore::ApplyDeletedObjects(const Core::DeleteObjectsEventArgs& event)
{
    KfPreviewUpdateRequest request;
    for (const Core::ObjectParentPair& deleted : event.GetObjects())
        if (!ClassifyDeletedObject(deleted.first, deleted.second, request))
            break;
    Update(std::move(request));
}

bool KfPreviewUpdateCore::ClassifyDeletedObject(Selka::Selka2Object* o, Selka::Selka2Object* parent,
                                                KfPreviewUpdateRequest& request)
{
    KfPreviewManager& m = *manager_;
    if (o == nullptr)
        return true;
    Selka::Selka2Object* start = o->GetParent() != nullptr ? o->GetParent() : parent;
    const auto lastPlayedUnder = [&] { return m.lastPlayedObject != nullptr && OnChain(m.lastPlayedObject->GetParent(), o); };
    const auto unloadCueSheet = [&](Selka::Selka2Object* cueSheet) {
        if (m.IsNormalConnection())
            m.UnloadKcbFiles(cueSheet);
        else if (m.IsInGameConnection())
            m.UnloadKcbsForInGame(static_cast<KfOoCueSheet*>(cueSheet));
    };
    const auto owningCue = [&]() -> Selka::Selka2Object* {
        return FindParentObject<KfOoCueSynthCue>(start, false, true);
    };
    if (ExactlyOf<KfOoCueSynthCue>(o) != nullptr) {
        AddSingleCueKcbCueSheets(o, request.waveformCueSheets);
        if (m.lastPlayedObject == o)
            m.lastPlayedObject = nullptr;
    } else if (ExactlyOf<KfOoSoundProgram>(o) != nullptr || ExactlyOf<KfOoSoundProgramKeyGroup>(o) != nullptr ||
               ExactlyOf<KfOoSoundProgramBank>(o) != nullptr) {
        m.soundProgramBankChanged = true;
        auto* bank = ExactlyOf<KfOoSoundProgramBank>(o);
        m.ReleaseBank(bank != nullptr ? bank : FindParentObject<KfOoSoundProgramBank>(start, false, true));
    } else if (AsA<KfOoCueSynth>(o) != nullptr) {
        AddSingleCueKcbCueSheets(owningCue(), request.waveformCueSheets);
        if (lastPlayedUnder())
            m.lastPlayedObject = nullptr;
    } else if (AsA<KfOoCueFolder>(o) != nullptr) {
        if (lastPlayedUnder())
            m.lastPlayedObject = nullptr;
    } else if (ExactlyOf<KfOoCueSheetSubFolder>(o) != nullptr || ExactlyOf<KfOoWorkUnit>(o) != nullptr) {
        for (KfOoCueSheet* cueSheet : CollectChildrenOfExactType<KfOoCueSheet>(o, true))
            unloadCueSheet(cueSheet);
        if (lastPlayedUnder())
            m.lastPlayedObject = nullptr;
        m.MarkPreviewInfoChanged();
    } else if (ExactlyOf<KfOoCueSheet>(o) != nullptr) {
        unloadCueSheet(o);
        if (lastPlayedUnder())
            m.lastPlayedObject = nullptr;
        m.MarkPreviewInfoChanged();
    } else if (ExactlyOf<KfOoParamPallet>(o) != nullptr || AsA<KfOoParamBase>(o) != nullptr) {
        if (Selka::Selka2Object* cue = owningCue())
            AddSingleCueKcbCueSheets(cue, request.rebuildCueSheets);
        else
            request.reloadAll = true;
    } else if (ExactlyOf<KfOoTaven>(o) != nullptr || ExactlyOf<KfOoTavenGraph>(o) != nullptr ||
               ExactlyOf<KfOoTavenLink>(o) != nullptr || ExactlyOf<KfOoTavenPoint>(o) != nullptr) {
        if (FromParent<KfOoGlobalFolder>(start) != nullptr)
            request.reloadAll = true;
        else
            AddSingleCueKcbCueSheets(owningCue(), request.rebuildCueSheets);
    } else if (ExactlyOf<KfOoMixerTaven>(o) != nullptr || ExactlyOf<KfOoMixerTavenGraph>(o) != nullptr) {
        if (FromParent<KfOoDspSetting>(start) != nullptr)
            request.reloadAll = true;
    } else {
        std::uint32_t bits = 0;
        if (!ProcessingBits<KfPreviewUpdateObjectDeleteProcessingAttribute>(o, bits)) {
            // Nothing tells what the object was part of: reload it all.
            request.reloadAll = true;
            return false;
        }
        if (bits != 0) {
            ApplyCommonBits(bits, o, request);
            if (bits & 0x200)
                m.ApplyCurrentDspBusAndBusSnapshot(FindUserSettings(m.GetRootObject(), false));
        }
    }
    return true;
}

void KfPreviewUpdateCore::ApplyMovedObjects(const Core::MoveObjectsEventArgs& event)
{
    // Only the first of several moved objects is looked at.
    KfPreviewUpdateRequest request;
    if (!event.GetMoves().empty() && ClassifyMovedObject(event.GetMoves().front(), request))
        Update(std::move(request));
}

bool KfPreviewUpdateCore::ClassifyMovedObject(const Core::ObjectMoveData& move, KfPreviewUpdateRequest& request)
{
    Selka::Selka2Object* o = move.object;
    if (o == nullptr)
        return false;
    if (AsA<KfOoCueSynth>(o) != nullptr && ExactlyOf<KfOoCueSynthCue>(o) == nullptr) {
        if (Selka::Selka2Object* cue = CueOf(o))
            request.rebuildFlagCues.push_back(cue);
    } else if (ExactlyOf<KfOoCueSynthCue>(o) != nullptr) {
        for (Selka::Selka2Object* parent : {move.newParent, move.oldParent})
            if (Selka::Selka2Object* cueSheet = CueSheetOf(parent))
                request.waveformCueSheets.push_back(cueSheet);
    } else if (ExactlyOf<KfOoSoundProgram>(o) != nullptr || ExactlyOf<KfOoSoundProgramKeyGroup>(o) != nullptr) {
        manager_->soundProgramBankChanged = true;
    } else if (ExactlyOf<KfOoTaven>(o) != nullptr || ExactlyOf<KfOoTavenGraph>(o) != nullptr ||
               ExactlyOf<KfOoTavenLink>(o) != nullptr || ExactlyOf<KfOoTavenPoint>(o) != nullptr) {
        if (FindParentObject<KfOoGlobalFolder>(o, false, false) != nullptr) {
            request.reloadAll = true;
        } else if (FindParentObject<KfOoReferenceTavenFolder>(o, false, false) != nullptr) {
            request.rebuildAllCueSheets = true;
        } else {
            request.rebuildSentKcbs = true;
            request.stopAllFirst = true;
        }
    } else if (ExactlyOf<KfOoMixerTaven>(o) != nullptr || ExactlyOf<KfOoMixerTavenGraph>(o) != nullptr) {
        if (FindParentObject<KfOoDspSetting>(o, true, false) != nullptr)
            request.reloadAll = true;
    } else {
        std::uint32_t bits = 0;
        if (!ProcessingBits<KfPreviewUpdateObjectMoveProcessingAttribute>(o, bits)) {
            if (KfCoreManager* core = manager_->GetCoreManager())
                core->SendLogs(nullptr, 2,
                               "DEBUG# ====== KfPreviewUpdateCore Unsupported objects have been detected." +
                                   GetClassName(o->GetTypeInfo()));
            return false;
        }
        ApplyCommonBits(bits, o, request);
    }
    return true;
}

void KfPreviewUpdateCore::ApplySelection(const Core::SelectedObjectsEventArgs& event)
{
    if (event.GetObjects().empty() || event.GetObjects().front() == nullptr)
        return;
    KfPreviewManager& m = *manager_;
    Selka::Selka2Object* s = event.GetObjects().front();
    if (Selka::Selka2Object* unit = UnitOf(s))
        m.SendStartTime(unit);
    if (ExactlyOf<KfOoSelectorLabel>(s) != nullptr) {
        Selka::Selka2Object* selector = s->GetParent();
        if (AsA<KfOoSelector>(selector) == nullptr) {
            m.SendMessage(2, "ERR#セレクタが見つかりません！！");
            return;
        }
        for (const KcbRef& record : m.GetKcbInfos())
            if (record->targetObject != nullptr)
                m.SetSelectorLabel(selector->GetName(), s->GetName(), CueOf(record->targetObject), 0);
    } else if (ExactlyOf<KfOoSoundProgramBank>(s) != nullptr) {
        m.currentSoundProgramBank = s;
        m.WatchRecordedObjects();
    } else if (ExactlyOf<KfOoSoundProgram>(s) != nullptr) {
        m.currentSoundProgramBank = FindParentObject<KfOoSoundProgramBank>(s, false, false);
        m.WatchRecordedObjects();
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
