#include <algorithm>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "build/tom/KfTomCueSheet.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjects.h"
#include "preview/KfPreviewTexts.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "preview/client/QivKestoPreviewTracker.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectSave.h"
#include "project/KfSearchObjectUtility.h"

// Starting, pausing, resuming and stopping sound on the previewer.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kNoCue = 1;
constexpr std::int32_t kNoCueSheet = 2;
constexpr std::int32_t kNoPlayer = 5;
constexpr std::int32_t kNotStarted = 8;
constexpr std::int32_t kRefused = 9;
constexpr std::int32_t kPlaying = 2;
constexpr std::int32_t kNoStatus = 4;
constexpr std::int32_t kRemoved = 3;

using KcbRef = std::shared_ptr<KfPreviewKcbInfo>;
using PlayerRef = std::shared_ptr<KfPreviewPlayerInfo>;

// The row in the KCB's cue table of the cue that the conversion made for a
// sub-synth (it carries the sub-synth's build name); -1 when the build has
// none or the row does not fit the command's 16 bits.
std::int32_t SubSynthCueIndex(const KfTomObjects::KfTomCueSheet* built, const std::string& name)
{
    if (built == nullptr || name.empty())
        return -1;
    const KfTomObjects::KfTomCue::List& cues = built->GetCues();
    for (std::size_t row = 0; row < cues.size() && row <= 0xFFFF; ++row)
        if (cues[row] != nullptr && cues[row]->GetInternalName() == name)
            return static_cast<std::int32_t>(row);
    return -1;
}

const std::uint8_t* GuidOf(Selka::Selka2Object* object)
{
    auto* base = dynamic_cast<KfOoBase*>(object);
    return base != nullptr ? reinterpret_cast<const std::uint8_t*>(&base->GetOoUniqId()) : nullptr;
}

void CollectCues(Selka::Selka2Object* object, std::vector<Selka::Selka2Object*>& out)
{
    for (Selka::Selka2Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() == StaticTypeInfoOf<KfOoCueSynthCue>())
            out.push_back(child);
        else if (dynamic_cast<KfOoCueFolder*>(child) != nullptr)
            CollectCues(child, out);
    }
}

// The controls of the TAVENs below the object, those reached through TAVEN
// links included; each once, first seen first.
std::vector<KfOoTavenControl*> UsedTavenControls(Selka::Selka2Object* object)
{
    std::vector<KfOoTavenControl*> controls;
    const auto add = [&](KfOoTaven* taven) {
        KfOoTavenControl* control = taven != nullptr ? taven->GetTavenControl() : nullptr;
        if (control != nullptr && std::find(controls.begin(), controls.end(), control) == controls.end())
            controls.push_back(control);
    };
    const auto visit = [&](const auto& self, Selka::Selka2Object* at) -> void {
        for (Selka::Selka2Object* child = at->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            if (auto* link = dynamic_cast<KfOoTavenLink*>(child))
                add(link->GetLinkTaven());
            else if (auto* taven = dynamic_cast<KfOoTaven*>(child))
                add(taven);
            self(self, child);
        }
    };
    if (object != nullptr)
        visit(visit, object);
    return controls;
}

} // namespace

bool KfPreviewManager::Play(Selka::Selka2Object* object, std::int32_t playerId)
{
    if (IsConnecting())
        return true;
    // Refused, not played: the caller learns that nothing started.
    if (IsPlaybackBlockedByInGame()) {
        NoteCueStart(object, false);
        return false;
    }
    if (object != nullptr && object->GetTypeInfo() == StaticTypeInfoOf<KfOoWaveform>())
        return PlayWaveform(object);
    const std::int32_t r = PlayCue(object, playerId, IsSingleCueBuildMode());
    // The request runs again once its connection attempt has ended.
    if (r != 0 && IsAttemptParked())
        return true;
    NoteCueStart(object, r == 0);
    if (r != 0) {
        SendMessage(4, PreviewText("Failed to Preview"));
        ShowPlaybackHint(r);
        return false;
    }
    return true;
}

