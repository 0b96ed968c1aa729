#include "editing/KfCreationDialogInputs.h"

#include <algorithm>
#include <cmath>

#include <QtGlobal>

#include "editing/FieldValueUtility.h"
#include "editing/KfCreationShared.h"
#include "editing/KfEditRanges.h"
#include "editing/KfTavenQueries.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfUniqueNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr int kSendLevelGraphType = 3;

// Direct children of exactly the class, in child order.
template <class T>
std::vector<T*> ExactChildren(const Selka2Object* parent)
{
    return FindChildObjects<T>(parent, false, false);
}

template <class T>
T* ExactChild(const Selka2Object* parent)
{
    return parent ? FindChildObject<T>(parent, false, false) : nullptr;
}

bool UsesBus(const KfOoMixerTavenGraph* graph, const KfOoDspBus* bus, int type)
{
    return graph->GetBus() == bus && static_cast<int>(graph->GetMixerTavenGraphType()) == type;
}

} // namespace

KfMarkerDialogInput MakeMarkerDialogInput(KfCoreManager* coreManager, Selka2Object* parent, double position)
{
    KfMarkerDialogInput input;
    input.parent = parent;
    input.startTime = std::trunc(position);
    const double defaultLength = input.endTime;
    input.endTime = input.startTime + defaultLength;
    if (KfOoEventLoop* preset = Utils::GetDefaultLoopEvent(coreManager)) {
        input.endTime = input.startTime + preset->GetEventEndTime();
        input.infiniteLoop = preset->GetInfinityLoopFlag();
        input.loopCount = static_cast<int>(preset->GetLoopCount());
    }
    return input;
}

KfMarkerChoice DefaultMarkerChoice(const KfMarkerDialogInput& input, const std::string& name)
{
    KfMarkerChoice choice;
    choice.type = TypeInfoOf<KfOoEventLoop>();
    choice.name = name.empty() ? "Loop" : name;
    choice.startTime = input.startTime;
    choice.endTime = input.endTime;
    choice.infiniteLoop = input.infiniteLoop;
    choice.loopCount = input.loopCount;
    return choice;
}

KfSoundProgramBankDialogInput MakeSoundProgramBankDialogInput(Selka2Object* parent, const std::string& name)
{
    KfSoundProgramBankDialogInput input;
    input.name = name;
    for (KfOoSoundProgramBank* bank : ExactChildren<KfOoSoundProgramBank>(parent))
        input.existingNames.push_back(bank->GetName());
    return input;
}

KfMixerTavenOffer CollectMixerTavenOffer(Selka2Object* root, Selka2Object* parent, bool graphMode)
{
    KfMixerTavenOffer offer;
    if (graphMode) {
        auto* mixerTaven = dynamic_cast<KfOoMixerTaven*>(parent);
        if (mixerTaven && mixerTaven->GetTavenControl())
            offer.controls.push_back(mixerTaven->GetTavenControl());
        offer.existingGraphs = ExactChildren<KfOoMixerTavenGraph>(parent);
    } else {
        auto* folder = ExactChild<KfOoTavenControlFolder>(ExactChild<KfOoGlobalFolder>(root));
        offer.controls = ExactChildren<KfOoTavenControl>(folder);
        const std::vector<KfOoMixerTaven*> mixerTavens = FindChildObjects<KfOoMixerTaven>(parent, false, true);
        const auto taken = [&](const KfOoTavenControl* control) {
            return std::any_of(mixerTavens.begin(), mixerTavens.end(),
                               [control](const KfOoMixerTaven* taven) { return taven->GetTavenControl() == control; });
        };
        const auto free = std::find_if_not(offer.controls.begin(), offer.controls.end(), taken);
        offer.currentControl = free == offer.controls.end() ? 0 : static_cast<int>(free - offer.controls.begin());
    }
    Selka2Object* setting = parent;
    while (setting && setting->GetTypeInfo() != TypeInfoOf<KfOoDspSetting>())
        setting = setting->GetParent();
    // The master bus is a bus too.
    if (setting)
        offer.buses = FindChildObjects<KfOoDspBus>(setting, false, true);
    return offer;
}

