#include "build/convert/KfMakeKcfTaven.h"

#include <map>
#include <string>

#include "build/convert/KfMakeKcfTavenGraph.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using namespace KfTomObjects;
using Selka::Selka2Object;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// Control-type codes, written as the byte in bits 16 to 23.
constexpr std::int32_t kControlById = 1;
constexpr std::int32_t kControlAutomation = 2;
constexpr std::int32_t kControlCueSheetModulation = 3;
constexpr std::int32_t kControlGlobalModulation = 4;
constexpr std::int32_t kControlCategoryModulation = 5;
constexpr std::int32_t kControlByGameVariable = 6;
constexpr std::int32_t kConfigReferenceGlobalTaven = 4;
constexpr std::int32_t kConfigReferenceControl = 5;

std::int32_t ControlTypeCode(std::int32_t code) { return code << 16; }

template <class T, class Accept>
void Collect(Selka2Object* object, bool descend, std::vector<T*>& found, Accept accept)
{
    if (object == nullptr) {
        return;
    }
    for (Selka2Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (accept(child)) {
            found.push_back(static_cast<T*>(child));
        }
        if (descend && child->HasChildren()) {
            Collect(child, descend, found, accept);
        }
    }
}

template <class T>
std::vector<T*> CollectOfClass(Selka2Object* object, bool descend)
{
    std::vector<T*> found;
    Collect(object, descend, found, [](Selka2Object* child) { return dynamic_cast<T*>(child) != nullptr; });
    return found;
}

// Which of the TAVEN's control settings is in force: 0 its TAVEN control,
// 1 its game variable, 2 a control given only by name.
int ControlKind(const KfOoTaven& taven)
{
    const int kind = taven.GetControlLinkKind();
    if (kind == 0 && taven.GetTavenControl() != nullptr) {
        return 0;
    }
    if (kind == 1 && taven.GetGlobalTavenControl() != nullptr) {
        return 1;
    }
    return 2;
}

std::int32_t ControlId(const KfOoTaven& taven)
{
    switch (ControlKind(taven)) {
    case 0:
        return static_cast<std::int32_t>(taven.GetTavenControl()->GetControlId());
    case 1:
        return taven.GetGlobalTavenControl()->GetVariableId();
    default:
        return -1;
    }
}

std::string ControlName(const KfOoTaven& taven)
{
    switch (ControlKind(taven)) {
    case 0:
        return taven.GetTavenControl()->GetName();
    case 1:
        return taven.GetGlobalTavenControl()->GetName();
    default:
        return taven.GetTavenControlName();
    }
}

std::uint8_t BuildTavenType(TavenType type)
{
    switch (type) {
    case TavenType::Automation:
        return 1;
    case TavenType::InstrumentPluginAutomation:
        return 2;
    default:
        return 0;
    }
}

std::int32_t BuildReferenceType(TavenReferenceType type)
{
    switch (type) {
    case TavenReferenceType::Global:
        return 1;
    case TavenReferenceType::Reference:
        return 2;
    default:
        return 0;
    }
}

void SetDefaultControlValue(const KfOoTaven& taven, KfTomTaven& tomTaven)
{
    if (taven.GetDefaultControlValueFlag()) {
        tomTaven.SetDefaultControlValueFlag(1);
        tomTaven.SetDefaultControlValue(static_cast<float>(taven.GetDefaultControlValue()));
    }
}

void SetControlledBy(const KfOoTaven& taven, KfTomTaven& tomTaven)
{
    tomTaven.SetControlType(ControlTypeCode(ControlKind(taven) == 1 ? kControlByGameVariable : kControlById));
    tomTaven.SetControlId(static_cast<std::int16_t>(ControlId(taven)));
}

} // namespace

