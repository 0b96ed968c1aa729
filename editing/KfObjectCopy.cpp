#include "editing/KfObjectCopy.h"

#include <algorithm>

#include <QCoreApplication>

#include "editing/KfCopyRepairs.h"
#include "editing/KfCreationShared.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfMaterialRelinkAcrossWorkUnits.h"
#include "editing/KfObjectMove.h"
#include "editing/KfValueSetting.h"
#include "editing/KfWaveformReLink.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfFieldChanges.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfIdUtility.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "project/operations/KfUniqueNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr int kCopyWarningLevel = 3;
constexpr int kCopyErrorLevel = 4;

std::string CopyText(const char* text) { return QCoreApplication::translate("Utils", text).toStdString(); }

std::string CopyPathLine(Selka2Object* object)
{
    auto* base = dynamic_cast<KfOoBase*>(object);
    return QCoreApplication::translate("Utils", "\n%1: %2")
        .arg(QCoreApplication::translate("Utils", "Path"),
             QString::fromStdString(base ? base->GetToolObjectPath() : object->GetPath()))
        .toStdString();
}

// Cue sheets, folders, cues and what cues hold carry materials.
bool IsCueStructure(const Selka2Object* object)
{
    return dynamic_cast<const KfOoCueFolder*>(object) || dynamic_cast<const KfOoCueSheetFolder*>(object) ||
           IsExactly<KfOoCueSheet>(object) || IsExactly<KfOoCueSynthCue>(object) ||
           IsExactly<KfOoCueSynthTrack>(object) || IsExactly<KfOoCueSynthSubSynth>(object) ||
           IsExactly<KfOoCueSynthLink>(object) || IsExactly<KfOoCueSynthWaveform>(object);
}

std::vector<Selka2Object*> RegionsOf(Selka2Object* object)
{
    if (IsExactly<KfOoCueSynthWaveform>(object))
        return {object};
    std::vector<Selka2Object*> regions;
    for (KfOoCueSynthWaveform* region : CollectChildrenOfType<KfOoCueSynthWaveform>(object, true, false))
        regions.push_back(region);
    return regions;
}

bool CanPasteStartMarker(KfCoreManager* coreManager, KfOoEventOn* marker, Selka2Object* destination,
                         Core::ComponentBase* sender)
{
    auto* ownCue = FindAncestorOfType<KfOoCueSynthCue>(marker, true, false);
    auto* destinationCue = FindAncestorOfType<KfOoCueSynthCue>(destination, true, true);
    if (ownCue && destinationCue && ownCue->GetStartMarkerSelector() != destinationCue->GetStartMarkerSelector()) {
        coreManager->SendLogs(sender, kCopyErrorLevel,
                              CopyText("Failed to copy.") +
                                  CopyText(" The start marker selectors set for the cue do not match. The selectors must "
                                     "be the same.") +
                                  CopyPathLine(marker));
        return false;
    }
    KfOoSelectorLabel* label = marker->GetSelectorLabel();
    if (!label)
        return true;
    for (KfOoEventOn* other : CollectChildrenOfType<KfOoEventOn>(destination, true, false)) {
        if (other->GetSelectorLabel() == label) {
            coreManager->SendLogs(
                sender, kCopyErrorLevel,
                CopyText("Failed to copy.") +
                    QCoreApplication::translate("Utils",
                                                " A start marker with the same selector label \"%1\" exists at the "
                                                "copy destination.")
                        .arg(QString::fromStdString(label->GetName()))
                        .toStdString() +
                    CopyPathLine(marker));
            return false;
        }
    }
    return true;
}

void PreOrder(Selka2Object* object, std::vector<Selka2Object*>& out)
{
    for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling()) {
        out.push_back(child);
        PreOrder(child, out);
    }
}

