#include "build/convert/KfMakeKcbActionTrack.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "build/convert/KfMakeKcbCommand.h"
#include "build/convert/KfMakeKcbEvent.h"
#include "build/convert/KfMakeKcbStringValue.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using namespace KfCore;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

constexpr const char* kAnyCueSheet = "QIVKESTO_ANY_KCB";
// The cue id an action track reports for a target cue it could not find.
constexpr unsigned int kTargetCueNotFound = 2147483647u;
// The runtime parameter of a send level by bus name.
constexpr std::int32_t kSendByBusNameParameter = 53;
constexpr int kBusSendArbitraryGraph = 29;

// The runtime parameter that a playback-parameter action sets.
std::int32_t PlaybackParameterId(const KfOoActionPlaybackParam& action)
{
    const int type = static_cast<int>(action.GetParameterType());
    return type == kBusSendArbitraryGraph ? kSendByBusNameParameter : type;
}

double OnGrid(double milliseconds) { return std::round(milliseconds * 5.0) / 5.0; }

std::vector<KfOoCueSynthActionTrackBase*> TracksOfKind(ActionTrackKind kind, const KfOoCueSynth* object)
{
    std::vector<KfOoCueSynthActionTrackBase*> tracks;
    const auto add = [&tracks](auto found) { tracks.insert(tracks.end(), found.begin(), found.end()); };
    switch (kind) {
    case ActionTrackKind::Generic: add(TreeWalk::ChildrenOf<KfOoCueSynthActionTrack>(object)); break;
    case ActionTrackKind::Player: add(TreeWalk::ChildrenOf<KfOoCueSynthPlayerActionTrack>(object)); break;
    case ActionTrackKind::Selector: add(TreeWalk::ChildrenOf<KfOoCueSynthSelectorActionTrack>(object)); break;
    case ActionTrackKind::Mixer: add(TreeWalk::ChildrenOf<KfOoCueSynthMixerActionTrack>(object)); break;
    case ActionTrackKind::Haptic: add(TreeWalk::ChildrenOf<KfOoCueSynthVibrelActionTrack>(object)); break;
    }
    return tracks;
}

} // namespace

std::vector<KfOoActionBase*> KfMakeKcbTomActionTrack::SelectActionsInWindow(double windowStart, double windowEnd,
                                                                            const KfOoCueSynthActionTrackBase* track)
{
    std::vector<KfOoActionBase*> selected;
    const double start = OnGrid(windowStart);
    const double end = OnGrid(windowEnd);
    for (KfOoActionBase* action : TreeWalk::ChildrenOf<KfOoActionBase>(track)) {
        const double time = OnGrid(action->GetDelayTimeMS());
        if (time >= start && time < end) {
            selected.push_back(action);
        }
    }
    return selected;
}

std::int64_t KfMakeKcbTomActionTrack::ConvertActionTracksOfKind(ActionTrackKind kind, KfOoCueSynth* sequenceObject,
                                                                KfTomActionTrack::List& tracks,
                                                                const Events& sequenceEvents, double windowStart,
                                                                double windowEnd, bool windowEndFlag)
{
    const auto objects = TracksOfKind(kind, sequenceObject);
    std::int64_t longest = 0;
    if (objects.empty()) {
        return longest;
    }
    std::vector<KfTomActionTrack*> sheetList = GetCueSheet()->GetActionTracks();
    for (KfOoCueSynthActionTrackBase* object : objects) {
        if (object->GetOmit()) {
            continue;
        }
        KfTomActionTrack* track = Convert(kind, object, sequenceEvents, windowStart, windowEnd, windowEndFlag);
        if (track == nullptr) {
            continue;
        }
        tracks.push_back(track);
        if (std::find(sheetList.begin(), sheetList.end(), track) == sheetList.end()) {
            sheetList.push_back(track);
        }
        longest = LongerLength(longest, track->GetLength());
    }
    GetCueSheet()->SetActionTracks(std::move(sheetList));
    return longest;
}

void KfMakeKcbTomActionTrack::ReportUnknownTarget(const KfOoCueSynthActionTrackBase* track)
{
    const auto* sheet = TreeWalk::AncestorOf<KfOoCueSheet>(track);
    const Selka::Selka2Object* parent = track->GetParent();
    Fail(BuildMessage::ActionTrackTargetUnknown,
         {sheet != nullptr ? sheet->GetName() : std::string(), parent != nullptr ? parent->GetName() : std::string()});
}

