// References between work units: resolved across the loaded work units,
// turned back into stored paths before a work unit leaves, and clashing
// cue-sheet identities renewed.

#include <set>
#include <string>
#include <vector>

#include "framework/objects/Selka2Text.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// The links, action tracks and stop actions (each of exactly its class)
// below the folders whose reference is still a stored path, each kind in
// folder and tree order; one walk serves the three.
struct CrossReferences {
    std::vector<KfOoCueSynthExternalSynthLink*> links;
    std::vector<KfOoCueSynthActionTrack*> tracks;
    std::vector<KfOoStopAction*> stops;
};

CrossReferences CollectCrossReferences(const std::vector<KfOoCueSheetFolder*>& folders)
{
    const TypeInfo& linkType = StaticTypeInfoOf<KfOoCueSynthExternalSynthLink>();
    const TypeInfo& trackType = StaticTypeInfoOf<KfOoCueSynthActionTrack>();
    const TypeInfo& stopType = StaticTypeInfoOf<KfOoStopAction>();
    CrossReferences found;
    for (KfOoCueSheetFolder* folder : folders)
        ForEachBelow(folder, true, [&](Selka2Object* object) {
            const TypeInfo& type = object->GetTypeInfo();
            if (type == linkType) {
                auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(object);
                if (link && IsPlaceholder(link->GetLinkCueSheet()))
                    found.links.push_back(link);
            } else if (type == trackType) {
                auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(object);
                if (track && IsPlaceholder(track->GetTargetObject()))
                    found.tracks.push_back(track);
            } else if (type == stopType) {
                auto* action = dynamic_cast<KfOoStopAction*>(object);
                if (action && IsPlaceholder(action->GetStopActionTarget()))
                    found.stops.push_back(action);
            }
        });
    return found;
}

// A new parentless placeholder of the type named, carrying the target's path.
template <class T>
T* MakePathPlaceholder(const char* typeName, Selka2Object* target)
{
    Selka2Object* created = Selka::CreateObjectByTypeName(typeName);
    auto* placeholder = dynamic_cast<T*>(created);
    if (!placeholder) {
        if (created)
            Selka::DeleteTree(created);
        return nullptr;
    }
    placeholder->SetName(target->GetPath());
    return placeholder;
}

} // namespace

Selka2Object* ResolveCrossWorkUnitReference(const std::vector<KfOoWorkUnit*>& workUnits, const Selka2Object* placeholder)
{
    if (!placeholder)
        return nullptr;
    const std::string& stored = placeholder->GetName();
    const std::string marker = std::string("/").append(KfOoCueSheetFolder::GetDefaultName()).append("/");
    const std::string::size_type at = stored.find(marker);
    if (at == std::string::npos)
        return nullptr;
    const std::string name = GetWorkUnitNameBeforeCueSheetFolder(stored);
    for (KfOoWorkUnit* workUnit : workUnits)
        if (workUnit->GetName() == name)
            return Selka::FindObjectByPath(workUnit, std::string(KfOoCueSheetFolder::GetDefaultName()) + "/" +
                                                         stored.substr(at + marker.size()));
    return nullptr;
}

bool KfProjectReLink::RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(bool report)
{
    Operation operation(*this);
    Selka2Object* root = GetRootObject();
    if (!FindChildObject<KfOoWorkUnitFolder>(root, false, false))
        return false;
    const std::vector<KfOoWorkUnit*> workUnits = KfSearchObjectUtility::GetAllWorkUnits(root);
    std::vector<KfOoCueSheetFolder*> folders;
    for (KfOoWorkUnit* workUnit : workUnits)
        if (auto* folder = FindChildObject<KfOoCueSheetFolder>(workUnit, false, false))
            folders.push_back(folder);

    const CrossReferences references = CollectCrossReferences(folders);

    bool result = true;
    auto notFound = [&](const char* head, const Selka2Object* placeholder, const Selka2Object* referring) {
        if (!report)
            return;
        AddLog(KfLogError, TrQuoted(head, placeholder->GetName()) + " from " + Quoted(LocalPathOf(referring)));
        result = false;
    };
    for (KfOoCueSynthExternalSynthLink* link : references.links) {
        KfOoCueSheet* placeholder = link->GetLinkCueSheet();
        if (auto* sheet = dynamic_cast<KfOoCueSheet*>(ResolveCrossWorkUnitReference(workUnits, placeholder)))
            StoreAndFree(placeholder, sheet, [link](KfOoCueSheet* value) { link->SetLinkCueSheet(value); });
        else
            notFound("[ReLink] Not found Refferd CueSheet ", placeholder, link);
    }
    for (KfOoCueSynthActionTrack* track : references.tracks) {
        KfOoBase* placeholder = track->GetTargetObject();
        auto* target = dynamic_cast<KfOoBase*>(ResolveCrossWorkUnitReference(workUnits, placeholder));
        if (!target) {
            notFound("[ReLink] Not found Refferd Cue ", placeholder, track);
            continue;
        }
        StoreAndFree(placeholder, target, [track](KfOoBase* value) { track->SetTargetObject(value); });
        for (Selka2Object* child = track->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (auto* next = dynamic_cast<KfOoActionNextDestinationBlock*>(child))
                result = ReLinkNextDestinationBlock(next) && result;
            else if (auto* start = dynamic_cast<KfOoActionStart*>(child))
                result = ReLinkStartBlock(start) && result;
        }
    }
    for (KfOoStopAction* action : references.stops) {
        KfOoBase* placeholder = action->GetStopActionTarget();
        if (auto* target = dynamic_cast<KfOoBase*>(ResolveCrossWorkUnitReference(workUnits, placeholder)))
            StoreAndFree(placeholder, target, [action](KfOoBase* value) { action->SetStopActionTarget(value); });
        else
            notFound("[ReLink] Not found Refferd Cue ", placeholder, action);
    }
    return result;
}

