#include "build/tables/KcbSchemas.h"

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

namespace {

// The runtime's column lists are the layouts, so that what the readers
// require of a file is what the build writes.
UtfTableSchema Layout(std::int32_t table)
{
    return UtfTableSchema(qivKestoExKcb_TableColumns(table));
}

} // namespace

const UtfTableSchema& CueSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_CUE);
    return schema;
}

const UtfTableSchema& CueNameSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_CUE_NAME);
    return schema;
}

const UtfTableSchema& WaveformSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_WAVEFORM);
    return schema;
}

const UtfTableSchema& SynthSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_SYNTH);
    return schema;
}

const UtfTableSchema& SoundGeneratorSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_SOUND_GENERATOR);
    return schema;
}

const UtfTableSchema& KcfReferenceSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_KCF_REFERENCE);
    return schema;
}

const UtfTableSchema& OutsideLinkSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_OUTSIDE_LINK);
    return schema;
}

const UtfTableSchema& SequenceSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_SEQUENCE);
    return schema;
}

const UtfTableSchema& BlockSequenceSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE);
    return schema;
}

const UtfTableSchema& BlockSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_BLOCK);
    return schema;
}

const UtfTableSchema& TrackSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_TRACK);
    return schema;
}

const UtfTableSchema& ActionTrackSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_ACTION_TRACK);
    return schema;
}

const UtfTableSchema& BeatSyncInfoSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_BEAT_SYNC_INFO);
    return schema;
}

const UtfTableSchema& InstPluginTrackSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_TRACK);
    return schema;
}

const UtfTableSchema& MIDITrackSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_MIDI_TRACK);
    return schema;
}

const UtfTableSchema& ParameterActionSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_PARAMETER_ACTION);
    return schema;
}

const UtfTableSchema& ParameterActionConditionSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_CONDITION);
    return schema;
}

const UtfTableSchema& StopActionSchema()
{
    static const UtfTableSchema schema = Layout(QIVKESTOEX_KCB_TABLE_STOP_ACTION);
    return schema;
}

} // namespace Qivx::Zel2::TomToBinary
