#pragma once

#include "build/tom/KfTomBase.h"
#include "build/tom/KfTomTaven.h"

// What a cue plays: synths, sequences, blocks, tracks, waveforms, links,
// sound generators and sound-program banks, and the actions of sequences.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

class KfTomStreamKwb;
class KfTomVoiceLimitGroup;

// One condition of a parameter action; 16 bytes in the binary.
struct KfTomActionCondition {
    std::int32_t ParameterType = 0;
    float Value = 0.0f;
    std::int32_t Operator = 0;
    std::int32_t Logic = 0;
};
using KfTomActionConditions = std::vector<KfTomActionCondition>;

// A target of an action: another cue or one of its tracks.
class KfTomParameterAction : public KfTomBase {
public:
    using List = std::vector<KfTomParameterAction*>;

    QIV_TOM_FIELD(KfTomActionConditions, TriggerConditions, {})
    QIV_TOM_FIELD(KfTomActionConditions, ResetConditions, {})
    QIV_TOM_FIELD(std::int32_t, TargetType, 0)
    QIV_TOM_FIELD(std::int16_t, TargetTrackNo, -1)
    QIV_TOM_FIELD(std::string, TargetName, {})
    QIV_TOM_FIELD(std::int32_t, TargetID, 0)
    QIV_TOM_FIELD(std::uint8_t, TargetScope, 0)
    QIV_TOM_FIELD(std::string, TargetKcbName, {})
    QIV_TOM_FIELD(std::uint8_t, OutOfBoundsReset, 0)
    // 0 to 9; the writer maps it to a command code.
    QIV_TOM_FIELD(std::int32_t, ActionType, 0)
    QIV_TOM_FIELD(Guid, Guid, {})
};

class KfTomStopAction : public KfTomBase {
public:
    using List = std::vector<KfTomStopAction*>;

    QIV_TOM_FIELD(std::int32_t, TargetType, 0)
    QIV_TOM_FIELD(std::int16_t, TargetTrackNo, -1)
    QIV_TOM_FIELD(std::string, TargetName, {})
    QIV_TOM_FIELD(std::int32_t, TargetID, 0)
    QIV_TOM_FIELD(std::uint8_t, TargetScope, 0)
    QIV_TOM_FIELD(std::string, TargetKcbName, {})
    QIV_TOM_FIELD(std::int32_t, ActionType, 0)
    QIV_TOM_FIELD(Guid, Guid, {})
};

// What every track has.
class KfTomTrackBase : public KfTomObjectBase {
public:
    QIV_TOM_FIELD(KfTomStringValue*, BeatSyncLabel, nullptr)
    QIV_TOM_FIELD(KfTomCommand::List, Events, {})
};

class KfTomTrack : public KfTomTrackBase {
public:
    using List = std::vector<KfTomTrack*>;

    QIV_TOM_FIELD(KfTomTaven::List, LocalTavens, {})
    QIV_TOM_FIELD(KfTomCommand::List, Commands, {})
    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(Guid, Guid2, {})
    QIV_TOM_FIELD(KfTomCommand::List, ParameterPallet, {})
};

// A track whose events act on another cue or track.
class KfTomActionTrack : public KfTomTrackBase {
public:
    using List = std::vector<KfTomActionTrack*>;

    QIV_TOM_FIELD(std::int32_t, TargetType, 0)
    QIV_TOM_FIELD(std::int16_t, TargetTrackNo, 0)
    QIV_TOM_FIELD(std::string, TargetName, {})
    QIV_TOM_FIELD(std::int32_t, TargetId, -1)
    QIV_TOM_FIELD(std::int32_t, Scope, 0)
    QIV_TOM_FIELD(std::string, TargetKcbName, {})
    QIV_TOM_FIELD(std::int32_t, TargetIdentificationCondition, 0)
    QIV_TOM_FIELD(Guid, Guid, {})
};

class KfTomInstrumentTrack : public KfTomTrackBase {
public:
    using List = std::vector<KfTomInstrumentTrack*>;

    QIV_TOM_FIELD(KfTomTaven::List, LocalTavens, {})
    QIV_TOM_FIELD(KfTomCommand::List, Commands, {})
    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(std::string, PluginName, {})
    QIV_TOM_FIELD(std::vector<std::int32_t>, ConfigParameters, {})
    QIV_TOM_FIELD(KfTomInstrumentPluginParameter::List, Parameters, {})
    QIV_TOM_FIELD(std::int64_t, PluginIndex, 0)
};

class KfTomMIDITrack : public KfTomTrack {
public:
    using List = std::vector<KfTomMIDITrack*>;

