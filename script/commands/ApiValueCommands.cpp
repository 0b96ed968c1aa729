#include "script/commands/ApiValueCommands.h"

#include <QString>

#include "build/encode/KfEncodeCacheUtility.h"
#include "editing/KfEditValidation.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/Field.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfAttributeLookups.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiValues.h"
#include "script/commands/ApiRefusalReasons.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::KfOoBase;
using Selka::Selka2Object;

namespace {

KfOoBase* ResolveTarget(KfApiObjectTable& table, const KfApiJsonObject& arguments)
{
    return GetArgumentObject(table, arguments, "target");
}

// The target and the one field name of a value command; false, with the
// refusal in `error`, when either is missing.
bool ReadTargetAndFieldName(KfApiObjectTable& table, const KfApiJsonObject& arguments, KfOoBase*& target,
                            std::string& name, std::string& error)
{
    target = ResolveTarget(table, arguments);
    if (!target) {
        error = KfApiMessage::TargetNotFound();
        return false;
    }
    name = GetRequired(arguments, "field_name", "field", "Field name", error);
    return !name.empty();
}

const ClassTypeInfo& ClassOf(const Selka2Object* object)
{
    return GetClassTypeInfo(object->GetTypeInfo());
}

// Whether the class has the value's field; when it has, the value learns
// the field and whether it holds an object. One lookup for all of it.
bool FindValueField(const ClassTypeInfo& classRecord, ApiFieldValue& value)
{
    bool found = false;
    const Reflection::Field& field = classRecord.FindField(value.key, found);
    if (!found)
        return false;
    value.field = &field;
    value.isReference = field.GetTypeInfo().IsPointer();
    return true;
}

// The encryption key never leaves the program; 0 means no encryption.
std::string Shown(const std::string& key, std::string text)
{
    return key == "KeyCode" && text != "0" ? std::string("********") : text;
}

// A reference reads as the object the field holds while that object is in
// the tree: its path would name a same-named sibling in front of it. One
// that is not (a placeholder of an unresolved reference) reads by its path.
void ReadField(KfCore::KfCoreManager& manager, KfOoBase* target, ApiFieldValue& field)
{
    std::string text = Selka::Selka2Converter::ToString(target, *field.field);
    if (!field.isReference) {
        field.text = Shown(field.key, ConvertApiValueName(field.key, text, StoredToScript));
        return;
    }
    Selka2Object* root = manager.GetRootObject();
    Selka2Object* referenced = Selka::GetReferencedObject(target, *field.field);
    if (root && referenced && IsLinkedUnder(root, referenced)) {
        field.object = dynamic_cast<KfOoBase*>(referenced);
        return;
    }
    if (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    field.object = root && !text.empty() ? dynamic_cast<KfOoBase*>(Selka::FindObjectByPath(root, text)) : nullptr;
}

// Why a rename was refused when the name is one a sibling of the same
// folder already has (compared as the name check compares); empty when the
// refusal had another reason.
std::string SiblingNameClash(const KfOoBase* target, const ApiFieldValue& field)
{
    const Selka2Object* parent = target->GetParent();
    if ((field.key != "SelkaName" && field.key != "DisplayName") || !parent)
        return {};
    const std::string name = QString::fromStdString(field.text).trimmed().toStdString();
    const TypeInfo& type = target->GetTypeInfo();
    const bool caseSensitive =
        type != TypeInfoOf<KfCore::KfOoWorkUnitFile>() && type != TypeInfoOf<KfCore::KfOoWorkUnitSubFolder>();
    for (const Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child != target &&
            Selka::StringEquals(QString::fromStdString(child->GetName()).trimmed().toStdString(), name, caseSensitive))
            return Fill("A sibling in the same folder already has the name \"%1\":", name) + " " +
                   KfApiMessage::GetTypeLabel(child->GetTypeInfo()) + " \"" +
                   const_cast<Selka2Object*>(child)->GetPath() + "\".";
    // A cue's name is also refused when any cue of its sheet has it, in any
    // letter case.
    if (dynamic_cast<const KfCore::KfOoCueSynthCue*>(target))
        if (Selka2Object* sheet = FindAncestorOfType<KfCore::KfOoCueSheet>(const_cast<KfOoBase*>(target), false, false))
            if (KfCore::KfOoCueSynthCue* other = KfCore::Utils::CueOfSheetNamed(sheet, name, target))
                return Fill("A cue of the same cue sheet already has the name \"%1\":", name) + " " +
                       KfApiMessage::GetTypeLabel(other->GetTypeInfo()) + " \"" + other->GetPath() + "\".";
    return {};
}

bool IsNameKey(const std::string& key) { return key == "SelkaName" || key == "DisplayName"; }

// Why a rename was refused: the sibling or cue that has the name, what the
// rename's checks said, or that the stored name is no field a script sets.
std::string RenameRefusal(const KfOoBase* target, const ApiFieldValue& field, const LoggedErrors& logged)
{
    if (!IsNameKey(field.key))
        return {};
    if (field.key == "SelkaName" && !KfAttributes::GetFieldDisplayAttribute(ClassOf(target), field.key))
        return Fill("\"%1\" is no field that scripts set:", field.key) + " " +
               Fill("the field \"%1\" renames the object.", "Name");
    const std::string reason = SiblingNameClash(target, field);
    return reason.empty() ? logged.Text() : reason;
}

} // namespace

void ApiGetValue::Reset()
{
    target_ = nullptr;
    fields_.clear();
}

bool ApiGetValue::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string name;
    std::string error;
    if (!ReadTargetAndFieldName(table, arguments, target_, name, error)) {
        SetErrorMessage(error);
        return false;
    }
    const ClassTypeInfo& classRecord = ClassOf(target_);
    ApiFieldValue field;
    field.name = name;
    field.key = GetFieldKeyFromApiFieldName(name, classRecord);
    if (!FindValueField(classRecord, field)) {
        SetErrorMessage(KfApiMessage::FieldNotAvailable(field.key));
        return false;
    }
    fields_.push_back(std::move(field));
    return true;
}

