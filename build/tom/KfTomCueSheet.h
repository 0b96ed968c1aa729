#pragma once

#include "build/tom/KfTomBase.h"
#include "build/tom/KfTomTaven.h"

// The root of one cue-sheet binary and the objects that hang directly off it.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

class KfTomActionTrack;
class KfTomBeatSyncInfo;
class KfTomBlockSequence;
class KfTomInstrumentTrack;
class KfTomMIDITrack;
class KfTomOutsideLink;
class KfTomParameterAction;
class KfTomSequence;
class KfTomSoundGenerator;
class KfTomSoundProgramBank;
class KfTomStopAction;
class KfTomSynth;
class KfTomWaveform;
class KfTomWaveformExtensionData;

class KfTomCue : public KfTomObjectBase {
public:
    using List = std::vector<KfTomCue*>;
    // Id of the cues that the conversion makes for synth links.
    static constexpr std::int32_t kInternalCueId = 2147483647;

    QIV_TOM_FIELD(std::int32_t, CueId, 0)
    // A waveform, synth, sequence, outside link or block sequence.
    QIV_TOM_FIELD(KfTomObjectBase*, Target, nullptr)
    QIV_TOM_FIELD(std::string, UserData, {})
    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(Guid, Guid2, {})
    QIV_TOM_FIELD(std::int32_t, Worksize, 0)
    QIV_TOM_FIELD(std::int32_t, NumRelatedWaveforms, 0)
    // 256 bits, bit p set when the cue uses the control at position p.
    QIV_TOM_FIELD(ByteVector, TavenControlMap, {})
    QIV_TOM_FIELD(std::uint8_t, HeaderVisibility, 1)
    QIV_TOM_FIELD(std::string, LinkName, {})
    QIV_TOM_FIELD(std::string, InternalName, {})
    // The MIDI file a MIDI cue plays.
    QIV_TOM_FIELD(std::string, MidiFilePath, {})
    QIV_TOM_FIELD(std::uint16_t, SequenceIndex, kNoIndex16)
};

class KfTomCueName : public KfTomBase {
public:
    using List = std::vector<KfTomCueName*>;

    QIV_TOM_FIELD(std::string, CueName, {})
    QIV_TOM_FIELD(KfTomCue*, Cue, nullptr)
    // Names of conversion-made cues go only into preview binaries.
    QIV_TOM_FIELD(std::uint8_t, Internal, 0)
};

class KfTomStreamKwb : public KfTomBase {
public:
    using List = std::vector<KfTomStreamKwb*>;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::string, Path, {})
    QIV_TOM_FIELD(ByteVector, Hash, {})
};

// A named item of the configuration that the cue sheet refers to.
class KfTomKcfReference : public KfTomBase {
public:
    using List = std::vector<KfTomKcfReference*>;

    // Kind of the item, 1 to 12.
    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::string, Name2, {})
    QIV_TOM_FIELD(std::int32_t, Id, -1)
};

class KfTomCueSheet : public KfTomBase {
public:
    QIV_TOM_FIELD(std::vector<KfTomParameterAction*>, ParameterActions, {})
    QIV_TOM_FIELD(std::vector<KfTomStopAction*>, StopActions, {})
    QIV_TOM_FIELD(std::string, MemoryKwbPath, {})
    QIV_TOM_FIELD(KfTomStreamKwb::List, StreamKwbs, {})
    QIV_TOM_FIELD(std::string, OutputPath, {})
    QIV_TOM_FIELD(ByteVector, KcfMd5Hash, {})
    QIV_TOM_FIELD(std::int32_t, RoundUpDivisor, 0)
    QIV_TOM_FIELD(std::int32_t, ReserveMaxSize, 0)
    QIV_TOM_FIELD(std::int32_t, ReserveType, 0)
    QIV_TOM_FIELD(std::uint8_t, UsesKcfData, 0)
    QIV_TOM_FIELD(KfTomCue::List, Cues, {})
    QIV_TOM_FIELD(KfTomCueName::List, CueNames, {})
    QIV_TOM_FIELD(std::vector<KfTomWaveform*>, Waveforms, {})
    QIV_TOM_FIELD(std::vector<KfTomSynth*>, Synths, {})
    QIV_TOM_FIELD(KfTomTaven::List, Tavens, {})
    QIV_TOM_FIELD(KfTomTaven::List, GlobalTavens, {})
    QIV_TOM_FIELD(KfTomTavenControl::List, TavenControls, {})
    QIV_TOM_FIELD(KfTomTavenControl::List, TavenControls2, {})
    QIV_TOM_FIELD(std::vector<KfTomSequence*>, Sequences, {})
    QIV_TOM_FIELD(std::vector<KfTomBlockSequence*>, BlockSequences, {})
    QIV_TOM_FIELD(std::vector<KfTomStringValue*>, StringValues, {})
    QIV_TOM_FIELD(std::vector<KfTomOutsideLink*>, OutsideLinks, {})
    QIV_TOM_FIELD(std::vector<KfTomActionTrack*>, ActionTracks, {})
    QIV_TOM_FIELD(std::vector<KfTomInstrumentTrack*>, InstrumentTracks, {})
    QIV_TOM_FIELD(KfTomKcfReference::List, KcfReferences, {})
    QIV_TOM_FIELD(std::vector<KfTomWaveformExtensionData*>, WaveformExtensions, {})
    QIV_TOM_FIELD(std::vector<KfTomBeatSyncInfo*>, BeatSyncInfos, {})
    QIV_TOM_FIELD(std::vector<KfTomSoundGenerator*>, SoundGenerators, {})
    QIV_TOM_FIELD(std::uint16_t, NumCueLimitListWorks, 0)
    // Counted whole: the binary refuses a count its 16-bit column cannot hold.
    QIV_TOM_FIELD(std::uint32_t, NumCueLimitNodeWorks, 0)
    // Waveforms that play from a stream wave bank.
    QIV_TOM_FIELD(std::int32_t, StreamWaveformCount, 0)
    QIV_TOM_FIELD(Guid, KcbGuid, {})
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::uint8_t, CuePriorityType, 255)
    QIV_TOM_FIELD(std::uint16_t, NumCueLimit, 0)
    QIV_TOM_FIELD(float, KcbVolume, 1.0f)
    // The complete cue sheet: itself after a full conversion, the complete
    // one for the partial cue sheet of a preview update.
    QIV_TOM_FIELD(KfTomCueSheet*, SourceCueSheet, nullptr)
    QIV_TOM_FIELD(std::uint8_t, IncludesCueNames, 1)
    QIV_TOM_FIELD(ByteVector, ProjectKey, {})
    QIV_TOM_FIELD(std::vector<KfTomSoundProgramBank*>, SoundProgramBanks, {})
    QIV_TOM_FIELD(std::vector<KfTomMIDITrack*>, MidiTracks, {})
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
