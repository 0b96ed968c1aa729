#include "script/KfApiValues.h"

#include <array>
#include <cstring>

#include <QDebug>

#include "editing/FieldValueUtility.h"
#include "editing/KfEditValidation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfMaterialPaths.h"
#include "editing/KfWaveformReLink.h"
#include "model/KfObjectTreeQuery.h"
#include "model/KfOoLegacyNames.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfFieldEditorAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::FieldValueUtility;
using Selka::Selka2Object;
using Selka::Selka2Variant;

namespace {

// Whether the field already holds the value asked for. A floating value is
// compared bit for bit: -0 over 0 is a change the save must keep, and the
// very NaN the field holds is none.
bool Holds(const Selka2Variant& oldValue, const Selka2Variant& newValue)
{
    const int kind = newValue.GetKind();
    if (kind == oldValue.GetKind() &&
        (kind == Selka2Variant::KindFloat || kind == Selka2Variant::KindDouble ||
         kind == Selka2Variant::KindLongDouble))
        return std::memcmp(oldValue.ValuePtr(), newValue.ValuePtr(),
                           kind == Selka2Variant::KindFloat ? sizeof(float) : sizeof(double)) == 0;
    return newValue == oldValue;
}

// Applies one change as its own undo step, under the empty group name.
bool ApplyChange(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, Selka2Object* target,
                 const std::string& key, const TypeInfo& type, Selka2Variant newValue, Selka2Variant oldValue)
{
    if (Holds(oldValue, newValue))
        return true;
    manager.BeginUpdate("");
    const bool set =
        manager.SetFieldValue(Core::UpdateObjectData(target, key, type, std::move(newValue), std::move(oldValue)),
                              sender);
    manager.EndUpdate();
    return set;
}

// Names scripts use for fields whose keys read differently; each applies
// only to a class that registers the key.
constexpr std::pair<const char*, const char*> kGeneralFieldAliases[] = {
    {"TavenControlType", "TavenType"},
    {"GraphType", "ControlDestinationType"},
    {"CategoryCueLimitEnableFlag", "CueLimitEnableFlag"},
    {"CategoryCueLimitNum", "CueLimits"},
};

// A bus-send flag of a voice parameter: "BusSendExUseFlag" and one digit
// from 0 to 7, nothing else.
bool IsBusSendFlagKey(const std::string& key)
{
    static const std::string prefix = "BusSendExUseFlag";
    return key.size() == prefix.size() + 1 && key.compare(0, prefix.size(), prefix) == 0 &&
           key.back() >= '0' && key.back() <= '7';
}

// Flags that are set from scripts although their editor shows them only
// through another control.
bool SkipsEditorCheck(Selka2Object* target, const std::string& key)
{
    if (IsBusSendFlagKey(key))
        return dynamic_cast<KfCore::KfOoVoiceParam*>(target) != nullptr;
    if (key == "XpaCutOffFrequencyFlag")
        return dynamic_cast<KfCore::KfOoWaveformEncodeParam*>(target) != nullptr;
    if (key == "PrefetchTimeEnableFlag")
        return dynamic_cast<KfCore::KfOoWaveformEncodeParamCommon*>(target) != nullptr;
    return false;
}

// Points the region at a material of its own material information; the
// material takes over the settings of the one it replaces, in the same undo
// step.
bool ReLinkRegion(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, KfCore::KfOoCueSynthWaveform* region,
                  Selka2Object* object)
{
    if (!KfCore::Utils::CheckLinkMaterialOfWaveformRegion(&manager, region, object))
        return false;
    // The check has made sure that it is exactly a waveform.
    auto* material = static_cast<KfCore::KfOoWaveform*>(object);
    std::vector<Core::UpdateObjectData> changes;
    std::vector<KfCore::Utils::MaterialMessage> messages;
    KfCore::Utils::MakeMaterialLinkChanges(region, material, KfCore::Utils::MaterialKey(material), changes, messages);
    KfCore::Utils::ApplyMaterialLinkChanges(&manager, "", changes, messages, sender);
    return region->GetLinkWaveform() == material;
}

} // namespace

namespace {

std::string FindFieldKey(const std::string& name, const ClassTypeInfo& classRecord)
{
    if (name == "CodecType" && classRecord.HasField("VoicePoolCodecType"))
        return "VoicePoolCodecType";
    if (name == "StreamType" && classRecord.HasField("VoicePoolStreamType"))
        return "VoicePoolStreamType";
    if (!classRecord.HasField(name)) {
        bool found = false;
        const std::string renamed = KfCore::FindRegisteredFieldKey(classRecord.GetTypeInfo(), name, found);
        if (found && classRecord.HasField(renamed))
            return renamed;
    }
    if (name == "Name")
        return classRecord.HasField("DisplayName") ? "DisplayName" : "SelkaName";
    for (const auto& [alias, key] : kGeneralFieldAliases)
        if (name == alias && classRecord.HasField(key))
            return key;
    return name;
}

} // namespace

