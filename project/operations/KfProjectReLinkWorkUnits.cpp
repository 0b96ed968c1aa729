// References between work units: resolved across the loaded work units,
// turned back into stored paths before a work unit leaves, and clashing
// cue-sheet identities renewed.

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Text.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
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

using CrossReferences = KfProjectReLink::CrossReferences;

enum class CrossKind { None, Link, Track, Stop };

// Which holder class `object` is of exactly, asked once per most-derived
// class on each thread: comparing two class records compares their names,
// which every object of a walk would pay three times.
CrossKind CrossKindOf(const Selka2Object* object)
{
    thread_local std::vector<std::pair<const std::type_info*, CrossKind>> known;
    const std::type_info* klass = &typeid(*object);
    for (const auto& [seen, kind] : known)
        if (seen == klass)
            return kind;
    static const TypeInfo& linkType = StaticTypeInfoOf<KfOoCueSynthExternalSynthLink>();
    static const TypeInfo& trackType = StaticTypeInfoOf<KfOoCueSynthActionTrack>();
    static const TypeInfo& stopType = StaticTypeInfoOf<KfOoStopAction>();
    const TypeInfo& type = object->GetTypeInfo();
    const CrossKind kind = type == linkType    ? CrossKind::Link
                           : type == trackType ? CrossKind::Track
                           : type == stopType  ? CrossKind::Stop
                                               : CrossKind::None;
    known.emplace_back(klass, kind);
    return kind;
}

// Adds `object` when it is a link, action track or stop action (each of
// exactly its class) whose reference is still a stored path.
void AddCrossReference(CrossReferences& found, Selka2Object* object)
{
    switch (CrossKindOf(object)) {
    case CrossKind::Link:
        if (auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(object);
            link && IsPlaceholder(link->GetLinkCueSheet()))
            found.links.push_back(link);
        break;
    case CrossKind::Track:
        if (auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(object);
            track && IsPlaceholder(track->GetTargetObject()))
            found.tracks.push_back(track);
        break;
    case CrossKind::Stop:
        if (auto* action = dynamic_cast<KfOoStopAction*>(object);
            action && IsPlaceholder(action->GetStopActionTarget()))
            found.stops.push_back(action);
        break;
    case CrossKind::None:
        break;
    }
}

// The holders below the folders, in folder and tree order; one walk serves
// the three kinds.
CrossReferences CollectCrossReferences(const std::vector<KfOoCueSheetFolder*>& folders)
{
    CrossReferences found;
    for (KfOoCueSheetFolder* folder : folders)
        ForEachBelow(folder, true, [&](Selka2Object* object) { AddCrossReference(found, object); });
    return found;
}

// Those of `earlier` whose reference is still a stored path, appended.
void AppendStillStored(CrossReferences& to, const CrossReferences& earlier)
{
    for (KfOoCueSynthExternalSynthLink* link : earlier.links)
        if (IsPlaceholder(link->GetLinkCueSheet()))
            to.links.push_back(link);
    for (KfOoCueSynthActionTrack* track : earlier.tracks)
        if (IsPlaceholder(track->GetTargetObject()))
            to.tracks.push_back(track);
    for (KfOoStopAction* action : earlier.stops)
        if (IsPlaceholder(action->GetStopActionTarget()))
            to.stops.push_back(action);
}

// Where `workUnit` stands in the scan; -1 when it is not there.
int ScanIndexOf(const KfProjectReLink::LoadedWorkUnitScan& scan, const KfOoWorkUnit* workUnit)
{
    const auto at = std::find(scan.workUnits.begin(), scan.workUnits.end(), workUnit);
    return at == scan.workUnits.end() ? -1 : static_cast<int>(at - scan.workUnits.begin());
}

