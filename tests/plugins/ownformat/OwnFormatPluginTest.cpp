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
        config.inputChannels = 2;
        config.outputChannels = 6;
        config.samplingRate = 44100;
        config.blockSize = 256;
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
    EXPECT_EQ(OwnFormatConfigs()[0].outputChannels, 6);
    EXPECT_EQ(OwnFormatConfigs()[0].configValues, nullptr);
}

TEST_F(OwnFormatPluginTest, ConfigurationValuesReachTheEffectOnlyForThatDescription)
{
    OwnFormat().configParameters.clear();
    EXPECT_EQ(DescribeOwnFormatEffectWithConfig(Plugin(), Config(), {}).size(), 3u);
    EXPECT_EQ(DescribeOwnFormatEffectWithConfig(Plugin(), Config(), {0.5f, 4.0f}).size(), 3u);
    ASSERT_EQ(OwnFormatConfigs().size(), 2u);
    EXPECT_EQ(OwnFormatConfigs()[0].configValueCount, 0u);
    EXPECT_EQ(OwnFormatConfigs()[0].configValues, nullptr);
    EXPECT_EQ(OwnFormatConfigs()[1].configValueCount, 2u);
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
