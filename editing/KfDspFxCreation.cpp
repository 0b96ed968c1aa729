#include "editing/KfDspFxCreation.h"

#include <algorithm>

#include <QCoreApplication>

#include "editing/KfCreationShared.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfProjectFileRemoval.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfDspSettingsUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectDspSettingsUtility.h"
#include "project/KfProjectGenerator.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectBaseNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

constexpr int kBandCount = 32;
constexpr int kErrorLevel = 4;

template <class Filter, class Make>
bool AppendBands(Selka2Object* effect, Make make)
{
    for (int band = 1; band <= kBandCount; ++band) {
        Filter* filter = make(band);
        if (!filter || !Selka::AppendChild(effect, filter)) {
            Selka::DeleteTree(filter);
            return false;
        }
    }
    return true;
}

// The first direct bus child of the node with that name.
KfOoDspBus* FindBusNamed(Selka2Object* node, const std::string& busName)
{
    return dynamic_cast<KfOoDspBus*>(Selka::FindChildIf(
        node,
        Selka::NodePredicate(
            [&](Selka2Object* child) { return dynamic_cast<KfOoDspBus*>(child) && child->GetName() == busName; }),
        false));
}

std::vector<Selka2Object*> SnapshotsOf(Selka2Object* setting)
{
    std::vector<Selka2Object*> snapshots;
    for (Selka2Object* child = setting->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfOoDspSettingSnapshot>())
            snapshots.push_back(child);
    return snapshots;
}

using PluginParameters = std::vector<std::pair<std::string, float>>;

void Append(FloatFieldValues& entries, const PluginParameters& parameters)
{
    for (const auto& [name, value] : parameters)
        entries.emplace_back(name, value);
}

FloatFieldValues AsEntries(const PluginParameters& parameters)
{
    FloatFieldValues entries;
    Append(entries, parameters);
    return entries;
}

// The project's IR folder, made when missing: the IR list that the reverb's
// instance is given is read from it.
void PrepareIRReverbFolder(KfCoreManager* core)
{
    Selka2Object* root = core->GetRootObject();
    if (!root)
        return;
    auto* folder = FindChildObject<KfOoIRReverbItemFolder>(root, false, false);
    if (!folder) {
        folder = KfProjectGenerator::CreateIRReverbItemFolder(root);
        if (!folder)
            return;
        folder->SetIsEdited(true);
    }
    // The folder's path is project data: a directory is made for it only
    // inside the project's own folder.
    const std::string& directory = folder->GetIRFolderAbsolutePath();
    if (!directory.empty() && !FileUtility::Exists(directory) &&
        IsPathInsideFolder(directory, GetOpenProjectDirectory(core)))
        FileUtility::CreateDirectories(directory);
}

// Gives the reverb's instance the project's IR list.
void RestoreIRList(KfCoreManager* core, KfOoDspFxIRReverb* reverb, bool prepareFolder)
{
    EffectPluginManager* manager = core ? core->GetEffectPluginManager() : nullptr;
    if (!manager)
        return;
    if (prepareFolder)
        PrepareIRReverbFolder(core);
    const auto instance = static_cast<std::uint64_t>(std::max(reverb->GetFxInstanceID(), 0));
    manager->RestorePluginState(instance, false, KfProjectDspSettingsUtility::CreateIRReverbXMLState(core, reverb));
    reverb->SetPluginStateRestored(true);
}

