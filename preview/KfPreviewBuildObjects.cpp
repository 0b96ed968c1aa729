#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "build/orchestration/KfSoundProgramCueSheet.h"
#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjects.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectSave.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"

// What a preview builds that the project does not hold as it is: the cue of
// a single material, the cue sheets of sound-program banks, the cues a
// preview takes along, and the records of the mixers' plug-in effects.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr const char* kPreviewMaterialInfoName = "__qiv_preview_WorkUnit_MaterialInfo";
constexpr const char* kPreviewCueSheetPrefix = "__qiv_preview_previewCueSheet_";
constexpr const char* kBankCueSheetPrefix = "__pcs_spb_";
constexpr std::int32_t kMainRack = 0;
constexpr std::int32_t kPassThroughRack = 5;

// The preview's own objects go in and out without undo steps or object
// events: they are never saved, and no view is to take them for edits.
class GeneratedObjectsScope {
public:
    explicit GeneratedObjectsScope(KfCoreManager* core) : core_(core)
    {
        core_->SuspendNotifyEvent();
        core_->SuspendUndo();
    }
    ~GeneratedObjectsScope()
    {
        core_->ResumeUndo();
        core_->ResumeNotifyEvent();
    }
    GeneratedObjectsScope(const GeneratedObjectsScope&) = delete;
    GeneratedObjectsScope& operator=(const GeneratedObjectsScope&) = delete;

private:
    KfCoreManager* core_;
};

std::string WithoutLastExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}


// Every object of exactly that class below the object, depth first.
template <class T>
void CollectExactly(Selka::Selka2Object* object, std::vector<T*>& out)
{
    for (Selka::Selka2Object* child = object != nullptr ? object->GetFirstChild() : nullptr; child != nullptr;
         child = child->GetNextSibling()) {
        if (IsExactly<T>(child))
            out.push_back(static_cast<T*>(child));
        CollectExactly(child, out);
    }
}

// The effects of the setting's buses, bus by bus, each bus's in child order.
std::vector<KfOoDspFxBase*> CollectEffectsInBusOrder(KfOoDspSetting* setting)
{
    std::vector<KfOoDspFxBase*> effects;
    for (KfOoDspBus* bus : FindChildObjects<KfOoDspBus>(setting, false, true))
        for (KfOoDspFxBase* effect : FindChildObjects<KfOoDspFxBase>(bus, false, true))
            effects.push_back(effect);
    return effects;
}

std::int32_t BusIndexAmongBuses(const KfOoDspBus* bus)
{
    std::int32_t index = 0;
    for (Selka::Selka2Object* sibling = bus->GetParent() != nullptr ? bus->GetParent()->GetFirstChild() : nullptr;
         sibling != nullptr; sibling = sibling->GetNextSibling()) {
        if (sibling == bus)
            return index;
        if (dynamic_cast<KfOoDspBus*>(sibling) != nullptr)
            ++index;
    }
    return -1;
}

} // namespace

KfOoCueSynthCue* KfPreviewManager::Impl::CreatePreviewWorkUnitCueSheet(KfOoWaveform* waveform)
{
    KfCoreManager* core = manager->GetCoreManager();
    Selka::Selka2Object* root = manager->GetRootObject();
    if (waveform == nullptr || core == nullptr || root == nullptr)
        return nullptr;
    auto* unitFolder = FindChildObject<KfOoWorkUnitFolder>(root, false, false);
    if (unitFolder == nullptr)
        return nullptr;
    const GeneratedObjectsScope scope(core);
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
        if (unit->GetName() == kPreviewWorkUnitName) {
            // Its cue sheets go with it, those of the sound-program banks too.
            bankCueSheets.clear();
            KfProjectGenerator::DeleteObjectWithoutUndo(core, unit);
            break;
        }
    for (KfOoMaterialInfoFile* file : FindChildObjects<KfOoMaterialInfoFile>(unitFolder, true, false))
        if (file->GetName() == kPreviewMaterialInfoName) {
            KfProjectGenerator::DeleteObjectWithoutUndo(core, file);
            break;
        }
    KfOoWorkUnit* unit = KfMakeBinary::CreatePreviewWorkUnit(core, root);
    auto* cueSheets = unit != nullptr ? FindChildObject<KfOoCueSheetFolder>(unit, false, false) : nullptr;
    if (cueSheets == nullptr)
        return nullptr;
    KfProjectGenerator generator(core);
    KfOoCueSheet* cueSheet =
        generator.CreateCueSheet(cueSheets, kPreviewCueSheetPrefix + WithoutLastExtension(waveform->GetName()));
    return cueSheet != nullptr ? generator.CreateCueFromWaveform(cueSheet, waveform) : nullptr;
}

