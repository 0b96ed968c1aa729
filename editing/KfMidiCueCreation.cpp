#include "editing/KfMidiCueCreation.h"

#include "build/convert/KfMidiImport.h"
#include "editing/KfCreationShared.h"
#include "editing/KfCueCreation.h"
#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfUniqueNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr int kMidiSynthType = 8;
constexpr double kMicrosecondsPerMinute = 60000000.0;

} // namespace

std::string MakeMidiTrackName(const std::string& fileTrackName)
{
    const std::string name = SanitizeImportedName(fileTrackName);
    return name.empty() ? std::string("MIDI Track") : name;
}

namespace Utils {

KfOoCueSynthCue* CreateCueFromMidi(KfCoreManager* coreManager, Selka2Object* parent, KfOoMIDI* midiMaterial,
                                   const std::string& name, Core::ComponentBase* sender)
{
    if (!coreManager || !midiMaterial)
        return nullptr;
    KfMidiImport::MidiParser reader;
    if (KfMidiImport::LoadMidiFile(reader, midiMaterial->GetMidiPath()) != KfMidiImport::MidiLoaded) {
        coreManager->SendLogs(sender, KfLogError,
                              "Failed to read the MIDI file. \"" + midiMaterial->GetMidiPath() + "\"");
        return nullptr;
    }
    // Cue names are unique across the cue sheet's folders, as for the cues
    // made through the object creation.
    const std::string unique = MakeUniqueName(parent, name, GetNameSuffixStartNumber(coreManager->GetToolConfig()),
                                              TypeInfoOf<KfOoCueSynthCue>());
    coreManager->SuspendNotifyEvent();
    KfOoCueSynthCue* cue = CreateCueWithUniqueId(coreManager, GetClassTypeInfo(TypeInfoOf<KfOoCueSynthCue>()), unique,
                                                 kMidiSynthType, parent, sender);
    coreManager->ResumeNotifyEvent();
    if (!cue)
        return nullptr;
    cue->SetDisplayName(unique);
    cue->SetLinkMidi(midiMaterial);
    cue->SetTimebase(TimeBaseType::Bars);
    const auto& tempos = reader.GetTempos();
    // A tempo of 0 has no beat length: the cue keeps its own tempo.
    if (!tempos.empty() && tempos.front().microsecondsPerQuarter != 0)
        cue->SetBpm(kMicrosecondsPerMinute / tempos.front().microsecondsPerQuarter);
    if (!reader.GetTimeSigns().empty()) {
        const auto& signature = reader.GetTimeSigns().front();
        cue->SetBeatNumerator(signature.numerator);
        cue->SetBeatDenominator(signature.denominatorPower);
    }
    coreManager->SuspendNotifyEvent();
    Core::ObjectList created = CreateMidiTracks(coreManager, cue, reader, sender);
    coreManager->ResumeNotifyEvent();
    created.insert(created.begin(), cue);
    coreManager->NotifyCreateObjects(sender, created);
    return cue;
}

std::vector<Selka2Object*> CreateMidiTracks(KfCoreManager* coreManager, KfOoCueSynthCue* cue,
                                            const Sprock::MidiParser& reader, Core::ComponentBase* sender)
{
    std::vector<Selka2Object*> created;
    for (const auto& fileTrack : reader.GetTracks()) {
        KfOoCueSynthMIDITrack* track = CreateMidiTrack(coreManager, cue, fileTrack.name, fileTrack.channel, sender);
        if (!track)
            continue;
        created.push_back(track);
        if (KfOoCueSynthMIDITrackEvent* event = CreateMidiTrackEvent(coreManager, track, reader, "Event", sender))
            created.push_back(event);
    }
    return created;
}

KfOoCueSynthMIDITrack* CreateMidiTrack(KfCoreManager* coreManager, KfOoCueSynthCue* cue, const std::string& name,
                                       int channel, Core::ComponentBase* sender)
{
    auto* track = MakeFree<KfOoCueSynthMIDITrack>();
    if (!track)
        return nullptr;
    track->SetRefTrackName(name);
    track->SetDisplayName(MakeUniqueChildName(cue, MakeMidiTrackName(name)));
    track->SetMidiChannel(channel);
    track->SetRefSoundProgramIndex(KfObjectUtility::GetInitialProgramOfMidiTrack(track));
    return AddOrDiscard(coreManager, cue, track, sender) ? track : nullptr;
}

KfOoCueSynthMIDITrackEvent* CreateMidiTrackEvent(KfCoreManager* coreManager, KfOoCueSynthMIDITrack* midiTrack,
                                                 const Sprock::MidiParser& reader, const std::string& name,
                                                 Core::ComponentBase* sender)
{
    if (!midiTrack)
        return nullptr;
    auto* event = MakeFree<KfOoCueSynthMIDITrackEvent>();
    if (!event)
        return nullptr;
    event->SetDisplayName(name);
    event->SetMidiChannel(midiTrack->GetMidiChannel());
    event->SetMidiFilePath(reader.GetPath());
    event->SetDelayTimeMS(0.0);
    return AddOrDiscard(coreManager, midiTrack, event, sender) ? event : nullptr;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