namespace ConfigItem {

KfTomPoints::List& GraphScratchList()
{
    static KfTomPoints::List list;
    return list;
}

void ClearStaticVector() { GraphScratchList().clear(); }

std::vector<KfOoBusMapRootFolder*> CollectBusMapRootFolders(Selka2Object* object, bool descend)
{
    return CollectOfClass<KfOoBusMapRootFolder>(object, descend);
}

std::vector<KfOoBusMapTavenGraph*> CollectBusMapTavenGraphs(Selka2Object* object, bool descend)
{
    return CollectOfClass<KfOoBusMapTavenGraph>(object, descend);
}

std::vector<KfOoTavenGraph*> CollectTavenGraphs(Selka2Object* object, bool descend)
{
    return CollectOfClass<KfOoTavenGraph>(object, descend);
}

std::vector<KfOoTavenGraph*> CollectTavenGraphsOfExactType(Selka2Object* object, const TypeInfo& type, bool descend)
{
    std::vector<KfOoTavenGraph*> found;
    Collect(object, descend, found, [&type](Selka2Object* child) {
        return dynamic_cast<KfOoTavenGraph*>(child) != nullptr && child->GetTypeInfo() == type;
    });
    return found;
}

bool ConvertTavenGraphs(const KfMakeBinaryItemBase& owner, const KfOoTaven& taven, KfTomTaven& tomTaven,
                        const std::shared_ptr<KfTomConfig>& config, bool configuration, bool global, double start,
                        double end)
{
    const bool drivenByControl =
        taven.GetTavenType() != TavenType::Automation && taven.GetTavenType() != TavenType::InstrumentPluginAutomation;
    const std::vector<KfOoTavenGraph*> graphs = CollectTavenGraphs(const_cast<KfOoTaven*>(&taven), false);
    if (graphs.empty()) {
        if (drivenByControl) {
            owner.ReportWarningWithArgs(BuildMessage::TavenWithoutGraph, {taven.GetToolObjectPath()});
        }
        return false;
    }
    KfTomGraph::List list = tomTaven.GetGraphs();
    for (const KfOoTavenGraph* graph : graphs) {
        KfMakeTomGraph maker(owner);
        if (KfTomGraph* made = maker.MakeTomGraphInRange(*graph, start, end, GraphScratchList(), config,
                                                         configuration, global, drivenByControl)) {
            list.push_back(made);
        }
    }
    if (list.empty()) {
        return false;
    }
    tomTaven.SetGraphs(std::move(list));
    return true;
}

KfTomTaven* KfMakeTomTaven::FindTomTavenByGuid(const KfTomTaven::List& list, const KfOoTaven& taven)
{
    for (KfTomTaven* entry : list) {
        if (entry->GetGuid() == taven.GetOoUniqId()) {
            return entry;
        }
    }
    return nullptr;
}

KfTomTaven* KfMakeTomTaven::NewTomTavenWithGraphs(const KfOoTaven& taven, const std::shared_ptr<KfTomConfig>& config,
                                                  bool configuration, bool global)
{
    KfTomTaven* tomTaven = NewTomTaven();
    if (tomTaven == nullptr) {
        return nullptr;
    }
    tomTaven->SetGuid(taven.GetOoUniqId());
    tomTaven->SetType(BuildTavenType(taven.GetTavenType()));
    SetDefaultControlValue(taven, *tomTaven);
    if (taven.GetTavenType() == TavenType::InstrumentPluginAutomation) {
        return tomTaven;
    }
    if (!ConvertTavenGraphs(*this, taven, *tomTaven, config, configuration, global, 0.0, 0.0)) {
        return nullptr;
    }
    return tomTaven;
}

KfTomAutoModulation* KfMakeTomTaven::MakeTomAutoModulation(const KfOoTaven& taven) const
{
    auto* modulation = NewBuildObject<KfTomAutoModulation>();
    if (modulation == nullptr) {
        return nullptr;
    }
    if (taven.GetModulationType() == ModulationType::Loop) {
        modulation->SetType(1);
    } else if (taven.GetModulationType() == ModulationType::OneShot) {
        modulation->SetType(0);
    }
    if (taven.GetModulationTriggerType() == ModulationTriggerType::Play) {
        modulation->SetTriggerType(0);
    } else if (taven.GetModulationTriggerType() == ModulationTriggerType::Key) {
        modulation->SetTriggerType(1);
        modulation->SetKey(taven.GetModulationTriggerKey());
    }
    const auto time = static_cast<std::int32_t>(taven.GetModulationStepTimeMS());
    modulation->SetTime(time == 0 ? 1 : time);
    return modulation;
}

KfTomTaven* KfMakeTomTaven::MakeKcfTaven(KfTomTaven::List& list, const KfOoTaven& taven,
                                         const std::shared_ptr<KfTomConfig>& config)
{
    mMakerSucceeded = 1;
    KcfTaven item(*this);
    return item.MakeGlobalTaven(list, taven, config);
}

KfTomTaven* KfMakeTomTaven::KcfTaven::MakeGlobalTaven(KfTomTaven::List& list, const KfOoTaven& taven,
                                                      const std::shared_ptr<KfTomConfig>& config)
{
    const TavenReferenceType reference = taven.GetTavenReferenceType();
    KfTomTaven* tomTaven = mOwner.NewTomTavenWithGraphs(taven, config, true, reference == TavenReferenceType::Global);
    if (tomTaven == nullptr) {
        return nullptr;
    }
    tomTaven->SetReferenceType(BuildReferenceType(reference));
    list.push_back(tomTaven);
    if (taven.GetTavenActionType() == TavenActionType::AutoModulation) {
        tomTaven->SetAutoModulation(mOwner.MakeTomAutoModulation(taven));
        tomTaven->SetControlId(static_cast<std::int16_t>(list.size() - 1));
        tomTaven->SetControlType(ControlTypeCode(kControlGlobalModulation));
        tomTaven->SetDefaultControlValueFlag(0);
        return tomTaven;
    }
    if (taven.GetTavenActionType() == TavenActionType::Random) {
        tomTaven->SetRandomRange(taven.GetRandomRange() / 2.0f);
    }
    SetControlledBy(taven, *tomTaven);
    return tomTaven;
}

KfTomTaven::List KfMakeTomTaven::MakeKcfTavens(const std::shared_ptr<KfTomConfig>& config,
                                               const std::vector<const KfOoTaven*>& tavens)
{
    mMakerSucceeded = 1;
    KcfTaven item(*this);
    KfTomTaven::List made;
    for (const KfOoTaven* taven : tavens) {
        if (KfTomTaven* tomTaven = item.MakeCategoryTaven(*taven, config)) {
            made.push_back(tomTaven);
        }
    }
    return made;
}

KfTomTaven* KfMakeTomTaven::KcfTaven::MakeCategoryTaven(const KfOoTaven& taven,
                                                        const std::shared_ptr<KfTomConfig>& config)
{
    if (taven.GetTavenReferenceType() != TavenReferenceType::Category) {
        mOwner.SetMakerSucceeded(0);
        ReportMessageWithArgs(BuildMessage::TavenReferenceNotCategory, {taven.GetToolObjectPath()});
        return nullptr;
    }
    KfTomTaven::List categoryTavens = config != nullptr ? config->GetCategoryTavens() : KfTomTaven::List{};
    if (KfTomTaven* existing = FindTomTavenByGuid(categoryTavens, taven)) {
        return existing;
    }
    KfTomTaven* tomTaven = mOwner.NewTomTavenWithGraphs(taven, config, true, false);
    if (tomTaven == nullptr) {
        return nullptr;
    }
    const TavenActionType action = taven.GetTavenActionType();
    if (action != TavenActionType::AutoModulation && !ControlName(taven).empty()) {
        SetControlledBy(taven, *tomTaven);
    }
    if (action == TavenActionType::AutoModulation) {
        tomTaven->SetAutoModulation(mOwner.MakeTomAutoModulation(taven));
        tomTaven->SetControlId(static_cast<std::int16_t>(categoryTavens.size()));
        tomTaven->SetControlType(ControlTypeCode(kControlCategoryModulation));
        tomTaven->SetDefaultControlValueFlag(0);
    } else if (action == TavenActionType::Random) {
        mOwner.SetMakerSucceeded(0);
        ReportMessageWithArgs(BuildMessage::TavenCategoryRandom, {taven.GetToolObjectPath()});
    }
    categoryTavens.push_back(tomTaven);
    if (config != nullptr) {
        config->SetCategoryTavens(std::move(categoryTavens));
    }
    return tomTaven;
}

KfTomTaven* KfMakeTomTaven::MakeTomTaven(const std::shared_ptr<KfTomCueSheet>& cueSheet,
                                         const std::shared_ptr<KfTomConfig>& config, const KfOoTaven& taven,
                                         double start, double end, const Guid& guidOffset)
{
    mMakerSucceeded = 1;
    KcbTaven item(*this);
    return item.MakeTomTaven(cueSheet, config, taven, start, end, guidOffset);
}

KfTomTaven* KfMakeTomTaven::KcbTaven::MakeTomTaven(const std::shared_ptr<KfTomCueSheet>& cueSheet,
                                                   const std::shared_ptr<KfTomConfig>& config,
                                                   const KfOoTaven& taven, double start, double end,
                                                   const Guid& guidOffset)
{
    if (cueSheet == nullptr) {
        return nullptr;
    }
    const TavenReferenceType reference = taven.GetTavenReferenceType();
    if (reference == TavenReferenceType::Global) {
        if (KfTomTaven* existing = FindTomTavenByGuid(cueSheet->GetGlobalTavens(), taven)) {
            return existing;
        }
    } else if ((reference == TavenReferenceType::CueLocal || reference == TavenReferenceType::Reference) &&
               end == 0.0) {
        if (KfTomTaven* existing = FindTomTavenByGuid(cueSheet->GetTavens(), taven)) {
            return existing;
        }
    }
    auto* tomTaven = NewBuildObject<KfTomTaven>();
    if (tomTaven == nullptr) {
        return nullptr;
    }
    tomTaven->SetName(taven.GetName());
    Guid guid = taven.GetOoUniqId();
    if (!(guidOffset == Guid{})) {
        auto* bytes = reinterpret_cast<unsigned char*>(&guid);
        const auto* offset = reinterpret_cast<const unsigned char*>(&guidOffset);
        for (std::size_t i = 0; i < sizeof(Guid); ++i) {
            bytes[i] = static_cast<unsigned char>(bytes[i] + offset[i]);
        }
    }
    tomTaven->SetGuid(guid);
    tomTaven->SetType(BuildTavenType(taven.GetTavenType()));
    SetDefaultControlValue(taven, *tomTaven);
    tomTaven->SetReferenceType(BuildReferenceType(reference));
    if (!ConvertTavenGraphs(mOwner, taven, *tomTaven, config, false, reference == TavenReferenceType::Global, start,
                            end)) {
        return nullptr;
    }
    RegisterTaven(*cueSheet, taven, *tomTaven);
    return tomTaven;
}

void KfMakeTomTaven::KcbTaven::RegisterTaven(KfTomCueSheet& cueSheet, const KfOoTaven& taven, KfTomTaven& tomTaven)
{
    const TavenActionType action = taven.GetTavenActionType();
    const std::string controlName = ControlName(taven);
    std::size_t index = 0;
    if (taven.GetTavenReferenceType() == TavenReferenceType::Global) {
        tomTaven.SetName(taven.GetName());
        KfTomTaven::List& globals = cueSheet.GetGlobalTavens();
        index = globals.size();
        globals.push_back(&tomTaven);
        FindOrAddKcfReference(cueSheet, kConfigReferenceGlobalTaven, taven.GetName());
    } else {
        if (action != TavenActionType::AutoModulation && !controlName.empty()) {
            KfTomTavenControl::List controls = cueSheet.GetTavenControls();
            bool listed = false;
            for (const KfTomTavenControl* control : controls) {
                listed = listed || control->GetName() == controlName;
            }
            if (!listed) {
                if (auto* control = NewBuildObject<KfTomTavenControl>()) {
                    control->SetName(controlName);
                    control->SetControlId(static_cast<std::uint16_t>(ControlId(taven)));
                    controls.push_back(control);
                    KfTomTavenControl::List second = cueSheet.GetTavenControls2();
                    second.push_back(control);
                    cueSheet.SetTavenControls(std::move(controls));
                    cueSheet.SetTavenControls2(std::move(second));
                }
            }
            SetControlledBy(taven, tomTaven);
        }
        KfTomTaven::List& tavens = cueSheet.GetTavens();
        index = tavens.size();
        tavens.push_back(&tomTaven);
    }
    if (action == TavenActionType::AutoModulation) {
        tomTaven.SetAutoModulation(mOwner.MakeTomAutoModulation(taven));
        tomTaven.SetControlType(ControlTypeCode(kControlCueSheetModulation));
        tomTaven.SetControlId(static_cast<std::int16_t>(index));
        tomTaven.SetDefaultControlValueFlag(0);
    } else if (action == TavenActionType::Random) {
        tomTaven.SetRandomRange(taven.GetRandomRange() / 2.0f);
    }
    if (taven.GetTavenType() == TavenType::Automation) {
        tomTaven.SetControlType(ControlTypeCode(kControlAutomation));
        tomTaven.SetControlId(static_cast<std::int16_t>(index));
    }
}

void KfMakeTomTaven::MakeControlUsageMap(ByteVector& map, const std::shared_ptr<KfTomConfig>& config,
                                         const std::vector<const KfOoTaven*>& tavens)
{
    map.assign(kControlMapBytes, 0);
    for (const KfOoTaven* taven : tavens) {
        ConvertReferences(*taven, map, config, nullptr);
    }
}

void KfMakeTomTaven::ConvertReferences(const KfOoTaven& taven, ByteVector& map,
                                       const std::shared_ptr<KfTomConfig>& config,
                                       const std::shared_ptr<KfTomCueSheet>& cueSheet)
{
    if (taven.GetTavenActionType() == TavenActionType::AutoModulation || taven.GetTavenType() != TavenType::Taven ||
        ControlKind(taven) == 1 || config == nullptr) {
        return;
    }
    const std::int32_t id = ControlId(taven);
    const KfTomTavenControl::List& controls = config->GetTavenControlsByName();
    std::size_t position = 0;
    while (position < controls.size() && static_cast<std::int32_t>(controls[position]->GetControlId()) != id) {
        ++position;
    }
    if (position == controls.size()) {
        return;
    }
    if (position >= kControlMapBytes * 8) {
        mMakerSucceeded = 0;
        ReportMessage("ERR#The TAVEN control \"" + controls[position]->GetName() + "\" is at position " +
                      std::to_string(position) + " of the controls, beyond the " +
                      std::to_string(kControlMapBytes * 8) + " that a control usage map holds.(" +
                      taven.GetToolObjectPath() + ")");
        return;
    }
    if (map.size() < kControlMapBytes) {
        map.resize(kControlMapBytes, 0);
    }
    map[position / 8] = static_cast<std::uint8_t>(map[position / 8] | (1u << (position % 8)));
    if (cueSheet != nullptr) {
        cueSheet->SetUsesKcfData(1);
        KcbItem::KfMakeKcbItemBase(*this).FindOrAddKcfReference(*cueSheet, kConfigReferenceControl,
                                                               controls[position]->GetName());
    }
}

} // namespace ConfigItem

