#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editing/KfValueSetting.h"
#include "preview/KfPreviewCallbacks.h"
#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjects.h"
#include "preview/KfPreviewUpdateCore.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "preview/client/QivKestoPreviewTracker.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

// The periodic status poll: what the previewer reported since the last poll
// (messages, sequence callbacks, snapshot changes) and what the client keeps
// of it (meters, players, cue states) reach the log, the project and the
// listeners on the main thread.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kStatusNotReported = 0x7FFFFFFF;
constexpr std::size_t kTerminatedDigit = 48;

bool TextHolds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

const std::uint8_t* ObjectGuid(Selka::Selka2Object* object)
{
    auto* base = dynamic_cast<KfOoBase*>(object);
    return base != nullptr ? reinterpret_cast<const std::uint8_t*>(&base->GetOoUniqId()) : nullptr;
}

// Relative single-precision epsilon.
bool LevelDiffers(float now, float before)
{
    const float scale = std::max({1.0F, std::fabs(now), std::fabs(before)});
    return std::fabs(now - before) > scale * 1.1920929e-7F;
}

void ClearPreviewerStatus(KfPreviewerStatus& status)
{
    status.usedPlayers = 0;
    status.cpuLoad = 0.0F;
    for (auto& source : status.meters)
        for (KfPreviewBusLevel& entry : source)
            entry = KfPreviewBusLevel{};
    status.cueStatuses.clear();
}

} // namespace

bool KfPreviewManager::IsPreviewerTerminatedMessage(const std::string& text)
{
    if (!TextHolds(text, "E2013012904") && !TextHolds(text, "E2016071424"))
        return false;
    // A short text from the peer has no value at that place.
    return text.size() > kTerminatedDigit && text[kTerminatedDigit] == '0';
}

