#include "project/operations/KfDeleteReferenceResolver.h"

#include <algorithm>
#include <string>
#include <utility>

#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/Field.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfFieldAccess.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"
#include "project/KfReferenceSearch.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfClassAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using KfAttributes::KfLinkedFieldAttribute;
using Reflection::Field;
using Selka::Selka2Object;
using ObjectList = std::vector<Selka2Object*>;

// The common event that carries a refused deletion's text.
constexpr int kDeleteRefusedEvent = 12;

enum DeleteAction : int {
    kNothing = 0,
    kRefuse = 1,
    kDeleteToo = 2,
    kClear = 3,
    kRepoint = 4,
    kSpecial = 5,
};

enum SearchScope : int {
    kGlobals = 1,
    kWorkUnits = 2,
    kUserSettings = 4,
    kBookmarks = 8,
    kSoundInstruments = 128,
    kDspSettingOfBus = 256,
};

struct Group {
    TypeInfo type;
    ObjectList objects;
};

bool IsListed(const ObjectList& objects, const Selka2Object* object)
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

void AddToGroup(std::vector<Group>& groups, Selka2Object* object)
{
    if (!object)
        return;
    const TypeInfo& type = object->GetTypeInfo();
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.type == type; });
    if (group == groups.end()) {
        groups.push_back({type, {object}});
    } else if (!IsListed(group->objects, object)) {
        group->objects.push_back(object);
    }
}

bool IsContainer(const Selka2Object* object)
{
    return dynamic_cast<const KfOoCategoryGroup*>(object) || dynamic_cast<const KfOoSelector*>(object) ||
           dynamic_cast<const KfOoCueSheetSubFolder*>(object) || dynamic_cast<const KfOoCueSheet*>(object) ||
           dynamic_cast<const KfOoCueFolder*>(object) || dynamic_cast<const KfOoCueSynthCue*>(object) ||
           dynamic_cast<const KfOoCueSynthSubSynth*>(object) || dynamic_cast<const KfOoCueSynthTrack*>(object) ||
           dynamic_cast<const KfOoCueSynthActionTrackBase*>(object) ||
           dynamic_cast<const KfOoWaveformSubFolder*>(object) || dynamic_cast<const KfOoDspBus*>(object);
}

// Referring class -> the fields the attributes name, for derived classes
// too where an attribute asks.
ReferenceFieldTable MakeLinkedFieldMap(const LinkedFieldAttributes& attributes)
{
    ReferenceFieldTable table;
    for (const auto& [type, fields] : BuildLinkedFieldIndex(attributes).fields) {
        auto& entry = table[type];
        for (const Field* field : fields)
            entry.push_back(*field);
    }
    return table;
}

template <class T>
Selka2Object* ExactChildOf(Selka2Object* root)
{
    return FindChildObject<T>(root, false, false);
}

ObjectList SearchRoots(int scope, Selka2Object* root, Selka2Object* scopeObject, Group& group)
{
    ObjectList roots;
    switch (scope) {
    case kGlobals:
        roots.push_back(ExactChildOf<KfOoGlobalFolder>(root));
        break;
    case kWorkUnits:
        roots.push_back(ExactChildOf<KfOoWorkUnitFolder>(root));
        break;
    case kUserSettings:
        roots.push_back(ExactChildOf<KfOoUserSettings>(root));
        break;
    case kBookmarks:
        roots.push_back(ExactChildOf<KfOoBookMarkFolder>(root));
        break;
    case kSoundInstruments:
        roots.push_back(ExactChildOf<KfOoSoundInstrumentFolder>(root));
        break;
    case kDspSettingOfBus: {
        ObjectList effects;
        for (Selka2Object* object : group.objects) {
            if (!dynamic_cast<KfOoDspBus*>(object))
                continue;
            Selka2Object* setting = Selka::FindAncestorByType(object, TypeInfoOf<KfOoDspSetting>(), false, false);
            if (setting && !IsListed(roots, setting))
                roots.push_back(setting);
            // A bus of the setting takes its effects with it.
            if (dynamic_cast<KfOoDspSetting*>(object->GetParent()))
                for (KfOoDspFxBase* effect : FindChildObjects<KfOoDspFxBase>(object, true, true))
                    effects.push_back(effect);
        }
        for (Selka2Object* effect : effects)
            if (!IsListed(group.objects, effect))
                group.objects.push_back(effect);
        break;
    }
    default:
        roots.push_back(scopeObject);
        break;
    }
    roots.erase(std::remove(roots.begin(), roots.end(), nullptr), roots.end());
    return roots;
}

