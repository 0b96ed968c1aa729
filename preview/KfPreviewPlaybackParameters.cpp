#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjects.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

// Values that act on what plays at once: TAVEN controls, game variables,
// blocks, selector labels, the start position and the buses' plug-ins.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kMainRackKey = 0;
constexpr std::int32_t kPassThroughRackKey = 5;

} // namespace

void KfPreviewManager::SetTavenControl(Selka::Selka2Object* object, std::int32_t playerId)
{
    auto* control = dynamic_cast<KfOoTavenControl*>(object);
    if (control == nullptr)
        return;
    const auto id = static_cast<std::int32_t>(control->GetControlId());
    const float value = control->GetControlValue();
    const std::int32_t connection = connectionId.load();
    if (playerId != 0) {
        if (Impl::PlayerRef player = pImpl->FindPlayer(playerId)) {
            std::lock_guard<std::mutex> lock(pImpl->playerMutex);
            player->tavenValues[id] = value;
        }
        qivKestoPreview_SetPlayerTavenControl(&client_, connection, playerId, id, value);
        return;
    }
    std::vector<Impl::PlayerRef> players;
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        players = pImpl->poolPlayers;
        for (const Impl::PlayerRef& player : players)
            if (player != nullptr)
                player->tavenValues[id] = value;
    }
    for (const Impl::PlayerRef& player : players)
        if (player != nullptr)
            qivKestoPreview_SetPlayerTavenControl(&client_, connection, player->playerId, id, value);
}

bool KfPreviewManager::IsAutoModulatedTaven(Selka::Selka2Object* object)
{
    auto* taven = dynamic_cast<KfOoTaven*>(object);
    if (auto* link = dynamic_cast<KfOoTavenLink*>(object))
        taven = link->GetLinkTaven();
    return taven != nullptr && taven->GetTavenType() == TavenType::Taven &&
           static_cast<int>(taven->GetTavenActionType()) == 1;
}

void KfPreviewManager::SetMixerTavenControl(Selka::Selka2Object* object, std::int32_t controlId, float value)
{
    if (object == nullptr || object->GetTypeInfo() != StaticTypeInfoOf<KfOoDspSetting>())
        return;
    KfOoOutputPort* port = KfSearchObjectUtility::FetchOutputPortFromReservedName(GetRootObject(), "_pass_through");
    const std::int32_t rack = port != nullptr && port->GetDefaultMixer() == object ? kPassThroughRackKey : kMainRackKey;
    qivKestoPreview_SetRackTavenControl(&client_, connectionId.load(), rack, controlId, value);
}

std::int32_t KfPreviewManager::SetGameVariableById(std::int32_t id, float value)
{
    return qivKestoPreview_SetGameVariableById(&client_, connectionId.load(), id, value);
}

std::int32_t KfPreviewManager::SetGameVariableByName(const std::string& name, float value)
{
    return qivKestoPreview_SetGameVariableByName(&client_, connectionId.load(), name.c_str(), value);
}

void KfPreviewManager::SetBlock(Selka::Selka2Object* object, std::int32_t playerId, std::int32_t index)
{
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(object);
    if (cue == nullptr || index < 0)
        return;
    const std::vector<KfOoBlock*> blocks = CollectChildrenOfExactType<KfOoBlock>(cue, true);
    if (static_cast<std::size_t>(index) >= blocks.size())
        return;
    const std::string name = blocks[static_cast<std::size_t>(index)]->GetName();
    SendMessage(2, "Set Block \"" + name + "\"");
    const std::int32_t connection = connectionId.load();
    if (playerId != 0) {
        qivKestoPreview_SetPlayerFirstBlock(&client_, connection, playerId, name.c_str());
        return;
    }
    for (const Impl::PlayerRef& player : pImpl->PlayersPlayingObject(cue))
        if (player != nullptr)
            qivKestoPreview_SetPlayerFirstBlock(&client_, connection, player->playerId, name.c_str());
}

void KfPreviewManager::SetSelectorLabel(const std::string& selector, const std::string& label,
                                        Selka::Selka2Object* /*cue*/, std::int32_t playerId)
{
    const std::shared_ptr<KfPreviewKcfInfo> kcf = GetKcfInfo();
    const KfOoProjectV2* project = FindProject(GetRootObject(), false);
    if (kcf == nullptr || !kcf->loaded || project == nullptr)
        return;
    const std::string selectorText = InProjectCharacterCode(project, selector);
    const std::string labelText = InProjectCharacterCode(project, label);
    const std::int32_t connection = connectionId.load();
    std::int32_t result = 1;
    if (playerId != 0) {
        result = qivKestoPreview_SetPlayerSelectorLabel(&client_, connection, playerId, selectorText.c_str(),
                                                        labelText.c_str()) &
                 1;
    } else {
        std::vector<Impl::PlayerRef> players;
        {
            std::lock_guard<std::mutex> lock(pImpl->playerMutex);
            players = pImpl->poolPlayers;
        }
        for (const Impl::PlayerRef& player : players)
            if (player != nullptr)
                result &= qivKestoPreview_SetPlayerSelectorLabel(&client_, connection, player->playerId,
                                                                 selectorText.c_str(), labelText.c_str());
    }
    if (result != 1)
        SendMessage(2, "DEBUG# Failed \"SetSelectorLabel\"  result:" + std::to_string(result));
}

void KfPreviewManager::SendStartTime(Selka::Selka2Object* object)
{
    if (object == nullptr)
        return;
    Selka::Selka2Object* cue = CueOf(object);
    const std::int32_t connection = connectionId.load();
    for (const Impl::PlayerRef& player : pImpl->PlayersPlayingObject(cue)) {
        if (player == nullptr)
            continue;
        const auto start = static_cast<std::int32_t>(startTimes[object]);
        WatchRecordedObjects();
        qivKestoPreview_SetPlayerStartTime(&client_, connection, player->playerId, start);
        std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
        for (KfPreviewManagerListener* listener : listeners_)
            listener->OnPreviewValue(84, Selka::Selka2Variant(static_cast<long>(start)));
    }
}

std::int32_t KfPreviewManager::SendCueSheetUpdateData(std::int32_t kcbId, const void* data, std::int64_t size)
{
    return qivKestoPreview_UpdateCueSheetData(&client_, connectionId.load(), kcbId, data, size);
}

std::int32_t KfPreviewManager::SendKcfUpdateData(const void* data, std::int64_t size)
{
    return qivKestoPreview_UpdateConfigurationData(&client_, connectionId.load(), data, size);
}

void KfPreviewManager::AttachBusDspPlugins(KfOoUserSettings* settings)
{
    const std::vector<KfPreviewPluginRecord> records = pImpl->MakePluginRecords(settings);
    if (records.empty())
        return;
    // The previewer's buses take the plug-ins only once the setting is attached.
    WaitFor(std::chrono::milliseconds(100));
    const std::int32_t connection = connectionId.load();
    // The connection sends these addresses of this process only to the
    // runtime inside it.
    for (const KfPreviewPluginRecord& record : records)
        qivKestoPreview_SetBusDspPlugin(&client_, connection, record.rackType, record.busName.c_str(),
                                        record.path.c_str(), record.effectIndex, record.pluginType,
                                        record.previewRecord);
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