namespace KcfItem {

namespace {

void Fail(const KfMakeKcfItemBase& item, const std::string& text)
{
    item.ReportMessage(text);
    if (item.GetProperties() != nullptr) {
        item.GetProperties()->Succeeded = 0;
    }
}

} // namespace

KfTomMixerTaven::List KfMakeKcfTomMixerTaven::ConvertSettingMixerTavens(const KfOoDspSetting& setting)
{
    std::vector<const KfOoMixerTaven*> mixerTavens;
    for (const Selka2Object* child = setting.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() == TypeInfoOf<KfOoMixerTaven>()) {
            mixerTavens.push_back(static_cast<const KfOoMixerTaven*>(child));
        }
    }
    std::map<const KfOoTavenControl*, long long> defaults;
    for (const KfOoMixerTaven* mixerTaven : mixerTavens) {
        const KfOoTavenControl* control = mixerTaven->GetTavenControl();
        if (control == nullptr) {
            continue;
        }
        const auto value = static_cast<long long>(mixerTaven->GetDefaultControlValue() * 1000.0 + 0.5);
        const auto [entry, inserted] = defaults.emplace(control, value);
        if (!inserted && entry->second != value) {
            ReportWarningWithArgs(BuildMessage::MixerTavenDefaultValuesDiffer, {setting.GetName(), control->GetName()});
        }
    }
    KfTomMixerTaven::List made;
    for (const KfOoMixerTaven* mixerTaven : mixerTavens) {
        if (KfTomMixerTaven* tomMixerTaven = MakeMixerTaven(*mixerTaven)) {
            made.push_back(tomMixerTaven);
        }
    }
    return made;
}

