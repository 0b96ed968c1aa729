#include <functional>
#include <type_traits>
#include <vector>

#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoLegacyNames.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectTexts.h"
#include "project/KfProjectVersions.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfUniqueNames.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

bool Below(const std::string& version, const char* threshold) { return CompareVersionStrings(version, threshold, 0) < 0; }
bool AtMost(const std::string& version, const char* threshold)
{
    return CompareVersionStrings(version, threshold, 0) <= 0;
}

bool IsInsideSnapshot(Selka2Object* object)
{
    return Selka::FindAncestorOf<KfOoDspSettingSnapshot>(object, true) != nullptr;
}

// The same effect in the snapshots of the DSP setting that holds it: the
// object at the same path below each snapshot.
std::vector<Selka2Object*> GetDspItemList(Selka2Object* effect)
{
    std::vector<Selka2Object*> items;
    auto* setting = Selka::FindAncestorOf<KfOoDspSetting>(effect, true);
    if (!setting)
        return items;
    std::string relative;
    for (Selka2Object* node = effect; node && node != setting; node = node->GetParent())
        relative = "/" + node->GetName() + relative;
    for (KfOoDspSettingSnapshot* snapshot : FindChildObjects<KfOoDspSettingSnapshot>(setting, true, true))
        if (Selka2Object* item = Selka::ResolvePath(snapshot, relative.substr(1)))
            items.push_back(item);
    return items;
}

std::string ToolPath(Selka2Object* object)
{
    auto* base = dynamic_cast<KfOoBase*>(object);
    return base ? base->GetToolObjectPath() : object->GetPath();
}

std::string FieldDisplayName(Selka2Object* object, const std::string& key)
{
    bool found = false;
    const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo(), found);
    if (found)
        if (const auto* display = KfAttributes::GetFieldDisplayAttribute(record, key))
            return display->DisplayName.toStdString();
    return key;
}

} // namespace

bool KfProjectReader::UpdateLoopInterpretation(Selka2Object* object)
{
    const std::string title = GetConversionNoticeText(KfConversionNotice::LoopInterpretation);
    if (auto* project = dynamic_cast<KfOoProjectV2*>(object)) {
        if (static_cast<int>(project->GetLoopInterpretation()) != 1)
            return false;
        project->SetLoopInterpretation(static_cast<LoopInterpretation>(2));
        AddReport(title, ToolPath(project));
        return true;
    }
    std::vector<KfOoWaveformEncodeParamCommon*> params;
    for (KfOoWaveformEncodeParamCommon* param : FindChildObjects<KfOoWaveformEncodeParamCommon>(object, true, true))
        if (static_cast<int>(param->GetLoopInterpretation()) == 1)
            params.push_back(param);
    if (params.empty())
        return false;
    std::string details;
    for (KfOoWaveformEncodeParamCommon* param : params) {
        details += ToolPath(param) + "\n";
        param->SetLoopInterpretation(static_cast<LoopInterpretation>(2));
    }
    AddReport(title, details);
    return true;
}

namespace {

bool NeedsLoopInterpretation(IKfOoFileInfo* info)
{
    const std::string& vi = info->GetVersionInfo();
    return Below(info->GetFormatVersion(), "Ver.1.02.00") && !vi.empty() &&
           CompareVersionStrings(vi, "3.00.00", 0) >= 0 && Below(vi, "3.35.00");
}

} // namespace

bool KfProjectReader::ConvertOlderProject(KfOoProjectV2* project)
{
    if (!project)
        return false;
    bool changed = false;
    const std::string& filePath = project->GetProjectFilePath();
    if (!filePath.empty()) {
        const std::string base = SprockQt::FileUtility::GetFileNameWithoutExtension(filePath);
        if (project->GetName() != base) {
            const std::string old = project->GetName();
            project->SetName(base);
            changed = true;
            if (project->GetKcfFileName().empty()) {
                std::string text = FillArguments(
                    TranslateProjectText("The project name was changed to \"%1\" -> \"%2\", because the project file "
                                         "name was changed.\nThe KCF file name changed to \"%2.kcf\", because the "
                                         "project name has been changed."),
                    {old, base});
                Log(KfLogWarning, text);
                AddReport(std::string(), text);
            }
        }
    }
    if (NeedsLoopInterpretation(project) && UpdateLoopInterpretation(project))
        changed = true;
    if (Below(project->GetFormatVersion(), "Ver.1.03.00")) {
        const int type = static_cast<int>(project->GetEncryptionKeyType());
        if (type == 3 || type == 4) {
            project->SetEncryptionKeyType(static_cast<EncryptionKeyType>(type - 2));
            changed = true;
        }
    }
    return changed;
}