std::int32_t KfPreviewManager::PlayCue(Selka::Selka2Object* object, std::int32_t playerId, bool singleCueBuild)
{
    if (object == nullptr) {
        SendMessage(4, PreviewText("Please select a cue to play."));
        return kRefused;
    }
    if (NeedsConnect()) {
        EnsureConnected();
        // A parked attempt: the request runs again once it has ended.
        if (!connected.load() || IsAttemptParked())
            return kRefused;
    }
    if (IsOmittedInHierarchy(object)) {
        SendMessage(3, PreviewText("Omitted cue can not be played. \"") + object->GetPath() + "\"");
        return kRefused;
    }
    if (const std::int32_t r = PrepareCuePlayback(object, singleCueBuild); r != 0)
        return r;
    const KcbRef record = FindKcbInfoFor(CueSheetOf(object), object);
    if (record == nullptr) {
        SendMessage(2, "Can not found KCB Info. \"" + object->GetPath() + "\"");
        return kRefused;
    }
    // The pass-through port's mixer only forwards sound: it cannot be the
    // mixer a cue previews through.
    KfOoUserSettings* settings = pImpl->GetUserSettings();
    if (KfOoDspSetting* mixer = settings != nullptr ? settings->GetCurrentDspSetting() : nullptr) {
        KfOoOutputPort* port = KfSearchObjectUtility::FetchOutputPortFromReservedName(GetRootObject(), "_pass_through");
        if (port != nullptr && port->GetDefaultMixer() == mixer) {
            SendMessage(3, Args(PreviewText("Cannot preview by specifying the same mixer for the preview mixer as the "
                                            "\"Default Mixer\" of the Output Port \"%1\". Mixer Name: %2"),
                                {port->GetName(), mixer->GetName()}));
            return kRefused;
        }
    }
    PlayerRef player = playerId != 0 ? pImpl->FindPlayer(playerId) : pImpl->ChoosePlayer();
    if (const std::int32_t r = StartPlayer(player, record, object); r != 0)
        return r;
    playersIdle = false;
    lastPlayedObject = CueOf(object);
    MarkPreviewInfoChanged();
    return 0;
}

bool KfPreviewManager::PlayLoaded(Selka::Selka2Object* object)
{
    if (IsConnecting())
        return true;
    if (IsPlaybackBlockedByInGame()) {
        NoteCueStart(object, false);
        return false;
    }
    const KcbRef record = FindKcbInfoFor(CueSheetOf(object), object);
    if (record != nullptr && record->loaded) {
        const std::int32_t r = StartPlayer(pImpl->ChoosePlayer(), record, object);
        NoteCueStart(object, r == 0);
        if (r != 0) {
            SendMessage(4, PreviewText("Failed to Preview"));
            ShowPlaybackHint(r);
            return false;
        }
        return true;
    }
    const bool started = PlayCue(object, 0, true) == 0;
    if (!started && IsAttemptParked())
        return true;
    NoteCueStart(object, started);
    return started;
}

void KfPreviewManager::NoteCueStart(Selka::Selka2Object* object, bool started)
{
    const KfOoCueSynthCue* cue = CueOf(object);
    if (cue == nullptr)
        return;
    std::vector<qiv_uuid>& failed = pImpl->failedStarts;
    const auto at = std::find(failed.begin(), failed.end(), cue->GetOoUniqId());
    if (started && at != failed.end())
        failed.erase(at);
    else if (!started && at == failed.end())
        failed.push_back(cue->GetOoUniqId());
}

std::int32_t KfPreviewManager::PrepareCuePlayback(Selka::Selka2Object* object, bool singleCueBuild)
{
    if (object != nullptr && object == lastPlayedObject) {
        for (const KcbRef& record : KcbInfosConcerning(object))
            if (record->loaded && !record->kcbRebuild && !record->kwbRebuild && record->runtimeId != 0) {
                record->targetObject = object;
                WatchRecordedObjects();
                return PrepareKcbForObject(object);
            }
    }
    return singleCueBuild ? PrepareSingleCueKcb(object) : PrepareKcbForObject(object);
}

std::int32_t KfPreviewManager::PrepareKcbForObject(Selka::Selka2Object* object)
{
    if (CueOf(object) == nullptr)
        return kNoCue;
    KfOoCueSheet* cueSheet = CueSheetOf(object);
    if (cueSheet == nullptr)
        return kNoCueSheet;
    if (const std::int32_t r = SendKcf(); r != 0)
        return r;
    const KcbRef record = GetOrCreateKcbInfo(cueSheet, object);
    // Listed before it is sent, so a cue sheet linking back finds it.
    AddKcbInfo(record);
    if (!record->loaded)
        if (const std::int32_t r = SendKcb(record); r != 0)
            return r;
    AddKcbInfo(record);
    return 0;
}

