#include "editing/KfEditRanges.h"

#include <string>

#include <gtest/gtest.h>

#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::ClassTypeInfo;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;

const ClassTypeInfo& ClassOf(const Selka2Object* object) { return Qivx::GetClassTypeInfo(object->GetTypeInfo()); }

FieldEditRange Range(int kind, QVariant minimum, QVariant maximum, int decimals)
{
    FieldEditRange range;
    range.valueKind = kind;
    range.minimum = std::move(minimum);
    range.maximum = std::move(maximum);
    range.decimals = decimals;
    return range;
}

class EditRangesTest : public ::testing::Test, protected QivTest::CueSheetTree {
protected:
    bool InRange(Selka2Object* object, const std::string& key, const QVariant& value, FieldEditRange& range)
    {
        return Utils::IsValueInRange(object, key, value, &tree.Core(), ClassOf(object), range);
    }
    FieldEditRange Adjusted(Selka2Object* object, const std::string& key, FieldEditRange range = {})
    {
        Utils::AdjustEditRange(range, ClassOf(object), key, object, tree.Core().GetToolConfig());
        return range;
    }
};

TEST_F(EditRangesTest, LimitsAreRoundedToTheRangesDecimals)
{
    struct Case {
        FieldEditRange range;
        QVariant value;
        bool expected;
    };
    const Case cases[] = {
        {Range(FieldValueKindFloat, 0.0f, 1.006f, 2), 1.01, true},
        {Range(FieldValueKindFloat, 0.0f, 1.006f, 2), 1.02, false},
        {Range(FieldValueKindDouble, -1.25, 1.25, 1), -1.3, true},
        {Range(FieldValueKindDouble, -1.25, 1.25, 1), 1.3, true},
        {Range(FieldValueKindDouble, -1.25, 1.25, 1), 1.31, false},
        {Range(FieldValueKindInteger, 0, 10, 0), 10, true},
        {Range(FieldValueKindInteger, 0, 10, 0), 10.4, false},
        {Range(FieldValueKindInteger, 0, 10, 0), QString("abc"), false},
        {Range(FieldValueKindInteger, 0, 10, 0), QString("7"), true},
        {Range(FieldValueKindBool, 0, 10, 0), 99, true},
    };
    for (const Case& c : cases) {
        FieldEditRange range = c.range;
        EXPECT_EQ(InRange(sheet, "Anything", c.value, range), c.expected) << c.value.toString().toStdString();
    }
}

TEST_F(EditRangesTest, RandomNoRepeatCountIsCappedByTheTracks)
{
    FieldEditRange range = Range(FieldValueKindInteger, 0, 100, 0);
    tree.Add<KfOoCueSynthTrack>(cue, "T1");
    EXPECT_TRUE(InRange(cue, "RandomNoRepeatingCount", 1, range));
    EXPECT_FALSE(InRange(cue, "RandomNoRepeatingCount", 2, range));
    EXPECT_EQ(range.maximum, QVariant(1));
    for (const char* name : {"T2", "T3", "T4"})
        tree.Add<KfOoCueSynthTrack>(cue, name);
    range = Range(FieldValueKindInteger, 0, 100, 0);
    EXPECT_TRUE(InRange(cue, "RandomNoRepeatingCount", 3, range));
    EXPECT_FALSE(InRange(cue, "RandomNoRepeatingCount", 4, range));
    EXPECT_EQ(range.maximum, QVariant(3));
}

TEST_F(EditRangesTest, EnumValuesMustNameAnItem)
{
    FieldEditRange range = Range(FieldValueKindEnum, {}, {}, 0);
    EXPECT_TRUE(InRange(cue, "SynthType", 4, range));
    EXPECT_FALSE(InRange(cue, "SynthType", 999, range));
    EXPECT_FALSE(InRange(cue, "SynthType", QString("No such text"), range));
    EXPECT_FALSE(InRange(cue, "NoSuchField", 0, range));
}

