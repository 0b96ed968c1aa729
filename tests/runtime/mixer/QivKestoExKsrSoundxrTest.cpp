#include <gtest/gtest.h>

#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/voice/QivKestoBinaural.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/ErrorCapture.h"

namespace {

const char* OtherName() { return "Other/Effect"; }

TEST(QivKestoExKsrSoundxrTest, RegistrationBeforeStartSwitchesByTheInterfaceNames)
{
    const QivKestoSoundxrPluginInterface* plugin = qivKestoSoundxr_GetPluginInterface();
    EXPECT_EQ(qivKestoExKsr_RegisterSoundxRPluginInterface(plugin), 1);
    EXPECT_TRUE(qivKestoExKsr_IsSoundxRRegistered());
    EXPECT_EQ(qivKestoExKsr_GetSoundxRSpatializer(), plugin->objectRenderer.table);
    EXPECT_EQ(qivKestoExKsr_GetSoundxRBinauralizer(), plugin->channelBinauralizer.table);

    // Either name is enough; neither registers the tables without the switch.
    QivKestoBinauralObjectInterface otherObject = *qivKestoBinaural_GetObjectInterface();
    otherObject.name = OtherName;
    QivKestoBinauralChannelInterface otherChannel = *qivKestoBinaural_GetChannelInterface();
    otherChannel.name = OtherName;
    const QivKestoSoundxrPluginInterface channelOnly = {{6, &otherObject}, plugin->channelBinauralizer};
    EXPECT_EQ(qivKestoExKsr_RegisterSoundxRPluginInterface(&channelOnly), 1);
    EXPECT_TRUE(qivKestoExKsr_IsSoundxRRegistered());
    const QivKestoSoundxrPluginInterface neither = {{6, &otherObject}, {2, &otherChannel}};
    EXPECT_EQ(qivKestoExKsr_RegisterSoundxRPluginInterface(&neither), 1);
    EXPECT_FALSE(qivKestoExKsr_IsSoundxRRegistered());

    EXPECT_EQ(qivKestoExKsr_RegisterSoundxRPluginInterface(nullptr), 1);
    EXPECT_FALSE(qivKestoExKsr_IsSoundxRRegistered());
    EXPECT_EQ(qivKestoExKsr_GetSoundxRSpatializer(), nullptr);
    EXPECT_EQ(qivKestoExKsr_GetSoundxRBinauralizer(), nullptr);
}

TEST(QivKestoExKsrSoundxrTest, RegistrationAfterStartIsRefused)
{
    QivKestoCoreConfig config;
    config.threadModel = 1;
    ASSERT_TRUE(qivKesto_Initialize(&config));
    {
        ErrorCapture errors;
        EXPECT_EQ(qivKestoExKsr_RegisterSoundxRPluginInterface(qivKestoSoundxr_GetPluginInterface()), 0);
        EXPECT_EQ(errors.Ids(), std::vector<std::string>{"W2024101101"});
    }
    EXPECT_FALSE(qivKestoExKsr_IsSoundxRRegistered());
    qivKesto_Finalize();
}

} // namespace