bool ApiGetValue::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    for (ApiFieldValue& field : fields_)
        ReadField(manager, target_, field);
    return true;
}

bool ApiGetValue::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    const ApiFieldValue& field = fields_.front();
    writer.Write("data", field.isReference ? table.GetObjectId(field.object) : field.text);
    return true;
}

bool ApiGetValues::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = ResolveTarget(table, arguments);
    if (!target_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    std::vector<std::string> names = GetJsonStringList(arguments, "field_names");
    if (names.empty())
        names = GetJsonStringList(arguments, "field");
    if (names.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified("Field name"));
        return false;
    }
    const ClassTypeInfo& classRecord = ClassOf(target_);
    for (const std::string& name : names) {
        ApiFieldValue field;
        field.name = name;
        field.key = GetFieldKeyFromApiFieldName(name, classRecord);
        if (!FindValueField(classRecord, field)) {
            SetErrorMessage(KfApiMessage::FieldNotAvailable(name));
            return false;
        }
        fields_.push_back(std::move(field));
    }
    return true;
}

bool ApiGetValues::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.BeginObject("data");
    for (const ApiFieldValue& field : fields_)
        writer.Write(field.name, field.isReference ? table.GetObjectId(field.object) : field.text);
    writer.EndObject();
    return true;
}

void ApiSetValue::Reset()
{
    target_ = nullptr;
    fields_.clear();
    namesFailedKey_ = false;
}

bool ApiSetValue::AddField(KfApiObjectTable& table, const std::string& name, const std::string& value)
{
    const ClassTypeInfo& classRecord = ClassOf(target_);
    ApiFieldValue field;
    field.name = name;
    field.key = GetFieldKeyFromApiFieldName(name, classRecord);
    field.text = ConvertApiValueName(field.key, value, ScriptToStored);
    if (!FindValueField(classRecord, field)) {
        SetErrorMessage(KfApiMessage::FieldNotAvailable(field.key));
        return false;
    }
    // An id the table does not know clears the reference.
    if (field.isReference)
        field.object = field.text.empty() ? nullptr : table.FindObject(field.text);
    fields_.push_back(std::move(field));
    return true;
}

bool ApiSetValue::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string name;
    std::string error;
    if (!ReadTargetAndFieldName(table, arguments, target_, name, error)) {
        SetErrorMessage(error);
        return false;
    }
    return AddField(table, name, GetJsonString(arguments, "value"));
}

bool ApiSetValue::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    for (const ApiFieldValue& field : fields_) {
        LoggedErrors logged(manager);
        const bool set = field.isReference ? SetValueSelka(sender, manager, target_, field.key, field.object)
                                           : SetValue(sender, manager, target_, field.key, field.text);
        if (!set) {
            const std::string reason = RenameRefusal(target_, field, logged);
            // The key and its reason read as one: "... DisplayName: why".
            SetErrorMessage(namesFailedKey_ ? KfApiMessage::FailedToSetValue() + " " + field.key +
                                                  (reason.empty() ? "" : ": " + reason)
                                            : WithReason(KfApiMessage::FailedToSetValue(), reason));
            return false;
        }
    }
    return true;
}