bool KfProjectReader::ConvertOlderMaterialInfo(KfOoMaterialInfoFile* file)
{
    if (!file)
        return false;
    bool changed = false;
    if (NeedsLoopInterpretation(file) && UpdateLoopInterpretation(file))
        changed = true;
    if (AtMost(file->GetFormatVersion(), "Ver.1.03.00"))
        for (KfOoWaveformEncodeParamCommon* param : FindChildObjects<KfOoWaveformEncodeParamCommon>(file, true, true))
            changed = ConvertLegacyPcmEncodeTypes(param) || changed;
    return changed;
}

bool KfProjectReader::ConvertTavenGraphTypePan3DSpreadToPan3DWideness(Selka2Object* top)
{
    bool changed = false;
    std::function<void(Selka2Object*)> walk = [&](Selka2Object* node) {
        for (Selka2Object* child = node ? node->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
            if (auto* graph = dynamic_cast<KfOoTavenGraph*>(child))
                changed = ConvertTavenGraphPan3DSpread(graph) || changed;
            else if (auto* mixer = dynamic_cast<KfOoMixerTavenGraph*>(child))
                changed = ConvertMixerTavenGraphPanSpread(mixer) || changed;
            else if (auto* action = dynamic_cast<KfOoActionPlaybackParam*>(child))
                changed = ConvertPlaybackParamPan3DSpread(action) || changed;
            else if (auto* condition = dynamic_cast<KfOoParameterActionCondition*>(child))
                changed = ConvertConditionPan3DSpread(condition) || changed;
            else
                walk(child);
        }
    };
    walk(top);
    return changed;
}

bool KfProjectReader::ConvertBusSends(Selka2Object* top, Selka2Object* root, bool tavens, bool actions)
{
    const KfOoBusMap* busMap = FindTavenBusMapBelow(KfSearchObjectUtility::GetGlobalFolder(root));
    bool changed = false;
    if (tavens)
        for (KfOoTaven* taven : FindChildObjects<KfOoTaven>(top, true, true))
            changed = ConvertTavenBusSendGraphsToLocalBusMap(taven, busMap) || changed;
    if (actions)
        for (KfOoActionPlaybackParam* action : FindChildObjects<KfOoActionPlaybackParam>(top, true, true))
            changed = ConvertPlaybackParamBusSendToLocalBusMap(action, busMap) || changed;
    return changed;
}