// Ids of the cues that a copy brings into its cue sheet: each keeps its id
// while that is free in the id scope (and, with `fromStart`, not below the
// sheet's start id), else takes a free one. The cues not yet looked at do
// not count against each other's ids.
bool RenumberArrivingCues(KfCoreManager* coreManager, const std::vector<KfOoCueSynthCue*>& cues, bool fromStart,
                          Core::ComponentBase* sender)
{
    bool changed = false;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        KfOoCueSynthCue* cue = cues[i];
        auto* sheet = FindAncestorOfType<KfOoCueSheet>(cue, true, false);
        if (!sheet)
            continue;
        const unsigned int start = fromStart ? KfIdUtility::GetStartCueId(sheet) : 0;
        std::vector<KfOoCueSynthCue*> pending(cues.begin() + static_cast<std::ptrdiff_t>(i), cues.end());
        const unsigned int id = cue->GetCueID();
        if (id >= start && KfIdUtility::IsUniqueCueId(sheet, id, pending))
            continue;
        SetFieldValueInGroup(
            *coreManager, Core::UpdateObjectData(cue, "CueID", KfIdUtility::GetUniqueCueIdInRange(sheet, start), id),
            sender);
        changed = true;
    }
    return changed;
}

void RepairCopiedCueFolder(KfCoreManager* coreManager, Selka2Object* copy, Core::ComponentBase* sender)
{
    const std::vector<KfOoCueSynthCue*> arriving = CollectChildrenOfType<KfOoCueSynthCue>(copy, true, false);
    auto* sheet = FindAncestorOfType<KfOoCueSheet>(copy, true, false);
    if (arriving.empty() || !sheet)
        return;
    std::vector<std::string> otherNames;
    for (KfOoCueSynthCue* cue : CollectChildrenOfType<KfOoCueSynthCue>(sheet, true, false))
        if (std::find(arriving.begin(), arriving.end(), cue) == arriving.end())
            otherNames.push_back(cue->GetName());
    std::vector<KfOoCueSynthCue*> clashing;
    std::vector<std::string> names;
    for (KfOoCueSynthCue* cue : arriving) {
        if (std::find(otherNames.begin(), otherNames.end(), cue->GetName()) != otherNames.end()) {
            clashing.push_back(cue);
            names.push_back(cue->GetName());
        }
    }
    bool renamed = false;
    const std::vector<std::string> unique =
        MakeUniqueCopyNames(copy, names, coreManager->GetToolConfig(), TypeInfoOf<KfOoCueSynthCue>());
    for (std::size_t i = 0; i < clashing.size() && i < unique.size(); ++i) {
        if (unique[i] == clashing[i]->GetName())
            continue;
        SetFieldValueInGroup(*coreManager, StringFieldChange(clashing[i], "SelkaName", unique[i], clashing[i]->GetName()),
                             sender);
        renamed = true;
    }
    const bool renumbered = RenumberArrivingCues(coreManager, arriving, true, sender);
    if (renamed && renumbered)
        coreManager->SendLogs(sender, kCopyWarningLevel, CopyText("Cue id and name are duplicated, so both have been changed."));
    else if (renamed)
        coreManager->SendLogs(sender, kCopyWarningLevel, CopyText("Renamed due to duplicate cue names."));
    else if (renumbered)
        coreManager->SendLogs(sender, kCopyWarningLevel, CopyText("Cue ID changed due to duplicate cue id."));
}

// In another sheet, a target copied along is the copy of it; another is
// looked up there by its path in its own sheet.
template <class Action>
void RetargetActions(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* copy, const char* key,
                     const char* group, KfOoBase* const& (Action::*target)() const, Core::ComponentBase* sender)
{
    std::vector<Action*> actions = CollectChildrenOfType<Action>(copy, true, false);
    if (IsExactly<Action>(copy))
        actions.insert(actions.begin(), static_cast<Action*>(copy));
    Core::UpdateObjectList changes;
    for (Action* action : actions) {
        KfOoBase* current = (action->*target)();
        if (!current)
            continue;
        Selka2Object* found = Utils::FindCounterpartInCueSheet(action, current);
        if (found != current) {
            if (Selka2Object* copied = Utils::FindCopyOf(source, copy, current))
                found = copied;
        }
        auto* counterpart = dynamic_cast<KfOoBase*>(found);
        if (counterpart != current)
            changes.push_back(ObjectPointerFieldChange(action, key, counterpart, current));
    }
    if (changes.empty())
        return;
    coreManager->BeginUpdate(group);
    UpdateGroupGuard guard(coreManager);
    coreManager->SetFieldValues(std::move(changes), sender);
}