bool ApiSetValue::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

bool ApiSetValues::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    namesFailedKey_ = true;
    target_ = ResolveTarget(table, arguments);
    if (!target_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    auto pairs = GetJsonStringMap(arguments, "field_name_and_values");
    if (pairs.empty())
        pairs = GetJsonStringMap(arguments, "data");
    for (const auto& [name, value] : pairs)
        if (!AddField(table, name, value))
            return false;
    return true;
}

bool ApiGetUserSettings::ParseArguments(KfApiObjectTable&, KfApiJsonObject)
{
    return true;
}

bool ApiGetUserSettings::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    Selka2Object* root = manager.GetRootObject();
    if (!root) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoKestoForgeV2Root>()));
        return false;
    }
    for (Selka2Object* child = root->GetFirstChild(); child && !settings_; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfCore::KfOoUserSettings>())
            settings_ = dynamic_cast<KfOoBase*>(child);
    if (settings_)
        return true;
    SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoUserSettings>()));
    return false;
}

bool ApiGetUserSettings::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(settings_));
    return true;
}

void ApiGetActualValue::Reset()
{
    target_ = nullptr;
    config_ = nullptr;
    key_.clear();
    text_.clear();
}

bool ApiGetActualValue::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = ResolveTarget(table, arguments);
    if (!target_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    const std::string name = GetJsonString(arguments, "field_name");
    if (name.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified("Field name"));
        return false;
    }
    const ClassTypeInfo& classRecord = ClassOf(target_);
    key_ = GetFieldKeyFromApiFieldName(name, classRecord);
    if (!classRecord.HasField(key_)) {
        SetErrorMessage(KfApiMessage::FieldNotAvailable(key_));
        return false;
    }
    const std::string configId = GetJsonString(arguments, "target_config");
    if (configId.empty())
        return true;
    config_ = dynamic_cast<KfCore::KfOoTargetConfigBase*>(table.FindObject(configId));
    if (config_)
        return true;
    SetErrorMessage(KfApiMessage::SpecifiedButNotFound("target_config"));
    return false;
}

namespace {

template <class T>
T* ChildOfExactly(Selka2Object* parent)
{
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<T>())
            return static_cast<T*>(child);
    return nullptr;
}

KfCore::KfOoTargetConfigBase* CurrentTargetConfig(Selka2Object* root)
{
    if (auto* settings = ChildOfExactly<KfCore::KfOoUserSettings>(root))
        if (settings->GetCurrentTargetConfig())
            return settings->GetCurrentTargetConfig();
    auto* folder = ChildOfExactly<KfCore::KfOoTargetConfigFolder>(ChildOfExactly<KfCore::KfOoGlobalFolder>(root));
    for (Selka2Object* child = folder ? folder->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (auto* config = dynamic_cast<KfCore::KfOoTargetConfigBase*>(child))
            return config;
    return nullptr;
}

} // namespace

bool ApiGetActualValue::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    if (!config_)
        config_ = CurrentTargetConfig(manager.GetRootObject());
    auto* material = dynamic_cast<KfCore::KfOoWaveformEncodeParamCommon*>(target_);
    const bool computed =
        material && (key_ == "StreamType" || key_ == "EncodeType" || key_ == "XpaQuality" || key_ == "OutputPort");
    if (!computed) {
        text_ = Shown(key_, ConvertApiValueName(key_, Selka::Selka2Converter::FieldToString(target_, ClassOf(target_), key_),
                                                StoredToScript));
        return true;
    }
    if (key_ != "OutputPort" && !config_) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoTargetConfigBase>()));
        return false;
    }
    namespace Encode = KfEncodeCacheUtility;
    int value = 0;
    if (key_ == "StreamType")
        value = static_cast<int>(Encode::GetEffectiveStreamType(*material, *config_));
    else if (key_ == "EncodeType")
        value = static_cast<int>(Encode::GetEffectiveEncodeType(*material, *config_));
    else if (key_ == "XpaQuality")
        value = static_cast<int>(Encode::GetEffectiveXpaQuality(*material, *config_));
    else
        value = static_cast<int>(material->GetOutputPortTypeActual());
    bool found = false;
    const Reflection::Field& field = ClassOf(target_).FindField(key_, found);
    text_ = ConvertApiValueName(key_, EnumTypeInfo::GetString(field.GetTypeInfo(), value), StoredToScript);
    return true;
}

bool ApiGetActualValue::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", text_);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