// The referrer's fields (of the table) that hold one of the objects.
std::vector<Field> FieldsReferringTo(const ReferenceFieldTable& table, Selka2Object* referrer,
                                     const ObjectList& objects)
{
    std::vector<Field> found;
    const auto entry = table.find(referrer->GetTypeInfo());
    if (entry == table.end())
        return found;
    for (const Field& field : entry->second)
        if (field.GetTypeInfo().IsPointer() && IsListed(objects, Selka::GetReferencedObject(referrer, field)))
            found.push_back(field);
    return found;
}

bool HasField(const std::vector<Field>& fields, const Field& field)
{
    return std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.GetKey() == field.GetKey(); });
}

// A referrer met again keeps its first entry; fields it did not hold yet
// are merged in, so that none is left pointing at a deleted object.
void AddFieldsToClear(KfDeleteReferences& result, Selka2Object* referrer, const std::vector<Field>& fields)
{
    auto entry = std::find_if(result.fieldsToClear.begin(), result.fieldsToClear.end(),
                              [&](const auto& e) { return e.first == referrer; });
    if (entry == result.fieldsToClear.end()) {
        result.fieldsToClear.emplace_back(referrer, fields);
        return;
    }
    for (const Field& field : fields)
        if (!HasField(entry->second, field))
            entry->second.push_back(field);
}

void AddReplacements(KfDeleteReferences& result, Selka2Object* referrer,
                     const std::vector<KfDeleteReferences::Replacement>& replacements)
{
    auto entry = std::find_if(result.replacements.begin(), result.replacements.end(),
                              [&](const auto& e) { return e.first == referrer; });
    if (entry == result.replacements.end()) {
        result.replacements.emplace_back(referrer, replacements);
        return;
    }
    for (const auto& replacement : replacements)
        if (std::none_of(entry->second.begin(), entry->second.end(),
                         [&](const auto& r) { return r.second.GetKey() == replacement.second.GetKey(); }))
            entry->second.push_back(replacement);
}

// The first later sibling that stays, else the nearest earlier one that
// stays; null when every sibling goes.
Selka2Object* Neighbour(Selka2Object* object, const ObjectList& deleted)
{
    for (Selka2Object* next = object->GetNextSibling(); next; next = next->GetNextSibling())
        if (!IsListed(deleted, next))
            return next;
    Selka2Object* parent = object->GetParent();
    Selka2Object* nearest = nullptr;
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child && child != object;
         child = child->GetNextSibling())
        if (!IsListed(deleted, child))
            nearest = child;
    return nearest;
}

std::string DisplayNameOf(Selka2Object* object)
{
    auto* base = dynamic_cast<KfOoBase*>(object);
    return base ? base->GetDisplayName() : (object ? object->GetName() : std::string());
}

void RefuseDeletion(KfCoreManager* core, const ReferenceFieldTable& table, Selka2Object* referrer,
                    const Group& group)
{
    std::string name;
    std::string fieldName;
    DescribeReference(table, referrer->GetTypeInfo(), referrer, group.objects, name, fieldName);
    std::string referencedName = name;
    for (Selka2Object* object : group.objects)
        if (object->GetName() == name) {
            referencedName = DisplayNameOf(object);
            break;
        }
    auto* base = dynamic_cast<KfOoBase*>(referrer);
    const std::string text =
        FillArguments(TranslateProjectText("Cannot delete a \"%1\". %1 is referenced in \"%3\" of %2.\n.Referencing "
                                           "item path:\"%4\""),
                      {referencedName, DisplayNameOf(referrer), fieldName,
                       base ? base->GetDisplayToolObjectPath() : referrer->GetPath()});
    std::string oneLine = text;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    core->SendLogs(nullptr, KfLogError, oneLine);
    KfEventTextRecord record(text, std::string());
    core->NotifyCommonWithRecord(nullptr, kDeleteRefusedEvent, nullptr, record);
}

} // namespace

