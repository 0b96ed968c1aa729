#include "editing/KfCopyRepairs.h"

#include <algorithm>
#include <string>

#include "editing/KfCreationShared.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfValueSetting.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectDspSettingsUtility.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfIdUtility.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "project/operations/KfUniqueNames.h"
#include "registry/KfEnumDisplayAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr int kBusNameCount = 8;
constexpr double kEventShiftMs = 500.0;

// A copy is a new object: it and everything below it get new identities,
// so that an id never names two objects.
void RenewIdentity(Selka2Object* copy)
{
    if (auto* base = dynamic_cast<KfOoBase*>(copy))
        RenewUniqIds(base, true);
}

void GiveOwnPluginInstance(KfCoreManager* coreManager, KfOoDspFxCustomPlugin* plugin)
{
    EffectPluginManager* manager = coreManager ? coreManager->GetEffectPluginManager() : nullptr;
    KfObjectUtility::AssignEffectPluginInstance(manager, plugin);
    ApplyPluginParameters(manager, plugin);
}

bool HaveSameBusNames(const KfOoBusMap* a, const KfOoBusMap* b)
{
    for (int index = 0; index < kBusNameCount; ++index) {
        const std::string* first = KfOoBusMap::GetBusNameByIndex(a, index);
        const std::string* second = KfOoBusMap::GetBusNameByIndex(b, index);
        if (!first || !second || *first != *second)
            return false;
    }
    return true;
}

double LoopLength(const KfOoEventBase* event)
{
    if (static_cast<int>(event->GetEventType()) != 0)
        return 0;
    return event->GetEventEndTime() - event->GetEventStartTime();
}

} // namespace

namespace Utils {

std::vector<KfOoDspFxBase*> CopyDspFxToBuses(KfOoDspBus* destinationBus, Selka2Object* before, KfOoDspFxBase* effect,
                                             KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    std::vector<KfOoDspFxBase*> copies;
    if (!destinationBus || !effect || !coreManager)
        return copies;
    const int index = before && before->GetParent() == destinationBus ? before->GetIndex() : -1;
    coreManager->SuspendNotifyEvent();
    for (KfOoDspBus* bus : KfDspSettingsUtility::GetSameNamedBuses(destinationBus)) {
        auto* copy = dynamic_cast<KfOoDspFxBase*>(Selka::CloneTree(effect, true));
        if (!copy)
            continue;
        RenewIdentity(copy);
        if (auto* plugin = dynamic_cast<KfOoDspFxCustomPlugin*>(copy))
            GiveOwnPluginInstance(coreManager, plugin);
        const bool added = index >= 0 ? coreManager->InsertObject(bus, index, copy, sender)
                                      : coreManager->AddObject(bus, copy, sender);
        if (added)
            copies.push_back(copy);
        else
            Selka::DeleteTree(copy);
    }
    coreManager->ResumeNotifyEvent();
    return copies;
}

void RenameCopiedCategories(KfOoCategoryGroup* copy, Selka2Object* destination, KfOoCategoryGroup* source,
                            const KfOoToolConfig* toolConfig)
{
    if (!copy)
        return;
    std::vector<KfOoCategory*> categories;
    std::vector<std::string> names;
    int children = 0;
    for (Selka2Object* child = copy->GetFirstChild(); child; child = child->GetNextSibling()) {
        ++children;
        if (auto* category = dynamic_cast<KfOoCategory*>(child)) {
            categories.push_back(category);
            names.push_back(category->GetName());
        }
    }
    const std::vector<std::string> unique =
        MakeUniqueCopyNames(source, names, toolConfig, TypeInfoOf<KfOoCategory>());
    const std::vector<unsigned int> ids =
        KfIdUtility::GetUniqueCategoryIds(dynamic_cast<KfOoCategoryFolder*>(destination), children, 0);
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (i < unique.size())
            categories[i]->SetName(unique[i]);
        if (i < ids.size())
            categories[i]->SetCategoryId(ids[i]);
    }
}

void FixCueIdAndBusMap(KfCoreManager* coreManager, KfOoCueSynthCue* cue, Selka2Object* destination,
                       Core::ComponentBase* sender)
{
    if (!coreManager || !cue)
        return;
    if (auto* cueSheet = FindAncestorOfType<KfOoCueSheet>(destination, true, true)) {
        const unsigned int start = KfIdUtility::GetStartCueId(destination);
        const unsigned int id = cue->GetCueID();
        // A moved cue is still in the tree: its own id does not count.
        if (id < start || !KfIdUtility::IsUniqueCueId(cueSheet, id, {cue}))
            SetFieldValueInGroup(
                *coreManager,
                Core::UpdateObjectData(cue, "CueID", KfIdUtility::GetUniqueCueIdInRange(cueSheet, start), id), sender);
    }
    KfOoBusMap* referenced = cue->GetBusMap();
    if (!referenced || dynamic_cast<KfOoBusMapFolder*>(referenced->GetParent()))
        return;
    KfOoBusMap* chosen = nullptr;
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* map = dynamic_cast<KfOoBusMap*>(child);
        if (!map)
            continue;
        chosen = map;
        if (HaveSameBusNames(map, referenced))
            break;
    }
    if (chosen != referenced)
        SetFieldValueInGroup(*coreManager, BusMapPointerFieldChange(cue, "BusMap", chosen, referenced), sender);
}