std::string GetFieldKeyFromApiFieldName(const std::string& name, const ClassTypeInfo& classRecord)
{
    // The key follows from the class's fields and the registered renamings
    // alone, which change only with the registries; scripts ask for the same
    // few fields of a class over and over, and each question walks the
    // class's records several times.
    struct Answer {
        const ClassTypeInfo* classRecord = nullptr;
        unsigned long long generation = 0;
        std::string name;
        std::string key;
    };
    thread_local std::array<Answer, 8> answers;
    thread_local std::size_t next = 0;
    const unsigned long long generation = GetRegistryGeneration();
    for (const Answer& answer : answers)
        if (answer.classRecord == &classRecord && answer.generation == generation && answer.name == name)
            return answer.key;
    std::string key = FindFieldKey(name, classRecord);
    answers[next] = Answer{&classRecord, generation, name, key};
    next = (next + 1) % answers.size();
    return key;
}

std::string ConvertApiValueName(const std::string&, const std::string& value, int)
{
    return value;
}

bool SetValue(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, Selka2Object* target,
              const std::string& fieldKey, const std::string& value)
{
    if (!target)
        return false;
    const ClassTypeInfo& classRecord = GetClassTypeInfo(target->GetTypeInfo());
    bool found = false;
    const Reflection::Field& field = classRecord.FindField(fieldKey, found);
    if (!found)
        return false;
    if (field.GetTypeInfo().IsPointer()) {
        qDebug() << "[KfApi::SetValue] a reference field is set through SetValueSelka:" << fieldKey.c_str();
        return false;
    }
    // The flags that skip the editor check have no display attribute either:
    // the control that shows them belongs to another field.
    const bool flag = SkipsEditorCheck(target, fieldKey);
    const auto* display = KfAttributes::GetFieldDisplayAttribute(classRecord, fieldKey);
    if (!display && !flag)
        return false;
    if (!flag) {
        const auto* editor = KfAttributes::ResolveFieldEditorAttribute(classRecord, fieldKey, display);
        if (!editor || editor->ReadOnly)
            return false;
    }
    const QVariant typed = FieldValueUtility::TextToQVariant(field.GetTypeInfo(), value);
    if (!typed.isValid())
        return false;
    if (!KfCore::Utils::IsValidEdit(target, fieldKey, typed, &manager, true))
        return false;
    Selka2Variant converted = FieldValueUtility::QVariantToFieldValue(classRecord, fieldKey, typed);
    if (converted.GetKind() == Selka2Variant::KindEmpty) {
        qWarning("Failed to convert to Selka2Variant");
        return false;
    }
    return ApplyChange(sender, manager, target, fieldKey, field.GetTypeInfo(), std::move(converted),
                       FieldValueUtility::GetFieldValue(target, classRecord, fieldKey));
}

bool SetValueSelka(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, Selka2Object* target,
                   const std::string& fieldKey, Selka2Object* object)
{
    if (!target)
        return false;
    const ClassTypeInfo& classRecord = GetClassTypeInfo(target->GetTypeInfo());
    bool found = false;
    const Reflection::Field& field = classRecord.FindField(fieldKey, found);
    if (!found)
        return false;
    if (!field.GetTypeInfo().IsPointer()) {
        qDebug() << "[KfApi::SetValueSelka] a value field is set through SetValue:" << fieldKey.c_str();
        return false;
    }
    // The edit check reads references as the path behind one marker.
    const QVariant path = object ? QVariant(QStringLiteral("@") + QString::fromStdString(object->GetPath())) : QVariant(QString());
    if (!KfCore::Utils::IsValidEdit(target, fieldKey, path, &manager, true))
        return false;
    if (!FindAncestorOfType<KfCore::KfOoKestoForgeV2Root>(target, false, false))
        return false;
    if (fieldKey == "LinkWaveform" && KfCore::IsExactly<KfCore::KfOoCueSynthWaveform>(target))
        return ReLinkRegion(sender, manager, static_cast<KfCore::KfOoCueSynthWaveform*>(target), object);
    return ApplyChange(sender, manager, target, fieldKey, field.GetTypeInfo(), Selka2Variant(object),
                       FieldValueUtility::GetFieldValue(target, classRecord, fieldKey));
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