void RepairCopiedReferences(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* copy,
                            Core::ComponentBase* sender)
{
    Core::UpdateObjectList busMaps;
    for (KfOoBusMap* map : CollectChildrenOfType<KfOoBusMap>(copy, true, true)) {
        auto* cue = dynamic_cast<KfOoCueSynthCue*>(map->GetParent());
        KfOoBusMap* current = cue ? cue->GetBusMap() : nullptr;
        // Only a reference to a custom bus map (another cue's) follows; a
        // shared one stays.
        if (!cue || current == map || (current && dynamic_cast<KfOoBusMapFolder*>(current->GetParent())))
            continue;
        if (!current)
            continue;
        busMaps.push_back(BusMapPointerFieldChange(cue, "BusMap", map, current));
    }
    if (!busMaps.empty()) {
        coreManager->BeginUpdate("Update CustomBusmap Path");
        UpdateGroupGuard guard(coreManager);
        coreManager->SetFieldValues(std::move(busMaps), sender);
    }
    RetargetActions<KfOoParameterAction>(coreManager, source, copy, "ParameterActionTarget",
                                         "Update ParamTriggeredAction Target",
                                         &KfOoParameterAction::GetParameterActionTarget, sender);
    RetargetActions<KfOoStopAction>(coreManager, source, copy, "StopActionTarget", "Update StopAction Target",
                                    &KfOoStopAction::GetStopActionTarget, sender);
}

void RepairDestinationBlocks(KfCoreManager* coreManager, Selka2Object* copy, Core::ComponentBase* sender)
{
    for (KfOoBlockDest* dest : CollectChildrenOfType<KfOoBlockDest>(copy, true, true)) {
        KfOoBlock* current = dest->GetDestinationBlock();
        if (!current)
            continue;
        KfOoBlock* found = nullptr;
        if (auto* cue = FindAncestorOfType<KfOoCueSynthCue>(dest, true, false)) {
            for (Selka2Object* child = cue->GetFirstChild(); child && !found; child = child->GetNextSibling())
                if (IsExactly<KfOoBlock>(child) && child->GetName() == current->GetName())
                    found = static_cast<KfOoBlock*>(child);
        }
        if (found != current)
            SetFieldValueInGroup(*coreManager, Core::UpdateObjectData(dest, "DestinationBlock", found, current),
                                 sender);
    }
}

void RelinkCopiedMaterials(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* destination,
                           Selka2Object* copy, Core::ComponentBase* sender)
{
    const auto [sourceInfo, sourceUnit] = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(source);
    const auto [destinationInfo, destinationUnit] = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(destination);
    const std::vector<Selka2Object*> regions = RegionsOf(copy);
    if (!sourceInfo || !destinationInfo || sourceInfo == destinationInfo || regions.empty())
        return;
    if (Utils::CopyMaterialsWhenOverWorkUnit(sourceInfo, destinationInfo, regions, sourceUnit, destinationUnit,
                                             coreManager))
        Utils::ReLinkWaveformLink(sourceInfo, destinationInfo, regions, coreManager, sender);
}

void RelinkCopiedSoundPrograms(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* copy)
{
    auto* sourceBank = FindAncestorOfType<KfOoSoundProgramBank>(source, true, true);
    auto* copyBank = FindAncestorOfType<KfOoSoundProgramBank>(copy, true, true);
    KfOoMaterialInfoFile* sourceInfo = KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(source);
    KfOoMaterialInfoFile* copyInfo = KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(copy);
    if (sourceInfo == copyInfo)
        return;
    std::vector<Selka2Object*> keyGroups;
    for (KfOoSoundProgramKeyGroup* group : CollectChildrenOfType<KfOoSoundProgramKeyGroup>(copy, true, true))
        keyGroups.push_back(group);
    Utils::ReLinkKeyGroupMaterialsWhenOverWorkUnit(sourceInfo, copyInfo, keyGroups, sourceBank, copyBank,
                                                   coreManager);
}