std::int32_t KfPreviewManager::PrepareSingleCueKcb(Selka::Selka2Object* object)
{
    if (streamFileCount >= 16)
        ReleaseIdleStreamKcbs();
    KfOoCueSynthCue* cue = CueOf(object);
    if (cue == nullptr)
        return kNoCue;
    std::vector<Selka::Selka2Object*> keep{cue};
    std::vector<KfOoCueSheet*> cueSheets;
    std::vector<Selka::Selka2Object*> related;
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    if (settings != nullptr && settings->GetIncludeRelatedCuesInCuePreview()) {
        // Link destinations and action targets alike.
        std::vector<Selka::Selka2Object*> otherSheetCues;
        keep = pImpl->CollectPreviewObjects(cue, {}, otherSheetCues, cueSheets);
        for (Selka::Selka2Object* kept : keep)
            if (kept != cue)
                related.push_back(kept);
    } else if (KfOoCueSheet* sheet = CueSheetOf(cue)) {
        cueSheets.push_back(sheet);
    }
    const std::vector<Selka::Selka2Object*> omitted = CollectUnbuiltCues(cueSheets, keep);
    for (Selka::Selka2Object* other : omitted)
        dynamic_cast<IKfOoOmitable*>(other)->SetOmit(true);
    const std::int32_t r = PrepareKcbForObject(object);
    if (r == 0) {
        for (const KcbRef& record : KcbInfosConcerning(object)) {
            record->targetObject = object;
            record->relatedCues.first = related;
        }
        WatchRecordedObjects();
    }
    for (Selka::Selka2Object* other : omitted)
        dynamic_cast<IKfOoOmitable*>(other)->SetOmit(false);
    return r;
}

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::GetOrCreateKcbInfo(KfOoCueSheet* cueSheet,
                                                                       Selka::Selka2Object* object)
{
    if (KcbRef record = FindKcbInfoFor(cueSheet, object)) {
        record->targetObject = object;
        WatchRecordedObjects();
        return record;
    }
    return CreateKcbInfo(cueSheet, object);
}

std::vector<Selka::Selka2Object*> KfPreviewManager::CollectUnbuiltCues(const std::vector<KfOoCueSheet*>& cueSheets,
                                                                       const std::vector<Selka::Selka2Object*>& keep)
{
    std::vector<Selka::Selka2Object*> cues;
    for (KfOoCueSheet* cueSheet : cueSheets) {
        std::vector<Selka::Selka2Object*> all;
        CollectCues(cueSheet, all);
        for (Selka::Selka2Object* cue : all)
            if (!dynamic_cast<IKfOoOmitable*>(cue)->GetOmit() && std::find(keep.begin(), keep.end(), cue) == keep.end())
                cues.push_back(cue);
    }
    return cues;
}

void KfPreviewManager::ReleaseIdleStreamKcbs()
{
    std::vector<KcbRef> chosen;
    std::vector<PlayerRef> pool;
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        pool = pImpl->poolPlayers;
    }
    for (const KcbRef& record : GetKcbInfos()) {
        if (!record->loaded || record->GetStreamKwbFiles().empty())
            continue;
        bool inUse = false;
        bool release = false;
        for (const PlayerRef& player : pool) {
            if (player == nullptr || !player->HasKcbInfo(record.get()))
                continue;
            inUse = true;
            if (dynamic_cast<KfOoCueSynth*>(record->targetObject) != nullptr &&
                GetCueStatusOnPlayer(player->playerId, record->targetObject) == kRemoved) {
                std::lock_guard<std::mutex> lock(pImpl->playerMutex);
                player->playingItems.clear();
                release = true;
                break;
            }
        }
        if (release || !inUse)
            chosen.push_back(record);
    }
    for (const KcbRef& record : chosen)
        UnloadKcb(record);
}