// The holders below the work unit's cue-sheet folder and, with `sheets`,
// the work unit's cue sheets (of exactly their class), in one walk; with
// `sheets`, `visit` sees every object below the work unit once.
template <class Visit>
void CollectFromWorkUnit(KfOoWorkUnit* workUnit, CrossReferences& references, std::vector<KfOoCueSheet*>* sheets,
                         Visit&& visit)
{
    auto* folder = FindChildObject<KfOoCueSheetFolder>(workUnit, false, false);
    const auto addSheet = [sheets, &visit](Selka2Object* object) {
        if (!sheets)
            return;
        visit(object);
        if (object->GetTypeInfo() == StaticTypeInfoOf<KfOoCueSheet>())
            if (auto* sheet = dynamic_cast<KfOoCueSheet*>(object))
                sheets->push_back(sheet);
    };
    for (Selka2Object* child = workUnit->GetFirstChild(); child; child = child->GetNextSibling()) {
        addSheet(child);
        if (child == folder)
            ForEachBelow(child, true, [&](Selka2Object* object) {
                addSheet(object);
                AddCrossReference(references, object);
            });
        else if (sheets)
            ForEachBelow(child, true, addSheet);
    }
}

void CollectFromWorkUnit(KfOoWorkUnit* workUnit, CrossReferences& references, std::vector<KfOoCueSheet*>* sheets)
{
    CollectFromWorkUnit(workUnit, references, sheets, [](Selka2Object*) {});
}

// CollectFromWorkUnit with `sheets`, from the index of the work unit.
void CollectFromIndex(const SubtreeIndex& index, KfOoWorkUnit* workUnit, CrossReferences& references,
                      std::vector<KfOoCueSheet*>& sheets)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (index.RangeBelow(workUnit, begin, end))
        sheets = index.Exact<KfOoCueSheet>(begin, end, true);
    auto* folder = FindChildObject<KfOoCueSheetFolder>(workUnit, false, false);
    if (!folder || !index.RangeBelow(folder, begin, end))
        return;
    for (auto* link : index.Exact<KfOoCueSynthExternalSynthLink>(begin, end, true))
        if (IsPlaceholder(link->GetLinkCueSheet()))
            references.links.push_back(link);
    for (auto* track : index.Exact<KfOoCueSynthActionTrack>(begin, end, true))
        if (IsPlaceholder(track->GetTargetObject()))
            references.tracks.push_back(track);
    for (auto* action : index.Exact<KfOoStopAction>(begin, end, true))
        if (IsPlaceholder(action->GetStopActionTarget()))
            references.stops.push_back(action);
}

// The reference fields of each class that can hold a work-unit entry: those
// that hold `entry` are emptied, and those that hold any entry can be noted,
// so that a later load need not walk their objects again.
class EntryHolderFields {
public:
    explicit EntryHolderFields(Selka2Object* entry) : entry_(entry) {}

    // Empties the fields of `object` that hold the entry.
    void Drop(Selka2Object* object)
    {
        for (const Candidate& field : FieldsOf(object))
            if (Held(object, field) == entry_)
                Selka::SetReferencedObject(object, *field.field, nullptr);
    }
    // Whether objects of the class of `object` have fields that Note looks at.
    bool MayNote(const Selka2Object* object) { return !FieldsOf(object).empty(); }
    // Adds the fields of `object` that hold an entry.
    void Note(Selka2Object* object, std::vector<KfProjectReLink::EntryReference>& noted)
    {
        for (const Candidate& field : FieldsOf(object))
            if (const Selka2Object* target = Held(object, field))
                if (target->GetTypeInfo() == StaticTypeInfoOf<KfOoWorkUnitFile>())
                    noted.push_back({object, field.field});
    }

private:
    struct Candidate {
        const Reflection::Field* field;
        Selka::Selka2ReferenceClass reference;
    };

    // Selka::GetReferencedObject with the field's casts at hand.
    static Selka2Object* Held(const Selka2Object* object, const Candidate& field)
    {
        const void* pointee = nullptr;
        std::memcpy(&pointee, field.field->GetTypedValue(object, field.field->GetTypeInfo()), sizeof pointee);
        return field.reference.AsObject(pointee);
    }

