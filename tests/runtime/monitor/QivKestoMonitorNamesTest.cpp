#include <gtest/gtest.h>

#include "runtime/monitor/QivKestoMonitorNames.h"

#include <string>

TEST(QivKestoMonitorNamesTest, ParameterRowsGiveNameTypeAndSize)
{
    EXPECT_STREQ(qivKestoMonitor_GetParameterName(1), "#QIVKESTO");
    EXPECT_STREQ(qivKestoMonitor_GetParameterName(274), "LogId");
    EXPECT_EQ(qivKestoMonitor_GetParameterType(274), QIVKESTO_MONITOR_TYPE_S64);
    EXPECT_EQ(qivKestoMonitor_GetParameterSize(135), 128);
    EXPECT_EQ(qivKestoMonitor_GetParameterType(109), QIVKESTO_MONITOR_TYPE_BYTES16);
    EXPECT_STREQ(qivKestoMonitor_GetParameterName(478), "MAX");
    // Every text and array item counts its length field as its size.
    for (std::int32_t id = 0; id < QIVKESTO_MONITOR_NUM_PARAMETERS; ++id) {
        const std::int32_t type = qivKestoMonitor_GetParameterType(id);
        ASSERT_GE(type, 0) << id;
        ASSERT_LE(type, 12) << id;
        // Fixed-width values have the width of their type; texts and
        // arrays count their length field.
        constexpr std::int32_t kTypeSizes[] = {1, 2, 4, 8, 4, 2, 8, 16, 128, 12, 2, 2, 2};
        EXPECT_EQ(qivKestoMonitor_GetParameterSize(id), kTypeSizes[type]) << id;
    }
    EXPECT_EQ(qivKestoMonitor_GetParameterType(479), -1);
}

TEST(QivKestoMonitorNamesTest, ApiRendererAndAllocationNames)
{
    EXPECT_STREQ(qivKestoMonitor_GetApiName(0), "Non");
    EXPECT_STREQ(qivKestoMonitor_GetApiName(1), "Ex_Initialize");
    EXPECT_STREQ(qivKestoMonitor_GetApiName(60), "Error");
    EXPECT_STREQ(qivKestoMonitor_GetApiName(141), "MakeLoggingStartTimePacket");
    EXPECT_STREQ(qivKestoMonitor_GetApiName(544), "MAX");
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    const Case renderers[] = {
        {0x00010004, "QIVKESTO_SOUND_RENDERER_AMBISONCS"},
        {0x00050002, "QIVKESTO_SOUND_RENDERER_KSR"},
        {0x00040001, "Unknown renderer"},
        {0x000F0001, "QIVKESTO_SOUND_RENDERER_FORCED_NATIVE"},
    };
    for (const Case& c : renderers)
        EXPECT_STREQ(qivKestoMonitor_GetSoundRendererName(c.code), c.name) << std::hex << c.code;
    EXPECT_STREQ(qivKestoMonitor_GetAllocationMethodName(1), "QIVKESTOEXPLAYER_RETRY_VOICE_ALLOCATION");
}

TEST(QivKestoMonitorNamesTest, EnumerationNamesAndTheirUnknownValues)
{
    EXPECT_STREQ(qivKestoMonitor_GetThreadModelName(2), "QIVKESTOEX_THREAD_MODEL_SINGLE");
    EXPECT_STREQ(qivKestoMonitor_GetCoordinateSystemName(1), "QIVKESTOEX_COORDINATE_SYSTEM_RIGHT_HANDED");
    EXPECT_STREQ(qivKestoMonitor_GetPlayerSettingName(0), "QIVKESTOEXPLAYER_ALLOCATE_VOICE_ONCE");
    EXPECT_STREQ(qivKestoMonitor_GetPlayerSettingName(7), "QIVKESTOEX_RESUME_MODE_RESERVED");
    for (std::int32_t outside : {-1, 8})
        EXPECT_STREQ(qivKestoMonitor_GetPlayerSettingName(outside), "") << outside;
    EXPECT_STREQ(qivKestoMonitor_GetThreadModelName(3), "");
    EXPECT_STREQ(qivKestoMonitor_GetCoordinateSystemName(2), "");
}