KfOoCueSheet* KfPreviewManager::Impl::CreateSoundProgramCueSheet(Selka::Selka2Object* object)
{
    auto* program = dynamic_cast<KfOoSoundProgram*>(object);
    KfCoreManager* core = manager->GetCoreManager();
    if (program == nullptr || core == nullptr)
        return nullptr;
    const GeneratedObjectsScope scope(core);
    return KfMakeBinary::MakeSoundProgramCueSheet(core, {program}, true, "");
}

KfOoSoundProgramBank* KfPreviewManager::Impl::FindSoundProgramBank(std::int32_t bankIndex)
{
    Selka::Selka2Object* root = manager->GetRootObject();
    if (root == nullptr)
        return nullptr;
    std::vector<KfOoSoundProgramBank*> banks;
    CollectExactly(FindChildObject<KfOoSoundInstrumentFolder>(root, false, false), banks);
    const auto bank = std::find_if(banks.begin(), banks.end(),
                                   [&](const KfOoSoundProgramBank* b) { return b->GetBankIndex() == bankIndex; });
    return bank != banks.end() ? *bank : nullptr;
}

std::vector<KfOoSoundProgram*> KfPreviewManager::Impl::ProgramsOf(KfOoSoundProgramBank* bank)
{
    std::vector<KfOoSoundProgram*> programs;
    if (bank != nullptr)
        CollectExactly(bank, programs);
    return programs;
}

void KfPreviewManager::Impl::BuildSoundProgramBankCueSheet(std::int32_t bankIndex)
{
    KfCoreManager* core = manager->GetCoreManager();
    if (core == nullptr)
        return;
    core->SuspendNotifyEvent();
    if (KfOoSoundProgramBank* bank = FindSoundProgramBank(bankIndex))
        if (KfOoCueSheet* cueSheet =
                KfMakeBinary::MakeSoundProgramCueSheet(core, ProgramsOf(bank), true, kBankCueSheetPrefix + bank->GetName()))
            bankCueSheets[bankIndex] = cueSheet;
    core->ResumeNotifyEvent();
}

Selka::Selka2Object* KfPreviewManager::Impl::FindOwnerSubSynthOrCue(Selka::Selka2Object* object)
{
    return UnitOf(object);
}

std::vector<Selka::Selka2Object*>
KfPreviewManager::Impl::CollectPreviewObjects(Selka::Selka2Object* object,
                                              const std::vector<Selka::Selka2Object*>& extraObjects,
                                              std::vector<Selka::Selka2Object*>& linkedCues,
                                              std::vector<KfOoCueSheet*>& cueSheets)
{
    std::vector<Selka::Selka2Object*> result;
    if (object != nullptr)
        KfSearchObjectUtility::CollectLinkedCues(object, cachedProject, result, linkedCues);
    // Reached through links: those of its own cue sheet, then the others.
    for (Selka::Selka2Object* linked : linkedCues)
        if (std::find(result.begin(), result.end(), linked) == result.end())
            result.push_back(linked);
    if (auto* cue = FindParentObject<KfOoCueSynthCue>(object, false, true))
        result.push_back(cue);
    result.insert(result.end(), extraObjects.begin(), extraObjects.end());
    for (Selka::Selka2Object* item : result)
        if (auto* cueSheet = FindParentObject<KfOoCueSheet>(item, false, true))
            if (std::find(cueSheets.begin(), cueSheets.end(), cueSheet) == cueSheets.end())
                cueSheets.push_back(cueSheet);
    return result;
}

std::vector<KfOoDspFxCustomPlugin*> KfPreviewManager::Impl::CollectPluginEffects(KfOoDspSetting* setting)
{
    std::vector<KfOoDspFxCustomPlugin*> found;
    if (setting == nullptr)
        return found;
    for (KfOoDspFxBase* effect : CollectEffectsInBusOrder(setting)) {
        // The bus's plug-in effect itself, and any held below it.
        if (auto* plugin = dynamic_cast<KfOoDspFxCustomPlugin*>(effect))
            found.push_back(plugin);
        FindChildObjects(effect, found, true, true);
    }
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const KfOoDspFxCustomPlugin* plugin) {
                                   const DspFxPluginType type = plugin->GetDspFxPluginType();
                                   return type != DspFxPluginType::VST && type != DspFxPluginType::VST3;
                               }),
                found.end());
    return found;
}

