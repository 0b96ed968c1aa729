#include "build/convert/KfMakeKcf.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "build/convert/BuildObjectRegistry.h"
#include "build/convert/KfIrReverbItems.h"
#include "build/convert/KfKcfTree.h"
#include "build/convert/KfMakeKcfCategory.h"
#include "build/convert/KfMakeKcfDspSetting.h"
#include "build/convert/KfMakeKcfOutputPort.h"
#include "build/convert/KfMakeKcfTarget.h"
#include "build/convert/KfMakeKcfTaven.h"
#include "build/tables/KcfHeaderTable.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoUserSettings.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

using namespace KfCore;
using namespace KfMakeBinary::KcfItem;
using KfMakeBinary::ConfigItem::FormatVersion;
using KfMakeBinary::ConfigItem::SortedCopy;
using KfMakeBinary::ConfigItem::TextCallback;

namespace {

TextCallback OrStandardOutput(const TextCallback& callback)
{
    if (callback) {
        return callback;
    }
    return [](const std::string& text) { std::cout << text << std::endl; };
}

template <class T>
bool ByName(const T* a, const T* b)
{
    return a->GetName() < b->GetName();
}

bool ByZeroTerminatedName(const KfTomIRReverbItem* a, const KfTomIRReverbItem* b)
{
    return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) < 0;
}

TomToBinary::BinaryVersion ToBinaryVersion(unsigned int packed)
{
    const FormatVersion version = FormatVersion::FromPacked(packed);
    return {version.Major, version.Minor, version.Patch, version.Build};
}

Selka::Selka2Object* TopOf(Selka::Selka2Object* object)
{
    while (object != nullptr && object->GetParent() != nullptr) {
        object = object->GetParent();
    }
    return object;
}

} // namespace

KfMakeKcf::KfMakeKcf(KfMakeBinary::IKfEffectPluginHost* pluginHost)
{
    ItemPrototype.SetProperties(std::make_shared<KfMakeKcfItemBase::ConvertPropertys>());
    ItemPrototype.SetEffectPluginHost(pluginHost);
}

KfMakeKcf::~KfMakeKcf() = default;

void KfMakeKcf::SetCallbackFunction()
{
    ItemPrototype.SetMessageCallback(OrStandardOutput(MessageCallback));
    ItemPrototype.SetWarningCallback(OrStandardOutput(WarningCallback));
    ItemPrototype.SetDebugCallback(OrStandardOutput(DebugCallback));
}

void KfMakeKcf::SetCharacterEncoding(const KfOoProjectV2* project)
{
    const bool shiftJis = project != nullptr && static_cast<int>(project->GetCharacterCodeType()) == 1;
    Config->SetCharacterEncoding(shiftJis ? "Shift-Jis" : "utf-8");
    Config->SetCharacterEncodingType(shiftJis ? 1 : 0);
}

void KfMakeKcf::SetUsesExternalRuntime(Selka::Selka2Object* anyProjectObject, KfOoTargetConfigBase* target)
{
    if (target == nullptr) {
        return;
    }
    auto& flag = ItemPrototype.GetProperties()->UsesExternalRuntime;
    try {
        flag = KfCore::IsConnectInteriorLibrary(TopOf(anyProjectObject ? anyProjectObject : target), target) ? 0 : 1;
    } catch (const std::runtime_error&) {
        // "Invalid Preview Setting": the flag stays as it was.
        if (DebugCallback) {
            DebugCallback("");
        }
    }
}