std::vector<int> OfferedMixerTavenGraphTypes(const KfOoDspBus* bus,
                                             const std::vector<KfOoMixerTavenGraph*>& existingGraphs)
{
    bool found = false;
    const ClassTypeInfo& graphClass = GetClassTypeInfo(TypeInfoOf<KfOoMixerTavenGraph>(), found);
    const EnumTypeInfo* enumInfo = found ? GetFieldEnumTypeInfo(graphClass, "MixerTavenGraphType") : nullptr;
    if (!bus || !enumInfo)
        return {};
    std::vector<int> offered;
    for (unsigned int value : GetOfferedEnumValues(*enumInfo, graphClass, "MixerTavenGraphType", nullptr)) {
        const int type = static_cast<int>(value);
        if (!GetMixerTavenGraphTypeInfo(type))
            continue;
        const bool used = std::any_of(existingGraphs.begin(), existingGraphs.end(),
                                      [&](const KfOoMixerTavenGraph* graph) { return UsesBus(graph, bus, type); });
        if (type == kSendLevelGraphType || !used)
            offered.push_back(type);
    }
    return offered;
}

std::vector<KfOoDspBusLink*> OfferedMixerTavenBusSends(const KfOoDspBus* bus,
                                                       const std::vector<KfOoMixerTavenGraph*>& existingGraphs)
{
    std::vector<KfOoDspBusLink*> offered;
    for (KfOoDspBusLink* link : FindChildObjects<KfOoDspBusLink>(bus, false, true)) {
        if (!link->GetBusSend()) {
            qWarning("Bus Send is not defined.");
            continue;
        }
        const bool used = std::any_of(existingGraphs.begin(), existingGraphs.end(), [&](const KfOoMixerTavenGraph* graph) {
            return UsesBus(graph, bus, kSendLevelGraphType) && graph->GetBusLink() == link;
        });
        if (!used)
            offered.push_back(link);
    }
    return offered;
}

bool DefaultMixerTavenChoice(Selka2Object* root, const KfMixerTavenDialogInput& input, KfAddMixerTavenChoice& choice)
{
    const KfMixerTavenOffer offer = CollectMixerTavenOffer(root, input.parent, input.graphMode);
    if (offer.controls.empty() || offer.buses.empty())
        return false;
    const std::vector<int> types = OfferedMixerTavenGraphTypes(offer.buses.front(), offer.existingGraphs);
    if (types.empty())
        return false;
    choice.name = input.graphMode && input.parent ? input.parent->GetName() : input.name;
    choice.control = offer.controls[static_cast<std::size_t>(offer.currentControl)];
    choice.bus = offer.buses.front();
    choice.graphType = types.front();
    choice.busLink = nullptr;
    // A send level needs its send, which the dialog leaves at "None".
    return choice.graphType != kSendLevelGraphType && !choice.name.empty();
}

KfTavenCandidates CollectTavenCandidates(Selka2Object* root, Selka2Object* parent)
{
    KfTavenCandidates candidates;
    std::vector<const KfOoTavenControl*> used;
    for (KfOoTaven* taven : ExactChildren<KfOoTaven>(parent))
        if (taven->GetTavenType() == TavenType::Taven)
            used.push_back(taven->GetTavenControl());
    auto* global = ExactChild<KfOoGlobalFolder>(root);
    if (!global)
        return candidates;
    for (KfOoTavenControl* control : ExactChildren<KfOoTavenControl>(ExactChild<KfOoTavenControlFolder>(global)))
        candidates.objects.push_back(control);
    for (KfOoGameVariable* variable : ExactChildren<KfOoGameVariable>(ExactChild<KfOoGameVariableFolder>(global)))
        candidates.objects.push_back(variable);
    for (std::size_t i = 0; i < candidates.objects.size() && candidates.initial < 0; ++i)
        if (std::find(used.begin(), used.end(), candidates.objects[i]) == used.end())
            candidates.initial = static_cast<int>(i);
    return candidates;
}

