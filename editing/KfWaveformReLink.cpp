#include "editing/KfWaveformReLink.h"

#include <map>

#include <QString>
#include <QVariant>

#include "editing/FieldValueUtility.h"
#include "editing/KfMaterialPaths.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumValueText.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

using Selka::Selka2Object;
using Selka::Selka2Variant;

constexpr const char* kMaterialRootPath = "/MaterialRootFolder";

// The settings a relinked material takes over from the one it replaces.
constexpr const char* kCarriedFields[] = {
    "Comment",           "ReloopEnableFlag",       "ReloopStart", "ReloopEnd",
    "ReloopType",        "ResamplingRate",         "EncodeVolume", "EncodeType",
    "StreamType",        "PrefetchTime",           "PrefetchTimeEnableFlag", "XpaCutOffFrequency",
    "XpaCutOffFrequencyFlag", "XpaQuality",        "InputChannelType", "LoopInterpretation",
};

std::string ValueText(Selka2Object* material, const ClassTypeInfo& classInfo, const std::string& key)
{
    const QVariant value = FieldValueUtility::GetFieldQVariant(material, classInfo, key);
    const TypeInfo& type = classInfo.GetField(key).GetTypeInfo();
    if (type.IsEnum()) {
        try {
            return KfAttributes::GetEnumValueText(type, value.toInt());
        } catch (const std::exception&) {
            return value.toString().toStdString();
        }
    }
    switch (static_cast<int>(value.userType())) {
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::Float:
    case QMetaType::Double:
        return QString("%1").arg(value.toDouble(), 0, 'g', -1).toStdString();
    default:
        return value.toString().toStdString();
    }
}

Core::UpdateObjectData Change(Selka2Object* object, const ClassTypeInfo& classInfo, const std::string& key,
                              Selka2Variant newValue, Selka2Variant oldValue)
{
    return Core::UpdateObjectData(object, key, classInfo.GetField(key).GetTypeInfo(), std::move(newValue),
                                  std::move(oldValue));
}

void CollectMaterials(Selka2Object* object, std::vector<KfOoMaterial*>& out)
{
    for (Selka2Object* child : object->GetChildren()) {
        if (auto* material = dynamic_cast<KfOoMaterial*>(child))
            out.push_back(material);
        if (child)
            CollectMaterials(child, out);
    }
}

} // namespace

std::string MaterialKey(Selka2Object* material)
{
    return material ? RemoveThroughFirst(material->GetPath(), kMaterialRootPath) : std::string();
}

void ApplyMaterialLinkChanges(KfCoreManager* coreManager, const char* groupName,
                              const std::vector<Core::UpdateObjectData>& changes,
                              const std::vector<MaterialMessage>& messages, Core::ComponentBase* sender)
{
    if (!changes.empty()) {
        coreManager->BeginUpdate(groupName);
        for (const Core::UpdateObjectData& change : changes)
            coreManager->SetFieldValue(change, sender);
        coreManager->EndUpdate();
    }
    for (const MaterialMessage& message : messages)
        coreManager->SendLogs(sender, message.level, message.text);
}

void MakeMaterialLinkChanges(Selka2Object* object, KfOoWaveform* material, const std::string& keyText,
                             std::vector<Core::UpdateObjectData>& changes, std::vector<MaterialMessage>& messages)
{
    KfOoWaveform* old = nullptr;
    const char* key = nullptr;
    const char* linkText = nullptr;
    if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(object)) {
        old = region->GetLinkWaveform();
        key = "LinkWaveform";
        linkText = "Changes the path of the material the region references from \"%1\" to \"%2\".";
    } else if (auto* keyGroup = dynamic_cast<KfOoSoundProgramKeyGroup*>(object)) {
        old = keyGroup->GetRefWaveform();
        key = "RefWaveforms";
        linkText = "Changes the path of the material the keyGroup references from \"%1\" to \"%2\".";
    } else {
        return;
    }
    if (old != material) {
        changes.push_back(Change(object, GetClassTypeInfo(object->GetTypeInfo()), key,
                                 Selka2Variant(static_cast<Selka2Object*>(material)),
                                 Selka2Variant(static_cast<Selka2Object*>(old))));
        messages.push_back({KfLogInfo, ArgText(linkText, keyText, object->GetPath())});
    }
    if (!old || !material || old == material)
        return;
    const ClassTypeInfo& classInfo = GetClassTypeInfo(TypeInfoOf<KfOoWaveform>());
    for (const char* field : kCarriedFields) {
        const Selka2Variant from = FieldValueUtility::GetFieldValue(old, classInfo, field);
        const Selka2Variant current = FieldValueUtility::GetFieldValue(material, classInfo, field);
        if (from == current)
            continue;
        changes.push_back(Change(material, classInfo, field, from, current));
        const auto* display = KfAttributes::GetFieldDisplayAttribute(classInfo, field);
        messages.push_back(
            {KfLogWarning, ArgText("Updated material property values. Property name: %2, Before: \"%3\" After: \"%4\" "
                               "Path: %1",
                               material->GetPath(), display ? display->DisplayName.toStdString() : std::string(),
                               ValueText(material, classInfo, field), ValueText(old, classInfo, field))});
    }
}

bool ReLinkWaveformLink(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                        std::vector<Selka2Object*> objects, KfCoreManager* coreManager, Core::ComponentBase* sender)
{
    if (objects.empty() || source == destination)
        return true;
    if (!coreManager)
        return false;
    if (!destination) {
        coreManager->SendLogs(sender, KfLogError, "Not found MaterialInfo. Can not Search Refferd material.");
        return false;
    }
    coreManager->SendLogs(sender, KfLogDetail, "Start ReLinkWaveformLink");
    std::vector<KfOoMaterial*> materials;
    CollectMaterials(destination, materials);
    std::map<std::string, KfOoMaterial*> index;
    for (KfOoMaterial* material : materials) {
        std::string key = MaterialKey(material);
        if (!key.empty())
            index.emplace(std::move(key), material);
    }
    std::vector<Core::UpdateObjectData> changes;
    std::vector<MaterialMessage> messages;
    for (Selka2Object* object : objects) {
        auto* region = dynamic_cast<KfOoCueSynthWaveform*>(object);
        if (!region || !region->GetLinkWaveform())
            continue;
        const std::string key = MaterialKey(region->GetLinkWaveform());
        const auto found = index.find(key);
        auto* material = found == index.end() ? nullptr : dynamic_cast<KfOoWaveform*>(found->second);
        if (material)
            MakeMaterialLinkChanges(region, material, key, changes, messages);
        else
            messages.push_back({KfLogError, ArgText("Not found Refferd material \"%1\" from \"%2\"", key,
                                                region->GetPath())});
    }
    ApplyMaterialLinkChanges(coreManager, "ReLinkMaterialWhenOverWorkUnit", changes, messages, sender);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
