#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "framework/utilities/FileUtility.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjectWatch.h"
#include "preview/KfPreviewObjects.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"

// The list of binaries sent to the previewer, its lookups, and releasing
// them again.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

using KcbRef = std::shared_ptr<KfPreviewKcbInfo>;

// Every object the record names by address.
template <class Visit>
void ForEachNamedObject(const KfPreviewKcbInfo& record, Visit&& visit)
{
    visit(static_cast<const Selka::Selka2Object*>(record.cueSheet));
    visit(record.targetObject);
    visit(record.updatingCue);
    for (const auto* list : {&record.programList, &record.relatedCues.first, &record.relatedCues.second})
        for (const Selka::Selka2Object* object : *list)
            visit(object);
}

// By address only: the object may be gone.
bool Names(const std::shared_ptr<PreviewKestoBinaryBase>& record, const Selka::Selka2Object* node)
{
    const auto* kcb = dynamic_cast<const KfPreviewKcbInfo*>(record.get());
    bool named = false;
    if (kcb != nullptr)
        ForEachNamedObject(*kcb, [&](const Selka::Selka2Object* object) { named = named || object == node; });
    return named;
}

// A stream bank is attached and detached by its file name without extension.

} // namespace

void KfPreviewManager::AddKcbInfo(std::shared_ptr<KfPreviewKcbInfo> record)
{
    if (record == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    auto& list = pImpl->binaryInfos;
    const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& entry) {
        const auto kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(entry);
        return kcb != nullptr && (kcb == record || (kcb->Equals(*record) && kcb->cueSheet == record->cueSheet));
    });
    if (!listed)
        list.push_back(std::move(record));
    WatchRecordedObjects();
}

void KfPreviewManager::SetKcfInfo(std::shared_ptr<KfPreviewKcfInfo> record)
{
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    auto& list = pImpl->binaryInfos;
    if (!list.empty() && std::dynamic_pointer_cast<KfPreviewKcfInfo>(list.front()) != nullptr)
        list.front() = std::move(record);
    else
        list.insert(list.begin(), std::move(record));
}