// Repairs on the unattached copy; it gets its fields set directly.
void RepairBeforeAdding(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* copy,
                        Selka2Object* destination)
{
    if (auto* group = dynamic_cast<KfOoCategoryGroup*>(copy)) {
        Utils::RenameCopiedCategories(group, destination, dynamic_cast<KfOoCategoryGroup*>(source),
                                      coreManager->GetToolConfig());
    } else if (auto* category = dynamic_cast<KfOoCategory*>(copy)) {
        if (destination)
            category->SetCategoryId(KfIdUtility::GetUniqueCategoryId(
                dynamic_cast<KfOoCategoryFolder*>(destination->GetParent()), 0));
    } else if (auto* variable = dynamic_cast<KfOoGameVariable*>(copy)) {
        if (destination)
            variable->SetVariableId(
                KfIdUtility::GetUniqueGameVariableId(dynamic_cast<KfOoGameVariableFolder*>(destination), 0));
    } else if (auto* selector = dynamic_cast<KfOoSelector*>(copy)) {
        KfOoSelectorLabel* label = static_cast<KfOoSelector*>(source)->GetDefaultSelectorLabel();
        KfOoSelectorLabel* copied = nullptr;
        if (label) {
            const int index = label->GetIndex();
            int position = 0;
            for (Selka2Object* child = copy->GetFirstChild(); child; child = child->GetNextSibling()) {
                if (!dynamic_cast<KfOoBase*>(child))
                    continue;
                if (position++ == index) {
                    copied = dynamic_cast<KfOoSelectorLabel*>(child);
                    break;
                }
            }
        }
        selector->SetDefaultSelectorLabel(copied);
    } else if (auto* config = dynamic_cast<KfOoTargetConfigBase*>(copy)) {
        Utils::CopyTargetConfigCompanions(config, destination, static_cast<KfOoTargetConfigBase*>(source),
                                          coreManager);
    } else if (dynamic_cast<KfOoDspSetting*>(copy)) {
        EffectPluginManager* manager = coreManager->GetEffectPluginManager();
        for (KfOoDspFxCustomPlugin* plugin : CollectChildrenOfType<KfOoDspFxCustomPlugin>(copy, true, true)) {
            KfObjectUtility::AssignEffectPluginInstance(manager, plugin);
            ApplyPluginParameters(manager, plugin);
        }
        Utils::ReLinkCopiedDspBusReferences(copy);
    } else if (dynamic_cast<KfOoDspSettingSnapshot*>(copy)) {
        Utils::ReLinkCopiedDspBusReferences(copy);
    } else if (auto* event = dynamic_cast<KfOoEventBase*>(copy)) {
        Utils::ShiftPastedEventTime(event, destination);
    }
}

} // namespace

