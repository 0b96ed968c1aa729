#include "build/tables/KcbSchemas.h"

#include <utility>

namespace Qivx::Zel2::TomToBinary {

namespace {

using K131 = KcbVersion<1, 31, 0, 0>;
using K135 = KcbVersion<1, 35, 0, 0>;
using K140 = KcbVersion<1, 40, 0, 0>;
using K1401 = KcbVersion<1, 40, 1, 0>;
using K141 = KcbVersion<1, 41, 0, 0>;
using K142 = KcbVersion<1, 42, 0, 0>;
using K1421 = KcbVersion<1, 42, 1, 0>;
using K143 = KcbVersion<1, 43, 0, 0>;

ConditionIF PreviewOnly(const char* name, std::uint32_t type)
{
    return ConditionIF(IsPreviewBinary(), UtfField(name, type));
}

UtfTableSchema MakeTrackLayout(const char* tableName)
{
    return UtfTableSchema(tableName, UtfField("EventIndex", kUtfUint16), UtfField("CommandIndex", kUtfUint16),
                          UtfField("LocalTavens", kUtfData), UtfField("GlobalTavenStartIndex", kUtfUint16),
                          UtfField("GlobalTavenNumRefs", kUtfUint16), UtfField("ParameterPallet", kUtfUint16),
                          UtfField("TargetType", kUtfUint8), UtfField("TargetName", kUtfString),
                          UtfField("TargetId", kUtfUint32), UtfField("TargetKcbName", kUtfString),
                          UtfField("Scope", kUtfUint8), UtfField("TargetTrackNo", kUtfUint16),
                          ColumnSince<K142>("BeatSyncLabel", kUtfUint16),
                          ColumnSince<K143>("TargetIdentificationCondition", kUtfUint8), PreviewOnly("Guid", kUtfData));
}

} // namespace

const UtfTableSchema& CueSchema()
{
    static const UtfTableSchema schema("Cue", UtfField("CueId", kUtfUint32), UtfField("ReferenceType", kUtfUint8),
                                       UtfField("ReferenceIndex", kUtfUint16), UtfField("UserData", kUtfString),
                                       UtfField("Worksize", kUtfUint16), UtfField("TavenControlMap", kUtfData),
                                       UtfField("Length", kUtfUint32), UtfField("NumTavenControlMaps", kUtfUint8),
                                       UtfField("HeaderVisibility", kUtfUint8),
                                       ColumnSince<K135>("NumRelatedWaveforms", kUtfUint16));
    return schema;
}

const UtfTableSchema& CueNameSchema()
{
    static const UtfTableSchema schema("CueName", UtfField("CueName", kUtfString), UtfField("CueIndex", kUtfUint16));
    return schema;
}

const UtfTableSchema& WaveformSchema()
{
    static const UtfTableSchema schema(
        "Waveform", UtfField("MemoryKwbId", kUtfUint16), UtfField("EncodeType", kUtfUint8),
        UtfField("Streaming", kUtfUint8), UtfField("NumChannels", kUtfUint8), UtfField("LoopFlag", kUtfUint8),
        ConditionIF(GreaterEQThan<K141>(), UtfField("SamplingRate", kUtfUint32), UtfField("SamplingRate", kUtfUint16)),
        UtfField("NumSamples", kUtfUint32), UtfField("ExtensionData", kUtfUint16),
        UtfField("StreamKwbPortNo", kUtfUint16), UtfField("StreamKwbId", kUtfUint16),
        UtfField("LipMorthIndex", kUtfUint16), ColumnSince<K142>("ChConfig", kUtfUint32),
        ColumnSince<K1421>("HrtfType", kUtfUint8));
    return schema;
}

const UtfTableSchema& SynthSchema()
{
    static const UtfTableSchema schema(
        "Synth", UtfField("Type", kUtfUint8), UtfField("VoiceLimitGroupName", kUtfString),
        UtfField("CommandIndex", kUtfUint16), UtfField("ReferenceItems", kUtfData), UtfField("LocalTavens", kUtfData),
        UtfField("GlobalTavenStartIndex", kUtfUint16), UtfField("GlobalTavenNumRefs", kUtfUint16),
        UtfField("ControlWorkArea1", kUtfUint16), UtfField("ControlWorkArea2", kUtfUint16),
        UtfField("TrackValues", kUtfData), UtfField("ParameterPallet", kUtfUint16),
        UtfField("ActionTrackStartIndex", kUtfUint16), UtfField("NumActionTracks", kUtfUint16),
        PreviewOnly("Guid", kUtfData));
    return schema;
}

const UtfTableSchema& SoundGeneratorSchema()
{
    static const UtfTableSchema schema("SoundGenerator", UtfField("Type", kUtfUint8),
                                       UtfField("Frequency", kUtfFloat32));
    return schema;
}

const UtfTableSchema& KcfReferenceSchema()
{
    static const UtfTableSchema schema("KcfReference", UtfField("Type", kUtfUint8), UtfField("Name", kUtfString),
                                       UtfField("Name2", kUtfString), UtfField("Id", kUtfUint32));
    return schema;
}

const UtfTableSchema& OutsideLinkSchema()
{
    static const UtfTableSchema schema("OutsideLink", UtfField("Id", kUtfUint32), UtfField("StringIndex", kUtfUint16),
                                       UtfField("KcbNameStringIndex", kUtfUint16));
    return schema;
}

const UtfTableSchema& SequenceSchema()
{
    static const UtfTableSchema schema(
        "Sequence", UtfField("PlaybackRatio", kUtfUint16), UtfField("NumTracks", kUtfUint16),
        UtfField("TrackIndex", kUtfData), UtfField("CommandIndex", kUtfUint16), UtfField("LocalTavens", kUtfData),
        UtfField("GlobalTavenStartIndex", kUtfUint16), UtfField("GlobalTavenNumRefs", kUtfUint16),
        UtfField("ParameterPallet", kUtfUint16), UtfField("ActionTrackStartIndex", kUtfUint16),
        UtfField("NumActionTracks", kUtfUint16), UtfField("TrackValues", kUtfData), UtfField("Type", kUtfUint8),
        UtfField("ControlWorkArea1", kUtfUint16),
        ConditionIF(GreaterEQThan<K140>(), UtfField("NumPlaybackTrackNoHistories", kUtfData),
                    UtfField("ControlWorkArea2", kUtfUint16)),
        ColumnSince<K135>("InstPluginTrackStartIndex", kUtfUint16),
        ColumnSince<K135>("NumInstPluginTracks", kUtfUint16), ColumnSince<K142>("MIDITrackStartIndex", kUtfUint16),
        ColumnSince<K142>("NumMIDITracks", kUtfUint16), ColumnSince<K142>("WatchActionStartIndex", kUtfUint16),
        ColumnSince<K142>("NumWatchAction", kUtfUint16), ColumnSince<K142>("StopActionStartIndex", kUtfUint16),
        ColumnSince<K142>("NumStopAction", kUtfUint16), PreviewOnly("Guid", kUtfData));
    return schema;
}

const UtfTableSchema& BlockSequenceSchema()
{
    static const UtfTableSchema schema(
        "BlockSequence", UtfField("PlaybackRatio", kUtfUint16), UtfField("NumTracks", kUtfUint16),
        UtfField("TrackIndex", kUtfData), UtfField("CommandIndex", kUtfUint16), UtfField("NumBlocks", kUtfUint16),
        UtfField("BlockIndex", kUtfData), UtfField("LocalTavens", kUtfData),
        UtfField("GlobalTavenStartIndex", kUtfUint16), UtfField("GlobalTavenNumRefs", kUtfUint16),
        UtfField("ParameterPallet", kUtfUint16), UtfField("TrackValues", kUtfData), UtfField("Type", kUtfUint8),
        UtfField("ControlWorkArea1", kUtfUint16), UtfField("NumPlaybackTrackNoHistories", kUtfData),
        ColumnSince<K142>("WatchActionStartIndex", kUtfUint16), ColumnSince<K142>("NumWatchAction", kUtfUint16),
        ColumnSince<K142>("StopActionStartIndex", kUtfUint16), ColumnSince<K142>("NumStopAction", kUtfUint16),
        PreviewOnly("Guid", kUtfData));
    return schema;
}

const UtfTableSchema& BlockSchema()
{
    static const UtfTableSchema schema(
        "Block", UtfField("NumTracks", kUtfUint16), UtfField("TrackIndex", kUtfData), UtfField("Dummy_16", kUtfUint16),
        UtfField("PlaybackType", kUtfUint8), UtfField("NumLoops", kUtfUint16), UtfField("TransitionTiming", kUtfUint8),
        UtfField("TransitionTimingValue", kUtfUint16), UtfField("JumpPreviousBehavior", kUtfUint8),
        UtfField("JumpDestination", kUtfUint8), UtfField("Name", kUtfUint16), UtfField("Length", kUtfUint32),
        UtfField("StartPosition", kUtfUint32), UtfField("Tavens", kUtfData),
        UtfField("ActionTrackStartIndex", kUtfUint16), UtfField("NumActionTracks", kUtfUint16),
        UtfField("NumDestinationBlocks", kUtfUint16), UtfField("DestinationBlocks", kUtfData),
        UtfField("DestinationBlockValues", kUtfData), UtfField("LastTransitionBlockNo", kUtfUint16),
        ColumnSince<K131>("TransitionMode", kUtfUint8), ColumnSince<K135>("LengthUs", kUtfUint16),
        ColumnSince<K135>("StartPositionUs", kUtfUint16), ColumnSince<K142>("NumNoTransitionAllowedBlock", kUtfUint16),
        ColumnSince<K142>("NoTransitionAllowedBlocks", kUtfData), PreviewOnly("Guid", kUtfData));
    return schema;
}

const UtfTableSchema& TrackSchema()
{
    static const UtfTableSchema schema = MakeTrackLayout("Track");
    return schema;
}

const UtfTableSchema& ActionTrackSchema()
{
    static const UtfTableSchema schema = MakeTrackLayout("ActionTrack");
    return schema;
}

const UtfTableSchema& BeatSyncInfoSchema()
{
    static const UtfTableSchema schema(
        "BeatSyncInfo", UtfField("Bpm", kUtfFloat32), UtfField("NumBeats", kUtfSint32),
        UtfField("BeatDenominator", kUtfSint32), UtfField("SyncBeatFlags", kUtfUint32), UtfField("Non", kUtfUint32),
        UtfField("Non", kUtfUint32), UtfField("Non", kUtfUint32), ColumnSince<K1401>("StartTime", kUtfUint64),
        ColumnSince<K1401>("EndTime", kUtfUint64), ColumnSince<K142>("NumWaitStartAction", kUtfSint32),
        ColumnSince<K142>("EnableCallback", kUtfUint8), ColumnSince<K142>("Label", kUtfUint16));
    return schema;
}

const UtfTableSchema& InstPluginTrackSchema()
{
    static const UtfTableSchema schema(
        K135::value, "InstPluginTrack", UtfField("EventIndex", kUtfUint16), UtfField("CommandIndex", kUtfUint16),
        UtfField("PluginName", kUtfString), UtfField("LocalTavens", kUtfData),
        UtfField("NumConfigParameters", kUtfUint16), UtfField("ConfigParameters", kUtfData),
        UtfField("NumParameters", kUtfUint16), PreviewOnly("Guid", kUtfData), PreviewOnly("PluginIndex", kUtfUint32));
    return schema;
}

const UtfTableSchema& MIDITrackSchema()
{
    static const UtfTableSchema schema(
        K135::value, "MIDITrack", UtfField("EventIndex", kUtfUint16), UtfField("CommandIndex", kUtfUint16),
        UtfField("LocalTavens", kUtfData), UtfField("GlobalTavenStartIndex", kUtfUint16),
        UtfField("GlobalTavenNumRefs", kUtfUint16), UtfField("ParameterPallet", kUtfUint16),
        UtfField("TPQN", kUtfUint16), UtfField("SoundProgramNo", kUtfUint16), UtfField("ChannelNo", kUtfUint16),
        PreviewOnly("Guid", kUtfData));
    return schema;
}

namespace {

// The target columns that parameter and stop actions share, in their order.
template <class... More>
UtfTableSchema MakeActionLayout(const char* tableName, More&&... more)
{
    return UtfTableSchema(K142::value, tableName, UtfField("ActionType", kUtfUint16),
                          UtfField("TargetType", kUtfUint8), UtfField("TargetName", kUtfString),
                          UtfField("TargetID", kUtfUint32), UtfField("TargetKcbName", kUtfString),
                          UtfField("TargetScope", kUtfUint8), UtfField("TargetTrackNo", kUtfUint16),
                          std::forward<More>(more)...);
}

} // namespace

const UtfTableSchema& ParameterActionSchema()
{
    static const UtfTableSchema schema = MakeActionLayout(
        "ParameterAction", UtfField("TriggerCondStart", kUtfUint16), UtfField("TriggerCondLength", kUtfUint16),
        UtfField("ResetCondStart", kUtfUint16), UtfField("ResetCondLength", kUtfUint16),
        UtfField("OutOfBoundsReset", kUtfUint8));
    return schema;
}

const UtfTableSchema& ParameterActionConditionSchema()
{
    static const UtfTableSchema schema(K142::value, "ParameterActionCondition", UtfField("ParameterType", kUtfUint16),
                                       UtfField("Value", kUtfFloat32), UtfField("Operator", kUtfUint8),
                                       UtfField("Logic", kUtfUint8));
    return schema;
}

const UtfTableSchema& StopActionSchema()
{
    static const UtfTableSchema schema = MakeActionLayout("StopAction");
    return schema;
}

} // namespace Qivx::Zel2::TomToBinary
