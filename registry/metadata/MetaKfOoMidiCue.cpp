#include "registry/metadata/MetaKfOoMidiCue.h"

#include "model/KfOoAction.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTrack.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfTranslationContext.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoActionRows.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"
#include "registry/metadata/MetaKfOoEncodeRows.h"
#include "registry/metadata/MetaKfOoTrackRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;
using namespace SynthKeys;

namespace {

constexpr int kMidiCategory = 43;

// The target channel of a MIDI action: 0 to 15, described counting from 1.
template <class C>
void AddMidiChannel(KfClassRegistration<C>& meta, int width)
{
    meta.Field("TargetMIDIChannel", &C::GetChannel, &C::SetChannel, SavedOmitDefault,
               Category(kMidiCategory),
               Display(120, width, FieldType::UInt_0_15, "MIDI Channel", "MIDI Channel (1-16)"));
}

template <class C>
void AddMidiActionBasesAndClass(KfClassRegistration<C>& meta, const char* name, int displayNumber)
{
    meta.template Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText(name),
                         ObjectDisplay(displayNumber, 100, name, ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(kMidiCategory));
}

} // namespace

void MetaKfOoCueSynthCue_RegisterMidiCue()
{
    using Cue = KfOoCueSynthCue;
    KfClassRegistration<Cue> meta(kGenericTranslationContext, AddingFields);
    // Written as the MIDI object's tree path whenever the cue has one.
    meta.Field("LinkMIDI", &Cue::GetLinkMidi, &Cue::SetLinkMidi, Saved,
               Display(303, 100, FieldType::ToolPath, "Link MIDI Path", "Link MIDI Path", true));
    meta.AddFields();
}

void MetaKfOoCueSynthMIDITrack_Register()
{
    using C = KfOoCueSynthMIDITrack;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddKey(meta, kSynthType, Display(90, 60, FieldType::None, kSequenceType, kSequenceTypeDescription));
    AddKey(meta, kObjectColor, Saved);
    AddKey(meta, kCanEditColor);
    // The channel and the program number are written also at their defaults.
    meta.Field("MIDIChannel", &C::GetMidiChannel, &C::SetMidiChannel, Saved);
    meta.Field("RefTrackName", &C::GetRefTrackName, &C::SetRefTrackName, Saved, EmptyDisplay(10000, 10));
    meta.Field("RefSoundProgramIndex", &C::GetRefSoundProgramIndex, &C::SetRefSoundProgramIndex, Saved,
               Display(10, 70, FieldType::Int_0_127, "Program Number",
                       "Program number to be stored as the initial value at the beginning of the event.", true));
    meta.Field("RefSoundProgramBankIndex", &C::GetRefSoundProgramBankIndex, &C::SetRefSoundProgramBankIndex,
               SavedOmitDefault, Display(11, 70, FieldType::SoundProgramBankIndex, "Bank Index", "", true));
    AddOrderedSynthRows(meta);
    AddOrdered(meta, SavedOmitDefault, 10035, kVolume);
    AddOrdered(meta, SavedOmitDefault, 10036, kVolumeRnd);
    AddOrdered(meta, SavedOmitDefault, 10037, kPitch);
    AddOrdered(meta, SavedOmitDefault, 10038, kPitchRnd);
    AddOrderedPos3dRows(meta, 10039);
    AddSynthBases<KfOoCueSynthTrack>(meta);
    meta.ClassAttributes(LocalizeText("MIDI Track"),
                         new KfDragDropAttribute(88),
                         ObjectDisplay(114, 100, "MIDI Track", ""));
    meta.Register();
}

void MetaKfOoCueSynthMIDITrackEvent_Register()
{
    KfClassRegistration<KfOoCueSynthMIDITrackEvent> meta(kGenericTranslationContext);
    AddSynthBases(meta);
    meta.ClassAttributes(LocalizeText("MIDI Event"), ObjectDisplay(133, 100, "MIDI Event", ""));
    meta.Register();
}

void MetaKfOoMIDI_Register()
{
    using C = KfOoMIDI;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddHiddenEncodeCommonRows(meta);
    meta.Field("MIDIPath", &C::GetMidiPath, &C::SetMidiPath, Saved,
               Display(303, 100, FieldType::FilePath_PopOnly, "MIDI File Path", "MIDI File Path", true));
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("MIDI")),
                         ObjectDisplay(180, 100, KfText::Verbatim("MIDI"), ""),
                         new KfDragDropAttribute(81));
    meta.Register();
}

void MetaKfOoActionMIDICC_Register()
{
    using C = KfOoActionMIDICC;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddGetterOnlyObjectColor(meta);
    AddMidiChannel(meta, 121);
    meta.Field("MIDICC", &C::GetMIDICC, &C::SetMIDICC, SavedOmitDefault,
               Category(kMidiCategory),
               Display(121, 121, FieldType::Int_0_127, "MIDI CC", "MIDI Control Change Number (0-127)"));
    meta.Field("Value", &C::GetValue, &C::SetValue, SavedOmitDefault,
               Category(kMidiCategory),
               Display(122, 121, FieldType::Int_0_127, "MIDI CC Value", "MIDI Control Change Value (0-127)"));
    AddMidiActionBasesAndClass(meta, "MIDI CC", 132);
    meta.Register();
}

void MetaKfOoActionMIDIProgramChange_Register()
{
    using C = KfOoActionMIDIProgramChange;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddGetterOnlyObjectColor(meta);
    AddMidiChannel(meta, 120);
    meta.Field("Value", &C::GetValue, &C::SetValue, SavedOmitDefault,
               Category(kMidiCategory),
               Display(121, 120, FieldType::Int_0_127, "Program Number", "MIDI Program Change Value (0-127)"));
    AddMidiActionBasesAndClass(meta, "MIDI Program Change", 130);
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
