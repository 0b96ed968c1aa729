#include "build/convert/KfTrackItemCommands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "build/convert/KfMidiImport.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTrack.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfCore;
using namespace KfTomObjects;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

constexpr std::int32_t kRepeatWithCount = 1989;
constexpr std::int32_t kRepeatWithoutCount = 1990;
constexpr std::int32_t kRandomTiming = 1991;
constexpr std::int32_t kActionStart = 2003;
constexpr std::int32_t kPlainStart = 2000;
constexpr std::int32_t kNoteOn = 9000;
constexpr std::int32_t kNoteOff = 9001;
constexpr std::int32_t kSynthEnd = 1000;
constexpr std::int32_t kLoopEvent = 1201;

// Double to unsigned 64-bit as the conversion of the specified platform does:
// values from 2^63 up lose 2^63 first and get the top bit back.
std::uint64_t ToUnsigned64(double value)
{
    constexpr double kTop = 9223372036854775808.0;
    if (!(value >= 0.0)) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    }
    if (value >= kTop) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value - kTop)) | (1ULL << 63);
    }
    return static_cast<std::uint64_t>(value);
}

enum class Params { None, Ints, FloatsThenInts, Target, TargetFloatsInts };

Params ParamsOf(std::int32_t code)
{
    switch (code) {
    case 126: case 997: case 1000: case 1199: case 1251: case 1252: case 1253: case 1989: case 1990: case 1991:
    case 7102: case 7103: case 7104: case 7106: case 7113: case 7115: case 7117: case 8001: case 8002: case 8003:
    case 8004: case 8005: case 8006: case 9220: case 9856:
        return Params::Ints;
    case 98: case 7107: case 7110: case 7111: case 7112: case 7116:
        return Params::FloatsThenInts;
    case 2000:
        return Params::Target;
    case 2003:
        return Params::TargetFloatsInts;
    default:
        return code >= 9472 && code <= 9599 ? Params::Ints : Params::None;
    }
}

std::int32_t Truncated(double value) { return static_cast<std::int32_t>(value); }

} // namespace

std::uint64_t CommandTime(double itemMs, double originMs)
{
    return ToUnsigned64(itemMs * 1000.0) - ToUnsigned64(originMs * 1000.0);
}

KfTomCommand* NewTimedCommand(const ConfigItem::KfMakeBinaryItemBase& item, std::int32_t code, KfTomBase* target,
                              std::uint64_t timeUs, double originMs, const std::vector<std::int32_t>& ints,
                              const std::vector<float>& floats)
{
    auto* command = item.NewBuildObject<KfTomCommand>();
    if (command == nullptr) {
        return nullptr;
    }
    command->SetCode(code);
    command->SetTime(static_cast<std::int64_t>(timeUs - ToUnsigned64(originMs * 1000.0)));
    switch (ParamsOf(code)) {
    case Params::Ints:
        command->SetIntParams(ints);
        break;
    case Params::FloatsThenInts:
        command->SetFloatParams(floats);
        command->SetIntParams(ints);
        break;
    case Params::Target:
        command->SetTarget(target);
        break;
    case Params::TargetFloatsInts:
        command->SetTarget(target);
        command->SetFloatParams(floats);
        command->SetIntParams(ints);
        break;
    case Params::None:
        break;
    }
    return command;
}

KfTomCommand* NewEventCommand(const KfMakeKcbItemBase& item, std::int32_t code, const KfOoEventBase& event,
                              std::uint64_t timeUs, double originMs, const std::vector<std::int32_t>& ints)
{
    auto* command = item.NewBuildObject<KfTomCommand>();
    if (command == nullptr) {
        return nullptr;
    }
    command->SetCode(code);
    command->SetTime(static_cast<std::int64_t>(timeUs - ToUnsigned64(originMs * 1000.0)));
    const auto* loop = dynamic_cast<const KfOoEventLoop*>(&event);
    if (code == kLoopEvent && loop != nullptr) {
        const std::int32_t count = loop->GetInfinityLoopFlag() ? -1 : static_cast<std::int32_t>(loop->GetLoopCount());
        const auto startMs = static_cast<std::uint32_t>(timeUs / 1000);
        command->SetIntParams({ints.empty() ? 0 : ints.front(), count, Truncated(loop->GetEventEndTime() - startMs)});
    }
    return command;
}

