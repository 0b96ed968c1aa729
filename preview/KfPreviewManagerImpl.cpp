#include "preview/KfPreviewManagerImpl.h"

#include <algorithm>

#include "build/orchestration/KfMakeKestoFile.h"
#include "framework/objects/Selka2Tree.h"
#include "preview/KfPreviewCallbacks.h"
#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewObjects.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kTooLarge = 3;
constexpr std::int32_t kTooManyCategories = 4;

// 1234567 as "1,234,567".
std::string GroupedDigits(std::int64_t value)
{
    const bool negative = value < 0;
    // Unsigned, so that the lowest value has a magnitude too.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    // Appended in order rather than inserted at computed offsets, which g++ 12
    // reports as a false overlap (-Wrestrict).
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative)
        grouped += '-';
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0)
            grouped += ',';
        grouped += digits[at];
    }
    return grouped;
}

KfOoCueSynthCue* NearestCue(Selka::Selka2Object* object)
{
    return FindParentObject<KfOoCueSynthCue>(object, false, true);
}


} // namespace

KfPreviewManager::Impl::Impl(KfPreviewManager* owner, KfPreviewComponent* owningComponent)
    : manager(owner), component(owningComponent)
{
}

KfOoUserSettings* KfPreviewManager::Impl::RefreshProjectObjects()
{
    Selka::Selka2Object* root = manager->GetRootObject();
    cachedProject = FindChild<KfOoProjectV2>(root, false, false);
    cachedGlobalFolder = FindChild<KfOoGlobalFolder>(root, false, false);
    cachedUserSettings = FindChild<KfOoUserSettings>(root, false, false);
    cachedLanguageSettingFolder = FindChild<KfOoLanguageSettingFolder>(cachedGlobalFolder, false, false);
    return cachedUserSettings;
}

bool KfPreviewManager::Impl::IsSingleCueBuildPreview() const
{
    return cachedUserSettings == nullptr || cachedUserSettings->GetSingleCueBuildPreviewFlag();
}

std::unique_ptr<KfMakeBinary::KfMakeKestoFile> KfPreviewManager::Impl::CreateMakeKestoFile()
{
    auto maker = std::make_unique<KfMakeBinary::KfMakeKestoFile>(manager->GetCoreManager());
    const auto forward = [owner = manager](LogType level, const std::string& text) {
        owner->SendMessage(static_cast<std::int32_t>(level), text);
    };
    maker->SetCallback(forward);
    maker->SetSubCallback(forward);
    return maker;
}

// --- Players -----------------------------------------------------------------------

void KfPreviewManager::Impl::ClearPlayers()
{
    std::lock_guard<std::mutex> lock(playerMutex);
    poolPlayers.clear();
}

std::vector<KfPreviewManager::Impl::PlayerRef> KfPreviewManager::Impl::AllPlayers()
{
    std::vector<PlayerRef> players;
    {
        std::lock_guard<std::mutex> lock(playerMutex);
        players = poolPlayers;
    }
    players.insert(players.end(), sessionPlayers.begin(), sessionPlayers.end());
    players.push_back(waveformPlayer);
    return players;
}

KfPreviewManager::Impl::PlayerRef KfPreviewManager::Impl::FindPlayer(std::int32_t playerId)
{
    std::lock_guard<std::mutex> lock(playerMutex);
    for (const auto* list : {&poolPlayers, &sessionPlayers})
        for (const PlayerRef& player : *list)
            if (player != nullptr && player->playerId == playerId)
                return player;
    if (waveformPlayer != nullptr && waveformPlayer->playerId == playerId)
        return waveformPlayer;
    return {};
}

KfPreviewManager::Impl::PlayerRef KfPreviewManager::Impl::ChoosePlayer()
{
    std::lock_guard<std::mutex> lock(playerMutex);
    if (cachedUserSettings == nullptr || cachedUserSettings->GetSinglePlayerPreviewFlag())
        return poolPlayers.empty() ? PlayerRef{} : poolPlayers.front();
    for (const PlayerRef& player : poolPlayers)
        if (player != nullptr && player->playingItems.empty())
            return player;
    return {};
}

std::vector<KfPreviewManager::Impl::PlayerRef> KfPreviewManager::Impl::PlayersPlayingObject(Selka::Selka2Object* object)
{
    std::lock_guard<std::mutex> lock(playerMutex);
    if ((cachedUserSettings == nullptr || cachedUserSettings->GetSinglePlayerPreviewFlag()) && !poolPlayers.empty())
        return {poolPlayers.front()};
    std::vector<PlayerRef> playing;
    for (const PlayerRef& player : poolPlayers) {
        if (player == nullptr)
            continue;
        const auto& items = player->playingItems;
        if (std::any_of(items.begin(), items.end(), [&](const KfPreviewPlayedObject& p) { return p.object == object; }))
            playing.push_back(player);
    }
    return playing;
}

void KfPreviewManager::Impl::AttachPlayback(const PlayerRef& player, Selka::Selka2Object* object,
                                            std::shared_ptr<PreviewKestoBinaryBase> binary)
{
    if (player == nullptr)
        return;
    std::lock_guard<std::mutex> lock(playerMutex);
    player->Add(object, std::move(binary));
}