bool KfProjectReader::ConvertOlderGlobals(KfOoGlobalFolder* globals)
{
    if (!globals)
        return false;
    const std::string format = globals->GetFormatVersion();
    const std::string vi = globals->GetVersionInfo();
    const std::string v3 = globals->GetVersionInfoV3();
    Selka2Object* root = globals->GetParent();
    bool changed = false;

    // 1. Default selector labels.
    if (AtMost(format, "Ver.1.04.00") || (Below(v3, "Ver.3.41.00") && CompareVersionStrings(vi, "Ver.2.34.31", 0) >= 0 &&
                                          Below(vi, "Ver.2.35.00") && CompareVersionStrings(format, "Ver.1.06.00", 0) >= 0)) {
        std::string lines;
        auto* selectors = FindChildObject<KfOoSelectorFolder>(globals, false, true);
        for (KfOoSelector* selector : FindChildObjects<KfOoSelector>(selectors, true, true)) {
            auto* label = dynamic_cast<KfOoSelectorLabel*>(selector->GetFirstChild());
            if (!label || selector->GetDefaultSelectorLabel())
                continue;
            selector->SetDefaultSelectorLabel(label);
            lines += ToolPath(selector) + ": " + FieldDisplayName(selector, "GlobalLabel") + " \"" + label->GetName() +
                     "\"\n";
        }
        if (!lines.empty()) {
            AddReport(GetConversionNoticeText(KfConversionNotice::DefaultSelectorLabel), lines);
            changed = true;
        }
    }

    auto* dspSettings = FindChildObject<KfOoDspSettingFolder>(globals, false, true);
    // 2. Snapshot bypass follows the DSP setting's.
    if (Below(format, "Ver.1.07.00")) {
        std::string lines;
        for (KfOoDspFxBase* effect : FindChildObjects<KfOoDspFxBase>(dspSettings, true, true)) {
            if (IsInsideSnapshot(effect))
                continue;
            for (Selka2Object* item : GetDspItemList(effect)) {
                auto* counterpart = dynamic_cast<KfOoDspFxBase*>(item);
                if (!counterpart || counterpart->GetBypass() == effect->GetBypass())
                    continue;
                counterpart->SetBypass(effect->GetBypass());
                lines += " \"" + ToolPath(counterpart) + "\"\n";
            }
        }
        if (!lines.empty()) {
            AddReport(GetConversionNoticeText(KfConversionNotice::SnapshotBypass), lines);
            changed = true;
        }
    }

    auto* targets = FindChildObject<KfOoTargetConfigFolder>(globals, false, true);
    // 3. Retired PCM encode types of the target configurations.
    if (AtMost(format, "Ver.1.09.00"))
        for (KfOoTargetConfigBase* target : FindChildObjects<KfOoTargetConfigBase>(targets, true, true))
            changed = ConvertLegacyPcmEncodeTypes(target) || changed;

    // 4. Plug-in effects take the names and type the plug-in host knows.
    if (Below(format, "Ver.1.10.00")) {
        std::vector<PluginKey> plugins;
        if (core_ && core_->GetEffectPluginManager())
            plugins = core_->GetEffectPluginManager()->GetPluginKeyList();
        for (KfOoDspFxCustomPluginKsr* effect : FindChildObjects<KfOoDspFxCustomPluginKsr>(dspSettings, true, true)) {
            for (const PluginKey& entry : plugins) {
                if (entry.effectName != effect->GetEffectName() || entry.vendorName != effect->GetVendorName())
                    continue;
                effect->SetEffectName(entry.effectName);
                effect->SetVendorName(entry.vendorName);
                effect->SetDspFxPluginType(static_cast<DspFxPluginType>(entry.pluginType));
            }
            if (auto* surrounder = dynamic_cast<KfOoDspFxSurrounder*>(effect)) {
                surrounder->SetSurroundGain(surrounder->GetGain());
                surrounder->SetGain(-6.0f);
            }
            changed = true;
        }
    }

    // 5. Down-mix mode 1 became 2.
    if (Below(format, "Ver.1.11.00"))
        for (KfOoTargetConfigBase* target : FindChildObjects<KfOoTargetConfigBase>(targets, true, true))
            if (static_cast<int>(target->GetDownMixMode()) == 1) {
                target->SetDownMixMode(static_cast<KfOoTargetConfigBase::DownMixMode>(2));
                changed = true;
            }

    // 6. Reserved ambisonics and 7.1.4 ports are channel-configuration ports.
    if (CompareVersionStrings(format, "Ver.1.12.00", 0) == 0)
        for (Selka2Object* child = FindChildObject<KfOoOutputPortFolder>(globals, false, true) ?
                                       FindChildObject<KfOoOutputPortFolder>(globals, false, true)->GetFirstChild()
                                                                             : nullptr;
             child; child = child->GetNextSibling())
            if (auto* port = dynamic_cast<KfOoOutputPort*>(child))
                changed = ConvertReservedOutputPortFlag(port) || changed;

    // 7. Snapshot reverbs take the preset of the effect on the same bus.
    if (Below(format, "Ver.1.13.00")) {
        for (KfOoDspFxI3DL2Reverb* effect : FindChildObjects<KfOoDspFxI3DL2Reverb>(dspSettings, true, true)) {
            if (IsInsideSnapshot(effect))
                continue;
            Selka2Object* parent = effect->GetParent();
            Selka2Object* grandparent = parent ? parent->GetParent() : nullptr;
            for (Selka2Object* item : GetDspItemList(effect)) {
                if (item->GetTypeInfo() != TypeInfoOf<KfOoDspFxI3DL2Reverb>())
                    continue;
                auto* counterpart = static_cast<KfOoDspFxI3DL2Reverb*>(item);
                Selka2Object* itemParent = counterpart->GetParent();
                Selka2Object* third = itemParent && itemParent->GetParent() ? itemParent->GetParent()->GetParent()
                                                                          : nullptr;
                if (!parent || !grandparent || !itemParent || !third || itemParent->GetName() != parent->GetName() ||
                    third->GetName() != grandparent->GetName() || counterpart->GetPresetType() == effect->GetPresetType())
                    continue;
                counterpart->SetPresetType(effect->GetPresetType());
                changed = true;
            }
        }
    }

    // 8. Platform-assisted features of projects that prioritise them.
    if (KfOoProjectV2* project = KfSearchObjectUtility::GetProject(root)) {
        if (Below(project->GetFormatVersion(), "Ver.1.06.00")) {
            KfOoOutputPort* port = KfSearchObjectUtility::FetchOutputPortFromReservedName(globals, "_ambisonics");
            if (port && port->GetEnablePrioritizePlatformFeatures())
                project->SetEnablePlatformAssistedFeatures(true);
        }
    }

    // 9. Graph types.
    if (Below(format, "Ver.1.12.03"))
        changed = ConvertTavenGraphTypePan3DSpreadToPan3DWideness(globals) || changed;

    // 10. TAVEN bus sends.
    if (AtMost(format, "Ver.1.14.00")) {
        if (Below(format, "Ver.1.14.00")) {
            auto* globalTavens = FindChildObject<KfOoGlobalTavenFolder>(globals, false, true);
            for (Selka2Object* child = globalTavens ? globalTavens->GetFirstChild() : nullptr; child;
                 child = child->GetNextSibling())
                if (auto* taven = dynamic_cast<KfOoTaven*>(child))
                    changed = ConvertTavenBusSendGraphsToLocalBusMap(taven, FindTavenBusMapBelow(globals)) || changed;
        }
        auto* categories = FindChildObject<KfOoCategoryFolder>(globals, false, true);
        for (KfOoCategoryGroup* group : FindChildObjects<KfOoCategoryGroup>(categories, true, true))
            for (KfOoCategory* category : FindChildObjects<KfOoCategory>(group, true, true))
                changed = ConvertBusSends(category, root, true, false) || changed;
    }
    return changed;
}