    // Found once per class and entry class on each thread: every load of a
    // work unit walks the project with a table of its own, meeting the same
    // few dozen classes, mostly one after another.
    const std::vector<Candidate>& FieldsOf(const Selka2Object* object)
    {
        static const std::vector<Candidate> none;
        if (!entry_)
            return none;
        const std::type_info* type = &typeid(*object);
        const unsigned long long generation = GetRegistryGeneration();
        if (type == lastType_ && generation == lastGeneration_)
            return *last_;
        struct Known {
            unsigned long long generation = 0;
            std::map<std::pair<const std::type_info*, const std::type_info*>, std::vector<Candidate>> fields;
        };
        thread_local Known known;
        // A class registered, or given fields, after its table was made.
        if (generation != known.generation) {
            known.fields.clear();
            known.generation = generation;
        }
        auto [at, added] = known.fields.try_emplace({type, &typeid(*entry_)});
        if (added) {
            bool found = false;
            const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo(), found);
            if (found)
                for (const Reflection::Field* field : record.GetReferenceFields())
                    if (Selka::FromSelka2Object(field->GetTypeInfo().GetPointeeType(), entry_))
                        at->second.push_back({field, Selka::Selka2ReferenceClass::Of(*field)});
        }
        lastType_ = type;
        lastGeneration_ = generation;
        last_ = &at->second;
        return at->second;
    }

    Selka2Object* entry_;
    const std::type_info* lastType_ = nullptr;
    unsigned long long lastGeneration_ = 0;
    const std::vector<Candidate>* last_ = nullptr;
};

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
            return FindByPath(workUnit, std::string(KfOoCueSheetFolder::GetDefaultName()) + "/" +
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

    return ResolveCrossReferences(workUnits, CollectCrossReferences(folders), report);
}

bool KfProjectReLink::ResolveCrossReferences(const std::vector<KfOoWorkUnit*>& workUnits,
                                             const CrossReferences& references, bool report)
{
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
    std::vector<std::vector<KfOoCueSheet*>> sheets;
    for (KfOoWorkUnit* other : KfSearchObjectUtility::GetAllWorkUnits(GetRootObject()))
        if (other != workUnit)
            sheets.push_back(FindChildObjects<KfOoCueSheet>(other, true, false));
    std::vector<const std::vector<KfOoCueSheet*>*> others;
    for (const auto& list : sheets)
        others.push_back(&list);
    RenewDuplicateCueSheetIds(FindChildObjects<KfOoCueSheet>(workUnit, true, false), others);
    return true;
}

void KfProjectReLink::RenewDuplicateCueSheetIds(const std::vector<KfOoCueSheet*>& sheets,
                                                const std::vector<const std::vector<KfOoCueSheet*>*>& others)
{
    // The other work units' ids in a set: a sheet is checked in log time
    // rather than against every other sheet.
    const auto before = [](const qiv_uuid& a, const qiv_uuid& b) { return qiv_uuid::Compare(a, b) < 0; };
    std::set<qiv_uuid, decltype(before)> taken(before);
    for (const std::vector<KfOoCueSheet*>* list : others)
        for (KfOoCueSheet* sheet : *list)
            taken.insert(sheet->GetOoUniqId());
    if (taken.empty())
        return;
    for (KfOoCueSheet* sheet : sheets) {
        if (taken.count(sheet->GetOoUniqId()) == 0)
            continue;
        qiv_uuid renewed;
        qiv_uuid::Create(renewed);
        sheet->SetOoUniqId(renewed);
        AddLog(KfLogInfo, TrQuoted("[ReLink] Change CueSheet UniqID ", sheet->GetPath()));
    }
}

void KfProjectReLink::DropReferencesTo(Selka2Object* entry)
{
    if (entry && KfSearchObjectUtility::GetTopAncestor(entry) != entry) {
        LoadedWorkUnitScan scan;
        DropReferencesAndScanWorkUnits(entry, scan);
    }
}