void KfPreviewManager::RemoveBinaryInfo(const std::shared_ptr<PreviewKestoBinaryBase>& record)
{
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    auto& list = pImpl->binaryInfos;
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

void KfPreviewManager::ClearBinaryInfos()
{
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    pImpl->binaryInfos.clear();
}

std::vector<KcbRef> KfPreviewManager::GetKcbInfos()
{
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    std::vector<KcbRef> records;
    for (const auto& entry : pImpl->binaryInfos)
        if (auto kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(entry))
            records.push_back(std::move(kcb));
    return records;
}

std::shared_ptr<KfPreviewKcfInfo> KfPreviewManager::GetKcfInfo()
{
    // By record type: a KCB below a folder named like "a.kcfx" is no KCF.
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    for (const auto& entry : pImpl->binaryInfos)
        if (auto kcf = std::dynamic_pointer_cast<KfPreviewKcfInfo>(entry))
            return kcf;
    return {};
}

void KfPreviewManager::SetKcfNeedsRebuild(bool flag)
{
    if (std::shared_ptr<KfPreviewKcfInfo> kcf = GetKcfInfo())
        kcf->kcfRebuild = flag;
}

KcbRef KfPreviewManager::FindKcbInfoById(std::int32_t runtimeId)
{
    for (const KcbRef& kcb : GetKcbInfos())
        if (kcb->runtimeId == runtimeId)
            return kcb;
    return {};
}

KcbRef KfPreviewManager::FindKcbInfo(const Selka::Selka2Object* cueSheet)
{
    for (const KcbRef& kcb : GetKcbInfos())
        if (cueSheet != nullptr && kcb->cueSheet == cueSheet)
            return kcb;
    return {};
}

std::vector<KcbRef> KfPreviewManager::FindKcbInfos(const Selka::Selka2Object* cueSheet,
                                                   const Selka::Selka2Object* target)
{
    std::vector<KcbRef> found;
    for (const KcbRef& kcb : GetKcbInfos())
        if (kcb->cueSheet == cueSheet && (target == nullptr || kcb->targetObject == target))
            found.push_back(kcb);
    return found;
}

KcbRef KfPreviewManager::FindKcbInfoFor(const Selka::Selka2Object* cueSheet, const Selka::Selka2Object* target)
{
    if (!IsSingleCueBuildMode())
        return FindKcbInfo(cueSheet);
    // A single-cue record serves every object of the cue it was built for.
    const KfOoCueSynthCue* cue = CueOf(target);
    for (const KcbRef& kcb : GetKcbInfos())
        if (kcb->cueSheet == cueSheet && kcb->singleCueBuild &&
            (kcb->targetObject == target || (cue != nullptr && CueOf(kcb->targetObject) == cue)))
            return kcb;
    return {};
}

std::vector<KcbRef> KfPreviewManager::KcbInfosConcerning(Selka::Selka2Object* object)
{
    const KfOoCueSynthCue* cue = CueOf(object);
    std::vector<KcbRef> found;
    for (const KcbRef& kcb : GetKcbInfos()) {
        const bool embedded = cue != nullptr && kcb->cueSheet != nullptr && kcb->cueSheet->GetEmbedLinkCue() &&
                              Holds(kcb->relatedCues.second, cue);
        if (kcb->targetObject == object || (cue != nullptr && CueOf(kcb->targetObject) == cue) ||
            Holds(kcb->relatedCues.first, cue) || embedded)
            found.push_back(kcb);
    }
    return found;
}

double KfPreviewManager::GetStartTime(Selka::Selka2Object* object)
{
    Selka::Selka2Object* unit = FindParentObject<KfOoCueSynthSubSynth>(object, false, true);
    if (unit == nullptr)
        unit = CueOf(object);
    if (unit == nullptr)
        return 0.0;
    const auto found = startTimes.find(object);
    return found == startTimes.end() || found->second < 0.0 ? 0.0 : found->second;
}

void KfPreviewManager::WatchRecordedObjects()
{
    std::unordered_set<const Selka::Selka2Object*> named;
    const auto add = [&named](const Selka::Selka2Object* object) {
        if (object != nullptr)
            named.insert(object);
    };
    for (const KcbRef& kcb : GetKcbInfos())
        ForEachNamedObject(*kcb, add);
    for (const auto& record : GetInGameBinaries())
        if (const auto* kcb = dynamic_cast<const KfPreviewKcbInfo*>(record.get()))
            ForEachNamedObject(*kcb, add);
    for (const auto& entry : startTimes)
        add(entry.first);
    add(currentSoundProgramBank);
    objectWatch_->Watch(std::move(named));
}

// Reads neither the freed object nor the tree, which may be going as a
// whole.
void KfPreviewManager::ForgetFreedObject(const Selka::Selka2Object* node)
{
    std::vector<KcbRef> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
        for (const KcbRef& kcb : GetKcbInfos())
            if (Names(kcb, node))
                gone.push_back(kcb);
        std::erase_if(pImpl->binaryInfos, [node](const auto& entry) { return Names(entry, node); });
    }
    // A game keeps what it was sent: only a normal connection's previewer
    // is told.
    if (clientReady_ && connected.load() && !inGamePreviewActive.load())
        for (const KcbRef& kcb : gone)
            ReleaseFromPreviewer(kcb);
    if (!gone.empty())
        MarkPreviewInfoChanged();
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
        dropped = std::erase_if(pImpl->inGameBinaries, [node](const auto& entry) { return Names(entry, node); }) != 0;
    }
    if (dropped)
        MarkInGameBinariesChanged();
    startTimes.erase(const_cast<Selka::Selka2Object*>(node));
    if (currentSoundProgramBank == node)
        currentSoundProgramBank = nullptr;
}

bool KfPreviewManager::IsSingleCueBuildMode()
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    return settings != nullptr && settings->GetSingleCueBuildPreviewFlag() &&
           settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_Preview;
}

// --- Unloading ----------------------------------------------------------------------

void KfPreviewManager::MarkPreviewInfoChanged()
{
    std::lock_guard<std::recursive_mutex> lock(statusMutex);
    statusChanged.exchange(true);
}

void KfPreviewManager::DetachKwbFiles(const KcbRef& record)
{
    const std::vector<std::string> files = record->GetStreamKwbFiles();
    for (const std::string& path : files)
        CallPreviewer([this, id = connectionId.load(), item = record->runtimeId, bank = BankName(path)] {
            qivKestoPreview_DetachWaveBank(&client_, id, item, bank.c_str());
        });
    streamFileCount = std::max(0, streamFileCount - static_cast<std::int32_t>(files.size()));
}

void KfPreviewManager::StopPlayersBeforeUnloading(const KfPreviewKcbInfo* record)
{
    if (!connected.load())
        return;
    std::vector<std::int32_t> stopped;
    for (const Impl::PlayerRef& player : pImpl->AllPlayers())
        if (player != nullptr && player->playerId > 0 && (record == nullptr || player->HasKcbInfo(record)))
            stopped.push_back(player->playerId);
    if (stopped.empty())
        return;
    CallPreviewer([this, id = connectionId.load(), stopped] {
        for (const std::int32_t player : stopped)
            qivKestoPreview_StopPlayerWithoutReleaseTime(&client_, id, player);
        // A start still pending on the server holds the bank it will play.
        WaitFor(std::chrono::milliseconds(50));
    });
}

