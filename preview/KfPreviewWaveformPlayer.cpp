#include "preview/KfPreviewWaveformPlayer.h"

#include "build/encode/WstmWrapper.h"
#include "preview/KfPreviewRecords.h"
#include "preview/client/QivKestoPreviewOperations.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

namespace {

// The target's format codes for the reader's file types.
std::int32_t TargetFormat(std::int32_t fileType)
{
    switch (fileType) {
    case WSTM_FILETYPE_WAV: return 5;
    case WSTM_FILETYPE_AIFF: return 7;
    default: return 0;
    }
}

} // namespace

void KfPreviewWaveformPlayer::Attach(std::int32_t connectionId, QivKestoPreviewInterface* client,
                                     std::shared_ptr<KfPreviewPlayerInfo> player)
{
    if (client == nullptr) {
        connectionId_ = 0;
        client_ = nullptr;
        player_.reset();
        return;
    }
    connectionId_ = connectionId;
    client_ = client;
    player_ = std::move(player);
}

void KfPreviewWaveformPlayer::Configure(const KnownFile& file)
{
    if (player_ == nullptr)
        return;
    const std::int32_t player = player_->playerId;
    qivKestoPreview_SetPlayerFormat(client_, connectionId_, player, TargetFormat(file.format));
    qivKestoPreview_SetPlayerNumChannels(client_, connectionId_, player, file.channels);
    qivKestoPreview_SetPlayerSamplingRate(client_, connectionId_, player, file.samplingRate);
    qivKestoPreview_SetPlayerFile(client_, connectionId_, player, file.path.c_str());
}

bool KfPreviewWaveformPlayer::PlayFile(const std::string& path)
{
    for (const KnownFile& file : knownFiles_) {
        if (file.path == path) {
            if (Usable())
                Configure(file);
            return true;
        }
    }
    const KfMakeBinary::WstmSharedHandle handle = KfMakeBinary::WstmWrapper::GetInstance()->Open(path);
    if (handle == nullptr)
        return false;
    KnownFile file{WSTM_GetFileFormat(handle.get()), WSTM_GetNumChannels(handle.get()),
                   WSTM_GetSamplingRate(handle.get()), path};
    if (Usable())
        Configure(file);
    knownFiles_.push_back(std::move(file));
    return true;
}

void KfPreviewWaveformPlayer::Start()
{
    if (Usable() && player_ != nullptr)
        qivKestoPreview_StartPlayer(client_, connectionId_, player_->playerId);
}

void KfPreviewWaveformPlayer::Stop()
{
    if (Usable() && player_ != nullptr)
        qivKestoPreview_StopPlayerWithoutReleaseTime(client_, connectionId_, player_->playerId);
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
