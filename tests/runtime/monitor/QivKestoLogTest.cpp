#include <gtest/gtest.h>

#include "runtime/base/QivSjRbf.h"
#include "runtime/monitor/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "tests/runtime/ErrorCapture.h"

#include <string>
#include <vector>

namespace {

std::uint64_t Be(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Takes every packet byte out of the send buffer.
std::vector<std::uint8_t> Drain()
{
    std::vector<std::uint8_t> bytes;
    QivSjRbf* ring = qivKestoExMonitor_GetMonitor()->GetSendRingBuffer();
    for (;;) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(ring, QIVSJ_LINE_DATA, 1 << 20, &chunk);
        if (chunk.size == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk.data, chunk.data + chunk.size);
        qivSjRbf_PutChunk(ring, QIVSJ_LINE_FREE, &chunk);
    }
}

std::vector<std::uint8_t> LogStartPacket(std::uint32_t mask)
{
    std::vector<std::uint8_t> p(40, 0);
    p[3] = 40;
    p[5] = QIVKESTO_PACKET_LOG_START;
    p[6] = 8;
    p[19] = 2; // padding
    p[32] = 0;
    p[33] = 129; // "Log Record Mode"
    for (int i = 0; i < 4; ++i)
        p[34 + std::size_t(i)] = std::uint8_t(mask >> (24 - 8 * i));
    return p;
}

class QivKestoLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivKestoExMonitorConfig config;
        config.communicationBufferSize = 4096;
        ASSERT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
        qivKestoLog_SetTimerCallback([](void* user) { return (*static_cast<std::uint64_t*>(user) += 1000); }, &clock);
    }
    void TearDown() override
    {
        qivKestoLog_SetTimerCallback(nullptr, nullptr);
        qivKestoLog_RemoveLogCallbacks();
        qivKestoExMonitor_Finalize();
    }
    std::uint64_t clock = 0;
};

} // namespace

TEST_F(QivKestoLogTest, MonitorStartsOnceAndRefusesAnEmptyBuffer)
{
    ErrorCapture errors;
    EXPECT_FALSE(qivKestoExMonitor_Initialize(nullptr, nullptr, 0, true));
    EXPECT_EQ(errors.Count("E2010120915"), 1);
    qivKestoExMonitor_Finalize();
    QivKestoExMonitorConfig config;
    config.communicationBufferSize = 0;
    EXPECT_FALSE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
    EXPECT_EQ(errors.Count("E2020022601"), 1);
    EXPECT_EQ(qivKestoExMonitor_GetMonitor(), nullptr);
    EXPECT_EQ(qivKestoMonitor_GetStatusLogInterval(), -1);
    config.communicationBufferSize = 4096;
    ASSERT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
    EXPECT_EQ(qivKestoMonitor_GetStatusLogInterval(), 200);
    EXPECT_TRUE(qivKestoMonitor_IsConnected());
    qivKestoExMonitor_GetMonitor()->SetPeerDetached(1);
    EXPECT_FALSE(qivKestoMonitor_IsConnected());
}

TEST_F(QivKestoLogTest, RecordsReachTheSendBufferOnlyWhileLogging)
{
    const std::int32_t work = 0x1234;
    const char* name = "abc";
    const QivKestoLogParam params[] = {{48, &work}, {0, nullptr}, {57, name}};
    ASSERT_EQ(qivKestoMonitor_GetParameterType(48), QIVKESTO_MONITOR_TYPE_S32);
    ASSERT_EQ(qivKestoMonitor_GetParameterType(57), QIVKESTO_MONITOR_TYPE_STRING);
    qivKestoLog_UpdateTimeStamp();
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 3, 0, 77, qivKestoLog_GetTimeStamp(), 1, 3, params);
    EXPECT_TRUE(Drain().empty());

    auto start = LogStartPacket(1u << 2);
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
    EXPECT_TRUE(qivKestoMonitor_IsLogging());
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 3, 0, 77, qivKestoLog_GetTimeStamp(), 1, 3, params);
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 4, 0, 77, qivKestoLog_GetTimeStamp(), 1, 3, params);
    const std::vector<std::uint8_t> p = Drain();
    // Items: 2+4, 2+2+4 ("abc" and NUL), LogId 2+8 = 24 bytes; 56 in all.
    ASSERT_EQ(p.size(), 56u);
    EXPECT_EQ(Be(&p[0], 4), 56u);
    EXPECT_EQ(Be(&p[4], 2), 31u);
    EXPECT_EQ(p[6], 8);
    EXPECT_EQ(p[7], 3);
    EXPECT_EQ(Be(&p[8], 8), 1000u);
    EXPECT_EQ(Be(&p[16], 2), 2001u);
    EXPECT_EQ(Be(&p[18], 2), 0u);
    EXPECT_EQ(Be(&p[24], 8), 77u);
    EXPECT_EQ(Be(&p[32], 2), 48u);
    EXPECT_EQ(Be(&p[34], 4), 0x1234u);
    EXPECT_EQ(Be(&p[38], 2), 57u);
    EXPECT_EQ(Be(&p[40], 2), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[42])), "abc");
    EXPECT_EQ(Be(&p[46], 2), 274u);
    EXPECT_EQ(Be(&p[48], 8), 0u) << "the first record of the session";

    auto stop = std::vector<std::uint8_t>(32, 0);
    stop[3] = 32;
    stop[5] = QIVKESTO_PACKET_LOG_STOP;
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(stop.data(), 32), 1);
    EXPECT_FALSE(qivKestoMonitor_IsLogging());
}

TEST_F(QivKestoLogTest, OverflowIsReportedAndClosePacketsFollowEachOther)
{
    auto start = LogStartPacket(0xFFFFFFFF);
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
    std::string longText(5000, 'x');
    const QivKestoLogParam params[] = {{57, longText.c_str()}};
    ErrorCapture errors;
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 2, 0, 1, 0, 60, 1, params);
    EXPECT_EQ(errors.Count("E2023091301"), 1);
    qivKestoMonitor_SendClosePackets();
    const std::vector<std::uint8_t> p = Drain();
    ASSERT_EQ(p.size(), 64u);
    EXPECT_EQ(Be(&p[4], 2), 5u);
    EXPECT_EQ(Be(&p[36], 2), 4u);
    EXPECT_EQ(Be(&p[16], 2), 2136u);
}

TEST_F(QivKestoLogTest, TimeStampHoldsUntilUpdatedAndPrintReachesMatchingCallbacks)
{
    qivKestoLog_UpdateTimeStamp();
    qivKestoLog_UpdateTimeStamp();
    EXPECT_EQ(qivKestoLog_GetTimeStamp(), 2000u);
    EXPECT_EQ(qivKestoLog_GetTimeStamp(), 2000u);
    EXPECT_EQ(qivKestoLog_GetElapsedTime(), 1000u);
    std::vector<std::string> lines;
    ASSERT_TRUE(qivKestoLog_AddLogCallback(
        [](void* user, const char* line) { static_cast<std::vector<std::string>*>(user)->push_back(line); }, &lines,
        1u << 3));
    qivKestoLog_Print(1u << 3, "%s, %lld, %lld, %s, 0x%08X", qivKestoMonitor_GetParameterName(1),
                      static_cast<long long>(qivKestoLog_GetTimeStamp()), 7LL, qivKestoMonitor_GetApiName(1), 0xABCu);
    qivKestoLog_Print(1u << 4, "not for this callback");
    EXPECT_EQ(lines, std::vector<std::string>{"#QIVKESTO, 2000, 7, Ex_Initialize, 0x00000ABC"});
}
