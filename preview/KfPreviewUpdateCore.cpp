#include "preview/KfPreviewUpdateCore.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "build/convert/KfMakeBinaryItemBase.h"
#include "build/convert/KfMakeKcb.h"
#include "build/convert/KfMakeKcf.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/tables/KcfHeaderTable.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/SdkVersionTable.h"
#include "project/KfObjectUtility.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "preview/KfPreviewObjects.h"
#include "preview/KfPreviewPluginSync.h"

#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewComponent.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

// The preview events of scripts, dialogs and the preview itself, each
// carried out by the manager's operations.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;
using Selka::Selka2Variant;
using KfMakeBinary::ConfigItem::FormatVersion;

namespace {

// The value at the index when it has the kind; null otherwise.
const Selka2Variant* ValueOf(const KfPreviewEventArgs& event, std::size_t index, int kind)
{
    if (index >= event.values.size() || event.values[index].GetKind() != kind)
        return nullptr;
    return &event.values[index];
}

template <class T>
T As(const Selka2Variant& value)
{
    return *static_cast<const T*>(value.ValuePtr());
}

std::string TextOf(const KfPreviewEventArgs& event, std::size_t index)
{
    const Selka2Variant* value = ValueOf(event, index, Selka2Variant::KindString);
    return value != nullptr ? As<std::string>(*value) : std::string();
}

Selka::Selka2Object* ObjectOf(const KfPreviewEventArgs& event, std::size_t index)
{
    const Selka2Variant* value = ValueOf(event, index, Selka2Variant::KindObject);
    return value != nullptr ? As<Selka::Selka2Object*>(*value) : nullptr;
}

template <class T>
T* Exactly(Selka::Selka2Object* object)
{
    return object != nullptr && object->GetTypeInfo() == StaticTypeInfoOf<T>() ? static_cast<T*>(object) : nullptr;
}

// The event's MIDI messages, four integers each (status, channel, data 1,
// data 2); a group that is incomplete or holds another kind is dropped.
std::vector<KfPreviewMidiMessage> MidiMessagesOf(const KfPreviewEventArgs& event)
{
    std::vector<KfPreviewMidiMessage> messages;
    for (std::size_t at = 0; at + 3 < event.values.size(); at += 4) {
        std::int32_t fields[4] = {};
        bool complete = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const Selka2Variant* field = ValueOf(event, at + i, Selka2Variant::KindInt);
            complete = complete && field != nullptr;
            fields[i] = field != nullptr ? As<int>(*field) : 0;
        }
        if (complete)
            messages.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return messages;
}

} // namespace

// --- Update requests -------------------------------------------------------------

