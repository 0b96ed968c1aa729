#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewCallbacks.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewTexts.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kBankFailed = 9;
constexpr std::int32_t kChannels = 16;

// The single-cue build would build a bank cue by cue: off while a bank is
// built, back as it was on every way out.
class SingleCueBuildOff {
public:
    explicit SingleCueBuildOff(KfOoUserSettings* settings) : settings_(settings)
    {
        if (settings_ != nullptr) {
            previous_ = settings_->GetSingleCueBuildPreviewFlag();
            settings_->SetSingleCueBuildPreviewFlag(false);
        }
    }
    ~SingleCueBuildOff()
    {
        if (settings_ != nullptr)
            settings_->SetSingleCueBuildPreviewFlag(previous_);
    }
    SingleCueBuildOff(const SingleCueBuildOff&) = delete;
    SingleCueBuildOff& operator=(const SingleCueBuildOff&) = delete;

private:
    KfOoUserSettings* settings_;
    bool previous_ = false;
};

} // namespace

void KfPreviewManager::UnloadSoundProgramKcbFiles(KfOoCueSheet* cueSheet)
{
    // A bank's or a program's KCB is never a single cue's: found by its cue
    // sheet whatever the setting says.
    SingleCueBuildOff singleCueOff(pImpl->RefreshProjectObjects());
    UnloadKcbFiles(cueSheet);
}

void KfPreviewManager::InstallClientNoteCalls()
{
    auto* client = &client_;
    auto id = [this] { return connectionId.load(); };
    noteCalls.noteOn = [=](std::int32_t p, std::int32_t k, std::int32_t v) {
        return qivKestoPreview_NoteOn(client, id(), p, k, v);
    };
    noteCalls.noteOff = [=](std::int32_t p, std::int32_t k) { return qivKestoPreview_NoteOff(client, id(), p, k); };
    noteCalls.setPlayerKcb = [=](std::int32_t p, std::int32_t kcb) {
        return qivKestoPreview_SetNotePlayerCueSheet(client, id(), p, kcb);
    };
    noteCalls.clearPlayerKcb = [=](std::int32_t p) { return qivKestoPreview_ClearNotePlayerCueSheet(client, id(), p); };
    noteCalls.setProgram = [=](std::int32_t p, std::int32_t program) {
        return qivKestoPreview_NoteProgramChange(client, id(), p, program);
    };
    noteCalls.controlChange = [=](std::int32_t p, std::int32_t c, std::int32_t v) {
        return qivKestoPreview_NoteControlChange(client, id(), p, c, v);
    };
    noteCalls.pitchBend = [=](std::int32_t p, std::int32_t v) { return qivKestoPreview_NotePitchBend(client, id(), p, v); };
    noteCalls.setTavenControl = [=](std::int32_t p, std::int32_t c, float v) {
        return qivKestoPreview_SetNotePlayerTavenControl(client, id(), p, c, v);
    };
    noteCalls.loadKcb = [=](const std::string& path, std::int32_t previous) {
        return qivKestoPreview_LoadCueSheetFileByPacket(client, id(), path.c_str(), previous);
    };
}

bool KfPreviewManager::CanPreviewSoundProgram()
{
    if (IsConnecting())
        return true;
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    if (settings != nullptr && settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_InGamePreview) {
        SendMessage(4, PreviewText("Canceled playback. Preview from the tool is not allowed when in-game preview is "
                                   "already in progress."));
        return false;
    }
    if (pImpl->useInternalPreviewer == 1) {
        if (!NeedsConnect())
            return true;
        EnsureConnected();
        // The request runs again once its connection attempt has ended.
        if (IsAttemptParked())
            return false;
        CheckConnection(false);
        return connected.load();
    }
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    SendMessage(4, PreviewText("When TCPIP is specified as the connection destination, SoundProgramBank cannot be "
                               "previewed."));
    SendMessage(4, Args(PreviewText("Check [Preview using the internal previewer] of the corresponding preview preset "
                                    "from project/global setting tree, [TargetConfigs] > [%1] > [Edit "
                                    "Preview-Setting...]"),
                        {target != nullptr ? target->GetName() : std::string()}));
    return false;
}