std::int32_t KfPreviewManager::StartPlayer(const PlayerRef& player, const KcbRef& record, Selka::Selka2Object* object)
{
    if (record == nullptr || dynamic_cast<KfOoCueSynth*>(record->targetObject) == nullptr)
        return kNoCue;
    // A player without an id on the previewer (0, or -1 when its creation
    // failed) can start nothing.
    if (player == nullptr || player->playerId == 0 || player->playerId == -1) {
        // This program has no menus: the text says what a script can do.
        SendMessage(4, PreviewText("Unable to preview because no playable player is found. Please stop once.\nTo play "
                                   "more cues at once, stop one of them first (\"stop_all\" stops every cue)."));
        return kNoPlayer;
    }
    const std::int32_t id = connectionId.load();
    const std::int32_t playerId = player->playerId;
    auto start = static_cast<std::int64_t>(GetStartTime(record->targetObject));
    if (auto* subSynth = FindParentObject<KfOoCueSynthSubSynth>(object, false, true)) {
        const std::int32_t index = SubSynthCueIndex(record->kcbBuildData.get(), subSynth->GetPreviewCueName());
        if (index >= 0) {
            qivKestoPreview_SetPlayerCueByIndex(&client_, id, playerId, record->runtimeId,
                                                static_cast<std::uint16_t>(index));
            start = static_cast<std::int64_t>(GetStartTime(subSynth));
        }
    } else {
        SetPlayerCue(player, record);
    }
    if (auto* track = dynamic_cast<KfOoCueSynthTrack*>(object)) {
        std::uint16_t index = 0;
        for (Selka::Selka2Object* sibling = track->GetParent() != nullptr ? track->GetParent()->GetFirstChild() : nullptr;
             sibling != nullptr && sibling != track; sibling = sibling->GetNextSibling())
            if (sibling->GetTypeInfo() == track->GetTypeInfo())
                ++index;
        qivKestoPreview_SetPreviewTrackNo(&client_, id, index);
    }
    auto* cue = dynamic_cast<KfOoCueSynth*>(CueOf(record->targetObject));
    if (cue != nullptr && cue->GetIsBlockUseCue()) {
        const std::vector<KfOoBlock*> blocks = CollectChildrenOfExactType<KfOoBlock>(cue, false);
        double sum = 0.0;
        const KfOoBlock* first = nullptr;
        double offset = static_cast<double>(start);
        for (const KfOoBlock* block : blocks) {
            const double length = block->GetBlockDuration();
            if (static_cast<double>(start) >= sum && static_cast<double>(start) < sum + length) {
                first = block;
                offset = static_cast<double>(start) - sum;
                break;
            }
            sum += length;
        }
        if (first == nullptr && !blocks.empty())
            first = blocks.back();
        if (first != nullptr) {
            qivKestoPreview_SetPlayerFirstBlock(&client_, id, playerId, first->GetName().c_str());
            start = static_cast<std::int64_t>(offset);
        }
    }
    qivKestoPreview_SetPlayerStartTime(&client_, id, playerId, start);
    if (player->sendsTavenValues) {
        for (KfOoTavenControl* control : UsedTavenControls(record->targetObject))
            player->tavenValues.emplace(static_cast<std::int32_t>(control->GetControlId()), control->GetControlValue());
        for (const auto& [control, value] : player->tavenValues)
            qivKestoPreview_SetPlayerTavenControl(&client_, id, playerId, control, value);
    }
    if (qivKestoPreview_StartPlayer(&client_, id, playerId) < 1) {
        SendMessage(2, "KestoExPlayer_Start Failed:");
        return kNotStarted;
    }
    // Recorded once it plays: a failed start leaves the player free.
    pImpl->AttachPlayback(player, object, record);
    return 0;
}

void KfPreviewManager::SetPlayerCue(const PlayerRef& player, const KcbRef& record)
{
    auto* cue = dynamic_cast<KfOoCueSynth*>(CueOf(record->targetObject));
    if (cue == nullptr)
        return;
    const auto cueId = static_cast<std::int32_t>(cue->GetCueID());
    qivKestoPreview_SetPlayerCueById(&client_, connectionId.load(), player->playerId, record->runtimeId, cueId);
    SendMessage(2, "Set    CueID : " + std::to_string(cueId) + ",     CueName : " + cue->GetName() +
                       ",   Player ID : " + std::to_string(player->playerId) +
                       ", CueSheet ID : " + std::to_string(record->runtimeId));
}