TEST_F(EditRangesTest, PlaybackParameterRatiosAndVolumes)
{
    auto* track = tree.Add<KfOoCueSynthActionTrack>(cue, "Actions");
    auto* action = tree.Add<KfOoActionPlaybackParam>(track, "Param");
    struct Case {
        int type;
        QVariant minimum;
        QVariant maximum;
    };
    const Case cases[] = {{2, 1, 4800}, {3, 1, 255}, {19, 1, 10000}, {12, 1, 360}, {0, 0.01, 10}, {47, 0.01, 10}};
    for (const Case& c : cases) {
        action->SetParameterType(static_cast<TavenControlGraphType>(c.type));
        FieldEditRange range = Adjusted(action, "Ratio");
        EXPECT_EQ(range.minimum, c.minimum) << c.type;
        EXPECT_EQ(range.maximum, c.maximum) << c.type;
    }

    FieldEditRange volume = Adjusted(cue, "Volume", Range(FieldValueKindFloat, 0.0f, 2.0f, 2));
    EXPECT_EQ(volume.maximum, QVariant(2.0f));
    KfOoToolConfig config;
    config.SetVolumeDecibelNotation(true);
    tree.Core().SetToolConfig(&config);
    volume = Adjusted(cue, "Volume", Range(FieldValueKindFloat, 0.0f, 2.0f, 2));
    tree.Core().SetToolConfig(nullptr);
    EXPECT_DOUBLE_EQ(volume.minimum.toDouble(), -192.0);
    EXPECT_NEAR(volume.maximum.toDouble(), 13.98, 0.01);
}

TEST_F(EditRangesTest, LoopTrimmerAndEventLimits)
{
    auto* folder = tree.GlobalFolder<KfOoWaveformFolder>();
    auto* material = tree.Add<KfOoWaveform>(folder, "Material");
    material->SetSampleFrames(48000);
    material->SetReloopStart(1000);
    material->SetReloopEnd(5000);
    material->SetReloopChanFlag(true);
    EXPECT_EQ(Adjusted(material, "ReloopStart").maximum, QVariant(44000));
    EXPECT_EQ(Adjusted(material, "ReloopEnd").minimum.toLongLong(), 4000);
    EXPECT_EQ(Adjusted(material, "ReloopEnd").maximum, QVariant(48000));
    material->SetReloopChanFlag(false);
    EXPECT_EQ(Adjusted(material, "ReloopStart").maximum, QVariant(5000));
    EXPECT_EQ(Adjusted(material, "ReloopEnd").minimum, QVariant(1000));

    // A region without a material plays 1000 milliseconds.
    auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
    auto* region = tree.Add<KfOoCueSynthWaveform>(track, "Region");
    auto* trimmer = tree.Add<KfOoCueSynthWaveformTrimmer>(region, "Trimmer");
    trimmer->SetTrimmingEndPosition(900.0);
    EXPECT_DOUBLE_EQ(Adjusted(trimmer, "TrimmingStartPosition").maximum.toDouble(), 884.0);
    EXPECT_DOUBLE_EQ(Adjusted(trimmer, "TrimmingEndPosition").maximum.toDouble(), 1000.0);
    auto* fade = tree.Add<KfOoCueSynthWaveformFade>(region, "Fade");
    EXPECT_DOUBLE_EQ(Adjusted(fade, "FadeInTime").maximum.toDouble(), 1000.0);
    // Without a region the range stays as it was.
    KfOoCueSynthWaveformTrimmer loose;
    EXPECT_FALSE(Adjusted(&loose, "TrimmingStartPosition").maximum.isValid());

    auto* loop = tree.Add<KfOoEventLoop>(cue, "Loop");
    loop->SetEventStartTime(100.0);
    loop->SetEventEndTime(500.0);
    EXPECT_DOUBLE_EQ(Adjusted(loop, "EventStartTime").maximum.toDouble(), 499.0);
    EXPECT_DOUBLE_EQ(Adjusted(loop, "EventEndTime").minimum.toDouble(), 101.0);
}

TEST_F(EditRangesTest, MixerGraphPointsTakeTheUnitRange)
{
    auto* settings = tree.GlobalFolder<KfOoDspSettingFolder>();
    auto* setting = tree.Add<KfOoDspSetting>(settings, "Setting");
    auto* mixerTaven = tree.Add<KfOoMixerTaven>(setting, "MixerTaven");
    auto* graph = tree.Add<KfOoMixerTavenGraph>(mixerTaven, "Graph");
    auto* point = tree.Add<KfOoTavenPoint>(graph, "Point");
    ASSERT_NE(GetMixerTavenGraphTypeInfo(static_cast<int>(graph->GetMixerTavenGraphType())), nullptr);
    FieldEditRange range = Adjusted(point, "ControlValue", Range(FieldValueKindFloat, -5.0f, 5.0f, 0));
    EXPECT_EQ(range.minimum, QVariant(0.0f));
    EXPECT_EQ(range.maximum, QVariant(1.0f));
    EXPECT_EQ(range.decimals, 3);
    EXPECT_EQ(range.step, QVariant(0.001f));
}

} // namespace
