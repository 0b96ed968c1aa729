#include <gtest/gtest.h>

#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/voice/QivKestoPerfMon.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/support/Patience.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Whether a performance record lies among the drained bytes.
bool HasPerformanceRecord(const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t at = 0; at + 32 <= bytes.size();) {
        const QivKestoPacketReader reader(bytes.data() + at, static_cast<std::int64_t>(bytes.size() - at));
        if (!reader.Valid())
            return false;
        if (reader.Header().kind == QIVKESTO_PACKET_PERFORMANCE)
            return true;
        at += reader.Header().size;
    }
    return false;
}

} // namespace

// The server thread writes a logging peer's performance records inside its
// server lock; a platform start takes the core lock and then the server
// lock. Run twice, so both orders meet: ThreadSanitizer reports an
// inversion, if the record takes the core lock.
TEST(QivKestoMonitorConcurrencyTest, APlatformStartWhileAPeerLogsTakesTheLocksInOneOrder)
{
    OfflineHarness harness;
    QivKestoExMonitorConfig monitorConfig;
    monitorConfig.communicationBufferSize = 1 << 20;
    ASSERT_TRUE(qivKestoExMonitor_Initialize(&monitorConfig, nullptr, 0, false));
    QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor();
    monitor->serverPeer = true;
    QivKestoPacketHeader start;
    start.kind = QIVKESTO_PACKET_LOG_START;
    start.handleWidth = QIVKESTO_PACKET_HANDLE_WIDTH;
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(qivKestoPacket_SizeFor(
        qivKestoPacket_ItemBytes(QIVKESTO_PARAM_LOG_RECORD_MODE))));
    QivKestoPacketWriter writer(packet.data(), static_cast<std::int64_t>(packet.size()));
    writer.Integer(QIVKESTO_PARAM_LOG_RECORD_MODE, 0x1FFF);
    writer.Finish(start);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
        harness.StartPlatform(&config);
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
        qivKestoPerfMon_Attach();
        ASSERT_EQ(qivKestoMonitor_ExecutePacket(monitor, packet.data(), static_cast<std::int64_t>(packet.size()), true),
                  1);
        bool written = false;
        const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (!written && std::chrono::steady_clock::now() < deadline) {
            written = HasPerformanceRecord(QivTest::DrainMonitorSendBuffer());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(written);
        qivKestoPerfMon_Detach();
        harness.StopPlatform();
    }
    monitor->logging = false;
    monitor->serverPeer = false;
    qivKestoExMonitor_Finalize();
}
