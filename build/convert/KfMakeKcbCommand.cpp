#include "build/convert/KfMakeKcbCommand.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "build/convert/KfMakeKcbBeatSync.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbStringValue.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfObjectQueries.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using KfCore::KfOoCueSynth;
using SynthType = KfCore::KfOoCueSynth::SynthType;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

constexpr int kBusSendSlots = 8;

template <class Value>
std::int32_t Flag(const Value& value)
{
    return value ? 1 : 0;
}

std::int32_t Curve(KfCore::CurveType type)
{
    const auto value = static_cast<std::int32_t>(type);
    return value >= 0 && value <= 4 ? value : 0;
}

bool IsCue(const Selka::Selka2Object* object) { return dynamic_cast<const KfCore::KfOoCueSynthCue*>(object); }

// The nearest cue among the object and its ancestors.
KfCore::KfOoCueSynthCue* OwningCue(const KfOoCueSynth& object)
{
    return TreeWalk::SelfOrAncestorOf<KfCore::KfOoCueSynthCue>(const_cast<KfOoCueSynth*>(&object));
}

std::int32_t TavenControlId(const KfCore::KfOoTavenControl* control)
{
    return control != nullptr ? static_cast<std::int32_t>(control->GetControlId()) : -1;
}

// The bus-send values of one slot.
struct BusSend {
    bool use = false;
    float level = 0.0f;
    std::string name;
};

BusSend BusSendOf(const KfOoCueSynth& object, int slot)
{
    switch (slot) {
#define QIV_KCB_BUS_SEND_SLOT(N)                                                                           \
    case N: return {object.GetBusSendExUseFlag##N(), object.GetBusSendEx##N(), object.GetBusSendExName##N()};
        QIV_KCB_BUS_SEND_SLOT(0)
        QIV_KCB_BUS_SEND_SLOT(1)
        QIV_KCB_BUS_SEND_SLOT(2)
        QIV_KCB_BUS_SEND_SLOT(3)
        QIV_KCB_BUS_SEND_SLOT(4)
        QIV_KCB_BUS_SEND_SLOT(5)
        QIV_KCB_BUS_SEND_SLOT(6)
        QIV_KCB_BUS_SEND_SLOT(7)
#undef QIV_KCB_BUS_SEND_SLOT
    default: return {};
    }
}

void Append(KfMakeTomCommand::Commands& out, KfTomCommand* command)
{
    if (command != nullptr) {
        out.push_back(command);
    }
}

} // namespace

bool IsOutputVersionAtLeast1_44(const ConfigItem::FormatVersion& version)
{
    return version.IsAtLeast({1, 44, 0, 0});
}

