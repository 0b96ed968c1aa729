#include "runtime/data/QivKestoExTableColumns.h"

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/base/QivMem.h"

namespace {

constexpr std::uint8_t U8 = QIVUTF_TYPE_U8;
constexpr std::uint8_t U16 = QIVUTF_TYPE_U16;
constexpr std::uint8_t S16 = QIVUTF_TYPE_S16;
constexpr std::uint8_t U32 = QIVUTF_TYPE_U32;
constexpr std::uint8_t S32 = QIVUTF_TYPE_S32;
constexpr std::uint8_t U64 = QIVUTF_TYPE_U64;
constexpr std::uint8_t F32 = QIVUTF_TYPE_FLOAT;
constexpr std::uint8_t Str = QIVUTF_TYPE_STRING;
constexpr std::uint8_t Data = QIVUTF_TYPE_DATA;

// A missing 16-bit cell reads as 0xFFFF, "no row", unless its reader
// says otherwise (counts and sizes read as 0).
constexpr double kNoRow = 65535.0;

constexpr QivKestoExColumn Between(std::uint32_t since, std::uint32_t before, const char* name, std::uint8_t type)
{
    return {name, type, since, before, false, type == QIVUTF_TYPE_U16 ? kNoRow : 0.0};
}
constexpr QivKestoExColumn Col(const char* name, std::uint8_t type)
{
    return Between(0, 0, name, type);
}
constexpr QivKestoExColumn Since(std::uint32_t version, const char* name, std::uint8_t type)
{
    return Between(version, 0, name, type);
}
constexpr QivKestoExColumn Before(std::uint32_t version, const char* name, std::uint8_t type)
{
    return Between(0, version, name, type);
}
constexpr QivKestoExColumn Preview(const char* name, std::uint8_t type)
{
    return {name, type, 0, 0, true};
}

// A column whose cells read as `value` in a file without it.
constexpr QivKestoExColumn Absent(QivKestoExColumn column, double value)
{
    column.absent = value;
    return column;
}

constexpr double kNoId = 4294967295.0;

template <std::size_t N>
constexpr QivKestoExTableColumns Table(const char* name, const QivKestoExColumn (&columns)[N], std::uint32_t since = 0)
{
    return {name, since, columns, N};
}

template <std::size_t N>
constexpr QivKestoExTableColumns Table(const char* name, const std::array<QivKestoExColumn, N>& columns,
                                       std::uint32_t since = 0)
{
    return {name, since, columns.data(), N};
}

template <std::size_t A, std::size_t B>
constexpr std::array<QivKestoExColumn, A + B> Join(const std::array<QivKestoExColumn, A>& first,
                                                   const std::array<QivKestoExColumn, B>& second)
{
    std::array<QivKestoExColumn, A + B> joined{};
    for (std::size_t i = 0; i < A; ++i)
        joined[i] = first[i];
    for (std::size_t i = 0; i < B; ++i)
        joined[A + i] = second[i];
    return joined;
}

// Cue-sheet format versions.
constexpr std::uint32_t K130 = 0x01300000;
constexpr std::uint32_t K131 = 0x01310000;
constexpr std::uint32_t K132 = 0x01320000;
constexpr std::uint32_t K135 = 0x01350000;
constexpr std::uint32_t K137 = 0x01370000;
constexpr std::uint32_t K140 = 0x01400000;
constexpr std::uint32_t K1401 = 0x01400100;
constexpr std::uint32_t K141 = 0x01410000;
constexpr std::uint32_t K142 = 0x01420000;
constexpr std::uint32_t K1421 = 0x01420100;
constexpr std::uint32_t K143 = 0x01430000;

// Configuration format versions.
constexpr std::uint32_t F1201 = 0x01200100;
constexpr std::uint32_t F123 = 0x01230000;
constexpr std::uint32_t F126 = 0x01260000;
constexpr std::uint32_t F128 = 0x01280000;
constexpr std::uint32_t F1313 = 0x01310300;
constexpr std::uint32_t F133 = 0x01330000;

// ---- Tables that both binaries hold ----

// The graph's type value came with format 1.32 of either binary.
constexpr QivKestoExColumn kGraph[] = {
    Absent(Col("Type", U16), 0),        Col("Controls", Data),         Col("Destinations", Data),  Col("Curve", Data),
    Col("ControlWorkArea", F32), Col("DestinationWorkArea", F32), Since(K132, "TypeValue", U16),
};

constexpr QivKestoExColumn kTaven[] = {
    Col("Id", S16),           Col("Type", U8),
    Col("ControlId", U16),    Col("RandomRange", F32),
    Col("AutoModulationIndex", U16), Col("GraphIndexes", Data),
    Col("DefaultControlFlag", U8),   Col("DefaultControl", F32),
    Col("GraphBitFlag", U8),  Col("GraphTypeIndexes", Data),
    Col("ControlType", U8),   Preview("Guid", Data),
    Preview("PreviewWork", U8),
};

constexpr QivKestoExColumn kAutoModulation[] = {
    Col("Type", U8),
    Col("TriggerType", U8),
    Col("Time", U32),
    Col("Key", U32),
};

constexpr QivKestoExColumn kCommand[] = {Col("Command", Data)};
constexpr QivKestoExColumn kStringValue[] = {Col("StringValue", Str)};

// ---- The cue sheet ----

constexpr QivKestoExColumn kKcbHeader[] = {
    Col("FileIdentifier", U32), Col("Size", U32), Col("Version", U32), Col("Type", U8), Col("Target", U8),
    Col("KcfMd5Hash", Data), Col("CategoryExtension", U8), Col("CueTable", Data), Col("CueNameTable", Data),
    Col("WaveformTable", Data), Col("TavenTable", Data), Col("GraphTable", Data),
    Col("GlobalTavenReferenceTable", Data), Col("TavenNameTable", Data), Col("SynthTable", Data),
    Col("SeqCommandTable", Data), Col("TrackTable", Data), Col("SequenceTable", Data),
    Col("TavenControlNameTable", Data), Col("AutoModulationTable", Data), Col("StreamKwbTocWorkOld", Data),
    Col("KwbFile", Data), Col("VersionString", Str), Col("CueLimitWorkTable", Data),
    Absent(Col("NumCueLimitListWorks", U16), 0), Absent(Col("NumCueLimitNodeWorks", U16), 0), Col("KcbGuid", Data),
    Col("StreamKwbHash", Data), Col("StreamKwbTocWork_Old", Data), Absent(Col("KcbVolume", F32), 1.0),
    Col("StringValueTable", Data), Col("OutsideLinkTable", Data), Col("BlockSequenceTable", Data),
    Col("BlockTable", Data), Col("Name", Str), Col("CharacterEncodingType", U8), Col("EventTable", Data),
    Col("ActionTrackTable", Data), Col("KcfReferenceTable", Data), Col("WaveformExtensionDataTable", Data),
    Col("BeatSyncInfoTable", Data), Col("CuePriorityType", U8), Absent(Col("NumCueLimit", U16), 0),
    // Older formats keep the places of later tables with reserved columns.
    Since(K130, "TrackCommandTable", Data), Before(K130, "R17", U8),
    Since(K130, "SynthCommandTable", Data), Before(K130, "R16", U8),
    Since(K130, "TrackEventTable", Data), Before(K130, "R15", U8),
    Since(K130, "SeqParameterPalletTable", Data), Before(K130, "R14", U8),
    Since(K130, "TrackParameterPalletTable", Data), Before(K130, "R13", U8),
    Since(K130, "SynthParameterPalletTable", Data), Before(K130, "R12", U8),
    Since(K130, "SoundGeneratorTable", Data), Before(K130, "R11", U8),
    Since(K135, "InstrumentPluginTrackTable", Data), Before(K135, "R10", U8),
    Since(K135, "InstrumentPluginParameterTable", Data), Before(K135, "R9", U8),
    Since(K135, "LipsMorphTable", Data), Before(K135, "R8", U8),
    Since(K137, "ProjectKey", Data), Before(K137, "R7", U8),
    Since(K135, "SoundInstruments", Data), Before(K135, "R6", U8),
    Since(K135, "SoundProgramBankKey", Data), Before(K135, "R5", U8),
    Since(K135, "MIDITrackTable", Data), Before(K135, "R4", U8),
    Since(K137, "SoundProgramBankCommandTable", Data), Between(K135, K137, "R34", U8), Before(K135, "R3", U8),
    Since(K142, "ParameterAction", Data), Between(K137, K142, "R34", U8), Before(K137, "R3", U8),
    Since(K142, "ParameterActionCondition", Data), Between(K137, K142, "R33", U8), Before(K137, "R2", U8),
    Since(K142, "StopAction", Data), Between(K137, K142, "R32", U8), Before(K137, "R1", U8),
    Since(K137, "R31", U8), Since(K137, "R30", U8), Since(K137, "R29", U8), Since(K137, "R28", U8),
    Since(K137, "R27", U8), Since(K137, "R26", U8), Since(K137, "R25", U8), Since(K137, "R24", U8),
    Since(K137, "R23", U8), Since(K137, "R22", U8), Since(K137, "R21", U8), Since(K137, "R20", U8),
    Since(K137, "R19", U8), Since(K137, "R18", U8), Since(K137, "R17", U8), Since(K137, "R16", U8),
    Since(K137, "R15", U8), Since(K137, "R14", U8), Since(K137, "R13", U8), Since(K137, "R12", U8),
    Since(K137, "R11", U8), Since(K137, "R10", U8), Since(K137, "R9", U8), Since(K137, "R8", U8),
    Since(K137, "R7", U8), Since(K137, "R6", U8), Since(K137, "R5", U8), Since(K137, "R4", U8),
    Since(K137, "R3", U8), Since(K137, "R2", U8), Since(K137, "R1", U8), Col("R0", U8),
    Col("PaddingArea", Data), Col("StreamKwbTocWork", Data), Col("StreamKwbAfs2Header", Data),
};

constexpr QivKestoExColumn kCue[] = {
    Absent(Col("CueId", U32), kNoId),     Col("ReferenceType", U8),       Col("ReferenceIndex", U16),
    Col("UserData", Str),  Absent(Col("Worksize", U16), 0),           Col("TavenControlMap", Data),
    Col("Length", U32),    Col("NumTavenControlMaps", U8), Col("HeaderVisibility", U8),
    Absent(Since(K135, "NumRelatedWaveforms", U16), 0),
};

constexpr QivKestoExColumn kCueName[] = {Col("CueName", Str), Col("CueIndex", U16)};

constexpr QivKestoExColumn kWaveform[] = {
    Col("MemoryKwbId", U16),
    Col("EncodeType", U8),
    Col("Streaming", U8),
    Col("NumChannels", U8),
    Col("LoopFlag", U8),
    Since(K141, "SamplingRate", U32),
    Before(K141, "SamplingRate", U16),
    Col("NumSamples", U32),
    Col("ExtensionData", U16),
    Col("StreamKwbPortNo", U16),
    Col("StreamKwbId", U16),
    Col("LipMorthIndex", U16),
    Since(K142, "ChConfig", U32),
    Since(K1421, "HrtfType", U8),
};

constexpr QivKestoExColumn kGlobalTavenReference[] = {Col("Name", Str)};

constexpr QivKestoExColumn kSynth[] = {
    Col("Type", U8),
    Col("VoiceLimitGroupName", Str),
    Col("CommandIndex", U16),
    Col("ReferenceItems", Data),
    Col("LocalTavens", Data),
    Col("GlobalTavenStartIndex", U16),
    Absent(Col("GlobalTavenNumRefs", U16), 0),
    Absent(Col("ControlWorkArea1", U16), 0),
    Absent(Col("ControlWorkArea2", U16), 0),
    Col("TrackValues", Data),
    Col("ParameterPallet", U16),
    Col("ActionTrackStartIndex", U16),
    Absent(Col("NumActionTracks", U16), 0),
    Preview("Guid", Data),
};

constexpr QivKestoExColumn kSequence[] = {
    Absent(Col("PlaybackRatio", U16), 0),
    Absent(Col("NumTracks", U16), 0),
    Col("TrackIndex", Data),
    Col("CommandIndex", U16),
    Col("LocalTavens", Data),
    Col("GlobalTavenStartIndex", U16),
    Absent(Col("GlobalTavenNumRefs", U16), 0),
    Col("ParameterPallet", U16),
    Col("ActionTrackStartIndex", U16),
    Absent(Col("NumActionTracks", U16), 0),
    Col("TrackValues", Data),
    Col("Type", U8),
    Absent(Col("ControlWorkArea1", U16), 0),
    Since(K140, "NumPlaybackTrackNoHistories", Data),
    Before(K140, "ControlWorkArea2", U16),
    Since(K135, "InstPluginTrackStartIndex", U16),
    Absent(Since(K135, "NumInstPluginTracks", U16), 0),
    Since(K142, "MIDITrackStartIndex", U16),
    Absent(Since(K142, "NumMIDITracks", U16), 0),
    Since(K142, "WatchActionStartIndex", U16),
    Absent(Since(K142, "NumWatchAction", U16), 0),
    Since(K142, "StopActionStartIndex", U16),
    Absent(Since(K142, "NumStopAction", U16), 0),
    Preview("Guid", Data),
};

constexpr QivKestoExColumn kTrack[] = {
    Col("EventIndex", U16),
    Col("CommandIndex", U16),
    Col("LocalTavens", Data),
    Col("GlobalTavenStartIndex", U16),
    Absent(Col("GlobalTavenNumRefs", U16), 0),
    Col("ParameterPallet", U16),
    Col("TargetType", U8),
    Col("TargetName", Str),
    Absent(Col("TargetId", U32), kNoId),
    Col("TargetKcbName", Str),
    Col("Scope", U8),
    Col("TargetTrackNo", U16),
    Since(K142, "BeatSyncLabel", U16),
    Since(K143, "TargetIdentificationCondition", U8),
    Preview("Guid", Data),
};

constexpr QivKestoExColumn kBlockSequence[] = {
    Absent(Col("PlaybackRatio", U16), 0),
    Absent(Col("NumTracks", U16), 0),
    Col("TrackIndex", Data),
    Col("CommandIndex", U16),
    Absent(Col("NumBlocks", U16), 0),
    Col("BlockIndex", Data),
    Col("LocalTavens", Data),
    Col("GlobalTavenStartIndex", U16),
    Absent(Col("GlobalTavenNumRefs", U16), 0),
    Col("ParameterPallet", U16),
    Col("TrackValues", Data),
    Col("Type", U8),
    Absent(Col("ControlWorkArea1", U16), 0),
    Col("NumPlaybackTrackNoHistories", Data),
    Since(K142, "WatchActionStartIndex", U16),
    Absent(Since(K142, "NumWatchAction", U16), 0),
    Since(K142, "StopActionStartIndex", U16),
    Absent(Since(K142, "NumStopAction", U16), 0),
    Preview("Guid", Data),
};

constexpr QivKestoExColumn kBlock[] = {
    Absent(Col("NumTracks", U16), 0),
    Col("TrackIndex", Data),
    Col("Dummy_16", U16),
    Col("PlaybackType", U8),
    Absent(Col("NumLoops", U16), 0),
    Col("TransitionTiming", U8),
    Absent(Col("TransitionTimingValue", U16), 0),
    Col("JumpPreviousBehavior", U8),
    Col("JumpDestination", U8),
    Col("Name", U16),
    Col("Length", U32),
    Col("StartPosition", U32),
    Col("Tavens", Data),
    Col("ActionTrackStartIndex", U16),
    Absent(Col("NumActionTracks", U16), 0),
    Absent(Col("NumDestinationBlocks", U16), 0),
    Col("DestinationBlocks", Data),
    Col("DestinationBlockValues", Data),
    Col("LastTransitionBlockNo", U16),
    Since(K131, "TransitionMode", U8),
    Absent(Since(K135, "LengthUs", U16), 0),
    Absent(Since(K135, "StartPositionUs", U16), 0),
    Absent(Since(K142, "NumNoTransitionAllowedBlock", U16), 0),
    Since(K142, "NoTransitionAllowedBlocks", Data),
    Preview("Guid", Data),
};

constexpr QivKestoExColumn kOutsideLink[] = {
    Absent(Col("Id", U32), kNoId),
    Col("StringIndex", U16),
    Col("KcbNameStringIndex", U16),
};

constexpr QivKestoExColumn kKcfReference[] = {
    Col("Type", U8),
    Col("Name", Str),
    Col("Name2", Str),
    Col("Id", U32),
};

constexpr QivKestoExColumn kWaveformExtension[] = {Col("LoopStart", U32), Col("LoopEnd", U32)};

constexpr QivKestoExColumn kBeatSyncInfo[] = {
    Col("Bpm", F32),
    Col("NumBeats", S32),
    Col("BeatDenominator", S32),
    Col("SyncBeatFlags", U32),
    Col("Non", U32),
    Col("Non", U32),
    Col("Non", U32),
    Since(K1401, "StartTime", U64),
    Since(K1401, "EndTime", U64),
    Absent(Since(K142, "NumWaitStartAction", S32), 1),
    Absent(Since(K142, "EnableCallback", U8), 1),
    Since(K142, "Label", U16),
};

constexpr QivKestoExColumn kParameterActionCondition[] = {
    Col("ParameterType", U16),
    Col("Value", F32),
    Col("Operator", U8),
    Col("Logic", U8),
};

// The target that parameter and stop actions share, in their order.
constexpr std::array<QivKestoExColumn, 7> kActionTarget = {{
    Col("ActionType", U16),
    Col("TargetType", U8),
    Col("TargetName", Str),
    Absent(Col("TargetID", U32), kNoId),
    Col("TargetKcbName", Str),
    Col("TargetScope", U8),
    Col("TargetTrackNo", U16),
}};

constexpr auto kParameterAction = Join(kActionTarget, std::array<QivKestoExColumn, 5>{{
                                                          Col("TriggerCondStart", U16),
                                                          Absent(Col("TriggerCondLength", U16), 0),
                                                          Col("ResetCondStart", U16),
                                                          Absent(Col("ResetCondLength", U16), 0),
                                                          Col("OutOfBoundsReset", U8),
                                                      }});

constexpr QivKestoExColumn kSoundGenerator[] = {Col("Type", U8), Col("Frequency", F32)};

// The instance index rides along where the binary carries the plug-in.
constexpr QivKestoExColumn kInstrumentPluginTrack[] = {
    Col("EventIndex", U16),          Col("CommandIndex", U16),      Col("PluginName", Str),
    Col("LocalTavens", Data),        Absent(Col("NumConfigParameters", U16), 0), Col("ConfigParameters", Data),
    Absent(Col("NumParameters", U16), 0),       Preview("Guid", Data),         Preview("PluginIndex", U32),
};

constexpr QivKestoExColumn kInstrumentPluginParameter[] = {
    Col("Type", U8), Col("Index", U16), Col("Controls", Data), Col("Destinations", Data), Col("Curve", Data),
};

constexpr QivKestoExColumn kMidiTrack[] = {
    Col("EventIndex", U16),      Col("CommandIndex", U16),       Col("LocalTavens", Data),
    Col("GlobalTavenStartIndex", U16), Absent(Col("GlobalTavenNumRefs", U16), 0), Col("ParameterPallet", U16),
    Absent(Col("TPQN", U16), 0),            Absent(Col("SoundProgramNo", U16), 0),     Absent(Col("ChannelNo", U16), 0),
    Preview("Guid", Data),
};

constexpr QivKestoExColumn kStreamKwb[] = {Col("Name", Str), Col("Hash", Data)};
constexpr QivKestoExColumn kStreamKwbHeader[] = {Col("Header", Data)};
const QivKestoExTableColumns kStreamKwbHeaderTable = Table("StreamKwbHeader", kStreamKwbHeader);

const QivKestoExTableColumns kKcbHeaderTable = Table("Header", kKcbHeader);

// In the order of QIVKESTOEX_KCB_TABLE_*.
const QivKestoExTableColumns kKcbTables[QIVKESTOEX_KCB_TABLE_COUNT] = {
    Table("Cue", kCue),
    Table("CueName", kCueName),
    Table("Waveform", kWaveform),
    Table("Taven", kTaven),
    Table("Graph", kGraph),
    Table("GlobalTavenReference", kGlobalTavenReference),
    Table("Synth", kSynth),
    Table("Sequence", kSequence),
    Table("Track", kTrack),
    Table("ActionTrack", kTrack),
    Table("BlockSequence", kBlockSequence),
    Table("Block", kBlock),
    Table("Strings", kStringValue),
    Table("OutsideLink", kOutsideLink),
    Table("KcfReference", kKcfReference),
    Table("WaveformExtensionData", kWaveformExtension),
    Table("BeatSyncInfo", kBeatSyncInfo),
    Table("ParameterActionCondition", kParameterActionCondition, K142),
    Table("ParameterAction", kParameterAction, K142),
    Table("StopAction", kActionTarget, K142),
    Table("AutoModulation", kAutoModulation),
    Table("SoundGenerator", kSoundGenerator),
    Table("InstPluginTrack", kInstrumentPluginTrack, K135),
    Table("InstrumentPluginParameterTable", kInstrumentPluginParameter, K135),
    Table("MIDITrack", kMidiTrack, K135),
    Table("Command", kCommand),
    Table("Command", kCommand),
    Table("Command", kCommand),
    Table("Command", kCommand),
    Table("Command", kCommand),
    Table("Command", kCommand),
    Table("Command", kCommand),
    Table("Command", kCommand),
    Table("StreamKwb", kStreamKwb),
};

// ---- The configuration ----

constexpr QivKestoExColumn kKcfHeader[] = {
    Col("FileIdentifier", U32), Col("Size", U32), Col("Version", U32), Col("Type", U8), Col("Target", U8),
    Col("Md5Hash", Data), Col("VoiceLimitGroupTable", Data), Col("VoiceLimitGroupWork", Data),
    Col("DspSettingTable", Data), Col("BusTable", Data), Col("DspFxTable", Data), Col("BusLinkTable", Data),
    Col("TavenControlNameTable", Data), Col("GlobalTavenTable", Data), Col("GraphTable", Data),
    Col("GlobalTavenNameTable", Data), Col("AutoModulationTable", Data), Col("CategoryTable", Data),
    Col("CategoryNameTable", Data), Col("CommandTable", Data), Col("KavunTable", Data),
    Col("VersionString", Str), Col("CueLimitWorkTable", Data), Absent(Col("NumCueLimitListWorks", U16), 0),
    Absent(Col("NumCueLimitNodeWorks", U16), 0), Col("TavenTable", Data), Col("Name", Str), Col("GameVariableTable", Data),
    Col("GameVariableNameTable", Data), Col("SnapshotBackupWork", Data), Col("DspSettingSnapshotTable", Data),
    Col("CategoriesParPlayback", U8), Col("CharacterEncodingType", U8), Col("LinkedCueCategoryLimitFlag", U8),
    Col("SelectorTable", Data), Col("StringValueTable", Data), Col("TavenControlIdTable", Data),
    Col("PreReadTime", U32), Col("BusNameTable", Data), Col("BusNameActiveWork", Data),
    Col("BusNameIndexListForTavenGraphType", Data), Col("RegistrationOption", Data), Col("Impulses", Data),
    // Older formats keep the places of later tables with reserved columns.
    Since(F126, "ProjectKey", Data), Before(F126, "R20", U8),
    Since(F126, "ImpulsesWork", Data), Before(F126, "R19", U8),
    Since(F126, "MixerTavenTable", Data), Before(F126, "R18", U8),
    Since(F126, "MixerTavenGraphTable", Data), Before(F126, "R17", U8),
    Since(F126, "LinkedCueSheetLimitFlag", U8), Before(F126, "R16", U8),
    Since(F128, "OutputPortTable", Data), Before(F128, "R15", U8),
    Since(F1313, "ChConfigTable", Data), Before(F1313, "R14", U8),
    Since(F1313, "BehaviorAtKcfRegistration", Data), Before(F1313, "R13", U8),
    Col("R12", U8), Col("R11", U8), Col("R10", U8), Col("R9", U8), Col("R8", U8), Col("R7", U8), Col("R6", U8),
    Col("R5", U8), Col("R4", U8), Col("R3", U8), Col("R2", U8), Col("R1", U8), Col("R0", U8),
};

constexpr QivKestoExColumn kVoiceLimitGroup[] = {Col("GroupName", Str), Col("MaxNumbers", U8)};

constexpr QivKestoExColumn kDspSetting[] = {
    Col("Name", Str),
    Col("StartIndex", U16),
    Col("NumBuses", U8),
    Col("StartExtendBusIndex", U16),
    Col("NumExtendBuses", U8),
    Absent(Col("SnapshotStartIndex", U16), 0),
    Absent(Col("NumSnapshots", U16), 0),
    Col("SnapshotWorkSize", U16),
    Absent(Since(F126, "NumMixerTavens", U16), 0),
    Absent(Since(F126, "MixerTavenStartIndex", U16), 0),
};

constexpr QivKestoExColumn kDspSettingSnapshot[] = {
    Col("Name", Str), Col("StartIndex", U16), Col("NumBuses", U8), Col("StartExtendBusIndex", U16),
    Col("NumExtendBuses", U8),
};

constexpr QivKestoExColumn kBus[] = {
    Absent(Col("BusNo", U16), 0),       Absent(Col("Volume", F32), 1.0),        Col("Pan3dVolume", F32),
    Col("Pan3dAngle", F32),  Col("Pan3dDistance", F32), Absent(Col("StartFxIndex", U16), 0),
    Col("NumFxs", U8),       Absent(Col("StartBusLinkIndex", U16), 0), Col("NumBusLinks", U8),
    Absent(Col("BackupWorkOffset", U16), 0), Col("BusNameIndex", U16),
};

constexpr QivKestoExColumn kDspFx[] = {
    Col("FxType", U8),
    Col("Parameters", Data),
    Absent(Col("BackupWorkOffset", U16), 0),
    Col("SrType", U8),
    Since(F1201, "DspName", Str),
    Absent(Since(F1201, "NumConfigParameters", U16), 0),
    Since(F1201, "ConfigParameters", Data),
    Absent(Since(F1201, "NumParameters", U16), 0),
    Since(F1201, "Bypass", U8),
    Absent(Since(F1201, "PluginType", U8), 1),
};

constexpr QivKestoExColumn kBusLink[] = {
    Col("Type", U8), Col("SendLevel", F32), Col("SendBusNo", U16), Absent(Col("BackupWorkOffset", U16), 0),
    Col("BusNameIndex", U16),
};

constexpr QivKestoExColumn kTavenControl[] = {Col("TavenControlName", Str), Col("TavenControlId", U16)};
constexpr QivKestoExColumn kTavenName[] = {Col("Name", Str), Col("Index", U16)};

constexpr QivKestoExColumn kCategory[] = {
    Absent(Col("Id", U32), kNoId), Col("GroupIndex", U16), Col("CommandIndex", U16),   Col("TavenControlMap", Data),
    Col("NumTavenControlMaps", U8), Col("Tavens", Data), Col("ParameterPallet", U16),
};

constexpr QivKestoExColumn kKavun[] = {
    Col("Src", U16),
    Col("Dest", U16),
    Absent(Col("DecrementTime", U16), 0),
    Absent(Col("IncrementTime", U16), 0),
    Col("Level", F32),
    Col("HoldType", U8),
    Absent(Col("HoldTime", U16), 0),
    Col("CountPausingCue", U8),
    Col("ParameterId", U16),
    Col("StartCurveType", U8),
    Col("StartCurveStrength", U8),
    Col("EndCurveType", U8),
    Col("EndCurveStrength", U8),
    Since(F1201, "KAVUNName", Str),
    Since(F128, "TargetType", U8),
};

constexpr QivKestoExColumn kGameVariable[] = {Col("Id", U16), Col("DefaultValue", F32)};

constexpr QivKestoExColumn kSelector[] = {
    Col("Name", Str), Absent(Col("NumLabels", U16), 0), Col("LabelStartIndex", U16), Col("GlobalLabelIndex", U16),
};

constexpr QivKestoExColumn kBusIdList[] = {Col("Id", U16)};

constexpr QivKestoExColumn kRegistrationOptions[] = {
    Col("MaxVirtualVoices", S32),
    Col("MaxParameterBlocks", S32),
    Col("MaxSequences", S32),
    Col("MaxTracks", S32),
    Col("MaxTrackItems", S32),
    Col("MaxPitch", F32),
    Col("MaxFaders", S32),
    Col("XpamxOmitFlag", U8),
    Col("XpamxNumMixers", S32),
    Col("XpamxMaxVoices", S32),
    Col("XpamxMaxInputChannels", S32),
    Col("XpamxMaxSamplingRate", S32),
    Col("XpamxOutputChannels", S32),
    Col("XpamxOutputSamplingRate", S32),
    Col("DefaultDspBusSettingName", Str),
    Since(F1313, "MaxAmbisonicsChConfig", S32),
};

// Impulse responses were raw samples before 1.26 and frequency blocks since.
constexpr QivKestoExColumn kImpulses[] = {
    Col("Name", Str),
    Col("Channels", U8),
    Before(F126, "Samples", U32),
    Col("SamplingRate", U32),
    Absent(Since(F126, "NumBlocks", U16), 0),
    Before(F126, "Format", U8),
    Since(F126, "FreqData", Data),
    Before(F126, "RawData", Data),
};

constexpr QivKestoExColumn kMixerTaven[] = {
    Col("ControlId", U16),  Col("GraphIndexes", Data), Col("DefaultControl", F32),
    Absent(Since(F128, "ControlType", U8), 1), Preview("Guid", Data), Preview("PreviewWork", U8),
};

constexpr QivKestoExColumn kMixerTavenGraph[] = {
    Absent(Col("Type", U16), 0),  Col("Controls", Data),  Col("Destinations", Data), Col("Curve", Data),
    Absent(Col("BusNo", U16), 0), Col("BusSendNo", U16),  Col("ControlWorkArea", F32), Col("DestinationWorkArea", F32),
};

constexpr QivKestoExColumn kOutputPort[] = {
    Col("Name", Str),
    Col("OutputPortType", U8),
    Col("MonauralMixFlag", U8),
    Since(F133, "DefaultMixerName", Str),
};

constexpr QivKestoExColumn kChConfig[] = {Col("NumChannnels", U8), Col("ChannelConfig", U32)};

constexpr QivKestoExColumn kBehaviorAtRegistration[] = {
    Absent(Col("Type", U16), 0),
    Col("OptionCommands", Data),
    Col("Work", U64),
};

const QivKestoExTableColumns kKcfHeaderTable = Table("Header", kKcfHeader);

// In the order of QIVKESTOEX_KCF_TABLE_*.
const QivKestoExTableColumns kKcfTables[QIVKESTOEX_KCF_TABLE_COUNT] = {
    Table("VoiceLimitGroup", kVoiceLimitGroup),
    Table("DspSetting", kDspSetting),
    Table("DspSettingSnapshot", kDspSettingSnapshot),
    Table("Bus", kBus),
    Table("DspFx", kDspFx),
    Table("BusLink", kBusLink),
    Table("TavenControlName", kTavenControl),
    Table("TavenControlId", kTavenControl),
    Table("GlobalTaven", kTaven),
    Table("TavenName", kTavenName),
    Table("Taven", kTaven),
    Table("Graph", kGraph),
    Table("AutoModulation", kAutoModulation),
    Table("Category", kCategory),
    Table("CategoryName", kTavenName),
    Table("Command", kCommand),
    Table("Kavun", kKavun),
    Table("GameVariable", kGameVariable),
    Table("GameVariableName", kTavenName),
    Table("Selector", kSelector),
    Table("Strings", kStringValue),
    Table("BusName", kStringValue),
    Table("BusIdListForTavenControl", kBusIdList),
    Table("RegistrationOptions", kRegistrationOptions),
    Table("Impulses", kImpulses, F123),
    Table("MixerTaven", kMixerTaven),
    Table("MixerTavenGraph", kMixerTavenGraph),
    Table("OutputPort", kOutputPort, F128),
    Table("ChConfig", kChConfig, F1313),
    Table("BehaviorAtKcfRegistration", kBehaviorAtRegistration, F1313),
};

const QivKestoExTableColumns kNoTable = {"", 0, nullptr, 0};

} // namespace