namespace Utils {

bool CanPasteObject(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* destination,
                    Core::ComponentBase* sender)
{
    if (!destination || !object || !coreManager)
        return false;
    if (IsExactly<KfOoEventOff>(object) || IsExactly<KfOoEventSequenceEndForKavun>(object))
        if (Selka::FindChildByType(destination, object->GetTypeInfo(), false, false))
            return false;
    if (IsCueStructure(object)) {
        const auto [sourceInfo, sourceUnit] = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(object);
        const auto [destinationInfo, destinationUnit] = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(destination);
        if (!sourceUnit || !destinationUnit)
            return true;
        return ConfirmMaterialCopyWhenOverWorkUnit(sourceInfo, destinationInfo, RegionsOf(object), coreManager,
                                                   sender);
    }
    if (dynamic_cast<KfOoDspSettingSnapshot*>(object))
        return destination == object->GetParent();
    if (IsExactly<KfOoEventOn>(object))
        return CanPasteStartMarker(coreManager, static_cast<KfOoEventOn*>(object), destination, sender);
    return true;
}

Selka2Object* CopyObjectInternal(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* destination,
                                 Selka2Object* before, const CopyNameMap& nameMap, Core::ComponentBase* sender,
                                 QWidget* widget)
{
    auto* source = dynamic_cast<KfOoBase*>(object);
    if (!coreManager || !source || !destination || !source->CanCopy() ||
        !CanPasteObject(coreManager, object, destination, sender))
        return nullptr;
    if (auto* effect = dynamic_cast<KfOoDspFxBase*>(object)) {
        auto* bus = dynamic_cast<KfOoDspBus*>(destination);
        if (!bus)
            return nullptr;
        coreManager->BeginUpdate("Copy DSP Fx");
        std::vector<KfOoDspFxBase*> copies = CopyDspFxToBuses(bus, before, effect, coreManager, sender);
        coreManager->EndUpdate();
        if (copies.empty())
            return nullptr;
        coreManager->NotifyCreateObjects(sender, Core::ObjectList(copies.begin(), copies.end()));
        return copies.front();
    }
    Selka2Object* copy = Selka::CloneTree(object, true);
    if (!copy)
        return nullptr;
    coreManager->BeginUpdate("Copy Object");
    UpdateGroupGuard group(coreManager);
    auto mapped = nameMap.find(copy->GetName());
    copy->SetName(mapped != nameMap.end() ? mapped->second
                                          : MakeUniqueCopyName(destination, object, coreManager->GetToolConfig()));
    RenewUniqIds(static_cast<KfOoBase*>(copy), true);
    RepairBeforeAdding(coreManager, object, copy, destination);
    // A copy the tree refuses is no part of the project.
    if (!coreManager->AddObject(destination, copy, sender)) {
        Selka::DeleteTree(copy);
        return nullptr;
    }
    // The cue's repair is an undoable change, so it waits until the tree
    // holds the cue that undo will change back.
    if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(copy))
        FixCueIdAndBusMap(coreManager, cue, destination, sender);
    if (before)
        MoveObject(coreManager, copy, destination, before, sender, widget);
    if (dynamic_cast<KfOoCueFolder*>(copy)) {
        RepairCopiedCueFolder(coreManager, copy, sender);
    } else if (IsExactly<KfOoCueSheet>(copy)) {
        UpdateKwbHash(static_cast<KfOoCueSheet*>(copy), true);
    }
    // With ids unique across the project, a copied cue sheet's cues clash
    // with their sources.
    if (IsExactly<KfOoCueSheet>(copy) || dynamic_cast<KfOoCueSheetFolder*>(copy))
        RenumberArrivingCues(coreManager, CollectChildrenOfType<KfOoCueSynthCue>(copy, true, false), false, sender);
    if (dynamic_cast<KfOoCueFolder*>(object) || dynamic_cast<KfOoCueSheetFolder*>(object) ||
        IsExactly<KfOoCueSheet>(object) || IsExactly<KfOoCueSynthCue>(object))
        RepairCopiedReferences(coreManager, object, copy, sender);
    if (IsCueStructure(object))
        ReLinkCopiedCueLinks(coreManager->GetRootObject(), object, copy);
    RepairDestinationBlocks(coreManager, copy, sender);
    RelinkCopiedMaterials(coreManager, object, destination, copy, sender);
    if (IsExactly<KfOoSoundProgramBank>(object) || IsExactly<KfOoSoundProgram>(object))
        RelinkCopiedSoundPrograms(coreManager, object, copy);
    return copy;
}

Selka2Object* CopyObject(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* destination,
                         Selka2Object* before, Core::ComponentBase* sender, QWidget* widget)
{
    return CopyObjectInternal(coreManager, object, destination, before, {}, sender, widget);
}

Selka2Object* CopyObjectWithPairs(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* destination,
                                  Selka2Object* before, CopyPairList& pairs, const CopyNameMap& nameMap,
                                  Core::ComponentBase* sender, QWidget* widget)
{
    std::vector<Selka2Object*> sources;
    if (object)
        PreOrder(object, sources);
    Selka2Object* copy = CopyObjectInternal(coreManager, object, destination, before, nameMap, sender, widget);
    if (!copy)
        return nullptr;
    std::vector<Selka2Object*> copies;
    PreOrder(copy, copies);
    for (std::size_t i = 0; i < sources.size() && i < copies.size(); ++i)
        pairs.emplace_back(sources[i], copies[i]);
    return copy;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
