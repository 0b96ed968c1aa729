#pragma once

#include "build/schema/UtfTableSchema.h"

// The layouts of the cue-sheet binary's nested tables for cues, waveforms,
// synths, sequences, blocks and tracks. The global TAVEN reference and
// waveform extension layouts sit with the header that writes them.
namespace Qivx::Zel2::TomToBinary {

const UtfTableSchema& CueSchema();
const UtfTableSchema& CueNameSchema();
const UtfTableSchema& WaveformSchema();
const UtfTableSchema& SynthSchema();
const UtfTableSchema& SoundGeneratorSchema();
const UtfTableSchema& KcfReferenceSchema();
const UtfTableSchema& OutsideLinkSchema();

const UtfTableSchema& SequenceSchema();
const UtfTableSchema& BlockSequenceSchema();
const UtfTableSchema& BlockSchema();
const UtfTableSchema& TrackSchema();
// The track layout under its own name; its target columns carry data.
const UtfTableSchema& ActionTrackSchema();
const UtfTableSchema& BeatSyncInfoSchema();
// Yields nothing for a set version below 1.35.0.0.
const UtfTableSchema& InstPluginTrackSchema();
const UtfTableSchema& MIDITrackSchema();
// Yield nothing for a set version below 1.42.0.0.
const UtfTableSchema& ParameterActionSchema();
const UtfTableSchema& ParameterActionConditionSchema();
const UtfTableSchema& StopActionSchema();

} // namespace Qivx::Zel2::TomToBinary
