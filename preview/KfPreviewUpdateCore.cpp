#include "preview/KfPreviewUpdateCore.h"

#include <memory>
#include <string>
#include <vector>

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

} // namespace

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
    case 8: m.Play(object, player); break;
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
    case 22: qivKestoPreview_SetCategoryTavenControl(client, id, event->param1, event->param2, event->param3); break;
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
                m.RestartObject(target);
                m.statusChanged.exchange(true);
            }
        }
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
            // Without a player the cue's status on any preview player counts.
            std::int32_t status = m.GetCueStatusOnPlayer(player, object);
            if (player == 0)
                for (const auto& candidate : m.GetImpl().PlayersPlayingObject(object))
                    if (status == 4)
                        status = m.GetCueStatusOnPlayer(candidate->playerId, object);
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
                    qivKestoPreview_SetPlayerSelectorLabel(client, id, player, selector.c_str(), label.c_str());
                if (const Selka2Variant* other = ValueOf(*event, 3, Selka2Variant::KindInt))
                    qivKestoPreview_SetPlayerSelectorLabel(client, id, As<int>(*other), selector.c_str(), label.c_str());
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
            qivKestoPreview_SetGameVariableById(client, id, As<int>(*variable), As<float>(*value));
        break;
    }
    case 92: {
        const Selka2Variant* value = ValueOf(*event, 1, Selka2Variant::KindFloat);
        if (ValueOf(*event, 0, Selka2Variant::KindString) != nullptr && value != nullptr)
            qivKestoPreview_SetGameVariableByName(client, id, TextOf(*event, 0).c_str(), As<float>(*value));
        break;
    }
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
        const bool started = !kind.empty() && m.StartInGamePreviewByName(kind, address);
        if (!started) {
            m.SendMessage(4, "Failed to start in-game preview");
            m.NotifyListeners(KfPreviewCode::kInGameStopped);
        }
        event->SetResult(started);
        break;
    }
    default:
        break;
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
