#include "editing/KfFieldEditability.h"

#include <initializer_list>
#include <optional>

#include "editing/KfEditingUtility.h"
#include "editing/KfFieldReads.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfFieldEditorAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

using Selka::Selka2Object;
using namespace FieldReads;

// A rule either decides (a value) or hands over to the next one (none).
using Decision = std::optional<bool>;

constexpr int kSynthPolyphonic = 0;
constexpr int kSynthRandom = 3;
constexpr int kSynthRandomNoRepeat = 4;
constexpr int kSynthSwitch = 5;
constexpr int kComboSequential = 6;
constexpr int kTrackTransition = 7;

bool IsOneOf(const std::string& key, std::initializer_list<const char*> keys)
{
    for (const char* candidate : keys)
        if (key == candidate)
            return true;
    return false;
}

bool HasGain(long long biquadType) { return biquadType == 4 || biquadType == 5 || biquadType == 6; }

bool IsBiquadShapeKey(const std::string& key)
{
    return IsOneOf(key, {"BiquadCof", "BiquadCofRnd", "BiquadFreq", "BiquadQRnd", "BiquadQ"});
}

KfOoProjectV2* ProjectBelow(Selka2Object* root)
{
    return root ? FindChildObject<KfOoProjectV2>(root, false, false) : nullptr;
}

Decision CueSheetRule(Selka2Object* sheet, const std::string& key)
{
    if (IsOneOf(key, {"PlaybackLimits", "CuePriorityType"}))
        return Flag(sheet, "PlaybackLimitEnableFlag");
    if (key == "Divisor4RoundUpSetting")
        return Integer(sheet, "InGamePreviewMaxSizeReservationType") == 0;
    if (key == "MaxSize4ManualSetting")
        return Integer(sheet, "InGamePreviewMaxSizeReservationType") == 1;
    return {};
}

Decision TrackRule(Selka2Object* track, const std::string& key)
{
    KfOoCueSynth* owner = GetOwnerSynth(track);
    if (IsOneOf(key, {"SwitchRange", "SwitchVariable"})) {
        if (!owner)
            return {};
        return Integer(owner, "SynthType") == kSynthSwitch;
    }
    if (key == "RandomWeight") {
        if (!owner)
            return {};
        long long type = Integer(owner, "SynthType");
        return type == kSynthRandom || type == kSynthRandomNoRepeat;
    }
    if (IsBiquadShapeKey(key))
        return Integer(track, "BiquadType") != 0;
    if (key == "BiquadGain")
        return HasGain(Integer(track, "BiquadType"));
    if (key == "TrackType") {
        Selka2Object* parent = track->GetParent();
        return IsExactly<KfOoCueSynthCue>(parent) && FindChildObject<KfOoBlock>(parent, false, false) != nullptr;
    }
    if (IsOneOf(key, {"SelectorLabel", "OutputPort"}))
        return owner != nullptr;
    return {};
}

Decision CueRule(Selka2Object* cue, const std::string& key)
{
    long long synthType = Integer(cue, "SynthType");
    long long shape = Integer(cue, "Random3dShape");
    if (IsOneOf(key, {"PlaybackLimits", "CuePriorityType"}))
        return Flag(cue, "PlaybackLimitEnableFlag");
    if (key == "SwitchVariable")
        return synthType == kSynthSwitch;
    if (IsOneOf(key, {"ComboInterval", "ComboLoopBack"}))
        return synthType == kComboSequential;
    if (IsOneOf(key, {"MusicTransitionCurveType", "MusicTransitionFadeinOffset", "MusicTransitionFadeinTime",
                      "MusicTransitionFadeoutOffset", "MusicTransitionFadeoutTime", "TrackTransitionType"}))
        return synthType == kTrackTransition;
    if (IsOneOf(key, {"Random3dRectangleFrontBack", "Random3dRectangleLeftRight"}))
        return shape == 1;
    if (IsOneOf(key, {"Random3dCuboidFrontBack", "Random3dCuboidLeftRight", "Random3dCuboidTopBottom"}))
        return shape == 2;
    if (key == "Random3dCircleRadius")
        return shape == 3;
    if (IsOneOf(key, {"Random3dCylinderRadius", "Random3dCylinderTopBottom"}))
        return shape == 4;
    if (key == "Random3dSphereRadius")
        return shape == 5;
    if (key == "Random3dFollowPosition")
        return shape != 0;
    return {};
}