std::shared_ptr<KfTomConfig> KfMakeKcf::MakeTomConfig(Selka::Selka2Object* globalFolder, KfOoTargetConfigBase* target,
                                                      KfOoProjectV2* project, std::int32_t codeGenType)
{
    Config = KfMakeBinary::ConfigItem::NewTomConfigRoot();
    auto* global = dynamic_cast<KfOoGlobalFolder*>(globalFolder);
    if (global != nullptr) {
        Config->SetKcfLimitSize(static_cast<std::int32_t>(global->GetKcfLimitSize()));
        Config->SetCategoriesPerPlayback(static_cast<std::uint16_t>(global->GetNumMaxCategories()));
    }
    if (project != nullptr) {
        Config->SetLinkedCueCategoryLimitFlag(project->GetCategoryQueLimitApplyFlagOfQuelink() ? 1 : 0);
        Config->SetLinkedCueSheetLimitFlag(project->GetApplyCueLimitOfLinkedCue() ? 1 : 0);
        SetCharacterEncoding(project);
        Config->SetName(project->GetKcfFileName().empty() ? project->GetName() : project->GetKcfFileName());
        Config->SetLipSyncFrameRate(project->GetLipSyncFrameRate());
        const int lipSync = static_cast<int>(project->GetLipSyncFormatType());
        Config->SetLipSyncFormatType(lipSync == 1 || lipSync == 2 ? lipSync : 0);
        Config->SetLipSyncFlag(static_cast<int>(project->GetLipSyncFormatOption()) == 1 ? 1 : 0);
    } else {
        SetCharacterEncoding(nullptr);
    }
    Config->SetCodeGenType(codeGenType);

    ItemPrototype.SetConfig(Config);
    SetCallbackFunction();
    SetUsesExternalRuntime(globalFolder, target);
    KfMakeKcfTomConfigTargetType(ItemPrototype).Convert(target);
    Selka::Selka2Object* root = globalFolder;
    while (root != nullptr && typeid(*root) != typeid(KfOoKestoForgeV2Root)) {
        root = root->GetParent();
    }
    KfMakeKcfTomIRReverbItem(ItemPrototype).ConvertItems(root);

    try {
        ConvertItems(project, globalFolder);
    } catch (const std::exception& error) {
        ItemPrototype.ReportMessage(error.what());
        return {};
    } catch (const std::string& text) {
        ItemPrototype.ReportMessage(text);
        return {};
    }

    KfOoDspSetting* defaultSetting = global != nullptr ? global->GetDefaultMixer() : nullptr;
    KfMakeKcfTomRegistrationOptions(ItemPrototype).Convert(project, target, defaultSetting);
    KfMakeKcfTomBehaviorAtKcfRegistration(ItemPrototype).Convert(project, globalFolder);

    if (ItemPrototype.GetProperties()->Succeeded == 0) {
        return {};
    }
    SortItems();
    const TomToBinary::BinaryVersion kcf = ToBinaryVersion(project ? project->GetExportKcfVersion() : 0xFFFFFFFFu);
    const TomToBinary::BinaryVersion kcb = ToBinaryVersion(project ? project->GetExportKcbVersion() : 0xFFFFFFFFu);
    Config->SetMd5Hash(TomToBinary::ConvertKcfPart({}, kcf, kcb, Config));
    return Config;
}