void KfPreviewManager::Impl::DetachPlayback(const PlayerRef& player, Selka::Selka2Object* object)
{
    if (player == nullptr)
        return;
    std::lock_guard<std::mutex> lock(playerMutex);
    auto& items = player->playingItems;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const KfPreviewPlayedObject& p) { return p.object == object; }),
                items.end());
}

// --- In-game binaries ----------------------------------------------------------------

std::shared_ptr<KfPreviewKcfInfo> KfPreviewManager::Impl::FindKcfInfo()
{
    std::lock_guard<std::mutex> lock(inGameMutex);
    for (const auto& record : inGameBinaries)
        if (auto kcf = std::dynamic_pointer_cast<KfPreviewKcfInfo>(record))
            return kcf;
    return {};
}

namespace {

template <class Match>
std::shared_ptr<KfPreviewKcbInfo> FirstKcb(std::mutex& mutex, const KfPreviewBinaryList& list, Match match)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& record : list)
        if (auto kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(record); kcb != nullptr && match(*kcb))
            return kcb;
    return {};
}

} // namespace

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::Impl::FindKcbInfoByTransferId(std::int32_t transferId)
{
    return FirstKcb(inGameMutex, inGameBinaries,
                    [&](const KfPreviewKcbInfo& kcb) { return kcb.transferId == transferId; });
}

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::Impl::FindKcbInfoByCueSheet(const KfOoCueSheet* cueSheet)
{
    if (cueSheet == nullptr)
        return {};
    // By the cue sheet itself: after a rename another cue sheet may stand at
    // the path the record was built at, and must not get its binary.
    return FirstKcb(inGameMutex, inGameBinaries, [&](const KfPreviewKcbInfo& kcb) { return kcb.cueSheet == cueSheet; });
}

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::Impl::FindKcbInfoByObjects(const KfOoCueSheet* cueSheet,
                                                                             const Selka::Selka2Object* object)
{
    return FirstKcb(inGameMutex, inGameBinaries, [&](const KfPreviewKcbInfo& kcb) {
        return kcb.cueSheet == cueSheet && kcb.targetObject == object;
    });
}

std::vector<std::shared_ptr<KfPreviewKcbInfo>> KfPreviewManager::Impl::KcbInfosForObject(Selka::Selka2Object* object)
{
    KfOoCueSynthCue* cue = NearestCue(object);
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> found;
    std::lock_guard<std::mutex> lock(inGameMutex);
    for (const auto& record : inGameBinaries) {
        auto kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(record);
        if (kcb == nullptr)
            continue;
        const bool linked = cue != nullptr && kcb->cueSheet != nullptr && kcb->cueSheet->GetEmbedLinkCue() &&
                            Holds(kcb->relatedCues.second, cue);
        if (kcb->targetObject == object || NearestCue(kcb->targetObject) == cue || Holds(kcb->relatedCues.first, cue) ||
            linked)
            found.push_back(kcb);
    }
    return found;
}

std::vector<std::shared_ptr<KfPreviewKcbInfo>>
KfPreviewManager::Impl::KcbInfosForCueSheetAndObject(const KfOoCueSheet* cueSheet, Selka::Selka2Object* object)
{
    KfOoCueSynthCue* cue = NearestCue(object);
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> found;
    std::lock_guard<std::mutex> lock(inGameMutex);
    for (const auto& record : inGameBinaries) {
        auto kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(record);
        if (kcb == nullptr || kcb->cueSheet != cueSheet)
            continue;
        if (kcb->targetObject == object || NearestCue(kcb->targetObject) == cue || Holds(kcb->relatedCues.first, cue))
            found.push_back(kcb);
    }
    return found;
}

std::int32_t KfPreviewManager::Impl::CheckInGameBinarySize(const std::shared_ptr<PreviewKestoBinaryBase>& record)
{
    if (record == nullptr)
        return kTooLarge;
    if (record->sizeLimit < record->fileSize) {
        const bool kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(record) != nullptr;
        QueueTargetErrorText(std::string(kcb ? "ERR#The size of the KCB for the in-game binary is too large. ["
                                             : "ERR#The size of the KCF for the in-game binary is too large. [") +
                             GroupedDigits(record->fileSize) + " / " + GroupedDigits(record->sizeLimit) + "] bytes");
        if (record->notifyFlag)
            manager->NotifyPreviewEvent(KfPreviewEventArgs(KfPreviewCode::kSizeRefused));
        return kTooLarge;
    }
    const auto kcf = std::dynamic_pointer_cast<KfPreviewKcfInfo>(record);
    if (kcf != nullptr && kcf->categoryCapacity >= 0) {
        Selka::Selka2Object* root = manager->GetRootObject();
        auto* global = FindChild<KfOoGlobalFolder>(root, false, true);
        auto* folder = FindChild<KfOoCategoryFolder>(global, false, true);
        const std::size_t count = CollectChildren<KfOoCategory>(folder, true, true).size();
        if (static_cast<std::size_t>(kcf->categoryCapacity) < count) {
            QueueTargetErrorText("ERR#The number of categories registered in the project exceeds the number in the KCF. (" +
                                 std::to_string(count) + " / " + std::to_string(kcf->categoryCapacity) + ")");
            QueueTargetErrorText("ERR#To update during in-game, the number of categories must be less than or equal to " +
                                 std::to_string(kcf->categoryCapacity) + ".");
            return kTooManyCategories;
        }
    }
    return 1;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