// Fills a plug-in effect from the manager's entry for "vendor/name"; false
// for a name of another shape or a plug-in that is not listed.
bool SetUpPlugin(KfCoreManager* core, KfOoDspFxCustomPlugin* plugin, const std::string& requestedName)
{
    const std::size_t slash = requestedName.find('/');
    if (slash == std::string::npos || requestedName.find('/', slash + 1) != std::string::npos)
        return false;
    EffectPluginManager* manager = core ? core->GetEffectPluginManager() : nullptr;
    if (!manager)
        return false;
    const auto& entries = manager->GetPluginList();
    auto entry = Utils::FindPluginInformation(entries, requestedName.substr(0, slash), requestedName.substr(slash + 1));
    if (entry == entries.end())
        return false;
    plugin->SetEffectName(entry->effectName);
    plugin->SetVendorName(entry->vendorName);
    plugin->SetDspFxPluginType(static_cast<DspFxPluginType>(entry->pluginType));
    plugin->SetPluginFileHash(entry->pluginFileHash);
    const std::uint64_t instance = KfObjectUtility::AssignEffectPluginInstance(manager, plugin);
    // An outside library's name becomes an object name only through the
    // name rules.
    plugin->SetName(SanitizeImportedName(entry->effectName));
    plugin->SetParameters(AsEntries(KfObjectUtility::GetPluginParameterList(manager, instance)));
    if (entry->pluginType == kEffectPluginOwnFormat) {
        // The own format describes its configuration apart from its
        // parameters; both go after what the effect already holds.
        FloatFieldValues config = plugin->GetConfigParameters();
        FloatFieldValues parameters = plugin->GetParameters();
        Append(config, manager->GetConfigParameterDescriptions(instance));
        Append(parameters, manager->GetParameterDescriptions(instance));
        plugin->SetConfigParameters(std::move(config));
        plugin->SetParameters(std::move(parameters));
    }
    if (auto* reverb = dynamic_cast<KfOoDspFxIRReverb*>(plugin))
        RestoreIRList(core, reverb, true);
    else if (!IsDspFxCustomPluginKsr(plugin))
        plugin->SetDisplayName(entry->effectName);
    return true;
}

// A clone is a new object: it and everything below it get new identities.
void RenewUniqueIds(Selka2Object* node)
{
    if (auto* object = dynamic_cast<KfOoBase*>(node)) {
        qiv_uuid id;
        qiv_uuid::Create(id);
        object->SetOoUniqId(id);
    }
    for (Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        RenewUniqueIds(child);
}

void ReportMissingDestination(KfCoreManager* core, Core::ComponentBase* sender)
{
    core->SendLogs(sender, kErrorLevel,
                   QCoreApplication::translate("Utils", "Failed to create BusLink. Destination bus is not found.")
                       .toStdString());
}

// One item of the type, named, its bus send pointed at the destination.
Selka2Object* MakeSettingItem(KfCoreManager* core, const TypeInfo& type, const std::string& name,
                              Selka2Object* destination, Core::ComponentBase* sender)
{
    bool registered = false;
    const ClassTypeInfo& classRecord = GetClassTypeInfo(type, registered);
    if (!registered)
        return nullptr;
    Selka2Object* item = type.IsDerivedFrom(TypeInfoOf<KfOoDspFxBase>())
                             ? KfProjectGenerator::CreateDspFx(classRecord.GetName(), "")
                             : Selka::CreateObjectByTypeName(classRecord.GetName());
    if (!item)
        return nullptr;
    item->SetName(name);
    if (auto* link = dynamic_cast<KfOoDspBusLink*>(item)) {
        if (auto* bus = dynamic_cast<KfOoDspBus*>(destination))
            link->SetBusSend(bus);
        else
            ReportMissingDestination(core, sender);
    }
    return item;
}

} // namespace