void CopyTargetConfigCompanions(KfOoTargetConfigBase* copy, Selka2Object*, KfOoTargetConfigBase* source,
                                KfCoreManager* coreManager)
{
    if (!copy || !source || !coreManager)
        return;
    coreManager->SuspendNotifyEvent();
    Selka2Object* searchRoot = coreManager->GetPreviewSettings();
    KfOoTargetPreviewSettingMap* map =
        searchRoot ? KfSearchObjectUtility::GetTargetPreviewSettingMap(searchRoot, source) : nullptr;
    if (!map)
        map = KfSearchObjectUtility::GetTargetPreviewSettingMap(KfSearchObjectUtility::GetTopAncestor(source),
                                                                source);
    // A configuration without a map is copied without one.
    if (map && map->GetParent()) {
        if (auto* mapCopy = dynamic_cast<KfOoTargetPreviewSettingMap*>(Selka::CloneTree(map, true))) {
            RenewIdentity(mapCopy);
            mapCopy->SetName(MakeUniqueName(map->GetParent(), source->GetName(), 0,
                                            KfAttributes::GetDefaultEnumTypeInfo()));
            mapCopy->SetTargetConfig(copy);
            mapCopy->SetTargetConfigUniqId(copy->GetOoUniqId());
            AddOrDiscard(coreManager, map->GetParent(), mapCopy, nullptr);
        }
    }
    if (KfOoSpeakerSetting* speaker = source->GetSpeakerSetting()) {
        auto* folder = FindAncestorOfType<KfOoSpeakerSettingFolder>(speaker, true, false);
        auto* speakerCopy = folder ? dynamic_cast<KfOoSpeakerSetting*>(Selka::CloneTree(speaker, true)) : nullptr;
        if (speakerCopy) {
            RenewIdentity(speakerCopy);
            speakerCopy->SetName(MakeUniqueName(folder, speaker->GetName(), 0, KfAttributes::GetDefaultEnumTypeInfo()));
            if (AddOrDiscard(coreManager, folder, speakerCopy, nullptr))
                copy->SetSpeakerSetting(speakerCopy);
        }
    }
    coreManager->ResumeNotifyEvent();
}

void ShiftPastedEventTime(KfOoEventBase* event, Selka2Object* destination)
{
    if (!event || !destination)
        return;
    std::vector<KfOoEventBase*> events;
    for (Selka2Object* child = destination->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* each = dynamic_cast<KfOoEventBase*>(child); each && each != event)
            events.push_back(each);
    std::stable_sort(events.begin(), events.end(), [](const KfOoEventBase* a, const KfOoEventBase* b) {
        return a->GetEventStartTime() < b->GetEventStartTime();
    });
    const double original = event->GetEventStartTime();
    double time = original;
    for (const KfOoEventBase* each : events) {
        const double at = each->GetEventStartTime();
        if (at > time)
            break;
        if (at < time || each->GetTypeInfo() != event->GetTypeInfo())
            continue;
        time += dynamic_cast<const KfOoEventLoop*>(each) ? LoopLength(each) : kEventShiftMs;
    }
    if (time <= original)
        return;
    if (dynamic_cast<KfOoEventLoop*>(event))
        event->SetEventEndTime(event->GetEventEndTime() + (time - original));
    event->SetEventStartTime(time);
}

void ReLinkCopiedDspBusReferences(Selka2Object* copy)
{
    if (!copy)
        return;
    auto grandparentOf = [](Selka2Object* object) {
        Selka2Object* parent = object->GetParent();
        return parent ? parent->GetParent() : nullptr;
    };
    for (KfOoDspBusLink* link : CollectChildrenOfType<KfOoDspBusLink>(copy, true, false)) {
        KfOoDspBus* bus = link->GetBusSend();
        if (!bus)
            continue;
        Selka2Object* owner = grandparentOf(link);
        KfOoDspBus* found = KfProjectDspSettingsUtility::FindSendDestination(owner, bus->GetName());
        // A copied snapshot, not yet in the setting it is pasted into (its
        // own), reaches the setting's bus it lacks through the reference.
        const bool settingBus = bus->GetParent() && bus->GetParent()->GetTypeInfo() == TypeInfoOf<KfOoDspSetting>();
        if (!found && owner && !owner->GetParent() && owner->GetTypeInfo() == TypeInfoOf<KfOoDspSettingSnapshot>() &&
            settingBus)
            found = bus;
        link->SetBusSend(found);
    }
    for (KfOoDspFxSideChainInput* input : CollectChildrenOfType<KfOoDspFxSideChainInput>(copy, true, true)) {
        if (KfOoDspBus* bus = input->GetSideChainInputBus()) {
            Selka2Object* owner = grandparentOf(input);
            input->SetSideChainInputBus(owner ? KfDspSettingsUtility::FindDspBusByName(owner, bus->GetName())
                                              : nullptr);
        }
    }
}

void ReLinkCopiedCueLinks(Selka2Object* root, Selka2Object* source, Selka2Object* copy)
{
    if (!root || !source || !copy)
        return;
    if (FindAncestorOfType<KfOoCueSheet>(copy, true, true) == FindAncestorOfType<KfOoCueSheet>(source, true, true))
        return;
    // By place, not by path: a copied cue renamed for its new sheet has
    // another path, and its old path may name a cue that was there before.
    for (KfOoCueSynthLink* link : CollectChildrenOfType<KfOoCueSynthLink>(copy, true, true)) {
        if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(FindCopyOf(source, copy, link->GetLinkCueSynth())))
            link->SetLinkCueSynth(cue);
    }
}

Selka2Object* FindCopyOf(Selka2Object* source, Selka2Object* copy, Selka2Object* object)
{
    if (!source || !copy || !object)
        return nullptr;
    std::vector<int> places;
    Selka2Object* at = object;
    for (; at && at != source; at = at->GetParent())
        places.push_back(at->GetIndex());
    if (at != source)
        return nullptr;
    Selka2Object* found = copy;
    for (auto place = places.rbegin(); found && place != places.rend(); ++place)
        found = found->GetChildAt(*place);
    return found && found->GetTypeInfo() == object->GetTypeInfo() ? found : nullptr;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
