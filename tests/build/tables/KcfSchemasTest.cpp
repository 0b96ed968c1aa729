#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/tables/KcfSchemas.h"

using namespace Qivx::Zel2::TomToBinary;

namespace {

std::vector<std::string> ColumnNames(const UtfTableSchema& schema, BinaryVersion version, std::uint8_t preview = 0)
{
    std::vector<std::string> names;
    const auto list = schema.Evaluate(version, preview);
    if (!list.has_value())
        return names;
    for (std::size_t i = 0; i < list->Count(); ++i)
        names.emplace_back(list->columns[i].name);
    return names;
}

} // namespace

TEST(KcfSchemasTest, ColumnsComeAndGoWithTheFormatVersion)
{
    struct Case {
        const UtfTableSchema& schema;
        BinaryVersion version;
        std::size_t count;
        std::string last; // empty: the schema yields no table
    };
    const std::vector<Case> cases = {
        {DspFxSchema(), {1, 20, 0, 0}, 4, "SrType"},
        {DspFxSchema(), {1, 20, 1, 0}, 10, "PluginType"},
        {DspSettingSchema(), {1, 25, 0, 0}, 8, "SnapshotWorkSize"},
        {DspSettingSchema(), {1, 26, 0, 0}, 10, "MixerTavenStartIndex"},
        {KavunSchema(), {1, 20, 0, 0}, 13, "EndCurveStrength"},
        {KavunSchema(), {1, 20, 1, 0}, 14, "KAVUNName"},
        {KavunSchema(), {1, 28, 0, 0}, 15, "TargetType"},
        {MixerTavenSchema(), {1, 26, 0, 0}, 3, "DefaultControl"},
        {MixerTavenSchema(), {1, 28, 0, 0}, 4, "ControlType"},
        {RegistrationOptionsSchema(), {1, 28, 0, 0}, 15, "DefaultDspBusSettingName"},
        {RegistrationOptionsSchema(), {1, 31, 3, 0}, 16, "MaxAmbisonicsChConfig"},
        {ImpulsesSchema(), {1, 22, 0, 0}, 0, ""},
        {ImpulsesSchema(), {1, 25, 0, 0}, 6, "RawData"},
        {ImpulsesSchema(), {1, 26, 0, 0}, 5, "FreqData"},
        {ImpulsesWorkSchema(), {1, 25, 0, 0}, 0, ""},
        {ImpulsesWorkSchema(), {1, 26, 0, 0}, 1, "Work"},
        {OutputPortSchema(), {1, 26, 0, 0}, 0, ""},
        {OutputPortSchema(), {1, 28, 0, 0}, 3, "MonauralMixFlag"},
        {OutputPortSchema(), {1, 33, 0, 0}, 4, "DefaultMixerName"},
        {ChConfigSchema(), {1, 28, 0, 0}, 0, ""},
        {ChConfigSchema(), {1, 31, 3, 0}, 2, "ChannelConfig"},
        {BehaviorAtKcfRegistrationSchema(), {1, 28, 0, 0}, 0, ""},
        {BehaviorAtKcfRegistrationSchema(), {}, 3, "Work"},
    };
    for (const Case& c : cases) {
        const auto names = ColumnNames(c.schema, c.version);
        const std::string label = std::string(c.schema.GetTableName()) + " " + std::to_string(c.version.major) +
                                  "." + std::to_string(c.version.minor) + "." + std::to_string(c.version.patch);
        ASSERT_EQ(names.size(), c.count) << label;
        if (c.count > 0) {
            EXPECT_EQ(names.back(), c.last) << label;
        }
    }
}

TEST(KcfSchemasTest, OlderImpulseLayoutKeepsItsPlaceholders)
{
    EXPECT_EQ(ColumnNames(ImpulsesSchema(), {1, 25, 0, 0}),
              (std::vector<std::string>{"Name", "Channels", "Samples", "SamplingRate", "Format", "RawData"}));
    EXPECT_EQ(ColumnNames(ImpulsesSchema(), {}),
              (std::vector<std::string>{"Name", "Channels", "SamplingRate", "NumBlocks", "FreqData"}));
}

TEST(KcfSchemasTest, PreviewOnlyColumnsOfMixerTavens)
{
    EXPECT_EQ(ColumnNames(MixerTavenSchema(), {}, 0).size(), 4u);
    EXPECT_EQ(ColumnNames(MixerTavenSchema(), {}, 1),
              (std::vector<std::string>{"ControlId", "GraphIndexes", "DefaultControl", "ControlType", "Guid",
                                        "PreviewWork"}));
}