Decision ExternalLinkRule(const std::string& key, KfCoreManager* coreManager)
{
    KfOoProjectV2* project = ProjectBelow(coreManager ? coreManager->GetRootObject() : nullptr);
    if (!project)
        return {};
    long long linkType = Integer(project, "ExternalCueSynthLinkType");
    return key == "ExternalLinkCueName" ? linkType == 1 : linkType == 0;
}

Decision RegionRule(Selka2Object* region, const std::string& key)
{
    bool usesTrackFilter = Flag(region, "EnableTrackFilterSetting");
    if (key == "BiquadType" || IsOneOf(key, {"BandPassLow", "BandPassHi"}))
        return !usesTrackFilter;
    if (IsBiquadShapeKey(key))
        return !usesTrackFilter && Integer(region, "BiquadType") != 0;
    if (key == "BiquadGain")
        return !usesTrackFilter && HasGain(Integer(region, "BiquadType"));
    return {};
}

Decision TavenRule(const KfOoTaven& taven, const std::string& key)
{
    constexpr int kGameVariable = 1;
    if (taven.GetControlLinkKind() == kGameVariable)
        return !IsOneOf(key, {"TavenActionType", "RandomRange", "ModulationType", "ModulationStepTimeMS",
                              "ModulationTriggerType", "ModulationTriggerKey", "DefaultControlValueFlag",
                              "DefaultControlValue"});
    long long action = Integer(&taven, "TavenActionType");
    long long modulation = Integer(&taven, "ModulationType");
    if (key == "RandomRange")
        return action == 2;
    if (IsOneOf(key, {"ModulationType", "ModulationStepTimeMS"}))
        return action == 1;
    if (key == "ModulationTriggerType")
        return action == 1 && modulation == 1;
    if (key == "ModulationTriggerKey")
        return action == 1 && modulation == 1 && Integer(&taven, "ModulationTriggerType") == 1;
    if (key == "DefaultControlValueFlag")
        return action != 1;
    if (key == "DefaultControlValue")
        return action != 1 && Flag(&taven, "DefaultControlValueFlag");
    return {};
}

Decision BusSendRule(Selka2Object* object, const std::string& key)
{
    for (int i = 0; i < 8; ++i) {
        std::string index = std::to_string(i);
        if (key == "BusSendExName" + index)
            return false;
        if (key == "BusSendEx" + index)
            return !Text(object, "BusSendExName" + index).empty() && Flag(object, "BusSendExUseFlag" + index);
    }
    return {};
}

Decision MaterialRule(KfOoWaveform& material, const std::string& key)
{
    if (key == "XpaCutOffFrequency")
        return Flag(&material, "XpaCutOffFrequencyFlag");
    if (key == "PrefetchTime")
        return Flag(&material, "PrefetchTimeEnableFlag");
    if (key == "OutputPort") {
        KfOoProjectV2* project = ProjectBelow(KfSearchObjectUtility::GetTopAncestor(&material));
        ChannelConfiguration layout = GetEffectiveChannelLayout(&material, project);
        if (IsAmbisonicsChannelLayout(layout) || IsTwelveChannelLayout(layout))
            return false;
    }
    return {};
}

Decision KeyCodeRule(Selka2Object* object, KfCoreManager* coreManager)
{
    Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    KfOoUserSettings* settings = root ? KfSearchObjectUtility::GetUserSettings(root) : nullptr;
    KfOoTargetConfigBase* target = settings ? settings->GetCurrentTargetConfig() : nullptr;
    if (dynamic_cast<KfOoTargetConfigPublic*>(target))
        return false;
    if (!target || KfObjectUtility::IsPlatformTargetConfig(target))
        return {};
    return IsExactly<KfOoProjectV2>(object);
}