KfTomActionTrack* KfMakeKcbTomActionTrack::Convert(ActionTrackKind kind, KfOoCueSynthActionTrackBase* object,
                                                   const Events& sequenceEvents, double windowStart, double windowEnd,
                                                   bool windowEndFlag)
{
    auto* generic = kind == ActionTrackKind::Generic ? dynamic_cast<KfOoCueSynthActionTrack*>(object) : nullptr;
    auto* selector = kind == ActionTrackKind::Selector ? dynamic_cast<KfOoCueSynthSelectorActionTrack*>(object)
                                                       : nullptr;
    auto* mixer = kind == ActionTrackKind::Mixer ? dynamic_cast<KfOoCueSynthMixerActionTrack*>(object) : nullptr;
    const auto named = [](const KfOoBase* target) { return target != nullptr && !target->GetName().empty(); };
    const bool targetKnown =
        (generic != nullptr &&
         (generic->GetTargetObjectType() != TargetObjectType::None || named(generic->GetTargetObject()))) ||
        (selector != nullptr && named(selector->GetTargetObject())) ||
        (mixer != nullptr && named(mixer->GetTargetObject())) ||
        kind == ActionTrackKind::Player || kind == ActionTrackKind::Haptic;
    if (!targetKnown) {
        ReportUnknownTarget(object);
        return nullptr;
    }

    GetProperties()->SynthCreated = true;
    auto* track = NewBuildObject<KfTomActionTrack>();
    if (track == nullptr) {
        return nullptr;
    }
    track->SetGuid(object->GetOoUniqId());
    if (kind != ActionTrackKind::Player && kind != ActionTrackKind::Haptic) {
        if (object->GetScopeType() == ScopeType::All) {
            track->SetScope(0);
        } else if (object->GetScopeType() == ScopeType::SoundObject) {
            track->SetScope(1);
        }
    }
    // The cue sheet's own list, as the lookups below extend it: a text an
    // action brings in is found where it was added.
    const std::vector<KfTomStringValue*>& values = GetCueSheet()->GetStringValues();
    KfMakeKcbTomEvent eventMaker(*this);
    Events events = track->GetEvents();
    std::vector<KfOoActionBase*> actions = windowStart != windowEnd
                                               ? SelectActionsInWindow(windowStart, windowEnd, object)
                                               : TreeWalk::ChildrenOf<KfOoActionBase>(object);
    const auto unsupported = [this](const KfOoActionBase* action) {
        Fail(BuildMessage::ActionTypeUnsupported, {TreeWalk::PathOf(action)});
    };
    const auto timeOf = [](const KfOoActionBase* action) {
        return MillisecondsToMicroseconds(action->GetDelayTimeMS());
    };

    switch (kind) {
    case ActionTrackKind::Generic: {
        const TargetObjectType type = generic->GetTargetObjectType();
        track->SetTargetTrackNo(static_cast<std::int16_t>(generic->GetTargetTrackIndex()));
        if (type == TargetObjectType::None) {
            track->SetTargetType(0);
        } else if (type == TargetObjectType::Cue || type == TargetObjectType::Track) {
            track->SetTargetType(1);
        } else if (type == TargetObjectType::Category) {
            track->SetTargetType(2);
        }
        const bool byName = GetProperties()->IdentifyLinksByName != 0;
        if (generic->GetTargetObject() != nullptr) {
            if (track->GetTargetType() == 1) {
                track->SetTargetKcbName(generic->GetCueSheetName());
                if (byName || generic->GetTargetIdentificationCondition() != ConditionType::Matches) {
                    track->SetTargetIdentificationCondition(
                        static_cast<std::int32_t>(generic->GetTargetIdentificationCondition()));
                    track->SetTargetName(generic->GetTargetName());
                } else if (generic->GetCueIdOfTargetObject() == kTargetCueNotFound) {
                    ReportUnknownTarget(object);
                    return nullptr;
                } else {
                    track->SetTargetId(static_cast<std::int32_t>(generic->GetCueIdOfTargetObject()));
                }
            } else if (track->GetTargetType() == 2) {
                if (byName) {
                    track->SetTargetName(generic->GetTargetName());
                } else {
                    track->SetTargetId(static_cast<std::int32_t>(generic->GetTargetId()));
                }
                RecordKcfReference(GetCueSheet(), 3, generic->GetTargetName(),
                                   static_cast<std::int32_t>(generic->GetTargetId()));
            }
        } else {
            track->SetTargetKcbName(kAnyCueSheet);
            track->SetTargetId(0);
            track->SetTargetName({});
        }
        if (generic->GetTargetBeatSyncLabel() != nullptr) {
            track->SetBeatSyncLabel(
                KfMakeTomStringValue::MakeNameStringValue(*this, generic->GetTargetBeatSyncLabel()));
        }
        events.insert(events.end(), sequenceEvents.begin(), sequenceEvents.end());
        const Events made = ConvertActions(object, actions, windowStart);
        events.insert(events.end(), made.begin(), made.end());
        break;
    }
    case ActionTrackKind::Haptic: {
        track->SetTargetType(7);
        if (const KfOoSelectorLabel* label = object->GetSelectorLabel()) {
            std::int32_t selectorIndex = -1;
            std::int32_t labelIndex = -1;
            KfMakeTomStringValue::GetSelectorLabelIndices(*this, values, label, selectorIndex, labelIndex);
            if (auto* event = NewBuildObject<KfTomCommand>()) {
                event->SetCode(100);
                event->SetIntParams({selectorIndex, labelIndex});
                events.push_back(event);
            }
        }
        events.insert(events.end(), sequenceEvents.begin(), sequenceEvents.end());
        for (KfOoActionBase* action : actions) {
            const bool touch = TreeWalk::IsExactly<KfOoActionHapticTsEffect>(action);
            if (touch || TreeWalk::IsExactly<KfOoActionVibrelEffect>(action)) {
                const auto* effect = static_cast<KfOoActionVibrelEffectBase*>(action);
                events.push_back(eventMaker.MakeEvent(
                    touch ? 8004 : 8006, timeOf(action), windowStart,
                    {StringValuePosition(*this, effect->GetEffectName()), TruncToInt32(effect->GetDuration()),
                     TruncToInt32(effect->GetVoicePriority())}));
            } else if (TreeWalk::IsExactly<KfOoActionVibrelStop>(action)) {
                events.push_back(eventMaker.MakeEvent(8000, timeOf(action), windowStart));
            } else {
                unsupported(action);
            }
        }
        break;
    }
    case ActionTrackKind::Mixer: {
        track->SetTargetType(3);
        KfOoDspSetting* setting = mixer->GetTargetObject();
        track->SetTargetName(mixer->GetTargetObjectName());
        RecordKcfReference(GetCueSheet(), 11, setting->GetName());
        std::int32_t settingIndex = -1;
        KfMakeTomStringValue::GetDspSettingIndex(*this, values, setting, settingIndex);
        track->SetTargetId(settingIndex);
        events.insert(events.end(), sequenceEvents.begin(), sequenceEvents.end());
        for (KfOoActionBase* action : actions) {
            if (!TreeWalk::IsExactly<KfOoActionApplyDspBusSnapshot>(action)) {
                unsupported(action);
                continue;
            }
            const auto* apply = static_cast<KfOoActionApplyDspBusSnapshot*>(action);
            std::int32_t snapshotIndex = -1;
            if (KfOoDspSettingSnapshot* snapshot = apply->GetDspBusSnapshot()) {
                if (TreeWalk::AncestorOf<KfOoDspSetting>(snapshot) != setting) {
                    Fail(BuildMessage::SnapshotNotOfEventTarget, {TreeWalk::PathOf(action)});
                    return nullptr;
                }
                KfMakeTomStringValue::GetSnapshotIndex(*this, values, snapshot, snapshotIndex);
            }
            events.push_back(eventMaker.MakeEvent(7117, timeOf(action), windowStart,
                                                  {snapshotIndex, TruncToInt32(apply->GetSnapshotTransitionTime())}));
        }
        break;
    }
    case ActionTrackKind::Player: {
        track->SetTargetType(6);
        track->SetTargetKcbName(kAnyCueSheet);
        track->SetTargetId(0);
        track->SetTargetName({});
        events.insert(events.end(), sequenceEvents.begin(), sequenceEvents.end());
        // The player's actions are never windowed.
        windowStart = 0.0;
        for (KfOoActionBase* action : TreeWalk::ChildrenOf<KfOoActionBase>(object)) {
            if (!TreeWalk::IsExactly<KfOoActionPlayerFader>(action)) {
                unsupported(action);
                continue;
            }
            const auto* fader = static_cast<KfOoActionPlayerFader*>(action);
            events.push_back(eventMaker.MakeEvent(7106, timeOf(action), 0.0,
                                                  {TruncToInt32(fader->GetFadeinTime()),
                                                   TruncToInt32(fader->GetFadeoutTime()),
                                                   static_cast<std::int32_t>(fader->GetCurveType())}));
        }
        break;
    }
    case ActionTrackKind::Selector: {
        track->SetTargetType(8);
        KfOoSelector* target = selector->GetTargetObject();
        track->SetTargetName(selector->GetTargetObjectName());
        RecordKcfReference(GetCueSheet(), 8, target->GetName());
        std::int32_t selectorIndex = -1;
        KfMakeTomStringValue::GetSelectorIndex(*this, values, target, selectorIndex);
        track->SetTargetId(selectorIndex);
        events.insert(events.end(), sequenceEvents.begin(), sequenceEvents.end());
        for (KfOoActionBase* action : actions) {
            if (!TreeWalk::IsExactly<KfOoActionSetGlobalReferenceLabel>(action)) {
                unsupported(action);
                continue;
            }
            const KfOoSelectorLabel* label = static_cast<KfOoActionSetGlobalReferenceLabel*>(action)
                                                 ->GetGlobalReferenceLabel();
            if (label == nullptr) {
                Fail(BuildMessage::ActionSelectorLabelMissing, {TreeWalk::PathOf(action)});
                return nullptr;
            }
            if (TreeWalk::AncestorOf<KfOoSelector>(label) != target) {
                Fail(BuildMessage::SelectorLabelNotOfEventTarget, {TreeWalk::PathOf(action)});
                return nullptr;
            }
            std::int32_t ignored = -1;
            std::int32_t labelIndex = -1;
            KfMakeTomStringValue::GetSelectorLabelIndices(*this, values, label, ignored, labelIndex);
            events.push_back(eventMaker.MakeEvent(7115, timeOf(action), windowStart, {labelIndex}));
        }
        break;
    }
    }
    std::erase(events, nullptr);
    eventMaker.FinishEventList(*track, std::move(events), windowEndFlag, windowStart, windowEnd);
    track->SetLength(eventMaker.ComputeLength(*track));
    object->SetTomConverted(true);
    return track;
}