bool KfPreviewManager::ReleaseFromPreviewer(const KcbRef& record)
{
    if (!record->loaded && !record->stillRegistered)
        return false;
    if (!record->GetStreamKwbFiles().empty())
        StopPlayersBeforeUnloading(record.get());
    DetachKwbFiles(record);
    // The in-process connector releases a data-registered KCB through the
    // linked runtime; every other one goes as the packet it came as.
    if (record->loadedFromData)
        qivKestoPreview_ReleaseCueSheet(&client_, connectionId.load(), record->runtimeId);
    else
        qivKestoPreview_ReleaseCueSheetByPacket(&client_, connectionId.load(), record->runtimeId);
    record->loaded = false;
    record->stillRegistered = false;
    return true;
}

void KfPreviewManager::UnloadKcb(std::shared_ptr<KfPreviewKcbInfo> record)
{
    if (!clientReady_ || record == nullptr)
        return;
    SendMessage(2, "Unload KCB File");
    if (ReleaseFromPreviewer(record) && !IsInGameConnection())
        record->runtimeId = -1;
    RemoveBinaryInfo(record);
    MarkPreviewInfoChanged();
}

void KfPreviewManager::UnloadKcbFiles(Selka::Selka2Object* object)
{
    if (!clientReady_)
        return;
    SendMessage(2, "Unload KCB File");
    std::vector<KcbRef> unloaded;
    const std::vector<KcbRef> records = GetKcbInfos();
    if (IsSingleCueBuildMode()) {
        for (KfOoCueSynthCue* cue : CollectChildrenOfExactType<KfOoCueSynthCue>(object, true))
            for (const KcbRef& kcb : records)
                if (kcb->targetObject == cue) {
                    UnloadKcb(kcb);
                    unloaded.push_back(kcb);
                }
    } else {
        for (const KcbRef& kcb : records)
            if (kcb->cueSheet == object) {
                UnloadKcb(kcb);
                unloaded.push_back(kcb);
            }
    }
    for (const KcbRef& kcb : unloaded) {
        RemoveBinaryInfo(kcb);
        MarkPreviewInfoChanged();
    }
}

void KfPreviewManager::UnloadKcbsForInGame(KfOoCueSheet* cueSheet)
{
    if (!clientReady_)
        return;
    SendMessage(2, "Unload KCB File For InGame");
    for (const KcbRef& kcb : GetKcbInfos())
        if (kcb->cueSheet == cueSheet)
            kcb->loaded = false;
    MarkPreviewInfoChanged();
}

void KfPreviewManager::UnloadAllKcbs(bool dropKcf)
{
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    if (pImpl->binaryInfos.empty() || !connected.load())
        return;
    const std::vector<KcbRef> records = GetKcbInfos();
    if (std::any_of(records.begin(), records.end(), [](const KcbRef& kcb) {
            return (kcb->loaded || kcb->stillRegistered) && !kcb->GetStreamKwbFiles().empty();
        }))
        StopPlayersBeforeUnloading(nullptr);
    for (const KcbRef& kcb : records) {
        if (!kcb->loaded && !kcb->stillRegistered)
            continue;
        DetachKwbFiles(kcb);
        CallPreviewer([this, id = connectionId.load(), item = kcb->runtimeId] {
            qivKestoPreview_ReleaseCueSheetByPacket(&client_, id, item);
        });
        kcb->loaded = false;
        kcb->stillRegistered = false;
    }
    if (dropKcf)
        if (std::shared_ptr<KfPreviewKcfInfo> kcf = GetKcfInfo())
            RemoveBinaryInfo(kcf);
    pImpl->lastKcbSent = -1;
    pImpl->lastProgramSent = -1;
}

void KfPreviewManager::UnregisterKcf(bool dropKcf)
{
    if (!clientReady_)
        return;
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    if (settings != nullptr && settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_Preview &&
        !GetKcbInfos().empty())
        UnloadAllKcbs(true);
    std::shared_ptr<KfPreviewKcfInfo> kcf = GetKcfInfo();
    if (kcf == nullptr)
        return;
    SendMessage(2, "DEBUG# Unregister Preview KCF");
    CallPreviewer([this, id = connectionId.load()] { qivKestoPreview_UnregisterConfiguration(&client_, id); });
    kcf->loaded = false;
    kcf->runtimeId = -1;
    if (dropKcf) {
        RemoveBinaryInfo(kcf);
        MarkPreviewInfoChanged();
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
