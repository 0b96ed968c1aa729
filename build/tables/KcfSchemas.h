#pragma once

#include "build/schema/UtfTableSchema.h"

// The layouts of the configuration binary's nested tables for voice-limit
// groups, the mixer, string values and controls, categories, ducking, game
// variables, selectors, registration settings, impulses and output ports.
// The curve layouts sit with their maker.
namespace Qivx::Zel2::TomToBinary {

const UtfTableSchema& VoiceLimitGroupSchema();
// The group names alone, for the configuration's identifying digest.
const UtfTableSchema& VoiceLimitGroupPartSchema();
const UtfTableSchema& VoiceLimitGroupWorkSchema();

const UtfTableSchema& DspSettingSchema();
const UtfTableSchema& DspSettingSnapshotSchema();
const UtfTableSchema& BusSchema();
const UtfTableSchema& DspFxSchema();
const UtfTableSchema& BusLinkSchema();

const UtfTableSchema& TavenControlNameSchema();
const UtfTableSchema& TavenControlIdSchema();
// The cue-sheet binary's control table: the name layout as its own object.
const UtfTableSchema& KcbTavenControlNameSchema();

const UtfTableSchema& CategorySchema();
const UtfTableSchema& CategoryNameSchema();
const UtfTableSchema& MixerTavenSchema();
const UtfTableSchema& MixerTavenGraphSchema();

const UtfTableSchema& KavunSchema();
const UtfTableSchema& GameVariableSchema();
const UtfTableSchema& GameVariableNameSchema();

const UtfTableSchema& RegistrationOptionsSchema();
const UtfTableSchema& SelectorSchema();
const UtfTableSchema& BusIdListForTavenControlSchema();

// Each of these yields nothing below the version that introduced it.
const UtfTableSchema& ImpulsesSchema();
const UtfTableSchema& ImpulsesWorkSchema();
const UtfTableSchema& OutputPortSchema();
const UtfTableSchema& ChConfigSchema();
const UtfTableSchema& BehaviorAtKcfRegistrationSchema();

} // namespace Qivx::Zel2::TomToBinary
