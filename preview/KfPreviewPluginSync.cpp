#include "preview/KfPreviewPluginSync.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/components/NotifyEventArgs.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectDspSettingsUtility.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectQueryUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

Selka::Selka2Variant ValueOf(const Reflection::Field& field, const Selka::Selka2Object* object)
{
    if (!field.HasGetter())
        throw std::runtime_error("ERROR! Filed getter is undefined");
    return Selka::Selka2Variant(field.GetTypeInfo(), field.GetTypedValue(object, field.GetTypeInfo()));
}

// The typed fields of the effect's class that stand for plug-in parameters:
// those named like an entry of either list.
std::vector<const Reflection::Field*> ParameterFields(const KfOoDspFxCustomPlugin* effect,
                                                      const FloatFieldValues& stored, const FloatFieldValues& live)
{
    std::vector<const Reflection::Field*> fields;
    const ClassTypeInfo& type = GetClassTypeInfo(effect->GetTypeInfo());
    for (const FloatFieldValues* list : {&stored, &live})
        for (const auto& entry : *list) {
            bool found = false;
            const Reflection::Field& field = type.FindField(entry.key, found);
            if (found && entry.key != "Parameters" && std::find(fields.begin(), fields.end(), &field) == fields.end())
                fields.push_back(&field);
        }
    return fields;
}