KfTomSoundGenerator* MakeTomSoundGenerator(const KfMakeKcbItemBase& item, KfOoMaterialSoundGenerator* material)
{
    if (material == nullptr) {
        return nullptr;
    }
    const std::shared_ptr<KfTomCueSheet>& cueSheet = item.GetCueSheet();
    if (cueSheet == nullptr) {
        // The generator has no list to go into: the cue sheet is what plays it.
        if (item.GetProperties()) {
            item.GetProperties()->Succeeded = false;
        }
        item.ReportMessage("ERR#A sound generator is converted without its cue sheet: " + material->GetPath());
        return nullptr;
    }
    auto* generator = item.NewBuildObject<KfTomSoundGenerator>();
    KfOoOscillator* oscillator = nullptr;
    for (Selka::Selka2Object* child = material->GetFirstChild(); child; child = child->GetNextSibling()) {
        if ((oscillator = dynamic_cast<KfOoOscillator*>(child)) != nullptr) {
            break;
        }
    }
    const int wave = oscillator != nullptr ? static_cast<int>(oscillator->GetWave()) : 7;
    if (wave >= 0 && wave <= 6) {
        generator->SetType(wave + 1);
    } else {
        if (wave != 7) {
            item.ReportMessageId(BuildMessage::UnsupportedSoundGeneratorWaveform);
        }
        generator->SetType(0);
    }
    generator->SetFrequency(oscillator != nullptr ? oscillator->GetFrequency() : 0.0f);
    std::vector<KfTomSoundGenerator*> generators = cueSheet->GetSoundGenerators();
    generators.push_back(generator);
    cueSheet->SetSoundGenerators(std::move(generators));
    if (item.GetHashTables()) {
        const qiv_uuid& id = material->GetOoUniqId();
        const std::string key(reinterpret_cast<const char*>(&id), sizeof id);
        item.GetHashTables()->SoundGeneratorByKey[key] = generator;
    }
    material->SetTomConverted(true);
    return generator;
}

void KfMakeKcbTomEvent::MakeItemCommands(KfOoCueSynth& synth, KfTomBase* target, KfTomCommand::List& commands,
                                         double originMs, std::int32_t& counter, std::int32_t& endTime)
{
    const std::uint64_t at = ToUnsigned64(synth.GetDelayTimeMS() * 1000.0);
    auto add = [&](std::int32_t code, std::uint64_t time, std::vector<std::int32_t> ints) {
        if (KfTomCommand* command = NewTimedCommand(*this, code, target, time, originMs, ints, {})) {
            commands.push_back(command);
        }
    };
    bool made = false;
    if (synth.GetAutoRepeatInterval() > 0.0f) {
        const std::int32_t interval = Truncated(synth.GetAutoRepeatInterval());
        if (synth.GetAutoRepeatNum() < 0) {
            add(kRepeatWithoutCount, at, {interval, counter});
        } else {
            add(kRepeatWithCount, at, {interval, counter, synth.GetAutoRepeatNum()});
        }
        made = true;
    }
    if (synth.GetPlaybackTimingRnd() > 0.0f) {
        add(kRandomTiming, at, {Truncated(synth.GetPlaybackTimingRnd()), counter});
        made = true;
    }
    const bool ends = synth.GetSynthEndEnableFlag();
    if (ends) {
        endTime = Truncated(synth.GetSynthEndTime());
    }
    const int type = static_cast<int>(synth.GetSynthType());
    bool advance = made;
    if (made) {
        add(kActionStart, at, {counter});
    } else if (!ends && type == 15) {
        add(kActionStart, at, {counter});
        advance = true;
    } else if (type == 21) {
        std::vector<KfOoInstrumentNoteEvent*> notes;
        std::vector<Selka::Selka2Object*> pending{&synth};
        while (!pending.empty()) {
            Selka::Selka2Object* node = pending.back();
            pending.pop_back();
            for (Selka::Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
                if (auto* note = dynamic_cast<KfOoInstrumentNoteEvent*>(child)) {
                    notes.push_back(note);
                }
                pending.push_back(child);
            }
        }
        std::sort(notes.begin(), notes.end(), [](const KfOoInstrumentNoteEvent* a, const KfOoInstrumentNoteEvent* b) {
            return a->GetDelayTimeMS() < b->GetDelayTimeMS();
        });
        for (const KfOoInstrumentNoteEvent* note : notes) {
            add(kNoteOn, ToUnsigned64(note->GetDelayTimeMS() * 1000.0), {});
            if (!note->GetWithoutNoteOff()) {
                add(kNoteOff, ToUnsigned64(note->GetNoteOffTimeMs() * 1000.0), {});
            }
        }
    } else if (type == 22) {
        if (!MakeMidiCommands(synth, commands)) {
            return;
        }
    } else {
        add(kPlainStart, at, {});
    }
    if (ends) {
        add(kSynthEnd, ToUnsigned64(synth.GetSynthEndTime() * 1000.0), {counter});
    }
    if (advance) {
        ++counter;
    }
}

