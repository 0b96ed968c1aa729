#include "build/tables/KcfSchemas.h"

namespace Qivx::Zel2::TomToBinary {

namespace {

using F1201 = KcfVersion<1, 20, 1, 0>;
using F123 = KcfVersion<1, 23, 0, 0>;
using F126 = KcfVersion<1, 26, 0, 0>;
using F128 = KcfVersion<1, 28, 0, 0>;
using F1313 = KcfVersion<1, 31, 3, 0>;
using F133 = KcfVersion<1, 33, 0, 0>;

UtfTableSchema MakeTavenControlSchema(const char* name)
{
    return UtfTableSchema(name, UtfField("TavenControlName", kUtfString), UtfField("TavenControlId", kUtfUint16));
}

} // namespace

const UtfTableSchema& VoiceLimitGroupSchema()
{
    static const UtfTableSchema schema("VoiceLimitGroup", UtfField("GroupName", kUtfString),
                                       UtfField("MaxNumbers", kUtfUint8));
    return schema;
}

const UtfTableSchema& VoiceLimitGroupPartSchema()
{
    static const UtfTableSchema schema("VoiceLimitGroup", UtfField("GroupName", kUtfString));
    return schema;
}

const UtfTableSchema& VoiceLimitGroupWorkSchema()
{
    static const UtfTableSchema schema("VoiceLimitGroupWork", UtfField("Work", kUtfData));
    return schema;
}

const UtfTableSchema& DspSettingSchema()
{
    static const UtfTableSchema schema(
        "DspSetting", UtfField("Name", kUtfString), UtfField("StartIndex", kUtfUint16), UtfField("NumBuses", kUtfUint8),
        UtfField("StartExtendBusIndex", kUtfUint16), UtfField("NumExtendBuses", kUtfUint8),
        UtfField("SnapshotStartIndex", kUtfUint16), UtfField("NumSnapshots", kUtfUint16),
        UtfField("SnapshotWorkSize", kUtfUint16), ColumnSince<F126>("NumMixerTavens", kUtfUint16),
        ColumnSince<F126>("MixerTavenStartIndex", kUtfUint16));
    return schema;
}

const UtfTableSchema& DspSettingSnapshotSchema()
{
    static const UtfTableSchema schema("DspSettingSnapshot", UtfField("Name", kUtfString),
                                       UtfField("StartIndex", kUtfUint16), UtfField("NumBuses", kUtfUint8),
                                       UtfField("StartExtendBusIndex", kUtfUint16),
                                       UtfField("NumExtendBuses", kUtfUint8));
    return schema;
}

const UtfTableSchema& BusSchema()
{
    static const UtfTableSchema schema(
        "Bus", UtfField("BusNo", kUtfUint16), UtfField("Volume", kUtfFloat32), UtfField("Pan3dVolume", kUtfFloat32),
        UtfField("Pan3dAngle", kUtfFloat32), UtfField("Pan3dDistance", kUtfFloat32),
        UtfField("StartFxIndex", kUtfUint16), UtfField("NumFxs", kUtfUint8), UtfField("StartBusLinkIndex", kUtfUint16),
        UtfField("NumBusLinks", kUtfUint8), UtfField("BackupWorkOffset", kUtfUint16),
        UtfField("BusNameIndex", kUtfUint16));
    return schema;
}

const UtfTableSchema& DspFxSchema()
{
    static const UtfTableSchema schema(
        "DspFx", UtfField("FxType", kUtfUint8), UtfField("Parameters", kUtfData),
        UtfField("BackupWorkOffset", kUtfUint16), UtfField("SrType", kUtfUint8),
        ColumnSince<F1201>("DspName", kUtfString), ColumnSince<F1201>("NumConfigParameters", kUtfUint16),
        ColumnSince<F1201>("ConfigParameters", kUtfData), ColumnSince<F1201>("NumParameters", kUtfUint16),
        ColumnSince<F1201>("Bypass", kUtfUint8), ColumnSince<F1201>("PluginType", kUtfUint8));
    return schema;
}

const UtfTableSchema& BusLinkSchema()
{
    static const UtfTableSchema schema("BusLink", UtfField("Type", kUtfUint8), UtfField("SendLevel", kUtfFloat32),
                                       UtfField("SendBusNo", kUtfUint16), UtfField("BackupWorkOffset", kUtfUint16),
                                       UtfField("BusNameIndex", kUtfUint16));
    return schema;
}

const UtfTableSchema& TavenControlNameSchema()
{
    static const UtfTableSchema schema = MakeTavenControlSchema("TavenControlName");
    return schema;
}

const UtfTableSchema& TavenControlIdSchema()
{
    static const UtfTableSchema schema = MakeTavenControlSchema("TavenControlId");
    return schema;
}

const UtfTableSchema& KcbTavenControlNameSchema()
{
    static const UtfTableSchema schema = MakeTavenControlSchema("TavenControlName");
    return schema;
}

const UtfTableSchema& CategorySchema()
{
    static const UtfTableSchema schema(
        "Category", UtfField("Id", kUtfUint32), UtfField("GroupIndex", kUtfUint16),
        UtfField("CommandIndex", kUtfUint16), UtfField("TavenControlMap", kUtfData),
        UtfField("NumTavenControlMaps", kUtfUint8), UtfField("Tavens", kUtfData),
        UtfField("ParameterPallet", kUtfUint16));
    return schema;
}

const UtfTableSchema& CategoryNameSchema()
{
    static const UtfTableSchema schema("CategoryName", UtfField("Name", kUtfString), UtfField("Index", kUtfUint16));
    return schema;
}

const UtfTableSchema& MixerTavenSchema()
{
    static const UtfTableSchema schema("MixerTaven", UtfField("ControlId", kUtfUint16),
                                       UtfField("GraphIndexes", kUtfData), UtfField("DefaultControl", kUtfFloat32),
                                       ColumnSince<F128>("ControlType", kUtfUint8),
                                       ConditionIF(IsPreviewBinary(), UtfField("Guid", kUtfData)),
                                       ConditionIF(IsPreviewBinary(), UtfField("PreviewWork", kUtfUint8)));
    return schema;
}

const UtfTableSchema& MixerTavenGraphSchema()
{
    static const UtfTableSchema schema(
        "MixerTavenGraph", UtfField("Type", kUtfUint16), UtfField("Controls", kUtfData),
        UtfField("Destinations", kUtfData), UtfField("Curve", kUtfData), UtfField("BusNo", kUtfUint16),
        UtfField("BusSendNo", kUtfUint16), UtfField("ControlWorkArea", kUtfFloat32),
        UtfField("DestinationWorkArea", kUtfFloat32));
    return schema;
}

const UtfTableSchema& KavunSchema()
{
    static const UtfTableSchema schema(
        "Kavun", UtfField("Src", kUtfUint16), UtfField("Dest", kUtfUint16), UtfField("DecrementTime", kUtfUint16),
        UtfField("IncrementTime", kUtfUint16), UtfField("Level", kUtfFloat32), UtfField("HoldType", kUtfUint8),
        UtfField("HoldTime", kUtfUint16), UtfField("CountPausingCue", kUtfUint8), UtfField("ParameterId", kUtfUint16),
        UtfField("StartCurveType", kUtfUint8), UtfField("StartCurveStrength", kUtfUint8),
        UtfField("EndCurveType", kUtfUint8), UtfField("EndCurveStrength", kUtfUint8),
        ColumnSince<F1201>("KAVUNName", kUtfString), ColumnSince<F128>("TargetType", kUtfUint8));
    return schema;
}

const UtfTableSchema& GameVariableSchema()
{
    static const UtfTableSchema schema("GameVariable", UtfField("Id", kUtfUint16),
                                       UtfField("DefaultValue", kUtfFloat32));
    return schema;
}

const UtfTableSchema& GameVariableNameSchema()
{
    static const UtfTableSchema schema("GameVariableName", UtfField("Name", kUtfString),
                                       UtfField("Index", kUtfUint16));
    return schema;
}

const UtfTableSchema& RegistrationOptionsSchema()
{
    static const UtfTableSchema schema(
        "RegistrationOptions", UtfField("MaxVirtualVoices", kUtfSint32), UtfField("MaxParameterBlocks", kUtfSint32),
        UtfField("MaxSequences", kUtfSint32), UtfField("MaxTracks", kUtfSint32), UtfField("MaxTrackItems", kUtfSint32),
        UtfField("MaxPitch", kUtfFloat32), UtfField("MaxFaders", kUtfSint32), UtfField("XpamxOmitFlag", kUtfUint8),
        UtfField("XpamxNumMixers", kUtfSint32), UtfField("XpamxMaxVoices", kUtfSint32),
        UtfField("XpamxMaxInputChannels", kUtfSint32), UtfField("XpamxMaxSamplingRate", kUtfSint32),
        UtfField("XpamxOutputChannels", kUtfSint32), UtfField("XpamxOutputSamplingRate", kUtfSint32),
        UtfField("DefaultDspBusSettingName", kUtfString), ColumnSince<F1313>("MaxAmbisonicsChConfig", kUtfSint32));
    return schema;
}

const UtfTableSchema& SelectorSchema()
{
    static const UtfTableSchema schema("Selector", UtfField("Name", kUtfString), UtfField("NumLabels", kUtfUint16),
                                       UtfField("LabelStartIndex", kUtfUint16),
                                       UtfField("GlobalLabelIndex", kUtfUint16));
    return schema;
}

const UtfTableSchema& BusIdListForTavenControlSchema()
{
    static const UtfTableSchema schema("BusIdListForTavenControl", UtfField("Id", kUtfUint16));
    return schema;
}

const UtfTableSchema& ImpulsesSchema()
{
    static const UtfTableSchema schema(
        F123::value, "Impulses", UtfField("Name", kUtfString), UtfField("Channels", kUtfUint8),
        ConditionIF(LessThan<F126>(), UtfField("Samples", kUtfUint32)), UtfField("SamplingRate", kUtfUint32),
        ConditionIF(GreaterEQThan<F126>(), UtfField("NumBlocks", kUtfUint16), UtfField("Format", kUtfUint8)),
        ConditionIF(GreaterEQThan<F126>(), UtfField("FreqData", kUtfData), UtfField("RawData", kUtfData)));
    return schema;
}

const UtfTableSchema& ImpulsesWorkSchema()
{
    static const UtfTableSchema schema(F126::value, "ImpulsesWork", UtfField("Work", kUtfData));
    return schema;
}

const UtfTableSchema& OutputPortSchema()
{
    static const UtfTableSchema schema(F128::value, "OutputPort", UtfField("Name", kUtfString),
                                       UtfField("OutputPortType", kUtfUint8), UtfField("MonauralMixFlag", kUtfUint8),
                                       ColumnSince<F133>("DefaultMixerName", kUtfString));
    return schema;
}

const UtfTableSchema& ChConfigSchema()
{
    static const UtfTableSchema schema(F1313::value, "ChConfig", UtfField("NumChannnels", kUtfUint8),
                                       UtfField("ChannelConfig", kUtfUint32));
    return schema;
}

const UtfTableSchema& BehaviorAtKcfRegistrationSchema()
{
    static const UtfTableSchema schema(F1313::value, "BehaviorAtKcfRegistration", UtfField("Type", kUtfUint16),
                                       UtfField("OptionCommands", kUtfData), UtfField("Work", kUtfUint64));
    return schema;
}

} // namespace Qivx::Zel2::TomToBinary
