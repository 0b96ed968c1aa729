#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/tables/KcbHeaderTable.h"
#include "build/tables/KcbSchemas.h"
#include "build/tables/TavenTableMaker.h"

using namespace Qivx::Zel2::TomToBinary;

namespace {

struct ExpectedColumn {
    std::size_t position; // 1-based
    const char* name;
    std::uint32_t type;
};

struct SchemaCase {
    const char* what;
    const UtfTableSchema& schema;
    BinaryVersion version;
    std::uint8_t preview;
    std::size_t count; // 0: the schema yields no table
    std::vector<ExpectedColumn> at;
};

} // namespace

TEST(KcbSchemasTest, ColumnSetsFollowFormatVersionAndPreviewFlag)
{
    const BinaryVersion newest{};
    const std::vector<SchemaCase> cases = {
        {"cue below 1.35", CueSchema(), {1, 34, 0, 0}, 0, 9, {{9, "HeaderVisibility", kUtfUint8}}},
        {"cue 1.35", CueSchema(), {1, 35, 0, 0}, 0, 10, {{10, "NumRelatedWaveforms", kUtfUint16}}},
        {"cue newest", CueSchema(), newest, 1, 10, {{1, "CueId", kUtfUint32}}},
        {"cue names", CueNameSchema(), newest, 1, 2, {{2, "CueIndex", kUtfUint16}}},
        {"waveform 1.40.1", WaveformSchema(), {1, 40, 1, 0}, 0, 11, {{6, "SamplingRate", kUtfUint16}}},
        {"waveform 1.42", WaveformSchema(), {1, 42, 0, 0}, 0, 12,
         {{6, "SamplingRate", kUtfUint32}, {12, "ChConfig", kUtfUint32}}},
        {"waveform 1.42.1", WaveformSchema(), {1, 42, 1, 0}, 0, 13, {{13, "HrtfType", kUtfUint8}}},
        {"waveform newest", WaveformSchema(), newest, 0, 13, {{6, "SamplingRate", kUtfUint32}}},
        {"waveform extension", WaveformExtensionDataSchema(), newest, 0, 2, {{2, "LoopEnd", kUtfUint32}}},
        {"synth release", SynthSchema(), newest, 0, 13, {{13, "NumActionTracks", kUtfUint16}}},
        {"synth preview", SynthSchema(), newest, 1, 14, {{14, "Guid", kUtfData}}},
        {"global references", GlobalTavenReferenceSchema(), newest, 0, 1, {{1, "Name", kUtfString}}},
        {"sound generator", SoundGeneratorSchema(), newest, 1, 2, {{2, "Frequency", kUtfFloat32}}},
        {"configuration reference", KcfReferenceSchema(), newest, 1, 4, {{3, "Name2", kUtfString}}},
        {"outside link", OutsideLinkSchema(), newest, 1, 3, {{3, "KcbNameStringIndex", kUtfUint16}}},
        {"sequence 1.34", SequenceSchema(), {1, 34, 0, 0}, 0, 14, {{14, "ControlWorkArea2", kUtfUint16}}},
        {"sequence 1.39", SequenceSchema(), {1, 39, 0, 0}, 0, 16, {{14, "ControlWorkArea2", kUtfUint16}}},
        {"sequence 1.40.1", SequenceSchema(), {1, 40, 1, 0}, 0, 16,
         {{14, "NumPlaybackTrackNoHistories", kUtfData}, {16, "NumInstPluginTracks", kUtfUint16}}},
        {"sequence 1.42", SequenceSchema(), {1, 42, 0, 0}, 0, 22, {{22, "NumStopAction", kUtfUint16}}},
        {"sequence preview", SequenceSchema(), newest, 1, 23, {{23, "Guid", kUtfData}}},
        {"block sequence 1.40.1", BlockSequenceSchema(), {1, 40, 1, 0}, 0, 14,
         {{6, "BlockIndex", kUtfData}, {14, "NumPlaybackTrackNoHistories", kUtfData}}},
        {"block sequence 1.42", BlockSequenceSchema(), {1, 42, 0, 0}, 0, 18, {{15, "WatchActionStartIndex", kUtfUint16}}},
        {"block sequence preview", BlockSequenceSchema(), newest, 1, 19, {{19, "Guid", kUtfData}}},
        {"block 1.30", BlockSchema(), {1, 30, 0, 0}, 0, 19, {{19, "LastTransitionBlockNo", kUtfUint16}}},
        {"block 1.34", BlockSchema(), {1, 34, 0, 0}, 0, 20, {{20, "TransitionMode", kUtfUint8}}},
        {"block 1.40.1", BlockSchema(), {1, 40, 1, 0}, 0, 22, {{22, "StartPositionUs", kUtfUint16}}},
        {"block 1.42", BlockSchema(), {1, 42, 0, 0}, 0, 24, {{24, "NoTransitionAllowedBlocks", kUtfData}}},
        {"block preview", BlockSchema(), newest, 1, 25, {{3, "Dummy_16", kUtfUint16}, {25, "Guid", kUtfData}}},
        {"track 1.41", TrackSchema(), {1, 41, 0, 0}, 0, 12, {{12, "TargetTrackNo", kUtfUint16}}},
        {"track 1.42", TrackSchema(), {1, 42, 0, 0}, 0, 13, {{13, "BeatSyncLabel", kUtfUint16}}},
        {"track 1.43", TrackSchema(), {1, 43, 0, 0}, 0, 14, {{14, "TargetIdentificationCondition", kUtfUint8}}},
        {"action track 1.42", ActionTrackSchema(), {1, 42, 0, 0}, 0, 13, {{13, "BeatSyncLabel", kUtfUint16}}},
        {"action track preview", ActionTrackSchema(), newest, 1, 15, {{15, "Guid", kUtfData}}},
        {"beat sync 1.40", BeatSyncInfoSchema(), {1, 40, 0, 0}, 0, 7, {{7, "Non", kUtfUint32}}},
        {"beat sync 1.40.1", BeatSyncInfoSchema(), {1, 40, 1, 0}, 0, 9, {{9, "EndTime", kUtfUint64}}},
        {"beat sync 1.42 preview", BeatSyncInfoSchema(), {1, 42, 0, 0}, 1, 12, {{12, "Label", kUtfUint16}}},
        {"instrument tracks 1.34", InstPluginTrackSchema(), {1, 34, 0, 0}, 1, 0, {}},
        {"instrument tracks preview", InstPluginTrackSchema(), {1, 35, 0, 0}, 1, 9,
         {{8, "Guid", kUtfData}, {9, "PluginIndex", kUtfUint32}}},
        {"instrument tracks release", InstPluginTrackSchema(), newest, 0, 7, {{7, "NumParameters", kUtfUint16}}},
        {"curves release", TavenSchema(), newest, 0, 11, {{1, "Id", kUtfSint16}, {11, "ControlType", kUtfUint8}}},
        {"curves preview", TavenSchema(), newest, 1, 13, {{12, "Guid", kUtfData}, {13, "PreviewWork", kUtfUint8}}},
        {"graphs 1.31.4", GraphSchema(), {1, 31, 4, 0}, 0, 6, {{6, "DestinationWorkArea", kUtfFloat32}}},
        {"graphs 1.32", GraphSchema(), {1, 32, 0, 0}, 0, 7, {{7, "TypeValue", kUtfUint16}}},
        {"auto modulation", AutoModulationSchema(), newest, 0, 4, {{4, "Key", kUtfUint32}}},
        {"curve names", TavenNameSchema(), newest, 0, 2, {{2, "Index", kUtfUint16}}},
        {"plug-in parameters 1.34", InstrumentPluginParameterSchema(), {1, 34, 0, 0}, 0, 0, {}},
        {"plug-in parameters 1.35", InstrumentPluginParameterSchema(), {1, 35, 0, 0}, 0, 5,
         {{4, "Destinations", kUtfData}}},
    };
    for (const SchemaCase& c : cases) {
        const auto list = c.schema.Evaluate(c.version, c.preview);
        if (c.count == 0) {
            EXPECT_FALSE(list.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(list.has_value()) << c.what;
        ASSERT_EQ(list->Count(), c.count) << c.what;
        for (const ExpectedColumn& e : c.at) {
            EXPECT_STREQ(list->columns[e.position - 1].name, e.name) << c.what << " at " << e.position;
            EXPECT_EQ(list->columns[e.position - 1].type, e.type) << c.what << " at " << e.position;
        }
    }
}

TEST(KcbSchemasTest, TrackAndActionTrackShareOneLayoutUnderTheirOwnNames)
{
    for (const BinaryVersion version : {BinaryVersion{1, 40, 1, 0}, BinaryVersion{}}) {
        const auto track = TrackSchema().Evaluate(version, 1);
        const auto action = ActionTrackSchema().Evaluate(version, 1);
        ASSERT_TRUE(track && action);
        EXPECT_STREQ(track->tableName, "Track");
        EXPECT_STREQ(action->tableName, "ActionTrack");
        ASSERT_EQ(track->Count(), action->Count());
        for (std::size_t i = 0; i < track->Count(); ++i) {
            EXPECT_STREQ(track->columns[i].name, action->columns[i].name);
            EXPECT_EQ(track->columns[i].type, action->columns[i].type);
        }
    }
}