namespace {

using KcbRef = std::shared_ptr<KfPreviewKcbInfo>;

// Sorted by address with duplicates removed, so each entry is handled once.
std::vector<Selka::Selka2Object*> SortedUnique(std::vector<Selka::Selka2Object*> list)
{
    std::sort(list.begin(), list.end(), std::less<Selka::Selka2Object*>());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

bool ListHolds(const std::vector<Selka::Selka2Object*>& list, const Selka::Selka2Object* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// Whether the record's single cue is the cue or reaches it.
bool HoldsCue(const KfPreviewKcbInfo& record, Selka::Selka2Object* cue)
{
    if (record.targetObject == cue || CueOf(record.targetObject) == cue || ListHolds(record.relatedCues.first, cue))
        return true;
    return record.cueSheet != nullptr && record.cueSheet->GetEmbedLinkCue() && ListHolds(record.relatedCues.second, cue);
}

// The project's packed format version as the converters take it.
TomToBinary::BinaryVersion VersionOf(std::uint32_t packed) { return TomToBinary::UnpackVersionBytes(packed); }

} // namespace

bool KfPreviewUpdateCore::SingleCueBuildPreview() { return manager_->IsSingleCueBuildMode(); }

std::vector<KcbRef> KfPreviewUpdateCore::SingleCueKcbInfos(Selka::Selka2Object* cue)
{
    std::vector<KcbRef> found;
    if (cue == nullptr)
        return found;
    for (const KcbRef& record : manager_->GetKcbInfos())
        if (record->singleCueBuild && CueOf(record->targetObject) == cue)
            found.push_back(record);
    return found;
}

void KfPreviewUpdateCore::Update(KfPreviewUpdateRequest request)
{
    KfPreviewManager& m = *manager_;
    const bool inGame = m.IsInGameConnection();
    if (request.stopAllFirst && !inGame)
        m.StopAllImmediately(true);
    if (request.updateProject) {
        UpdateProject();
        request.rebuildAllWaveforms = true;
        request.reloadAll = true;
    }
    if (!request.reloadAll) {
        if (request.updateCustomFxParameters)
            UpdateCustomFxParameters();
        for (Selka::Selka2Object* object : request.kcfObjects)
            PartialUpdateKcfObject(object);
        const std::shared_ptr<KfPreviewKcfInfo> kcf = m.GetKcfInfo();
        if (kcf != nullptr && kcf->kcfBuildData == nullptr) {
            // Nothing finer can be sent without the configuration's build.
            RebuildSentKcbs();
            m.MarkPreviewInfoChanged();
            return;
        }
        if (request.rebuildAllWaveforms) {
            MarkAllWaveBanksForRebuild();
        } else {
            for (Selka::Selka2Object* waveform : request.waveforms)
                RebuildWaveform(waveform);
            for (Selka::Selka2Object* cueSheet : request.waveformCueSheets)
                RebuildWaveformCueSheet(cueSheet);
        }
        if (request.rebuildAllCueSheets) {
            for (const KcbRef& record : m.GetKcbInfos()) {
                record->kcbRebuild = true;
                m.UnloadKcb(record);
            }
        } else {
            for (Selka::Selka2Object* cue : SortedUnique(request.currentCues))
                UpdateCurrentCue(cue);
            for (Selka::Selka2Object* cue : SortedUnique(request.rebuildFlagCues))
                RequestKcbRebuild(CueSheetOf(cue), cue);
            for (Selka::Selka2Object* cueSheet : SortedUnique(request.rebuildCueSheets))
                RequestKcbRebuild(cueSheet, nullptr);
            if (request.rebuildSentKcbs)
                RebuildSentKcbs();
        }
    }
    if (request.reloadAll && !inGame) {
        m.SetKcfNeedsRebuild(true);
        m.StopAllImmediately(false);
        m.UnloadAllKcbs(true);
        m.UnregisterKcf(true);
    }
    m.MarkPreviewInfoChanged();
}

void KfPreviewUpdateCore::UpdateProject()
{
    KfPreviewManager& m = *manager_;
    if (m.IsInGameConnection())
        return;
    m.StopAllImmediately(true);
    QivKestoPreviewInterface* client = m.GetClient();
    const std::int32_t id = m.GetConnectionId();
    // The decrypter commands are 1022 ("key", "sw") and 1023.
    qivKestoPreview_ClearCurrentObject(client, id);
    Selka::Selka2Object* root = m.GetRootObject();
    KfOoProjectV2* project = FindProject(root, false);
    KfOoUserSettings* settings = FindUserSettings(root, false);
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    if (project == nullptr || target == nullptr)
        return;
    if (dynamic_cast<KfOoTargetConfigPublic*>(target) != nullptr)
        qivKestoPreview_SetCurrentObject(client, id, 0, 1);
    else
        qivKestoPreview_ClearCurrentObject(client, id);
}

void KfPreviewUpdateCore::RequestKcbRebuild(Selka::Selka2Object* cueSheet, Selka::Selka2Object* cue)
{
    if (cueSheet == nullptr)
        return;
    if (!manager_->IsInGameConnection()) {
        SetKcbRebuildFlag(cueSheet, true, cue);
        return;
    }
    if (const KcbRef record = manager_->FindKcbInfo(cueSheet)) {
        record->stillRegistered = true;
        record->loaded = false;
        record->kcbRebuild = true;
    }
}

void KfPreviewUpdateCore::SetKcbRebuildFlag(Selka::Selka2Object* cueSheet, bool flag, Selka::Selka2Object* cue)
{
    std::vector<KcbRef> records;
    if (SingleCueBuildPreview() && cue != nullptr)
        records = manager_->FindKcbInfos(cueSheet, cue);
    else if (KcbRef record = manager_->FindKcbInfo(cueSheet))
        records.push_back(std::move(record));
    for (const KcbRef& record : records) {
        if (record->kcbRebuild == flag)
            continue;
        record->kcbRebuild = flag;
        if (flag)
            manager_->UnloadKcb(record);
    }
}

void KfPreviewUpdateCore::UpdateCustomFxParameters()
{
    KfCoreManager* core = manager_->GetCoreManager();
    EffectPluginManager* plugins = core != nullptr ? core->GetEffectPluginManager() : nullptr;
    KfOoUserSettings* settings = FindUserSettings(manager_->GetRootObject(), false);
    for (KfOoDspFxCustomPlugin* effect : KfSearchObjectUtility::CollectCustomPluginEffects(settings)) {
        // An id without an instance has no list; its empty one must not
        // replace the stored one.
        const std::uint64_t instance = plugins != nullptr ? LiveInstanceOf(*plugins, effect) : 0;
        if (instance == 0)
            continue;
        FloatFieldValues live;
        for (auto& [name, value] : KfObjectUtility::GetPluginParameterList(plugins, instance))
            live.emplace_back(std::move(name), value);
        // Straight into the effect: no undo step and no event.
        if (!KfObjectUtility::IsSamePluginParameterList(effect->GetParameters(), live))
            effect->SetParameters(std::move(live));
    }
}

void KfPreviewUpdateCore::RebuildSentKcbs()
{
    for (const KcbRef& record : manager_->GetKcbInfos()) {
        record->kcbRebuild = true;
        manager_->UnloadKcb(record);
    }
}

void KfPreviewUpdateCore::RebuildWaveformCueSheet(Selka::Selka2Object* cueSheet)
{
    if (cueSheet == nullptr)
        return;
    KfPreviewManager& m = *manager_;
    RequestKcbRebuild(cueSheet, nullptr);
    const bool normal = m.IsNormalConnection();
    for (const KcbRef& record : m.GetKcbInfos()) {
        if (record->cueSheet != cueSheet)
            continue;
        record->kwbRebuild = true;
        if (normal) {
            if (record->loaded)
                m.StopAllImmediately(true);
            m.UnloadKcbFiles(cueSheet);
            m.UnloadKcb(record);
        } else if (m.IsInGameConnection()) {
            m.UnloadKcbsForInGame(record->cueSheet);
        }
        m.MarkPreviewInfoChanged();
    }
}

void KfPreviewUpdateCore::RebuildWaveform(Selka::Selka2Object* waveform)
{
    if (waveform == nullptr) {
        MarkAllWaveBanksForRebuild();
        return;
    }
    const bool singleCue = SingleCueBuildPreview();
    for (const KcbRef& record : manager_->GetKcbInfos()) {
        Selka::Selka2Object* top = singleCue ? record->targetObject : record->cueSheet;
        const auto regions = CollectChildrenDerived<KfOoCueSynthWaveform>(top, true);
        if (std::any_of(regions.begin(), regions.end(),
                        [&](const KfOoCueSynthWaveform* region) { return region->GetLinkWaveform() == waveform; })) {
            manager_->UnloadKcb(record);
            record->kwbRebuild = false;
        }
    }
}

void KfPreviewUpdateCore::MarkAllWaveBanksForRebuild()
{
    for (const KcbRef& record : manager_->GetKcbInfos())
        record->kwbRebuild = true;
}

void KfPreviewUpdateCore::StopAllUnlessInGame()
{
    if (!manager_->IsInGameConnection())
        manager_->StopAllImmediately(true);
}

void KfPreviewUpdateCore::UpdateCurrentCue(Selka::Selka2Object* cue)
{
    KfPreviewManager& m = *manager_;
    const std::vector<KcbRef> records = m.GetKcbInfos();
    if (records.empty()) {
        StopAllUnlessInGame();
        return;
    }
    const std::shared_ptr<KfPreviewKcfInfo> kcf = m.GetKcfInfo();
    KfOoCueSheet* cueSheet = CueSheetOf(cue);
    for (const KcbRef& record : records) {
        const bool taken = record->singleCueBuild ? HoldsCue(*record, cue) : record->cueSheet == cueSheet;
        if (!taken)
            continue;
        if (record->kcbRebuild) {
            StopAllUnlessInGame();
            continue;
        }
        if (record->targetObject == nullptr) {
            record->targetObject = cue;
            m.WatchRecordedObjects();
        }
        record->updatingCue = cue;
        const bool sent = PartialUpdateCueSheet(kcf, record);
        record->updatingCue = nullptr;
        if (sent)
            continue;
        // What the previewer has is stale: the next play builds it anew.
        if (m.IsNormalConnection())
            m.UnloadKcbFiles(record->cueSheet);
        else if (m.IsInGameConnection())
            m.UnloadKcbsForInGame(record->cueSheet);
        record->kcbRebuild = true;
    }
}

void KfPreviewUpdateCore::ReloadAll()
{
    KfPreviewManager& m = *manager_;
    if (!m.IsInGameConnection()) {
        m.SetKcfNeedsRebuild(true);
        m.StopAllImmediately(false);
        m.UnloadAllKcbs(true);
        m.UnregisterKcf(true);
    }
    m.MarkPreviewInfoChanged();
}

bool KfPreviewUpdateCore::PartialUpdateKcfObject(Selka::Selka2Object* object)
{
    KfPreviewManager& m = *manager_;
    if (!m.connected.load() || object == nullptr)
        return true;
    KfCoreManager* core = m.GetCoreManager();
    if (core != nullptr)
        core->SendLogs(nullptr, 2, "DEBUG# [Preview - UpdateKcfObject:" + GetClassName(object->GetTypeInfo()) + "]");
    Selka::Selka2Object* root = m.GetRootObject();
    KfOoProjectV2* project = FindProject(root, false);
    KfOoUserSettings* settings = FindUserSettings(root, false);
    auto* global = FindChild<KfOoGlobalFolder>(root, false, false);
    if (project == nullptr || settings == nullptr || global == nullptr)
        return false;
    EffectPluginManager* plugins = core != nullptr ? core->GetEffectPluginManager() : nullptr;
    bool failed = false;
    const auto onError = [&](const std::string& text) {
        m.SendMessage(4, text);
        failed = true;
    };
    const auto prepare = [&](KfTomObjects::KfMakeKcf& converter) {
        converter.GetItemPrototype().SetKcfFormatVersion(FormatVersion::FromPacked(project->GetExportKcfVersion()));
        converter.GetItemPrototype().SetKcbFormatVersion(FormatVersion::FromPacked(project->GetExportKcbVersion()));
        converter.MessageCallback = onError;
        converter.WarningCallback = [&](const std::string& text) { m.SendMessage(3, text); };
        converter.DebugCallback = [](const std::string&) {};
    };
    KfMakeBinary::IKfEffectPluginHost* host = plugins != nullptr ? plugins->GetBuildPluginHost() : nullptr;
    const std::int32_t mode = m.IsInGameConnection() ? 3 : 1;
    KfOoTargetConfigBase* target = settings->GetCurrentPreviewTargetConfig();
    // Whether the object's kind can be updated alone at all.
    KfTomObjects::KfMakeKcf single(host);
    prepare(single);
    if (failed || single.UpdateTomConfig(object, target, project, mode) == nullptr || failed)
        return false;
    // The previewer reads a configuration update with unchanged table sizes
    // in place, as a whole configuration: what plays goes on.
    KfTomObjects::KfMakeKcf whole(host);
    prepare(whole);
    const std::shared_ptr<KfTomObjects::KfTomConfig> config = whole.MakeTomConfig(global, target, project, mode);
    if (failed || config == nullptr)
        return false;
    TomToBinary::BinaryMessageCallbacks callbacks;
    callbacks.error = onError;
    const TomToBinary::Bytes bytes = TomToBinary::ConvertKcf(callbacks, VersionOf(project->GetExportKcfVersion()),
                                                             VersionOf(project->GetExportKcbVersion()), config, mode);
    if (failed || bytes.empty())
        return false;
    if (m.SendKcfUpdateData(bytes.data(), static_cast<std::int64_t>(bytes.size())) != 1)
        return false;
    if (const std::shared_ptr<KfPreviewKcfInfo> kcf = m.GetKcfInfo())
        kcf->kcfBuildData = config;
    return true;
}

bool KfPreviewUpdateCore::PartialUpdateCueSheet(const std::shared_ptr<KfPreviewKcfInfo>& kcf, const KcbRef& kcb)
{
    KfPreviewManager& m = *manager_;
    if (!m.connected.load() || kcf == nullptr || kcf->kcfBuildData == nullptr || kcb == nullptr)
        return true;
    Selka::Selka2Object* root = m.GetRootObject();
    KfOoProjectV2* project = FindProject(root, false);
    KfOoUserSettings* settings = FindUserSettings(root, false);
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(kcb->updatingCue);
    if (project == nullptr || settings == nullptr || kcb->cueSheet == nullptr || cue == nullptr ||
        kcb->kcbBuildData == nullptr)
        return false;
    std::vector<KfOoLanguageSetting*> languages;
    auto* global = FindChild<KfOoGlobalFolder>(root, false, false);
    if (auto* folder = FindChild<KfOoLanguageSettingFolder>(global, false, false))
        languages = CollectChildrenDerived<KfOoLanguageSetting>(folder, true);
    bool failed = false;
    const auto onError = [&](const std::string& text) {
        m.SendMessage(4, text);
        failed = true;
    };
    // The edited cue converted alone first: its errors stop the update.
    KfMakeBinary::KcbItem::KfMakeKcb single(project);
    single.GetProperties().SetKcbFormatVersion(FormatVersion::FromPacked(project->GetExportKcbVersion()));
    single.OnError = onError;
    single.OnWarning = [&](const std::string& text) { m.SendMessage(3, text); };
    single.OnInfo = [](const std::string&) {};
    single.PreviewBuild = true;
    single.TargetConfig = settings->GetCurrentPreviewTargetConfig();
    if (single.UpdateTomCue(cue, kcb->cueSheet, kcf->kcfBuildData, kcb->kcbBuildData, project,
                            settings->GetCurrentLanguageSetting(), languages) == nullptr ||
        failed)
        return false;
    // The previewer replaces the cue sheet's data in place and its playing
    // cues read their parameters again: it takes the whole cue sheet, built
    // as the preview builds it, against the wave banks it already has.
    if (kcb->filePath.empty())
        return false;
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> maker = m.GetImpl().CreateMakeKestoFile();
    kcb->cueSheet->SetKwbOutputPath(kcb->bankOutputPath);
    kcb->cueSheet->SetKwbStreamFilePath(kcb->bankStreamFilePath);
    maker->SetKwbStreamFilePaths(kcb->cueSheet, kcb->streamKwbFiles);
    const auto kind = static_cast<KfMakeBinary::BuildKind>(m.IsInGameConnection() ? 3 : 1);
    // A single cue's KCB holds that cue and its related cues only: the
    // others are left out as its build left them out.
    std::vector<Selka::Selka2Object*> omitted;
    if (kcb->singleCueBuild) {
        std::vector<Selka::Selka2Object*> keep{CueOf(kcb->targetObject)};
        keep.insert(keep.end(), kcb->relatedCues.first.begin(), kcb->relatedCues.first.end());
        omitted = m.CollectUnbuiltCues({kcb->cueSheet}, keep);
    }
    for (Selka::Selka2Object* other : omitted)
        dynamic_cast<IKfOoOmitable*>(other)->SetOmit(true);
    // The update replaces the registered KCB: it keeps its identity.
    maker->KeepKcbGuidOnce(kcb->kcbBuildData->GetKcbGuid());
    const bool made = maker->MakeKcb(kcb->cueSheet, kcb->filePath, kcf->kcfBuildData,
                                     settings->GetCurrentPreviewTargetConfig(), settings->GetCurrentLanguageSetting(), kind);
    for (Selka::Selka2Object* other : omitted)
        dynamic_cast<IKfOoOmitable*>(other)->SetOmit(false);
    if (!made)
        return false;
    m.MarkOthersWrittenOver(kcb.get(), {kcb->filePath});
    std::shared_ptr<KfTomObjects::KfTomCueSheet> updated = maker->GetLastCueSheet();
    const std::vector<std::uint8_t> bytes = ReadWholeFile(kcb->filePath.c_str());
    if (updated == nullptr || bytes.empty())
        return false;
    // A refused update is a failure: the caller rebuilds the cue sheet.
    if (m.SendCueSheetUpdateData(kcb->runtimeId, bytes.data(), static_cast<std::int64_t>(bytes.size())) != 1)
        return false;
    kcb->fileSize = ClampedSize(static_cast<long long>(bytes.size()));
    kcb->kcbBuildData = std::move(updated);
    return true;
}

void KfPreviewUpdateCore::PreviewMessage(KfPreviewComponent* component, Core::ComponentBase* sender,
                                         KfPreviewEventArgs* event)
{
    if (event == nullptr)
        return;
    KfPreviewManager& m = *manager_;
    Selka::Selka2Object* object = event->GetTarget();
    const auto player = static_cast<std::int32_t>(event->GetValue());
    QivKestoPreviewInterface* client = m.GetClient();
    const std::int32_t id = m.GetConnectionId();
    KfCoreManager* core = m.GetCoreManager();
    switch (event->GetCode()) {
    case 3: m.NotifyConnectionState(); break;
    case 5: m.SetEnableBinauralizer(true); break;
    case 6: m.SetEnableBinauralizer(false); break;
    case 7:
        if (object == nullptr)
            m.SendMessage(2, "Target is Null!");
        else
            m.TogglePlay(object);
        break;
    case 8:
        // A start whose connection failed is answered with that failure.
        m.TakeConnectFailure();
        m.Play(object, player);
        event->text = m.TakeConnectFailure();
        break;
    case 9:
        m.StopAll();
        m.Play(object, player);
        break;
    case 11: m.StopObject(player, object); break;
    case 12:
        if (object != nullptr)
            m.PauseObject(player, object);
        else
            m.Pause(player);
        break;
    case 13:
        if (object != nullptr)
            m.ResumeObject(player, object);
        else
            m.Resume(player);
        break;
    case 14: m.StopAll(); break;
    case 15: m.StopAllImmediately(true); break;
    case 16:
        if (object != nullptr)
            m.ResetPlayerParametersOfObject(object);
        else
            m.ResetPlayerParameters(player);
        break;
    case 17:
        m.StopAllImmediately(true);
        m.ResetWaveformFilePlayer();
        m.PlayWaveformFile(object);
        break;
    case 18: m.ResetWaveformFilePlayer(); break;
    case 19: m.ApplyCurrentDspBusAndBusSnapshot(m.GetImpl().RefreshProjectObjects()); break;
    case 20:
        if (dynamic_cast<KfOoDspSettingSnapshot*>(object) != nullptr && core != nullptr) {
            m.snapshotFadeTimeMs = event->amount;
            core->SetSelectedObjects({object}, sender);
            m.snapshotFadeTimeMs = 1000;
        }
        break;
    case 21: m.SetTavenControl(object, player); break;
    case 22: qivKestoPreview_SetCategoryTavenControl(client, id, event->param1, event->param2, event->param3); break;
    case 23: m.SetMixerTavenControl(object, event->param2, event->param3); break;
    case 24: m.SetBlock(object, player, event->intValue); break;
    case 25:
        m.UnloadAllKcbs(true);
        m.UnregisterKcf(true);
        break;
    case 26: m.UnregisterKcf(true); break;
    case 27:
    case 31:
        // The record travels as the event's data (a shared reference).
        if (const auto* held = static_cast<const std::shared_ptr<KfPreviewKcbInfo>*>(event->GetData());
            held != nullptr && *held != nullptr) {
            const std::shared_ptr<KfPreviewKcbInfo> record = *held;
            m.UnloadKcb(record);
            if (event->GetCode() == 31 && record->cueSheet != nullptr) {
                const std::int32_t r = m.SendKcb(record);
                m.AddKcbInfo(record);
                m.MarkPreviewInfoChanged();
                event->SetResult(r == 0);
            }
        }
        break;
    case 28: m.MakeKcf(); break;
    case 29:
        for (std::size_t i = 0; i < event->values.size(); ++i)
            if (auto* cueSheet = dynamic_cast<KfOoCueSheet*>(ObjectOf(*event, i)))
                for (const auto& record : m.GetKcbInfos())
                    if (record->cueSheet == cueSheet) {
                        m.UnloadKcb(record);
                        m.SendKcb(record);
                        m.AddKcbInfo(record);
                    }
        break;
    case 30: m.SendKcf(); break;
    case 32:
        if (event->values.size() >= 2) {
            const Selka2Variant* time = ValueOf(*event, 0, Selka2Variant::KindDouble);
            if (Selka::Selka2Object* target = ObjectOf(*event, 1)) {
                m.startTimes[target] = time != nullptr ? As<double>(*time) : 0.0;
                m.WatchRecordedObjects();
                m.RestartObject(target);
                std::lock_guard<std::recursive_mutex> lock(m.statusMutex);
                m.statusChanged.exchange(true);
            }
        }
        break;
    case 35: event->SetResult(m.StartBounce(event->text, static_cast<std::int32_t>(event->word2))); break;
    case 37:
        m.StopBounce();
        m.StopAllImmediately(true);
        break;
    case 38:
        if (dynamic_cast<KfOoCueSynthCue*>(object) != nullptr)
            event->SetResult(m.PrepareCuePlayback(object, true) == 0);
        break;
    case 39:
        if (dynamic_cast<KfOoCueSynthCue*>(object) != nullptr)
            m.PlayLoaded(object);
        break;
    case KfPreviewCode::kResetAfterFailedConnection:
        if (core != nullptr)
            core->SendLogs(nullptr, 2, "KfPreviewUpdateCore::PreviewMessage PreviewCommandType_ResetPreviewer");
        m.ResetPreviewer();
        break;
    case 44: m.CleanPreviewer(true); break;
    case 48:
        m.PollPreviewer();
        if (core != nullptr) {
            for (const int code : {52, 53, 54}) {
                // The record is large: on the heap, one per notification.
                auto status = std::make_unique<KfPreviewerStatus>(m.previewerStatus);
                core->NotifyPreview4(component, code, status.get());
            }
            KfPreviewEventArgs playbacks(70);
            playbacks.records = m.GetPlaybackInfoList();
            core->Notify(component, &playbacks);
            std::vector<KfPreviewEventArgs::TavenAutomodurationInfo> modulations =
                m.GetTavenAutomodurationInfoList(m.lastPlayedObject);
            if (!modulations.empty()) {
                KfPreviewEventArgs answer(87);
                answer.tavenAutomodurations = std::move(modulations);
                core->Notify(component, &answer);
            }
        }
        break;
    case 49: SyncPluginParameters(core); break;
    case 69:
        if (core != nullptr) {
            KfPreviewEventArgs playbacks(70);
            playbacks.records = m.GetPlaybackInfoList();
            core->Notify(component, &playbacks);
        }
        break;
    case 57:
    case 99: m.EnsureConnected(); break;
    case 58: {
        KfPreviewEventArgs players(KfPreviewCode::kSessionPlayers);
        players.playerId = m.sessionPlayerId;
        m.NotifyPreviewEvent(players);
        break;
    }
    case 60:
        if (const Selka2Variant* volume = ValueOf(*event, 0, Selka2Variant::KindFloat))
            m.SetPlayerVolume(player, As<float>(*volume));
        break;
    case 61:
        if (const Selka2Variant* time = ValueOf(*event, 0, Selka2Variant::KindInt))
            m.SetPlayerFadeInTime(player, As<int>(*time));
        break;
    case 62:
        if (const Selka2Variant* time = ValueOf(*event, 0, Selka2Variant::KindInt))
            m.SetPlayerFadeOutTime(player, As<int>(*time));
        break;
    case 63: m.AttachPlayerFader(player); break;
    case 64: m.DetachPlayerFader(player); break;
    case 65:
        if (core != nullptr) {
            KfPreviewEventArgs answer(66, object);
            answer.SetValue(player);
            answer.intValue = dynamic_cast<KfOoCueSynthCue*>(object) != nullptr ? m.GetPlayingBlockIndex(player, object) : -1;
            core->Notify(component, &answer);
        }
        break;
    case 67:
        if (dynamic_cast<KfOoCueSynth*>(object) != nullptr) {
            const std::int32_t status = m.GetCueStatus(player, object);
            event->SetPlaybackStatus(status);
            if (core != nullptr) {
                KfPreviewEventArgs answer(68, object);
                answer.SetValue(player);
                answer.param4 = status;
                core->Notify(component, &answer);
            }
        }
        break;
    case 71:
        if (const Selka2Variant* on = ValueOf(*event, 0, Selka2Variant::KindBool))
            m.SetPlayer3d(player, As<bool>(*on));
        break;
    case 72: m.SetSourcePosition(player, event->vector1[0], event->vector1[1], event->vector1[2]); break;
    case 73: m.SetSourceVelocity(player, event->vector2[0], event->vector2[1], event->vector2[2]); break;
    case 74: m.SetSourceConeOrientation(player, event->vector3[0], event->vector3[1], event->vector3[2]); break;
    case 75: m.Update3dSource(player); break;
    case 76: m.SetListenerPosition(event->vector1[0], event->vector1[1], event->vector1[2]); break;
    case 77: m.SetListenerVelocity(event->vector2[0], event->vector2[1], event->vector2[2]); break;
    case 78: m.SetListenerFront(event->vector3[0], event->vector3[1], event->vector3[2]); break;
    case 79: m.Update3dListener(); break;
    case 80:
        if (const Selka2Variant* volume = ValueOf(*event, 0, Selka2Variant::KindFloat))
            m.SetCategoryVolume(event->param1, As<float>(*volume));
        break;
    case 82: m.StopCategory(event->param1); break;
    case 86:
        if (dynamic_cast<KfOoCueSynth*>(object) != nullptr)
            if (const auto found = m.startTimes.find(object); found != m.startTimes.end())
                event->values.emplace_back(found->second);
        break;
    case 88:
        if (event->values.size() >= 3) {
            const std::string selector = TextOf(*event, 0);
            const std::string label = TextOf(*event, 1);
            if (ValueOf(*event, 2, Selka2Variant::KindObject) != nullptr) {
                auto* cue = Exactly<KfOoCueSynthCue>(ObjectOf(*event, 2));
                if (cue != nullptr)
                    m.SetSelectorLabel(selector, label, cue, player);
                if (const Selka2Variant* other = ValueOf(*event, 3, Selka2Variant::KindInt))
                    m.SetSelectorLabel(selector, label, cue, As<int>(*other));
            }
        }
        break;
    case 89:
        event->SetResult(m.StartInGamePreview());
        if (event->GetResult() && core != nullptr)
            core->NotifyPreview(component, 34);
        break;
    case KfPreviewCode::kStopInGamePreview: event->SetResult(m.StopInGamePreview()); break;
    case 91: {
        const Selka2Variant* variable = ValueOf(*event, 0, Selka2Variant::KindInt);
        const Selka2Variant* value = ValueOf(*event, 1, Selka2Variant::KindFloat);
        if (variable != nullptr && value != nullptr)
            m.SetGameVariableById(As<int>(*variable), As<float>(*value));
        break;
    }
    case 92: {
        const Selka2Variant* value = ValueOf(*event, 1, Selka2Variant::KindFloat);
        if (ValueOf(*event, 0, Selka2Variant::KindString) != nullptr && value != nullptr)
            m.SetGameVariableByName(TextOf(*event, 0), As<float>(*value));
        break;
    }
    case 94: event->outValue = m.StartProfiling(event->inValue) ? 1 : 0; break;
    case 95: m.StopProfiling(); break;
    case 98:
        if (auto* track = dynamic_cast<KfOoCueSynthInstrumentPluginTrack*>(object))
            m.ReleaseInstrumentPluginInstance(track);
        break;
    case 100:
        if (auto* program = dynamic_cast<KfOoSoundProgram*>(object))
            event->SetResult(m.PlaySoundProgram(program, MidiMessagesOf(*event)));
        break;
    case 101: event->SetResult(m.ProcessMidiMessages(MidiMessagesOf(*event))); break;
    case 102: m.MarkPreviewInfoChanged(); break;
    case KfPreviewCode::kStartInGamePreview: {
        // The texts come as two values, or (from the script interface) as
        // the event's list of texts.
        std::string kind = TextOf(*event, 0);
        std::string address = TextOf(*event, 1);
        if (const auto* texts = static_cast<const std::vector<std::string>*>(event->GetData());
            texts != nullptr && texts->size() >= 2) {
            kind = (*texts)[0];
            address = (*texts)[1];
        }
        event->SetResult(m.StartInGamePreviewByName(kind, address));
        break;
    }
    default:
        break;
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
