#include "registry/metadata/MetaKfOoMidi.h"

#include <deque>
#include <string>
#include <vector>

#include "model/KfOoToolConfig.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfMidiEventAssignAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using Midi = KfOoMidiObject;

constexpr int kNoteOn = static_cast<int>(Midi::MidiEventType::NoteOn);
constexpr int kControl = static_cast<int>(Midi::MidiEventType::Control);
constexpr int kToggle = static_cast<int>(Midi::ValueType::Toggle);
// Object kinds a control acts on: DSP buses and settings; cues, tracks and
// sub sequences; TAVEN controls.
constexpr int kBusKinds = 1 | 2;
constexpr int kTrackKinds = 4 | 8 | 16;
constexpr int kTavenKinds = 32;

// Controller numbers of the eight continuous controls of a row; 7, 10 and 11
// stay with volume, pan and expression.
constexpr int kFaderControllers[8] = {2, 3, 4, 5, 6, 8, 9, 12};

// The control targets with their display texts and default assignments. The
// names and texts are built here and live until the enumeration is
// registered.
class ControllerRows {
public:
    std::vector<KfEnumMember> Members() const { return members_; }

    // A switch on one control change, toggled by each press.
    void Switch(int value, std::string name, std::string text, int category, int subCategory, int channel,
                int controller, int eventValue, int kinds)
    {
        Add(value, std::move(name), std::move(text),
            new KfMidiEventAssignAttribute(category, subCategory, channel, kControl, controller, eventValue, kToggle,
                                           kinds));
    }

    // A continuous control: touched and released as note `note`, moved as
    // control change `controller`.
    void Fader(int value, std::string name, std::string text, int category, int subCategory, int channel, int note,
               int controller, int kinds)
    {
        Add(value, std::move(name), std::move(text),
            new KfMidiEventAssignAttribute(category, subCategory, 0, kNoteOn, note, 127, 0, kNoteOn, note, 0, channel,
                                           kControl, controller, 127, kinds));
    }

    void Plain(int value, std::string name)
    {
        names_.push_back(std::move(name));
        members_.push_back({value, names_.back().c_str()});
    }

private:
    void Add(int value, std::string name, std::string text, Attribute* assignment)
    {
        names_.push_back(std::move(name));
        texts_.push_back(std::move(text));
        members_.push_back({value, names_.back().c_str(), texts_.back().c_str(), {assignment}});
    }

    // Deques keep the texts in place as rows are added.
    std::deque<std::string> names_;
    std::deque<std::string> texts_;
    std::vector<KfEnumMember> members_;
};

// The text of track row i: the cue's own track first, then tracks 0 to 6.
std::string TrackText(int i)
{
    return i == 0 ? "Cue Track" : "Track " + std::to_string(i - 1);
}

void RegisterControllerTypes(KfClassRegistration<Midi>& meta)
{
    using Category = Midi::Category;
    using Sub = Midi::SubCategory;
    constexpr int kPlayback = static_cast<int>(Category::TransPort);
    constexpr int kMixer = static_cast<int>(Category::Mixer);
    constexpr int kTrack = static_cast<int>(Category::Track);
    constexpr int kTaven = static_cast<int>(Category::TAVEN);
    constexpr int kVolume = static_cast<int>(Sub::Volume);
    constexpr int kMute = static_cast<int>(Sub::Mute);
    constexpr int kSelect = static_cast<int>(Sub::Select);

    ControllerRows rows;
    rows.Plain(0, "None");
    rows.Switch(1, "CurrentCuePlay", "Cue Play", kPlayback, 0, 0, 45, 0, 0);
    rows.Switch(2, "CueStop", "Stop", kPlayback, 0, 0, 46, 0, 0);
    for (int i = 0; i < 8; ++i) {
        const std::string bus = "DspBus" + std::to_string(i);
        rows.Fader(3 + i, bus + "Volume", "Bus " + std::to_string(i), kMixer, kVolume, 0, 104 + i,
                   kFaderControllers[i], kBusKinds);
    }
    for (int i = 0; i < 8; ++i)
        rows.Switch(11 + i, "DspBus" + std::to_string(i) + "Select", "Bus " + std::to_string(i), kMixer, kSelect, 0,
                    23 + i, 127, kBusKinds);
    for (int i = 0; i < 8; ++i)
        rows.Fader(19 + i, "Track" + std::to_string(i) + "Volume", TrackText(i), kTrack, kVolume, 1, 104 + i,
                   kFaderControllers[i], kTrackKinds);
    for (int i = 0; i < 8; ++i)
        rows.Switch(27 + i, "Track" + std::to_string(i) + "Mute", TrackText(i), kTrack, kMute, 1, 33 + i, 127,
                    kTrackKinds);
    for (int i = 0; i < 8; ++i)
        rows.Switch(35 + i, "Track" + std::to_string(i) + "Select", TrackText(i), kTrack, kSelect, 1, 23 + i, 127,
                    kTrackKinds);
    for (int i = 0; i < 8; ++i)
        rows.Fader(43 + i, "TavenControlValue" + std::to_string(i), "Slider " + std::to_string(i), kTaven, 0, 2,
                   104 + i, kFaderControllers[i], kTavenKinds);
    meta.Enum<Midi::MidiControllerType>(rows.Members());
}

} // namespace