std::vector<std::string> SortedIRItemNames(Selka::Selka2Object* root)
{
    std::vector<std::string> names;
    auto* folder = FindChildObject<KfOoIRReverbItemFolder>(root, false, false);
    for (KfOoIRReverbItem* item : FindChildObjects<KfOoIRReverbItem>(folder, false, false))
        names.push_back(item->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void SyncCustomPluginParameters(KfCoreManager* core, KfOoDspFxCustomPlugin* effect)
{
    EffectPluginManager* plugins = core != nullptr ? core->GetEffectPluginManager() : nullptr;
    if (effect == nullptr || plugins == nullptr)
        return;
    const std::uint64_t instance = LiveInstanceOf(*plugins, effect);
    if (instance == 0)
        return;
    FloatFieldValues live;
    for (auto& [name, value] : KfCore::KfObjectUtility::GetPluginParameterList(plugins, instance))
        live.emplace_back(std::move(name), value);
    const FloatFieldValues stored = effect->GetParameters();
    if (KfCore::KfObjectUtility::IsSamePluginParameterList(stored, live))
        return;

    // Keyed by field identity, so each field is handed on once.
    std::map<const Reflection::Field*, Selka::Selka2Variant> before;
    for (const Reflection::Field* field : ParameterFields(effect, stored, live))
        before.emplace(field, ValueOf(*field, effect));

    const Reflection::Field& parameters = GetClassTypeInfo(effect->GetTypeInfo()).GetField("Parameters");
    core->SetFieldValue(Core::UpdateObjectData(effect, "Parameters", parameters.GetTypeInfo(),
                                         Selka::Selka2Variant(parameters.GetTypeInfo(), &live),
                                         Selka::Selka2Variant(parameters.GetTypeInfo(), &stored)),
                        nullptr);
    for (const auto& [field, old] : before) {
        const Selka::Selka2Variant now = ValueOf(*field, effect);
        if (!(now == old))
            KfProjectDspSettingsUtility::SetValueToDspItemList(core, nullptr, effect, field->GetKey(), now, old);
    }
}

void UpdateIRReverbParameters(KfCoreManager* core, KfOoDspFxIRReverb* effect)
{
    EffectPluginManager* plugins = core != nullptr ? core->GetEffectPluginManager() : nullptr;
    Selka::Selka2Object* root = core != nullptr ? core->GetRootObject() : nullptr;
    if (effect == nullptr || plugins == nullptr || root == nullptr)
        return;
    const std::vector<std::string> oldNames = SortedIRItemNames(root);
    std::vector<std::string> newNames;
    KfProjectDspSettingsUtility::UpdateIRListFromPluginState(core, effect, newNames);
    std::sort(newNames.begin(), newNames.end());
    const PluginChunk irList = plugins->GetPluginState(LiveInstanceOf(*plugins, effect), false);

    // What each IR reverb selected before the list changed.
    std::map<KfOoDspFxIRReverb*, std::string> selected;
    const auto selectedBefore = [&](KfOoDspFxIRReverb* reverb) -> const std::string& {
        auto it = selected.find(reverb);
        if (it == selected.end())
            it = selected.emplace(reverb, KfProjectDspSettingsUtility::GetSelectedIRName(core, reverb, oldNames)).first;
        return it->second;
    };

    Core::UpdateObjectList changes;
    auto* folder = FindParentObject<KfOoDspSettingFolder>(effect, false, false);
    for (KfOoDspFxIRReverb* reverb : FindChildObjects<KfOoDspFxIRReverb>(folder, true, false)) {
        const std::string& name = selectedBefore(reverb);
        const auto at = std::find(newNames.begin(), newNames.end(), name);
        float index = 0.0F;
        if (!name.empty() && at != newNames.end() && newNames.size() > 1)
            index = static_cast<float>(at - newNames.begin()) / static_cast<float>(newNames.size() - 1);
        changes.emplace_back(reverb, "IrIndex", index, reverb->GetIrIndex());
    }
    for (KfOoDspFxCustomPlugin* plugin :
         KfSearchObjectUtility::CollectCustomPluginEffects(FindChildObject<KfOoUserSettings>(root, false, false)))
        if (auto* reverb = dynamic_cast<KfOoDspFxIRReverb*>(plugin))
            plugins->RestorePluginState(
                LiveInstanceOf(*plugins, reverb), false,
                KfProjectDspSettingsUtility::ApplyIRReverbParametersToState(core, reverb, irList, selectedBefore(reverb)));

    core->BeginUpdate("Update IRReverb Parameters");
    if (!changes.empty())
        core->SetFieldValues(std::move(changes), nullptr);
    core->EndUpdate();
}

void SyncPluginParameters(KfCoreManager* core)
{
    EffectPluginManager* plugins = core != nullptr ? core->GetEffectPluginManager() : nullptr;
    Selka::Selka2Object* root = core != nullptr ? core->GetRootObject() : nullptr;
    if (plugins == nullptr || root == nullptr)
        return;
    const std::vector<KfOoDspFxCustomPlugin*> effects =
        KfSearchObjectUtility::CollectCustomPluginEffects(FindChildObject<KfOoUserSettings>(root, false, false));
    const auto guarded = [&](const auto& step) {
        try {
            step();
        } catch (const std::exception& error) {
            core->SendLogs(nullptr, 3, error.what());
        }
    };
    core->SuspendUndo();
    KfOoDspFxIRReverb* notifying = nullptr;
    for (KfOoDspFxCustomPlugin* effect : effects) {
        auto* reverb = dynamic_cast<KfOoDspFxIRReverb*>(effect);
        const std::uint64_t instance = reverb != nullptr ? LiveInstanceOf(*plugins, reverb) : 0;
        if (instance == 0)
            continue;
        guarded([&] {
            const auto parameters = KfCore::KfObjectUtility::GetPluginParameterList(plugins, instance);
            for (const auto& [name, value] : parameters)
                if (name == "NotifyUpdateIRWaves" && value == 1.0F)
                    notifying = reverb;
        });
        if (notifying != nullptr)
            break;
    }
    for (KfOoDspFxCustomPlugin* effect : effects) {
        if (LiveInstanceOf(*plugins, effect) == 0 ||
            (notifying != nullptr && dynamic_cast<KfOoDspFxIRReverb*>(effect) != nullptr))
            continue;
        guarded([&] { SyncCustomPluginParameters(core, effect); });
    }
    if (notifying != nullptr)
        guarded([&] { UpdateIRReverbParameters(core, notifying); });
    core->ResumeUndo();
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