void KfProjectReLink::DropReferencesAndScanWorkUnits(Selka2Object* entry, LoadedWorkUnitScan& scan)
{
    Selka2Object* root = GetRootObject();
    if (entry) {
        root = KfSearchObjectUtility::GetTopAncestor(entry);
        if (root == entry)
            entry = nullptr;
    }
    if (!root)
        return;
    EntryHolderFields holders(entry);
    // A scan of an earlier load: its work units and material files are not
    // walked again, only the fields of theirs that held an entry. One made
    // without noting them is made afresh.
    const bool kept = scan.entriesNoted;
    if (kept) {
        auto drop = [&](const std::vector<EntryReference>& noted) {
            for (const EntryReference& reference : noted)
                if (Selka::GetReferencedObject(reference.holder, *reference.field) == entry)
                    Selka::SetReferencedObject(reference.holder, *reference.field, nullptr);
        };
        if (entry) {
            for (const std::vector<EntryReference>& noted : scan.entryReferences)
                drop(noted);
            drop(scan.materialEntryReferences);
        }
        // Outside them, only the references to the entry are looked for.
        if (!entry)
            return;
    } else {
        scan = LoadedWorkUnitScan();
        scan.workUnits = KfSearchObjectUtility::GetAllWorkUnits(root);
        scan.references.assign(scan.workUnits.size(), {});
        scan.cueSheets.assign(scan.workUnits.size(), {});
        scan.entryReferences.assign(scan.workUnits.size(), {});
        scan.entriesNoted = entry != nullptr;
    }
    std::vector<KfOoCueSheetFolder*> folders;
    for (KfOoWorkUnit* workUnit : scan.workUnits)
        folders.push_back(FindChildObject<KfOoCueSheetFolder>(workUnit, false, false));
    auto skipped = [&](Selka2Object* object) {
        if (!kept)
            return false;
        const TypeInfo& type = object->GetTypeInfo();
        if (type == StaticTypeInfoOf<KfOoWorkUnit>())
            return ScanIndexOf(scan, dynamic_cast<KfOoWorkUnit*>(object)) >= 0;
        return type == StaticTypeInfoOf<KfOoMaterialInfoFile>() &&
               std::find(scan.materialInfoFiles.begin(), scan.materialInfoFiles.end(), object) !=
                   scan.materialInfoFiles.end();
    };

    // One walk in tree order, each object with the work unit it lies in
    // (-1 for none) and whether it lies below that unit's cue-sheet folder.
    struct Place {
        Selka2Object* object;
        int unit;
        bool inFolder;
    };
    const TypeInfo& unitType = StaticTypeInfoOf<KfOoWorkUnit>();
    const TypeInfo& sheetType = StaticTypeInfoOf<KfOoCueSheet>();
    std::vector<Place> pending{{root, -1, false}};
    std::vector<Selka2Object*> children;
    while (!pending.empty()) {
        Place place = pending.back();
        pending.pop_back();
        Selka2Object* object = place.object;
        if (skipped(object))
            continue;
        if (entry)
            holders.Drop(object);
        if (place.unit >= 0) {
            if (scan.entriesNoted)
                holders.Note(object, scan.entryReferences[place.unit]);
            if (object->GetTypeInfo() == sheetType)
                if (auto* sheet = dynamic_cast<KfOoCueSheet*>(object))
                    scan.cueSheets[place.unit].push_back(sheet);
            if (place.inFolder)
                AddCrossReference(scan.references[place.unit], object);
        }
        int unit = place.unit;
        bool inFolder = place.inFolder;
        if (object->GetTypeInfo() == unitType) {
            const int at = ScanIndexOf(scan, dynamic_cast<KfOoWorkUnit*>(object));
            if (at >= 0) {
                unit = at;
                inFolder = false;
                if (scan.entriesNoted)
                    holders.Note(object, scan.entryReferences[unit]);
            }
        } else if (unit >= 0 && !inFolder && object == folders[unit]) {
            inFolder = true;
        }
        children.clear();
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            children.push_back(child);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({*child, unit, inFolder});
    }
}