std::string KfPreviewManager::TranslatePreviewerMessage(const std::string& text)
{
    if (TextHolds(text, "W2013122000") || TextHolds(text, "W2016010600"))
        return "Prease playback again after setting selector in Session Window or selecting selector in GlobalSettings "
               "Tree (" +
               text + ")";
    // The runtime reports an unknown note as "...AP"; "...KP" is kept for
    // previewers that send that id.
    if (TextHolds(text, "E2023021401AP") || TextHolds(text, "E2023021401KP")) {
        const std::size_t open = text.find('\'');
        if (open == std::string::npos)
            return text;
        const std::size_t close = text.find('\'', open + 1);
        const std::string quoted =
            text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        std::vector<std::string> parts;
        for (std::size_t at = 0;;) {
            const std::size_t slash = quoted.find('/', at);
            parts.push_back(quoted.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
            if (slash == std::string::npos)
                break;
            at = slash + 1;
        }
        if (parts.size() < 3)
            return text;
        std::string name = parts[0];
        std::int32_t bankId = -1;
        for (const auto& [index, cueSheet] : pImpl->bankCueSheets)
            if (cueSheet != nullptr && cueSheet->GetName() == parts[0]) {
                bankId = index;
                const std::string prefix = "__pcs_spb_";
                if (name.compare(0, prefix.size(), prefix) == 0)
                    name = name.substr(prefix.size());
                break;
            }
        return "Can not find specified Note. [" + name + " (BankID : " + std::to_string(bankId) +
               ")] ProgramNo : " + parts[1] + ", NoteNo : " + parts[2];
    }
    if (TextHolds(text, "W2022042601"))
        return "Waveforms were played on the track for which the \"Vibration\" output port was specified. Waveforms on "
               "this track are not output to audio.";
    if (IsPreviewerTerminatedMessage(text))
        return "プレビューアが終了されました。";
    return text;
}

void KfPreviewManager::PollPreviewer()
{
    bool restart = false;
    bool lost = false;
    {
        std::lock_guard<std::recursive_mutex> lock(statusMutex);
        if (closeRequested.exchange(false))
            CloseConnection();
        if (previewBuildActive || !clientReady_)
            return;
        if (!connected.load()) {
            ClearPreviewerStatus(previewerStatus);
            return;
        }
        const std::int32_t id = connectionId.load();
        // A connection that the peer ended (a game that died) is dropped by
        // the receive pass or by this question.
        lost = qivKestoPreview_IsConnected(&client_, id) != 1;
        if (lost) {
            ClearPreviewerStatus(previewerStatus);
        } else {
            float load = 0.0F;
            if (qivKestoPreview_GetCpuLoad(&client_, id, &load) == 1)
                previewerStatus.cpuLoad = load;
            std::int32_t players = 0;
            if (qivKestoPreview_GetNumUsedPlayers(&client_, id, &players) == 1)
                previewerStatus.usedPlayers = players;
            UpdateCueStatusMap();
            for (std::int32_t source = 0; source < KfPreviewerStatus::kMeterSources; ++source)
                UpdateBusLevels(source, previewerStatus.meters[source]);
            ProcessPreviewerMessages();
            ReportAudioOutputFailure();
            FlushSequenceCallbackMessages();
            ApplyQueuedSnapshotChanges();
            UpdatePlayerStates();
            if (statusChanged.load())
                NotifyPreviewerStatus();
            restart = previewerRestartPending_;
            previewerRestartPending_ = false;
        }
    }
    // Both may disconnect and reset, which takes statusMutex again or waits
    // for a connect thread that may need it.
    if (lost) {
        DropLostConnection();
        return;
    }
    if (restart) {
        SendMessage(0, "It restarts because Previewer was forcibly terminated.");
        if (IsInGameConnection())
            NotifyListeners(KfPreviewCode::kInGameStopped);
        ResetPreviewer();
    }
}

void KfPreviewManager::UpdateBusLevels(std::int32_t source, KfPreviewBusLevel (&block)[KfPreviewerStatus::kMeterEntries])
{
    const std::int32_t id = connectionId.load();
    for (std::int32_t entry = 0; entry < KfPreviewerStatus::kMeterEntries; ++entry) {
        KfPreviewBusLevel& level = block[entry];
        level.changed = false;
        for (std::int32_t channel = 0; channel < 16; ++channel) {
            float peak = 0.0F;
            float rms = 0.0F;
            float hold = 0.0F;
            if (qivKestoPreview_GetBusLevel(&client_, id, source, entry, channel, &peak, &rms, &hold) != 1)
                continue;
            const auto take = [&](float& stored, float now) {
                if (LevelDiffers(now, stored)) {
                    stored = now;
                    level.changed = true;
                }
            };
            take(level.peak[channel], peak);
            take(level.rms[channel], rms);
            take(level.peakHold[channel], hold);
            statusChanged.exchange(true);
        }
    }
}

void KfPreviewManager::UpdateCueStatusMap()
{
    const std::vector<std::shared_ptr<KfPreviewKcbInfo>> records = GetKcbInfos();
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    const bool singleCue = settings == nullptr || settings->GetSingleCueBuildPreviewFlag();
    const auto withSubSynth = [&](Selka::Selka2Object* object) {
        UpdateCueStatus(object);
        if (auto* subSynth = FindChild<KfOoCueSynthSubSynth>(object, true, false))
            previewerStatus.cueStatuses[subSynth] = previewerStatus.cueStatuses[object];
    };
    if (IsInGameConnection() || !singleCue) {
        for (const auto& record : records)
            for (KfOoCueSynth* synth : CollectChildrenDerived<KfOoCueSynth>(record->cueSheet, true))
                if (synth->GetTypeInfo() == StaticTypeInfoOf<KfOoCueSynthCue>() ||
                    synth->GetTypeInfo() == StaticTypeInfoOf<KfOoCueSynthSubSynth>())
                    withSubSynth(synth);
        return;
    }
    for (const auto& record : records)
        if (dynamic_cast<KfOoCueSynth*>(record->targetObject) != nullptr)
            withSubSynth(record->targetObject);
}

void KfPreviewManager::UpdateCueStatus(Selka::Selka2Object* cueSynth)
{
    const std::uint8_t* guid = ObjectGuid(cueSynth);
    if (guid == nullptr)
        return;
    KfPreviewCueStatus status;
    const std::int32_t id = connectionId.load();
    Selka::Selka2Object* cue = CueOf(cueSynth);
    std::vector<Impl::PlayerRef> players;
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        players = pImpl->poolPlayers;
        players.insert(players.end(), pImpl->sessionPlayers.begin(), pImpl->sessionPlayers.end());
    }
    for (const Impl::PlayerRef& player : players) {
        if (player == nullptr)
            continue;
        const auto& items = player->playingItems;
        if (std::none_of(items.begin(), items.end(), [&](const KfPreviewPlayedObject& item) { return item.object == cue; }))
            continue;
        const std::int32_t s = qivKestoPreview_GetPlaybackStatus(&client_, id, player->playerId, guid);
        if (s != kStatusNotReported)
            status.statuses[player->playerId] = s;
    }
    // The client keeps no cue ids of the previewer: unknown.
    status.runtimeCueId = -1;
    previewerStatus.cueStatuses[cueSynth] = std::move(status);
    statusChanged.exchange(true);
}

