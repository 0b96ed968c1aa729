#include "build/tables/KcfSchemas.h"

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

namespace {

using F126 = KcfVersion<1, 26, 0, 0>;

// The runtime's column lists are the layouts of the tables it reads, so that
// what the readers require of a file is what the build writes.
UtfTableSchema Layout(std::int32_t table)
{
    return UtfTableSchema(qivKestoExKcf_TableColumns(table));
}

UtfTableSchema MakeTavenControlSchema(const char* name)
{
    return UtfTableSchema(name, UtfField("TavenControlName", kUtfString), UtfField("TavenControlId", kUtfUint16));
}

} // namespace

const UtfTableSchema& VoiceLimitGroupSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_VOICE_LIMIT_GROUP);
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
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_DSP_SETTING);
    return schema;
}

const UtfTableSchema& DspSettingSnapshotSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_DSP_SETTING_SNAPSHOT);
    return schema;
}

const UtfTableSchema& BusSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_BUS);
    return schema;
}

const UtfTableSchema& DspFxSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_DSP_FX);
    return schema;
}

const UtfTableSchema& BusLinkSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_BUS_LINK);
    return schema;
}

const UtfTableSchema& TavenControlNameSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_TAVEN_CONTROL_NAME);
    return schema;
}

const UtfTableSchema& TavenControlIdSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_TAVEN_CONTROL_ID);
    return schema;
}

const UtfTableSchema& KcbTavenControlNameSchema()
{
    static const UtfTableSchema schema = MakeTavenControlSchema("TavenControlName");
    return schema;
}

const UtfTableSchema& CategorySchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_CATEGORY);
    return schema;
}

const UtfTableSchema& CategoryNameSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_CATEGORY_NAME);
    return schema;
}

const UtfTableSchema& MixerTavenSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN);
    return schema;
}

const UtfTableSchema& MixerTavenGraphSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_MIXER_TAVEN_GRAPH);
    return schema;
}

const UtfTableSchema& KavunSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_KAVUN);
    return schema;
}

const UtfTableSchema& GameVariableSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE);
    return schema;
}

const UtfTableSchema& GameVariableNameSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_GAME_VARIABLE_NAME);
    return schema;
}

const UtfTableSchema& RegistrationOptionsSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_REGISTRATION_OPTION);
    return schema;
}

const UtfTableSchema& SelectorSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_SELECTOR);
    return schema;
}

const UtfTableSchema& BusIdListForTavenControlSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_BUS_FOR_GRAPH_TYPE);
    return schema;
}

const UtfTableSchema& ImpulsesSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_IMPULSES);
    return schema;
}

const UtfTableSchema& ImpulsesWorkSchema()
{
    static const UtfTableSchema schema(F126::value, "ImpulsesWork", UtfField("Work", kUtfData));
    return schema;
}

const UtfTableSchema& OutputPortSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_OUTPUT_PORT);
    return schema;
}

const UtfTableSchema& ChConfigSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_CH_CONFIG);
    return schema;
}

const UtfTableSchema& BehaviorAtKcfRegistrationSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCF_TABLE_BEHAVIOR_AT_REGISTRATION);
    return schema;
}

} // namespace Qivx::Zel2::TomToBinary