KfTomMixerTaven* KfMakeKcfTomMixerTaven::MakeMixerTaven(const KfOoMixerTaven& mixerTaven)
{
    const KfOoTavenControl* control = mixerTaven.GetTavenControl();
    if (control == nullptr) {
        Fail(*this, "ERR#Mixer TAVEN \"" + mixerTaven.GetDisplayName() +
                        "\" has no TAVEN control. This TAVEN is not exported.(" + mixerTaven.GetToolObjectPath() +
                        ")");
        return nullptr;
    }
    auto* tomMixerTaven = NewBuildObject<KfTomMixerTaven>();
    if (tomMixerTaven == nullptr) {
        return nullptr;
    }
    tomMixerTaven->SetGuid(mixerTaven.GetOoUniqId());
    tomMixerTaven->SetDefaultControlValue(static_cast<float>(mixerTaven.GetDefaultControlValue()));
    tomMixerTaven->SetControlId(static_cast<std::int16_t>(control->GetControlId()));
    tomMixerTaven->SetControlType(ControlTypeCode(kControlById));
    ConvertGraphs(mixerTaven, *tomMixerTaven);
    return tomMixerTaven;
}

bool KfMakeKcfTomMixerTaven::ConvertGraphs(const KfOoMixerTaven& mixerTaven, KfTomMixerTaven& tomMixerTaven)
{
    KfTomMixerTavenGraph::List graphs;
    for (const Selka2Object* child = mixerTaven.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (const auto* graph = dynamic_cast<const KfOoMixerTavenGraph*>(child)) {
            KfMakeKcfTomMixerTavenGraph maker(*this);
            if (KfTomMixerTavenGraph* made = maker.MakeTomMixerTavenGraph(*graph)) {
                graphs.push_back(made);
            }
        }
    }
    if (graphs.empty()) {
        ReportWarningWithArgs(BuildMessage::TavenWithoutGraph, {mixerTaven.GetToolObjectPath()});
        return false;
    }
    tomMixerTaven.SetGraphs(std::move(graphs));
    return true;
}

void KfMakeKcfTomBusNameListForTavenGraph::Convert(Selka2Object* globalFolder)
{
    const std::vector<KfOoBusMapRootFolder*> roots = ConfigItem::CollectBusMapRootFolders(globalFolder, true);
    if (roots.empty() || GetConfig() == nullptr) {
        return;
    }
    const std::vector<KfOoBusMapTavenGraph*> maps = ConfigItem::CollectBusMapTavenGraphs(roots.front(), true);
    if (maps.empty()) {
        return;
    }
    const std::vector<KfTomStringValue*>& busNames = GetConfig()->GetBusNames();
    std::vector<KfTomStringValue*> entries;
    for (int index = 0; index < 8; ++index) {
        const std::string* name = KfOoBusMap::GetBusNameByIndex(maps.front(), index);
        KfTomStringValue* match = nullptr;
        for (KfTomStringValue* entry : busNames) {
            if (entry != nullptr && name != nullptr && !entry->GetStringValue().empty() &&
                entry->GetStringValue() == *name) {
                match = entry;
                break;
            }
        }
        entries.push_back(match);
    }
    GetConfig()->SetBusNamesForTavenGraph(std::move(entries));
}

} // namespace KcfItem

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
