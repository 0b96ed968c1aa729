#include <gtest/gtest.h>

#include "runtime/base/QivSjRbf.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Splits drained bytes into packets by their size fields.
std::vector<std::vector<std::uint8_t>> Packets(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::vector<std::uint8_t>> packets;
    for (std::size_t at = 0; at + 32 <= bytes.size();) {
        const std::size_t size = QivTest::ReadBigEndian(&bytes[at], 4);
        if (size < 32 || at + size > bytes.size())
            break;
        packets.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    return packets;
}

std::string TextAt(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(&p[at]));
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
    EXPECT_TRUE(QivTest::DrainMonitorSendBuffer().empty());

    auto start = LogStartPacket(1u << 2);
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
    EXPECT_TRUE(qivKestoMonitor_IsLogging());
    QivTest::DrainMonitorSendBuffer(); // the session's opening record
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 3, 0, 77, qivKestoLog_GetTimeStamp(), 1, 3, params);
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 4, 0, 77, qivKestoLog_GetTimeStamp(), 1, 3, params);
    const std::vector<std::uint8_t> p = QivTest::DrainMonitorSendBuffer();
    // Items: 2+4, 2+2+4 ("abc" and NUL), LogId 2+8 = 24 bytes; 56 in all.
    ASSERT_EQ(p.size(), 56u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[0], 4), 56u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[4], 2), 31u);
    EXPECT_EQ(p[6], 8);
    EXPECT_EQ(p[7], 3);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[8], 8), 1000u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[16], 2), 2001u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[18], 2), 0u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[24], 8), 77u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[32], 2), 48u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[34], 4), 0x1234u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[38], 2), 57u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[40], 2), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[42])), "abc");
    EXPECT_EQ(QivTest::ReadBigEndian(&p[46], 2), 274u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[48], 8), 0u) << "the first record of the session";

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
    QivTest::DrainMonitorSendBuffer();
    std::string longText(5000, 'x');
    const QivKestoLogParam params[] = {{57, longText.c_str()}};
    ErrorCapture errors;
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 2, 0, 1, 0, 60, 1, params);
    EXPECT_EQ(errors.Count("E2023091301"), 1);
    qivKestoMonitor_SendClosePackets();
    const std::vector<std::uint8_t> p = QivTest::DrainMonitorSendBuffer();
    ASSERT_EQ(p.size(), 64u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[4], 2), 5u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[36], 2), 4u);
    EXPECT_EQ(QivTest::ReadBigEndian(&p[16], 2), 2136u);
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

TEST_F(QivKestoLogTest, LoggingStartOpensTheSessionThenDumpsSavedInitRecordsAndModules)
{
    // Saved before logging starts, as a module does at its initialisation.
    qivKestoLog_UpdateTimeStamp();
    const auto* config = reinterpret_cast<const void*>(std::uintptr_t{0x1234ABCD});
    const auto* work = reinterpret_cast<const void*>(std::uintptr_t{0x5678});
    qivKestoLog_SaveInitRecord(87, 13, 80, config, work, 4096);
    qivKestoLog_SaveInitRecord(89, 13, 82, config, nullptr, 0);
    qivKestoLog_ClearInitRecord(89);
    auto dumper = [](void* user) {
        const std::int32_t value = *static_cast<std::int32_t*>(user);
        const QivKestoLogParam params[] = {{48, &value}};
        qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 5, 0, 9, 0, 31, 1, params);
    };
    std::int32_t dumped = 77;
    ASSERT_TRUE(qivKestoLog_AddStateDumper(dumper, &dumped));
    EXPECT_FALSE(qivKestoLog_AddStateDumper(dumper, &dumped)) << "one registration per dumper";
    qivKestoLog_UpdateTimeStamp();
    qivKestoLog_ResetFrameCount();

    const std::uint32_t mask = 1u << 12 | 1u << 4;
    auto start = LogStartPacket(mask);
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
    qivKestoLog_RemoveStateDumper(dumper, &dumped);
    const auto packets = Packets(QivTest::DrainMonitorSendBuffer());
    ASSERT_EQ(packets.size(), 3u);

    // PacketVersion 2+8, Log Record Mode 2+4, VersionString 2+2+9: 29 bytes, size 64.
    const auto& open = packets[0];
    ASSERT_EQ(open.size(), 64u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[4], 2), 31u);
    EXPECT_EQ(open[7], 9);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[8], 8), 2000u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[16], 2), 2141u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[18], 2), 3u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[24], 8), qivThread_GetCurrentId());
    EXPECT_EQ(QivTest::ReadBigEndian(&open[32], 2), 275u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[34], 8), 0x01000100u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[42], 2), 129u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[44], 4), mask);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[48], 2), 437u);
    EXPECT_EQ(QivTest::ReadBigEndian(&open[50], 2), 9u);
    EXPECT_EQ(TextAt(open, 52), "2.28.296");

    // The init record keeps the time stamp and thread of its saving.
    const auto& init = packets[1];
    EXPECT_EQ(init[7], 13);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[8], 8), 1000u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[16], 2), 2087u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[24], 8), qivThread_GetCurrentId());
    EXPECT_EQ(QivTest::ReadBigEndian(&init[32], 2), 80u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[34], 8), 0x1234ABCDu);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[42], 2), 47u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[44], 8), 0x5678u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[52], 2), 48u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[54], 4), 4096u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[58], 2), 274u);
    EXPECT_EQ(QivTest::ReadBigEndian(&init[60], 8), 0u);

    const auto& module = packets[2];
    EXPECT_EQ(QivTest::ReadBigEndian(&module[16], 2), 2031u);
    EXPECT_EQ(QivTest::ReadBigEndian(&module[34], 4), 77u);
    EXPECT_EQ(QivTest::ReadBigEndian(&module[40], 8), 1u) << "numbering continues through the dump";
    EXPECT_EQ(qivKestoLog_GetFrameCount(), 2);
    qivKestoLog_ResetFrameCount();
    EXPECT_EQ(qivKestoLog_GetFrameCount(), 0);

    std::vector<std::string> lines;
    ASSERT_TRUE(qivKestoLog_AddLogCallback(
        [](void* user, const char* line) { static_cast<std::vector<std::string>*>(user)->push_back(line); }, &lines,
        1u << 12));
    qivKestoLog_PrintInitRecord(87);
    qivKestoLog_PrintInitRecord(89);
    const std::string thread = std::to_string(qivThread_GetCurrentId());
    EXPECT_EQ(lines, std::vector<std::string>{"#QIVKESTO, 1000, " + thread + ", ExConfig, 0x1234ABCD, 0x00005678, 4096"});
    qivKestoLog_ClearInitRecord(87);
}