namespace Utils {

KfOoDspBus* TwinSendDestination(const Selka2Object* twinSource, const KfOoDspBus* destination)
{
    return destination && twinSource
               ? KfProjectDspSettingsUtility::FindSendDestination(twinSource->GetParent(), destination->GetName())
               : nullptr;
}

KfOoDspFxBase* MakeDspFx(KfCoreManager* coreManager, const std::string& className, const std::string& uniqueName,
                         const std::string& requestedName)
{
    auto* effect = dynamic_cast<KfOoDspFxBase*>(KfProjectGenerator::CreateDspFx(className, uniqueName));
    if (!effect)
        return nullptr;
    bool built = true;
    if (effect->GetTypeInfo() == TypeInfoOf<KfOoDspFx32BandEQ>())
        built = AppendBands<KfOoDspFx32BandEQFilter>(effect, &KfProjectGenerator::Create32BandEQFilter);
    else if (effect->GetTypeInfo() == TypeInfoOf<KfOoDspFxChannelSplitEQ>())
        built = AppendBands<KfOoDspFxChannelSplitEQFilter>(effect, &KfProjectGenerator::CreateChannelSplitEQFilter);
    if (built && IsDspFxCustomPlugin(effect))
        built = SetUpPlugin(coreManager, static_cast<KfOoDspFxCustomPlugin*>(effect), requestedName);
    if (!built) {
        Selka::DeleteTree(effect);
        return nullptr;
    }
    return effect;
}

KfOoDspFxBase* CreateObject_KfOoDspFxBase(KfCoreManager* coreManager, KfOoDspSetting* setting,
                                          const std::string& busName, const TypeInfo& effectType,
                                          Core::ComponentBase* sender)
{
    if (!coreManager || !setting)
        return nullptr;
    const QString name = QString::fromStdString(KfObjectBaseNames::GetBaseName(effectType, -1));
    auto create = [&](Selka2Object* bus) {
        return dynamic_cast<KfOoDspFxBase*>(
            CreateObjectUtility(coreManager, bus, effectType, name, -1, 0.0, sender, nullptr));
    };
    coreManager->BeginUpdate("Create Dsp Fx");
    coreManager->SuspendNotifyEvent();
    KfOoDspBus* bus = FindBusNamed(setting, busName);
    KfOoDspFxBase* effect = bus ? create(bus) : nullptr;
    Core::ObjectList created;
    if (effect) {
        created.push_back(effect);
        for (Selka2Object* snapshot : SnapshotsOf(setting))
            if (KfOoDspBus* twin = FindBusNamed(snapshot, busName))
                if (KfOoDspFxBase* copy = create(twin))
                    created.push_back(copy);
    }
    coreManager->ResumeNotifyEvent();
    coreManager->EndUpdate();
    if (effect)
        coreManager->NotifyCreateObjects(sender, std::move(created));
    return effect;
}

KfOoDspFxCustomPlugin* CreateObject_KfOoDspFxCustomPlugin(KfCoreManager* coreManager, KfOoDspSetting* setting,
                                                          const std::string& busName, const TypeInfo& effectType,
                                                          const std::string& vendor, const std::string& pluginName,
                                                          Core::ComponentBase* sender)
{
    if (!coreManager || !setting)
        return nullptr;
    const std::vector<Selka2Object*> snapshots = SnapshotsOf(setting);
    coreManager->BeginUpdate("Create Dsp Fx");
    KfOoDspBus* bus = FindBusNamed(setting, busName);
    auto* effect = bus ? dynamic_cast<KfOoDspFxCustomPlugin*>(
                             CreateObjectUtility(coreManager, bus, effectType,
                                                 QString::fromStdString(vendor + "/" + pluginName), -1, 0.0, sender,
                                                 nullptr))
                       : nullptr;
    if (effect) {
        for (Selka2Object* snapshot : snapshots) {
            KfOoDspBus* twin = FindBusNamed(snapshot, busName);
            if (!twin)
                continue;
            auto* clone = dynamic_cast<KfOoDspFxCustomPlugin*>(Selka::CloneTree(effect, true));
            if (!clone)
                continue;
            KfObjectUtility::AssignEffectPluginInstance(coreManager->GetEffectPluginManager(), clone);
            RenewUniqueIds(clone);
            if (auto* reverb = dynamic_cast<KfOoDspFxIRReverb*>(clone))
                RestoreIRList(coreManager, reverb, false);
            AddOrDiscard(coreManager, twin, clone, sender);
        }
    }
    coreManager->EndUpdate();
    return effect;
}

Selka2Object* CreateDspSettingItem(KfCoreManager* coreManager, Selka2Object* parent, const TypeInfo& createType,
                                   Selka2Object* destination, Core::ComponentBase* sender, const std::string& name)
{
    if (!coreManager || !parent)
        return nullptr;
    const std::string base = name.empty() ? KfObjectBaseNames::GetBaseName(createType, -1) : name;
    const std::string unique = MakeUniqueChildName(parent, base);
    coreManager->BeginUpdate("");
    Selka2Object* item = MakeSettingItem(coreManager, createType, unique, destination, sender);
    if (item && !AddOrDiscard(coreManager, parent, item, sender))
        item = nullptr;
    if (item) {
        std::vector<Selka2Object*> counterparts;
        KfDspSettingsUtility::GetDspItemList(parent, counterparts);
        for (Selka2Object* counterpart : counterparts) {
            Selka2Object* twin =
                MakeSettingItem(coreManager, createType, MakeUniqueChildName(counterpart, unique),
                                TwinSendDestination(counterpart, dynamic_cast<KfOoDspBus*>(destination)), sender);
            AddOrDiscard(coreManager, counterpart, twin, sender);
        }
    }
    coreManager->EndUpdate();
    return item;
}

std::vector<CustomPluginSubInformation>::const_iterator
FindPluginInformation(const std::vector<CustomPluginSubInformation>& entries, const std::string& vendor,
                      const std::string& name)
{
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        if (entry->vendorName == vendor && entry->effectName == name)
            return entry;
    return entries.end();
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