void MetaKfOoMidiObject_Register()
{
    using C = KfOoMidiObject;
    KfClassRegistration<C> meta(MetaKfOoMidiObject::kTranslationContext);
    meta.Enum<C::Category>({{0, "None"},
                            {1, "TransPort", "Playback"},
                            {2, "Mixer", "DSP Bus"},
                            {3, "Cue", "Cue"},
                            {4, "Track", "Track"},
                            {5, "TAVEN", "TAVEN Control"},
                            {6, "Display", "Display"}});
    meta.Enum<C::SubCategory>({{0, "None"},
                               {1, "Bus0", "Bus 0"},
                               {2, "Bus1", "Bus 1"},
                               {3, "Bus2", "Bus 2"},
                               {4, "Bus3", "Bus 3"},
                               {5, "Bus4", "Bus 4"},
                               {6, "Bus5", "Bus 5"},
                               {7, "Bus6", "Bus 6"},
                               {8, "Bus7", "Bus 7"},
                               {9, "MasterTrack", "Cue"},
                               {10, "Track0", "Track 0"},
                               {11, "Track1", "Track 1"},
                               {12, "Track2", "Track 2"},
                               {13, "Track3", "Track 3"},
                               {14, "Track4", "Track 4"},
                               {15, "Track5", "Track 5"},
                               {16, "Track6", "Track 6"},
                               {17, "Track7", "Track 7"},
                               {18, "Volume", "Volume"},
                               {19, "Mute", "Mute"},
                               {20, "Select", "Select"}});
    meta.Enum<C::MidiActionType>({{0, "Direct"}, {1, "BeginEnd"}, {2, "Toggle"}});
    RegisterControllerTypes(meta);
    meta.Enum<C::MidiEventType>({{0, "None"},
                                 {128, "NoteOff", "Note Off"},
                                 {144, "NoteOn", "Note On"},
                                 {176, "Control", "Control Change"},
                                 {192, "Program", "Program Change"},
                                 {224, "PitchBend", "Pitch Bend"},
                                 {240, "System", "SysEx"}});
    meta.Enum<C::ValueType>({{0, "Fixed"}, {1, "Range"}, {2, "Toggle"}});
    // Single kinds only; a set of several has no name.
    meta.Enum<C::ControllableObjectType>({{0, "None"},
                                          {1, "DspBus"},
                                          {2, "DspSetting"},
                                          {4, "Cue"},
                                          {8, "Track"},
                                          {16, "SubSynth"},
                                          {32, "TavenControl"}});

    meta.Field("CanAssign", &C::GetCanAssign, &C::SetCanAssign, Saved);
    meta.Field("Action", &C::GetAction, &C::SetAction, Saved);
    meta.Field("ControllerType", &C::GetControllerType, &C::SetControllerType, Saved);
    meta.Field("TouchSense", &C::GetTouchSense, &C::SetTouchSense, NotSaved);
    meta.Field("BeginChannel", &C::GetBeginChannel, &C::SetBeginChannel, SavedOmitDefault);
    meta.Field("BeginEventType", &C::GetBeginEventType, &C::SetBeginEventType, SavedOmitDefault);
    meta.Field("BeginEventNumber", &C::GetBeginEventNumber, &C::SetBeginEventNumber, SavedOmitDefault);
    meta.Field("BeginEventValue", &C::GetBeginEventValue, &C::SetBeginEventValue, SavedOmitDefault);
    meta.Field("Channel", &C::GetChannel, &C::SetChannel, Saved);
    meta.Field("EventType", &C::GetEventType, &C::SetEventType, Saved);
    meta.Field("EventNumber", &C::GetEventNumber, &C::SetEventNumber, SavedOmitDefault);
    meta.Field("EventValue", &C::GetEventValue, &C::SetEventValue, Saved);
    meta.Field("ValueType", &C::GetValueType, &C::SetValueType, Saved);
    meta.Field("Maximum", &C::GetMaximum, &C::SetMaximum, Saved);
    meta.Field("Minumum", &C::GetMinumum, &C::SetMinumum, SavedOmitDefault);
    meta.Field("EndChannel", &C::GetEndChannel, &C::SetEndChannel, SavedOmitDefault);
    meta.Field("EndEventType", &C::GetEndEventType, &C::SetEndEventType, Saved);
    meta.Field("EndEventNumber", &C::GetEndEventNumber, &C::SetEndEventNumber, SavedOmitDefault);
    meta.Field("EndEventValue", &C::GetEndEventValue, &C::SetEndEventValue, SavedOmitDefault);
    meta.Field("ControllableObjectType", &C::GetControllableObjectType, &C::SetControllableObjectType, NotSaved);

    meta.ClassAttributes(ObjectDisplay(188, 100, "MidiObject", ""));
    meta.Register();
}

void MetaKfOoMidiAssignSettings_Register()
{
    KfClassRegistration<KfOoMidiAssignSettings> meta(MetaKfOoMidiAssignSettings::kTranslationContext);
    meta.ClassAttributes(ObjectDisplay(190, 100, "MidiAssignSettings", ""));
    meta.Register();
}

void MetaKfOoMidiSettings_Register()
{
    KfClassRegistration<KfOoMidiSettings> meta(MetaKfOoMidiSettings::kTranslationContext);
    meta.ClassAttributes(ObjectDisplay(189, 100, "MidiSettings", ""));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