bool KfPreviewManager::PlayWaveform(Selka::Selka2Object* object)
{
    auto* waveform = dynamic_cast<KfOoWaveform*>(object);
    if (waveform == nullptr)
        return false;
    if (NeedsConnect()) {
        EnsureConnected();
        // A parked attempt: the request runs again once it has ended.
        if (!connected.load() || IsAttemptParked())
            return false;
    }
    // The binaries of earlier material previews go before their work unit
    // does: their records name its objects.
    for (const KcbRef& record : GetKcbInfos())
        if (record->objectPath.find(kPreviewWorkUnitName) != std::string::npos)
            UnloadKcb(record);
    if (pImpl->waveformPlayer != nullptr) {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        pImpl->waveformPlayer->playingItems.clear();
    }
    KfOoCueSynthCue* cue = pImpl->CreatePreviewWorkUnitCueSheet(waveform);
    if (cue == nullptr) {
        SendMessage(4, PreviewText("Failed to Preview"));
        return false;
    }
    const auto portType = static_cast<std::int32_t>(waveform->GetOutputPortTypeActual());
    // Language folders would send the build to another language's material.
    std::vector<KfOoWaveformFolder*> languageFolders;
    for (Selka::Selka2Object* at = waveform->GetParent(); dynamic_cast<KfOoWaveformSubFolder*>(at) != nullptr;
         at = at->GetParent()) {
        auto* folder = static_cast<KfOoWaveformSubFolder*>(at);
        if (folder->GetLanguageUseFlag()) {
            folder->SetLanguageUseFlag(false);
            languageFolders.push_back(folder);
        }
    }
    const std::int32_t prepared = PrepareKcbForObject(cue);
    for (KfOoWaveformFolder* folder : languageFolders)
        folder->SetLanguageUseFlag(true);
    const KcbRef record = prepared == 0 ? GetOrCreateKcbInfo(CueSheetOf(cue), cue) : nullptr;
    const PlayerRef player = pImpl->waveformPlayer;
    if (record == nullptr || !record->loaded || player == nullptr) {
        SendMessage(4, PreviewText("Failed to Preview"));
        return false;
    }
    record->targetObject = cue;
    WatchRecordedObjects();
    const std::int32_t id = connectionId.load();
    qivKestoPreview_StopPlayer(&client_, id, player->playerId);
    SetPlayerCue(player, record);
    if (portType == 2)
        qivKestoPreview_SetPlayerAmbisonicsOutputPort(&client_, id, player->playerId);
    else
        qivKestoPreview_SetPlayerMaterialPreviewOutputPort(&client_, id, player->playerId);
    if (qivKestoPreview_StartPlayer(&client_, id, player->playerId) < 1) {
        SendMessage(2, "KestoExPlayer_Start Failed:");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        player->Add(cue, record);
    }
    playersIdle = false;
    return true;
}

bool KfPreviewManager::PlayWaveformFile(Selka::Selka2Object* object)
{
    if (NeedsConnect()) {
        EnsureConnected();
        // A parked attempt: the request runs again once it has ended.
        if (!connected.load() || IsAttemptParked())
            return false;
    }
    SendKcf();
    const KfOoWaveform* waveform = dynamic_cast<KfOoWaveform*>(object);
    if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(object))
        waveform = region->GetLinkWaveform();
    const std::string path = waveform != nullptr ? waveform->GetSrcFileAbsolutePath() : std::string();
    if (path.empty() || !waveformPlayer.PlayFile(path))
        return false;
    if (pImpl->waveformPlayer != nullptr)
        qivKestoPreview_SetPlayerMaterialPreviewOutputPort(&client_, connectionId.load(), pImpl->waveformPlayer->playerId);
    waveformPlayer.Start();
    return true;
}

void KfPreviewManager::ResetWaveformFilePlayer() { waveformPlayer.Stop(); }

void KfPreviewManager::TogglePlay(Selka::Selka2Object* object)
{
    bool stopped = false;
    std::vector<PlayerRef> pool;
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        pool = pImpl->poolPlayers;
    }
    for (const PlayerRef& player : pool)
        if (player != nullptr && IsPlayerPlaying(player->playerId)) {
            Stop(player->playerId);
            stopped = true;
        }
    if (!stopped)
        Play(object, 0);
}

void KfPreviewManager::RestartObject(Selka::Selka2Object* object)
{
    Selka::Selka2Object* unit = UnitOf(object);
    std::vector<PlayerRef> players = pImpl->PlayersPlayingObject(unit);
    std::vector<bool> playing;
    for (const PlayerRef& player : players) {
        playing.push_back(IsPlayerPlaying(player->playerId));
        StopImmediately(player->playerId);
    }
    for (std::size_t i = 0; i < players.size(); ++i)
        if (playing[i])
            Play(object, players[i]->playerId);
}