void KfMakeKcf::ConvertItems(KfOoProjectV2* project, Selka::Selka2Object* globalFolder)
{
    KfMakeKcfTomVoiceLimitGroupList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomTavenControlList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomDspSettingList(ItemPrototype).Convert(globalFolder);

    // Index 0 of the bus names stands for "no bus".
    std::vector<KfTomStringValue*> names =
        SortedCopy(Config->GetBusNames(), [](const KfTomStringValue* a, const KfTomStringValue* b) {
            return a->GetStringValue() < b->GetStringValue();
        });
    names.insert(names.begin(), nullptr);
    Config->SetBusNames(std::move(names));

    KfMakeKcfTomBusNameListForTavenGraph(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomGlobalTavenList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomCategoryList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomKavunList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomGameVariableList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomSelectorList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomOutputPortList(ItemPrototype).Convert(globalFolder);
    KfMakeKcfTomChannelConfigList(ItemPrototype).Convert(project);
}

void KfMakeKcf::SortItems()
{
    KfTomConfig& c = *Config;
    c.SetVoiceLimitGroups(SortedCopy(c.GetVoiceLimitGroups(), [](const KfTomVoiceLimitGroup* a, const KfTomVoiceLimitGroup* b) {
        return a->GetGroupName() < b->GetGroupName();
    }));
    c.SetDspSettings(SortedCopy(c.GetDspSettings(), ByName<KfTomDspSetting>));
    c.SetTavenControlsByName(SortedCopy(c.GetTavenControlsByName(), ByName<KfTomTavenControl>));
    c.SetTavenControlsById(SortedCopy(c.GetTavenControlsById(), [](const KfTomTavenControl* a, const KfTomTavenControl* b) {
        return a->GetControlId() < b->GetControlId();
    }));
    c.SetTavenNames(SortedCopy(c.GetTavenNames(), ByName<KfTomTavenName>));
    c.SetCategoryNames(SortedCopy(c.GetCategoryNames(), ByName<KfTomCategoryName>));
    c.SetKavuns(SortedCopy(c.GetKavuns(), [](const KfTomKavun* a, const KfTomKavun* b) {
        return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) < 0;
    }));
    c.SetGameVariableNames(SortedCopy(c.GetGameVariableNames(), ByName<KfTomGameVariableName>));
    c.SetSelectors(SortedCopy(c.GetSelectors(), ByName<KfTomSelector>));
    c.SetOutputPorts(SortedCopy(c.GetOutputPorts(), ByName<KfTomOutputPort>));
    c.SetCategories(SortedCopy(c.GetCategories(), [](const KfTomCategory* a, const KfTomCategory* b) {
        return static_cast<std::uint32_t>(a->GetId()) < static_cast<std::uint32_t>(b->GetId());
    }));
    c.SetGameVariables(SortedCopy(c.GetGameVariables(), [](const KfTomGameVariable* a, const KfTomGameVariable* b) {
        return static_cast<std::uint16_t>(a->GetId()) < static_cast<std::uint16_t>(b->GetId());
    }));
    c.SetIrReverbItems(SortedCopy(c.GetIrReverbItems(), ByZeroTerminatedName));
}

std::shared_ptr<KfTomConfig> KfMakeKcf::UpdateTomConfig(Selka::Selka2Object* object, KfOoTargetConfigBase* target,
                                                        KfOoProjectV2* project, std::int32_t codeGenType)
{
    Config = KfMakeBinary::ConfigItem::NewTomConfigRoot();
    Config->SetCodeGenType(codeGenType);
    ItemPrototype.SetConfig(Config);
    ItemPrototype.GetProperties()->IsPreviewUpdate = 1;
    SetCallbackFunction();
    SetCharacterEncoding(project);
    SetUsesExternalRuntime(object, target);
    KfMakeKcfTomConfigTargetType(ItemPrototype).Convert(target);
    if (object == nullptr) {
        Config.reset();
        return Config;
    }
    if (typeid(*object) == typeid(KfOoCategory)) {
        KfMakeKcfTomCategoryList(ItemPrototype).UpdateCategory(*static_cast<KfOoCategory*>(object));
    } else if (auto* bus = dynamic_cast<KfOoDspBus*>(object)) {
        KfMakeKcfTomDspBus(ItemPrototype).UpdateBus(*bus);
    } else if (typeid(*object) == typeid(KfOoTaven)) {
        auto* taven = static_cast<KfOoTaven*>(object);
        KfMakeBinary::ConfigItem::KfMakeTomTaven maker(ItemPrototype);
        if (taven->GetTavenReferenceType() == TavenReferenceType::Global) {
            KfTomTaven::List globals = Config->GetGlobalTavens();
            maker.MakeKcfTaven(globals, *taven, Config);
            Config->SetGlobalTavens(std::move(globals));
        } else {
            maker.MakeKcfTavens(Config, {taven});
        }
    } else if (typeid(*object) == typeid(KfOoMixerTaven)) {
        if (KfTomMixerTaven* mixer =
                KfMakeKcfTomMixerTaven(ItemPrototype).MakeMixerTaven(*static_cast<KfOoMixerTaven*>(object))) {
            KfTomMixerTaven::List graphs = Config->GetMixerTavenGraphs();
            graphs.push_back(mixer);
            Config->SetMixerTavenGraphs(std::move(graphs));
        }
    } else if (MessageCallback) {
        MessageCallback(std::string("Preview Debug#このタイプのオブジェクトのリアルタイム更新はできません") +
                        object->GetTypeName());
        Config.reset();
    }
    return Config;
}

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