    QIV_TOM_FIELD(KfTomTaven::List, MidiTavens, {})
    QIV_TOM_FIELD(KfTomCommand::List, MidiCommands, {})
    QIV_TOM_FIELD(Guid, MidiGuid, {})
    QIV_TOM_FIELD(KfTomCommand::List, MidiParameterPallet, {})
    QIV_TOM_FIELD(std::uint16_t, TPQN, 0)
    QIV_TOM_FIELD(std::uint16_t, SoundProgramNo, 0)
    QIV_TOM_FIELD(std::uint16_t, ChannelNo, 0)
};

class KfTomSynth : public KfTomObjectBase {
public:
    using List = std::vector<KfTomSynth*>;

    QIV_TOM_FIELD(KfTomObjectBase::List, ReferenceItems, {})
    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(KfTomVoiceLimitGroup*, VoiceLimitGroup, nullptr)
    QIV_TOM_FIELD(KfTomCommand::List, Commands, {})
    QIV_TOM_FIELD(KfTomTaven::List, LocalTavens, {})
    QIV_TOM_FIELD(std::string, LinkName, {})
    QIV_TOM_FIELD(ByteVector, TavenControlMap, {})
    QIV_TOM_FIELD(KfTomCommand::List, ParameterPallet, {})
};

// A sequence of tracks; type 8 is the track transition by selector.
class KfTomSequence : public KfTomObjectBase {
public:
    using List = std::vector<KfTomSequence*>;

    QIV_TOM_FIELD(KfTomParameterAction::List, WatchActions, {})
    QIV_TOM_FIELD(KfTomStopAction::List, StopActions, {})
    QIV_TOM_FIELD(std::uint16_t, NumHistories, 1)
    QIV_TOM_FIELD(float, PlaybackRatio, 0.0f)
    QIV_TOM_FIELD(KfTomTaven::List, LocalTavens, {})
    QIV_TOM_FIELD(KfTomTrack::List, Tracks, {})
    QIV_TOM_FIELD(KfTomMIDITrack::List, MidiTracks, {})
    QIV_TOM_FIELD(KfTomActionTrack::List, ActionTracks, {})
    QIV_TOM_FIELD(KfTomInstrumentTrack::List, InstrumentTracks, {})
    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(Guid, Guid2, {})
    QIV_TOM_FIELD(KfTomCommand::List, Commands, {})
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(ByteVector, TavenControlMap, {})
    QIV_TOM_FIELD(KfTomCommand::List, ParameterPallet, {})
    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(std::int32_t, Type2, 0)
};

class KfTomBlock : public KfTomObjectBase {
public:
    using List = std::vector<KfTomBlock*>;

    QIV_TOM_FIELD(std::vector<std::int32_t>, NoTransitionAllowedBlocks, {})
    // Position of the name among the cue sheet's string values.
    QIV_TOM_FIELD(std::int32_t, NameIndex, -1)
    QIV_TOM_FIELD(KfTomTrack::List, Tracks, {})
    QIV_TOM_FIELD(KfTomActionTrack::List, ActionTracks, {})
    QIV_TOM_FIELD(KfTomTaven::List, LocalTavens, {})
    QIV_TOM_FIELD(std::int32_t, PlaybackType, 0)
    QIV_TOM_FIELD(std::int16_t, NumLoops, 0)
    QIV_TOM_FIELD(std::int32_t, TransitionTiming, 0)
    QIV_TOM_FIELD(std::int16_t, TransitionTimingValue, -1)
    QIV_TOM_FIELD(std::int32_t, JumpPreviousBehavior, 0)
    QIV_TOM_FIELD(std::int32_t, JumpDestination, 0)
    // Block numbers within the block sequence.
    QIV_TOM_FIELD(std::vector<std::int16_t>, DestinationBlockNumbers, {})
    // The destinations, in the same order; each one's Weight is the weight
    // the block table writes for it, so the conversion stores it there.
    QIV_TOM_FIELD(List, DestinationBlocks, {})
    QIV_TOM_FIELD(Guid, Guid, {})
    // Microseconds within the block sequence; a sequence may run past what
    // 32 bits of them count.
    QIV_TOM_FIELD(std::int64_t, StartPosition, 0)
    QIV_TOM_FIELD(std::int32_t, TransitionMode, 0)
};

class KfTomBlockSequence : public KfTomObjectBase {
public:
    using List = std::vector<KfTomBlockSequence*>;

    KfTomBlockSequence() { SetLength(-1); }

    QIV_TOM_FIELD(KfTomParameterAction::List, WatchActions, {})
    QIV_TOM_FIELD(KfTomStopAction::List, StopActions, {})
    QIV_TOM_FIELD(std::uint16_t, NumHistories, 1)
    QIV_TOM_FIELD(float, PlaybackRatio, 0.0f)
    QIV_TOM_FIELD(KfTomTaven::List, LocalTavens, {})
    QIV_TOM_FIELD(KfTomTrack::List, Tracks, {})
    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(Guid, Guid2, {})
    QIV_TOM_FIELD(KfTomCommand::List, Commands, {})
    QIV_TOM_FIELD(KfTomBlock::List, Blocks, {})
    QIV_TOM_FIELD(KfTomCommand::List, ParameterPallet, {})
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(ByteVector, TavenControlMap, {})
    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(std::int32_t, Type2, 0)
};

