#include "build/convert/KfMakeKcb.h"

#include <exception>
#include <iostream>
#include <string>

#include "build/convert/KfMakeKcbCueSheet.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoProject.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

namespace {

// Digest bytes written when the binary does not record its configuration.
constexpr std::size_t kUnrecordedDigestSize = 16;

ConfigItem::TextCallback OrStandardOutput(const ConfigItem::TextCallback& callback)
{
    if (callback) {
        return callback;
    }
    return [](const std::string& text) { std::cout << text << '\n'; };
}

} // namespace

KfMakeKcb::MakeKcbPropertys::MakeKcbPropertys(KfCore::KfOoProjectV2* project)
{
    SetProperties(std::make_shared<ConvertPropertys>());
    SetHashTables(std::make_shared<HashTables>());
    SetProject(project);
}

KfMakeKcb::KfMakeKcb(const KfCore::KfOoProjectV2* project)
    : mProperties(const_cast<KfCore::KfOoProjectV2*>(project))
{
}

template <class Item>
Item KfMakeKcb::MakeItem(KfCore::KfOoLanguageSetting* languageSetting,
                         const std::vector<KfCore::KfOoLanguageSetting*>& languageSettings) const
{
    Item item(static_cast<const KfMakeKcbItemBase&>(mProperties));
    item.SetMessageCallback(OrStandardOutput(OnError));
    item.SetWarningCallback(OrStandardOutput(OnWarning));
    item.SetDebugCallback(OrStandardOutput(OnInfo));
    item.SetTargetConfig(TargetConfig);
    item.SetLanguageSettings(languageSetting, languageSettings);
    return item;
}

void KfMakeKcb::Start(const std::shared_ptr<KfTomObjects::KfTomConfig>& tomConfig,
                      const KfCore::KfOoProjectV2* project)
{
    mProperties.SetConfig(tomConfig);
    mProperties.GetProperties()->IdentifyLinksByName = static_cast<std::int32_t>(project->GetExternalCueSynthLinkType());
}

template <class Run>
void KfMakeKcb::Guarded(const KfMakeKcbItemBase& item, Run&& run) const
{
    // Failures thrown below (also by the background tasks of the cue-sheet
    // conversion) are build errors like any other, never a crash.
    try {
        run();
    } catch (const std::exception& failure) {
        item.FailWithText(std::string("ERR#") + failure.what());
    } catch (const std::string& failure) {
        item.FailWithText(failure);
    } catch (const char* failure) {
        item.FailWithText(failure != nullptr ? failure : "ERR#");
    }
}

std::shared_ptr<KfTomObjects::KfTomCueSheet> KfMakeKcb::Result() const
{
    if (!mProperties.GetProperties()->Succeeded) {
        return nullptr;
    }
    return mProperties.GetCueSheet();
}

std::shared_ptr<KfTomObjects::KfTomCueSheet> KfMakeKcb::MakeTomCueSheet(
    const KfCore::KfOoCueSheet* cueSheet, const std::shared_ptr<KfTomObjects::KfTomConfig>& tomConfig,
    const KfCore::KfOoProjectV2* project, KfCore::KfOoLanguageSetting* languageSetting,
    std::vector<KfCore::KfOoLanguageSetting*> languageSettings)
{
    if (cueSheet == nullptr || !tomConfig || project == nullptr) {
        return nullptr;
    }
    Start(tomConfig, project);
    mProperties.GetProperties()->PreviewBuild = PreviewBuild;
    mProperties.GetProperties()->KnownBankDigest = KnownBankDigest;
    mProperties.GetProperties()->StreamBanks = StreamBanks;

    std::shared_ptr<KfTomObjects::KfTomCueSheet> tomCueSheet = ConfigItem::NewTomCueSheetRoot();
    if (project->GetEmbedKcfInfoInKcb()) {
        tomCueSheet->SetKcfMd5Hash(tomConfig->GetMd5Hash());
    } else {
        tomCueSheet->SetKcfMd5Hash(KfTomObjects::ByteVector(kUnrecordedDigestSize, 0xFF));
    }
    const std::string& key = project->GetProjectKey();
    tomCueSheet->SetProjectKey(KfTomObjects::ByteVector(key.begin(), key.end()));
    mProperties.SetCueSheet(tomCueSheet);

    auto item = MakeItem<KfMakeKcbTomCueSheet>(languageSetting, languageSettings);
    Guarded(item, [&] { item.Convert(cueSheet); });
    return Result();
}

std::shared_ptr<KfTomObjects::KfTomCueSheet> KfMakeKcb::UpdateTomCue(
    const KfCore::KfOoCueSynthCue* cue, const KfCore::KfOoCueSheet* cueSheet,
    const std::shared_ptr<KfTomObjects::KfTomConfig>& tomConfig,
    std::shared_ptr<KfTomObjects::KfTomCueSheet> baseCueSheet, const KfCore::KfOoProjectV2* project,
    KfCore::KfOoLanguageSetting* languageSetting, std::vector<KfCore::KfOoLanguageSetting*> languageSettings)
{
    if (cueSheet == nullptr || !tomConfig || project == nullptr || !baseCueSheet) {
        return nullptr;
    }
    Start(tomConfig, project);

    std::shared_ptr<KfTomObjects::KfTomCueSheet> tomCueSheet = ConfigItem::NewTomCueSheetRoot();
    tomCueSheet->SetSourceCueSheet(baseCueSheet.get());
    mProperties.SetCueSheet(tomCueSheet);

    auto item = MakeItem<KfMakeKcbTomCueSheet>(languageSetting, languageSettings);
    Guarded(item, [&] { item.UpdateTomCue(cueSheet, cue); });
    return Result();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