KfMakeKcbTomActionTrack::Events KfMakeKcbTomActionTrack::ConvertActions(const KfOoCueSynthActionTrackBase* track,
                                                                        const std::vector<KfOoActionBase*>& actions,
                                                                        double windowStart)
{
    Events events;
    KfMakeKcbTomEvent maker(*this);
    for (KfOoActionBase* action : actions) {
        const std::uint64_t time = MillisecondsToMicroseconds(action->GetDelayTimeMS());
        KfTomCommand* event = nullptr;
        const auto faded = [&](std::int32_t plain, std::int32_t withFade, int fade) {
            return fade == 0 ? maker.MakeEvent(plain, time, windowStart)
                             : maker.MakeEvent(withFade, time, windowStart, {fade, 0}, {1.0f});
        };
        if (TreeWalk::IsExactly<KfOoActionStart>(action)) {
            const auto* start = static_cast<KfOoActionStart*>(action);
            const auto blockIndex = static_cast<std::int32_t>(start->GetStartBlockIndex());
            if (blockIndex == -1) {
                event = maker.MakeEvent(7100, time, windowStart);
            } else if ((event = maker.MakeEvent(7099, time, windowStart))) {
                event->SetSubCommands({maker.MakeEvent(126, time, windowStart, {blockIndex})});
            }
        } else if (TreeWalk::IsExactly<KfOoActionPause>(action)) {
            event = faded(7108, 7111, static_cast<KfOoActionPause*>(action)->GetFadeTime());
        } else if (TreeWalk::IsExactly<KfOoActionResume>(action)) {
            event = faded(7109, 7112, static_cast<KfOoActionResume*>(action)->GetFadeTime());
        } else if (TreeWalk::IsExactly<KfOoActionStop>(action)) {
            event = faded(7101, 7110, static_cast<KfOoActionStop*>(action)->GetFadeTime());
        } else if (TreeWalk::IsExactly<KfOoActionMute>(action)) {
            const auto* mute = static_cast<KfOoActionMute*>(action);
            event = maker.MakeEvent(7102, time, windowStart,
                                    {mute->GetTrackIndex(), TruncToInt32(mute->GetFadeTime()),
                                     mute->GetMuteEventType() == MuteState::Mute ? 1 : 0});
        } else if (TreeWalk::IsExactly<KfOoActionPlaybackParam>(action)) {
            const auto* parameter = static_cast<KfOoActionPlaybackParam*>(action);
            const std::int32_t id = PlaybackParameterId(*parameter);
            const std::vector<std::int32_t> words{id, TruncToInt32(parameter->GetParameter() * 10000.0),
                                                  static_cast<std::int32_t>(parameter->GetCurveType())};
            const std::vector<float> floats{parameter->GetRatio(), parameter->GetCurveStrength()};
            if (id == kSendByBusNameParameter && IsOutputVersionAtLeast1_44(GetKcbFormatVersion())) {
                const std::string& bus = parameter->GetSendBusName();
                const auto& known = GetConfig() != nullptr ? GetConfig()->GetBusNames()
                                                           : std::vector<KfTomStringValue*>{};
                const bool found = std::any_of(known.begin(), known.end(), [&bus](const KfTomStringValue* value) {
                    return value != nullptr && value->GetStringValue() == bus;
                });
                if (!found) {
                    Fail(BuildMessage::ActionSendBusNotFound, {action->GetName(), bus, TreeWalk::PathOf(action)});
                    return {};
                }
                std::vector<std::int32_t> withBus = words;
                withBus.push_back(StringValuePosition(*this, bus));
                event = maker.MakeEvent(7116, time, windowStart, std::move(withBus), floats);
            } else {
                event = maker.MakeEvent(7107, time, windowStart, words, floats);
            }
        } else if (TreeWalk::IsExactly<KfOoActionSetSelectorLabel>(action)) {
            const KfOoSelectorLabel* label = static_cast<KfOoActionSetSelectorLabel*>(action)->GetSelectorLabel();
            if (label == nullptr) {
                Fail(BuildMessage::ActionSelectorLabelMissing, {TreeWalk::PathOf(action)});
                return {};
            }
            std::int32_t selectorIndex = -1;
            std::int32_t labelIndex = -1;
            const std::vector<KfTomStringValue*>& values = GetCueSheet()->GetStringValues();
            KfMakeTomStringValue::GetSelectorLabelIndices(*this, values, label, selectorIndex, labelIndex);
            event = maker.MakeEvent(7104, time, windowStart, {selectorIndex, labelIndex});
        } else if (TreeWalk::IsExactly<KfOoActionMIDIProgramChange>(action)) {
            const auto* change = static_cast<KfOoActionMIDIProgramChange*>(action);
            if ((event = maker.MakeEvent(9856, time, windowStart, {change->GetChannel()}))) {
                event->SetSubCommands({maker.MakeEvent(9220, time, windowStart, {change->GetValue()})});
            }
        } else if (TreeWalk::IsExactly<KfOoActionMIDICC>(action)) {
            const auto* change = static_cast<KfOoActionMIDICC*>(action);
            if ((event = maker.MakeEvent(9856, time, windowStart, {change->GetChannel()}))) {
                event->SetSubCommands(
                    {maker.MakeEvent(9472 + change->GetMIDICC(), time, windowStart, {change->GetValue()})});
            }
        } else if (TreeWalk::IsExactly<KfOoActionNextDestinationBlock>(action)) {
            const int index = static_cast<KfOoActionNextDestinationBlock*>(action)->GetBlockIndex();
            if (index >= 0) {
                event = maker.MakeEvent(7113, time, windowStart, {index});
            }
        } else {
            Fail(BuildMessage::ActionTypeUnsupported, {TreeWalk::PathOf(action)});
            continue;
        }
        if (event != nullptr) {
            events.push_back(event);
            ValidateActionTarget(track, event->GetCode());
        }
    }
    return events;
}