std::vector<KfOoDspFxCustomPlugin*> KfPreviewManager::Impl::ListOpenPluginEditors()
{
    std::vector<KfOoDspFxCustomPlugin*> open;
    KfCoreManager* core = manager->GetCoreManager();
    EffectPluginManager* plugins = core != nullptr ? core->GetEffectPluginManager() : nullptr;
    if (plugins == nullptr)
        return open;
    for (KfOoDspFxCustomPlugin* effect : KfSearchObjectUtility::CollectCustomPluginEffects(RefreshProjectObjects()))
        if (effect->GetFxInstanceID() > 0 && plugins->IsEditorOpen(static_cast<std::uint64_t>(effect->GetFxInstanceID())))
            open.push_back(effect);
    return open;
}

std::vector<KfPreviewPluginRecord> KfPreviewManager::Impl::MakePluginRecords(KfOoUserSettings* settings)
{
    std::vector<KfPreviewPluginRecord> records;
    KfCoreManager* core = manager->GetCoreManager();
    EffectPluginManager* plugins = core != nullptr ? core->GetEffectPluginManager() : nullptr;
    if (settings == nullptr || plugins == nullptr)
        return records;
    KfOoDspSetting* current = settings->GetCurrentDspSetting();
    std::vector<std::pair<std::int32_t, std::vector<KfOoDspFxCustomPlugin*>>> groups{
        {kMainRack, CollectPluginEffects(current)}};
    if (KfOoOutputPort* port =
            KfSearchObjectUtility::FetchOutputPortFromReservedName(manager->GetRootObject(), "_pass_through"))
        if (port->GetDefaultMixer() != nullptr && port->GetDefaultMixer() != current)
            groups.emplace_back(kPassThroughRack, CollectPluginEffects(port->GetDefaultMixer()));
    const bool anyEffect = std::any_of(groups.begin(), groups.end(), [](const auto& g) { return !g.second.empty(); });
    // The records hold addresses of this process.
    if (anyEffect && useInternalPreviewer != 1) {
        manager->SendMessage(2, "The plug-in effects of the mixer are not sent: their records hold addresses of "
                                "this process, which only the internal previewer can use.");
        return records;
    }
    for (const auto& [rackType, effects] : groups)
        for (KfOoDspFxCustomPlugin* effect : effects) {
            if (effect->GetFxInstanceID() == 0) {
                KfCore::KfObjectUtility::AssignEffectPluginInstance(plugins, effect);
                KfCore::KfObjectUtility::ApplyEffectPluginParameters(plugins, effect);
            }
            // An effect that nothing hosts has no instance to hand over: its
            // bus passes the sound through it as it is.
            if (effect->GetFxInstanceID() == 0)
                continue;
            auto* bus = FindParentObject<KfOoDspBus>(effect, false, false);
            if (bus == nullptr)
                return {};
            const std::int32_t effectIndex = effect->GetIndexAmongSiblings();
            if (effectIndex == -1) {
                manager->SendMessage(2, "Not found Selka2Object of effect plugin.!");
                return {};
            }
            std::int32_t layout = 0;
            qivKestoPreview_GetRackChannelLayout(manager->GetClient(), manager->connectionId.load(), rackType, &layout);
            KfPreviewPluginRecord record;
            record.rackType = rackType;
            record.busName = bus->GetName();
            record.effectIndex = effectIndex;
            record.instanceId = effect->GetFxInstanceID();
            record.pluginType = static_cast<std::int32_t>(effect->GetDspFxPluginType());
            record.path = (effect->GetParent() != nullptr ? effect->GetParent()->GetPath() : std::string()) + "/" +
                          effect->GetName();
            record.previewRecord = plugins->CreatePreviewRecord(static_cast<std::uint64_t>(record.instanceId), layout,
                                                                BusIndexAmongBuses(bus));
            if (record.previewRecord != nullptr)
                records.push_back(std::move(record));
        }
    return records;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