namespace {

std::shared_ptr<KfPreviewPlayerInfo> ChannelPlayer(std::int32_t playerId, std::int32_t channel)
{
    auto player = std::make_shared<KfPreviewPlayerInfo>();
    player->playerId = playerId;
    player->midiChannel = channel;
    player->sendsTavenValues = false;
    return player;
}

} // namespace

void KfPreviewManager::CreateNoteOnPlayers()
{
    const std::int32_t id = connectionId.load();
    // A player without its note-on player is left out: its messages are
    // skipped.
    const auto make = [&](std::int32_t channel) -> std::shared_ptr<KfPreviewPlayerInfo> {
        const std::int32_t player = qivKestoPreview_CreatePlayer(&client_, id);
        if (player <= 0)
            return nullptr;
        if (qivKestoPreview_CreateNotePlayer(&client_, id, player) != 1) {
            SendMessage(2, "The note-on player of player " + std::to_string(player) + " could not be created.");
            qivKestoPreview_DestroyPlayer(&client_, id, player);
            return nullptr;
        }
        return ChannelPlayer(player, channel);
    };
    for (std::int32_t channel = 0; channel < kChannels; ++channel)
        pImpl->channelPlayers[channel] = make(channel);
    pImpl->soundProgramPlayer = make(-1);
    pImpl->lastProgramSent = -1;
    pImpl->lastKcbSent = -1;
}

std::vector<std::shared_ptr<KfPreviewPlayerInfo>> KfPreviewManager::TakeNoteOnPlayers()
{
    std::vector<std::shared_ptr<KfPreviewPlayerInfo>> players;
    for (auto& player : pImpl->channelPlayers)
        players.push_back(std::exchange(player, nullptr));
    players.push_back(std::exchange(pImpl->soundProgramPlayer, nullptr));
    pImpl->lastProgramSent = -1;
    pImpl->lastKcbSent = -1;
    return players;
}

void KfPreviewManager::CreateMidiChannelPlayers(std::int32_t firstPlayerId)
{
    for (std::int32_t channel = 0; channel < kChannels; ++channel)
        pImpl->channelPlayers[channel] = ChannelPlayer(firstPlayerId + channel, channel);
}

std::shared_ptr<KfPreviewPlayerInfo> KfPreviewManager::GetMidiChannelPlayer(std::int32_t channel)
{
    return channel >= 0 && channel < kChannels ? pImpl->channelPlayers[channel] : nullptr;
}

std::shared_ptr<KfPreviewPlayerInfo> KfPreviewManager::GetSoundProgramPlayer() { return pImpl->soundProgramPlayer; }

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::BankKcbInfo(std::int32_t bankIndex)
{
    auto found = pImpl->bankCueSheets.find(bankIndex);
    if (found == pImpl->bankCueSheets.end()) {
        pImpl->BuildSoundProgramBankCueSheet(bankIndex);
        found = pImpl->bankCueSheets.find(bankIndex);
        if (found == pImpl->bankCueSheets.end())
            return nullptr;
    }
    std::shared_ptr<KfPreviewKcbInfo> record = FindKcbInfo(found->second);
    if (record == nullptr) {
        record = CreateKcbInfo(found->second, found->second);
        if (record == nullptr)
            return nullptr;
        // The bank's wave bank holds the waves of all its programs.
        for (KfOoSoundProgram* program : Impl::ProgramsOf(pImpl->FindSoundProgramBank(bankIndex)))
            record->programList.push_back(program);
        AddKcbInfo(record);
    }
    return record;
}

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::CreateSoundProgramKcbInfo(KfOoCueSheet* cueSheet,
                                                                              KfOoSoundProgram* program)
{
    std::shared_ptr<KfPreviewKcbInfo> record = CreateKcbInfo(cueSheet, program);
    if (record != nullptr)
        record->singleCueBuild = false;
    return record;
}

std::int32_t KfPreviewManager::PrepareBankKcb(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    if (record == nullptr)
        return kBankFailed;
    if (GetKcfInfo() == nullptr) {
        if (const std::int32_t r = MakeKcf(); r != 0) {
            SendMessage(2, "Failure to create the KCF needed to create the KCB.");
            return r;
        }
        if (GetKcfInfo() == nullptr)
            return kBankFailed;
    }
    if (const std::int32_t r = MakeBankKcbForPreview(record); r != 0) {
        UnloadSoundProgramKcbFiles(record->cueSheet);
        return r;
    }
    AddKcbInfo(record);
    return 0;
}