bool KfMakeKcbTomEvent::MakeMidiCommands(const KfOoCueSynth& item, KfTomCommand::List& commands) const
{
    const auto* midiTrack = dynamic_cast<const KfOoCueSynthMIDITrack*>(&item);
    std::vector<KfOoCueSynthMIDITrackEvent*> events;
    FindChildObjects(&item, events, false, true);
    if (midiTrack == nullptr || events.empty()) {
        return false;
    }
    const KfOoCueSynthMIDITrackEvent* earliest = *std::min_element(
        events.begin(), events.end(), [](const KfOoCueSynthMIDITrackEvent* a, const KfOoCueSynthMIDITrackEvent* b) {
            return a->GetDelayTimeMS() < b->GetDelayTimeMS();
        });
    const auto* cue = FindParentObject<KfOoCueSynthCue>(earliest, true, false);
    const KfOoMIDI* midi = cue != nullptr ? cue->GetLinkMidi() : nullptr;
    if (midi == nullptr || midi->GetMidiPath().empty()) {
        return false;
    }
    KfMidiImport::MidiParser reader;
    if (const int failure = KfMidiImport::LoadMidiFile(reader, midi->GetMidiPath())) {
        FailWithText(KfMidiImport::EnumTextForKind(failure));
        return false;
    }
    const std::vector<KfMidiImport::MidiParser::Track> tracks = reader.GetTracks();
    const auto matching = std::find_if(tracks.begin(), tracks.end(), [&](const KfMidiImport::MidiParser::Track& track) {
        return static_cast<int>(track.GetChannel()) == midiTrack->GetMidiChannel() &&
               track.name == midiTrack->GetRefTrackName();
    });
    if (matching == tracks.end()) {
        const Selka::Selka2Object* parent = item.GetParent();
        ReportWarning("Track (" + (parent != nullptr ? parent->GetName() : std::string()) + "/" + item.GetName() +
                      ") will not be written out because there is no corresponding track of ch in the referenced MIDI.");
        return true;
    }
    // The file's own timing: these commands are not shifted by the origin.
    for (const KfMidiImport::MidiParser::Event* event :
         matching->CollectEvents(reader.GetTempos(), reader.GetTimeSigns(), true)) {
        if (KfTomCommand* command = NewBuildObject<KfTomCommand>()) {
            KfMidiImport::ConvertMidiEventToCommand(*event, reader.GetDivision(), reader.GetTempos(), *command);
            commands.push_back(command);
        }
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