bool KfProjectReader::ConvertWorkUnitCueSheets(KfOoWorkUnit* workUnit, const std::string& format)
{
    // A current work unit skips the walk: every conversion below is older.
    if (!Below(format, "Ver.1.05.05"))
        return false;
    bool changed = false;
    const std::vector<KfOoCueSheet*> sheets = FindChildObjects<KfOoCueSheet>(workUnit, true, true);
    if (Below(format, "Ver.1.05.00"))
        for (KfOoCueSheet* sheet : sheets)
            changed = ConvertOldEncryptionKeyType(sheet) || changed;
    for (KfOoCueSheet* sheet : sheets) {
        changed = ConvertCueSheetSizeSettings(sheet) || changed;
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(sheet, true, true)) {
            changed = ConvertCueMusicTransitionCurveType(cue) || changed;
            for (KfOoActionPlayerFader* fader : FindChildObjects<KfOoActionPlayerFader>(cue, true, true))
                changed = ConvertPlayerFaderCurveType(fader) || changed;
            for (KfOoCueSynthWaveformFade* fade : FindChildObjects<KfOoCueSynthWaveformFade>(cue, true, true))
                changed = ConvertWaveformFadeCurveTypes(fade) || changed;
            if (!Below(format, "Ver.1.05.03"))
                continue;
            changed = UpgradeLegacyVirtualFields(cue) || changed;
            const std::vector<KfOoCueSynthWaveform*> regions = FindChildObjects<KfOoCueSynthWaveform>(cue, true, true);
            if (regions.empty())
                continue;
            const auto pan = regions.front()->GetPanType();
            bool same = true;
            for (KfOoCueSynthWaveform* region : regions)
                same = same && region->GetPanType() == pan;
            if (!same)
                continue;
            cue->SetPanType(pan);
            for (KfOoCueSynthWaveform* region : regions)
                region->SetPanType(std::remove_cvref_t<decltype(pan)>(0));
            changed = true;
        }
    }
    return changed;
}

bool KfProjectReader::ConvertOlderWorkUnit(KfOoWorkUnit* workUnit)
{
    if (!workUnit)
        return false;
    const std::string format = workUnit->GetFormatVersion();
    bool changed = ConvertWorkUnitCueSheets(workUnit, format);

    // Beat-sync parameters of a cue move into one beat-sync track.
    if (Below(format, "Ver.1.08.00")) {
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(workUnit, true, true)) {
            std::vector<Selka2Object*> params;
            for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling())
                if (dynamic_cast<KfOoBeatSyncParam*>(child))
                    params.push_back(child);
            if (params.empty())
                continue;
            auto* track = new KfOoBeatSync();
            track->SetName(MakeUniqueName(cue, "BeatSyncTrack", 0, KfAttributes::GetDefaultEnumTypeInfo()));
            Selka::AppendChild(cue, track);
            for (Selka2Object* param : params) {
                Selka::Detach(param);
                param->SetParent(nullptr);
                param->SetNextSibling(nullptr);
                Selka::AppendChild(track, param);
            }
            changed = true;
        }
    }
    if (Below(format, "Ver.1.08.01"))
        changed = ConvertTavenGraphTypePan3DSpreadToPan3DWideness(workUnit) || changed;
    if (Below(format, "Ver.1.09.01"))
        changed = ConvertBusSends(workUnit, core_ ? core_->GetRootObject() : nullptr, true, true) || changed;
    return changed;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
