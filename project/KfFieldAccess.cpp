#include "project/KfFieldAccess.h"

#include <algorithm>

#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfObjectQueries.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfClassAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using Reflection::Field;

constexpr const char* kTargetBeatSyncLabel = "TargetBeatSyncLabel";
constexpr const char* kBusSend = "BusSend";

bool Contains(const std::vector<Selka2Object*>& objects, const Selka2Object* object)
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

// The object a reference field holds, read by typed read; null for a field
// of another kind.
Selka2Object* ReadReference(const Field& field, const Selka2Object* object)
{
    const void* value = field.GetTypedValue(object, field.GetTypeInfo());
    if (!field.GetTypeInfo().IsPointer())
        return nullptr;
    const Selka::Selka2Variant variant(field.GetTypeInfo(), value);
    if (variant.GetKind() != Selka::Selka2Variant::KindObject)
        return nullptr;
    return *static_cast<Selka2Object* const*>(variant.ValuePtr());
}

// The table's fields of the class with that key (at most one, a copy).
std::vector<Field> FieldsWithKey(const std::vector<Field>& fields, const std::string& key)
{
    std::vector<Field> found;
    for (const Field& field : fields)
        if (field.GetKey() == key) {
            found.push_back(field);
            break;
        }
    return found;
}

template <class Entries>
bool HasKey(const Entries& entries, const Selka2Object* object)
{
    return std::any_of(entries.begin(), entries.end(), [object](const auto& entry) { return entry.first == object; });
}

} // namespace

bool KfDeleteReferences::HasFieldsToClear(const Object* object) const
{
    return HasKey(fieldsToClear, object);
}

bool KfDeleteReferences::HasReplacement(const Object* object) const
{
    return HasKey(replacements, object);
}

bool DescribeReference(const ReferenceFieldTable& table, const TypeInfo& referringClass,
                       const Selka2Object* referringObject, const std::vector<Selka2Object*>& deleting,
                       std::string& name, std::string& fieldName)
{
    const auto entry = table.find(referringClass);
    if (entry == table.end())
        return true;
    std::string key;
    for (const Field& field : entry->second) {
        Selka2Object* target = ReadReference(field, referringObject);
        if (target && Contains(deleting, target) && dynamic_cast<KfOoBase*>(target)) {
            key = field.GetKey();
            name = target->GetName();
            break;
        }
    }
    if (key.empty())
        return true;
    bool registered = false;
    const ClassTypeInfo& classInfo = GetClassTypeInfo(referringClass, registered);
    const auto* display = registered ? KfAttributes::GetFieldDisplayAttribute(classInfo, key) : nullptr;
    fieldName = display && !display->DisplayName.isEmpty() ? display->DisplayName.toStdString() : key;
    return true;
}

void CollectBeatSyncLabelReferences(const ReferenceFieldTable& table, const TypeInfo& deletedClass,
                                    const KfAttributes::KfLinkedFieldAttribute& attribute,
                                    const std::vector<Selka2Object*>& deleting, KfDeleteReferences& result)
{
    const auto& keys = attribute.FieldNames;
    if (deletedClass != TypeInfoOf<KfOoBeatSync>() || deleting.empty() ||
        std::find(keys.begin(), keys.end(), kTargetBeatSyncLabel) == keys.end())
        return;
    auto* cue = Selka::FindAncestorByType(deleting.front(), TypeInfoOf<KfOoCueSynthCue>(), false, false);
    const auto entry = table.find(attribute.LinkedType);
    if (!cue || entry == table.end())
        return;
    const std::vector<Field> fields = FieldsWithKey(entry->second, kTargetBeatSyncLabel);
    if (fields.empty())
        return;
    std::vector<KfOoBeatSyncLabel*> labels;
    for (Selka2Object* object : deleting)
        if (auto* beatSync = dynamic_cast<KfOoBeatSync*>(object); beatSync && beatSync->GetTargetLabel())
            labels.push_back(beatSync->GetTargetLabel());
    for (KfOoCueSynthActionTrack* track : FindChildObjects<KfOoCueSynthActionTrack>(cue, true, true)) {
        KfOoBeatSyncLabel* label = track->GetTargetBeatSyncLabel();
        if (label && std::find(labels.begin(), labels.end(), label) != labels.end() &&
            !result.HasFieldsToClear(track))
            result.fieldsToClear.emplace_back(track, fields);
    }
}

void CollectBusLinkReferences(ReferenceFieldTable& table, const TypeInfo& deletedClass,
                              const KfAttributes::KfLinkedFieldAttribute&, Selka2Object* referringObject,
                              const std::vector<Selka2Object*>& deleting, KfDeleteReferences& result)
{
    if (deletedClass != TypeInfoOf<KfOoDspBus>())
        return;
    const std::vector<Field> busSend = FieldsWithKey(table[TypeInfoOf<KfOoDspBusLink>()], kBusSend);
    auto* link = dynamic_cast<KfOoDspBusLink*>(referringObject);
    KfOoDspBus* bus = link ? link->GetBusSend() : nullptr;
    if (busSend.empty() || !bus || !Contains(deleting, bus))
        return;
    const auto inDspSetting = [](const Selka2Object* object) {
        return dynamic_cast<const KfOoDspSetting*>(object->GetParent()) != nullptr;
    };
    const bool sameNamedGoesToo = std::any_of(deleting.begin(), deleting.end(), [&](Selka2Object* other) {
        return other != bus && inDspSetting(other) && other->GetName() == bus->GetName();
    });
    if (inDspSetting(bus) || sameNamedGoesToo) {
        if (!Contains(result.objectsToDelete, link))
            result.objectsToDelete.push_back(link);
        return;
    }
    if (!result.HasReplacement(link))
        result.replacements.push_back(
            {link, {{KfObjectQueries::FindSameNamedInDspSetting(bus), busSend.front()}}});
}

bool IsSingleCueBuildPreview(const KfOoUserSettings* settings)
{
    return settings && settings->GetSingleCueBuildPreviewFlag() &&
           static_cast<int>(settings->GetCurrentConnectionMode()) == 0;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