// Loop points of a looping waveform, in samples.
class KfTomWaveformExtensionData : public KfTomBase {
public:
    using List = std::vector<KfTomWaveformExtensionData*>;

    QIV_TOM_FIELD(std::int64_t, LoopStart, 0)
    QIV_TOM_FIELD(std::int64_t, LoopEnd, 0)
};

class KfTomWaveform : public KfTomObjectBase {
public:
    using List = std::vector<KfTomWaveform*>;

    QIV_TOM_FIELD(std::int16_t, MemoryKwbId, -1)
    QIV_TOM_FIELD(std::int16_t, StreamKwbId, -1)
    QIV_TOM_FIELD(std::int32_t, EncodeType, 0)
    // 0 memory only, 1 streaming only, 2 memory part plus streaming.
    QIV_TOM_FIELD(std::int32_t, Streaming, 0)
    QIV_TOM_FIELD(std::int32_t, NumChannels, 1)
    QIV_TOM_FIELD(std::int32_t, SamplingRate, 44100)
    QIV_TOM_FIELD(std::int64_t, NumSamples, 0)
    QIV_TOM_FIELD(KfTomWaveformExtensionData*, ExtensionData, nullptr)
    // 1 without loop, 2 looping.
    QIV_TOM_FIELD(std::uint8_t, LoopFlag, 0)
    QIV_TOM_FIELD(KfTomStreamKwb*, StreamKwb, nullptr)
    QIV_TOM_FIELD(Guid, MaterialGuid, {})
    QIV_TOM_FIELD(Guid, Guid, {})
    QIV_TOM_FIELD(std::string, LipSyncPath, {})
    QIV_TOM_FIELD(std::int64_t, LengthMs, 0)
    QIV_TOM_FIELD(std::int32_t, HrtfType, 0)
};

class KfTomBeatSyncInfo : public KfTomBase {
public:
    using List = std::vector<KfTomBeatSyncInfo*>;

    QIV_TOM_FIELD(std::int32_t, NumWaitStartAction, 1)
    QIV_TOM_FIELD(std::uint8_t, EnableCallback, 1)
    QIV_TOM_FIELD(KfTomStringValue*, Label, nullptr)
    QIV_TOM_FIELD(float, Bpm, 0.0f)
    QIV_TOM_FIELD(std::int32_t, NumBeats, 0)
    QIV_TOM_FIELD(std::int32_t, BeatDenominator, 0)
    QIV_TOM_FIELD(std::int32_t, SyncBeatFlags, 0)
    QIV_TOM_FIELD(std::int64_t, StartTime, 0)
    QIV_TOM_FIELD(std::int64_t, EndTime, 0)
};

// A cue of another cue sheet.
class KfTomOutsideLink : public KfTomObjectBase {
public:
    using List = std::vector<KfTomOutsideLink*>;

    QIV_TOM_FIELD(std::int32_t, Id, -1)
    QIV_TOM_FIELD(KfTomStringValue*, CueNameString, nullptr)
    QIV_TOM_FIELD(KfTomStringValue*, KcbNameString, nullptr)
};

class KfTomSoundGenerator : public KfTomObjectBase {
public:
    using List = std::vector<KfTomSoundGenerator*>;

    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(float, Frequency, 0.0f)
};

class KfTomSoundProgramBank : public KfTomObjectBase {
public:
    struct KeyGroup {
        std::int32_t GroupNumber = 0;
        std::int32_t MinNoteNumber = 0;
        std::int32_t MaxNoteNumber = 0;
        std::int32_t CentralNoteNumber = 0;
        KfTomWaveform* Waveform = nullptr;
        KfTomCommand::List Commands;
    };
    struct Program {
        std::int32_t ProgramIndex = 0;
        std::vector<KeyGroup> KeyGroups;
        KfTomCommand::List Commands;
        KfTomCommand::List Commands2;
    };
    using Programs = std::vector<Program>;

    // A deep copy of the records; the commands they point to are shared.
    Programs CopyPrograms() const { return mPrograms; }
    // Takes the given records over; the old ones are freed.
    void ReplacePrograms(Programs programs) { mPrograms = std::move(programs); }
    const Programs& GetPrograms() const { return mPrograms; }

    QIV_TOM_FIELD(KfTomCommand::List, Commands, {})

private:
    Programs mPrograms;
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