bool qivKestoEx_VersionHasColumn(const QivKestoExColumn& column, std::uint32_t version)
{
    return !column.previewOnly && version >= column.since && (column.before == 0 || version < column.before);
}

const char* qivKestoEx_TypeName(std::int32_t type)
{
    static const char* const names[] = {"U8",  "S8",    "U16",    "S16",    "U32",  "S32", "U64",
                                        "S64", "FLOAT", "DOUBLE", "STRING", "DATA", "GUID"};
    return type >= 0 && type <= QIVUTF_TYPE_GUID ? names[type] : "unknown";
}

namespace {

void VersionText(std::uint32_t version, char* text, std::size_t room)
{
    // Two decimal digits a byte.
    const auto part = [version](int shift) {
        const std::uint32_t byte = (version >> shift) & 0xFF;
        return static_cast<int>((byte >> 4) * 10 + (byte & 0x0F));
    };
    qivStr_Format(text, room, "%d.%02d.%d.%d", part(24), part(16), part(8), part(0));
}

} // namespace

const char* qivKestoEx_CheckVersion(QivUtfHn header, std::uint32_t newest, std::uint32_t* version, char* text,
                                    std::size_t room)
{
    *version = 0;
    const std::int32_t column = qivUtf_FindColumn(header, "Version");
    if (column < 0) {
        // Without it the file would pass for the oldest format.
        qivStr_Format(text, room, "its table \"Header\" has no column \"Version\"");
        return text;
    }
    const std::int32_t type = qivUtf_GetColumnType(header, column);
    std::int64_t value = 0;
    if (type != QIVUTF_TYPE_U32 || qivUtf_GetInteger(header, 0, column, &value) == 0) {
        qivStr_Format(text, room, "its table \"Header\" has column \"Version\" of type %s, not U32",
                      qivKestoEx_TypeName(type));
        return text;
    }
    *version = static_cast<std::uint32_t>(value);
    // A build whose format version is left unset writes all ones, the
    // newest format.
    if (*version > newest && *version != QIVKESTOEX_VERSION_UNSET) {
        char claimed[24];
        char known[24];
        VersionText(*version, claimed, sizeof claimed);
        VersionText(newest, known, sizeof known);
        qivStr_Format(text, room, "its format version %s is newer than this runtime reads (%s)", claimed, known);
        return text;
    }
    return nullptr;
}