TEST_F(QivKestoLogTest, GameVariableRecordsNameTheVariableByIdOrName)
{
    qivKestoLog_UpdateTimeStamp();
    qivKestoLog_WriteGameVariableRecord(5, nullptr, 0.5f, QIVKESTO_LOG_GAME_VARIABLE_UNCHANGED);
    EXPECT_TRUE(QivTest::DrainMonitorSendBuffer().empty()) << "nothing while logging is off";

    auto start = LogStartPacket(1u << 8);
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
    QivTest::DrainMonitorSendBuffer();
    qivKestoLog_WriteGameVariableRecord(5, nullptr, 0.5f, QIVKESTO_LOG_GAME_VARIABLE_UNCHANGED);
    qivKestoLog_WriteGameVariableRecord(-1, "Speed", 1.0f, QIVKESTO_LOG_GAME_VARIABLE_NO_KCF);
    const auto packets = Packets(QivTest::DrainMonitorSendBuffer());
    ASSERT_EQ(packets.size(), 2u);
    const auto& byId = packets[0];
    EXPECT_EQ(byId[7], 9);
    EXPECT_EQ(QivTest::ReadBigEndian(&byId[16], 2), 2169u);
    EXPECT_EQ(QivTest::ReadBigEndian(&byId[32], 2), 43u);
    EXPECT_EQ(QivTest::ReadBigEndian(&byId[34], 4), 5u);
    EXPECT_EQ(QivTest::ReadBigEndian(&byId[38], 2), 147u);
    EXPECT_EQ(QivTest::ReadBigEndian(&byId[40], 4), 0x3F000000u);
    EXPECT_EQ(QivTest::ReadBigEndian(&byId[44], 2), 128u);
    EXPECT_EQ(byId[46], 1);
    EXPECT_EQ(QivTest::ReadBigEndian(&byId[47], 2), 274u);
    const auto& byName = packets[1];
    EXPECT_EQ(QivTest::ReadBigEndian(&byName[32], 2), 148u);
    EXPECT_EQ(QivTest::ReadBigEndian(&byName[34], 2), 6u);
    EXPECT_EQ(TextAt(byName, 36), "Speed");
    EXPECT_EQ(QivTest::ReadBigEndian(&byName[42], 2), 147u);
    EXPECT_EQ(QivTest::ReadBigEndian(&byName[44], 4), 0x3F800000u);
    EXPECT_EQ(byName[50], 2);
}

TEST_F(QivKestoLogTest, ConcurrencyRecordsFromManyThreadsKeepDistinctNumbersAndTheFrameCount)
{
    auto start = LogStartPacket(1u << 4);
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
    QivTest::DrainMonitorSendBuffer();
    qivKestoLog_ResetFrameCount();
    constexpr int kThreads = 4, kRecords = 20; // 80 records of 48 bytes fit the 4096-byte buffer
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (std::int32_t i = 0; i < kRecords; ++i) {
                const QivKestoLogParam params[] = {{48, &i}};
                qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 5, 0, std::uint64_t(t), 0, 31, 1, params);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const auto packets = Packets(QivTest::DrainMonitorSendBuffer());
    ASSERT_EQ(packets.size(), std::size_t(kThreads * kRecords));
    std::vector<std::uint64_t> ids;
    for (const auto& p : packets)
        ids.push_back(QivTest::ReadBigEndian(&p[40], 8));
    std::sort(ids.begin(), ids.end());
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], i);
    EXPECT_EQ(qivKestoLog_GetFrameCount(), kThreads * kRecords);
}

// The logging flag and category mask are set by a packet on one thread
// while the server writes records on another.
TEST(QivKestoLogConcurrencyTest, ConcurrencyLoggingTogglesFromAPacketWhileAServerThreadWritesRecords)
{
    QivKestoExMonitorConfig config;
    config.communicationBufferSize = 1 << 20;
    ASSERT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
    std::atomic<bool> done{false};
    std::thread server([&done] {
        const std::int32_t value = 7;
        const QivKestoLogParam params[] = {{48, &value}};
        for (int i = 0; i < 2000 && !done.load(); ++i) {
            qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, 3, 0, 1, 0, 1, 1, params);
            std::this_thread::yield();
        }
    });
    auto stop = std::vector<std::uint8_t>(32, 0);
    stop[3] = 32;
    stop[5] = QIVKESTO_PACKET_LOG_STOP;
    for (int round = 0; round < 50; ++round) {
        auto start = LogStartPacket(round % 2 == 0 ? 1u << 2 : 1u << 5);
        EXPECT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(start.data(), std::int64_t(start.size())), 1);
        std::this_thread::yield();
        EXPECT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(stop.data(), 32), 1);
    }
    done = true;
    server.join();
    EXPECT_FALSE(qivKestoMonitor_IsLogging());
    qivKestoExMonitor_Finalize();
}

}  // namespace