bool KfProjectReLink::UnlinkObjectReferenceOfDifferentWorkUnit(Selka2Object* workUnit)
{
    auto* folder = FindParentObject<KfOoWorkUnitFolder>(workUnit, false, false);
    if (!workUnit || !folder)
        return false;
    Selka::NodeList holders;
    Selka::CollectDescendantsIf(
        folder, holders,
        [workUnit](Selka2Object* candidate, bool& descend) {
            return IsReferenceIntoWorkUnit(workUnit, candidate, descend);
        },
        true);
    for (Selka2Object* holder : holders) {
        const TypeInfo& type = holder->GetTypeInfo();
        if (type == TypeInfoOf<KfOoCueSynthExternalSynthLink>()) {
            auto* link = static_cast<KfOoCueSynthExternalSynthLink*>(holder);
            KfOoCueSheet* target = link->GetLinkCueSheet();
            if (auto* placeholder = MakePathPlaceholder<KfOoCueSheet>(target->GetTypeName(), target))
                link->SetLinkCueSheet(placeholder);
        } else if (type == TypeInfoOf<KfOoCueSynthActionTrack>()) {
            auto* track = static_cast<KfOoCueSynthActionTrack*>(holder);
            if (auto* placeholder = MakePathPlaceholder<KfOoBase>(KfOoBase::kTypeName, track->GetTargetObject()))
                track->SetTargetObject(placeholder);
        } else if (type == TypeInfoOf<KfOoStopAction>()) {
            auto* action = static_cast<KfOoStopAction*>(holder);
            if (auto* placeholder = MakePathPlaceholder<KfOoBase>(KfOoBase::kTypeName, action->GetStopActionTarget()))
                action->SetStopActionTarget(placeholder);
        } else if (type == TypeInfoOf<KfOoActionStart>()) {
            auto* action = static_cast<KfOoActionStart*>(holder);
            if (auto* placeholder = MakePathPlaceholder<KfOoBlock>(KfOoBlock::kTypeName, action->GetStartBlock()))
                action->SetStartBlock(placeholder);
        } else if (type == TypeInfoOf<KfOoActionNextDestinationBlock>()) {
            auto* action = static_cast<KfOoActionNextDestinationBlock*>(holder);
            if (auto* placeholder = MakePathPlaceholder<KfOoBlock>(KfOoBlock::kTypeName, action->GetTargetBlock()))
                action->SetTargetBlock(placeholder);
        }
    }
    return !holders.empty();
}

bool KfProjectReLink::UnlinkBookMarksInto(Selka2Object* object)
{
    auto* folder = FindChildObject<KfOoBookMarkFolder>(GetRootObject(), false, false);
    for (KfOoBookMark* mark : FindBelow<KfOoBookMark>(folder, false)) {
        KfOoBase* target = mark->GetBookMarkObject();
        if (!target || IsPlaceholder(target) || !object || (target != object && !Selka::IsDescendantOf(target, object)))
            continue;
        if (auto* placeholder = MakePathPlaceholder<KfOoBase>(target->GetTypeName(), target))
            mark->SetBookMarkObject(placeholder);
    }
    return true;
}

bool KfProjectReLink::ChangeDuplicateCueSheetUniqId(KfOoWorkUnit* workUnit)
{
    // The other work units' ids in a set: a sheet is checked in log time
    // rather than against every other sheet.
    const auto before = [](const qiv_uuid& a, const qiv_uuid& b) { return qiv_uuid::Compare(a, b) < 0; };
    std::set<qiv_uuid, decltype(before)> others(before);
    for (KfOoWorkUnit* other : KfSearchObjectUtility::GetAllWorkUnits(GetRootObject()))
        if (other != workUnit)
            for (KfOoCueSheet* sheet : FindChildObjects<KfOoCueSheet>(other, true, false))
                others.insert(sheet->GetOoUniqId());
    if (others.empty())
        return true;
    for (KfOoCueSheet* sheet : FindChildObjects<KfOoCueSheet>(workUnit, true, false)) {
        if (others.count(sheet->GetOoUniqId()) == 0)
            continue;
        qiv_uuid renewed;
        qiv_uuid::Create(renewed);
        sheet->SetOoUniqId(renewed);
        AddLog(KfLogInfo, TrQuoted("[ReLink] Change CueSheet UniqID ", sheet->GetPath()));
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