bool KfPreviewManager::Pause(std::int32_t playerId)
{
    if (IsPlaybackBlockedByInGame())
        return true;
    SendMessage(2, "Pause playerId:" + std::to_string(playerId));
    return qivKestoPreview_PausePlayer(&client_, connectionId.load(), playerId, 1) == 1;
}

bool KfPreviewManager::Resume(std::int32_t playerId)
{
    if (IsPlaybackBlockedByInGame())
        return true;
    SendMessage(2, "Resume playerId:" + std::to_string(playerId));
    return qivKestoPreview_PausePlayer(&client_, connectionId.load(), playerId, 0) == 1;
}

void KfPreviewManager::PauseObject(std::int32_t playerId, Selka::Selka2Object* cue)
{
    if (IsPlaybackBlockedByInGame() || dynamic_cast<KfOoCueSynthCue*>(cue) == nullptr)
        return;
    std::vector<std::int32_t> playbacks;
    qivKestoPreview_GetPlaybackIds(&client_, &playbacks, connectionId.load(), GuidOf(cue), playerId);
    for (std::int32_t playback : playbacks)
        qivKestoPreview_PausePlayback(&client_, connectionId.load(), playback, 1);
    SendMessage(2, "Pause : " + cue->GetName());
}

void KfPreviewManager::ResumeObject(std::int32_t playerId, Selka::Selka2Object* cue)
{
    if (IsPlaybackBlockedByInGame() || dynamic_cast<KfOoCueSynthCue*>(cue) == nullptr)
        return;
    std::vector<std::int32_t> playbacks;
    qivKestoPreview_GetPlaybackIds(&client_, &playbacks, connectionId.load(), GuidOf(cue), playerId);
    for (std::int32_t playback : playbacks)
        qivKestoPreview_PausePlayback(&client_, connectionId.load(), playback, 0);
}

bool KfPreviewManager::Stop(std::int32_t playerId)
{
    if (IsPlaybackBlockedByInGame())
        return true;
    SendMessage(2, "Stop playerId:" + std::to_string(playerId));
    qivKestoPreview_StopPlayer(&client_, connectionId.load(), playerId);
    if (PlayerRef player = pImpl->FindPlayer(playerId)) {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        player->playingItems.clear();
    }
    playersIdle = !IsAnyPlayerPlaying();
    return true;
}

bool KfPreviewManager::StopObject(std::int32_t playerId, Selka::Selka2Object* object)
{
    if (IsPlaybackBlockedByInGame())
        return true;
    if (object != nullptr && object->GetTypeInfo() == StaticTypeInfoOf<KfOoWaveform>())
        return Stop(pImpl->waveformPlayer != nullptr ? pImpl->waveformPlayer->playerId : 0);
    Selka::Selka2Object* unit = UnitOf(object);
    if (unit == nullptr)
        return Stop(playerId);
    std::vector<PlayerRef> players;
    if (playerId != 0) {
        if (PlayerRef player = pImpl->FindPlayer(playerId))
            players.push_back(player);
    } else {
        players = pImpl->PlayersPlayingObject(unit);
    }
    bool result = true;
    for (const PlayerRef& player : players) {
        std::vector<std::int32_t> playbacks;
        qivKestoPreview_GetPlaybackIds(&client_, &playbacks, connectionId.load(), GuidOf(unit), player->playerId);
        for (std::int32_t playback : playbacks) {
            if (qivKestoPreview_StopPlayback(&client_, connectionId.load(), playback) == 1)
                pImpl->DetachPlayback(player, unit);
            else
                result = false;
        }
    }
    playersIdle = !IsAnyPlayerPlaying();
    return result;
}

bool KfPreviewManager::StopImmediately(std::int32_t playerId)
{
    SendMessage(2, "Stop Immediately playerId:" + std::to_string(playerId));
    PlayerRef player = pImpl->FindPlayer(playerId);
    if (player == nullptr || qivKestoPreview_StopPlayerWithoutReleaseTime(&client_, connectionId.load(), playerId) != 1)
        return false;
    std::lock_guard<std::mutex> lock(pImpl->playerMutex);
    player->playingItems.clear();
    return true;
}

