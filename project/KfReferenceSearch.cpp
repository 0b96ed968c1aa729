#include "project/KfReferenceSearch.h"

#include <algorithm>
#include <unordered_set>

#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfClassAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using KfAttributes::KfLinkedFieldAttribute;
using Selka::Selka2Object;

// Every registered class below `base`, at any depth.
void CollectDerivedTypes(const TypeInfo& base, std::vector<TypeInfo>& out)
{
    for (const TypeInfo& type : GetDerivedTypeInfos(base)) {
        if (std::find(out.begin(), out.end(), type) != out.end())
            continue;
        out.push_back(type);
        CollectDerivedTypes(type, out);
    }
}

void AddFields(LinkedFieldIndex& index, const TypeInfo& type, const std::vector<std::string>& keys)
{
    bool found = false;
    const ClassTypeInfo& record = GetClassTypeInfo(type, found);
    if (!found)
        return;
    auto& fields = index.fields[type];
    for (const std::string& key : keys) {
        bool has = false;
        const Reflection::Field& field = record.FindField(key, has);
        if (has)
            fields.push_back(&field);
    }
}

bool AppliesTo(const KfLinkedFieldAttribute* attribute, const TypeInfo& type, const LinkedFieldIndex& index)
{
    if (type == attribute->LinkedType)
        return true;
    if (!attribute->LinkFlag)
        return false;
    auto derived = index.derived.find(attribute->LinkedType);
    return derived != index.derived.end() &&
           std::find(derived->second.begin(), derived->second.end(), type) != derived->second.end();
}

bool RefersToAnyTarget(const Selka2Object* object, const std::vector<Selka2Object*>& targets,
                       const LinkedFieldAttributes& attributes, const LinkedFieldIndex& index)
{
    const TypeInfo& type = object->GetTypeInfo();
    for (const KfLinkedFieldAttribute* attribute : attributes) {
        if (!AppliesTo(attribute, type, index))
            continue;
        auto fields = index.fields.find(type);
        if (fields == index.fields.end())
            continue;
        for (const Reflection::Field* field : fields->second) {
            // Lists of references are not reference fields of their own.
            if (!field->GetTypeInfo().IsPointer())
                continue;
            Selka2Object* value = Selka::GetReferencedObject(object, *field);
            if (value && std::find(targets.begin(), targets.end(), value) != targets.end())
                return true;
        }
    }
    return false;
}

// Drops nulls and repeats, keeping the first of each in place.
void RemoveNullsAndDuplicates(std::vector<Selka2Object*>& objects)
{
    std::unordered_set<Selka2Object*> seen;
    std::vector<Selka2Object*> kept;
    for (Selka2Object* object : objects)
        if (object && seen.insert(object).second)
            kept.push_back(object);
    objects.swap(kept);
}

template <class T>
std::vector<Selka2Object*> CollectExact(Selka2Object* cue, const std::function<bool(T*)>& accept)
{
    std::vector<Selka2Object*> found;
    Selka::CollectChildrenIf(
        cue, found,
        [&](Selka2Object* object) {
            return object->GetTypeInfo() == TypeInfoOf<T>() && accept(static_cast<T*>(object));
        },
        true);
    RemoveNullsAndDuplicates(found);
    return found;
}

KfOoCueSynthCue* NearestCue(Selka2Object* object)
{
    return Selka::FindAncestorOf<KfOoCueSynthCue>(object, true, true);
}

std::string CueSheetName(Selka2Object* object)
{
    KfOoCueSheet* sheet = Selka::FindAncestorOf<KfOoCueSheet>(object, true, true);
    return sheet ? sheet->GetName() : std::string();
}

void CollectLinkedCuesAt(Selka2Object* start, KfOoProjectV2* project, std::vector<Selka2Object*>& linkTargets,
                         std::vector<Selka2Object*>& otherTargets, int depth)
{
    if (!start || !project || depth >= kLinkedCueDepthLimit)
        return;
    KfOoCueSynthCue* cue = NearestCue(start);
    if (!cue)
        return;
    const auto links = CollectExact<KfOoCueSynthLink>(cue, [](KfOoCueSynthLink*) { return true; });
    const auto externals =
        CollectExact<KfOoCueSynthExternalSynthLink>(cue, [](KfOoCueSynthExternalSynthLink*) { return true; });
    const auto tracks = CollectExact<KfOoCueSynthActionTrack>(cue, [](KfOoCueSynthActionTrack* track) {
        return track->GetTargetObject() && track->GetTargetObjectType() != TargetObjectType::Category;
    });
    const auto stops =
        CollectExact<KfOoStopAction>(cue, [](KfOoStopAction* stop) { return stop->GetStopActionTarget() != nullptr; });
    if (links.empty() && externals.empty() && tracks.empty() && stops.empty())
        return;

    for (Selka2Object* object : links) {
        if (object == start)
            continue;
        KfOoCueSynthCue* linked = static_cast<KfOoCueSynthLink*>(object)->GetLinkCueSynth();
        CollectLinkedCuesAt(linked, project, linkTargets, otherTargets, depth + 1);
        linkTargets.push_back(linked);
    }
    for (Selka2Object* object : externals) {
        KfOoCueSynthCue* target = KfSearchObjectUtility::GetExternalLinkTargetCueInProject(
            static_cast<KfOoCueSynthExternalSynthLink*>(object), project);
        if (!target || target == start)
            continue;
        CollectLinkedCuesAt(target, project, linkTargets, otherTargets, depth + 1);
        otherTargets.push_back(target);
    }
    for (Selka2Object* object : tracks) {
        auto* track = static_cast<KfOoCueSynthActionTrack*>(object);
        if (track->GetTargetObjectType() == TargetObjectType::Track) {
            otherTargets.push_back(cue);
        } else {
            otherTargets.push_back(track->GetTargetObject());
            CollectLinkedCuesAt(track->GetTargetObject(), project, linkTargets, otherTargets, depth + 1);
        }
    }
    const std::string ownSheet = CueSheetName(cue);
    for (Selka2Object* object : stops) {
        Selka2Object* target = static_cast<KfOoStopAction*>(object)->GetStopActionTarget();
        if (!dynamic_cast<KfOoCueSynthCue*>(target))
            continue;
        (CueSheetName(target) == ownSheet ? linkTargets : otherTargets).push_back(target);
    }
    RemoveNullsAndDuplicates(linkTargets);
    RemoveNullsAndDuplicates(otherTargets);
}

} // namespace