void KfPreviewManager::ProcessPreviewerMessages()
{
    std::vector<std::string> texts = TakeTargetErrorTexts();
    const std::size_t dropped = TakeDroppedTargetErrorCount();
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    bool restart = false;
    bool reload = false;
    const bool isConnected = connected.load();
    for (const std::string& text : texts) {
        if (TextHolds(text, "E2016071441") && isConnected)
            restart = true;
        if (IsPreviewerTerminatedMessage(text) && isConnected)
            restart = true;
        else if ((TextHolds(text, "E201100401") || TextHolds(text, "W2011072101")) && isConnected)
            reload = true;
        std::int32_t level = 0;
        if (text == "E2013012904" || IsPreviewerTerminatedMessage(text))
            level = 2;
        else if (text.rfind('E', 0) == 0)
            level = 4;
        else if (text.rfind('W', 0) == 0)
            level = 3;
        SendMessage(level, "Previewer Message: " + TranslatePreviewerMessage(text));
    }
    if (dropped != 0)
        SendMessage(3, "Previewer Message: " + std::to_string(dropped) + " further messages were dropped.");
    // A peer repeating these must not reset or reload the previewer over and
    // over: once per connection.
    if ((restart || reload) && !previewerRestartDone) {
        previewerRestartDone = true;
        if (reload && !restart) {
            updateCore->MarkAllWaveBanksForRebuild();
            updateCore->ReloadAll();
        }
        previewerRestartPending_ = restart;
    }
}

void KfPreviewManager::FlushSequenceCallbackMessages()
{
    for (const std::string& text : TakeSequenceCallbackTexts())
        SendMessage(0, "(Sequence Callback)" + text);
}

void KfPreviewManager::ApplyQueuedSnapshotChanges()
{
    std::vector<KfPreviewSnapshotReport> reports = TakeSnapshotReports();
    if (reports.empty())
        return;
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    if (coreManager_ != nullptr)
        coreManager_->SuspendUndo();
    for (const KfPreviewSnapshotReport& report : reports) {
        if (report.dspSettingName.empty() || settings == nullptr)
            continue;
        auto* folder = FindChild<KfOoDspSettingFolder>(pImpl->cachedGlobalFolder, false, false);
        KfOoDspSetting* setting = nullptr;
        for (KfOoDspSetting* candidate : CollectChildrenDerived<KfOoDspSetting>(folder, false))
            if (candidate->GetName() == report.dspSettingName) {
                setting = candidate;
                break;
            }
        KfOoDspSettingSnapshot* snapshot = nullptr;
        for (KfOoDspSettingSnapshot* candidate : CollectChildrenDerived<KfOoDspSettingSnapshot>(setting, false))
            if (candidate->GetName() == report.snapshotName) {
                snapshot = candidate;
                break;
            }
        KfOoOutputPort* passThrough =
            setting != nullptr ? KfSearchObjectUtility::FetchOutputPortFromReservedName(setting, "_pass_through") : nullptr;
        const bool current = setting != nullptr && setting == settings->GetCurrentDspSetting() &&
                             (passThrough == nullptr || passThrough->GetDefaultMixer() != setting);
        const std::string key = current ? "CurrentDspSettingSnapshot" : "CurrentPassThroughSnapshot";
        const std::string path = snapshot != nullptr ? snapshot->GetPath() : std::string();
        snapshotFadeTimeMs = report.value;
        // Through the editing operation, so the preview follows with the fade.
        if (!Utils::SetValueInternal(settings, QVariant(QString::fromStdString(path)), key, coreManager_, nullptr,
                                     false)) {
            if (current)
                settings->SetCurrentDspSettingSnapshot(snapshot);
            else
                settings->SetCurrentPassThroughSnapshot(snapshot);
        }
        snapshotFadeTimeMs = 1000;
    }
    if (coreManager_ != nullptr)
        coreManager_->ResumeUndo();
}