std::int32_t KfPreviewManager::SendBankKcb(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    if (!EnsureConnected() || !connected.load())
        return kBankFailed;
    if (record == nullptr)
        return kBankFailed;
    SendKcf();
    if (record->kcbRebuild || record->kwbRebuild || record->runtimeId == 0) {
        const std::int32_t r = MakeBankKcbForPreview(record);
        if (r != 0) {
            SendMessage(2, Args("Failed to create KCB. CueSheet : %1",
                                {record->cueSheet != nullptr ? record->cueSheet->GetPath() : std::string()}));
            return r;
        }
    }
    if (IsInGameConnection() && CheckInGameBinarySize(record) != 1)
        return kBankFailed;
    // Sent as packets, as every other KCB: the previewer's command executor
    // keeps it, and releases it by packet (so not as memory data).
    record->runtimeId = noteCalls.loadKcb ? noteCalls.loadKcb(record->filePath, record->runtimeId) : 0;
    record->loaded = true;
    record->loadedFromData = false;
    SendMessage(0, "Send KCB CueSheetId:" + std::to_string(record->runtimeId) + " Kcb:\"" + record->filePath + "\"");
    return 0;
}

bool KfPreviewManager::LoadBank(std::int32_t bankIndex)
{
    if (bankIndex == -1)
        return false;
    SingleCueBuildOff singleCueOff(pImpl->RefreshProjectObjects());
    const std::shared_ptr<KfPreviewKcbInfo> record = BankKcbInfo(bankIndex);
    if (record == nullptr)
        return false;
    if (record->kcbRebuild || record->kwbRebuild || record->runtimeId == 0) {
        // A registration that answered 0 is built and registered again.
        if (record->runtimeId == 0)
            record->kcbRebuild = true;
        if (PrepareBankKcb(record) != 0 || SendBankKcb(record) != 0)
            return false;
    } else if (!record->loaded && SendBankKcb(record) != 0) {
        return false;
    }
    AssignBankToChannels(bankIndex);
    return true;
}

void KfPreviewManager::AssignBankToChannels(std::int32_t bankIndex)
{
    const auto found = pImpl->bankCueSheets.find(bankIndex);
    const std::shared_ptr<KfPreviewKcbInfo> record =
        found != pImpl->bankCueSheets.end() ? FindKcbInfo(found->second) : nullptr;
    // A KCB that did not register (id 0) is never attached.
    if (record == nullptr || record->runtimeId <= 0)
        return;
    for (const auto& player : pImpl->channelPlayers)
        if (player != nullptr && player->bankIndex == -1) {
            player->bankIndex = bankIndex;
            noteCalls.setPlayerKcb(player->playerId, record->runtimeId);
        }
}

bool KfPreviewManager::PlaySoundProgram(KfOoSoundProgram* program, const std::vector<KfPreviewMidiMessage>& messages)
{
    if (program == nullptr || !CanPreviewSoundProgram())
        return false;
    SingleCueBuildOff singleCueOff(pImpl->RefreshProjectObjects());
    KfOoCueSheet* cueSheet = pImpl->CreateSoundProgramCueSheet(program);
    if (cueSheet == nullptr)
        return false;
    std::shared_ptr<KfPreviewKcbInfo> record = FindKcbInfo(cueSheet);
    if (record == nullptr) {
        record = CreateSoundProgramKcbInfo(cueSheet, program);
        if (record == nullptr)
            return false;
        record->programList.push_back(program);
        AddKcbInfo(record);
    }
    if (!record->loaded && SendBankKcb(record) != 0)
        return false;
    const std::shared_ptr<KfPreviewPlayerInfo> player = pImpl->soundProgramPlayer;
    // A KCB that did not register (id 0) is never attached.
    if (player == nullptr || record->runtimeId <= 0)
        return false;
    const std::int32_t id = player->playerId;
    if (record->runtimeId != pImpl->lastKcbSent) {
        noteCalls.setPlayerKcb(id, record->runtimeId);
        pImpl->lastKcbSent = record->runtimeId;
    }
    if (program->GetProgramIndex() != pImpl->lastProgramSent) {
        noteCalls.setProgram(id, program->GetProgramIndex());
        pImpl->lastProgramSent = program->GetProgramIndex();
    }
    for (const KfPreviewMidiMessage& message : messages) {
        switch (message.status) {
        case 144:
            SendMessage(2, "Note On");
            noteCalls.noteOn(id, message.data1, message.data2);
            break;
        case 128:
            SendMessage(2, "Note Off");
            noteCalls.noteOff(id, message.data1);
            break;
        case 224: noteCalls.pitchBend(id, message.data1); break;
        case 192: noteCalls.setProgram(id, message.data1); break;
        default: break;
        }
    }
    return true;
}

