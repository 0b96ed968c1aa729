#include "plugins/ownformat/OwnFormatPlugin.h"

#include <gtest/gtest.h>

#include "plugins/vst2/VSTInstance.h"
#include "tests/plugins/FakePluginSupport.h"

namespace {

using namespace Qivx::SprockQt;
using QivFakePlugins::OwnFormat;
using QivFakePlugins::OwnFormatConfigs;
using QivFakePlugins::OwnFormatConfigValues;
using QivFakePlugins::OwnFormatEvents;
using Events = std::vector<std::string>;
using Parameters = std::vector<OwnFormatParameter>;

class OwnFormatPluginTest : public QivTest::FakePluginTest {
protected:
    static Qivx::Fx::AudioEffectPluginInterface& Plugin()
    {
        static const auto entry = QivTest::ResolveFake<Qivx::Fx::OwnFormatEntryFunction>(
            QivTest::FakeOwnEffectLibraryPath(), Qivx::Fx::kOwnFormatEntryName);
        return *entry(Vst2HostCallback);
    }
    static Qivx::Fx::AudioEffectConfig Config()
    {
        Qivx::Fx::AudioEffectConfig config{};
        config.num_input_channels = 2;
        config.num_output_channels = 6;
        config.sampling_rate = 44100;
        config.max_samples_per_process = 256;
        return config;
    }
};

TEST_F(OwnFormatPluginTest, AnEffectIsMadeDescribedIntoZeroedArraysAndDestroyed)
{
    OwnFormat().workSize = 100;
    const OwnFormatDescriptions described = DescribeOwnFormatEffect(Plugin(), Config());
    EXPECT_EQ(described.configParameters, (Parameters{{"Size", 2.0f}, {"Mode", 1.0f}}));
    EXPECT_EQ(described.parameters, (Parameters{{"Gain", 0.5f}, {"Mix", 1.0f}, {"Tone", 0.25f}}));
    EXPECT_EQ(OwnFormatEvents(), (Events{"create 100", "configParameterDescriptions zeroed",
                                         "parameterDescriptions zeroed", "destroy"}));
    ASSERT_EQ(OwnFormatConfigs().size(), 1u);
    EXPECT_EQ(OwnFormatConfigs()[0].num_output_channels, 6u);
    EXPECT_EQ(OwnFormatConfigs()[0].config_values, nullptr);
}

TEST_F(OwnFormatPluginTest, ConfigurationValuesReachTheEffectOnlyForThatDescription)
{
    OwnFormat().configParameters.clear();
    EXPECT_EQ(DescribeOwnFormatEffectWithConfig(Plugin(), Config(), {}).size(), 3u);
    EXPECT_EQ(DescribeOwnFormatEffectWithConfig(Plugin(), Config(), {0.5f, 4.0f}).size(), 3u);
    ASSERT_EQ(OwnFormatConfigs().size(), 2u);
    EXPECT_EQ(OwnFormatConfigs()[0].num_config_values, 0u);
    EXPECT_EQ(OwnFormatConfigs()[0].config_values, nullptr);
    EXPECT_EQ(OwnFormatConfigs()[1].num_config_values, 2u);
    EXPECT_EQ(OwnFormatConfigValues()[1], (std::vector<float>{0.5f, 4.0f}));
    // Only the parameters are asked for; a count of 0 asks for no array.
    EXPECT_EQ(OwnFormatEvents(), (Events{"create 64", "parameterDescriptions zeroed", "destroy", "create 64",
                                         "parameterDescriptions zeroed", "destroy"}));
    OwnFormat().parameters.clear();
    EXPECT_TRUE(DescribeOwnFormatEffectWithConfig(Plugin(), Config(), {}).empty());
    EXPECT_EQ(OwnFormatEvents().back(), "destroy");
    EXPECT_EQ(OwnFormatEvents()[OwnFormatEvents().size() - 2], "create 64");
}

TEST(OwnFormatNameTest, TheNameIsCutAtItsFirstSlash)
{
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"Maker/Gain", {"Maker", "Gain"}},
        {"Gain", {"Gain", "Gain"}},
        {"a/b/c", {"a", "b/c"}},
        {"/Gain", {"", "Gain"}},
    };
    for (const auto& [name, split] : cases)
        EXPECT_EQ(SplitOwnFormatName(name), split) << name;
}

} // namespace