bool ResolveReferencesForDelete(KfCoreManager* core, Selka2Object* scope, const std::vector<Selka2Object*>& objects,
                                bool withDescendants)
{
    if (!core)
        return false;
    Selka2Object* root = scope && scope->GetTypeInfo() == TypeInfoOf<KfOoKestoForgeV2Root>()
                             ? scope
                             : Selka::FindAncestorByType(scope, TypeInfoOf<KfOoKestoForgeV2Root>(), false, false);

    std::vector<Group> groups;
    for (Selka2Object* object : objects) {
        AddToGroup(groups, object);
        if (auto* beatSync = dynamic_cast<KfOoBeatSync*>(object))
            AddToGroup(groups, beatSync->GetTargetLabel());
        if (!withDescendants || !IsContainer(object))
            continue;
        for (KfOoBase* descendant : FindChildObjects<KfOoBase>(object, true, true)) {
            // A bus map of a cue or track is the synth's own, not a deleted
            // object that others could refer to.
            if (dynamic_cast<KfOoBusMap*>(descendant) && dynamic_cast<KfOoCueSynth*>(descendant->GetParent()))
                continue;
            AddToGroup(groups, descendant);
        }
    }
    // Everything that goes, for the choice of replacements.
    ObjectList deleted(objects.begin(), objects.end());
    for (const Group& group : groups)
        for (Selka2Object* object : group.objects)
            if (!IsListed(deleted, object))
                deleted.push_back(object);

    KfDeleteReferences result;
    for (Group& group : groups) {
        const LinkedFieldAttributes attributes = GetLinkedFieldAttributesOf(group.objects.front());
        ReferenceFieldTable table = MakeLinkedFieldMap(attributes);
        for (const KfLinkedFieldAttribute* attribute : attributes) {
            const int action = attribute->LinkNumber1;
            if (action == kNothing)
                continue;
            ObjectList referrers;
            for (Selka2Object* searchRoot : SearchRoots(attribute->LinkKind, root, scope, group))
                KfSearchObjectUtility::GetReferringObjectsByAttribute(searchRoot, referrers, group.objects, attribute);
            if (action == kSpecial && group.type == TypeInfoOf<KfOoBeatSync>())
                CollectBeatSyncLabelReferences(table, group.type, *attribute, group.objects, result);
            for (Selka2Object* referrer : referrers) {
                switch (action) {
                case kRefuse:
                    RefuseDeletion(core, table, referrer, group);
                    return false;
                case kDeleteToo:
                    if (!IsListed(result.objectsToDelete, referrer))
                        result.objectsToDelete.push_back(referrer);
                    break;
                case kClear:
                    AddFieldsToClear(result, referrer, FieldsReferringTo(table, referrer, group.objects));
                    break;
                case kRepoint: {
                    std::vector<KfDeleteReferences::Replacement> replacements;
                    for (const Field& field : FieldsReferringTo(table, referrer, group.objects))
                        replacements.emplace_back(Neighbour(Selka::GetReferencedObject(referrer, field), deleted),
                                                  field);
                    AddReplacements(result, referrer, replacements);
                    break;
                }
                case kSpecial:
                    if (group.type == TypeInfoOf<KfOoDspBus>())
                        CollectBusLinkReferences(table, group.type, *attribute, referrer, group.objects, result);
                    break;
                default:
                    break;
                }
            }
        }
    }

    const auto setField = [core](Selka2Object* referrer, const Field& field, Selka2Object* value) {
        Selka2Object* old = Selka::GetReferencedObject(referrer, field);
        core->SetFieldValue(Core::UpdateObjectData(referrer, field.GetKey(), field.GetTypeInfo(),
                                                   Selka::Selka2Variant(value), Selka::Selka2Variant(old)),
                            nullptr);
    };
    core->BeginUpdate("");
    for (const auto& [referrer, fields] : result.fieldsToClear)
        for (const Field& field : fields)
            setField(referrer, field, nullptr);
    for (const auto& [referrer, replacements] : result.replacements)
        for (const auto& [value, field] : replacements)
            setField(referrer, field, value);
    if (!result.objectsToDelete.empty())
        core->DeleteObjects(result.objectsToDelete, nullptr);
    core->EndUpdate();
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