bool DefaultTavenChoice(Selka2Object* root, const KfTavenDialogInput& input, KfAddTavenChoice& choice)
{
    const KfTavenCandidates candidates = CollectTavenCandidates(root, input.parent);
    if (candidates.objects.empty() || input.name.empty())
        return false;
    choice.control = candidates.objects[static_cast<std::size_t>(std::max(candidates.initial, 0))];
    choice.name = input.name;
    const std::vector<std::string> buses =
        KfDspSettingsUtility::GetDspItemNames(ExactChild<KfOoGlobalFolder>(root), false);
    for (int type : Utils::OfferedTavenGraphTypes(nullptr)) {
        // A bus-send type is offered per bus; without a bus it has no entry.
        if (IsTavenBusSendGraphType(type) && buses.empty())
            continue;
        choice.graphType = type;
        choice.busName = IsTavenBusSendGraphType(type) ? buses.front() : std::string();
        choice.midiOrParameter = -1;
        return true;
    }
    return false;
}

std::vector<KfOoCueSheet*> FindCueSheetsHoldingCue(Selka2Object* root, int cueId, const std::string& cueName)
{
    std::vector<KfOoCueSheet*> sheets;
    KfOoProjectV2* project = root ? FindChildObject<KfOoProjectV2>(root, true, false) : nullptr;
    if (!project)
        return sheets;
    const int linkType = static_cast<int>(project->GetExternalCueSynthLinkType());
    if (linkType != 0 && linkType != 1)
        return sheets;
    for (KfOoCueSheet* sheet : KfSearchObjectUtility::GetAllCueSheet(root)) {
        const std::vector<KfOoCueSynthCue*> cues = FindChildObjects<KfOoCueSynthCue>(sheet, true, true);
        const bool holds = std::any_of(cues.begin(), cues.end(), [&](const KfOoCueSynthCue* cue) {
            return linkType == 0 ? static_cast<long long>(cue->GetCueID()) == cueId : cue->GetName() == cueName;
        });
        if (holds)
            sheets.push_back(sheet);
    }
    return sheets;
}

KfWorkUnitDialogInput MakeWorkUnitDialogInput(KfCoreManager* coreManager, const std::string& name)
{
    KfWorkUnitDialogInput input;
    if (!coreManager)
        return input;
    input.existingNames = KfWorkUnitUtility(coreManager, nullptr, nullptr).GetWorkUnitNames(true);
    input.name = MakeUniqueNameAmong(input.existingNames, name, GetNameSuffixStartNumber(coreManager->GetToolConfig()));
    Selka2Object* root = coreManager->GetRootObject();
    input.busMaps = ExactChildren<KfOoBusMap>(root ? KfSearchObjectUtility::GetBusMapFolder(root, true) : nullptr);
    if (auto* settings = ExactChild<KfOoUserSettings>(root))
        input.currentBusMap = settings->GetCurrentBusMap();
    return input;
}

KfOoBusMap* FindChosenBusMap(const KfWorkUnitDialogInput& input, const std::string& busMapPath)
{
    const std::string name = busMapPath.substr(busMapPath.rfind('/') + 1);
    for (KfOoBusMap* busMap : input.busMaps)
        if (busMap && busMap->GetName() == name)
            return busMap;
    return nullptr;
}

KfLanguageSettingDialogInput MakeLanguageSettingDialogInput(Selka2Object* parent, const std::string& name)
{
    KfLanguageSettingDialogInput input;
    input.name = name;
    for (KfOoLanguageSetting* setting : ExactChildren<KfOoLanguageSetting>(parent)) {
        input.existingNames.push_back(setting->GetName());
        input.existingReferenceFolders.push_back(setting->GetReferenceFolderName());
        input.existingOutputFolders.push_back(setting->GetOutputFolderName());
    }
    return input;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
