#include "tests/runtime/e2e/SampleSession.h"

#include <algorithm>
#include <filesystem>

#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoExVoicePool.h"

namespace QivTest {

SampleSession::SampleSession(const SampleProjectBuild& build, std::int32_t voices,
                             Qivx::Platform::AudioOutputDevice* device,
                             const std::map<std::string, std::vector<std::uint8_t>>& replaced)
{
    auto read = [&](const std::string& name) {
        const auto found = replaced.find(name);
        return found != replaced.end() ? found->second : build.Read(name);
    };
    if (device != nullptr)
        qivKestoDeviceOutput_SetDevice(device);
    kcf_ = read("SampleGame.kcf");
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf_.data(), nullptr, 0,
                                   static_cast<std::int64_t>(kcf_.size())};
    config.kesto_ex.kcf_info = &location;
    harness_.StartPlatform(&config);
    if (qivKestoEx_IsInitialized() == 0)
        return;
    QivKestoExWaveVoicePoolConfig wave;
    wave.num_voices = voices;
    wave.player_config.max_sampling_rate = 48000;
    wave.player_config.streaming_flag = 1;
    qivKestoExVoicePool_AllocateWaveVoicePool(&wave, nullptr, 0);
    QivKestoExZelVoicePoolConfig zel = wave;
    qivKestoExVoicePool_AllocateZelVoicePool(&zel, nullptr, 0);
    for (const auto& entry : std::filesystem::directory_iterator(build.outputs)) {
        if (entry.path().extension() != ".kcb")
            continue;
        Sheet& sheet = sheets_[entry.path().stem().string()];
        sheet.bytes = read(entry.path().filename().string());
        const auto size = static_cast<std::int64_t>(sheet.bytes.size());
        const std::int32_t workSize = qivKestoExKcb_CalculateWorkSize(sheet.bytes.data(), size);
        sheet.work.resize(static_cast<std::size_t>(std::max(workSize, 0)));
        const std::filesystem::path kwb = build.outputs / (entry.path().stem().string() + ".kwb");
        if (std::filesystem::exists(kwb))
            sheet.kwb = kwb;
        sheet.kcb = qivKestoExKcb_LoadKcbData(sheet.bytes.data(), size, nullptr,
                                              sheet.kwb.empty() ? nullptr : sheet.kwb.c_str(), sheet.work.data(),
                                              static_cast<std::int32_t>(sheet.work.size()));
        if (sheet.kcb == nullptr)
            return;
    }
    // A streamed bank reads its table of contents in the background. The wait
    // runs no server step: steps whose frames nobody takes would fill the
    // offline device and shift every later sound by a mixing block.
    for (auto& [name, sheet] : sheets_) {
        for (std::int32_t i = 0; qivKestoExKcb_GetStreamBankName(sheet.kcb, i) != nullptr; ++i) {
            if (!OfflineHarness::WaitForBank(qivKestoExKcb_GetStreamBank(sheet.kcb, i)))
                return;
        }
    }
    harness_.Execute(2);
    channels_ = std::max(harness_.Device().GetChannels(), 1);
    std::vector<float> drop(static_cast<std::size_t>(48000 * channels_));
    while (harness_.Device().Take(drop.data(), 48000) > 0) {
    }
    started_ = true;
}

SampleSession::~SampleSession()
{
    // Sequences still running keep their player's address: they end before
    // the players go.
    for (QivKestoExPlayerHn player : players_)
        qivKestoExPlayer_StopImmediately(player, 0);
    for (int i = 0; i < 600 && qivKestoExSequencer_GetFirstRunning() != nullptr; ++i)
        harness_.Execute(1);
    for (QivKestoExPlayerHn player : players_)
        qivKestoExPlayer_Destroy(player);
    for (auto& [name, sheet] : sheets_)
        if (sheet.kcb != nullptr)
            qivKestoExKcb_Release(sheet.kcb);
    harness_.StopPlatform();
}

QivKestoExKcbHn SampleSession::CueSheet(const std::string& name) const
{
    const auto found = sheets_.find(name);
    return found != sheets_.end() ? found->second.kcb : nullptr;
}

bool SampleSession::ReloadCueSheet(const std::string& name)
{
    const auto found = sheets_.find(name);
    if (found == sheets_.end() || found->second.kcb == nullptr)
        return false;
    Sheet& sheet = found->second;
    qivKestoExKcb_Release(sheet.kcb);
    sheet.kcb = qivKestoExKcb_LoadKcbData(sheet.bytes.data(), static_cast<std::int64_t>(sheet.bytes.size()), nullptr,
                                          sheet.kwb.empty() ? nullptr : sheet.kwb.c_str(), sheet.work.data(),
                                          static_cast<std::int32_t>(sheet.work.size()));
    if (sheet.kcb == nullptr)
        return false;
    for (std::int32_t i = 0; qivKestoExKcb_GetStreamBankName(sheet.kcb, i) != nullptr; ++i)
        if (!OfflineHarness::WaitForBank(qivKestoExKcb_GetStreamBank(sheet.kcb, i)))
            return false;
    return true;
}

QivKestoExPlayerHn SampleSession::NewPlayer(bool ownSends)
{
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    if (player != nullptr) {
        players_.push_back(player);
        // A send of the player's own to bus 0, the master bus of rack 0's
        // setting or, without one, "BUS0", the KCF's "MasterOut"; a plain
        // player's cue reaches only the buses its bus map names (the rack's
        // output where the rack has none of them).
        if (!ownSends)
            qivKestoExPlayer_SetBusSendLevel(player, 0, 1.0F);
    }
    return player;
}

void SampleSession::DestroyPlayer(QivKestoExPlayerHn player)
{
    players_.erase(std::remove(players_.begin(), players_.end(), player), players_.end());
    qivKestoExPlayer_Destroy(player);
}

void SampleSession::Execute(std::int32_t frames)
{
    std::vector<float> block(static_cast<std::size_t>(48000 * channels_));
    for (std::int32_t i = 0; i < frames; ++i) {
        harness_.Execute(1);
        const std::int32_t got = harness_.Device().Take(block.data(), 48000);
        frames_.insert(frames_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got) * channels_);
    }
}

std::vector<float> SampleSession::Channel(std::int32_t channel, std::int64_t from) const
{
    std::vector<float> out;
    for (std::size_t i = static_cast<std::size_t>(from * channels_ + channel); i < frames_.size();
         i += static_cast<std::size_t>(channels_))
        out.push_back(frames_[i]);
    return out;
}

} // namespace QivTest