const char* qivKestoEx_CheckColumns(const QivKestoExTableColumns& columns, QivUtfHn table, std::uint32_t version,
                                    const char* name, char* text, std::size_t room)
{
    if (table == nullptr || version < columns.since)
        return nullptr;
    for (std::size_t c = 0; c < columns.count; ++c) {
        const QivKestoExColumn& column = columns.columns[c];
        const std::int32_t at = qivUtf_FindColumn(table, column.name);
        if (at < 0) {
            if (!qivKestoEx_VersionHasColumn(column, version))
                continue;
            qivStr_Format(text, room, "its table \"%s\" has no column \"%s\"", name, column.name);
            return text;
        }
        // A name the list gives twice may have a type of each.
        const std::int32_t type = qivUtf_GetColumnType(table, at);
        bool listed = false;
        for (std::size_t other = 0; other < columns.count && !listed; ++other)
            listed = columns.columns[other].type == type && std::strcmp(columns.columns[other].name, column.name) == 0;
        if (!listed) {
            qivStr_Format(text, room, "its table \"%s\" has column \"%s\" of type %s, not %s", name, column.name,
                          qivKestoEx_TypeName(type), qivKestoEx_TypeName(column.type));
            return text;
        }
    }
    return nullptr;
}

const char* qivKestoEx_CheckUnopenedColumns(const QivKestoExTableColumns& columns, const void* bytes,
                                            std::int64_t size, const std::uint32_t* version, const char* name,
                                            char* text, std::size_t room)
{
    std::int32_t type = 0;
    const char* found = nullptr;
    for (std::int32_t c = 0; qivUtf_ReadColumnDescription(bytes, size, c, &type, &found) != 0; ++c) {
        if (found == nullptr)
            continue;
        // A name listed for several versions takes the type of the file's.
        const QivKestoExColumn* wanted = nullptr;
        bool listed = false;
        for (std::size_t k = 0; k < columns.count && !listed; ++k) {
            const QivKestoExColumn& column = columns.columns[k];
            if (std::strcmp(column.name, found) != 0 ||
                (version != nullptr && !column.previewOnly && !qivKestoEx_VersionHasColumn(column, *version)))
                continue;
            wanted = &column;
            listed = column.type == type;
        }
        if (wanted != nullptr && !listed) {
            qivStr_Format(text, room, "its table \"%s\" has column \"%s\" of type %s, not %s", name, wanted->name,
                          qivKestoEx_TypeName(type), qivKestoEx_TypeName(wanted->type));
            return text;
        }
    }
    return nullptr;
}