LinkedFieldIndex BuildLinkedFieldIndex(const LinkedFieldAttributes& attributes)
{
    LinkedFieldIndex index;
    for (const KfLinkedFieldAttribute* attribute : attributes) {
        if (!attribute)
            continue;
        AddFields(index, attribute->LinkedType, attribute->FieldNames);
        if (!attribute->LinkFlag)
            continue;
        std::vector<TypeInfo>& derived = index.derived[attribute->LinkedType];
        std::vector<TypeInfo> found;
        CollectDerivedTypes(attribute->LinkedType, found);
        for (const TypeInfo& type : found) {
            AddFields(index, type, attribute->FieldNames);
            if (std::find(derived.begin(), derived.end(), type) == derived.end())
                derived.push_back(type);
        }
    }
    return index;
}

LinkedFieldAttributes GetLinkedFieldAttributesOf(const Selka2Object* object)
{
    if (!object)
        return {};
    bool found = false;
    const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo(), found);
    return found ? KfAttributes::GetLinkedFieldAttributes(record, true) : LinkedFieldAttributes{};
}

bool RefersToObject(const Selka2Object* object, const Selka2Object* target, const LinkedFieldAttributes& attributes,
                    const LinkedFieldIndex& index)
{
    return object && target &&
           RefersToAnyTarget(object, {const_cast<Selka2Object*>(target)}, attributes, index);
}

void GetObjectListRefferedImpl(Selka2Object* root, std::vector<Selka2Object*>& result,
                               const std::vector<Selka2Object*>& targets, const LinkedFieldAttributes& attributes)
{
    if (!root)
        return;
    const LinkedFieldIndex index = BuildLinkedFieldIndex(attributes);
    auto refers = [&](Selka2Object* object) { return RefersToAnyTarget(object, targets, attributes, index); };
    if (root->GetParent() && refers(root))
        result.push_back(root);
    Selka::CollectChildrenIf(root, result, refers, true);
}

void KfSearchObjectUtility::GetReferringObjects(Object* root, std::vector<Object*>& result, Object* target)
{
    if (target)
        GetObjectListRefferedImpl(root, result, {target}, GetLinkedFieldAttributesOf(target));
}

void KfSearchObjectUtility::GetReferringObjectsByAttribute(Object* root, std::vector<Object*>& result,
                                                           const std::vector<Object*>& targets,
                                                           const KfAttributes::KfLinkedFieldAttribute* attribute)
{
    if (attribute)
        GetObjectListRefferedImpl(root, result, targets, {attribute});
}

KfOoCueSynthCue* KfSearchObjectUtility::GetExternalLinkTargetCue(KfOoCueSynthExternalSynthLink* link)
{
    if (!link)
        return nullptr;
    auto* root = Selka::FindAncestorOf<KfOoKestoForgeV2Root>(link);
    return GetExternalLinkTargetCueInProject(link, root ? Selka::FindChildOf<KfOoProjectV2>(root) : nullptr);
}

KfOoCueSynthCue* KfSearchObjectUtility::GetExternalLinkTargetCueInProject(KfOoCueSynthExternalSynthLink* link,
                                                                          KfOoProjectV2* project)
{
    if (!link || !link->GetLinkCueSheet() || !project)
        return nullptr;
    if (project->GetExternalCueSynthLinkType() == KfOoProjectV2::ExternalCueSynthLinkType::Name)
        return GetCueWithSameCueNameFromCueSheet(link->GetLinkCueSheet(), link->GetExternalLinkCueName(), 0);
    return GetCueWithSameCueIdFromCueSheet(link->GetLinkCueSheet(), link->GetExternalLinkCueId());
}

void KfSearchObjectUtility::CollectLinkedCues(Object* start, KfOoProjectV2* project, std::vector<Object*>& linkTargets,
                                              std::vector<Object*>& otherTargets)
{
    CollectLinkedCuesAt(start, project, linkTargets, otherTargets, 0);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