bool KfPreviewManager::ProcessMidiMessages(const std::vector<KfPreviewMidiMessage>& messages)
{
    if (!CanPreviewSoundProgram())
        return false;
    if (auto* bank = dynamic_cast<KfOoSoundProgramBank*>(currentSoundProgramBank))
        LoadBank(bank->GetBankIndex());
    for (const KfPreviewMidiMessage& message : messages) {
        const std::shared_ptr<KfPreviewPlayerInfo> channel = GetMidiChannelPlayer(message.channel);
        if (channel == nullptr)
            continue;
        const std::int32_t player = channel->playerId;
        switch (message.status) {
        case 144:
            if (message.data2 > 0) {
                noteCalls.noteOn(player, message.data1, message.data2);
                break;
            }
            [[fallthrough]];
        case 128: noteCalls.noteOff(player, message.data1); break;
        case 224: noteCalls.pitchBend(player, message.data1); break;
        case 192: {
            if (channel->pendingBank != channel->bankIndex)
                LoadBank(channel->pendingBank);
            const auto found = pImpl->bankCueSheets.find(channel->pendingBank);
            const std::shared_ptr<KfPreviewKcbInfo> record =
                found != pImpl->bankCueSheets.end() ? FindKcbInfo(found->second) : nullptr;
            if (record != nullptr && record->runtimeId > 0) {
                std::cout << "Change KCB : " << record->runtimeId << std::endl;
                SendMessage(2, "Request: MidiCh" + std::to_string(channel->midiChannel) + ", Bank" +
                                   std::to_string(channel->pendingBank));
                SendMessage(2, "PlayerID " + std::to_string(player) + ", SendKCB : " + found->second->GetName() +
                                   "(BankID:" + std::to_string(channel->pendingBank) + ")");
                noteCalls.setPlayerKcb(player, record->runtimeId);
                channel->bankIndex = channel->pendingBank;
            } else {
                SendMessage(3, Args(PreviewText("Cannot find bank with specified bank index (%1)."),
                                    {std::to_string(channel->pendingBank)}));
            }
            SendMessage(2, "Program Change : " + std::to_string(message.data1));
            noteCalls.setProgram(player, message.data1);
            break;
        }
        case 176: {
            const std::int32_t value = message.data2;
            switch (message.data1) {
            case 0: channel->bankSelect = value * 128; break;
            case 32:
                channel->pendingBank = channel->bankSelect | (value & 127);
                channel->bankSelect = 0;
                break;
            case 16: channel->tavenControlId = std::clamp(value, 0, 63); break;
            case 17:
                noteCalls.setTavenControl(player, channel->tavenControlId, static_cast<float>(value) / 127.0F);
                break;
            default: noteCalls.controlChange(player, message.data1, value); break;
            }
            break;
        }
        default: break;
        }
    }
    return true;
}

void KfPreviewManager::ResetBankChannels(KfOoSoundProgramBank* bank, std::int32_t index)
{
    if (bank == nullptr)
        return;
    // After a change of the bank's index, its preview object and channels
    // are those of the index it had.
    const std::int32_t bankIndex = index != -1 ? index : bank->GetBankIndex();
    const auto found = pImpl->bankCueSheets.find(bankIndex);
    if (found == pImpl->bankCueSheets.end())
        return;
    if (const std::shared_ptr<KfPreviewKcbInfo> record = FindKcbInfo(found->second)) {
        UnloadSoundProgramKcbFiles(record->cueSheet);
        record->kcbRebuild = true;
        record->kwbRebuild = true;
        record->loaded = false;
    }
    if (index != -1)
        pImpl->bankCueSheets.erase(index);
    SendMessage(2, "Update Next Recv Midi Message");
    for (const auto& player : pImpl->channelPlayers) {
        if (player == nullptr)
            continue;
        SendMessage(2, "Check BankIndex : " + std::to_string(player->bankIndex));
        if (player->bankIndex == bankIndex) {
            SendMessage(2, "Hit Player Channel : " + std::to_string(player->midiChannel));
            player->bankIndex = -1;
            noteCalls.clearPlayerKcb(player->playerId);
            break;
        }
    }
}

