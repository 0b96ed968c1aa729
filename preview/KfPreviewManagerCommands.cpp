#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "preview/client/QivKestoPreviewTracker.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreEventArgs.h"

// The manager's operations that are one preview command on the current
// connection.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

void Store(float (&vector)[3], float x, float y, float z)
{
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
}

} // namespace

std::int32_t KfPreviewManager::SetPlayerVolume(std::int32_t player, float volume)
{
    return qivKestoPreview_SetPlayerVolume(&client_, connectionId.load(), player, volume);
}

std::int32_t KfPreviewManager::SetPlayerFadeInTime(std::int32_t player, std::int32_t milliseconds)
{
    return qivKestoPreview_SetPlayerFadeInTime(&client_, connectionId.load(), player, milliseconds);
}

std::int32_t KfPreviewManager::SetPlayerFadeOutTime(std::int32_t player, std::int32_t milliseconds)
{
    return qivKestoPreview_SetPlayerFadeOutTime(&client_, connectionId.load(), player, milliseconds);
}

std::int32_t KfPreviewManager::AttachPlayerFader(std::int32_t player)
{
    return qivKestoPreview_AttachPlayerFader(&client_, connectionId.load(), player);
}

std::int32_t KfPreviewManager::DetachPlayerFader(std::int32_t player)
{
    return qivKestoPreview_DetachPlayerFader(&client_, connectionId.load(), player);
}

std::int32_t KfPreviewManager::SetCategoryTavenControl(std::int32_t category, std::int32_t control, float value)
{
    return qivKestoPreview_SetCategoryTavenControl(&client_, connectionId.load(), category, control, value);
}

std::int32_t KfPreviewManager::SetCategoryVolume(std::int32_t category, float volume)
{
    return qivKestoPreview_SetCategoryVolume(&client_, connectionId.load(), category, volume);
}

std::int32_t KfPreviewManager::StopCategory(std::int32_t category)
{
    return qivKestoPreview_StopCategory(&client_, connectionId.load(), category);
}

std::int32_t KfPreviewManager::Update3dListener()
{
    return qivKestoPreview_Update3dListener(&client_, connectionId.load());
}

void KfPreviewManager::SetListenerPosition(float x, float y, float z)
{
    Store(pImpl->listenerPosition, x, y, z);
    qivKestoPreview_Set3dListenerPosition(&client_, connectionId.load(), pImpl->listenerPosition);
}

void KfPreviewManager::SetListenerVelocity(float x, float y, float z)
{
    Store(pImpl->listenerVelocity, x, y, z);
    qivKestoPreview_Set3dListenerVelocity(&client_, connectionId.load(), pImpl->listenerVelocity);
}

void KfPreviewManager::SetListenerFront(float x, float y, float z)
{
    Store(pImpl->listenerFront, x, y, z);
    static const float kTop[3] = {0.0F, 1.0F, 0.0F};
    qivKestoPreview_Set3dListenerOrientation(&client_, connectionId.load(), pImpl->listenerFront, kTop);
}

void KfPreviewManager::SetSourcePosition(std::int32_t player, float x, float y, float z)
{
    if (Impl::PlayerRef record = pImpl->FindPlayer(player)) {
        Store(record->sourcePosition, x, y, z);
        qivKestoPreview_Set3dSourcePosition(&client_, connectionId.load(), player, record->sourcePosition);
    }
}

void KfPreviewManager::SetSourceVelocity(std::int32_t player, float x, float y, float z)
{
    if (Impl::PlayerRef record = pImpl->FindPlayer(player)) {
        Store(record->sourceVelocity, x, y, z);
        qivKestoPreview_Set3dSourceVelocity(&client_, connectionId.load(), player, record->sourceVelocity);
    }
}

void KfPreviewManager::SetSourceConeOrientation(std::int32_t player, float x, float y, float z)
{
    if (Impl::PlayerRef record = pImpl->FindPlayer(player)) {
        Store(record->sourceCone, x, y, z);
        qivKestoPreview_Set3dSourceConeOrientation(&client_, connectionId.load(), player, record->sourceCone);
    }
}

void KfPreviewManager::Update3dSource(std::int32_t player)
{
    if (pImpl->FindPlayer(player) != nullptr)
        qivKestoPreview_Update3dSource(&client_, connectionId.load(), player);
}

void KfPreviewManager::SetPlayer3d(std::int32_t player, bool on)
{
    if (pImpl->FindPlayer(player) == nullptr)
        return;
    const std::int32_t id = connectionId.load();
    SendMessage(2, (on ? "Attach Player3D : " : "Detach Player3D : ") + std::to_string(player));
    if (on) {
        qivKestoPreview_AttachPlayer3dListener(&client_, id, player);
        qivKestoPreview_AttachPlayer3dSource(&client_, id, player);
    } else {
        qivKestoPreview_DetachPlayer3dListener(&client_, id, player);
        qivKestoPreview_DetachPlayer3dSource(&client_, id, player);
    }
}

std::int32_t KfPreviewManager::GetPlayingBlockIndex(std::int32_t player, Selka::Selka2Object* object)
{
    const std::vector<KfOoBlock*> blocks = CollectChildrenOfExactType<KfOoBlock>(object, false);
    auto* base = dynamic_cast<KfOoBase*>(object);
    if (base == nullptr)
        return -1;
    const qiv_uuid& guid = base->GetOoUniqId();
    const double time = qivKestoPreview_GetPlaybackTime(&client_, connectionId.load(), player,
                                                        reinterpret_cast<const std::uint8_t*>(&guid));
    double sum = 0.0;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const double duration = blocks[index]->GetBlockDuration();
        if (sum <= time && time < sum + duration)
            return static_cast<std::int32_t>(index);
        sum += duration;
    }
    return -1;
}

void KfPreviewManager::NotifySessionPlayers()
{
    NotifyPreviewEvent(KfPreviewEventArgs(KfPreviewCode::kSessionPlayers, nullptr, sessionPlayerId));
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