std::int32_t TruncToInt32(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

KfTomCommand* KfMakeTomCommand::NewCommand(std::int32_t code, std::vector<std::int32_t> ints,
                                           std::vector<float> floats) const
{
    auto* command = NewBuildObject<KfTomCommand>();
    if (command == nullptr) {
        return nullptr;
    }
    command->SetCode(code);
    command->SetParams(std::move(ints), std::move(floats));
    return command;
}

std::int32_t KfMakeTomCommand::StringIndex(const std::string& text) const
{
    KfTomStringValue* value = FindOrAddStringValue(text);
    const std::vector<KfTomStringValue*>& values = GetCueSheet()->GetStringValues();
    for (std::size_t position = 0; position < values.size(); ++position) {
        if (values[position] == value) {
            return static_cast<std::int32_t>(position);
        }
    }
    return -1;
}

KfTomCommand* KfMakeTomCommand::MakeVolumeValueCommand(float volume) const { return NewCommand(146, {}, {volume}); }

KfTomCommand* KfMakeTomCommand::MakeSelectorLabelCommand(const KfCore::KfOoSelectorLabel* label) const
{
    if (label == nullptr) {
        return nullptr;
    }
    // The cue sheet's own list, which the lookups extend: names they add
    // are found there.
    const std::vector<KfTomStringValue*>& values = GetCueSheet()->GetStringValues();
    std::int32_t selectorIndex = -1;
    std::int32_t labelIndex = -1;
    KfMakeTomStringValue::GetSelectorLabelIndices(*this, values, label, selectorIndex, labelIndex);
    return NewCommand(100, {selectorIndex, labelIndex});
}

KfTomCommand* KfMakeTomCommand::MakeVolumeCommand(const KfOoCueSynth& o, const KfOoCueSynth* e) const
{
    const bool own = o.GetVolumeEnableFlag();
    const bool enclosing = e != nullptr && e->GetVolumeEnableFlag();
    if (!own && !enclosing) {
        return nullptr;
    }
    KfTomCommand* command = NewCommand(146);
    if (command == nullptr) {
        return nullptr;
    }
    float volume = 1.0f;
    float range = 0.0f;
    if (own) {
        volume = o.GetVolume();
        range = o.GetVolumeRnd() * 0.5f;
    }
    if (enclosing) {
        volume *= e->GetVolume();
        range += e->GetVolumeRnd() * 0.5f;
    }
    command->SetFloatParams({volume});
    command->SetValue1(range);
    return command;
}

KfTomCommand* KfMakeTomCommand::MakeSwitchVariableCommand(const KfOoCueSynth& o) const
{
    const SynthType type = o.GetSynthType();
    if (type != SynthType::SynthSwitch && type != SynthType::SynthPolyphonic) {
        return nullptr;
    }
    GetCueSheet()->SetUsesKcfData(1);
    const KfCore::KfOoSwitchVariable* variable = o.GetSwitchVariable();
    if (variable == nullptr) {
        if (type == SynthType::SynthSwitch) {
            Fail(BuildMessage::SwitchVariableNotSet, {o.GetName()});
        }
        return nullptr;
    }
    const KfCore::SwitchTypes switchType = variable->GetSwitchType();
    if (type == SynthType::SynthSwitch && switchType == KfCore::SwitchTypes::Range) {
        if (GetProperties()->IdentifyLinksByName != 0) {
            RecordKcfReference(GetCueSheet(), 2, variable->GetName());
            return NewCommand(92, {StringIndex(variable->GetName())});
        }
        RecordKcfReference(GetCueSheet(), 1, std::nullopt, variable->GetVariableId());
        return NewCommand(91, {variable->GetVariableId()});
    }
    if ((type == SynthType::SynthSwitch && switchType == KfCore::SwitchTypes::Label) ||
        (type == SynthType::SynthPolyphonic && o.GetSwitchVariableKind() == 4)) {
        RecordKcfReference(GetCueSheet(), 8, variable->GetName());
        return NewCommand(99, {StringIndex(variable->GetName())});
    }
    return nullptr;
}

KfTomCommand* KfMakeTomCommand::MakePitchCommand(const KfOoCueSynth& o, const KfOoCueSynth* e) const
{
    const bool own = o.GetPitchEnableFlag();
    const bool enclosing = e != nullptr && e->GetPitchEnableFlag();
    if (!own && !enclosing) {
        return nullptr;
    }
    KfTomCommand* command = NewCommand(5);
    if (command == nullptr) {
        return nullptr;
    }
    float pitch = 0.0f;
    float range = 0.0f;
    if (own) {
        pitch = o.GetPitch();
        range = o.GetPitchRnd() * 0.5f;
    }
    if (enclosing) {
        pitch += e->GetPitch();
        range += e->GetPitchRnd() * 0.5f;
    }
    command->SetFloatParams({pitch});
    command->SetValue1(range);
    return command;
}

namespace {

// Whose filter settings apply: a track's own, a region's own unless it
// follows its track.
const KfOoCueSynth* FilterSource(const KfOoCueSynth& o, const KfOoCueSynth* e)
{
    if (o.GetSynthType() == SynthType::Track ||
        (o.GetSynthType() == SynthType::Waveform && !o.GetEnableTrackFilterSetting())) {
        return &o;
    }
    return e;
}

bool FilterApplies(const KfOoCueSynth& o)
{
    return o.GetSynthType() == SynthType::Waveform || o.GetSynthType() == SynthType::Track;
}

} // namespace

KfTomCommand* KfMakeTomCommand::MakeBiquadFilterCommand(const KfOoCueSynth& o, const KfOoCueSynth* e) const
{
    if (!o.GetBiquadEnableFlag() || !FilterApplies(o)) {
        return nullptr;
    }
    const KfOoCueSynth* source = FilterSource(o, e);
    if (source == nullptr) {
        return NewCommand(31, {-1}, {0.0f, 0.0f, 0.0f});
    }
    KfTomCommand* command = NewCommand(31, {static_cast<std::int32_t>(source->GetBiquadType())},
                                       {source->GetBiquadCof(), source->GetBiquadQ(), source->GetBiquadGain()});
    if (command != nullptr) {
        command->SetValue1(source->GetBiquadCofRnd() * 0.5f);
        command->SetValue2(source->GetBiquadQRnd() * 0.5f);
    }
    return command;
}

KfTomCommand* KfMakeTomCommand::MakeBandPassCommand(const KfOoCueSynth& o, const KfOoCueSynth* e) const
{
    if (!o.GetBandPassEnableFlag() || !FilterApplies(o)) {
        return nullptr;
    }
    const KfOoCueSynth* source = FilterSource(o, e);
    if (source == nullptr) {
        return NewCommand(32, {}, {-1.0f, 0.0f});
    }
    return NewCommand(32, {}, {source->GetBandPassLow(), source->GetBandPassHi()});
}

KfTomCommand* KfMakeTomCommand::MakeOutputPortCommand(const KfOoCueSynth& o) const
{
    const auto* track = dynamic_cast<const KfCore::KfOoCueSynthTrack*>(&o);
    if (o.GetSynthType() != SynthType::Track || track == nullptr || track->GetOutputPort() == nullptr) {
        return nullptr;
    }
    const std::string& name = track->GetOutputPort()->GetName();
    const std::int32_t index = StringIndex(name);
    RecordKcfReference(GetCueSheet(), 10, name, -1);
    return NewCommand(135, {index < 0 ? 65535 : index});
}

void KfMakeTomCommand::MakeEnvelopeCommands(const KfOoCueSynth& o, Commands& out) const
{
    MakeEnvelopeCommandsOf(o, out);
}

void KfMakeTomCommand::MakeEnvelopeCommands(const KfCore::KfOoSoundProgramKeyGroup& group, Commands& out) const
{
    MakeEnvelopeCommandsOf(group, out);
}

template <class Source>
void KfMakeTomCommand::MakeEnvelopeCommandsOf(const Source& o, Commands& out) const
{
    if (!o.GetEgEnableFlag()) {
        return;
    }
    Append(out, NewCommand(36, {TruncToInt32(o.GetEgAttackTimeMs()), Curve(o.GetEgAttackCurveType())},
                           {o.GetEgAttackCurveStrength()}));
    Append(out, NewCommand(37, {0, TruncToInt32(o.GetEgHoldTimeMs())}));
    Append(out, NewCommand(38, {TruncToInt32(o.GetEgDecayTimeMs()), Curve(o.GetEgDecayCurveType())},
                           {o.GetEgDecayCurveStrength()}));
    Append(out, NewCommand(39, {}, {o.GetEgSustainLevel()}));
    Append(out, NewCommand(40, {TruncToInt32(o.GetEgReleaseTimeMs()), Curve(o.GetEgReleaseCurveType())},
                           {o.GetEgReleaseCurveStrength()}));
}

KfTomCommand* KfMakeTomCommand::MakePanTypeCommand(const KfOoCueSynth* object) const
{
    using PanType = KfCore::KfOoVoiceParam::PanType;
    if (object == nullptr || !object->GetPanEnableFlag() || object->GetPanType() == PanType::Default) {
        return nullptr;
    }
    std::int32_t second = 0;
    if (dynamic_cast<const KfCore::KfOoCueSynthWaveform*>(object) != nullptr) {
        const auto* cue = TreeWalk::AncestorOf<KfCore::KfOoCueSynthCue>(object);
        if (cue == nullptr || cue->GetPanType() == object->GetPanType()) {
            return nullptr;
        }
        second = 1;
    }
    return NewCommand(70, {static_cast<std::int32_t>(object->GetPanType()) - 1, second});
}

void KfMakeTomCommand::MakePanCommands(const KfOoCueSynth& o, const KfOoCueSynth* e, Commands& out) const
{
    if (!o.GetPanEnableFlag() && !(e != nullptr && e->GetPanEnableFlag())) {
        return;
    }
    const bool trackSide = o.GetSynthType() == SynthType::Track || (e != nullptr && e->GetSynthType() == SynthType::Track);
    // Value and range of O, combined with E's when E is given.
    const auto make = [&](std::int32_t code, float value, float enclosingValue,
                          bool sum, float range, float enclosingRange) {
        float combined = value;
        if (e != nullptr) {
            combined = sum ? value + enclosingValue : value * enclosingValue;
            range += enclosingRange;
        }
        KfTomCommand* command = NewCommand(code, {}, {combined});
        if (command != nullptr) {
            command->SetValue1(range);
        }
        Append(out, command);
    };
    const auto of = [e](auto get) { return e != nullptr ? (e->*get)() : 0.0f; };
    make(16, o.GetPanVolume(), of(&KfOoCueSynth::GetPanVolume), false, 0.0f, 0.0f);
    make(11, o.GetPanAngle(), of(&KfOoCueSynth::GetPanAngle), true, o.GetPanAngleRnd() * 0.5f,
         of(&KfOoCueSynth::GetPanAngleRnd) * 0.5f);
    make(14, o.GetPanDistance(), of(&KfOoCueSynth::GetPanDistance), false, o.GetPanDistanceRnd() * 0.5f,
         of(&KfOoCueSynth::GetPanDistanceRnd) * 0.5f);
    if (IsOutputVersionAtLeast1_44(GetKcbFormatVersion())) {
        make(154, o.GetPanElevationAngle(), of(&KfOoCueSynth::GetPanElevationAngle), true,
             o.GetPanElevationAngleRnd() * 0.5f, of(&KfOoCueSynth::GetPanElevationAngleRnd) * 0.5f);
    }
    make(trackSide ? 84 : 83, o.GetCenterVolume(), of(&KfOoCueSynth::GetCenterVolume), false, 0.0f, 0.0f);
    make(trackSide ? 86 : 85, o.GetLFEVolume(), of(&KfOoCueSynth::GetLFEVolume), false, 0.0f, 0.0f);
}

void KfMakeTomCommand::MakePos3dCommands(const KfOoCueSynth& o, const KfOoCueSynth* e, Commands& out) const
{
    if (!o.GetPanEnableFlag() && !(e != nullptr && e->GetPanEnableFlag())) {
        return;
    }
    Append(out, NewCommand(66, {}, {o.GetPos3dVolume() * (e != nullptr ? e->GetPos3dVolume() : 1.0f)}));
    const auto* cue = dynamic_cast<const KfCore::KfOoCueSynthCue*>(&o);
    if (cue == nullptr) {
        return;
    }
    Append(out, NewCommand(67, {}, {o.GetPos3dInsideAngle(), o.GetPos3dOutsideAngle()}));
    Append(out, NewCommand(68, {}, {o.GetPos3dDistanceMin()}));
    Append(out, NewCommand(69, {}, {o.GetPos3dDistanceMax()}));
    Append(out, NewCommand(74, {}, {o.GetPos3dDopplerCoefficient()}));
    Append(out, NewCommand(75, {TavenControlId(cue->GetPos3dDistanceTavenControl())}));
    Append(out, NewCommand(78, {TavenControlId(cue->GetPos3dListenerBasedAzimuthAngleTavenControl())}));
    Append(out, NewCommand(108, {TavenControlId(cue->GetPos3dSoundSourceBasedAzimuthAngleTavenControl())}));
    Append(out, NewCommand(127, {TavenControlId(cue->GetPos3dListenerBasedElevationAngleTavenControl())}));
    Append(out, NewCommand(128, {TavenControlId(cue->GetPos3dSoundSourceBasedElevationAngleTavenControl())}));
}

KfTomCommand* KfMakeTomCommand::MakeBusSendCommand(const KfOoCueSynth& o, const KfOoCueSynth* e, int slot) const
{
    const BusSend own = BusSendOf(o, slot);
    bool known = false;
    if (GetConfig()) {
        for (const KfTomStringValue* bus : GetConfig()->GetBusNames()) {
            known = known || (bus != nullptr && bus->GetStringValue() == own.name);
        }
    }
    if (!known) {
        if (IsCue(&o)) {
            Fail(BuildMessage::CueSendBusNotFound,
                 {o.GetName(), own.name, const_cast<KfOoCueSynth&>(o).GetPath()});
        } else {
            GetProperties()->Succeeded = false;
        }
    }
    const std::int32_t index = StringIndex(own.name);
    const BusSend enclosing = e != nullptr ? BusSendOf(*e, slot) : BusSend{};
    const float level = (own.use ? own.level : 1.0f) * (enclosing.use ? enclosing.level : 1.0f);
    KfTomCommand* command = NewCommand(111, {index}, {level});
    if (command != nullptr) {
        command->SetVariant(own.use || enclosing.use ? 1 : 0);
    }
    return command;
}

void KfMakeTomCommand::MakeBusSendCommands(const KfOoCueSynth& o, const KfOoCueSynth* e, Commands& out) const
{
    for (int slot = 0; slot < kBusSendSlots; ++slot) {
        if (!BusSendOf(o, slot).name.empty()) {
            Append(out, MakeBusSendCommand(o, e, slot));
        }
    }
}

KfTomCommand* KfMakeTomCommand::MakeMuteCommand(const KfOoCueSynth& o, const KfOoCueSynth* e) const
{
    const bool track = TreeWalk::IsExactly<KfCore::KfOoCueSynthTrack>(&o);
    if (!track && e == nullptr) {
        return nullptr;
    }
    return NewCommand(33, {Flag(e != nullptr ? e->GetMuteFlag() : o.GetMuteFlag())});
}

void KfMakeTomCommand::MakeMusicTransitionCommands(const KfOoCueSynth& o, Commands& out) const
{
    const auto* cue = dynamic_cast<const KfCore::KfOoCueSynthCue*>(&o);
    if (cue == nullptr || o.GetSynthType() != SynthType::TrackTransition) {
        return;
    }
    Append(out, NewCommand(101, {TruncToInt32(cue->GetMusicTransitionFadeinTime()),
                                 TruncToInt32(cue->GetMusicTransitionFadeoutTime())}));
    Append(out, NewCommand(102, {TruncToInt32(cue->GetMusicTransitionFadeinOffset()),
                                 TruncToInt32(cue->GetMusicTransitionFadeoutOffset())}));
    Append(out, NewCommand(103, {static_cast<std::int32_t>(cue->GetMusicTransitionCurveType())}));
    Append(out, NewCommand(116, {static_cast<std::int32_t>(cue->GetTrackTransitionType())}));
}

KfTomCommand* KfMakeTomCommand::MakeTrackTransitionBpmCommand(const KfOoCueSynth& o) const
{
    const auto* track = dynamic_cast<const KfCore::KfOoCueSynthTrack*>(&o);
    const KfCore::KfOoCueSynthCue* cue = OwningCue(o);
    if (track == nullptr || o.GetSynthType() != SynthType::Track || cue == nullptr ||
        cue->GetSynthType() != SynthType::TrackTransition ||
        TreeWalk::DescendantsOf<KfCore::KfOoBeatSyncParam>(cue).empty() || track->GetTrackTransitionBpm() == 0.0) {
        return nullptr;
    }
    KfMakeKcbBeatSyncInfo beatSync(*this);
    const KfCore::KfOoCueSynthWaveform* region = beatSync.FindTrackBeatSyncRegion(track);
    KfTomBeatSyncInfo* info = region != nullptr ? beatSync.MakeRegionBeatSyncInfo(region) : nullptr;
    if (info == nullptr) {
        return nullptr;
    }
    KfTomCommand* command = NewCommand(136, {}, {static_cast<float>(track->GetTrackTransitionBpm())});
    if (command != nullptr) {
        command->SetLongParams({info->GetEndTime()});
    }
    return command;
}

KfTomCommand* KfMakeTomCommand::MakeTrackTransitionDestinationCommand(const KfOoCueSynth& o) const
{
    const KfCore::KfOoCueSynthCue* cue = OwningCue(o);
    if (o.GetSynthType() != SynthType::Track || cue == nullptr || cue->GetSynthType() != SynthType::TrackTransition) {
        return nullptr;
    }
    std::vector<const KfCore::KfOoTrackTransitionPattern*> patterns;
    for (auto* pattern : TreeWalk::ChildrenOf<KfCore::KfOoTrackTransitionPattern>(cue)) {
        if (pattern->GetSourceTrack() == &o && pattern->GetDestinationTrack() != nullptr &&
            !pattern->GetDestinationTrack()->GetOmit() && static_cast<int>(pattern->GetTrackTransitionType()) != 0) {
            patterns.push_back(pattern);
        }
    }
    if (patterns.empty()) {
        return nullptr;
    }
    std::vector<const KfCore::KfOoCueSynthTrack*> tracks;
    for (auto* track : TreeWalk::ChildrenOf<KfCore::KfOoCueSynthTrack>(cue)) {
        if (!track->GetOmit()) {
            tracks.push_back(track);
        }
    }
    const auto count = static_cast<std::int32_t>(tracks.size());
    const std::int32_t words = count / 8 + (count % 8 != 0 ? 1 : 0) + 2;
    std::vector<std::int32_t> ints(static_cast<std::size_t>(words), 0);
    ints[0] = words;
    ints[1] = count;
    for (const auto* pattern : patterns) {
        for (std::size_t position = 0; position < tracks.size(); ++position) {
            if (tracks[position] == pattern->GetDestinationTrack()) {
                ints[2 + position / 8] |= 1 << (position % 8);
            }
        }
    }
    if (words > 255) {
        Fail(BuildMessage::TransitionPatternsTooMany, {cue->GetName()});
    }
    return NewCommand(119, std::move(ints));
}

KfMakeTomCommand::Commands KfMakeTomCommand::ConvertTomObjectCommand(const KfOoCueSynth* object,
                                                                     const KfOoCueSynth* enclosing)
{
    Commands out;
    if (object == nullptr) {
        return out;
    }
    const KfOoCueSynth& o = *object;
    const KfOoCueSynth* e = enclosing;
    const SynthType type = o.GetSynthType();
    const bool region = type == SynthType::Waveform;
    Append(out, MakeSelectorLabelCommand(o.GetSelectorLabel()));
    Append(out, MakeVolumeCommand(o, e));
    Append(out, MakeSwitchVariableCommand(o));
    const float probability = o.GetPlaybackProbability() / 100.0f;
    KfTomCommand* chance =
        NewCommand(43, {}, {e != nullptr ? (e->GetPlaybackProbability() / 100.0f) * probability : probability});
    if (chance != nullptr) {
        chance->SetValue1(1.0f);
    }
    Append(out, chance);
    if (type == SynthType::ComboSequential) {
        Append(out, NewCommand(94, {TruncToInt32(o.GetComboInterval()), o.GetComboLoopBack()}));
    }
    if (o.GetVoicePriorityEnableFlag()) {
        const std::int32_t priority = TruncToInt32(o.GetVoicePriority()) & 0xFF;
        Append(out, NewCommand(34, {(static_cast<std::int32_t>(o.GetVoicePriorityType()) << 8) | priority}));
    }
    Append(out, MakePitchCommand(o, e));
    Append(out, MakeBiquadFilterCommand(o, e));
    Append(out, MakeBandPassCommand(o, e));
    Append(out, MakeOutputPortCommand(o));
    MakeEnvelopeCommands(o, out);
    if (!TreeWalk::IsExactly<KfCore::KfOoCueSynthCue>(object)) {
        Append(out, MakePanTypeCommand(object));
    }
    MakePanCommands(o, e, out);
    MakePos3dCommands(o, e, out);
    MakeBusSendCommands(o, e, out);
    Append(out, MakeMuteCommand(o, e));
    if (region) {
        KfTomCommand* delay = NewCommand(9, {}, {o.GetPreDelayTime()});
        if (delay != nullptr) {
            delay->SetValue1(o.GetPreDelayTimeRnd() * 0.5f);
        }
        Append(out, delay);
    }
    MakeMusicTransitionCommands(o, out);
    if (const auto* waveform = dynamic_cast<const KfCore::KfOoCueSynthWaveform*>(object); region && waveform) {
        Append(out, NewCommand(117, {Flag(waveform->GetIgnoreLoop())}));
        Append(out, NewCommand(118, {0}));
        Append(out, NewCommand(121, {Flag(o.GetFixedAngleZeroWithinMinDistance())}));
        Append(out, NewCommand(124, {Flag(waveform->GetStopAtLoopEnd())}));
    }
    Append(out, MakeTrackTransitionBpmCommand(o));
    Append(out, MakeTrackTransitionDestinationCommand(o));
    return out;
}

bool KfMakeTomCommand::HasDefaultSelectorLabel(const Selka::Selka2Object* object)
{
    const auto* voice = dynamic_cast<const KfCore::KfOoVoiceParam*>(object);
    return voice != nullptr && voice->GetDefaultSelectorLabel() != nullptr;
}

KfTomCommand* KfMakeTomCommand::MakeCategoryCommand(Selka::Selka2Object* object,
                                                    const std::vector<KfCore::KfOoCategory*>& categories) const
{
    std::vector<const KfTomCategory*> accepted;
    const std::string path = object != nullptr ? object->GetPath() : std::string();
    for (const KfCore::KfOoCategory* category : categories) {
        if (category == nullptr) {
            continue;
        }
        const auto id = static_cast<std::int32_t>(category->GetCategoryId());
        for (const KfTomCategory* known : accepted) {
            if (known->GetId() == id) {
                Fail(BuildMessage::CueCategoryTwice, {path});
                return nullptr;
            }
        }
        const KfTomCategory* found = nullptr;
        if (GetConfig()) {
            for (const KfTomCategory* candidate : GetConfig()->GetCategories()) {
                if (candidate != nullptr && candidate->GetId() == id) {
                    found = candidate;
                    break;
                }
            }
        }
        if (found == nullptr) {
            Fail(BuildMessage::CueCategoryNotFound, {path});
            return nullptr;
        }
        for (const KfTomCategory* known : accepted) {
            if (known->GetGroupIndex() == found->GetGroupIndex()) {
                Fail(BuildMessage::CueCategoryGroupTwice, {path});
                return nullptr;
            }
        }
        accepted.push_back(found);
        RecordKcfReference(GetCueSheet(), 3, found->GetName(), found->GetId());
        GetCueSheet()->SetUsesKcfData(1);
    }
    const std::uint16_t maximum = GetConfig() ? GetConfig()->GetCategoriesPerPlayback() : 0;
    if (accepted.size() > maximum) {
        Fail(BuildMessage::CueCategoriesOverRange, {path, std::to_string(maximum)});
        return nullptr;
    }
    if (accepted.empty()) {
        return nullptr;
    }
    std::vector<std::int32_t> ints{static_cast<std::int32_t>(accepted.size())};
    for (const KfTomCategory* category : accepted) {
        ints.push_back(category->GetId());
    }
    return NewCommand(65, std::move(ints));
}

KfTomCommand* KfMakeTomCommand::MakeCategoryCommandFor(Selka::Selka2Object* object) const
{
    bool inherited = false;
    const std::vector<KfCore::KfOoCategory*> categories = KfCore::KfObjectQueries::GetEffectiveCategories(object, inherited);
    return categories.empty() ? nullptr : MakeCategoryCommand(object, categories);
}

KfTomCommand* KfMakeTomCommand::MakeBeatSyncCommand(const KfOoCueSynth* object) const
{
    if (!IsCue(object)) {
        return nullptr;
    }
    const auto parameters = TreeWalk::DescendantsOf<KfCore::KfOoBeatSyncParam>(object);
    if (parameters.empty() || TreeWalk::ChildrenOf<KfCore::KfOoCueSynthTrack>(object).empty()) {
        return nullptr;
    }
    std::vector<KfCore::KfOoBeatSync*> syncs;
    for (auto* sync : TreeWalk::DescendantsOf<KfCore::KfOoBeatSync>(object)) {
        if (!TreeWalk::ChildrenOf<KfCore::KfOoBeatSyncParam>(sync).empty()) {
            syncs.push_back(sync);
        }
    }
    const auto records = static_cast<std::int32_t>(GetCueSheet()->GetBeatSyncInfos().size());
    if (syncs.size() <= 1) {
        return NewCommand(113, {static_cast<std::int32_t>(parameters.size()), records});
    }
    std::vector<std::int32_t> ints{static_cast<std::int32_t>(syncs.size())};
    std::int32_t before = 0;
    for (const KfCore::KfOoBeatSync* sync : syncs) {
        const auto count = static_cast<std::int32_t>(TreeWalk::DescendantsOf<KfCore::KfOoBeatSyncParam>(sync).size());
        ints.push_back(count);
        ints.push_back(records + before);
        before += count;
    }
    return NewCommand(149, std::move(ints));
}

void KfMakeTomCommand::MakeRandom3dCommands(const KfOoCueSynth* object, Commands& out) const
{
    using Shape = KfCore::KfOoCueSynthCue::Random3dShape;
    const auto* cue = dynamic_cast<const KfCore::KfOoCueSynthCue*>(object);
    if (cue == nullptr || cue->GetRandom3dShape() == Shape::None) {
        return;
    }
    if (cue->GetRandom3dFollowPosition()) {
        Append(out, NewCommand(130, {1}));
    }
    const auto shape = static_cast<std::int32_t>(cue->GetRandom3dShape());
    if (shape < 1 || shape > 7) {
        return;
    }
    Append(out, NewCommand(131, {shape - 1}));
    switch (cue->GetRandom3dShape()) {
    case Shape::Rectangle:
        Append(out, NewCommand(133, {}, {cue->GetRandom3dRectangleLeftRight(), cue->GetRandom3dRectangleFrontBack()}));
        break;
    case Shape::Cuboid:
        Append(out, NewCommand(134, {}, {cue->GetRandom3dCuboidLeftRight(), cue->GetRandom3dCuboidFrontBack(),
                                         cue->GetRandom3dCuboidTopBottom()}));
        break;
    case Shape::Circle: Append(out, NewCommand(132, {}, {cue->GetRandom3dCircleRadius()})); break;
    case Shape::Cylinder:
        Append(out, NewCommand(133, {}, {cue->GetRandom3dCylinderRadius(), cue->GetRandom3dCylinderTopBottom()}));
        break;
    case Shape::Sphere: Append(out, NewCommand(132, {}, {cue->GetRandom3dSphereRadius()})); break;
    default: break;
    }
}

KfTomCommand* KfMakeTomCommand::MakeSilentModeCommand(const KfOoCueSynth& cue) const
{
    using Mode = KfOoCueSynth::VoiceBehaviorMode;
    std::int32_t value = 0;
    switch (cue.GetSilentMode()) {
    case Mode::VoiceStop: value = 1; break;
    case Mode::VoiceVirtual: value = 2; break;
    case Mode::VoiceVirtualResume: value = 4; break;
    case Mode::VoiceVirtualRetrigger: value = 3; break;
    default: break;
    }
    if (cue.GetSilentMode() == Mode::VoiceVirtualResume && !IsOutputVersionAtLeast1_44(GetKcbFormatVersion())) {
        const ConfigItem::FormatVersion& version = GetKcbFormatVersion();
        char text[32];
        std::snprintf(text, sizeof text, "%d.%d.%d", version.Major, version.Minor, version.Patch);
        Fail(BuildMessage::OutputVersionTooOld,
             {text, "SilentMode", "VoiceVirtualResume", "1.44.00", const_cast<KfOoCueSynth&>(cue).GetPath()});
    }
    return NewCommand(82, {value});
}

void KfMakeTomCommand::MakeDefaultSelectorLabelCommand(const KfOoCueSynth& cue, Commands& out) const
{
    const KfCore::KfOoSelectorLabel* label = nullptr;
    for (const Selka::Selka2Object* member = &cue; member != nullptr && label == nullptr;
         member = member->GetParent()) {
        if (HasDefaultSelectorLabel(member)) {
            label = dynamic_cast<const KfCore::KfOoVoiceParam*>(member)->GetDefaultSelectorLabel();
        }
    }
    if (label == nullptr) {
        return;
    }
    const SynthType type = cue.GetSynthType();
    if (type == SynthType::SynthPolyphonic || type == SynthType::SynthSwitch || type == SynthType::TrackTransition) {
        bool used = false;
        for (const auto* track : TreeWalk::ChildrenOf<KfCore::KfOoCueSynthTrack>(&cue)) {
            used = used || track->GetSelectorLabel() == label;
        }
        if (!used) {
            ReportWarningWithArgs(BuildMessage::DefaultSelectorLabelUnused,
                                  {cue.GetName(), const_cast<KfOoCueSynth&>(cue).GetPath()});
        }
    }
    KfTomCommand* command = MakeSelectorLabelCommand(label);
    if (command != nullptr) {
        command->SetCode(125);
    }
    Append(out, command);
}

KfMakeTomCommand::Commands KfMakeTomCommand::ConvertTomCueCommand(const KfOoCueSynth* cue)
{
    Commands out;
    if (cue == nullptr || !GetCueSheet()) {
        return out;
    }
    KfTomCueSheet& sheet = *GetCueSheet();
    Append(out, NewCommand(120, {static_cast<std::int32_t>(cue->GetMultiplePlaybackProhibitionTime())}));
    Append(out, NewCommand(80, {static_cast<std::int32_t>(cue->GetCategoryPriorityType()),
                                static_cast<std::int32_t>(cue->GetCuePriority())}));
    if (cue->GetPlaybackLimitEnableFlag()) {
        Append(out, NewCommand(79, {static_cast<std::int32_t>(cue->GetPlaybackLimits()), sheet.GetNumCueLimitListWorks(),
                                    static_cast<std::int32_t>(cue->GetCuePriorityType())}));
        sheet.SetNumCueLimitListWorks(static_cast<std::uint16_t>(sheet.GetNumCueLimitListWorks() + 1));
        sheet.SetNumCueLimitNodeWorks(sheet.GetNumCueLimitNodeWorks() + (cue->GetPlaybackLimits() & 0xFFFF));
    }
    Append(out, MakePanTypeCommand(cue));
    Append(out, MakeCategoryCommandFor(const_cast<KfOoCueSynth*>(cue)));
    Append(out, MakeSilentModeCommand(*cue));
    Append(out, NewCommand(90, {}, {static_cast<float>(cue->GetPlaybackRatio())}));
    Append(out, MakeBeatSyncCommand(cue));
    Append(out, NewCommand(110, {static_cast<std::int32_t>(cue->GetPlaybackMode())}));
    Append(out, NewCommand(114, {Flag(cue->GetIgnoreKestoExPlayer())}));
    MakeDefaultSelectorLabelCommand(*cue, out);
    MakeRandom3dCommands(cue, out);
    return out;
}

void KfMakeTomCommand::MakeParameterPalletCommands(const KfOoCueSynth* object, Commands& out) const
{
    const auto& convert = KfMakeKcbStages::Installed().ConvertPalletParameter;
    if (object == nullptr || !convert) {
        return;
    }
    const bool isCue = TreeWalk::IsExactly<KfCore::KfOoCueSynthCue>(object);
    auto* self = const_cast<KfOoCueSynth*>(object);
    for (KfCore::KfOoParamPallet* pallet : CollectParamPallets(self, isCue)) {
        for (KfCore::KfOoParamBase* parameter : TreeWalk::ChildrenOf<KfCore::KfOoParamBase>(pallet)) {
            convert(*this, parameter, isCue, out);
        }
    }
}

KfTomCommand* KfMakeTomCommand::MakeTrackMonoCommand(const KfOoCueSynth* object) const
{
    return NewCommand(93, {object != nullptr && object->GetTrackMonoFlag() ? 1 : 0});
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