void KfProjectReLink::LinkLoadedWorkUnit(KfOoWorkUnit* workUnit, Selka2Object* materialInfo, LoadedWorkUnitScan& scan)
{
    const std::vector<KfOoWorkUnit*> workUnits = KfSearchObjectUtility::GetAllWorkUnits(GetRootObject());
    // The work unit joins the scan, with the fields of it and of its
    // material file that hold an entry still to come, for the next load of
    // the series; without such an entry nothing can hold one. Nothing below
    // changes what they hold: references resolve into work units only.
    const bool joins = scan.entriesNoted && workUnit && ScanIndexOf(scan, workUnit) < 0;
    const std::vector<KfOoWorkUnitFile*> entries =
        joins ? KfSearchObjectUtility::GetAllWorkUnitFiles(GetRootObject()) : std::vector<KfOoWorkUnitFile*>();
    EntryHolderFields holders(entries.empty() ? nullptr : entries.front());
    std::vector<EntryReference> noted;
    bool ownNoted = false;
    const auto note = [&](Selka2Object* object) { holders.Note(object, noted); };

    std::vector<KfOoCueSheet*> ownSheets;
    CrossReferences ownReferences;
    bool ownCollected = false;
    {
        Operation operation(*this);
        if (FindChildObject<KfOoWorkUnitFolder>(GetRootObject(), false, false)) {
            CrossReferences references;
            for (KfOoWorkUnit* loaded : workUnits) {
                const int at = ScanIndexOf(scan, loaded);
                if (at >= 0) {
                    AppendStillStored(references, scan.references[at]);
                    continue;
                }
                // The new work unit: its cue sheets come with the same walk.
                if (loaded != workUnit) {
                    CollectFromWorkUnit(loaded, references, nullptr);
                    continue;
                }
                std::size_t begin = 0;
                std::size_t end = 0;
                if (unitIndex_ && unitIndex_->RangeBelow(loaded, begin, end)) {
                    // From the index its relink left: what the walk below
                    // finds, without touching every object again.
                    CollectFromIndex(*unitIndex_, loaded, ownReferences, ownSheets);
                    if (!entries.empty()) {
                        unitIndex_->ForEachOfClasses(
                            begin, end, [&](const Selka2Object* object) { return holders.MayNote(object); }, note);
                        ownNoted = true;
                    }
                } else if (!entries.empty()) {
                    CollectFromWorkUnit(loaded, ownReferences, &ownSheets, note);
                    ownNoted = true;
                } else {
                    CollectFromWorkUnit(loaded, ownReferences, &ownSheets);
                }
                ownCollected = true;
                AppendStillStored(references, ownReferences);
            }
            ResolveCrossReferences(workUnits, references, false);
        }
    }
    std::vector<std::vector<KfOoCueSheet*>> fresh;
    std::vector<const std::vector<KfOoCueSheet*>*> others;
    fresh.reserve(workUnits.size());
    for (KfOoWorkUnit* other : workUnits) {
        if (other == workUnit)
            continue;
        const int at = ScanIndexOf(scan, other);
        if (at >= 0) {
            others.push_back(&scan.cueSheets[at]);
        } else {
            fresh.push_back(FindChildObjects<KfOoCueSheet>(other, true, false));
            others.push_back(&fresh.back());
        }
    }
    if (!ownCollected)
        ownSheets = FindChildObjects<KfOoCueSheet>(workUnit, true, false);
    RenewDuplicateCueSheetIds(ownSheets, others);

    if (!joins)
        return;
    if (!ownCollected)
        CollectFromWorkUnit(workUnit, ownReferences, nullptr);
    if (!entries.empty()) {
        if (!ownNoted)
            ForEachBelow(workUnit, true, note);
        note(workUnit);
    }
    scan.workUnits.push_back(workUnit);
    scan.references.push_back(std::move(ownReferences));
    scan.cueSheets.push_back(std::move(ownSheets));
    scan.entryReferences.push_back(std::move(noted));
    if (materialInfo && materialInfo->GetTypeInfo() == StaticTypeInfoOf<KfOoMaterialInfoFile>()) {
        scan.materialInfoFiles.push_back(materialInfo);
        if (!entries.empty()) {
            holders.Note(materialInfo, scan.materialEntryReferences);
            ForEachBelow(materialInfo, true,
                         [&](Selka2Object* object) { holders.Note(object, scan.materialEntryReferences); });
        }
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