Decision SharedRules(Selka2Object* object, const std::string& key, KfCoreManager* coreManager)
{
    bool isSynth = IsExactly<KfOoCueSynthCue>(object) || IsExactly<KfOoCueSynthSubSynth>(object);
    if (key == "DefaultSelectorLabel" && isSynth) {
        long long type = Integer(object, "SynthType");
        if (type == kSynthPolyphonic || type == kTrackTransition)
            return true;
        return type == kSynthSwitch && dynamic_cast<KfOoSelector*>(Reference(object, "SwitchVariable"));
    }
    if (key == "RandomNoRepeatingCount" && isSynth)
        return Integer(object, "SynthType") == kSynthRandomNoRepeat;
    if (IsExactly<KfOoCueSynthExternalSynthLink>(object) && IsOneOf(key, {"ExternalLinkCueName", "ExternalLinkCueId"}))
        if (Decision decision = ExternalLinkRule(key, coreManager))
            return decision;
    if (IsExactly<KfOoCueSynthWaveform>(object))
        if (Decision decision = RegionRule(object, key))
            return decision;
    if (IsExactly<KfOoTaven>(object))
        if (Decision decision = TavenRule(static_cast<const KfOoTaven&>(*object), key))
            return decision;
    if (key == "StartBlock" && IsExactly<KfOoActionStart>(object)) {
        auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(object->GetParent());
        return track && track->GetTargetObjectType() == TargetObjectType::Cue;
    }
    if (Decision decision = BusSendRule(object, key))
        return decision;
    if (IsExactly<KfOoWaveform>(object))
        if (Decision decision = MaterialRule(static_cast<KfOoWaveform&>(*object), key))
            return decision;
    if (IsWaveformFolder(object)) {
        if (key == "PrefetchTime")
            return Flag(object, "PrefetchTimeEnableFlag");
        if (key == "LockEditMaterial")
            return Flag(object, "StreamKwbRoot");
    }
    if (key == "BlockTransitionDestinationType")
        return Integer(object, "BlockPlaybackLoopNum") != -1;
    if (key == "ReloopType")
        return Flag(object, "ReloopEnableFlag");
    if (IsOneOf(key, {"ReloopStart", "ReloopEnd"}))
        return Flag(object, "ReloopEnableFlag") && Integer(object, "ReloopType") == 1;
    if (key == "Omit" && dynamic_cast<KfOoCueSynth*>(object))
        return HasNoOmittedParentCueSynth(object);
    if (key == "BlockTransitionMode" && dynamic_cast<KfOoBlock*>(object))
        return Integer(object, "BlockTransitionTiming") == 1;
    if (IsOneOf(key, {"KeyCode", "EncryptionKeyType"}))
        if (Decision decision = KeyCodeRule(object, coreManager))
            return decision;
    return {};
}

} // namespace

bool IsEditableField(Selka2Object* object, const std::string& fieldKey,
                     const KfAttributes::KfFieldEditorAttribute* editorAttribute, bool classHasField,
                     KfCoreManager* coreManager)
{
    if (!object || !classHasField)
        return false;
    auto* base = dynamic_cast<KfOoBase*>(object);
    if (fieldKey == "SelkaName" || fieldKey == "DisplayName")
        return base && base->CanRename();
    if (!editorAttribute || editorAttribute->ReadOnly)
        return false;

    Decision decision;
    if (IsExactly<KfOoCueSheet>(object))
        decision = CueSheetRule(object, fieldKey);
    else if (IsExactly<KfOoCueSynthTrack>(object))
        decision = TrackRule(object, fieldKey);
    else if (IsExactly<KfOoCueSynthCue>(object))
        decision = CueRule(object, fieldKey);
    if (!decision)
        decision = SharedRules(object, fieldKey, coreManager);
    if (decision)
        return *decision;
    return base ? base->IsEditable(fieldKey) : true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
