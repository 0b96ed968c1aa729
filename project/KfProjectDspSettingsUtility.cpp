#include "project/KfProjectDspSettingsUtility.h"

#include "framework/components/UpdateObjectData.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using Selka::Selka2Variant;

namespace {

constexpr const char* kSideChainInputBus = "SideChainInputBus";

// The field's current value; throws when the field has no getter.
Selka2Variant CurrentValue(const Reflection::Field& field, const Selka2Object* object)
{
    return Selka2Variant(field.GetTypeInfo(), field.GetTypedValue(object, field.GetTypeInfo()));
}

// The bus that a value of a bus reference field names; null for any other value.
const Selka2Object* ReferredObject(const Selka2Variant& value)
{
    if (value.GetKind() != Selka2Variant::KindObject)
        return nullptr;
    return *static_cast<Selka2Object* const*>(value.ValuePtr());
}

// The bus of that object name directly in the setting or snapshot that holds
// the counterpart's bus; null when there is none.
Selka2Object* SameNamedBusBeside(const Selka2Object* counterpart, const std::string& name)
{
    const Selka2Object* bus = counterpart->GetParent();
    const Selka2Object* holder = bus ? bus->GetParent() : nullptr;
    for (Selka2Object* child = holder ? holder->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (dynamic_cast<KfOoDspBus*>(child) && child->GetName() == name)
            return child;
    return nullptr;
}

std::string DisplayNameOf(const Selka2Object* object)
{
    const auto* base = dynamic_cast<const KfOoBase*>(object);
    return base ? base->GetDisplayName() : object->GetName();
}

} // namespace

bool KfProjectDspSettingsUtility::IsDspItemListField(Object* object, const std::string& fieldKey)
{
    KfOoDspSetting* setting = object ? GetOwningDspSetting(object) : nullptr;
    if (!setting || !FindChildObject<KfOoDspSettingSnapshot>(setting, false, false))
        return false;
    if (dynamic_cast<KfOoDspBus*>(object))
        return fieldKey == "DisplayName" || fieldKey == "SelkaName";
    if (dynamic_cast<KfOoDspBusLink*>(object))
        return fieldKey == "BusSendType" || fieldKey == "BusSend";
    if (auto* parameter = dynamic_cast<KfOoDspFxParamBase*>(object))
        return parameter->IsSnapshotCommonField(fieldKey);
    if (auto* effect = dynamic_cast<KfOoDspFxBase*>(object))
        return effect->IsSnapshotCommonField(fieldKey);
    return false;
}

KfOoDspBus* KfProjectDspSettingsUtility::FindSendDestination(const Object* holder, const std::string& busName)
{
    if (!holder)
        return nullptr;
    if (KfOoDspBus* own = FindDspBusByName(holder, busName))
        return own;
    const Object* setting = holder->GetParent();
    if (holder->GetTypeInfo() != TypeInfoOf<KfOoDspSettingSnapshot>() || !setting ||
        setting->GetTypeInfo() != TypeInfoOf<KfOoDspSetting>())
        return nullptr;
    return FindDspBusByName(setting, busName);
}

bool KfProjectDspSettingsUtility::SetValueToDspItemList(KfCoreManager* core, Core::ComponentBase* sender,
                                                        const Core::UpdateObjectData& change)
{
    return SetValueToDspItemList(core, sender, change.GetObject(), change.GetFieldName(), change.GetNewValue(),
                                 change.GetOldValue());
}

bool KfProjectDspSettingsUtility::SetValueToDspItemList(KfCoreManager* core, Core::ComponentBase* sender,
                                                        Object* object, const std::string& fieldKey,
                                                        const Selka2Variant& newValue, const Selka2Variant& oldValue)
{
    if (!core || !object)
        return false;
    std::vector<Object*> counterparts;
    GetDspItemList(object, counterparts);
    const bool givenOldValue = oldValue.GetKind() != Selka2Variant::KindEmpty;
    const Selka2Object* referredBus = fieldKey == kSideChainInputBus ? ReferredObject(newValue) : nullptr;

    Core::UpdateObjectList records;
    std::vector<KfOoDspFxCustomPluginKsr*> plugins;
    try {
        bool known = false;
        const Reflection::Field& field = GetClassTypeInfo(object->GetTypeInfo()).FindField(fieldKey, known);
        for (Object* counterpart : counterparts) {
            Selka2Variant value = newValue;
            if (referredBus)
                value = Selka2Variant(SameNamedBusBeside(counterpart, referredBus->GetName()));
            records.emplace_back(counterpart, fieldKey, field.GetTypeInfo(), std::move(value),
                                 givenOldValue ? oldValue : CurrentValue(field, counterpart));
            auto* plugin = referredBus ? nullptr : dynamic_cast<KfOoDspFxCustomPluginKsr*>(counterpart);
            if (!plugin)
                continue;
            plugins.push_back(plugin);
            const std::string bound = plugin->GetParameterBoundByConfig(fieldKey);
            if (bound.empty())
                continue;
            const Reflection::Field& boundField = GetClassTypeInfo(plugin->GetTypeInfo()).GetField(bound);
            const Selka2Variant boundValue = CurrentValue(boundField, plugin);
            // The bound parameter follows only when the new bound leaves it outside.
            if (plugin->CheckFieldValue(fieldKey, newValue) != FieldCheckInvalidValue)
                continue;
            records.emplace_back(plugin, bound, boundField.GetTypeInfo(), newValue, boundValue);
            const Selka2Object* bus = plugin->GetParent();
            const Selka2Object* holder = bus ? bus->GetParent() : nullptr;
            core->SendLogs(sender, KfLogInfo,
                           FillArguments(TranslateProjectText("The %1 \"%2\" value on the %3 side has been updated to "
                                                              "\"%4 -> %5\" by updating the \"%6\" of the %1."),
                                         {DisplayNameOf(plugin), bound, holder ? holder->GetName() : std::string(),
                                          boundValue.ToString(), newValue.ToString(), fieldKey}));
        }
        // A field the class does not know changes nothing.
        if (!known)
            return true;
    } catch (const Qivx::FrameworkError&) {
        // A current value that cannot be read: nothing is handed over.
        return false;
    }
    if (!records.empty())
        core->SetFieldValues(std::move(records), sender);
    // Built from the fields once they carry the new values, so that the
    // plug-in's list does not keep the old ones.
    for (KfOoDspFxCustomPluginKsr* plugin : plugins)
        plugin->BuildParameters();
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