bool KfPreviewManager::StopAll()
{
    if (IsPlaybackBlockedByInGame())
        return true;
    if (!connected.load())
        return false;
    SendMessage(2, "StopAll");
    std::lock_guard<std::mutex> lock(pImpl->playerMutex);
    for (const PlayerRef& player : pImpl->poolPlayers) {
        qivKestoPreview_StopPlayer(&client_, connectionId.load(), player->playerId);
        player->playingItems.clear();
    }
    const std::int32_t waveform = pImpl->waveformPlayer != nullptr ? pImpl->waveformPlayer->playerId : 0;
    return qivKestoPreview_StopPlayer(&client_, connectionId.load(), waveform) == 1;
}

void KfPreviewManager::StopAllImmediately(bool reapplyDsp)
{
    if (IsPlaybackBlockedByInGame() || playersIdle)
        return;
    SendMessage(2, "StopAllImmediately");
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        for (const PlayerRef& player : pImpl->poolPlayers) {
            qivKestoPreview_StopPlayerWithoutReleaseTime(&client_, connectionId.load(), player->playerId);
            player->playingItems.clear();
        }
    }
    DetachDspBusSetting();
    WaitFor(std::chrono::milliseconds(100));
    if (reapplyDsp)
        ApplyCurrentDspBusAndBusSnapshot(pImpl->RefreshProjectObjects());
    playersIdle = true;
}

void KfPreviewManager::ShowPlaybackHint(std::int32_t code)
{
    if (code == kNoCue || code == kNoCueSheet)
        SendMessage(4, PreviewText("Trying to play an invalid object. Please select a Cue to play again."));
    else if (code == kNoPlayer || code == kNotStarted)
        SendMessage(4, PreviewText("It may be fixed by stopping every cue (\"stop_all\") and playing again."));
}

// --- Status ----------------------------------------------------------------------------

bool KfPreviewManager::IsPlayerPlaying(std::int32_t playerId)
{
    return qivKestoPreview_GetPlayerStatus(&client_, connectionId.load(), playerId) == kPlaying;
}

bool KfPreviewManager::IsAnyPlayerPlaying()
{
    std::vector<PlayerRef> pool;
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        pool = pImpl->poolPlayers;
    }
    for (const PlayerRef& player : pool)
        if (player != nullptr && IsPlayerPlaying(player->playerId))
            return true;
    return pImpl->waveformPlayer != nullptr && IsPlayerPlaying(pImpl->waveformPlayer->playerId);
}

std::int32_t KfPreviewManager::GetCueStatusOnPlayer(std::int32_t playerId, Selka::Selka2Object* object)
{
    KfOoCueSynthCue* cue = CueOf(object);
    if (cue == nullptr)
        return kNoStatus;
    std::vector<PlayerRef> players;
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        players = static_cast<std::uint32_t>(playerId) < static_cast<std::uint32_t>(sessionPlayerId)
                      ? pImpl->poolPlayers
                      : pImpl->sessionPlayers;
    }
    for (const PlayerRef& player : players) {
        if (player == nullptr || player->playerId != playerId)
            continue;
        const auto& items = player->playingItems;
        if (std::none_of(items.begin(), items.end(), [&](const KfPreviewPlayedObject& item) { return item.object == cue; }))
            continue;
        const std::int32_t status =
            qivKestoPreview_GetPlaybackStatus(&client_, connectionId.load(), playerId, GuidOf(cue));
        if (status == 0x7FFFFFFF || status == kNoStatus)
            continue;
        return status;
    }
    return kNoStatus;
}

std::int32_t KfPreviewManager::GetCueStatus(std::int32_t playerId, Selka::Selka2Object* object)
{
    std::int32_t status = GetCueStatusOnPlayer(playerId, object);
    if (playerId == 0)
        for (const PlayerRef& candidate : pImpl->PlayersPlayingObject(object))
            if (status == kNoStatus)
                status = GetCueStatusOnPlayer(candidate->playerId, object);
    // Sound that the device lost will not be heard: a script waiting for
    // the cue's play or its end learns it as from a failed start.
    if (status != kNoStatus)
        return UsesInternalPreviewer() && ReportAudioOutputFailure() ? kStartFailedStatus : status;
    const KfOoCueSynthCue* cue = CueOf(object);
    const std::vector<qiv_uuid>& failed = pImpl->failedStarts;
    if (cue != nullptr && std::find(failed.begin(), failed.end(), cue->GetOoUniqId()) != failed.end())
        return kStartFailedStatus;
    return kNoStatus;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