std::vector<KfPreviewEventArgs::PlaybackRecord> KfPreviewManager::GetPlaybackInfoList()
{
    std::vector<KfPreviewEventArgs::PlaybackRecord> records;
    if (!connected.load())
        return records;
    std::vector<QivKestoPreviewPlayback> playbacks;
    qivKestoPreview_GetPlaybacks(&client_, &playbacks, connectionId.load());
    for (const QivKestoPreviewPlayback& playback : playbacks) {
        if (playback.playbackId == -1)
            continue;
        KfPreviewEventArgs::PlaybackRecord& record = records.emplace_back();
        record.playbackId = playback.playbackId;
        record.status = playback.status;
        record.time = playback.time;
        std::memcpy(record.guid, playback.guid, sizeof record.guid);
        record.playerId = playback.playerId;
        for (const QivKestoPreviewTrackMute& mute : playback.trackMutes)
            record.trackMutes.emplace_back(mute.track, mute.state);
        for (const QivKestoPreviewLoop& loop : playback.loops) {
            std::array<std::uint8_t, 24>& bytes = record.loops.emplace_back();
            bytes.fill(0);
            const std::int32_t id = loop.loopId;
            std::memcpy(bytes.data(), &id, sizeof id);
            std::memcpy(bytes.data() + 8, &loop.position, sizeof loop.position);
            std::memcpy(bytes.data() + 16, &loop.remaining, sizeof loop.remaining);
        }
        for (const std::int16_t track : playback.playingTracks)
            record.playingTracks.push_back(static_cast<std::uint16_t>(track));
    }
    return records;
}

void KfPreviewManager::UpdatePlayerStates()
{
    const std::int32_t id = connectionId.load();
    std::lock_guard<std::mutex> lock(pImpl->playerMutex);
    for (const Impl::PlayerRef& player : pImpl->poolPlayers) {
        if (player == nullptr)
            continue;
        const std::int32_t status = qivKestoPreview_GetPlayerStatus(&client_, id, player->playerId);
        if (status == 0)
            player->playingItems.clear();
        else if (status == 1)
            playersIdle = false;
    }
    for (const Impl::PlayerRef& player : pImpl->sessionPlayers)
        if (player != nullptr && qivKestoPreview_GetPlayerStatus(&client_, id, player->playerId) == 0)
            player->playingItems.clear();
}

void KfPreviewManager::NotifyPreviewerStatus()
{
    statusChanged.exchange(false);
    KfPreviewBinaryList binaries;
    {
        std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
        binaries = pImpl->binaryInfos;
    }
    // The players travel as the event's data, valid while it is delivered
    // (this runs on the main thread, where delivery is immediate).
    std::vector<Impl::PlayerRef> players;
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        players = pImpl->poolPlayers;
    }
    NotifyPreviewEvent(KfPreviewEventArgs(103, static_cast<void*>(&players)));
    NotifyListenersWithData(55, binaries);
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnPreviewerStatus(51, previewerStatus);
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