const char* qivKestoEx_ReadUnopenedText(const QivKestoExTableColumns& columns, const void* bytes, std::int64_t size,
                                        const char* name)
{
    // Headers have about a hundred and twenty columns.
    constexpr std::int32_t kMostColumns = 512;
    std::int64_t widths[kMostColumns];
    std::int32_t wanted = -1;
    std::int32_t count = 0;
    std::int32_t type = 0;
    const char* found = nullptr;
    for (; count < kMostColumns && qivUtf_ReadColumnDescription(bytes, size, count, &type, &found) != 0; ++count) {
        std::int64_t width = qivUtf_GetTypeWidth(type);
        if (found != nullptr) {
            // A listed column takes the width it was written with: the
            // description's type when the list gives it, else the one width
            // all the list's types of the name share.
            std::int64_t listed = -1;
            bool described = false;
            for (std::size_t k = 0; k < columns.count; ++k) {
                const QivKestoExColumn& column = columns.columns[k];
                if (std::strcmp(column.name, found) != 0)
                    continue;
                described = described || column.type == type;
                const std::int64_t own = qivUtf_GetTypeWidth(column.type);
                listed = listed == -1 || listed == own ? own : -2;
            }
            if (!described && listed != -1)
                width = listed;
            if (wanted < 0 && std::strcmp(found, name) == 0)
                wanted = count;
        }
        widths[count] = width;
    }
    return wanted >= 0 ? qivUtf_ReadUnopenedText(bytes, size, wanted, widths, count) : nullptr;
}