void KfMakeKcbTomActionTrack::ValidateActionTarget(const KfOoCueSynthActionTrackBase* track, std::int32_t code)
{
    const auto* generic = dynamic_cast<const KfOoCueSynthActionTrack*>(track);
    if (generic == nullptr) {
        return;
    }
    const KfOoBase* target = generic->GetTargetObject();
    const TargetObjectType type = generic->GetTargetObjectType();
    std::string text = TreeWalk::PathOf(target);
    if (text.empty()) {
        text = target != nullptr ? target->GetName() : std::string("NULL");
    }
    if (code == 7100 || code == 7102 || code == 7104) {
        if (TreeWalk::IsExactly<KfOoCueSynthCue>(target) || type == TargetObjectType::Cue) {
            return;
        }
        std::vector<std::string> parts;
        for (std::size_t begin = 0;;) {
            const std::size_t slash = text.find('/', begin);
            parts.push_back(text.substr(begin, slash - begin));
            if (slash == std::string::npos) {
                break;
            }
            begin = slash + 1;
        }
        const auto units = std::find(parts.begin(), parts.end(), "WorkUnits");
        if (units != parts.end() && parts.end() - units >= 3) {
            Fail(BuildMessage::ActionCueWorkUnitNotLoaded, {*(units + 1), parts.back()});
        } else {
            Fail(BuildMessage::ActionTargetNotPlayable, {parts.back()});
        }
    } else if (code == 7101) {
        if (!TreeWalk::IsExactly<KfOoCueSynthCue>(target) && !TreeWalk::IsExactly<KfOoCategory>(target) &&
            type != TargetObjectType::Cue && type != TargetObjectType::Category) {
            Fail(BuildMessage::ActionTargetNotStoppable, {text});
        }
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
