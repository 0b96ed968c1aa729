// Relink of the live plug-in instances behind the custom DSP effects, the IR
// reverbs and the instrument tracks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectDspSettingsUtility.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/core/EffectPluginManager.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;
using namespace ReLink;

namespace {

// The preview renderer's format when the current target does not give one.
constexpr std::int32_t kDefaultChannelCount = 8;
constexpr std::int32_t kDefaultSamplingRate = 48000;

// Only the names decide: values that differ are the project's own settings.
bool HasSameParameterNames(const FloatFieldValues& stored, const std::vector<std::pair<std::string, float>>& live)
{
    return std::equal(stored.begin(), stored.end(), live.begin(), live.end(),
                      [](const auto& entry, const auto& liveEntry) { return entry.key == liveEntry.first; });
}

// The current target's preview format, or the default one.
void ApplyPreviewFormat(EffectPluginManager& manager, Selka2Object* root)
{
    std::int32_t channels = kDefaultChannelCount;
    std::int32_t rate = kDefaultSamplingRate;
    auto* settings = FindChildObject<KfOoUserSettings>(root, false, true);
    // An unresolved target is a childless placeholder and gives the default.
    const KfOoTargetConfigBase* target = settings ? settings->GetCurrentTargetConfig() : nullptr;
    if (const auto* preview = FindChildObject<KfOoPreviewConfig>(target, false, true)) {
        channels = preview->GetKsrOutputChannels();
        rate = preview->GetKsrOutputSamplingRate();
    }
    manager.SetAudioFormat(channels, rate);
}

// An id the manager holds no instance for (a file may carry one) is none.
// Kept, it would name whichever instance is made next under it: the IR
// reverb's made below would get another effect's state or parameters.
void DropIdsWithoutInstance(const EffectPluginManager& manager, const std::vector<KfOoDspFxCustomPlugin*>& plugins)
{
    for (KfOoDspFxCustomPlugin* plugin : plugins)
        if (plugin->GetFxInstanceID() != 0 && LiveInstanceOf(manager, plugin) == 0)
            plugin->SetFxInstanceID(0);
}

void RefreshParameterLists(EffectPluginManager& manager, const std::vector<KfOoDspFxCustomPlugin*>& plugins)
{
    for (KfOoDspFxCustomPlugin* plugin : plugins) {
        // A sound-renderer effect writes its list from its own fields.
        if (dynamic_cast<KfOoDspFxCustomPluginKsr*>(plugin))
            continue;
        const std::uint64_t instance = LiveInstanceOf(manager, plugin);
        if (instance == 0)
            continue;
        auto live = KfObjectUtility::GetPluginParameterList(&manager, instance);
        if (HasSameParameterNames(plugin->GetParameters(), live))
            continue;
        FloatFieldValues parameters;
        parameters.reserve(live.size());
        for (auto& [name, value] : live)
            parameters.emplace_back(std::move(name), value);
        // Straight into the object: a load records no edit.
        plugin->SetParameters(std::move(parameters));
    }
}

// The project's IR reverb folder object and the directory beside the project
// file that it names. Without a project file path neither is made: the
// directory would land at the top of the file system.
void CreateIRReverbFolder(Selka2Object* root)
{
    const auto* project = FindChildObject<KfOoProjectV2>(root, false, true);
    const std::string projectFile = project ? project->GetProjectFilePath() : std::string();
    if (projectFile.empty())
        return;
    const std::string directory = GetIRReverbFolderPath(projectFile);
    if (!FileUtility::Exists(directory))
        FileUtility::CreateDirectories(directory);
    KfProjectGenerator::CreateIRReverbItemFolder(root);
}

void PushIRLists(KfCoreManager* core, EffectPluginManager& manager, Selka2Object* root, const Selka2Object* settingFolder)
{
    bool folderChecked = false;
    for (KfOoDspSetting* setting : FindChildObjects<KfOoDspSetting>(settingFolder, false, false)) {
        for (KfOoDspBus* bus : FindBelow<KfOoDspBus>(setting, true)) {
            for (KfOoDspFxIRReverb* reverb : FindBelow<KfOoDspFxIRReverb>(bus, false)) {
                if (reverb->GetFxInstanceID() == 0)
                    KfObjectUtility::AssignEffectPluginInstance(&manager, reverb);
                if (!folderChecked) {
                    folderChecked = true;
                    if (!FindChildObject<KfOoIRReverbItemFolder>(root, false, true))
                        CreateIRReverbFolder(root);
                }
                const auto instance = static_cast<std::uint64_t>(std::max(reverb->GetFxInstanceID(), 0));
                manager.RestorePluginState(instance, false, KfProjectDspSettingsUtility::CreateIRReverbXMLState(core, reverb));
                reverb->SetPluginStateRestored(true);
            }
        }
    }
}

} // namespace

bool KfProjectReLink::ReLinkDspFxCustomPlugin()
{
    // Custom effects get live instances where an editor previews them; the
    // command line, the one program here that loads projects, makes none.
    // The IR reverbs get theirs from the plug-in state pass.
    return true;
}

bool KfProjectReLink::ReLinkDspFxPluginState()
{
    EffectPluginManager* manager = coreManager_ ? coreManager_->GetEffectPluginManager() : nullptr;
    if (!manager)
        return true;
    Selka2Object* root = GetRootObject();
    auto* settingFolder = GlobalChild<KfOoDspSettingFolder>(*this);
    const auto plugins = FindBelow<KfOoDspFxCustomPlugin>(settingFolder, true);

    ApplyPreviewFormat(*manager, root);
    DropIdsWithoutInstance(*manager, plugins);
    RefreshParameterLists(*manager, plugins);
    PushIRLists(coreManager_, *manager, root, settingFolder);
    for (const KfOoDspFxCustomPlugin* plugin : plugins)
        // Own-format plug-ins keep their values in the instance's state.
        if (plugin->GetDspFxPluginType() != DspFxPluginType::QivKFXPlugin)
            ApplyPluginParameters(manager, plugin);
    return true;
}

bool KfProjectReLink::ReLinkInstrumentPlugin(const std::vector<KfOoCueSheet*>& cueSheets)
{
    EffectPluginManager* manager = coreManager_ ? coreManager_->GetEffectPluginManager() : nullptr;
    for (KfOoCueSheet* sheet : cueSheets) {
        for (KfOoCueSynthInstrumentPluginTrack* track :
             FindBelow<KfOoCueSynthInstrumentPluginTrack>(sheet, true)) {
            if (track->GetBoundPluginId() != 0)
                continue;
            const std::uint64_t id =
                manager ? manager->GetPluginIDWithCreatePluginIntance(track->GetEffectName(), track->GetVendorName(),
                                                                      track->GetPluginFormatCode(),
                                                                      track->GetPluginFileHash())
                        : 0;
            track->SetBoundPluginId(static_cast<int>(id));
            if (id == 0)
                AddLog(KfLogWarning,
                       FillArguments(Tr("[ReLink] Not found Plugin (%1/%2) \""),
                                     {track->GetVendorName(), track->GetEffectName()}) +
                           LocalPathOf(track) + "\"");
        }
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