const char* qivKestoEx_CheckCellsInReach(QivUtfHn table, const char* name, char* text, std::size_t room)
{
    const std::int32_t rows = qivUtf_GetNumRows(table);
    const std::int32_t columns = qivUtf_GetNumColumns(table);
    for (std::int32_t c = 0; c < columns; ++c) {
        const std::int32_t type = qivUtf_GetColumnType(table, c);
        if (type != QIVUTF_TYPE_STRING && type != QIVUTF_TYPE_DATA)
            continue;
        // A constant cell is the same in every row.
        const std::int32_t checked = qivUtf_IsConstantColumn(table, c) != 0 ? std::min(rows, 1) : rows;
        for (std::int32_t r = 0; r < checked; ++r) {
            if (qivUtf_IsCellInReach(table, r, c) != 0)
                continue;
            const char* column = qivUtf_GetColumnName(table, c);
            qivStr_Format(text, room, "row %d of \"%s\": \"%s\" %s", r, name, column != nullptr ? column : "?",
                          type == QIVUTF_TYPE_STRING ? "is a text out of reach" : "is data out of reach");
            return text;
        }
    }
    return nullptr;
}

const QivKestoExTableColumns& qivKestoExKcb_HeaderColumns()
{
    return kKcbHeaderTable;
}

const QivKestoExTableColumns& qivKestoExKcb_TableColumns(std::int32_t table)
{
    return table >= 0 && table < QIVKESTOEX_KCB_TABLE_COUNT ? kKcbTables[table] : kNoTable;
}

const QivKestoExTableColumns& qivKestoExKcb_StreamKwbHeaderColumns()
{
    return kStreamKwbHeaderTable;
}

const QivKestoExTableColumns& qivKestoExKcf_HeaderColumns()
{
    return kKcfHeaderTable;
}

const QivKestoExTableColumns& qivKestoExKcf_TableColumns(std::int32_t table)
{
    return table >= 0 && table < QIVKESTOEX_KCF_TABLE_COUNT ? kKcfTables[table] : kNoTable;
}