void KfPreviewManager::RebuildSoundProgramKcbInfos(Selka::Selka2Object* object)
{
    if (!connected.load())
        return;
    SingleCueBuildOff singleCueOff(pImpl->RefreshProjectObjects());
    auto* bank = FindParentObject<KfOoSoundProgramBank>(object, false, true);
    if (bank == nullptr)
        return;
    SendMessage(2, "RebuildSoundProgramKcbInfos BankIndex : " + std::to_string(bank->GetBankIndex()));
    if (pImpl->bankCueSheets.count(bank->GetBankIndex()) != 0) {
        ResetBankChannels(bank, -1);
        return;
    }
    auto* program = FindParentObject<KfOoSoundProgram>(object, false, true);
    if (program == nullptr)
        return;
    for (const std::shared_ptr<KfPreviewKcbInfo>& record : GetKcbInfos()) {
        if (record->targetObject != program || record->cueSheet == nullptr)
            continue;
        if (pImpl->soundProgramPlayer != nullptr)
            noteCalls.clearPlayerKcb(pImpl->soundProgramPlayer->playerId);
        // A KCB registered again is attached again, even under the same id.
        pImpl->lastKcbSent = -1;
        UnloadSoundProgramKcbFiles(record->cueSheet);
        record->kcbRebuild = true;
        record->kwbRebuild = true;
        record->loaded = false;
        break;
    }
}

void KfPreviewManager::ReleaseBank(KfOoSoundProgramBank* bank)
{
    if (bank == nullptr)
        return;
    const auto found = pImpl->bankCueSheets.find(bank->GetBankIndex());
    if (found == pImpl->bankCueSheets.end())
        return;
    KfOoCueSheet* cueSheet = found->second;
    UnloadSoundProgramKcbFiles(cueSheet);
    pImpl->bankCueSheets.erase(found);
    if (KfCoreManager* core = GetCoreManager()) {
        core->SuspendNotifyEvent();
        KfProjectGenerator::DeleteObjectWithoutUndo(core, cueSheet);
        core->ResumeNotifyEvent();
    }
}

void KfPreviewManager::ResetMidiChannels()
{
    for (const auto& player : pImpl->channelPlayers)
        if (player != nullptr) {
            noteCalls.controlChange(player->playerId, 121, 0);
            noteCalls.setProgram(player->playerId, 0);
        }
    UnloadSoundProgramBanks();
}

void KfPreviewManager::UnloadSoundProgramBanks()
{
    if (GetKcbInfos().empty() || !connected.load())
        return;
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    for (const auto& player : pImpl->channelPlayers)
        if (player != nullptr) {
            noteCalls.clearPlayerKcb(player->playerId);
            player->bankIndex = -1;
            player->pendingBank = 0;
        }
    const std::vector<std::shared_ptr<KfPreviewKcbInfo>> records = GetKcbInfos();
    for (const auto& entry : pImpl->bankCueSheets) {
        const KfOoCueSheet* cueSheet = entry.second;
        const auto loaded = std::find_if(records.begin(), records.end(), [&](const auto& record) {
            return record->cueSheet == cueSheet && record->loaded;
        });
        if (loaded != records.end())
            UnloadKcb(*loaded);
    }
    pImpl->bankCueSheets.clear();
    pImpl->lastProgramSent = -1;
    pImpl->lastKcbSent = -1;
}

void KfPreviewManager::ReleaseInstrumentPluginInstance(KfOoCueSynthInstrumentPluginTrack* track)
{
    if (track != nullptr)
        ReleaseInstrumentInstance(static_cast<std::uint32_t>(connectionId.load()),
                                  static_cast<std::uint16_t>(track->GetBoundPluginId()));
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
